// A MIDI keyboard flooding the program through JACK: a client of our own whose
// output port "flood:keys" becomes the program's MIDI input, sending note-on /
// note-off pairs on channel 1 at a steady rate, each stamped with the steady
// clock as it enters the JACK graph. Shared by the flood and key-to-pixels
// benchmarks; also two busy loops to run beside them.
#ifndef VELORIN_BENCH_JACK_FLOOD_H
#define VELORIN_BENCH_JACK_FLOOD_H

#include <jack/jack.h>
#include <jack/midiport.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "bench/inprocess.h"

namespace flood {

using Clock = std::chrono::steady_clock;

inline int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

struct Peer {
    jack_client_t *client = nullptr;
    jack_port_t *keys = nullptr;
    std::atomic<long> total{0}; // lowered to what was sent when the server stops its cycles
    double rate = 0;
    int firstNote = 36, noteCount = 60; // by default the whole drawn keyboard, C2..B6
    int velocity = 100;
    std::atomic<int64_t> startNs{0}; // 0: not sending yet
    std::atomic<long> sent{0};
    std::atomic<long> bufferFull{0}; // cycles whose port took fewer messages than were due
    std::vector<int64_t> sentAt;    // written by the process callback, read after it is done

    // Message i: even, the note-on of pair i/2; odd, its note-off.
    int NoteOf(long i) const { return firstNote + (int)((i / 2) % noteCount); }
};

inline Peer ThePeer;

// Everything due by now goes out in this cycle; what the port cannot take waits
// for the next one.
inline int Process(jack_nframes_t frames, void *)
{
    Peer &peer = ThePeer;
    void *out = jack_port_get_buffer(peer.keys, frames);
    jack_midi_clear_buffer(out);
    int64_t start = peer.startNs.load();
    long sent = peer.sent.load(std::memory_order_relaxed), total = peer.total.load();
    if (start == 0 || sent >= total)
        return 0;
    int64_t now = NowNs();
    long due = std::min(total, (long)((now - start) * 1e-9 * peer.rate) + 1);
    for (; sent < due; sent++) {
        unsigned char bytes[3] = {(unsigned char)(sent % 2 ? 0x80 : 0x90), (unsigned char)peer.NoteOf(sent),
                                  (unsigned char)(sent % 2 ? 0x40 : peer.velocity)};
        if (jack_midi_event_write(out, 0, bytes, 3) != 0) {
            peer.bufferFull++;
            break;
        }
        peer.sentAt[sent] = now;
    }
    peer.sent.store(sent, std::memory_order_release);
    return 0;
}

// total: messages to send once startNs is set, at rate a second.
inline std::string StartPeer(long total, double rate)
{
    ThePeer.total = total;
    ThePeer.rate = rate;
    ThePeer.sentAt.assign(total, 0);
    ThePeer.client = jack_client_open("flood", JackNoStartServer, nullptr);
    if (!ThePeer.client)
        return "the peer found no JACK server";
    ThePeer.keys = jack_port_register(ThePeer.client, "keys", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback(ThePeer.client, Process, nullptr);
    if (!ThePeer.keys || jack_activate(ThePeer.client) != 0)
        return "the peer's port did not open";
    return "";
}

// The program takes input device 0 at start; where another system port comes
// first (an ALSA "Midi Through"), the peer's port is chosen as a user would.
inline bool ConnectProgram()
{
    UINT count = midiInGetNumDevs();
    for (UINT i = 0; i < count; i++) {
        MIDIINCAPSA caps;
        if (midiInGetDevCapsA(i, &caps, sizeof caps) == MMSYSERR_NOERROR &&
            std::string(caps.szPname) == "flood:keys" && (int)i != InputDevice)
            SelectInputDevice((int)i);
    }
    return bench::PumpUntil([] { return jack_port_connected(ThePeer.keys) > 0; }, 5000);
}

inline double CpuSeconds()
{
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Processes that only spin, as a build or a game beside the program would;
// they end with this process. Started before any thread of ours.
inline std::vector<pid_t> StartBusyLoops(int count)
{
    std::vector<pid_t> loops;
    for (int i = 0; i < count; i++) {
        pid_t pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            for (;;)
                asm volatile("" ::: "memory");
        }
        if (pid > 0)
            loops.push_back(pid);
    }
    return loops;
}

inline void StopBusyLoops(const std::vector<pid_t> &loops)
{
    for (pid_t pid : loops)
        kill(pid, SIGKILL);
}

} // namespace flood

#endif
