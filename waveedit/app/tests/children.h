// Wave editors started as programs of their own on the test's machine.
#pragma once
#include <windows.h>

namespace kmtest {

// The first visible top-level window of another process; null while it shows none.
inline HWND VisibleWindowOf(DWORD process) {
    struct Found {
        HWND window;
        DWORD process;
    } found{nullptr, process};
    EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
            auto* f = reinterpret_cast<Found*>(param);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner != f->process || !IsWindowVisible(window)) return TRUE;
            f->window = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found.window;
}

}  // namespace kmtest
