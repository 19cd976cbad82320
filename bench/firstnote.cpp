// From a real key press to the sound recorded from the sound server, for the
// first notes a player plays: the real program started in a private Xvfb with a
// private PulseAudio server (null sink), Q pressed through XTEST the moment its
// window is mapped (while the soundfont may still be loading and the audio
// stream is new), then again later, for comparison, into a running stream and
// into one that went idle. The onset is the first loud sample recorded from the
// sink's monitor after the press; parec hands it over in blocks of about 5 ms,
// so each figure is rough by that much.
//
// Usage: bench_firstnote [starts] [velorin]   (default 5 starts of build/velorin)
#include <dlfcn.h>
#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/inprocess.h"
#include "bench/processes.h"
#include "bench/sound_recorder.h"

// After the program's headers: Xlib's macros would break them.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

typedef int (*FakeKey)(Display *, unsigned int, int, unsigned long);
typedef int (*FakeMotion)(Display *, int, int, int, unsigned long);

// Whether a top-level window named Velorin... is mapped.
bool WindowShown(Display *x)
{
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count))
        return false;
    bool shown = false;
    for (unsigned int i = 0; i < count && !shown; i++) {
        XWindowAttributes attributes;
        char *name = nullptr;
        if (XGetWindowAttributes(x, children[i], &attributes) && attributes.map_state == IsViewable &&
            XFetchName(x, children[i], &name) && name)
            shown = std::string(name).rfind("Velorin", 0) == 0;
        if (name)
            XFree(name);
    }
    if (children)
        XFree(children);
    return shown;
}

std::string DefaultProgram()
{
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string self = n > 0 ? std::string(path, n) : "";
    std::string dir = self.substr(0, self.rfind('/'));
    return dir.substr(0, dir.rfind('/')) + "/velorin";
}

} // namespace

int main(int argc, char **argv)
{
    int starts = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    std::string program = argc > 2 ? argv[2] : DefaultProgram(), font = bench::FindMusicFont();
    // The program starts in a directory of its own: a relative path would not reach it.
    if (char *absolute = realpath(program.c_str(), nullptr)) {
        program = absolute;
        free(absolute);
    }
    char pattern[] = "/tmp/velorin-firstnote.XXXXXX";
    if (!mkdtemp(pattern) || font.empty() || access(program.c_str(), X_OK) != 0) {
        fprintf(stderr, "bench_firstnote: %s or the music font beside it is missing\n", program.c_str());
        return 1;
    }
    std::string dir = pattern, display;
    pid_t xvfb = bench::StartXvfb(display);
    pid_t pulse = bench::StartPulseAudio(dir + "/xdg", dir + "/home", dir + "/pulseaudio.log");
    void *xtst = dlopen("libXtst.so.6", RTLD_NOW);
    auto fakeKey = xtst ? (FakeKey)dlsym(xtst, "XTestFakeKeyEvent") : nullptr;
    auto fakeMotion = xtst ? (FakeMotion)dlsym(xtst, "XTestFakeMotionEvent") : nullptr;
    Display *x = xvfb ? XOpenDisplay(display.c_str()) : nullptr;
    if (!pulse || !x || !fakeKey || !fakeMotion) {
        fprintf(stderr, "bench_firstnote: Xvfb, XTEST (libxtst6) or PulseAudio did not start\n");
        bench::Stop(pulse);
        bench::Stop(xvfb);
        return 1;
    }
    setenv("XDG_RUNTIME_DIR", (dir + "/xdg").c_str(), 1);
    symlink(font.c_str(), (dir + "/MAESTRO_.TTF").c_str());
    unsigned int q = XKeysymToKeycode(x, XK_q);
    // No window manager: the key focus follows the pointer, which waits where the window will be.
    fakeMotion(x, 0, 640, 400, 0);
    XFlush(x);
    // When each press is made, after the window is mapped: at once, into the
    // running stream, and after the stream went idle (2 s after the last sound).
    const double pressAt[] = {0, 1.0, 6.0};
    const char *names[] = {"at once after the window shows", "1 s later (stream running)",
                           "6 s later (stream woken from idle)"};
    std::vector<double> onsets[3];
    std::vector<double> shownMs;
    int silent = 0;
    for (int start = 0; start < starts; start++) {
        bench::SoundRecorder recorder;
        if (!recorder.Start()) {
            fprintf(stderr, "bench_firstnote: parec records nothing from test.monitor\n");
            break;
        }
        double began = bench::Now();
        pid_t velorin = bench::Spawn({program}, {"DISPLAY=" + display, "HOME=" + dir + "/home",
                                                 "VELORIN_MESSAGEBOX_LOG=" + dir + "/messageboxes.txt"},
                                     dir + "/velorin.log", dir);
        while (!WindowShown(x) && bench::Now() < began + 20)
            bench::Sleep(0.001);
        double shown = bench::Now();
        shownMs.push_back((shown - began) * 1e6);
        std::vector<double> pressed;
        for (double at : pressAt) {
            while (bench::Now() < shown + at)
                bench::Sleep(0.001);
            pressed.push_back(recorder.IndexAt(bench::Now()));
            fakeKey(x, q, True, 0);
            XFlush(x);
            bench::Sleep(0.3);
            fakeKey(x, q, False, 0);
            XFlush(x);
        }
        bench::Sleep(1.0);
        recorder.Stop();
        bench::Stop(velorin);
        std::vector<float> sound = recorder.Sound();
        for (size_t i = 0; i < pressed.size(); i++) {
            size_t onset = bench::Onset(sound, (size_t)pressed[i]);
            if (onset == std::string::npos || onset > pressed[i] + bench::SoundRecorder::Rate) {
                silent++;
                continue;
            }
            onsets[i].push_back((onset - pressed[i]) / bench::SoundRecorder::Rate * 1e6);
        }
    }
    printf("Key press (XTEST, Q = C4) to sound recorded from a null sink's monitor, the real program\n"
           "%s started %d times in Xvfb with a private PulseAudio server; load average at the end: ",
           program.c_str(), starts);
    fflush(stdout);
    if (system("cut -d' ' -f1 /proc/loadavg") != 0)
        printf("\n");
    printf("\n");
    bench::PrintFigure("start to window mapped", shownMs, "");
    for (int i = 0; i < 3; i++)
        bench::PrintFigure(names[i], onsets[i], i == 0 ? "goal <= 50000 us" : "");
    if (silent)
        printf("  %d presses gave no sound within 1 s\n", silent);
    XCloseDisplay(x);
    bench::Stop(pulse);
    bench::Stop(xvfb);
    if (system(("rm -rf '" + dir + "'").c_str()) != 0)
        fprintf(stderr, "bench_firstnote: could not remove %s\n", dir.c_str());
    return silent ? 1 : 0;
}
