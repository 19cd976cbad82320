// From a key press to the sound recorded from the sound server's sink, through
// PipeWire natively, through PipeWire's PulseAudio interface and through
// PulseAudio: the program's window in this process (Qt offscreen) with its
// default output, the built-in synthesizer, playing into a private server's null
// sink, whose monitor this process records. Then, per server, the processor time
// of this process and of the server while a note sounds and while nothing does,
// and the server killed and started again: when the synthesizer plays through
// it again, and the first key's time to sound after that.
//
// Usage: bench_keysound [notes] [pipewire|pipewire-pulse|pulseaudio ...]   (default 30 notes
// through all three; each is measured in a process of its own). VELORIN_BENCH_PULSE_QUANTUM=<frames>
// lowers pipewire-pulse's smallest quantum (256 at 48 kHz) for a comparison.
#include <stdlib.h>

#include <QApplication>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <unistd.h>
#include <string>
#include <thread>
#include <vector>

#include "bench/inprocess.h"
#include "bench/monitor_recorder.h"
#include "bench/processes.h"
#include "midi/midi.h"
#include "tests/support/sound_servers.h"

namespace {

const int ScanQ = 0x10;
const float Audible = 1e-4f; // -80 dBFS: the null sink's silence is exact zeros

struct Press {
    double at;     // CLOCK_MONOTONIC seconds just before the key event
    size_t before; // samples recorded by then: the note cannot be in them
};

bool Quiet(bench::MonitorRecorder &recorder, double seconds)
{
    std::vector<float> samples;
    std::vector<bench::MonitorRecorder::Fragment> fragments;
    recorder.Take(samples, fragments);
    size_t span = (size_t)(recorder.rate * seconds);
    if (samples.size() < span)
        return false;
    for (size_t i = samples.size() - span; i < samples.size(); ++i)
        if (std::fabs(samples[i]) > Audible)
            return false;
    return true;
}

void PumpFor(double seconds)
{
    double until = bench::Now() + seconds;
    bench::PumpUntil([&] { return bench::Now() >= until; }, (int)(seconds * 1000) + 1000);
}

// Presses and releases Q, then cuts the note's release (All Sound Off), so
// that the next press starts from silence.
void PlayNote(std::vector<Press> *presses, bench::MonitorRecorder &recorder)
{
    Press press{bench::Now(), recorder.Size()};
    FeedKey(MainWindow, true, ScanQ, Qt::Key_Q);
    PumpFor(0.15);
    FeedKey(MainWindow, false, ScanQ, Qt::Key_Q);
    PumpFor(0.03);
    midiOutShortMsg(MidiOut, 0x78B0);
    if (presses)
        presses->push_back(press);
}

struct Figures {
    std::vector<double> clock, arrival; // milliseconds
    int silent = 0;
};

// The first audible sample after each press, placed in time two ways: on the
// sink's clock (a steady clock: the earliest moment every fragment's arrival
// allows for it, i.e. when the server mixed it) and by the arrival of the
// fragment that held it (an upper bound: the monitor's own delivery added).
Figures Measure(const std::vector<Press> &presses, const std::vector<float> &samples,
                const std::vector<bench::MonitorRecorder::Fragment> &fragments, int rate)
{
    Figures figures;
    for (const Press &press : presses) {
        size_t onset = press.before, last = std::min(samples.size(), press.before + (size_t)rate);
        while (onset < last && std::fabs(samples[onset]) <= Audible)
            ++onset;
        if (onset == last) {
            ++figures.silent;
            continue;
        }
        double origin = 1e300, arrived = 0;
        for (const auto &fragment : fragments)
            if (!arrived && fragment.end > onset)
                arrived = fragment.arrival;
        // Near the note only: a server that changes its quantum (a stream going
        // idle) may skip or repeat a stretch of the monitor.
        for (const auto &fragment : fragments)
            if (std::fabs(fragment.arrival - arrived) < 0.1)
                origin = std::min(origin, fragment.arrival - (double)fragment.end / rate);
        figures.clock.push_back((origin + (double)onset / rate - press.at) * 1e3);
        figures.arrival.push_back((arrived - press.at) * 1e3);
    }
    return figures;
}

// Processor seconds (user and system) of a process, and its threads' context
// switches (each one a wake-up or a preemption).
struct Usage {
    double cpu = 0;
    long switches = 0;
};

Usage UsageOf(pid_t pid)
{
    Usage usage;
    std::string base = "/proc/" + std::to_string(pid);
    if (FILE *file = fopen((base + "/stat").c_str(), "r")) {
        char text[2048];
        size_t length = fread(text, 1, sizeof text - 1, file);
        text[length] = 0;
        fclose(file);
        const char *after = strrchr(text, ')');
        unsigned long utime = 0, stime = 0;
        if (after && sscanf(after + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) == 2)
            usage.cpu = (double)(utime + stime) / sysconf(_SC_CLK_TCK);
    }
    if (DIR *tasks = opendir((base + "/task").c_str())) {
        while (dirent *task = readdir(tasks)) {
            FILE *status = fopen((base + "/task/" + task->d_name + "/status").c_str(), "r");
            char line[256];
            long count;
            while (status && fgets(line, sizeof line, status))
                if (sscanf(line, "voluntary_ctxt_switches: %ld", &count) == 1 ||
                    sscanf(line, "nonvoluntary_ctxt_switches: %ld", &count) == 1)
                    usage.switches += count;
            if (status)
                fclose(status);
        }
        closedir(tasks);
    }
    return usage;
}

Usage UsageOf(const std::vector<pid_t> &pids)
{
    Usage total;
    for (pid_t pid : pids) {
        Usage one = UsageOf(pid);
        total.cpu += one.cpu;
        total.switches += one.switches;
    }
    return total;
}

// The share of a processor this process and the server took over `seconds`,
// and this process's wake-ups per second. The benchmark's own thread sleeps
// meanwhile (its event pump polls), as the program's window thread does while
// no event comes: what is counted is the synthesizer's and its output's threads.
void PrintUsage(const char *what, const std::vector<pid_t> &server, double seconds)
{
    Usage own = UsageOf(getpid()), theirs = UsageOf(server);
    double start = bench::Now();
    bench::Sleep(seconds);
    double spent = bench::Now() - start;
    Usage ownAfter = UsageOf(getpid()), theirsAfter = UsageOf(server);
    printf("  %-40s this process %5.2f %% of a core (%.0f wake-ups/s), the server %5.2f %%\n", what,
           100 * (ownAfter.cpu - own.cpu) / spent, (ownAfter.switches - own.switches) / spent,
           100 * (theirsAfter.cpu - theirs.cpu) / spent);
}

void Print(const char *what, const std::vector<double> &ms, const char *goal)
{
    printf("  %-52s p50 %6.1f ms   p99 %6.1f ms   max %6.1f ms   (%zu notes)   %s\n", what,
           bench::Percentile(ms, 0.5), bench::Percentile(ms, 0.99), bench::Percentile(ms, 1.0), ms.size(), goal);
}

// The first note after the server was killed and started again: how long after
// the server answered (its sink listed) the synthesizer played through it again,
// and the key press's time to sound then.
void MeasureRestart(TestSoundServer &server, int rate)
{
    server.Stop();
    if (!bench::PumpUntil([] { return BuiltInAudioDriver() == nullptr; }, 5000)) {
        printf("  restart: the synthesizer did not notice that the server went away\n");
        return;
    }
    PumpFor(0.5);
    std::atomic<bool> watching{true};
    std::atomic<double> back{0};
    std::thread watch([&] {
        while (watching && !BuiltInAudioDriver())
            bench::Sleep(0.0005);
        back = bench::Now();
    });
    std::string failure = server.Start();
    double answered = bench::Now();
    bool reopened = bench::PumpUntil([] { return BuiltInAudioDriver() != nullptr; }, 5000);
    watching = false;
    watch.join();
    if (!failure.empty() || !reopened) {
        printf("  restart: %s\n", failure.empty() ? "the synthesizer did not play through the server again"
                                                  : failure.c_str());
        return;
    }
    bench::MonitorRecorder recorder;
    failure = recorder.Start("test.monitor", rate, 5);
    if (!failure.empty() || !bench::PumpUntil([&] { return recorder.Size() > (size_t)rate / 5; })) {
        printf("  restart: the monitor records nothing\n");
        return;
    }
    std::vector<Press> presses;
    PlayNote(&presses, recorder);
    PumpFor(0.3);
    recorder.Stop();
    std::vector<float> samples;
    std::vector<bench::MonitorRecorder::Fragment> fragments;
    recorder.Take(samples, fragments);
    Figures figures = Measure(presses, samples, fragments, rate);
    char first[64] = "no sound within 1 s";
    if (!figures.clock.empty())
        snprintf(first, sizeof first, "key press to sound %.1f ms", figures.clock[0]);
    printf("  restart: playing through '%s' again %+.0f ms from the server answering (its sink listed; its\n"
           "    socket appears before that); the first key after it: %s\n",
           BuiltInAudioDriver(), (back - answered) * 1e3, first);
}

int RunThrough(SoundServerKind kind, const char *output, int notes, int argc, char **argv)
{
    TestSoundServer server(kind);
    const char *quantum = getenv("VELORIN_BENCH_PULSE_QUANTUM");
    if (quantum && kind == SoundServerKind::PipeWire)
        server.pipewirePulseConf = std::string("pulse.properties = { pulse.min.req = ") + quantum +
                                   "/48000 pulse.min.quantum = " + quantum + "/48000 pulse.min.frag = " + quantum +
                                   "/48000 }\n";
    std::string failure = server.Start();
    if (!failure.empty()) {
        fprintf(stderr, "bench_keysound: %s\n", failure.c_str());
        return 1;
    }
    if (const char *chosen = getenv("VELORIN_BENCH_OUTPUT"))
        SetBuiltInAudioDrivers({chosen});
    else
        SetBuiltInAudioDrivers({output});
    if (!bench::PrepareOffscreen(1280, 720))
        return 1;
    QApplication app(argc, argv);
    InitializeWindowing();
    Instance = ProgramInstance();
    if (!CreateMainWindow() || !bench::PumpUntil([] { return FirstPaint == 0; })) {
        fprintf(stderr, "bench_keysound: the window did not paint\n");
        return 1;
    }
    if (!MidiOut || !bench::PumpUntil([] { return BuiltInSynthReady(); }, 20000)) {
        fprintf(stderr, "bench_keysound: the built-in synthesizer did not open or load\n");
        return 1;
    }
    int rate = (int)BuiltInSampleRate();
    bench::MonitorRecorder recorder;
    failure = recorder.Start("test.monitor", rate, 5);
    if (!failure.empty() || !bench::PumpUntil([&] { return recorder.Size() > (size_t)rate / 5; })) {
        fprintf(stderr, "bench_keysound: %s\n", failure.empty() ? "the monitor records nothing" : failure.c_str());
        return 1;
    }
    // The stream stops after a while without sound; the first note after that
    // wakes it (a figure of its own elsewhere). Here it runs: a note wakes it.
    PlayNote(nullptr, recorder);
    std::vector<Press> presses;
    unsigned seed = 12345;
    int underruns = BuiltInUnderruns();
    for (int i = 0; i < notes; ++i) {
        bench::PumpUntil([&] { return Quiet(recorder, 0.03); }, 2000);
        seed = seed * 1103515245 + 12345;
        PumpFor((seed >> 16) % 20 / 1000.0); // presses fall anywhere in the server's cycle
        PlayNote(&presses, recorder);
    }
    underruns = BuiltInUnderruns() - underruns;
    PumpFor(0.3);
    recorder.Stop();
    std::vector<float> samples;
    std::vector<bench::MonitorRecorder::Fragment> fragments;
    recorder.Take(samples, fragments);
    Figures figures = Measure(presses, samples, fragments, rate);

    printf("%s: the built-in synthesizer through '%s' at %d Hz, %d frames per request, %d held after a block;\n"
           "%d presses of Q (C4), recorded from the null sink's monitor in 5 ms fragments%s\n",
           SoundServerName(kind), BuiltInAudioDriver(), rate, BuiltInPeriodSize(), BuiltInBufferedFrames(), notes,
           quantum && kind == SoundServerKind::PipeWire ? (std::string("; pipewire-pulse quantum down to ") +
                                                           quantum + " frames").c_str() : "");
    Print("key press to sound at the sink (its clock)", figures.clock,
          strcmp(BuiltInAudioDriver(), "pipewire") == 0 ? "goal p99 <= 5 ms" : "goal p99 <= 8 ms");
    Print("key press to sound handed to the recorder", figures.arrival, "(upper bound)");
    if (figures.silent)
        printf("  %d presses gave no sound within 1 s\n", figures.silent);
    printf("  the server ran out of the synthesizer's sound %d times during the notes\n", underruns);
    // A note held (the piano's C4 sounds for some 10 s), then nothing sounding
    // once the synthesizer has gone idle (2 s after the last sound).
    midiOutShortMsg(MidiOut, 0x643C90);
    PrintUsage("while a note sounds (3 s):", server.pids, 3);
    midiOutShortMsg(MidiOut, 0x3C90);
    midiOutShortMsg(MidiOut, 0x78B0);
    PumpFor(3);
    PrintUsage("idle, nothing sounding (5 s):", server.pids, 5);
    MeasureRestart(server, rate);
    DestroyWindow(MainWindow);
    PumpFor(0.1);
    return figures.silent ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    int notes = argc > 1 ? std::max(5, atoi(argv[1])) : 30;
    std::vector<std::string> servers;
    for (int i = 2; i < argc; ++i)
        servers.push_back(argv[i]);
    // PipeWire natively, through its PulseAudio interface (as where PipeWire's
    // own library is missing), and PulseAudio.
    if (servers.size() == 1 && servers[0] == "pipewire")
        return RunThrough(SoundServerKind::PipeWire, "pipewire", notes, 1, argv);
    if (servers.size() == 1 && servers[0] == "pipewire-pulse")
        return RunThrough(SoundServerKind::PipeWire, "pulseaudio", notes, 1, argv);
    if (servers.size() == 1 && servers[0] == "pulseaudio")
        return RunThrough(SoundServerKind::PulseAudio, "pulseaudio", notes, 1, argv);
    if (servers.empty())
        servers = {"pipewire", "pipewire-pulse", "pulseaudio"};
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) == 3)
        printf("load average %.2f %.2f %.2f\n\n", load[0], load[1], load[2]);
    // Each server in a process of its own: the program and its synthesizer
    // start once per process.
    char self[4096];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return 1;
    self[length] = 0;
    int status = 0;
    for (const std::string &server : servers) {
        fflush(stdout);
        status |= system(("'" + std::string(self) + "' " + std::to_string(notes) + " '" + server + "'").c_str()) != 0;
        printf("\n");
    }
    return status;
}
