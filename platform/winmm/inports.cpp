// The system's MIDI input ports through RtMidi: input devices 0..n-1, from every
// RtMidi API that works here (ALSA sequencer; JACK when a server runs). RtMidi's
// own thread (ALSA's reader, JACK's process callback) hands the bytes on.
#include "winmm/winmm_private.h"

#include <rtmidi/RtMidi.h>

#include <memory>

namespace {

struct Port {
    RtMidi::Api api;
    unsigned number; // RtMidi's port number within its API, as listed
    std::string name;
};

std::vector<Port> Ports;

void QuietRtMidiError(RtMidiError::Type, const std::string &, void *)
{
}

// Constructed only for an API that is reachable: RtMidi's JACK input crashes in
// jack_port_register when its client found no server.
std::unique_ptr<RtMidiIn> MakeInput(RtMidi::Api api)
{
    if (!PortApiReachable(api))
        return nullptr;
    try {
        std::unique_ptr<RtMidiIn> in(NewRtMidiIn(api, "Velorin"));
        if (in)
            in->setErrorCallback(QuietRtMidiError);
        return in;
    } catch (const RtMidiError &) {
        return nullptr;
    }
}

void ListDevices(std::vector<MidiInDevice> &devices)
{
    std::vector<RtMidi::Api> apis;
    RtMidi::getCompiledApi(apis);
    for (RtMidi::Api api : apis) {
        std::unique_ptr<RtMidiIn> lister = MakeInput(api);
        if (!lister)
            continue;
        try {
            unsigned count = lister->getPortCount();
            for (unsigned i = 0; i < count; i++) {
                std::string name = lister->getPortName(i);
                if (name.empty())
                    continue;
                devices.push_back({&PortsInBackend, (int)Ports.size(), name});
                Ports.push_back({api, i, name});
            }
        } catch (const RtMidiError &) {
        }
    }
}

void Received(double, std::vector<unsigned char> *message, void *stream)
{
    if (message && !message->empty())
        MidiInReceive(static_cast<MidiInStream *>(stream), message->data(), message->size());
}

// The list stays as it was at start while ports come and go: the open finds the
// port again by its name, so a port that moved still opens and one that went away fails.
MMRESULT Open(int index, MidiInStream *stream, void **state)
{
    const Port &port = Ports[index];
    std::unique_ptr<RtMidiIn> in = MakeInput(port.api);
    if (!in)
        return MIDIERR_NODEVICE;
    try {
        unsigned count = in->getPortCount();
        unsigned number = port.number;
        if (number >= count || in->getPortName(number) != port.name) {
            number = count;
            for (unsigned i = 0; i < count; i++)
                if (in->getPortName(i) == port.name)
                    number = i;
        }
        if (number >= count)
            return MIDIERR_NODEVICE;
        // System exclusive is not offered (no input buffers); clock and active
        // sensing come through as single-byte short messages, as on Windows.
        in->ignoreTypes(true, false, false);
        in->setCallback(Received, stream);
        in->openPort(number, "Velorin Input");
        if (!in->isPortOpen())
            return MMSYSERR_ALLOCATED;
    } catch (const RtMidiError &) {
        return MMSYSERR_ERROR;
    }
    *state = in.release();
    return MMSYSERR_NOERROR;
}

// Deleting closes the port and waits for RtMidi's thread, so no byte of this
// stream is handed on afterwards.
void Close(void *state)
{
    RtMidiIn *in = static_cast<RtMidiIn *>(state);
    try {
        in->closePort();
    } catch (const RtMidiError &) {
    }
    delete in;
}

} // namespace

const MidiInBackend PortsInBackend = {"ports", ListDevices, Open, Close};
