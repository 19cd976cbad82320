// Stalls of the whole machine while a sound benchmark runs. A virtual machine
// whose host takes its processors away (this one's were frozen for 100 ms at a
// time once both were busy) stops every thread, a real-time one included, and
// the sound server's clock runs on meanwhile: no buffer within a latency goal
// covers that, and a benchmark should tell such a gap from one of the program's
// own making.
//
// Threads of root's, one on each processor, scheduled SCHED_FIFO, sleep 1 ms at a
// time and note each wake-up more than MachineStallMs late, with its interval,
// as a line "<from> <to> <cpu>" (CLOCK_MONOTONIC seconds) in a file. Run as a process of its own
// it outlives an exec into another user's benchmark (runuser) and ends with it.
#ifndef VELORIN_BENCH_MACHINE_STALLS_H
#define VELORIN_BENCH_MACHINE_STALLS_H

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../tests/support/stall_probe.h"

namespace bench {

const double MachineStallMs = 20.0;

struct Stall {
    double from, to;
};

// Writes each wake-up of a probe on `cpu` more than MachineStallMs late to `out`.
inline void ProbeCpu(int cpu, FILE *out, std::mutex &writing, const std::atomic<bool> &done)
{
    // Above the synthesizer's audio thread: it must not be what holds the probe back.
    ProbeProcessor(cpu, 30, done, [&](double ms, double slept, double woke) {
        if (ms <= MachineStallMs)
            return;
        std::lock_guard<std::mutex> lock(writing);
        fprintf(out, "%.6f %.6f %d\n", slept, woke, cpu);
        fflush(out);
    });
}

// Records into `path`, a probe on each processor (a host may take one virtual
// processor away and leave the other), until `stop` is set, or while `watched`
// (a pid) is this process's parent, if given.
inline void RecordStalls(const std::string &path, const std::atomic<bool> *stop, pid_t watched = 0)
{
    FILE *out = fopen(path.c_str(), "w");
    if (!out)
        return;
    sched_param param{};
    param.sched_priority = 30;
    bool realTime = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
    fprintf(out, "# %s\n", realTime ? "SCHED_FIFO" : "not real-time: stalls include the scheduler's own delays");
    fflush(out);
    std::mutex writing;
    std::atomic<bool> done{false};
    std::vector<std::thread> probes;
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    sched_getaffinity(0, sizeof cpus, &cpus);
    for (int cpu = 0; cpu < CPU_SETSIZE; cpu++)
        if (CPU_ISSET(cpu, &cpus))
            probes.emplace_back([&, cpu] { ProbeCpu(cpu, out, writing, done); });
    while (!(stop && *stop) && (!watched || getppid() == watched))
        usleep(20000);
    done = true;
    for (std::thread &probe : probes)
        probe.join();
    fclose(out);
}

// Starts a recorder process that ends when this process (after an exec, the
// program it became) ends. 0 on failure.
inline pid_t StartStallRecorder(const std::string &path)
{
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        RecordStalls(path, nullptr, parent);
        unlink(path.c_str());
        _exit(0);
    }
    return pid > 0 ? pid : 0;
}

inline std::vector<Stall> ReadStalls(const std::string &path)
{
    std::vector<Stall> stalls;
    if (FILE *in = fopen(path.c_str(), "r")) {
        char line[256];
        Stall stall;
        while (fgets(line, sizeof line, in))
            if (sscanf(line, "%lf %lf", &stall.from, &stall.to) == 2)
                stalls.push_back(stall);
        fclose(in);
    }
    return stalls;
}

// The longest stall that overlaps [from, to], in ms (0 when none).
inline double LongestStall(const std::vector<Stall> &stalls, double from, double to)
{
    double longest = 0;
    for (const Stall &stall : stalls)
        if (stall.to >= from && stall.from <= to)
            longest = std::max(longest, (stall.to - stall.from) * 1e3);
    return longest;
}

} // namespace bench

#endif
