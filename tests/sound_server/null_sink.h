// What the tests through real sound servers share: a private server with a null
// sink "test", and a recording of that sink's monitor.
#ifndef VELORIN_TESTS_SOUND_SERVER_NULL_SINK_H
#define VELORIN_TESTS_SOUND_SERVER_NULL_SINK_H

#include "../platform_winmm/audio_analysis.h"
#include "../support/sound_servers.h"
#include "testing/midi_testing.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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

// The pitch of a note, as the median of three windows `apart` seconds apart
// from `start`: a capture that lost a few ms of samples on this busy machine
// (parec's buffer ran over) moves one window's peak by a few Hz, not three.
//
// Judged within PitchTolerance: through PipeWire the recording itself is off by
// up to 1.7 % for the first second or so after the graph's quantum changes (a
// stream waking from idle asks for a smaller one), while pipewire-pulse matches
// the rate of parec's record stream to its buffer again. A synthesizer playing
// at the wrong rate (44.1 against 48 kHz) is 9 % off.
const double PitchTolerance = 0.02;
inline double MedianPitch(const std::vector<float> &sound, size_t start, double apart, double lowest,
                          double highest)
{
    std::vector<double> pitches;
    for (int i = 0; i < 3; i++)
        pitches.push_back(SpectralPeak(sound, start + (size_t)(i * apart * RecordRate), 8192, RecordRate, lowest,
                                       highest));
    std::sort(pitches.begin(), pitches.end());
    return pitches[1];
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
        size_t before = Recorded().size();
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
        // Started again after a server's restart, it adds to what was recorded.
        for (int i = 0; i < 200 && Recorded().size() < before + RecordRate / 10; i++)
            Sleep(25);
        ASSERT_GE(Recorded().size(), before + RecordRate / 10) << "parec recorded nothing";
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

} // namespace

#endif
