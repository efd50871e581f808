// A stand-in configuration library for the tests: each entry answers its own code plus the
// parent window it was given, so a test sees which entry ran and with which window.
#include <windows.h>

extern "C" {
ZEL_API LONG APIENTRY Configure(HWND parent) {
    return 0x1000 + static_cast<LONG>(reinterpret_cast<LONG_PTR>(parent));
}
ZEL_API LONG APIENTRY Install(HWND parent) {
    return 0x2000 + static_cast<LONG>(reinterpret_cast<LONG_PTR>(parent));
}
ZEL_API LONG APIENTRY Remove(HWND parent) {
    return 0x3000 + static_cast<LONG>(reinterpret_cast<LONG_PTR>(parent));
}
}
