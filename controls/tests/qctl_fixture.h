// The control tests' fixture: loads "QCTL32.DLL" by name as its clients do, gives each test
// a parent window whose WM_COMMAND notifications are recorded, and makes controls in it.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qctl32.h"
#include "zel/debug.h"
#include "zel/gdi.h"
#include "zel/testing.h"
#include "zel/testing_gtest.h"

namespace qctltest {

using namespace zel::user::testing;

// One WM_COMMAND the parent received.
struct Note {
    UINT code;
    UINT id;
    LPARAM lParam;
    bool posted;
    bool operator==(const Note&) const = default;
};

inline std::ostream& operator<<(std::ostream& o, const Note& n) {
    return o << "{code " << n.code << ", id " << n.id << (n.posted ? ", posted}" : ", sent}");
}

// Mouse input handled at once, as a user's separate movements are: capture taken by a press
// applies to the next move, and moves are not merged.
inline void M(HWND h, UINT msg, int x, int y, UINT keys = 0) {
    Mouse(h, msg, x, y, keys);
    PumpUntilIdle();
}

// The parent's procedure: answers what the test sets (e.g. "VN_MESSAGE" vetoes).
inline LRESULT (*g_parentHook)(HWND, UINT, WPARAM, LPARAM, bool* handled) = nullptr;

inline LRESULT CALLBACK ParentProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (g_parentHook) {
        bool handled = false;
        LRESULT r = g_parentHook(h, m, w, l, &handled);
        if (handled) return r;
    }
    return DefWindowProcA(h, m, w, l);
}

class QctlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        FailOnUnexpectedModals();
        lib_ = LoadLibraryA("QCTL32.DLL");
        ASSERT_TRUE(lib_);
        WNDCLASSA wc = {};
        wc.lpfnWndProc = ParentProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = "QctlTestParent";
        RegisterClassA(&wc);
        parent_ =
            CreateWindowExA(0, "QctlTestParent", "controls", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                            400, 300, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_TRUE(parent_);
        PumpUntilIdle();
        spy_ = std::make_unique<MessageSpy>(parent_);
    }
    void TearDown() override {
        spy_.reset();
        g_parentHook = nullptr;
        if (parent_) DestroyWindow(parent_);
        PumpUntilIdle();
        if (lib_) FreeLibrary(lib_);
    }

    HWND Make(LPCSTR cls, DWORD style, int x, int y, int w, int h, UINT id = 100,
              LPCSTR text = "") {
        HWND c = CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent_,
                                 reinterpret_cast<HMENU>(UINT_PTR(id)), GetModuleHandleA(nullptr),
                                 nullptr);
        PumpUntilIdle();
        return c;
    }

    // The WM_COMMAND notifications the parent received since the last call (pumping first).
    std::vector<Note> Notes() {
        PumpUntilIdle();
        std::vector<Note> out;
        for (const auto& m : spy_->Messages())
            if (m.msg == WM_COMMAND)
                out.push_back({HIWORD(m.wParam), LOWORD(m.wParam), m.lParam, m.posted});
        spy_->Clear();
        return out;
    }
    std::vector<UINT> Codes() {
        std::vector<UINT> out;
        for (const auto& n : Notes()) out.push_back(n.code);
        return out;
    }

    static std::string Text(HWND h) {
        char buf[64] = "";
        GetWindowTextA(h, buf, sizeof buf);
        return buf;
    }

    HMODULE lib_ = nullptr;
    HWND parent_ = nullptr;
    std::unique_ptr<MessageSpy> spy_;
};

// Writes a qctl.ini in the Windows folder.
inline void WriteIni(LPCSTR section, LPCSTR key, LPCSTR value) {
    WritePrivateProfileStringA(section, key, value, "qctl.ini");
}

}  // namespace qctltest
