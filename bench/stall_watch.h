// Stalls of the whole machine: a thread at a real-time priority above every audio
// thread sleeps 1 ms at a time and notes each wake that came late. When even it
// wakes late, no thread of the system could run (a virtual machine whose
// processors the host held back), whatever its priority: a gap in the sound in
// such a moment is the machine's, not a thread's. The stalls go to a file, so
// that a benchmark running as another user can read what its root parent saw.
#ifndef VELORIN_BENCH_STALL_WATCH_H
#define VELORIN_BENCH_STALL_WATCH_H

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/processes.h"

namespace bench {

class StallWatch {
public:
    static constexpr double Late = 0.004; // seconds beyond the 1 ms sleep

    // False when the thread may not run real-time (it would see its own delays).
    bool Start(const std::string &path)
    {
        file = fopen(path.c_str(), "w");
        if (!file)
            return false;
        std::atomic<int> started{0};
        thread = std::thread([this, &started] {
            sched_param param{};
            param.sched_priority = 90;
            started = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0 ? 1 : -1;
            if (started > 0)
                Watch();
        });
        while (!started)
            Sleep(0.001);
        if (started < 0)
            Stop();
        return started > 0;
    }

    void Stop()
    {
        stop = true;
        if (thread.joinable())
            thread.join();
        if (file)
            fclose(file);
        file = nullptr;
    }

    ~StallWatch() { Stop(); }

private:
    void Watch()
    {
        while (!stop) {
            double before = Now();
            Sleep(0.001);
            double after = Now();
            if (after - before - 0.001 >= Late) {
                fprintf(file, "%.6f %.6f\n", before + 0.001, after);
                fflush(file);
            }
        }
    }

    std::thread thread;
    std::atomic<bool> stop{false};
    FILE *file = nullptr;
};

// The stalls written by a StallWatch: (from, to) in monotonic seconds.
inline std::vector<std::pair<double, double>> ReadStalls(const std::string &path)
{
    std::vector<std::pair<double, double>> stalls;
    if (FILE *file = fopen(path.c_str(), "r")) {
        double from, to;
        while (fscanf(file, "%lf %lf", &from, &to) == 2)
            stalls.emplace_back(from, to);
        fclose(file);
    }
    return stalls;
}

} // namespace bench

#endif
