// From a key going up in the X server to the note-off: the real main window in a
// private Xvfb (Qt's xcb platform, no window manager), keys pressed and released
// through XTEST from a second X connection, MIDI on the layer's recording test
// devices. Where X offers XKB's detectable auto-repeat the layer posts a release
// at once; VELORIN_KEY_RELEASE_WAIT=1 measures the fallback, which waits 20 ms for
// the press that would make the release an auto-repeat. Every other key is held
// past X's auto-repeat delay, so that its repeats are seen too: none may end the
// note early.
//
// Usage: bench_keyrelease [iterations]   (default 40)
#include <poll.h>

#include "bench/inprocess.h"
#include "bench/processes.h"

#include "bench/xtest.h" // after Qt's headers

namespace {

const DWORD NoteOnC4 = 0x7F3C90, NoteOffC4 = 0x3C90;

int64_t SteadyNanoseconds()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

int Count(DWORD message, int64_t *firstStamp = nullptr)
{
    int count = 0;
    for (const MidiEvent &e : RecordedMidiEvents())
        if (e.kind == MidiEventKind::ShortMsg && e.message == message) {
            if (!count && firstStamp)
                *firstStamp = e.nanoseconds;
            count++;
        }
    return count;
}

void Hold(double seconds)
{
    bench::RunLoopUntil([] { return false; }, seconds);
}

} // namespace

int main(int argc, char **argv)
{
    int iterations = argc > 1 ? std::max(4, atoi(argv[1])) : 40;
    std::string display;
    pid_t xvfb = bench::StartXvfb(display);
    if (!xvfb) {
        fprintf(stderr, "bench_keyrelease: Xvfb did not start (is it installed? scripts/deps.sh test)\n");
        return 1;
    }
    bench::XTest user;
    if (!user.Open(display) || !bench::PrepareOffscreen(1280, 1024)) {
        fprintf(stderr, "bench_keyrelease: no XTEST (libxtst6) or no X connection\n");
        bench::Stop(xvfb);
        return 1;
    }
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", display.c_str(), 1);
    int status = 1;
    {
        QApplication app(argc, argv);
        if (bench::StartProgram()) {
            // No window manager: the key focus follows the pointer, so put it on the window.
            user.MoveTo(640, 300);
            bench::PumpFor(200);
            unsigned int q = user.KeyCode(XK_q);
            const char *wait = getenv("VELORIN_KEY_RELEASE_WAIT");
            bool fallback = wait && *wait == '1';
            std::vector<double> up;
            int lost = 0, early = 0;
            for (int i = 0; i < iterations; ++i) {
                ClearRecordedMidi();
                user.Key(q, true);
                if (!bench::RunLoopUntil([] { return Count(NoteOnC4) > 0; }, 2)) {
                    ++lost;
                    user.Key(q, false);
                    Hold(0.1);
                    continue;
                }
                // Held past the auto-repeat delay (660 ms by default) every other time.
                Hold(i % 2 ? 0.9 : 0.06);
                if (Count(NoteOffC4) > 0)
                    ++early;
                int64_t t0 = SteadyNanoseconds(), stamp = 0;
                user.Key(q, false);
                if (bench::RunLoopUntil([&] { return Count(NoteOffC4, &stamp) > 0; }, 2))
                    up.push_back((stamp - t0) / 1000.0);
                else
                    ++lost;
                Hold(0.03);
            }
            printf("Key release to note-off through X (Xvfb %s, XTEST), %d presses of Q, half of them held "
                   "900 ms (auto-repeating)\nrelease handling: %s\n\n",
                   display.c_str(), iterations,
                   fallback ? "the fallback, waiting 20 ms for a repeat press (VELORIN_KEY_RELEASE_WAIT=1)"
                            : "XKB detectable auto-repeat where offered");
            bench::PrintFigure("X key release to note-off", up, fallback ? "" : "goal p99 <= 1000 us");
            printf("  notes ended before their key went up (a repeat taken for a release): %d\n", early);
            if (lost)
                printf("  %d key events gave no note-on or note-off within 2 s\n", lost);
            status = lost || early ? 1 : 0;
        }
    }
    user.Close();
    bench::Stop(xvfb);
    return status;
}
