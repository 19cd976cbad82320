// Start-up figures of the real program, beside VMPK's when it is installed:
// time from spawn to first paint, memory after start, CPU while idle.
//
// Runs everything in a private Xvfb (no window manager) and a private PulseAudio
// server with a null sink, so the built-in synthesizer opens a real audio output.
// The first paint is seen from outside: Xvfb keeps its screen in a file (-fbdir),
// mapped here and watched until the window's pixels appear.
//
// A bare Qt window (this program run as `bench_startup --bare-window`) is
// measured too, in the same run: what Qt alone costs on this machine now.
//
// Usage: bench_startup [--without-synth] [path/to/velorin [starts [other builds of velorin ...]]]
//   (default: the velorin beside bench/, 3 starts). --without-synth adds a run of
//   Velorin with its MIDI on the layer's log devices, to tell the synthesizer's
//   share of the figures.
#include <dirent.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "bench/framebuffer.h"
#include "bench/processes.h"

namespace {

using bench::Exists;
using bench::Now;
using bench::Sleep;
using bench::Spawn;
using bench::Stop;

const int ScreenWidth = 1280, ScreenHeight = 1024;
int Runs = 3;
// Idle: quiet for QuietSeconds after the first paint, then measured for IdleSeconds.
const double QuietSeconds = 5.0;
const double IdleSeconds = 10.0;

std::string TempDir;


// ---- The screen, straight from Xvfb's frame buffer file.
struct Screen : bench::Framebuffer {
    // Share of a sparse grid of pixels that are not black.
    double Covered() const
    {
        int lit = 0, all = 0;
        for (uint32_t y = 4; y < height; y += 16)
            for (uint32_t x = 4; x < width; x += 16, ++all)
                lit += At(x, y) != 0;
        return double(lit) / all;
    }

    // Velorin's keyboard as the layout places it at this screen width, bottom-anchored:
    // white C2, black C#2, white B6.
    bool ShowsKeyboard() const
    {
        int w = width / 35, kl = (width % 35) / 2, kt = height - 180, bk = 2 * w / 3;
        return At(kl + w / 2, kt + 140) == 0xFFFFFF && At(kl + w - w / 3 + bk / 2, kt + 50) == 0x000000 &&
               At(kl + 34 * w + w / 2, kt + 140) == 0xFFFFFF;
    }
};

struct Figures {
    std::vector<double> content, keyboard; // seconds from spawn
    long rssKiB = -1;
    long pssKiB = -1;
    double idleCpu = -1;
    double wakeups = -1; // context switches a second, all threads
    int failures = 0;
};

// Proportional set size: shared pages (libraries, the X server's shared
// memory) counted by the share of each process that maps them.
long ReadPssKiB(pid_t pid)
{
    FILE *f = fopen(("/proc/" + std::to_string(pid) + "/smaps_rollup").c_str(), "r");
    if (!f)
        return -1;
    char line[256];
    long kib = -1;
    while (fgets(line, sizeof line, f))
        if (sscanf(line, "Pss: %ld", &kib) == 1)
            break;
    fclose(f);
    return kib;
}

long ReadRssKiB(pid_t pid)
{
    FILE *f = fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
    if (!f)
        return -1;
    char line[256];
    long kib = -1;
    while (fgets(line, sizeof line, f))
        if (sscanf(line, "VmRSS: %ld", &kib) == 1)
            break;
    fclose(f);
    return kib;
}

// utime + stime in clock ticks, all threads.
long ReadCpuTicks(pid_t pid)
{
    FILE *f = fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!f)
        return -1;
    char buffer[1024];
    size_t n = fread(buffer, 1, sizeof buffer - 1, f);
    fclose(f);
    buffer[n] = 0;
    const char *p = strrchr(buffer, ')'); // the command name may hold spaces
    if (!p)
        return -1;
    long utime = 0, stime = 0;
    // Fields after the name: state(3) ... utime(14) stime(15).
    if (sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld", &utime, &stime) != 2)
        return -1;
    return utime + stime;
}

// Context switches of all threads so far: each is a thread going to sleep or
// being put off the CPU, so their rate over an idle stretch counts its wake-ups.
long ReadSwitches(pid_t pid)
{
    std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR *dir = opendir(tasks.c_str());
    if (!dir)
        return -1;
    long total = 0;
    while (dirent *entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        FILE *f = fopen((tasks + "/" + entry->d_name + "/status").c_str(), "r");
        if (!f)
            continue;
        char line[256];
        long count;
        while (fgets(line, sizeof line, f))
            if (sscanf(line, "voluntary_ctxt_switches: %ld", &count) == 1 ||
                sscanf(line, "nonvoluntary_ctxt_switches: %ld", &count) == 1)
                total += count;
        fclose(f);
    }
    closedir(dir);
    return total;
}

enum class Measure { Paint, Memory, MemoryAndIdle };

// One start: spawn, watch the screen, optionally measure memory and idle CPU, stop.
void RunOnce(const std::string &label, const std::vector<std::string> &command,
             const std::vector<std::string> &env, const Screen &screen, bool isVelorin, Measure measure,
             Figures &figures)
{
    // Wait for the previous window to be gone from the screen.
    for (double until = Now() + 5; screen.Covered() > 0 && Now() < until;)
        Sleep(0.01);
    std::string cwd = TempDir + "/run-" + label;
    mkdir(cwd.c_str(), 0755);
    double start = Now();
    pid_t pid = Spawn(command, env, TempDir + "/" + label + ".log", cwd);
    if (!pid) {
        fprintf(stderr, "%s: cannot start %s\n", label.c_str(), command[0].c_str());
        ++figures.failures;
        return;
    }
    double content = -1, keyboard = -1, deadline = start + 15;
    while (Now() < deadline) {
        if (content < 0 && screen.Covered() > 0.01)
            content = Now() - start;
        if (isVelorin && keyboard < 0 && screen.ShowsKeyboard())
            keyboard = Now() - start;
        if (content >= 0 && (!isVelorin || keyboard >= 0))
            break;
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = 0;
            break;
        }
        Sleep(0.0002);
    }
    if (content < 0 || (isVelorin && keyboard < 0)) {
        fprintf(stderr, "%s: no first paint within 15 s%s (log: %s/%s.log)\n", label.c_str(),
                pid ? "" : " (it ended)", TempDir.c_str(), label.c_str());
        ++figures.failures;
        Stop(pid);
        return;
    }
    figures.content.push_back(content);
    if (isVelorin)
        figures.keyboard.push_back(keyboard);
    if (measure != Measure::Paint) {
        Sleep(1.0); // let start-up work that follows the first paint settle
        figures.rssKiB = ReadRssKiB(pid);
        figures.pssKiB = ReadPssKiB(pid);
    }
    if (measure == Measure::MemoryAndIdle) {
        Sleep(QuietSeconds - 1.0);
        long before = ReadCpuTicks(pid), switchesBefore = ReadSwitches(pid);
        Sleep(IdleSeconds);
        long after = ReadCpuTicks(pid), switchesAfter = ReadSwitches(pid);
        if (before >= 0 && after >= 0)
            figures.idleCpu = 100.0 * (after - before) / sysconf(_SC_CLK_TCK) / IdleSeconds;
        if (switchesBefore >= 0 && switchesAfter >= 0)
            figures.wakeups = (switchesAfter - switchesBefore) / IdleSeconds;
    } else if (measure == Measure::Paint) {
        Sleep(0.2);
    }
    Stop(pid);
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The bare window's median first pixels, for the ratio of start-up times.
double BareFirstPixels = -1;

void Report(const char *name, const Figures &f, bool isVelorin)
{
    printf("\n%s (%zu of %d starts painted)\n", name, f.content.size(), Runs);
    if (f.content.empty())
        return;
    auto line = [](const char *what, const std::vector<double> &v, const char *goal) {
        printf("  %-34s median %6.0f ms   min %6.0f   max %6.0f   %s\n", what, Median(v) * 1000,
               *std::min_element(v.begin(), v.end()) * 1000, *std::max_element(v.begin(), v.end()) * 1000,
               goal);
    };
    line("start to first pixels on screen", f.content, "");
    if (isVelorin) {
        line("start to keyboard painted", f.keyboard, "");
        if (BareFirstPixels > 0)
            printf("  %-34s %6.2f x the bare Qt window's first pixels    goal <= 1.5 x\n", "  as a ratio (medians)",
                   Median(f.keyboard) / BareFirstPixels);
    }
    if (f.rssKiB >= 0)
        printf("  %-34s %6.1f MB (PSS %.1f MB)                 %s\n", "memory after start (VmRSS)",
               f.rssKiB / 1024.0, f.pssKiB / 1024.0, isVelorin ? "goal <= 64 MB" : "");
    if (f.idleCpu >= 0)
        printf("  %-34s %6.2f %% of one core over %.0f s, %.1f wake-ups/s   %s\n", "idle CPU", f.idleCpu,
               IdleSeconds, f.wakeups, isVelorin ? "goal <= 0.5 %" : "");
}

std::string DefaultProgram()
{
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return "velorin";
    path[n] = 0;
    std::string dir(path);
    dir = dir.substr(0, dir.rfind('/'));
    return dir.substr(0, dir.rfind('/')) + "/velorin";
}

bool OnPath(const char *name)
{
    const char *path = getenv("PATH");
    std::string rest = path ? path : "";
    size_t at = 0;
    while (at <= rest.size()) {
        size_t end = rest.find(':', at);
        if (end == std::string::npos)
            end = rest.size();
        if (access((rest.substr(at, end - at) + "/" + name).c_str(), X_OK) == 0)
            return true;
        at = end + 1;
    }
    return false;
}

} // namespace

// The peer that shows what Qt alone costs: a white window over the screen.
int BareWindow(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle("bare");
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::white);
    window.setPalette(palette);
    window.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    window.show();
    return app.exec();
}

std::string SelfPath()
{
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, n) : std::string("bench_startup");
}

int main(int argc, char **argv)
{
    if (argc > 1 && std::string(argv[1]) == "--bare-window")
        return BareWindow(argc, argv);
    setvbuf(stdout, nullptr, _IOLBF, 0);
    bool withoutSynth = argc > 1 && std::string(argv[1]) == "--without-synth";
    if (withoutSynth) {
        --argc;
        ++argv;
    }
    std::string velorin = argc > 1 ? argv[1] : DefaultProgram();
    if (argc > 2)
        Runs = std::max(1, atoi(argv[2]));
    // Further builds of the program, each started in the same turns, to compare
    // a change with what it changes on the same machine at the same moment.
    std::vector<std::string> others(argv + std::min(argc, 3), argv + argc);
    std::vector<Figures> otherFigures(others.size());
    // The program starts in a directory of its own: a relative path would not reach it.
    auto makeAbsolute = [](std::string &path) {
        if (char *absolute = realpath(path.c_str(), nullptr)) {
            path = absolute;
            free(absolute);
        }
    };
    makeAbsolute(velorin);
    for (std::string &other : others)
        makeAbsolute(other);
    if (access(velorin.c_str(), X_OK) != 0) {
        fprintf(stderr, "bench_startup: no program at %s (build it: bash scripts/build.sh velorin)\n",
                velorin.c_str());
        return 1;
    }
    char pattern[] = "/tmp/velorin-bench.XXXXXX";
    TempDir = mkdtemp(pattern);
    for (const char *sub : {"/fb", "/xdg", "/home"})
        mkdir((TempDir + sub).c_str(), 0700);

    // The X server picks a free display number and writes it to the pipe.
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return 1;
    // -noreset: each start ends with no client left, and a server that starts
    // afresh then refuses the next start's connection.
    pid_t xvfb = Spawn({"Xvfb", "-displayfd", std::to_string(pipeFds[1]), "-noreset", "-screen", "0",
                        std::to_string(ScreenWidth) + "x" + std::to_string(ScreenHeight) + "x24", "-fbdir",
                        TempDir + "/fb", "-nolisten", "tcp"},
                       {}, TempDir + "/xvfb.log");
    close(pipeFds[1]);
    char number[16] = {};
    pollfd wait{pipeFds[0], POLLIN, 0};
    if (!xvfb || poll(&wait, 1, 10000) != 1 || read(pipeFds[0], number, sizeof number - 1) <= 0) {
        fprintf(stderr, "bench_startup: Xvfb did not start (is it installed? scripts/deps.sh test)\n");
        Stop(xvfb);
        return 1;
    }
    close(pipeFds[0]);
    std::string display = ":" + std::to_string(atoi(number));
    Screen screen;
    for (double until = Now() + 5; !screen.Open(TempDir + "/fb/Xvfb_screen0") && Now() < until;)
        Sleep(0.05);

    std::string runtime = TempDir + "/xdg";
    pid_t pulse = bench::StartPulseAudio(runtime, TempDir + "/home", TempDir + "/pulseaudio.log");
    bool sound = pulse != 0;
    std::string busAddress;
    pid_t bus = bench::StartSessionBus(TempDir + "/bus", busAddress);

    std::vector<std::string> env = {"DISPLAY=" + display, "XDG_RUNTIME_DIR=" + runtime,
                                    "HOME=" + TempDir + "/home", "QT_QPA_PLATFORM=xcb"};
    if (bus)
        env.push_back("DBUS_SESSION_BUS_ADDRESS=" + busAddress);
    printf("Start-up at %dx%d in Xvfb %s, no window manager, %s, %s; %d starts each, the last one\n"
           "also measured for memory (1 s after the first paint) and idle CPU and wake-ups (the %.0f s\n"
           "after %.0f s of quiet).\n",
           ScreenWidth, ScreenHeight, display.c_str(),
           sound ? "PulseAudio with a null sink" : "NO sound server (PulseAudio did not start)",
           bus ? "a session bus" : "NO session bus (dbus-daemon did not start)", Runs,
           IdleSeconds, QuietSeconds);

    Figures velorinFigures, testMidiFigures, vmpkFigures, bareFigures;
    // Taken in turns, so that a change of load on the machine touches both alike.
    for (int i = 0; i < Runs; ++i) {
        RunOnce("bare-qt-window", {SelfPath(), "--bare-window"}, env, screen, false,
                i == Runs - 1 ? Measure::Memory : Measure::Paint, bareFigures);
        RunOnce("velorin", {velorin}, env, screen, true, i == Runs - 1 ? Measure::MemoryAndIdle : Measure::Paint,
                velorinFigures);
        for (size_t k = 0; k < others.size(); ++k)
            RunOnce("other-" + std::to_string(k + 1), {others[k]}, env, screen, true, Measure::Paint, otherFigures[k]);
    }
    if (withoutSynth) {
        std::vector<std::string> testEnv = env;
        testEnv.push_back("VELORIN_MIDI_LOG=" + TempDir + "/midi.log");
        for (int i = 0; i < Runs; ++i)
            RunOnce("velorin-test-midi", {velorin}, testEnv, screen, true,
                    i == Runs - 1 ? Measure::MemoryAndIdle : Measure::Paint, testMidiFigures);
    }
    bool haveVmpk = OnPath("vmpk");
    if (haveVmpk)
        for (int i = 0; i < Runs; ++i)
            RunOnce("vmpk", {"vmpk"}, env, screen, false, i == Runs - 1 ? Measure::MemoryAndIdle : Measure::Paint,
                    vmpkFigures);

    printf("\nFigures: 'first pixels' is the first time 1 %% of the screen is not black;\n"
           "'keyboard painted' the first time Velorin's keyboard shows at the layout's positions.\n");
    if (!bareFigures.content.empty())
        BareFirstPixels = Median(bareFigures.content);
    Report("A bare Qt window (what Qt alone costs here, now)", bareFigures, false);
    Report(("Velorin (" + velorin + ")").c_str(), velorinFigures, true);
    for (size_t k = 0; k < others.size(); ++k) {
        Report(("Velorin (" + others[k] + ")").c_str(), otherFigures[k], true);
        velorinFigures.failures += otherFigures[k].failures;
    }
    if (withoutSynth)
        Report("Velorin with MIDI on test devices (no synthesizer, no sound)", testMidiFigures, true);
    if (haveVmpk)
        Report("VMPK (Debian's vmpk, default settings)", vmpkFigures, false);
    else
        printf("\nVMPK: not installed (apt-get install vmpk to compare)\n");

    Stop(bus);
    Stop(pulse);
    Stop(xvfb);
    int failures = velorinFigures.failures + testMidiFigures.failures + vmpkFigures.failures + bareFigures.failures;
    if (failures == 0) {
        if (system(("rm -rf '" + TempDir + "'").c_str()) != 0)
            fprintf(stderr, "bench_startup: could not remove %s\n", TempDir.c_str());
    } else {
        printf("\n%d start(s) failed; logs kept in %s\n", failures, TempDir.c_str());
    }
    return velorinFigures.content.empty() ? 1 : 0;
}
