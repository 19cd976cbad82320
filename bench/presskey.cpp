// Cost of PressKey and ReleaseKey for a four-note chord (dominant seventh, no
// inversion) in the note engine alone: four NoteOns or NoteOffs, each sending
// its message and drawing its key with DrawKey on the program's window at a
// 1920 x 1080 offscreen screen. MIDI goes to the layer's in-memory test device,
// so the figures hold the engine and the drawing, not a synthesizer.
//
// Usage: bench_presskey [iterations]   (default 1000)
#include <cstdlib>

#include "bench/inprocess.h"
#include "keys/keys.h"
#include "panels/panels.h"
#include "testing/midi_testing.h"

namespace {

int64_t NowNanoseconds()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

struct Timing {
    std::vector<double> call;   // the whole PressKey or ReleaseKey
    std::vector<double> first;  // call start to the first message handed to the device
    std::vector<double> spread; // first to last of the four messages
};

// One PressKey or ReleaseKey on the given root, timed with the device's own
// time stamps for its messages.
void TimeOne(void (*operation)(), int root, Timing &timing)
{
    ClearRecordedMidi();
    CurrentNote = root;
    CurrentKey = NoteToKey(root);
    int64_t t0 = NowNanoseconds();
    operation();
    int64_t t1 = NowNanoseconds();
    std::vector<int64_t> stamps;
    for (const MidiEvent &e : RecordedMidiEvents())
        if (e.kind == MidiEventKind::ShortMsg)
            stamps.push_back(e.nanoseconds);
    timing.call.push_back((t1 - t0) / 1000.0);
    if (stamps.size() == 4) {
        timing.first.push_back((stamps.front() - t0) / 1000.0);
        timing.spread.push_back((stamps.back() - stamps.front()) / 1000.0);
    }
}

} // namespace

int main(int argc, char **argv)
{
    int iterations = argc > 1 ? std::max(10, atoi(argv[1])) : 1000;
    if (!bench::PrepareOffscreen(1920, 1080))
        return 1;
    // Recorded in memory rather than written to a log file per message.
    unsetenv("VELORIN_MIDI_LOG");
    UseTestMidiDevices();
    QApplication app(argc, argv);
    if (!bench::StartProgram())
        return 1;
    printf("PressKey / ReleaseKey of a dominant seventh chord (4 notes) at a 1920 x 1080 screen\n"
           "(client %ld x %ld, Qt offscreen, MIDI to the in-memory test device), %d of each\n",
           long(ClientRect.right), long(ClientRect.bottom), iterations);

    ChordType = 5;
    Inversion = 0;
    Velocity = 100;
    Timing press, release, warmUp;
    for (int i = -50; i < iterations; ++i) { // the first 50 warm up and are dropped
        int root = 48 + (i + 50) % 24;       // C3..B4: every tone on the keyboard
        Timing &p = i < 0 ? warmUp : press, &r = i < 0 ? warmUp : release;
        TimeOne(PressKey, root, p);
        PumpMessages(); // the event loop's turn, as between two key messages
        TimeOne(ReleaseKey, root, r);
        PumpMessages();
        ForgetHeldKeys();
    }

    printf("\n");
    bench::PrintFigure("PressKey, 4-note chord (4 x send + draw)", press.call, "");
    bench::PrintFigure("  call to first note-on", press.first, "goal p99 <= 100 us");
    bench::PrintFigure("  spread, first to last note-on", press.spread, "goal <= 1000 us");
    bench::PrintFigure("ReleaseKey, 4-note chord (4 x band restore)", release.call, "");
    bench::PrintFigure("  call to first note-off", release.first, "");
    bench::PrintFigure("  spread, first to last note-off", release.spread, "goal <= 1000 us");
    return 0;
}
