// Time functions, all on the machine clock. Local time is UTC: the machine has no time zone.
#include <windows.h>

#include "zel/sched.h"

namespace {

// 86,400 seconds of 10,000,000 ticks each.
constexpr int64_t kTicksPerDay = 864000000000LL;
// Days from 1601-01-01 to 1970-01-01.
constexpr int64_t kDays1601To1970 = 134774;
// The largest FILETIME that converts to a SYSTEMTIME.
constexpr uint64_t kMaxFileTime = 0x7FFFFFFFFFFFFFFFULL;
// The performance counter counts the clock's 100-ns ticks.
constexpr LONGLONG kPerformanceFrequency = zel::kTicksPerSecond;

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // January and February count as the end of the previous year, so a leap day is the last day of
    // its year and shifts no later month.
    y -= m <= 2;
    // Subtracting 399 first makes the division round down for negative years, which keeps yoe
    // within 0 to 399.
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    auto yoe = static_cast<unsigned>(y - era * 400);
    // Day of a year that starts on 1 March: 1 March gives 0, and 1 January, as month 10, gives
    // (153 * 10 + 2) / 5 = 306. The -3 wraps in unsigned arithmetic and still yields the right
    // month.
    unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Each 400-year era has 146097 days; 719468 is the distance from 0000-03-01 to 1970-01-01.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil, using the same eras and March-based years.
void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out before dividing by 365. On the last day of an era, 146096 - 100 + 4
    // - 1 = 145999, which gives year 399 and not 400.
    unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
}

bool IsLeap(unsigned y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The month must be 1 to 12, since it indexes the table unchecked.
unsigned DaysInMonth(unsigned y, unsigned m) {
    static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

uint64_t ToU64(const FILETIME& ft) {
    // The high half is widened before the shift, because shifting a 32-bit value by 32 is
    // undefined.
    return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

FILETIME FromU64(uint64_t v) {
    return {static_cast<DWORD>(v), static_cast<DWORD>(v >> 32)};
}

uint64_t NowFileTime() {
    auto& clock = zel::sched::TheClock();
    return static_cast<uint64_t>(clock.BootFileTime() + clock.Now());
}

}  // namespace

extern "C" {

DWORD WINAPI GetTickCount(void) {
    return static_cast<DWORD>(zel::sched::TheClock().PollMs());  // wraps after 49.7 days
}

ULONGLONG WINAPI GetTickCount64(void) {
    return static_cast<ULONGLONG>(zel::sched::TheClock().PollMs());
}

VOID WINAPI GetSystemTimeAsFileTime(LPFILETIME ft) {
    *ft = FromU64(NowFileTime());
}

VOID WINAPI GetSystemTime(LPSYSTEMTIME st) {
    FILETIME ft = FromU64(NowFileTime());
    FileTimeToSystemTime(&ft, st);
}

VOID WINAPI GetLocalTime(LPSYSTEMTIME st) {
    GetSystemTime(st);
}

BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME* st, LPFILETIME ft) {
    // The order matters: pointers are tested before they are read, and the month before
    // DaysInMonth uses it. The year limit keeps the tick count within int64_t. wDayOfWeek is
    // ignored.
    if (!st || !ft || st->wYear < 1601 || st->wYear > 30827 || st->wMonth < 1 || st->wMonth > 12 ||
        st->wDay < 1 || st->wDay > DaysInMonth(st->wYear, st->wMonth) || st->wHour > 23 ||
        st->wMinute > 59 || st->wSecond > 59 || st->wMilliseconds > 999) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int64_t days = DaysFromCivil(st->wYear, st->wMonth, st->wDay) + kDays1601To1970;
    int64_t seconds = (st->wHour * 60 + st->wMinute) * 60 + st->wSecond;
    int64_t ticks = days * kTicksPerDay + seconds * zel::kTicksPerSecond +
                    static_cast<int64_t>(st->wMilliseconds) * zel::kTicksPerMs;
    *ft = FromU64(static_cast<uint64_t>(ticks));
    return TRUE;
}

BOOL WINAPI FileTimeToSystemTime(const FILETIME* ft, LPSYSTEMTIME st) {
    if (!ft || !st || ToU64(*ft) > kMaxFileTime) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto ticks = static_cast<int64_t>(ToU64(*ft));
    // The check above leaves ticks non-negative, so quotient and remainder are the whole days and
    // the time within the day.
    int64_t days = ticks / kTicksPerDay;
    int64_t rest = ticks % kTicksPerDay;
    int64_t year;
    unsigned month, day;
    CivilFromDays(days - kDays1601To1970, year, month, day);
    st->wYear = static_cast<WORD>(year);
    st->wMonth = static_cast<WORD>(month);
    st->wDay = static_cast<WORD>(day);
    // For 1970-01-01, days is 134774 and 134775 % 7 = 4, a Thursday, with Sunday as 0.
    st->wDayOfWeek = static_cast<WORD>((days + 1) % 7);  // 1601-01-01 was a Monday
    st->wHour = static_cast<WORD>(rest / (3600 * zel::kTicksPerSecond));
    st->wMinute = static_cast<WORD>(rest / (60 * zel::kTicksPerSecond) % 60);
    st->wSecond = static_cast<WORD>(rest / zel::kTicksPerSecond % 60);
    st->wMilliseconds = static_cast<WORD>(rest / zel::kTicksPerMs % 1000);
    return TRUE;
}

BOOL WINAPI FileTimeToLocalFileTime(const FILETIME* ft, LPFILETIME local) {
    if (!ft || !local) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *local = *ft;
    return TRUE;
}

BOOL WINAPI LocalFileTimeToFileTime(const FILETIME* local, LPFILETIME ft) {
    return FileTimeToLocalFileTime(local, ft);
}

LONG WINAPI CompareFileTime(const FILETIME* a, const FILETIME* b) {
    // Joined into 64 bits, the high halves decide first and the low halves break ties.
    uint64_t x = ToU64(*a), y = ToU64(*b);
    return x < y ? -1 : x > y ? 1 : 0;
}

BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* counter) {
    if (!counter) {
        SetLastError(ERROR_NOACCESS);
        return FALSE;
    }
    counter->QuadPart = zel::sched::TheClock().Poll();
    return TRUE;
}

BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    if (!frequency) {
        SetLastError(ERROR_NOACCESS);
        return FALSE;
    }
    // Must stay in the unit of QueryPerformanceCounter, as callers divide counter differences by
    // it to get seconds.
    frequency->QuadPart = kPerformanceFrequency;
    return TRUE;
}

}  // extern "C"
