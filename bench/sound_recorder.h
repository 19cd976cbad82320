// What the sound benchmarks record: the monitor of a private PulseAudio server's
// null sink, read through `parec` into memory, with the time each block arrived
// so that a moment (a key press, a note-on) can be placed in the recording.
#ifndef VELORIN_BENCH_SOUND_RECORDER_H
#define VELORIN_BENCH_SOUND_RECORDER_H

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/processes.h"

namespace bench {

class SoundRecorder {
public:
    static constexpr double Rate = 48000;

    // Starts parec on the sink "test" of the server this process talks to; true
    // once sound flows.
    bool Start()
    {
        int ends[2];
        if (pipe(ends) != 0)
            return false;
        pid = fork();
        if (pid == 0) {
            dup2(ends[1], 1);
            int none = open("/dev/null", O_RDWR);
            dup2(none, 2);
            close(ends[0]);
            execlp("parec", "parec", "--device=test.monitor", "--format=float32le", "--channels=1", "--rate=48000",
                   "--latency-msec=5", (char *)nullptr);
            _exit(127);
        }
        close(ends[1]);
        reader = std::thread([this, fd = ends[0]] { Read(fd); });
        for (double until = Now() + 5; Now() < until; Sleep(0.01))
            if (Samples() > Rate / 20)
                return true;
        return false;
    }

    void Stop()
    {
        if (pid > 0) {
            kill(pid, SIGINT);
            waitpid(pid, nullptr, 0);
            pid = 0;
        }
        if (reader.joinable())
            reader.join();
    }

    ~SoundRecorder() { Stop(); }

    size_t Samples()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return sound.size();
    }

    std::vector<float> Sound()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return sound;
    }

    // The recording's index of the sample that reached us at monotonic time `at`
    // (seconds, bench::Now()): the last block that arrived before it, counted on
    // by the rate. Rough by parec's block (5 ms asked).
    double IndexAt(double at)
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (size_t i = arrivals.size(); i-- > 0;)
            if (arrivals[i].first <= at)
                return arrivals[i].second + (at - arrivals[i].first) * Rate;
        return 0;
    }

private:
    void Read(int fd)
    {
        char block[4096];
        std::string carry;
        ssize_t got;
        while ((got = read(fd, block, sizeof block)) > 0) {
            carry.append(block, (size_t)got);
            size_t whole = carry.size() / sizeof(float);
            double now = Now();
            std::lock_guard<std::mutex> lock(mutex);
            size_t before = sound.size();
            sound.resize(before + whole);
            memcpy(sound.data() + before, carry.data(), whole * sizeof(float));
            carry.erase(0, whole * sizeof(float));
            arrivals.emplace_back(now, (double)sound.size());
        }
        close(fd);
    }

    pid_t pid = 0;
    std::thread reader;
    std::mutex mutex;
    std::vector<float> sound;
    std::vector<std::pair<double, double>> arrivals; // (time, samples recorded by then)
};

// The first sample at or after `from` louder than `level`; npos when none.
inline size_t Onset(const std::vector<float> &sound, size_t from, float level = 0.01f)
{
    for (size_t i = from; i < sound.size(); i++)
        if (std::fabs(sound[i]) > level)
            return i;
    return std::string::npos;
}

} // namespace bench

#endif
