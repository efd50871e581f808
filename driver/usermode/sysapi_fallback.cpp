// Stand-ins for device I/O and service control calls that the platform does not offer yet:
// each fails as an unimplemented Windows function does.
#include "sysapi.h"

namespace {
// Every function here ignores its arguments, sets ERROR_CALL_NOT_IMPLEMENTED as the last error
// through this helper, and returns the failure value its caller names. Device I/O and service
// calls are guarded by separate macros, so either group can drop out alone once the platform
// supplies it.
template <typename T>
T NotImplemented(T failure) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return failure;
}
}  // namespace

extern "C" {
#ifndef TESSVOX_PLATFORM_HAS_DEVIO
// The error differs from ERROR_IO_PENDING, so a caller such as MixerRequest fails at once and does
// not wait for a completion.
BOOL WINAPI DeviceIoControl(HANDLE, DWORD, LPVOID, DWORD, LPVOID, DWORD, LPDWORD, LPOVERLAPPED) {
    return NotImplemented<BOOL>(FALSE);
}
BOOL WINAPI ReadFileEx(HANDLE, LPVOID, DWORD, LPOVERLAPPED, LPOVERLAPPED_COMPLETION_ROUTINE) {
    return NotImplemented<BOOL>(FALSE);
}
BOOL WINAPI WriteFileEx(HANDLE, LPCVOID, DWORD, LPOVERLAPPED, LPOVERLAPPED_COMPLETION_ROUTINE) {
    return NotImplemented<BOOL>(FALSE);
}
BOOL WINAPI GetOverlappedResult(HANDLE, LPOVERLAPPED, LPDWORD, BOOL) {
    return NotImplemented<BOOL>(FALSE);
}
BOOL WINAPI CancelIo(HANDLE) {
    return NotImplemented<BOOL>(FALSE);
}
#endif

#ifndef TESSVOX_PLATFORM_HAS_SERVICES
// Service functions report failure with a null handle, not INVALID_HANDLE_VALUE, so the usual null
// test works.
SC_HANDLE WINAPI OpenSCManagerW(LPCWSTR, LPCWSTR, DWORD) {
    return NotImplemented<SC_HANDLE>(nullptr);
}
SC_HANDLE WINAPI OpenServiceW(SC_HANDLE, LPCWSTR, DWORD) {
    return NotImplemented<SC_HANDLE>(nullptr);
}
SC_HANDLE WINAPI CreateServiceW(SC_HANDLE, LPCWSTR, LPCWSTR, DWORD, DWORD, DWORD, DWORD, LPCWSTR,
                                LPCWSTR, LPDWORD, LPCWSTR, LPCWSTR, LPCWSTR) {
    return NotImplemented<SC_HANDLE>(nullptr);
}
SC_LOCK WINAPI LockServiceDatabase(SC_HANDLE) {
    return NotImplemented<SC_LOCK>(nullptr);
}
BOOL WINAPI UnlockServiceDatabase(SC_LOCK) {
    return NotImplemented<BOOL>(FALSE);
}
BOOL WINAPI QueryServiceStatus(SC_HANDLE, LPSERVICE_STATUS) {
    return NotImplemented<BOOL>(FALSE);
}
BOOL WINAPI CloseServiceHandle(SC_HANDLE) {
    return NotImplemented<BOOL>(FALSE);
}
#endif
}
