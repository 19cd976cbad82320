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
#include <dlfcn.h>
#include <poll.h>

#include "bench/inprocess.h"
#include "bench/processes.h"

#include <QTimer>

// After Qt's headers: Xlib's macros (Bool, Status) would break them.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

const DWORD NoteOnC4 = 0x7F3C90, NoteOffC4 = 0x3C90;

typedef int (*FakeKey)(Display *, unsigned int, int, unsigned long);
typedef int (*FakeMotion)(Display *, int, int, int, unsigned long);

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

// Runs the queue as the program's own loop does (the tests' PumpMessages hands a
// waiting release over at once, and PumpUntil naps 1 ms, which would blur the figure).
bool Pump(const std::function<bool()> &done, double seconds)
{
    for (double until = bench::Now() + seconds; !done();) {
        if (bench::Now() > until)
            return false;
        // GetMessageA returns as soon as a message is queued; the timer's WM_NULL
        // only bounds the wait, so that the condition and the time are seen.
        QTimer::singleShot(1, [] { PostMessageA(MainWindow, WM_NULL, 0, 0); });
        MSG msg;
        if (GetMessageA(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    return true;
}

void Hold(double seconds)
{
    Pump([] { return false; }, seconds);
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
    void *xtst = dlopen("libXtst.so.6", RTLD_NOW);
    auto fakeKey = xtst ? (FakeKey)dlsym(xtst, "XTestFakeKeyEvent") : nullptr;
    auto fakeMotion = xtst ? (FakeMotion)dlsym(xtst, "XTestFakeMotionEvent") : nullptr;
    Display *keyboard = XOpenDisplay(display.c_str());
    if (!fakeKey || !fakeMotion || !keyboard || !bench::PrepareOffscreen(1280, 1024)) {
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
            fakeMotion(keyboard, 0, 640, 300, 0);
            XFlush(keyboard);
            bench::PumpFor(200);
            unsigned int q = XKeysymToKeycode(keyboard, XK_q);
            const char *wait = getenv("VELORIN_KEY_RELEASE_WAIT");
            bool fallback = wait && *wait == '1';
            std::vector<double> up;
            int lost = 0, early = 0;
            for (int i = 0; i < iterations; ++i) {
                ClearRecordedMidi();
                fakeKey(keyboard, q, True, 0);
                XFlush(keyboard);
                if (!Pump([] { return Count(NoteOnC4) > 0; }, 2)) {
                    ++lost;
                    fakeKey(keyboard, q, False, 0);
                    XFlush(keyboard);
                    Hold(0.1);
                    continue;
                }
                // Held past the auto-repeat delay (660 ms by default) every other time.
                Hold(i % 2 ? 0.9 : 0.06);
                if (Count(NoteOffC4) > 0)
                    ++early;
                int64_t t0 = SteadyNanoseconds(), stamp = 0;
                fakeKey(keyboard, q, False, 0);
                XFlush(keyboard);
                if (Pump([&] { return Count(NoteOffC4, &stamp) > 0; }, 2))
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
    XCloseDisplay(keyboard);
    bench::Stop(xvfb);
    return status;
}
