// Local time and the Windows file-time count.
#include <windows.h>

#include <ctime>

void WINAPI GetLocalTime(LPSYSTEMTIME lpSystemTime)
{
    if (!lpSystemTime)
        return;
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    struct tm local;
    localtime_r(&now.tv_sec, &local);
    lpSystemTime->wYear = WORD(local.tm_year + 1900);
    lpSystemTime->wMonth = WORD(local.tm_mon + 1);
    lpSystemTime->wDayOfWeek = WORD(local.tm_wday); // 0 is Sunday on both sides
    lpSystemTime->wDay = WORD(local.tm_mday);
    lpSystemTime->wHour = WORD(local.tm_hour);
    lpSystemTime->wMinute = WORD(local.tm_min);
    // A leap second reads as the last ordinary one, which Windows can represent.
    lpSystemTime->wSecond = WORD(local.tm_sec > 59 ? 59 : local.tm_sec);
    lpSystemTime->wMilliseconds = WORD(now.tv_nsec / 1000000);
}

static bool IsLeap(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

static int DaysInMonth(int year, int month)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : days[month - 1];
}

// Days from 1 January 1601 (the start of a 400-year Gregorian cycle, so the
// count is the plain proleptic one).
static long long DaysSince1601(int year, int month, int day)
{
    long long y = year - 1601;
    long long days = y * 365 + y / 4 - y / 100 + y / 400;
    for (int m = 1; m < month; ++m)
        days += DaysInMonth(year, m);
    return days + day - 1;
}

BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME *lpSystemTime, LPFILETIME lpFileTime)
{
    if (!lpSystemTime || !lpFileTime) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const SYSTEMTIME &t = *lpSystemTime;
    // The documented range of a SYSTEMTIME; the day of the week is not looked at.
    if (t.wYear < 1601 || t.wYear > 30827 || t.wMonth < 1 || t.wMonth > 12 || t.wDay < 1 ||
        t.wDay > DaysInMonth(t.wYear, t.wMonth) || t.wHour > 23 || t.wMinute > 59 || t.wSecond > 59 ||
        t.wMilliseconds > 999) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    long long seconds = DaysSince1601(t.wYear, t.wMonth, t.wDay) * 86400LL + t.wHour * 3600LL +
                        t.wMinute * 60LL + t.wSecond;
    unsigned long long ticks = (unsigned long long)(seconds * 1000 + t.wMilliseconds) * 10000ULL;
    lpFileTime->dwLowDateTime = DWORD(ticks & 0xFFFFFFFFu);
    lpFileTime->dwHighDateTime = DWORD(ticks >> 32);
    return TRUE;
}
