// The version of the system: Windows NT 4.0, build 1381, Service Pack 6.
#include <windows.h>

#include <algorithm>

namespace {

constexpr DWORD kMajor = 4, kMinor = 0, kBuild = 1381;
constexpr char kServicePack[] = "Service Pack 6";

template <class Info, class Char>
void Fill(Info* info, Char* csd) {
    info->dwMajorVersion = kMajor;
    info->dwMinorVersion = kMinor;
    info->dwBuildNumber = kBuild;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    std::fill(csd, csd + 128, Char(0));
    std::copy(kServicePack, kServicePack + sizeof(kServicePack) - 1, csd);
}

template <class Info, class InfoEx>
BOOL GetVersionInfo(Info* info) {
    if (!info) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD size = info->dwOSVersionInfoSize;
    if (size != sizeof(Info) && size != sizeof(InfoEx)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    Fill(info, info->szCSDVersion);
    if (size == sizeof(InfoEx)) {
        auto* ex = reinterpret_cast<InfoEx*>(info);
        ex->wServicePackMajor = 6;
        ex->wServicePackMinor = 0;
        ex->wSuiteMask = 0;
        ex->wProductType = VER_NT_WORKSTATION;
        ex->wReserved = 0;
    }
    return TRUE;
}

}  // namespace

extern "C" {

// Low byte major, next byte minor, high word the build; the high bit is clear on NT.
DWORD WINAPI GetVersion(void) {
    return (kBuild << 16) | (kMinor << 8) | kMajor;
}

BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA info) {
    return GetVersionInfo<OSVERSIONINFOA, OSVERSIONINFOEXA>(info);
}
BOOL WINAPI GetVersionExW(LPOSVERSIONINFOW info) {
    return GetVersionInfo<OSVERSIONINFOW, OSVERSIONINFOEXW>(info);
}

}  // extern "C"
