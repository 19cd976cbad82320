// GetLocalTime and SystemTimeToFileTime: the random seed is the file-time
// count of the local time, in milliseconds.
#include <windows.h>

#include <gtest/gtest.h>

#include <ctime>

namespace {

// The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined. A
// high half of 1 and a low half of 0 give 4294967296.
ULONGLONG Ticks(const FILETIME &ft)
{
    return (ULONGLONG(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

// Sets every field, as t starts out uninitialised. The weekday defaults to 0 whatever the date,
// which suits the conversion tests because the weekday must not matter there.
SYSTEMTIME Make(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0, int dow = 0)
{
    SYSTEMTIME t;
    t.wYear = WORD(y);
    t.wMonth = WORD(mo);
    t.wDayOfWeek = WORD(dow);
    t.wDay = WORD(d);
    t.wHour = WORD(h);
    t.wMinute = WORD(mi);
    t.wSecond = WORD(s);
    t.wMilliseconds = WORD(ms);
    return t;
}

TEST(SystemTimeToFileTimeTest, CountsHundredNanosecondsSince1601)
{
    // One millisecond is 10000 ticks and one day 864000000000, so 150191 days make
    // 129765024000000000.
    struct { SYSTEMTIME t; ULONGLONG ticks; } cases[] = {
        {Make(1601, 1, 1), 0ULL},
        {Make(1601, 1, 1, 0, 0, 0, 1), 10000ULL},
        {Make(1970, 1, 1), 116444736000000000ULL},           // the Unix epoch
        {Make(2012, 3, 18), 129765024000000000ULL},          // 150191 days
        {Make(2000, 2, 29, 12, 34, 56, 789), 125963012967890000ULL},
        {Make(9999, 12, 31, 23, 59, 59, 999), 2650467743999990000ULL},
    };
    for (const auto &c : cases) {
        // Starts non-zero, so that the first case, which expects 0, cannot pass on an untouched
        // result.
        FILETIME ft = {1, 1};
        ASSERT_TRUE(SystemTimeToFileTime(&c.t, &ft)) << c.t.wYear;
        EXPECT_EQ(Ticks(ft), c.ticks) << c.t.wYear << "-" << c.t.wMonth << "-" << c.t.wDay;
    }
}

TEST(SystemTimeToFileTimeTest, TheSeedIsTheLow32BitsOfTheMilliseconds)
{
    FILETIME ft;
    SYSTEMTIME t = Make(2012, 3, 18);
    ASSERT_TRUE(SystemTimeToFileTime(&t, &ft));
    // The cast keeps the value modulo 2^32: 12976502400000 becomes 1406198784.
    EXPECT_EQ(DWORD(Ticks(ft) / 10000), DWORD(12976502400000ULL & 0xFFFFFFFFu));
}

TEST(SystemTimeToFileTimeTest, TheDayOfTheWeekIsNotLookedAt)
{
    FILETIME a, b;
    // That date was a Sunday, so 0 is the true weekday and 5 a wrong one; both must convert alike.
    SYSTEMTIME t = Make(2012, 3, 18, 1, 2, 3, 4, 0), u = Make(2012, 3, 18, 1, 2, 3, 4, 5);
    ASSERT_TRUE(SystemTimeToFileTime(&t, &a));
    ASSERT_TRUE(SystemTimeToFileTime(&u, &b));
    EXPECT_EQ(Ticks(a), Ticks(b));
}

TEST(SystemTimeToFileTimeTest, InvalidFieldsFail)
{
    // Each entry steps just outside one limit. 1900 has no 29 February because it divides by 100
    // but not by 400; 2000, tried after the loop, does.
    SYSTEMTIME bad[] = {
        Make(1600, 12, 31), Make(2012, 0, 1),  Make(2012, 13, 1), Make(2012, 1, 0),
        Make(2011, 2, 29),  Make(2012, 2, 30), Make(2012, 4, 31), Make(1900, 2, 29),
        Make(2012, 1, 1, 24), Make(2012, 1, 1, 0, 60), Make(2012, 1, 1, 0, 0, 60),
        Make(2012, 1, 1, 0, 0, 0, 1000),
    };
    for (const SYSTEMTIME &t : bad) {
        FILETIME ft;
        EXPECT_FALSE(SystemTimeToFileTime(&t, &ft))
            << t.wYear << "-" << t.wMonth << "-" << t.wDay << " " << t.wHour << ":" << t.wMinute << ":"
            << t.wSecond << "." << t.wMilliseconds;
    }
    SYSTEMTIME leap = Make(2000, 2, 29);
    FILETIME ft;
    EXPECT_TRUE(SystemTimeToFileTime(&leap, &ft));
}

TEST(GetLocalTimeTest, IsTheLocalCalendarTimeWithAConsistentWeekday)
{
    time_t before = time(nullptr);
    SYSTEMTIME now;
    GetLocalTime(&now);
    struct tm local;
    localtime_r(&before, &local);
    EXPECT_EQ(now.wYear, local.tm_year + 1900);
    EXPECT_EQ(now.wMonth, local.tm_mon + 1);
    EXPECT_LT(now.wMilliseconds, 1000);
    int secondsOfDay = now.wHour * 3600 + now.wMinute * 60 + now.wSecond;
    int expected = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    // The clock was sampled before the call, so the difference is a small delay. Adding a day
    // before the modulo covers midnight: 0 - 86399 + 86400 gives 1.
    EXPECT_LE((secondsOfDay - expected + 86400) % 86400, 2);

    // 1 January 1601 was a Monday (1).
    FILETIME ft;
    ASSERT_TRUE(SystemTimeToFileTime(&now, &ft));
    // The division drops the time of day and leaves whole days since 1 January 1601. Day 0 gives
    // (0 + 1) % 7 = 1, the Monday.
    ULONGLONG days = Ticks(ft) / 864000000000ULL;
    EXPECT_EQ(now.wDayOfWeek, (days + 1) % 7);
}

} // namespace
