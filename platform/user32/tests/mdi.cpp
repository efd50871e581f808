/*
 * Drives the MDI frame, client and child procedures through real windows and checks activation,
 * numbering, the Window menu, arrangement and keyboard handling. The fixture builds a frame with a
 * menu and an MDICLIENT inside it, and tests add children by sending WM_MDICREATE to that client.
 * Commands sent to the frame reach the client through FrameProc, while ChildProc logs activations
 * in a global list that SetUp clears. The frame must exist before the client, and the client
 * before any child.
 */
#include "winhelp.h"
#include "zel/testing_gtest.h"

using namespace wintest;

namespace {

std::vector<std::pair<HWND, HWND>> g_activations;  // (losing, gaining) as each child hears it

// The client is looked up by its id on each message. While the frame itself is being created there
// is no client yet, so DefFrameProcW then gets a null handle.
LRESULT CALLBACK FrameProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    HWND client = GetDlgItem(h, 0xCAC);
    return DefFrameProcW(h, client, m, w, l);
}

LRESULT CALLBACK ChildProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    // Both the losing and the gaining child receive WM_MDIACTIVATE, with the loser in wParam and
    // the gainer in lParam. Recording it only in the gainer gives one entry per switch.
    if (m == WM_MDIACTIVATE && reinterpret_cast<HWND>(l) == h)
        g_activations.emplace_back(reinterpret_cast<HWND>(w), reinterpret_cast<HWND>(l));
    return DefMDIChildProcW(h, m, w, l);
}

class Mdi : public ::testing::Test {
  protected:
    void SetUp() override {
        zel::user::testing::FailOnUnexpectedModals();
        g_activations.clear();
        Class(u"MdiTestFrame", 0, FrameProc);
        Class(u"MdiTestChild", 0, ChildProc);
        menu_ = CreateMenu();
        window_ = CreatePopupMenu();
        AppendMenuW(window_, MF_STRING, 900, u"&Cascade");
        AppendMenuW(menu_, MF_POPUP, reinterpret_cast<UINT_PTR>(window_), u"&Window");
        frame_ = CreateWindowExW(0, u"MdiTestFrame", u"Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480,
                                 nullptr, menu_, GetModuleHandleW(nullptr), nullptr);
        // The client lists its children in window_ and numbers them from 1000, so the second child
        // gets 1001. These ids double as the menu commands that activate the children.
        CLIENTCREATESTRUCT ccs{window_, 1000};
        client_ = CreateWindowExW(0, u"MDICLIENT", nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 0, 0, frame_,
                                  reinterpret_cast<HMENU>(0xCAC), GetModuleHandleW(nullptr), &ccs);
        RECT r;
        GetClientRect(frame_, &r);
        // The client was created 0 by 0. This WM_SIZE makes DefFrameProcW stretch it over the
        // frame's client area, which the maximise and tile tests measure.
        SendMessageW(frame_, WM_SIZE, 0, MAKELPARAM(r.right, r.bottom));
    }
    // Destroying the frame also takes down the client, the children and the attached menu with its
    // pop-up.
    void TearDown() override { DestroyWindow(frame_); }

    HWND NewChild(LPCWSTR title, DWORD style = WS_VISIBLE) {
        MDICREATESTRUCTW cs{u"MdiTestChild", title, GetModuleHandleW(nullptr), CW_USEDEFAULT, CW_USEDEFAULT,
                            CW_USEDEFAULT, CW_USEDEFAULT, style, 0};
        return reinterpret_cast<HWND>(SendMessageW(client_, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&cs)));
    }
    HWND Active() { return reinterpret_cast<HWND>(SendMessageW(client_, WM_MDIGETACTIVE, 0, 0)); }
    // Reads the menu by position and appends " *" to a checked entry, which marks the active
    // child. A separator has no text and shows up as an empty string.
    std::vector<std::u16string> WindowMenu() {
        std::vector<std::u16string> out;
        for (int i = 0; i < GetMenuItemCount(window_); ++i) {
            WCHAR text[64] = {};
            GetMenuStringW(window_, static_cast<UINT>(i), text, 64, MF_BYPOSITION);
            bool checked = GetMenuState(window_, static_cast<UINT>(i), MF_BYPOSITION) & MF_CHECKED;
            out.push_back(std::u16string(text) + (checked ? u" *" : u""));
        }
        return out;
    }

    HMENU menu_ = nullptr, window_ = nullptr;
    HWND frame_ = nullptr, client_ = nullptr;
};

TEST_F(Mdi, CreatedWindowsAreActivatedNumberedAndListedInTheWindowMenu) {
    HWND a = NewChild(u"a.wav");
    HWND b = NewChild(u"b.wav");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(GetParent(a), client_);
    EXPECT_EQ(GetDlgCtrlID(a), 1000);
    EXPECT_EQ(GetDlgCtrlID(b), 1001);
    EXPECT_TRUE(GetWindowLongW(a, GWL_EXSTYLE) & WS_EX_MDICHILD);
    EXPECT_EQ(Active(), b);
    // The first child has no predecessor, so its entry has a null loser; creating b then takes
    // activation from a.
    EXPECT_EQ(g_activations, (std::vector<std::pair<HWND, HWND>>{{nullptr, a}, {a, b}}));
    EXPECT_EQ(WindowMenu(), (std::vector<std::u16string>{u"&Cascade", u"", u"&1 a.wav", u"&2 b.wav *"}));
    // The frame's command for a Window-menu entry activates that window.
    SendMessageW(frame_, WM_COMMAND, 1000, 0);
    EXPECT_EQ(Active(), a);
    // The check mark has moved to a, so the last entry has lost its star.
    EXPECT_EQ(WindowMenu().back(), u"&2 b.wav");
}

TEST_F(Mdi, DestroyingTheActiveWindowActivatesTheNextAndRenumbers) {
    HWND a = NewChild(u"a.wav");
    HWND b = NewChild(u"b.wav");
    HWND c = NewChild(u"c.wav");
    // Activating a puts it on top of the stack, giving a, c, b from the top down. Closing a must
    // then activate c, not b.
    SendMessageW(client_, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(a), 0);
    SendMessageW(a, WM_CLOSE, 0, 0);  // a document window closes through its client
    EXPECT_FALSE(IsWindow(a));
    EXPECT_EQ(Active(), c);  // the one below it in the stack
    // Ids close up after the gap: b goes from 1001 to 1000 and c from 1002 to 1001.
    EXPECT_EQ(GetDlgCtrlID(b), 1000);
    EXPECT_EQ(GetDlgCtrlID(c), 1001);
    EXPECT_EQ(WindowMenu(), (std::vector<std::u16string>{u"&Cascade", u"", u"&1 b.wav", u"&2 c.wav *"}));
    SendMessageW(client_, WM_MDIDESTROY, reinterpret_cast<WPARAM>(b), 0);
    SendMessageW(client_, WM_MDIDESTROY, reinterpret_cast<WPARAM>(c), 0);
    EXPECT_EQ(Active(), nullptr);
    // With the last child gone, the separator goes too, leaving just the entry the fixture added.
    EXPECT_EQ(WindowMenu(), std::vector<std::u16string>{u"&Cascade"});
}

TEST_F(Mdi, MaximisingFillsTheClientAndPassesToTheNextActiveWindow) {
    HWND a = NewChild(u"a.wav");
    HWND b = NewChild(u"b.wav");
    SendMessageW(client_, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(b), 0);
    BOOL maximized = FALSE;
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessageW(client_, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(&maximized))), b);
    EXPECT_TRUE(maximized);
    RECT area, inner;
    GetClientRect(client_, &area);
    GetClientRect(b, &inner);
    EXPECT_EQ(inner.right, area.right);
    EXPECT_EQ(inner.bottom, area.bottom);
    // The maximised state belongs to the active position: activating a zooms it and restores b.
    SendMessageW(client_, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(a), 0);
    EXPECT_TRUE(IsZoomed(a));
    EXPECT_FALSE(IsZoomed(b));
    SendMessageW(client_, WM_MDIRESTORE, reinterpret_cast<WPARAM>(a), 0);
    EXPECT_FALSE(IsZoomed(a));
}

TEST_F(Mdi, TileAndCascadeArrangeTheVisibleWindows) {
    HWND a = NewChild(u"a.wav");
    HWND b = NewChild(u"b.wav");
    RECT area;
    GetClientRect(client_, &area);
    // Converts a window rectangle from screen to client-window coordinates, treating it as two
    // points, so it compares directly with area.
    auto rectIn = [&](HWND h) {
        RECT r;
        GetWindowRect(h, &r);
        MapWindowPoints(nullptr, client_, reinterpret_cast<POINT*>(&r), 2);
        return r;
    };
    SendMessageW(client_, WM_MDITILE, MDITILE_HORIZONTAL, 0);
    RECT ra = rectIn(a), rb = rectIn(b);
    EXPECT_EQ(ra.right - ra.left, area.right);
    EXPECT_EQ(rb.right - rb.left, area.right);
    // Two children tiled horizontally are stacked, each with the full width and half the height;
    // vertical tiling below swaps the two.
    EXPECT_EQ(ra.bottom - ra.top, area.bottom / 2);
    EXPECT_NE(ra.top, rb.top);
    SendMessageW(client_, WM_MDITILE, MDITILE_VERTICAL, 0);
    ra = rectIn(a), rb = rectIn(b);
    EXPECT_EQ(ra.right - ra.left, area.right / 2);
    EXPECT_EQ(ra.bottom - ra.top, area.bottom);
    SendMessageW(client_, WM_MDICASCADE, 0, 0);
    ra = rectIn(a), rb = rectIn(b);
    EXPECT_EQ(rb.left - ra.left, rb.top - ra.top);  // each one step further down and right
    EXPECT_GT(rb.left, ra.left);                     // the active one last, on top
    EXPECT_EQ(GetWindow(client_, GW_CHILD), b);
}

TEST_F(Mdi, ControlKeysCloseAndCycleTheDocumentWindows) {
    HWND a = NewChild(u"a.wav");
    HWND b = NewChild(u"b.wav");
    SetFocus(b);
    // The hand-built message carries just the key, so Ctrl has to be down in the keyboard state,
    // and pumping lets that input be processed first.
    Key(VK_CONTROL, true);
    PumpUntilIdle();
    MSG msg{b, WM_KEYDOWN, VK_F6, 0, 0, {}};
    EXPECT_TRUE(TranslateMDISysAccel(client_, &msg));
    EXPECT_EQ(Active(), a);
    // Ctrl+F6 has made a active, so Ctrl+F4 closes a although the message still names b as its
    // window.
    msg.wParam = VK_F4;
    EXPECT_TRUE(TranslateMDISysAccel(client_, &msg));
    PumpUntilIdle();
    Key(VK_CONTROL, false);
    PumpUntilIdle();
    EXPECT_FALSE(IsWindow(a));
    EXPECT_EQ(Active(), b);
    msg.wParam = VK_F6;  // without Ctrl nothing happens
    EXPECT_FALSE(TranslateMDISysAccel(client_, &msg));
}

}  // namespace
