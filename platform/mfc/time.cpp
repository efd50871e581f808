// Times: seconds since 1970 (UTC) in, local broken-down parts out, through the system's own
// time-zone conversion so that file times and the clock agree with the rest of the machine.
#include <afx.h>

namespace {

constexpr long long kEpochTicks = 116444736000000000LL;  // 1601-01-01 to 1970-01-01 in 100 ns
constexpr long long kTicksPerSecond = 10000000LL;

FILETIME ToFileTime(time_t t) {
    // Second 0 gives 116444736000000000 ticks and second 1 gives 10000000 more. FILETIME holds the
    // count as two 32-bit halves.
    ULONGLONG ticks = static_cast<ULONGLONG>(t * kTicksPerSecond + kEpochTicks);
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

time_t FromFileTime(const FILETIME& ft) {
    long long ticks = static_cast<long long>((static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
    // The division drops fractions of a second: 15000000 ticks after the epoch give 1. It
    // truncates toward zero, so half a second before 1970 gives 0, not -1.
    return static_cast<time_t>((ticks - kEpochTicks) / kTicksPerSecond);
}

// If a conversion fails, the zeroed structure comes back. GetAsSystemTime relies on that and takes
// year 0 as failure.
SYSTEMTIME Local(time_t t) {
    FILETIME utc = ToFileTime(t), local;
    SYSTEMTIME st{};
    if (FileTimeToLocalFileTime(&utc, &local)) FileTimeToSystemTime(&local, &st);
    return st;
}

}  // namespace

CTime::CTime(int year, int month, int day, int hour, int minute, int second, int) {
    // Zeroed because the weekday and milliseconds are not given; the conversion to a file time
    // ignores the weekday.
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(year);
    st.wMonth = static_cast<WORD>(month);
    st.wDay = static_cast<WORD>(day);
    st.wHour = static_cast<WORD>(hour);
    st.wMinute = static_cast<WORD>(minute);
    st.wSecond = static_cast<WORD>(second);
    *this = CTime(st);
}

CTime::CTime(const SYSTEMTIME& localTime, int) {
    FILETIME local, utc;
    // Both steps must succeed, for instance month 13 fails the first. Otherwise m_time is left as
    // it was initialised.
    if (SystemTimeToFileTime(&localTime, &local) && LocalFileTimeToFileTime(&local, &utc))
        m_time = FromFileTime(utc);
}

CTime::CTime(const FILETIME& fileTime, int) : m_time(FromFileTime(fileTime)) {}

CTime CTime::GetCurrentTime() {
    SYSTEMTIME st;
    // Already UTC, so unlike the SYSTEMTIME constructor this must not go through the local
    // conversion.
    GetSystemTime(&st);
    FILETIME ft;
    SystemTimeToFileTime(&st, &ft);
    return CTime(FromFileTime(ft));
}

// Each getter converts afresh; for several parts of one time, GetAsSystemTime does it once.
int CTime::GetYear() const { return Local(m_time).wYear; }
int CTime::GetMonth() const { return Local(m_time).wMonth; }
int CTime::GetDay() const { return Local(m_time).wDay; }
int CTime::GetHour() const { return Local(m_time).wHour; }
int CTime::GetMinute() const { return Local(m_time).wMinute; }
int CTime::GetSecond() const { return Local(m_time).wSecond; }
// The system counts from Sunday as 0, this class from Sunday as 1 to Saturday as 7.
int CTime::GetDayOfWeek() const { return Local(m_time).wDayOfWeek + 1; }

BOOL CTime::GetAsSystemTime(SYSTEMTIME& localTime) const {
    localTime = Local(m_time);
    return localTime.wYear != 0;
}

// %Y %m %d %H %M %S %y %%; other conversions are copied as they stand.
CStringA CTime::Format(LPCSTR format) const {
    // The wide version does the work, so both widths know the same conversions.
    CStringW wide = Format(CStringW(format).GetString());
    return CStringA(wide);
}

CStringW CTime::Format(LPCWSTR format) const {
    // Converted once, so all parts of the text come from the same result.
    SYSTEMTIME st = Local(m_time);
    CStringW out, part;
    for (const WCHAR* p = format; p && *p; ++p) {
        // A percent sign at the very end has no conversion letter and is copied. A null format
        // gives an empty string.
        if (*p != u'%' || !p[1]) {
            out += *p;
            continue;
        }
        switch (*++p) {
            case u'Y': part.Format(u"%04d", st.wYear); break;
            // The year 2005 gives "05", since the remainder 5 is padded to two digits.
            case u'y': part.Format(u"%02d", st.wYear % 100); break;
            case u'm': part.Format(u"%02d", st.wMonth); break;
            case u'd': part.Format(u"%02d", st.wDay); break;
            case u'H': part.Format(u"%02d", st.wHour); break;
            case u'M': part.Format(u"%02d", st.wMinute); break;
            case u'S': part.Format(u"%02d", st.wSecond); break;
            case u'%': part = CStringW(u'%', 1); break;
            // Puts the percent sign back before the letter, so "%j" comes out as "%j".
            default: part.Format(u"%%%c", *p); break;
        }
        out += part;
    }
    return out;
}
