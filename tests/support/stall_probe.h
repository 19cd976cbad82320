// How long this machine holds real-time work back: a judge of sound
// recordings needs it to tell a stall of a busy machine from a drop-out of the
// synthesizer's own making.
#ifndef VELORIN_TEST_STALL_PROBE_H
#define VELORIN_TEST_STALL_PROBE_H

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

// Beyond this, a thread as urgent as the synthesizer's audio thread could not
// have refilled the stream's buffer in time.
const double StallLimitMs = 4.0;

// Sleeps 1 ms at a time on processor `cpu`, in real time at `priority` where
// allowed, until `stop`; after each wake-up calls late(ms, slept, woke): how late
// it woke, and when (CLOCK_MONOTONIC seconds) it went to sleep and woke up.
template <class Late>
void ProbeProcessor(int cpu, int priority, const std::atomic<bool> &stop, Late late)
{
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    pthread_setaffinity_np(pthread_self(), sizeof one, &one);
    sched_param param{};
    param.sched_priority = priority;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    auto seconds = [](const timespec &t) { return t.tv_sec + t.tv_nsec * 1e-9; };
    timespec due;
    clock_gettime(CLOCK_MONOTONIC, &due);
    while (!stop) {
        double slept = seconds(due);
        due.tv_nsec += 1000000;
        if (due.tv_nsec >= 1000000000) {
            due.tv_nsec -= 1000000000;
            due.tv_sec++;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr);
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        double ms = (seconds(now) - seconds(due)) * 1e3;
        late(ms, slept, seconds(now));
        if (ms > 1)
            due = now; // one stall is counted once
    }
}

// While it runs, a thread on each processor, scheduled like the synthesizer's
// audio thread, wakes every millisecond and notes how late it was: the longest
// lateness is how long this machine held real-time work back. Every processor:
// a virtual machine's host may take one of them away and leave the other, and
// the audio thread, the server's or the recorder's may be on either.
class StallProbe {
public:
    StallProbe()
    {
        cpu_set_t cpus;
        CPU_ZERO(&cpus);
        sched_getaffinity(0, sizeof cpus, &cpus);
        for (int cpu = 0; cpu < CPU_SETSIZE; cpu++)
            if (CPU_ISSET(cpu, &cpus))
                threads.emplace_back([this, cpu] { Probe(cpu); });
    }
    double Stop()
    {
        stop = true;
        for (std::thread &thread : threads)
            thread.join();
        threads.clear();
        return longest;
    }

private:
    void Probe(int cpu)
    {
        double mine = 0;
        ProbeProcessor(cpu, 20, stop, [&](double ms, double, double) { mine = std::max(mine, ms); });
        std::lock_guard<std::mutex> lock(mutex);
        longest = std::max(longest, mine);
    }

    std::vector<std::thread> threads;
    std::atomic<bool> stop{false};
    std::mutex mutex;
    double longest = 0;
};

#endif
