// What the in-process benchmarks share: the program started in this process
// under Qt's offscreen platform with a screen of a chosen size, a way to run
// the event loop until something holds, and the figures.
#ifndef VELORIN_BENCH_INPROCESS_H
#define VELORIN_BENCH_INPROCESS_H

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/app.h"
#include "display/display.h"
#include "testing/midi_testing.h"
#include "testing/window_testing.h"

namespace bench {

inline double NowMicroseconds()
{
    using namespace std::chrono;
    return duration<double, std::micro>(steady_clock::now().time_since_epoch()).count();
}

// Value at fraction q (0..1) of the sorted samples, nearest rank.
inline double Percentile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    size_t i = size_t(q * (v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

inline void PrintFigure(const char *what, const std::vector<double> &us, const char *goal)
{
    printf("  %-46s p50 %8.1f us   p99 %8.1f us   max %8.1f us   (%zu samples)   %s\n", what,
           Percentile(us, 0.5), Percentile(us, 0.99), Percentile(us, 1.0), us.size(), goal);
}

// The music font the program loads by bare file name: beside the velorin
// executable (build/), found from this benchmark's own place (build/bench/).
inline std::string FindMusicFont()
{
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string dir = n > 0 ? std::string(path, n) : std::string(".");
    for (int up = 0; up < 4; ++up) {
        dir = dir.substr(0, dir.rfind('/'));
        for (const char *candidate : {"/MAESTRO_.TTF", "/fonts/MAESTRO_.TTF"})
            if (access((dir + candidate).c_str(), R_OK) == 0)
                return dir + candidate;
    }
    return "";
}

inline std::string &WorkDir()
{
    static std::string dir;
    return dir;
}

inline void RemoveWorkDir()
{
    if (!WorkDir().empty() && system(("rm -rf '" + WorkDir() + "'").c_str()) != 0)
        fprintf(stderr, "benchmark: could not remove %s\n", WorkDir().c_str());
}

// Before the QApplication exists: a private working directory holding the font
// (and whatever settings file the program writes), an offscreen screen of the
// given size.
inline bool PrepareOffscreen(int width, int height)
{
    char pattern[] = "/tmp/velorin-bench.XXXXXX";
    if (!mkdtemp(pattern))
        return false;
    std::string dir = pattern, font = FindMusicFont();
    WorkDir() = dir;
    atexit(RemoveWorkDir);
    if (font.empty()) {
        fprintf(stderr, "benchmark: MAESTRO_.TTF not found beside the program (build velorin first)\n");
        return false;
    }
    if (symlink(font.c_str(), (dir + "/MAESTRO_.TTF").c_str()) != 0 || chdir(dir.c_str()) != 0)
        return false;
    FILE *f = fopen("screen.json", "w");
    if (!f)
        return false;
    // No frame margins: the window's client area gets the whole screen width.
    fprintf(f, "{ \"windowFrameMargins\": false, \"screens\": [ { \"name\": \"bench\", \"x\": 0, \"y\": 0, \"width\": %d, \"height\": %d, "
               "\"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1 } ] }\n",
            width, height);
    fclose(f);
    if (!getenv("XDG_RUNTIME_DIR"))
        setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + dir + "/screen.json").c_str(), 1);
    return true;
}

// Runs the event loop until the condition holds; false after the time limit.
inline bool PumpUntil(const std::function<bool()> &done, int milliseconds = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > milliseconds)
            return false;
        PumpMessages();
        usleep(1000);
    }
    return true;
}

inline void PumpFor(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        PumpMessages();
}

// Runs the queue as the program's own loop does (GetMessageA, DispatchMessageA)
// until done() or the time is up; unlike PumpMessages it hands no waiting key
// release over early and, unlike PumpUntil, never naps.
inline bool RunLoopUntil(const std::function<bool()> &done, double seconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > seconds * 1000)
            return false;
        // GetMessageA returns as soon as a message is queued; the timer's WM_NULL
        // only bounds the wait, so that the condition and the time are seen. One
        // at a time: under a flood the loop turns far faster than 1 ms.
        static bool timerSet = false;
        if (!timerSet) {
            timerSet = true;
            QTimer::singleShot(1, [] {
                timerSet = false;
                PostMessageA(MainWindow, WM_NULL, 0, 0);
            });
        }
        MSG msg;
        if (GetMessageA(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    return true;
}

// Creates the main window as WinMain does and waits for its first paint. MIDI
// goes to the layer's recording test devices: no sound, and time stamps.
inline bool StartProgram()
{
    InitializeWindowing();
    UseTestMidiDevices();
    Instance = ProgramInstance();
    if (!CreateMainWindow()) {
        fprintf(stderr, "benchmark: CreateMainWindow failed\n");
        return false;
    }
    if (!PumpUntil([] { return FirstPaint == 0; })) {
        fprintf(stderr, "benchmark: no first paint within 10 s\n");
        return false;
    }
    PumpFor(100);
    return true;
}

} // namespace bench

#endif
