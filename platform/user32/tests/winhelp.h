// Small helpers shared by the window system's tests.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "zel/testing.h"

namespace wintest {

// The harness's input, pumps and checks, by their short names.
using zel::user::testing::ChooseMenuItem;
using zel::user::testing::Click;
using zel::user::testing::Key;
using zel::user::testing::MenuItemTexts;
using zel::user::testing::MessageSpy;
using zel::user::testing::Mouse;
using zel::user::testing::MouseAtScreen;
using zel::user::testing::PixelAt;
using zel::user::testing::Press;
using zel::user::testing::PumpFor;
using zel::user::testing::PumpUntilIdle;
using zel::user::testing::SetModalHandler;

// Hands every message to DefWindowProcW, so a test that uses it sees default window behaviour with
// nothing added.
inline LRESULT CALLBACK PlainProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    return DefWindowProcW(h, m, w, l);
}

// Registers a class with DefWindowProc-like behaviour (or the given procedure) once.
inline LPCWSTR Class(LPCWSTR name, UINT style = 0, WNDPROC proc = PlainProc,
                     HBRUSH brush = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1)) {
    WNDCLASSW wc{};
    wc.style = style;
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    // The default brush argument is a system colour index plus one cast to HBRUSH, a form
    // RegisterClassW accepts in place of a real brush; the added one keeps index 0 apart from a
    // null brush.
    wc.hbrBackground = brush;
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    wc.lpszClassName = name;
    // The result is ignored on purpose of reuse: registering a name again fails and leaves the
    // first class in force, so a later call's different style, procedure or brush has no effect.
    // Use a new name for new settings.
    RegisterClassW(&wc);
    return name;
}

inline HWND TopLevel(LPCWSTR cls, DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE, int x = 10,
                     int y = 10, int cx = 200, int cy = 150, HWND owner = nullptr) {
    return CreateWindowExW(0, cls, u"", style, x, y, cx, cy, owner, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

inline HWND Child(LPCWSTR cls, HWND parent, int id, int x, int y, int cx, int cy,
                  DWORD style = WS_CHILD | WS_VISIBLE, DWORD exStyle = 0) {
    // For a WS_CHILD window the menu parameter carries the control id. The step through intptr_t
    // widens the int to pointer size before the cast.
    return CreateWindowExW(exStyle, cls, u"", style, x, y, cx, cy, parent,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(id)),
                           GetModuleHandleW(nullptr), nullptr);
}

}  // namespace wintest
