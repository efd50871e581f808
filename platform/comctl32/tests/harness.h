// What the common controls' tests share: the window system's harness by short names, a parent
// window that records what its controls tell it (and may answer), and window helpers.
#pragma once
#include <commctrl.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "zel/testing.h"

namespace cctest {

using zel::user::testing::Click;
using zel::user::testing::Key;
using zel::user::testing::MessageSpy;
using zel::user::testing::Mouse;
using zel::user::testing::PixelAt;
using zel::user::testing::Press;
using zel::user::testing::PumpFor;
using zel::user::testing::PumpUntilIdle;
using zel::user::testing::SetModalHandler;

// One notification or scroll message the parent received.
struct Heard {
    UINT msg;   // WM_NOTIFY, WM_HSCROLL or WM_VSCROLL
    UINT code;  // the NMHDR code, or the scroll code
    WORD pos;   // the scroll message's position word
    HWND from;
    int iPos = 0, iDelta = 0;  // UDN_DELTAPOS
};

// The parent of the controls under test. `answer` may answer a WM_NOTIFY (and rewrite it)
// before it is recorded; its result goes back to the control.
class Parent {
  public:
    Parent(int cx = 400, int cy = 300);
    ~Parent();
    HWND hwnd() const { return hwnd_; }
    std::vector<Heard> heard;
    std::function<LRESULT(NMHDR*)> answer;

    std::vector<UINT> Codes(UINT msg) const {
        std::vector<UINT> out;
        for (const Heard& h : heard)
            if (h.msg == msg) out.push_back(h.code);
        return out;
    }

  private:
    static LRESULT CALLBACK Proc(HWND, UINT, WPARAM, LPARAM);
    HWND hwnd_;
};

inline Parent* g_parent = nullptr;

inline LRESULT CALLBACK Parent::Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    Parent* p = g_parent;
    if (p && m == WM_NOTIFY) {
        auto* hdr = reinterpret_cast<NMHDR*>(l);
        LRESULT r = p->answer ? p->answer(hdr) : 0;
        Heard heard{m, hdr->code, 0, hdr->hwndFrom};
        if (hdr->code == UDN_DELTAPOS) {
            auto* ud = reinterpret_cast<NMUPDOWN*>(l);
            heard.iPos = ud->iPos, heard.iDelta = ud->iDelta;
        }
        p->heard.push_back(heard);
        return r;
    }
    if (p && (m == WM_HSCROLL || m == WM_VSCROLL)) {
        p->heard.push_back({m, LOWORD(w), HIWORD(w), reinterpret_cast<HWND>(l)});
        return 0;
    }
    return DefWindowProcW(h, m, w, l);
}

inline Parent::Parent(int cx, int cy) {
    InitCommonControls();
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_3DFACE + 1);
    wc.lpszClassName = u"CommonControlParent";
    RegisterClassW(&wc);
    g_parent = this;
    hwnd_ = CreateWindowExW(0, wc.lpszClassName, u"", WS_POPUP | WS_VISIBLE, 0, 0, cx, cy, nullptr,
                            nullptr, wc.hInstance, nullptr);
    PumpUntilIdle();
}

inline Parent::~Parent() {
    DestroyWindow(hwnd_);
    g_parent = nullptr;
}

inline HWND Child(LPCWSTR cls, HWND parent, int id, int x, int y, int cx, int cy, DWORD style,
                  LPCWSTR text = u"", DWORD exStyle = 0) {
    HWND h = CreateWindowExW(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, cx, cy,
                             parent, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)),
                             GetModuleHandleW(nullptr), nullptr);
    PumpUntilIdle();
    return h;
}

inline std::u16string Text(HWND h) {
    WCHAR buf[256] = {};
    GetWindowTextW(h, buf, 256);
    return buf;
}

}  // namespace cctest
