// The other end of the program's MIDI ports in the end-to-end checks: a JACK
// client with an output port "keys" (a MIDI keyboard for the program's input)
// and an input port "sink" (a synthesizer for the program's output). Commands
// come one a line on standard input:
//   wait-connected   until "keys" is connected to a port, then prints "connected"
//   send HEX...      one message on "keys", e.g. "send 90 3C 64"
//   sleep MS
//   close-sink       the sink goes away (an unplugged device)
//   quit
// Every message that reaches "sink" is appended to the file given as the
// argument, one line of upper-case hex bytes ("90 3C 7D"), flushed at once.
#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <iostream>
#include <sstream>
#include <string>

namespace {

jack_client_t *Client;
jack_port_t *Keys, *Sink;
std::atomic<jack_port_t *> LiveSink{nullptr};
jack_ringbuffer_t *Outgoing, *Incoming; // length-prefixed messages

int Process(jack_nframes_t frames, void *)
{
    void *out = jack_port_get_buffer(Keys, frames);
    jack_midi_clear_buffer(out);
    unsigned char length;
    while (jack_ringbuffer_peek(Outgoing, (char *)&length, 1) == 1 &&
           jack_ringbuffer_read_space(Outgoing) >= 1u + length) {
        unsigned char bytes[256];
        jack_ringbuffer_read(Outgoing, (char *)&length, 1);
        jack_ringbuffer_read(Outgoing, (char *)bytes, length);
        jack_midi_event_write(out, 0, bytes, length);
    }
    jack_port_t *sink = LiveSink.load();
    if (!sink)
        return 0;
    void *in = jack_port_get_buffer(sink, frames);
    jack_nframes_t count = jack_midi_get_event_count(in);
    for (jack_nframes_t i = 0; i < count; i++) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, in, i) != 0 || event.size > 255)
            continue;
        if (jack_ringbuffer_write_space(Incoming) < 1 + event.size)
            continue;
        unsigned char size = (unsigned char)event.size;
        jack_ringbuffer_write(Incoming, (char *)&size, 1);
        jack_ringbuffer_write(Incoming, (char *)event.buffer, size);
    }
    return 0;
}

void Drain(FILE *record)
{
    unsigned char length;
    while (jack_ringbuffer_read(Incoming, (char *)&length, 1) == 1) {
        unsigned char bytes[256];
        jack_ringbuffer_read(Incoming, (char *)bytes, length);
        for (int i = 0; i < length; i++)
            fprintf(record, i ? " %02X" : "%02X", bytes[i]);
        fprintf(record, "\n");
        fflush(record);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: jack_peer RECORD-FILE < commands\n");
        return 2;
    }
    FILE *record = fopen(argv[1], "a");
    if (!record)
        return 1;
    Client = jack_client_open("peer", JackNoStartServer, nullptr);
    if (!Client) {
        fprintf(stderr, "jack_peer: no JACK server\n");
        return 1;
    }
    Keys = jack_port_register(Client, "keys", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    Sink = jack_port_register(Client, "sink", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    LiveSink = Sink;
    Outgoing = jack_ringbuffer_create(1 << 16);
    Incoming = jack_ringbuffer_create(1 << 16);
    jack_set_process_callback(Client, Process, nullptr);
    if (!Keys || !Sink || jack_activate(Client) != 0)
        return 1;
    printf("ready\n");
    fflush(stdout);

    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        Drain(record);
        if (command == "wait-connected") {
            for (int i = 0; i < 1000 && !jack_port_connected(Keys); i++)
                usleep(10000);
            printf(jack_port_connected(Keys) ? "connected\n" : "not connected\n");
        } else if (command == "send") {
            unsigned char bytes[255];
            unsigned char length = 0;
            unsigned value;
            while (length < 255 && words >> std::hex >> value)
                bytes[length++] = (unsigned char)value;
            jack_ringbuffer_write(Outgoing, (char *)&length, 1);
            jack_ringbuffer_write(Outgoing, (char *)bytes, length);
        } else if (command == "sleep") {
            int ms = 0;
            words >> ms;
            for (int i = 0; i < ms / 10; i++) {
                usleep(10000);
                Drain(record);
            }
        } else if (command == "close-sink") {
            usleep(50000);
            Drain(record);
            LiveSink = nullptr;
            usleep(50000); // a cycle or more: the process callback no longer reads it
            jack_port_unregister(Client, Sink);
            printf("sink closed\n");
        } else if (command == "quit") {
            break;
        }
        fflush(stdout);
    }
    usleep(50000);
    Drain(record);
    jack_client_close(Client);
    return 0;
}
