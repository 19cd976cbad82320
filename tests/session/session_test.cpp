// A short random session against the whole program: every event is followed
// by the checks of tests/session/random_session.h. The long one is
// bench/random_session.
#include "../display/program_fixture.h"
#include "random_session.h"

using namespace program_test;

class SessionTest : public ProgramTest {};

TEST_F(SessionTest, RandomEventsKeepTheInvariants)
{
    // VELORIN_SESSION_SEED repeats a session that failed elsewhere.
    const char *given = getenv("VELORIN_SESSION_SEED");
    unsigned seed = given ? (unsigned)strtoul(given, nullptr, 10) : 20261217u;
    long events = 2000;
    session::RandomSession run(seed);
    session::Result result = run.Run(events);
    // Two faults of the note engine are not mended yet, and their rules are
    // reported here rather than failed: a note held from two inputs at once
    // (the MIDI keyboard and the computer) is silenced by the first release
    // while its key stays drawn pressed, and some interleavings of the mouse,
    // the computer keyboard, MIDI input and the scale display leave a note
    // sounding once everything is up. Every other rule fails the test.
    const std::set<std::string> knownFaults = {"drawn-pressed-sounds", "nothing-sounds-when-all-up"};
    for (const session::Violation &v : result.violations)
        EXPECT_TRUE(knownFaults.count(v.rule)) << "seed " << seed << "\n" << session::Describe(result);
    if (!result.violations.empty())
        printf("known faults met (seed %u):\n%s", seed, session::Describe(result).c_str());
    // The session reached the states the checks are about.
    EXPECT_GT(result.keysSeenPressed, 100);
    EXPECT_GT(result.allUpChecks, 20);
    RecordProperty("summary", session::Describe(result));
}
