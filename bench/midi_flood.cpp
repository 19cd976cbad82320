// A MIDI keyboard flooding the program: a private JACK server (dummy driver), a
// client of our own whose output port is the program's MIDI input, sending
// note-on/note-off pairs on channel 1 at a steady rate, and the real main window
// in this process (Qt offscreen) running its own message loop. The program's
// MIDI output goes to the layer's recording test devices (its input stays the
// system's ports); every message sent is paired with the one it made come out.
// Both ends stamp the same steady clock.
//
// Sent: the moment the peer's process callback writes the message into its
// port, i.e. when it enters the JACK graph. Out: the moment midiOutShortMsg hands
// it to the output device. Between them: JACK's delivery to RtMidi's client, the
// input callback posting WM_USER, the GUI thread's loop, the key press or release
// with its drawing, and the output call.
//
// Usage: bench_midi_flood [--busy] [seconds [messages-per-second]]   (default 10, 10000)
//   --busy: two busy loops run beside it, as a build or a game would.
#include <thread>

#include "bench/jack_flood.h"
#include "tests/support/jack_server.h"

namespace {

using namespace flood;

bool IsNoteOut(const MidiEvent &event)
{
    return event.kind == MidiEventKind::ShortMsg && (event.message & 0xFF) == 0x90;
}

long CountNotesOut()
{
    long n = 0;
    for (const MidiEvent &event : RecordedMidiEvents())
        n += IsNoteOut(event);
    return n;
}

// Runs on its own thread beside the program's loop: waits for the flood to be
// sent and its answers to stop coming, keeps what came out, then closes the
// window (whose shutdown silences every note, which must not count).
void Watch(std::vector<MidiEvent> &result, double seconds)
{
    // A server that stopped its cycles ends the run with what was sent.
    Clock::time_point until = Clock::now() + std::chrono::milliseconds((long)(seconds * 1000) + 10000);
    while (ThePeer.sent.load() < ThePeer.total && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ThePeer.total = ThePeer.sent.load();
    long seen = -1, now;
    int quiet = 0;
    while (quiet < 20) { // 1 s without a new message
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        now = CountNotesOut();
        if (now >= ThePeer.total)
            break;
        quiet = now == seen ? quiet + 1 : 0;
        seen = now;
    }
    result = RecordedMidiEvents();
    PostMessageA(MainWindow, WM_CLOSE, 0, 0);
}

// Pairs each note message that came out with the next message sent that could
// have made it (in order; a message sent that is skipped was lost).
// firstUs: the first message of each JACK cycle alone, which waits behind none
// of the messages sent with it.
void Pair(const std::vector<MidiEvent> &events, std::vector<double> &latencyUs, std::vector<double> &firstUs,
          long &received)
{
    long next = 0;
    received = 0;
    for (const MidiEvent &event : events) {
        if (!IsNoteOut(event))
            continue;
        int note = (int)((event.message >> 8) & 0x7F);
        bool on = ((event.message >> 16) & 0x7F) != 0;
        long k = next;
        while (k < ThePeer.total && (ThePeer.NoteOf(k) != note || (k % 2 == 0) != on))
            k++;
        if (k >= ThePeer.total)
            continue;
        latencyUs.push_back((event.nanoseconds - ThePeer.sentAt[k]) / 1000.0);
        if (k == 0 || ThePeer.sentAt[k - 1] != ThePeer.sentAt[k])
            firstUs.push_back(latencyUs.back());
        received++;
        next = k + 1;
    }
}

void Quiet(const char *)
{
}

void ToStandardError(const char *text)
{
    fprintf(stderr, "jack: %s\n", text);
}

} // namespace

int main(int argc, char **argv)
{
    bool withLoops = argc > 1 && std::string(argv[1]) == "--busy";
    int arg = withLoops ? 2 : 1;
    double seconds = argc > arg ? atof(argv[arg]) : 10;
    double rate = argc > arg + 1 ? atof(argv[arg + 1]) : 10000;
    if (seconds <= 0 || rate <= 0) {
        fprintf(stderr, "usage: bench_midi_flood [--busy] [seconds [messages-per-second]]\n");
        return 2;
    }
    std::vector<pid_t> loops = StartBusyLoops(withLoops ? 2 : 0);
    int64_t runStart = NowNs();
    // The server's name is set for this process before any thread starts.
    TestJackServer server;
    jack_set_error_function(Quiet); // the probes' failed connections while the server starts
    std::string error = server.Start();
    jack_set_error_function(ToStandardError);
    if (error.empty())
        error = StartPeer((long)(seconds * rate), rate);
    if (!error.empty()) {
        fprintf(stderr, "benchmark: %s\n", error.c_str());
        return 1;
    }
    TestMidiSetup devices;
    devices.systemInputs = true;
    UseTestMidiDevices(devices);
    if (!bench::PrepareOffscreen(1920, 1080))
        return 1;
    QApplication app(argc, argv);
    InitializeWindowing();
    Instance = ProgramInstance();
    if (!CreateMainWindow() || !bench::PumpUntil([] { return FirstPaint == 0; })) {
        fprintf(stderr, "benchmark: the main window did not start\n");
        return 1;
    }
    if (!ConnectProgram()) {
        fprintf(stderr, "benchmark: the program did not connect to flood:keys\n");
        return 1;
    }
    bench::PumpFor(200);
    ClearRecordedMidi();
    printf("MIDI input flood through JACK (%s, dummy driver, 256 frames at 44.1 kHz) into the program at "
           "1920 x 1080 (Qt offscreen):\n  %.0f messages/s for %.1f s, note-on/note-off pairs on channel 1 over "
           "C2..B6%s\n",
           getenv("JACK_DEFAULT_SERVER"), rate, seconds, withLoops ? ", two busy loops beside it" : "");
    fflush(stdout);

    std::vector<MidiEvent> events;
    double cpuStart = CpuSeconds();
    int64_t floodStart = NowNs();
    ThePeer.startNs = floodStart;
    std::thread watcher(Watch, std::ref(events), seconds);
    MSG message;
    while (GetMessageA(&message, NULL, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    watcher.join();
    double cpu = CpuSeconds() - cpuStart;
    jack_client_close(ThePeer.client);
    server.Stop();

    long sent = ThePeer.sent.load(), received = 0;
    int64_t sendEndNs = sent ? ThePeer.sentAt[sent - 1] : floodStart;
    std::vector<double> latency, first;
    Pair(events, latency, first, received);
    int64_t lastOut = floodStart;
    for (const MidiEvent &event : events)
        if (IsNoteOut(event))
            lastOut = std::max(lastOut, (int64_t)event.nanoseconds);
    printf("  sent %ld   received %ld   lost %ld   (port full in %ld cycles: sent in the next)\n", sent,
           received, sent - received, ThePeer.bufferFull.load());
    bench::PrintFigure("peer's send to the program's MIDI output", latency,
                       rate > 2000 ? "goal: none lost, p99 <= 5000 us" : "goal: none lost, p99 <= 2000 us");
    bench::PrintFigure("the same, first message of each JACK cycle", first, "");
    double busy = std::max(sendEndNs, lastOut) - floodStart;
    printf("  flood sent in %.2f s, last message out %.2f s after the first was sent; CPU of this process "
           "(program, peer, RtMidi's client) %.2f s = %.0f %% of a core over that time (goal < 25 %%)\n",
           (sendEndNs - floodStart) / 1e9, (lastOut - floodStart) / 1e9, cpu, 100 * cpu / (busy / 1e9));
    printf("  wall time of the whole run %.1f s\n", (NowNs() - runStart) / 1e9);
    StopBusyLoops(loops);
    return sent == received ? 0 : 1;
}
