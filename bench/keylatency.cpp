// From a key event to the MIDI message, and the spread of a chord's messages,
// in this process under Qt's offscreen platform on a 1920 x 1080 screen. The
// layer's test device stamps every message with the steady clock as
// midiOutShortMsg receives it; the same clock is read just before the event.
//
// Usage: bench_keylatency [iterations]   (default 300)
#include <cstdlib>

#include "bench/inprocess.h"
#include "keys/keys.h"
#include "panels/panels.h"

namespace {

const int ScanQ = 0x10;
const DWORD NoteOnC4 = 0x7F3C90, NoteOffC4 = 0x3C90;

int64_t SteadyNanoseconds()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

// Time stamp of the first recorded short message equal to `message`, or -1.
int64_t StampOf(DWORD message)
{
    for (const MidiEvent &e : RecordedMidiEvents())
        if (e.kind == MidiEventKind::ShortMsg && e.message == message)
            return e.nanoseconds;
    return -1;
}

// Runs the queue until the message has been sent; its delay from `since` in us.
double WaitFor(DWORD message, int64_t since, int &lost)
{
    int64_t stamp = -1;
    bench::PumpUntil([&] { return (stamp = StampOf(message)) >= 0; }, 2000);
    if (stamp < 0) {
        ++lost;
        return -1;
    }
    return (stamp - since) / 1000.0;
}

LPARAM KeyLParam(bool down)
{
    return 1 | (LPARAM)ScanQ << 16 | (down ? 0 : (LPARAM)3 << 30);
}

// Times a key press and its release, each from the moment it is handed over
// to the note-on (note-off) recorded by the test device.
template <typename Press>
void TimeKeys(int iterations, Press press, std::vector<double> &down, std::vector<double> &up, int &lost)
{
    for (int i = 0; i < iterations; ++i) {
        ClearRecordedMidi();
        int64_t t0 = SteadyNanoseconds();
        press(true);
        double d = WaitFor(NoteOnC4, t0, lost);
        int64_t t1 = SteadyNanoseconds();
        press(false);
        double u = WaitFor(NoteOffC4, t1, lost);
        if (d >= 0)
            down.push_back(d);
        if (u >= 0)
            up.push_back(u);
        PumpMessages();
    }
}

// A WM_KEYDOWN / WM_KEYUP posted to the window, as the system's queue delivers it.
void TimePostedMessages(int iterations, std::vector<double> &down, std::vector<double> &up, int &lost)
{
    TimeKeys(iterations, [](bool isDown) {
        PostMessageA(MainWindow, isDown ? WM_KEYDOWN : WM_KEYUP, 'Q', KeyLParam(isDown));
    }, down, up, lost);
}

// A real Qt key event given to the window's widget: the layer's translation,
// the queue and the window procedure.
void TimeQtKeys(int iterations, std::vector<double> &down, std::vector<double> &up, int &lost)
{
    TimeKeys(iterations, [](bool isDown) { FeedKey(MainWindow, isDown, ScanQ, Qt::Key_Q); }, down, up, lost);
}

// First to last message of a chord's press and of its release (microseconds).
void TimeChord(int iterations, std::vector<double> &press, std::vector<double> &release, int &wrong)
{
    ChordType = 5; // dominant seventh: C4 E4 G4 Bb4
    Inversion = 0;
    auto spread = [](int expected) {
        std::vector<int64_t> stamps;
        for (const MidiEvent &e : RecordedMidiEvents())
            if (e.kind == MidiEventKind::ShortMsg && (e.message & 0xF0) == 0x90)
                stamps.push_back(e.nanoseconds);
        if (int(stamps.size()) != expected)
            return -1.0;
        return (stamps.back() - stamps.front()) / 1000.0;
    };
    for (int i = 0; i < iterations; ++i) {
        CurrentNote = 60;
        CurrentKey = 16;
        Velocity = 127;
        ClearRecordedMidi();
        PressKey();
        double p = spread(4);
        PumpMessages();
        CurrentNote = 60;
        CurrentKey = 16;
        ClearRecordedMidi();
        ReleaseKey();
        double r = spread(4);
        PumpMessages();
        if (p < 0 || r < 0)
            ++wrong;
        else {
            press.push_back(p);
            release.push_back(r);
        }
    }
    ChordType = 0;
}

} // namespace

int main(int argc, char **argv)
{
    int iterations = argc > 1 ? std::max(10, atoi(argv[1])) : 300;
    if (!bench::PrepareOffscreen(1920, 1080))
        return 1;
    QApplication app(argc, argv);
    if (!bench::StartProgram())
        return 1;
    printf("Key event to MIDI message at a 1920 x 1080 screen (Qt offscreen), %d presses and releases of Q\n",
           iterations);

    int lost = 0, wrong = 0;
    std::vector<double> postedDown, postedUp, qtDown, qtUp, chordPress, chordRelease;
    TimePostedMessages(iterations, postedDown, postedUp, lost);
    TimeQtKeys(iterations, qtDown, qtUp, lost);
    TimeChord(iterations, chordPress, chordRelease, wrong);

    printf("\n");
    bench::PrintFigure("posted WM_KEYDOWN to note-on", postedDown, "goal p99 <= 100 us");
    bench::PrintFigure("posted WM_KEYUP to note-off", postedUp, "");
    bench::PrintFigure("Qt key press to note-on (through the layer)", qtDown, "goal p99 <= 100 us");
    // PumpMessages hands a deferred release over at once: the layer's wait for a
    // repeat press (which real releases go through) is not in this figure.
    bench::PrintFigure("Qt key release to note-off (no repeat wait)", qtUp, "");
    bench::PrintFigure("dominant 7th on C4, first to last note-on", chordPress, "goal <= 1000 us");
    bench::PrintFigure("the same chord released, first to last note-off", chordRelease, "");
    if (lost || wrong)
        printf("\n%d key events sent no message within 2 s; %d chords did not send 4 messages\n", lost, wrong);
    return lost || wrong ? 1 : 0;
}
