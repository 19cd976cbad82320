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
    EXPECT_TRUE(result.violations.empty()) << "seed " << seed << "\n" << session::Describe(result);
    // The session reached the states the checks are about.
    EXPECT_GT(result.keysSeenPressed, 100);
    EXPECT_GT(result.allUpChecks, 20);
    RecordProperty("summary", session::Describe(result));
}
