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
#include <thread>

// Beyond this, a thread as urgent as the synthesizer's audio thread could not
// have refilled the stream's buffer in time.
const double StallLimitMs = 4.0;

// While it runs, a thread scheduled like the synthesizer's audio thread wakes
// every millisecond and notes how late it was: the longest lateness is how long
// this machine held real-time work back.
class StallProbe {
public:
    StallProbe()
    {
        thread = std::thread([this] {
            sched_param param{};
            param.sched_priority = 20;
            pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
            timespec due;
            clock_gettime(CLOCK_MONOTONIC, &due);
            while (!stop) {
                due.tv_nsec += 1000000;
                if (due.tv_nsec >= 1000000000) {
                    due.tv_nsec -= 1000000000;
                    due.tv_sec++;
                }
                clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr);
                timespec now;
                clock_gettime(CLOCK_MONOTONIC, &now);
                double late = (now.tv_sec - due.tv_sec) * 1e3 + (now.tv_nsec - due.tv_nsec) / 1e6;
                longest = std::max(longest, late);
                if (late > 1)
                    due = now; // one stall is counted once
            }
        });
    }
    double Stop()
    {
        stop = true;
        thread.join();
        return longest;
    }

private:
    std::thread thread;
    std::atomic<bool> stop{false};
    double longest = 0;
};

#endif
