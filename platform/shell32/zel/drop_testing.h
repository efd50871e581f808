// The test harness's hand for dropping files on a window, as a user drags them from a file
// manager and lets go over it.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace zel::shell::testing {

// Drops the files at a point of the window's client area: the window, or the nearest window
// above it that accepts files, gets WM_DROPFILES posted. False when no window takes files.
ZEL_API bool DropFiles(HWND hwnd, POINT client, const std::vector<std::u16string>& files);

}  // namespace zel::shell::testing
