// A long random user session against the whole program, every event followed
// by the checks a user relies on (tests/session/random_session.h): no crash or
// sanitizer report, valid held keys, every key drawn pressed sounding, silence
// once everything is up, panel check marks that match their state. Build it
// with -DVELORIN_SANITIZE=ON for the sanitizers' verdict.
//
// Usage: bench_random_session [events] [seed]   (default 100000, 1)
#include <cstdlib>

#include "bench/inprocess.h"
#include "tests/session/random_session.h"

int main(int argc, char **argv)
{
    long events = argc > 1 ? atol(argv[1]) : 100000;
    unsigned seed = argc > 2 ? (unsigned)strtoul(argv[2], nullptr, 10) : 1u;
    if (!bench::PrepareOffscreen(1280, 1000))
        return 1;
    QApplication app(argc, argv);
    if (!bench::StartProgram())
        return 1;
    double start = bench::NowMicroseconds();
    session::RandomSession run(seed);
    session::Result result = run.Run(events);
    double seconds = (bench::NowMicroseconds() - start) / 1e6;
    printf("random session: %ld events, seed %u, %.1f s (%.0f events/s)\n", result.events, seed, seconds,
           result.events / seconds);
    printf("%s", session::Describe(result).c_str());
    printf("%s\n", result.violations.empty() ? "no invariant broken" : "INVARIANTS BROKEN");
    return result.violations.empty() ? 0 : 1;
}
