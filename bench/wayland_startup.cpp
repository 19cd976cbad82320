// Start to the keyboard painted in a real Wayland compositor: the program as a
// native Wayland client against the same program through XWayland, in turns,
// in one weston (X11 backend in a private Xvfb, XWayland already running).
//
// The screen is read straight from the Xvfb's frame buffer file (-fbdir), every
// 0.5 ms from the spawn, until the keyboard shows: a row through the white keys
// mostly white and a row through the black keys with their black. Both rows lie
// inside the keyboard for either window, whose frames differ by a few pixels.
// The program's MIDI goes to the layer's log device, so no sound server's start
// takes part.
//
// Usage: bench_wayland_startup [path/to/velorin [starts]]   (default: the velorin
//   beside bench/, 5 starts each way). Needs weston, Xwayland, qt6-wayland, Xvfb.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/framebuffer.h"
#include "bench/processes.h"

namespace {

using bench::Exists;
using bench::Now;
using bench::Sleep;
using bench::Spawn;
using bench::Stop;

const int ScreenWidth = 1280, ScreenHeight = 1024;
const char *Socket = "velorin-bench";
std::string Temp;

// The Xvfb screen, straight from its frame buffer file.
struct Screen : bench::Framebuffer {
    int Count(int y, uint32_t colour) const
    {
        int n = 0;
        for (int x = 0; x < ScreenWidth; ++x)
            n += At(x, y) == colour;
        return n;
    }

    // The window's client area ends 3 to 6 pixels above the screen's bottom
    // (weston's frames), and the keyboard hangs 180 pixels from there; the
    // white row crosses the keys' letters, hence its modest count.
    bool ShowsKeyboard() const { return Count(ScreenHeight - 50, 0xFFFFFF) > 600 && Count(ScreenHeight - 135, 0) > 300; }
};

std::string ReadFile(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool WaitFor(double seconds, const std::function<bool()> &ready)
{
    for (double end = Now() + seconds; Now() < end; Sleep(0.01))
        if (ready())
            return true;
    return false;
}

std::string StartXvfb(pid_t &xvfb)
{
    int fds[2];
    if (pipe(fds) != 0)
        return "";
    xvfb = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-noreset", "-screen", "0",
                  std::to_string(ScreenWidth) + "x" + std::to_string(ScreenHeight) + "x24", "-fbdir", Temp,
                  "-nolisten", "tcp"},
                 {}, "/dev/null");
    close(fds[1]);
    char number[16] = {};
    pollfd wait{fds[0], POLLIN, 0};
    bool up = xvfb && poll(&wait, 1, 10000) == 1 && read(fds[0], number, sizeof number - 1) > 0;
    close(fds[0]);
    return up ? ":" + std::to_string(atoi(number)) : "";
}

// weston with XWayland, animations off; returns XWayland's display once its
// window manager runs (XWayland starts at its first client, which is made here).
std::string StartWeston(const std::string &display, pid_t &weston)
{
    std::ofstream(Temp + "/weston.ini") << "[shell]\nanimation=none\nclose-animation=none\nstartup-animation=none\n"
                                           "focus-animation=none\nlocking=false\n[input-method]\npath=\n";
    std::string log = Temp + "/weston.log";
    weston = Spawn({"weston", "--backend=x11-backend.so", "--use-pixman", "--idle-time=0", "--xwayland",
                    std::string("--socket=") + Socket, "--config=" + Temp + "/weston.ini",
                    "--width=" + std::to_string(ScreenWidth), "--height=" + std::to_string(ScreenHeight)},
                   {"DISPLAY=" + display}, log);
    std::string x;
    WaitFor(10, [&] {
        std::string text = ReadFile(log);
        size_t at = text.find("xserver listening on display ");
        if (at != std::string::npos)
            x = text.substr(at + 29, text.find('\n', at) - at - 29);
        return !x.empty();
    });
    if (x.empty())
        return "";
    pid_t client = Spawn({"xdpyinfo"}, {"DISPLAY=" + x}, "/dev/null");
    bool wm = WaitFor(15, [&] { return ReadFile(log).find("created wm") != std::string::npos; });
    if (client)
        waitpid(client, nullptr, 0);
    return wm ? x : "";
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One start: seconds from the spawn to the keyboard on the screen, -1 if not within 15 s.
double Start(const std::string &velorin, const std::vector<std::string> &env, const Screen &screen)
{
    double t0 = Now();
    pid_t pid = Spawn({velorin}, env, Temp + "/velorin.log", Temp);
    double seen = -1;
    while (pid && Now() - t0 < 15) {
        if (screen.ShowsKeyboard()) {
            seen = Now() - t0;
            break;
        }
        Sleep(0.0005);
    }
    Stop(pid);
    // Gone from the screen before the next start.
    WaitFor(5, [&] { return !screen.ShowsKeyboard(); });
    Sleep(0.3);
    return seen;
}

} // namespace

int main(int argc, char **argv)
{
    std::string self = argv[0];
    std::string velorin = argc > 1 ? argv[1] : self.substr(0, self.rfind('/')) + "/../velorin";
    int starts = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    char pattern[] = "/tmp/velorin-bench-wl.XXXXXX";
    Temp = mkdtemp(pattern);
    std::string runtime = Temp + "/xdg";
    mkdir(runtime.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    velorin = realpath(velorin.c_str(), nullptr) ? std::string(realpath(velorin.c_str(), nullptr)) : velorin;

    pid_t xvfb = 0, weston = 0;
    std::string display = StartXvfb(xvfb);
    std::string xwayland = display.empty() ? "" : StartWeston(display, weston);
    Screen screen;
    if (xwayland.empty() || !screen.Open(Temp + "/Xvfb_screen0")) {
        fprintf(stderr, "bench_wayland_startup: could not start Xvfb, weston and XWayland (see %s)\n", Temp.c_str());
        Stop(weston);
        Stop(xvfb);
        return 1;
    }
    std::string midiLog = "VELORIN_MIDI_LOG=" + Temp + "/midi.txt";
    std::vector<std::string> native = {"QT_QPA_PLATFORM=wayland", std::string("WAYLAND_DISPLAY=") + Socket,
                                       "DISPLAY=", midiLog};
    std::vector<std::string> x11 = {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + xwayland, "WAYLAND_DISPLAY=", midiLog};
    std::vector<double> onWayland, onXwayland;
    for (int i = 0; i < starts; ++i) {
        double w = Start(velorin, native, screen), x = Start(velorin, x11, screen);
        if (w >= 0)
            onWayland.push_back(w);
        if (x >= 0)
            onXwayland.push_back(x);
    }
    Stop(weston);
    Stop(xvfb);
    std::system(("rm -rf '" + Temp + "'").c_str());
    auto row = [](const char *name, const std::vector<double> &v, int starts) {
        if (v.empty()) {
            printf("%-20s no keyboard seen in %d starts\n", name, starts);
            return;
        }
        printf("%-20s median %6.0f ms  min %6.0f  max %6.0f  (%zu of %d starts)\n", name, 1000 * Median(v),
               1000 * *std::min_element(v.begin(), v.end()), 1000 * *std::max_element(v.begin(), v.end()),
               v.size(), starts);
    };
    printf("start to the keyboard painted, weston %dx%d, MIDI to the log device\n", ScreenWidth, ScreenHeight);
    row("native Wayland", onWayland, starts);
    row("XWayland", onXwayland, starts);
    if (!onWayland.empty() && !onXwayland.empty())
        printf("native / XWayland: %.2f\n", Median(onWayland) / Median(onXwayland));
    return 0;
}
