// A parent window with edit controls in a fixed-pitch font, and helpers to type, read the
// text and selection, and collect the notifications the parent received.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "winhelp.h"
#include "zel/testing_gtest.h"

namespace edittest {

using zel::user::testing::Click;
using zel::user::testing::Key;
using zel::user::testing::MessageSpy;
using zel::user::testing::Mouse;
using zel::user::testing::PixelAt;
using zel::user::testing::Press;
using zel::user::testing::PumpFor;
using zel::user::testing::PumpUntilIdle;

// Gives each test a visible parent window, the cell size of one fixed-pitch font, and child edit
// controls that use this font. SetUp has to finish before Make, which reads parent, font and
// lineHeight. The keyboard helpers inject keys for whichever window has the focus, so Focus comes
// before Type. Codes and Count filter the parent's messages held by spy, which tests clear to
// start a fresh count.
class EditTest : public ::testing::Test {
  protected:
    HWND parent = nullptr;
    HFONT font = nullptr;
    int charWidth = 0, lineHeight = 0;
    std::unique_ptr<MessageSpy> spy;
    int nextId = 100;

    void SetUp() override {
        zel::user::testing::FailOnUnexpectedModals();
        parent =
            wintest::TopLevel(wintest::Class(u"EditParent"), WS_POPUP | WS_VISIBLE, 0, 0, 400, 300);
        font = static_cast<HFONT>(GetStockObject(ANSI_FIXED_FONT));
        HDC dc = GetDC(parent);
        HGDIOBJ old = SelectObject(dc, font);
        TEXTMETRICW tm{};
        GetTextMetricsW(dc, &tm);
        INT w = 0;
        // In a fixed-pitch font the width of one letter stands for all, so tests can state widths
        // in cells.
        GetCharWidth32W(dc, 'x', 'x', &w);
        SelectObject(dc, old);
        ReleaseDC(parent, dc);
        charWidth = w;
        lineHeight = tm.tmHeight;
        spy = std::make_unique<MessageSpy>(parent);
        PumpUntilIdle();
    }
    void TearDown() override {
        // The spy watches the parent, so it goes before that window does.
        spy.reset();
        DestroyWindow(parent);
    }

    // An edit control in the parent with the fixed-pitch font.
    HWND Make(DWORD style, int cx = 300, int cy = 0, int x = 10, int y = 10) {
        // A height of 0 picks a default: ten lines for a multi-line control, otherwise one line
        // and 4 pixels.
        if (cy == 0) cy = (style & ES_MULTILINE) ? 10 * lineHeight : lineHeight + 4;
        HWND edit =
            CreateWindowExW(0, u"Edit", u"", WS_CHILD | WS_VISIBLE | style, x, y, cx, cy, parent,
                            reinterpret_cast<HMENU>(static_cast<intptr_t>(nextId++)),
                            GetModuleHandleW(nullptr), nullptr);
        SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
        return edit;
    }

    void Focus(HWND edit) {
        SetFocus(edit);
        PumpUntilIdle();
    }

    // Types letters, digits and spaces through the keyboard (upper case with Shift).
    void Type(const char* keys) {
        for (const char* p = keys; *p; ++p) {
            char c = *p;
            bool upper = c >= 'A' && c <= 'Z';
            // Virtual-key codes of letters and digits equal upper-case ASCII, so 'a' (97) becomes
            // 65. Other characters pass unchanged and press an unrelated key: '.' is 46, which is
            // VK_DELETE.
            UINT vk = c == ' ' ? VK_SPACE : (c >= 'a' && c <= 'z') ? c - 32 : c;
            if (upper) Key(VK_SHIFT, true);
            Press(vk);
            if (upper) Key(VK_SHIFT, false);
        }
        PumpUntilIdle();
    }

    static std::u16string Text(HWND edit) {
        int n = GetWindowTextLengthW(edit);
        std::u16string s(n + 1, u'\0');
        GetWindowTextW(edit, s.data(), n + 1);
        s.resize(n);
        return s;
    }

    static std::pair<int, int> Sel(HWND edit) {
        DWORD s = 0, e = 0;
        // The pointers receive full 32-bit positions, whereas the packed result has only 16 bits
        // for each.
        SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
        return {static_cast<int>(s), static_cast<int>(e)};
    }

    // Client x of the character at index (EM_POSFROMCHAR), plus one pixel inside it.
    static int X(HWND edit, int index) {
        // The cast to short keeps the sign, since a character scrolled off to the left has a
        // negative x.
        return static_cast<short>(LOWORD(SendMessageW(edit, EM_POSFROMCHAR, index, 0))) + 1;
    }

    // The notification codes the parent got from one control.
    std::vector<WORD> Codes(HWND edit) const {
        std::vector<WORD> codes;
        for (auto& m : spy->Messages())
            if (m.msg == WM_COMMAND && reinterpret_cast<HWND>(m.lParam) == edit)
                codes.push_back(HIWORD(m.wParam));
        return codes;
    }
    size_t Count(HWND edit, WORD code) const {
        auto codes = Codes(edit);
        return static_cast<size_t>(std::count(codes.begin(), codes.end(), code));
    }

    std::string ClipboardAnsi() {
        std::string s;
        if (!OpenClipboard(parent)) return s;
        if (HANDLE h = GetClipboardData(CF_TEXT)) {
            if (auto* p = static_cast<const char*>(GlobalLock(h))) {
                s = p;
                GlobalUnlock(h);
            }
        }
        CloseClipboard();
        return s;
    }
    void SetClipboardAnsi(const std::string& s) {
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_TRUE(OpenClipboard(parent));
        // Drops every older format, so a paste cannot pick up text left by an earlier copy.
        EmptyClipboard();
        HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, s.size() + 1);
        memcpy(GlobalLock(mem), s.c_str(), s.size() + 1);
        GlobalUnlock(mem);
        // On success the system owns the memory, so it is not freed here.
        SetClipboardData(CF_TEXT, mem);
        CloseClipboard();
    }
};

}  // namespace edittest
