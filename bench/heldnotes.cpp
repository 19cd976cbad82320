// Held notes of the built-in synthesizer recorded from a private sound server's
// null sink (PulseAudio; with --server, PipeWire natively or through its
// PulseAudio interface): silent gaps inside each note, the way a player hears a
// stream that ran dry. An organ holds its level, so any silence in a held note is
// a gap. With --load, two CPU-bound processes of normal priority keep both cores
// busy throughout; with --user, the benchmark (and so the server it starts and
// the synthesizer in it) runs as that user, who has no real-time rights of his
// own; as on a desktop, rtkit grants them (a private system bus, polkitd and
// rtkit-daemon started for the run; --no-rtkit: a desktop without it). A pause longer than the synthesizer's idle delay (2 s)
// makes every note wake a stopped stream (each note's release is cut).
//
// Usage: bench_heldnotes [notes] [--load | --load-apart] [--pause seconds] [--hold seconds] [--user name [--no-rtkit]]
//                       [--server pulseaudio|pipewire|pipewire-pulse]
//        (default 20 notes held 1 s, 0.4 s apart, as the current user, no load, through PulseAudio)
#include <sys/resource.h>
#include <sys/stat.h>

#include <QApplication>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "../tests/platform_winmm/audio_analysis.h"
#include "bench/desktop_realtime.h"
#include "bench/inprocess.h"
#include "bench/machine_stalls.h"
#include "bench/processes.h"
#include "bench/sound_recorder.h"
#include "tests/support/sound_servers.h"
#include "testing/midi_testing.h"
#include "testing/window_testing.h"

namespace {

struct Options {
    int notes = 20;
    bool load = false, apart = false, rtkit = true;
    double pause = 0.4, hold = 1.0;
    std::string user;
    std::string server = "pulseaudio";
};

Options Parse(int argc, char **argv)
{
    Options options;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        if (arg == "--load" || arg == "--load-apart") {
            options.load = true;
            options.apart = arg == "--load-apart";
        }
        else if (arg == "--pause" && i + 1 < argc)
            options.pause = atof(argv[++i]);
        else if (arg == "--hold" && i + 1 < argc)
            options.hold = std::max(0.3, atof(argv[++i]));
        else if (arg == "--no-rtkit")
            options.rtkit = false;
        else if (arg == "--user" && i + 1 < argc)
            options.user = argv[++i];
        else if (arg == "--server" && i + 1 < argc)
            options.server = argv[++i];
        else
            options.notes = std::max(1, atoi(arg.c_str()));
    }
    return options;
}

// Runs this benchmark again as `user`, with the same arguments but --user, with
// rtkit there to grant real-time scheduling unless told otherwise.
int RunAs(const std::string &user, bool rtkit, int argc, char **argv)
{
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return 1;
    self[n] = 0;
    std::vector<std::string> args = {"runuser", "-u", user, "--", self};
    for (int i = 1; i < argc; i++) {
        if (std::string(argv[i]) == "--user") {
            i++;
            continue;
        }
        args.push_back(argv[i]);
    }
    std::vector<char *> raw;
    for (std::string &arg : args)
        raw.push_back(arg.data());
    raw.push_back(nullptr);
    unsetenv("XDG_RUNTIME_DIR");
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    bench::DesktopRealtime desktop;
    if (rtkit && bench::StartDesktopRealtime(desktop, user)) {
        printf("rtkit-daemon and polkitd run on a private system bus (%s)\n", desktop.address.c_str());
        setenv("DBUS_SYSTEM_BUS_ADDRESS", desktop.address.c_str(), 1);
    }
    else
        printf("No rtkit: %s\n", rtkit ? "it did not start (apt-get install rtkit polkitd dbus-daemon)" : "--no-rtkit");
    fflush(stdout);
    // The machine's stalls are recorded by root, in real time: the other user
    // could not ask for it, and its own delays are what is measured.
    char stalls[] = "/tmp/velorin-stalls.XXXXXX";
    int fd = mkstemp(stalls);
    if (fd >= 0) {
        fchmod(fd, 0644);
        close(fd);
        setenv("VELORIN_BENCH_STALLS", stalls, 1);
        bench::StartStallRecorder(stalls);
    }
    // The user's run in a child: the services above are stopped after it.
    int status = 1;
    pid_t child = fork();
    if (child == 0) {
        execvp("runuser", raw.data());
        perror("bench_heldnotes: runuser");
        _exit(1);
    }
    if (child > 0 && waitpid(child, &status, 0) == child)
        status = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    bench::StopDesktopRealtime(desktop);
    return status;
}

// `apart`: each in a session of its own, as other programs of a desktop run; the
// kernel's autogroup then shares the processor between the sessions first.
std::vector<pid_t> StartLoad(int processes, bool apart)
{
    std::vector<pid_t> hogs;
    for (int i = 0; i < processes; i++) {
        pid_t pid = fork();
        if (pid == 0) {
            if (apart)
                setsid();
            volatile unsigned long spin = 0;
            for (;;)
                spin = spin + 1;
        }
        hogs.push_back(pid);
    }
    return hogs;
}

struct NoteResult {
    bool sounded = false;
    double onsetMs = 0; // note-on to its first loud recorded sample (rough by parec's block)
    int gaps = 0, dropouts = 0;
    double longestMs = 0, firstAtMs = 0;
};

NoteResult Judge(const std::vector<float> &sound, double sentAt, double hold)
{
    const double rate = bench::SoundRecorder::Rate;
    NoteResult result;
    size_t from = (size_t)std::max(0.0, sentAt - 0.005 * rate);
    size_t onset = bench::Onset(sound, from);
    if (onset == std::string::npos || onset > sentAt + 0.5 * rate)
        return result;
    result.sounded = true;
    result.onsetMs = (onset - sentAt) / rate * 1000;
    size_t end = std::min(sound.size(), onset + (size_t)((hold - 0.1) * rate));
    std::vector<float> held(sound.begin() + onset, sound.begin() + end);
    Gaps gaps = SilentGaps(held, 0.01f, 1e-4f, (size_t)(0.005 * rate));
    Gaps dropouts = SilentGaps(held, 0.01f, 1e-4f, 32);
    result.gaps = gaps.count;
    result.dropouts = dropouts.count - gaps.count;
    result.longestMs = dropouts.longest / rate * 1000;
    result.firstAtMs = dropouts.count ? (dropouts.firstAt - dropouts.soundStart) / rate * 1000 : 0;
    return result;
}

double LoadAverage()
{
    double load = 0;
    if (FILE *f = fopen("/proc/loadavg", "r")) {
        if (fscanf(f, "%lf", &load) != 1)
            load = 0;
        fclose(f);
    }
    return load;
}

} // namespace

int main(int argc, char **argv)
{
    Options options = Parse(argc, argv);
    if (!options.user.empty() && getuid() == 0)
        return RunAs(options.user, options.rtkit, argc, argv);
    char pattern[] = "/tmp/velorin-heldnotes.XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    std::string dir = pattern;
    // PipeWire (its three processes) as the tests start it; PulseAudio as before,
    // without the real-time priority the tests give it as root.
    bool pipewire = options.server != "pulseaudio";
    TestSoundServer pipewireServer(SoundServerKind::PipeWire);
    pid_t pulse = 0;
    if (pipewire) {
        std::string failure = pipewireServer.Start();
        if (!failure.empty()) {
            fprintf(stderr, "bench_heldnotes: %s\n", failure.c_str());
            return 1;
        }
        pulse = pipewireServer.MainPid();
        SetBuiltInAudioDrivers({options.server == "pipewire" ? "pipewire" : "pulseaudio"});
    } else {
        pulse = bench::StartPulseAudio(dir + "/xdg", dir + "/home", dir + "/pulseaudio.log");
        if (!pulse) {
            fprintf(stderr, "bench_heldnotes: PulseAudio did not start (log: %s/pulseaudio.log)\n", dir.c_str());
            return 1;
        }
        setenv("XDG_RUNTIME_DIR", (dir + "/xdg").c_str(), 1);
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    InitializeWindowing();
    std::vector<pid_t> hogs = options.load ? StartLoad(2, options.apart) : std::vector<pid_t>();
    bench::SoundRecorder recorder;
    int status = 1;
    HMIDIOUT out = nullptr;
    std::vector<double> sent, onAt, offAt;
    const char *stallsFile = getenv("VELORIN_BENCH_STALLS");
    std::string stallsPath = stallsFile ? stallsFile : dir + "/stalls.txt";
    std::atomic<bool> stopStalls{false};
    std::thread stallRecorder;
    if (!stallsFile)
        stallRecorder = std::thread([&] { bench::RecordStalls(stallsPath, &stopStalls); });
    if (!recorder.Start())
        fprintf(stderr, "bench_heldnotes: parec records nothing from test.monitor\n");
    else if (midiOutOpen(&out, MIDI_MAPPER, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR)
        fprintf(stderr, "bench_heldnotes: the built-in synthesizer did not open\n");
    else {
        midiOutShortMsg(out, 0x13C0); // program 19, Church Organ
        for (double until = bench::Now() + 20; !BuiltInSynthReady() && bench::Now() < until;)
            bench::Sleep(0.01);
        int underrunsBefore = BuiltInUnderruns();
        auto pulseBefore = bench::Threads(pulse), ownBefore = bench::Threads(getpid());
        for (int i = 0; i < options.notes; i++) {
            bench::Sleep(options.pause);
            onAt.push_back(bench::Now());
            sent.push_back(recorder.IndexAt(onAt.back()));
            midiOutShortMsg(out, 0x643C90);
            bench::Sleep(options.hold);
            midiOutShortMsg(out, 0x3C90);
            offAt.push_back(bench::Now());
            // The organ's release lasts some 2 s: cut it, so that the next note
            // starts from silence and a pause beyond the idle delay lets the
            // stream stop before it.
            midiOutShortMsg(out, 0x78B0);
        }
        // Seen while the stream still runs: the threads' policies and their waits.
        std::string pulseThreads = bench::DescribeThreads(pulseBefore, bench::Threads(pulse),
                                                          pipewire ? "data-loop" : "null-sink"),
                    ownThreads = bench::DescribeThreads(ownBefore, bench::Threads(getpid()),
                                                        options.server == "pipewire" ? "data-loop" : "threaded-ml");
        bench::Sleep(0.3);
        int underruns = BuiltInUnderruns() - underrunsBefore;
        recorder.Stop();
        std::vector<float> sound = recorder.Sound();
        printf("Held notes (Church Organ C4, %.1f s each, %.1f s apart) recorded from a null sink's monitor\n"
               "as uid %d%s, output '%s' holding %d frames at %.0f Hz; load average %.1f\n\n",
               options.hold, options.pause, (int)getuid(), options.load ? options.apart ? ", two CPU-bound processes running, each in its own session"
                                                        : ", two CPU-bound processes running in its session"
                             : "",
               BuiltInAudioDriver() ? BuiltInAudioDriver() : "none", BuiltInBufferedFrames(), BuiltInSampleRate(),
               LoadAverage());
        std::vector<bench::Stall> stalls = bench::ReadStalls(stallsPath);
        printf("  threads and their waits for a processor during the notes: %s %s; this process %s\n",
               pipewire ? "PipeWire" : "PulseAudio", pulseThreads.c_str(), ownThreads.c_str());
        int withGaps = 0, gaps = 0, dropouts = 0, silent = 0, stalledWithGaps = 0, stalledGaps = 0, stalledNotes = 0;
        double longest = 0;
        std::vector<double> onsets;
        for (size_t i = 0; i < sent.size(); i++) {
            NoteResult note = Judge(sound, sent[i], options.hold);
            if (!note.sounded) {
                silent++;
                printf("  note %2zu: no sound\n", i + 1);
                continue;
            }
            onsets.push_back(note.onsetMs * 1000);
            // A stall reaches the recording one onset latency later (up to some 60 ms here).
            double stalled = bench::LongestStall(stalls, onAt[i], offAt[i] + 0.1);
            stalledNotes += stalled > 0;
            withGaps += note.gaps > 0;
            gaps += note.gaps;
            if (stalled > 0 && note.gaps) {
                stalledWithGaps++;
                stalledGaps += note.gaps;
            }
            dropouts += note.dropouts;
            longest = std::max(longest, note.longestMs);
            if (note.gaps || note.dropouts)
                printf("  note %2zu: %d gaps >= 5 ms, %d shorter drop-outs, the longest %.1f ms, the first %.0f ms into the note%s\n",
                       i + 1, note.gaps, note.dropouts, note.longestMs, note.firstAtMs,
                       stalled > 0 ? (", the machine stalled " + std::to_string((int)stalled) + " ms meanwhile").c_str() : "");
        }
        printf("  gaps >= 5 ms: %d in %d of %d notes (goal: none)\n", gaps, withGaps, options.notes);
        printf("  the whole machine stalled (a real-time probe of root's woken >= %.0f ms late) during %d notes;\n"
               "    gaps in notes without such a stall: %d in %d notes\n",
               bench::MachineStallMs, stalledNotes, gaps - stalledGaps, withGaps - stalledWithGaps);
        printf("  drop-outs 0.7-5 ms: %d; the longest silence %.1f ms\n", dropouts, longest);
        printf("  the server ran out of the stream %d times; the output holds %d frames at the end\n", underruns,
               BuiltInBufferedFrames());
        printf("  note-on to recorded sound (rough, parec's 5 ms blocks): p50 %.1f ms, max %.1f ms\n",
               bench::Percentile(onsets, 0.5) / 1000, bench::Percentile(onsets, 1.0) / 1000);
        if (silent)
            printf("  %d notes gave no sound\n", silent);
        status = silent ? 1 : 0;
        midiOutReset(out);
        midiOutClose(out);
    }
    stopStalls = true;
    if (stallRecorder.joinable())
        stallRecorder.join();
    for (pid_t hog : hogs)
        bench::Stop(hog);
    recorder.Stop();
    if (!pipewire)
        bench::Stop(pulse);
    if (system(("rm -rf '" + dir + "'").c_str()) != 0)
        fprintf(stderr, "bench_heldnotes: could not remove %s\n", dir.c_str());
    return status;
}
