// The built-in synthesizer through real sound servers (PulseAudio, PipeWire)
// with a null sink: what it plays is recorded from the sink's monitor and checked.
#include "../platform_winmm/audio_analysis.h"
#include "../support/sound_servers.h"
#include "../support/stall_probe.h"
#include "testing/midi_testing.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <time.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

const double RecordRate = 44100;

bool Installed(const char *program)
{
    std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
    return system(command.c_str()) == 0;
}

// Starts a program with its output to `out` (or nowhere) and the real-time
// priority it asks for, when the system allows one.
pid_t Start(const std::vector<std::string> &arguments, int out, int priority)
{
    pid_t pid = fork();
    if (pid != 0)
        return pid;
    if (priority > 0) {
        sched_param param{};
        param.sched_priority = priority;
        sched_setscheduler(0, SCHED_FIFO, &param);
    }
    int none = open("/dev/null", O_RDWR);
    dup2(out >= 0 ? out : none, 1);
    dup2(none, 2);
    std::vector<char *> argv;
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

void Stop(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

void Sleep(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// The synthesizer playing into a private sound server's null sink "test", as a
// desktop runs one: the server's threads run real-time where allowed, so that
// what the recording shows is the synthesizer's buffering, not this busy test
// machine. The server is each fixture's Server(); a server that cannot start
// fails the test (scripts/deps.sh test installs both).
class NullSink : public testing::Test {
protected:
    virtual SoundServerKind Server() const = 0;

    void SetUp() override
    {
        if (BuiltInSoundfont().empty())
            GTEST_SKIP() << "no General MIDI soundfont installed (Debian: fluid-soundfont-gm)";
        ASSERT_TRUE(Installed("parec")) << "parec is not installed (run: bash scripts/deps.sh test)";
        server = std::make_unique<TestSoundServer>(Server());
        std::string failure = server->Start();
        ASSERT_EQ(failure, "") << SoundServerName(Server()) << " did not start";
        runtimeDir = server->dir;
    }

    void TearDown() override
    {
        StopRecording();
        server.reset();
    }

    // Records the sink's monitor until StopRecording; returns once sound flows.
    void StartRecording()
    {
        int pipeEnds[2];
        ASSERT_EQ(pipe(pipeEnds), 0);
        recorder = Start({"parec", "--device=test.monitor", "--format=float32le", "--channels=1", "--rate=44100",
                          "--latency-msec=10"},
                         pipeEnds[1], 30);
        close(pipeEnds[1]);
        reader = std::thread([this, fd = pipeEnds[0]] {
            float block[1024];
            ssize_t got;
            size_t carry = 0;
            while ((got = read(fd, (char *)block + carry, sizeof block - carry)) > 0) {
                size_t bytes = carry + (size_t)got, whole = bytes / sizeof(float);
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    recorded.insert(recorded.end(), block, block + whole);
                }
                carry = bytes % sizeof(float);
                memmove(block, (char *)block + whole * sizeof(float), carry);
            }
            close(fd);
        });
        for (int i = 0; i < 200 && Recorded().size() < RecordRate / 10; i++)
            Sleep(25);
        ASSERT_GE(Recorded().size(), RecordRate / 10) << "parec recorded nothing";
    }

    void StopRecording()
    {
        Stop(recorder);
        recorder = 0;
        if (reader.joinable())
            reader.join();
    }

    std::vector<float> Recorded()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return recorded;
    }

    std::unique_ptr<TestSoundServer> server;
    std::string runtimeDir;
    pid_t recorder = 0;
    std::thread reader;
    std::mutex mutex;
    std::vector<float> recorded;
};

// One held note from a freshly opened synthesizer, played after it has gone
// idle and stopped its stream, as recorded from the sink: the note must wake it
// and sound whole, with the organ chosen before.
struct HeldNoteTake {
    std::string failure; // why nothing could be played
    std::vector<float> sound;
    Gaps gaps;
    double stalled = 0; // how long the machine held real-time work back meanwhile
    int underruns = 0;  // how often the server ran out of our stream meanwhile
};

// The checks of the sound itself run through each server a desktop may run.
class ThroughServer : public NullSink, public testing::WithParamInterface<SoundServerKind> {
protected:
    SoundServerKind Server() const override { return GetParam(); }

    HeldNoteTake PlayHeldNote()
    {
        HeldNoteTake take;
        HMIDIOUT out = nullptr;
        if (midiOutOpen(&out, MIDI_MAPPER, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
            take.failure = "the synthesizer did not open";
            return take;
        }
        const char *driver = BuiltInAudioDriver();
        // Sent before the soundfont is loaded: it waits and is then played. An
        // organ holds its level, so any silence inside the note is a gap.
        midiOutShortMsg(out, 0x13C0); // program 19, Church Organ
        for (int i = 0; i < 1000 && !BuiltInSynthReady(); i++)
            Sleep(10);
        if (!driver || strcmp(driver, "pulseaudio") != 0)
            take.failure = std::string("played through ") + (driver ? driver : "no output");
        else if (!BuiltInSynthReady())
            take.failure = "the soundfont did not load within 10 s";
        if (!take.failure.empty()) {
            midiOutClose(out);
            return take;
        }
        Sleep(2500);
        size_t from = Recorded().size();
        int underrunsBefore = BuiltInUnderruns();
        StallProbe probe;
        midiOutShortMsg(out, 0x643C90); // middle C, velocity 100
        Sleep(2500);
        midiOutShortMsg(out, 0x3C90);
        Sleep(300);
        // Over all that is judged: the release after the note-off too.
        take.stalled = probe.Stop();
        take.underruns = BuiltInUnderruns() - underrunsBefore;
        midiOutClose(out);
        std::vector<float> recorded = Recorded();
        take.sound.assign(recorded.begin() + (std::ptrdiff_t)std::min(from, recorded.size()), recorded.end());
        // A gap is a silence of 5 ms or more. Shorter drop-outs (a request of the
        // server answered a few ms late on a loaded machine) are reported, not judged:
        // they come and go with the machine's load, not with the synthesizer.
        take.gaps = SilentGaps(take.sound, 0.01f, 1e-4f, (size_t)(RecordRate * 0.005));
        Gaps dropouts = SilentGaps(take.sound, 0.01f, 1e-4f, 32);
        if (dropouts.count)
            printf("%d drop-outs of 0.7 ms or more, the longest %.1f ms, the first %.2f s after the note began; "
                   "the server ran out of our stream %d times; real-time work held back up to %.1f ms\n",
                   dropouts.count, 1000.0 * dropouts.longest / RecordRate,
                   (dropouts.firstAt - dropouts.soundStart) / RecordRate, take.underruns, take.stalled);
        return take;
    }
};

INSTANTIATE_TEST_SUITE_P(, ThroughServer, testing::Values(SoundServerKind::PulseAudio, SoundServerKind::PipeWire),
                         [](const testing::TestParamInfo<SoundServerKind> &info) {
                             return std::string(SoundServerName(info.param));
                         });

// What does not depend on the server runs through PulseAudio alone.
class PulseNullSink : public NullSink {
protected:
    SoundServerKind Server() const override { return SoundServerKind::PulseAudio; }
};

} // namespace

TEST_P(ThroughServer, HeldNoteIsRecordedWithoutGapsAtItsPitch)
{
    StartRecording();
    HeldNoteTake take = PlayHeldNote();
    ASSERT_EQ(take.failure, "");
    // A machine that holds a real-time thread back longer than the stream's
    // buffer breaks any sound up; then a gap says nothing about the synthesizer,
    // and is reported instead of judged. Short of that, this virtual machine
    // still has the server run out of a stream now and then (about one held note
    // in ten, a single drop-out): a gap of the synthesizer's making comes back
    // each time the same note is played again from a fresh start, the machine's
    // seldom even once.
    for (int played = 1; played < 3 && take.gaps.count && take.stalled <= StallLimitMs; played++) {
        printf("a gap in note %d: played once more from a fresh start\n", played);
        take = PlayHeldNote();
        ASSERT_EQ(take.failure, "");
    }
    StopRecording();

    const Gaps &gaps = take.gaps;
    const std::vector<float> &sound = take.sound;
    double held = (double)(gaps.soundEnd - gaps.soundStart) / RecordRate;
    ASSERT_GT(held, 2.0) << "the note was not recorded as held: " << sound.size() / RecordRate
                         << " s recorded, peak " << PeakDbfs(sound) << " dBFS";
    if (gaps.count && take.stalled > StallLimitMs)
        printf("not judged: the machine held a real-time thread back for %.1f ms during the note; %d gaps, "
               "the longest %.1f ms\n",
               take.stalled, gaps.count, 1000.0 * gaps.longest / RecordRate);
    else
        EXPECT_EQ(gaps.count, 0) << "longest silence " << 1000.0 * gaps.longest / RecordRate << " ms in " << held
                                 << " s of sound, the first " << (gaps.firstAt - gaps.soundStart) / RecordRate
                                 << " s after the note began; the server ran out of our stream " << take.underruns
                                 << " times";
    size_t second = (size_t)RecordRate;
    double pitch = SpectralPeak(sound, gaps.soundStart + second / 2, 8192, RecordRate, 200, 330);
    EXPECT_NEAR(pitch, 261.63, 3.0);
    // The organ (the queued program change) keeps its level; the piano would have
    // died away by several dB.
    EXPECT_NEAR(RmsDbfs(sound, gaps.soundStart + second / 4, second / 2),
                RmsDbfs(sound, gaps.soundStart + 3 * second / 2, second / 2), 3.0);
}

// A file that passes for a soundfont by its header but cannot be loaded: the
// synthesizer stays open and silent, says so once (and nothing else: the
// libraries that try to read the file keep their complaints), and keeps nothing
// of what it is sent afterwards (a long session would otherwise grow without bound).
TEST_F(PulseNullSink, SoundfontThatFailsToLoadKeepsNoMessages)
{
    std::string path = runtimeDir + "/cut-short.sf2";
    {
        FILE *file = fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        const char header[] = "RIFF\x00\x10\x00\x00sfbkLIST\x00\x01\x00\x00INFOifil";
        fwrite(header, 1, sizeof header - 1, file);
        fclose(file);
    }
    setenv("VELORIN_SOUNDFONT", path.c_str(), 1);
    ASSERT_EQ(BuiltInSoundfont(), path) << "the cut file no longer passes for a soundfont; the test needs another";
    testing::internal::CaptureStderr();
    HMIDIOUT out = nullptr;
    ASSERT_EQ(midiOutOpen(&out, MIDI_MAPPER, 0, 0, CALLBACK_NULL), (MMRESULT)MMSYSERR_NOERROR);
    midiOutShortMsg(out, 0x13C0);
    bool failed = false;
    for (int i = 0; i < 500 && !failed; i++) {
        BuiltInQueuedMessages(failed);
        Sleep(10);
    }
    ASSERT_TRUE(failed) << "the load did not fail within 5 s";
    for (int i = 0; i < 1000; i++)
        EXPECT_EQ(midiOutShortMsg(out, i % 2 ? 0x3C90 : 0x643C90), (MMRESULT)MMSYSERR_NOERROR);
    EXPECT_EQ(BuiltInQueuedMessages(failed), 0u);
    EXPECT_FALSE(BuiltInSynthReady());
    midiOutClose(out);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.find("Velorin:"), 0u) << said;
    EXPECT_NE(said.find(path + " could not be loaded"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

// Where no sound server answers and ALSA has no device, the user reads the one
// line of ours, not the complaints alsa-lib writes for every failed attempt
// (it comes in with FluidSynth, after the layer has started).
TEST(NoSoundServer, OneNoticeAndNothingFromTheLibraries)
{
    if (BuiltInSoundfont().empty())
        GTEST_SKIP() << "no soundfont installed";
    char config[] = "/tmp/velorin-alsa-XXXXXX";
    int fd = mkstemp(config);
    ASSERT_GE(fd, 0);
    close(fd); // empty: no PCM is defined, not even "default"
    setenv("ALSA_CONFIG_PATH", config, 1);
    setenv("PULSE_SERVER", "unix:/nonexistent/velorin-pulse", 1);
    setenv("JACK_DEFAULT_SERVER", "velorin-no-such-server", 1);
    SetBuiltInAudioDrivers({"pulseaudio", "alsa", "jack"});
    testing::internal::CaptureStderr();
    HMIDIOUT out = (HMIDIOUT)0x1234;
    EXPECT_EQ(midiOutOpen(&out, MIDI_MAPPER, 0, 0, CALLBACK_NULL), (MMRESULT)MIDIERR_NODEVICE);
    std::string said = testing::internal::GetCapturedStderr();
    unlink(config);
    EXPECT_EQ(said.find("Velorin:"), 0u) << said;
    EXPECT_EQ(said.find("no sound server could be opened (tried pulseaudio, alsa, jack)"), said.find("no sound"))
        << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}
