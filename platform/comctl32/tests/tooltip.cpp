// Tool tips appearing after their delay on the machine clock, for a window tool fed by
// subclassing and for rectangle tools fed by the program with callback texts asked in the
// character set of the tool's window.
#include "harness.h"

using namespace cctest;

namespace {

// The window of the rectangle tools: answers TTN_GETDISPINFO in its character set.
std::vector<UINT> g_asked;
LRESULT CALLBACK Answering(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_NOTIFY) {
        auto* hdr = reinterpret_cast<NMHDR*>(l);
        g_asked.push_back(hdr->code);
        if (hdr->code == TTN_GETDISPINFOW) {
            auto* di = reinterpret_cast<NMTTDISPINFOW*>(l);
            lstrcpyW(di->szText, u"Wide tip");
        } else if (hdr->code == TTN_GETDISPINFOA) {
            auto* di = reinterpret_cast<NMTTDISPINFOA*>(l);
            di->lpszText = const_cast<char*>("Ansi tip");
        }
        return 0;
    }
    return DefWindowProcW(h, m, w, l);
}

HWND Tip(HWND owner) {
    HWND tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0,
                               0, 0, 0, owner, nullptr, nullptr, nullptr);
    EXPECT_TRUE(tip);
    return tip;
}

std::u16string Shown(HWND tip) {
    return IsWindowVisible(tip) ? Text(tip) : u"";
}

TEST(ToolTipTest, AWindowToolShowsAfterTheDelayAndGoesAfterTheAutoPop) {
    Parent parent;
    HWND button = Child(u"Button", parent.hwnd(), 5, 10, 10, 80, 24, BS_PUSHBUTTON, u"Play");
    HWND tip = Tip(parent.hwnd());
    TTTOOLINFOW ti{};
    ti.cbSize = sizeof ti;
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS | TTF_CENTERTIP;
    ti.hwnd = parent.hwnd();
    ti.uId = reinterpret_cast<UINT_PTR>(button);
    ti.lpszText = const_cast<LPWSTR>(u"Play file");
    EXPECT_TRUE(SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)));
    EXPECT_EQ(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 1);
    UINT initial = static_cast<UINT>(SendMessageW(tip, TTM_GETDELAYTIME, TTDT_INITIAL, 0));
    EXPECT_EQ(initial, GetDoubleClickTime());

    Mouse(button, WM_MOUSEMOVE, 20, 12);
    PumpUntilIdle();
    PumpFor(initial - 10);
    EXPECT_FALSE(IsWindowVisible(tip));
    PumpFor(20);
    EXPECT_EQ(Shown(tip), u"Play file");
    EXPECT_TRUE(SendMessageW(tip, TTM_GETCURRENTTOOLW, 0, 0));
    // Centred below the tool.
    RECT t, b;
    GetWindowRect(tip, &t);
    GetWindowRect(button, &b);
    EXPECT_NEAR((t.left + t.right) / 2, (b.left + b.right) / 2, 1);
    EXPECT_GT(t.top, b.bottom);
    PumpFor(initial * 10 + 10);
    EXPECT_FALSE(IsWindowVisible(tip));

    // A press takes the tip away at once; deactivated tips do not come.
    Mouse(parent.hwnd(), WM_MOUSEMOVE, 200, 200);
    PumpFor(200);  // the pointer rests away from the tool a while
    Mouse(button, WM_MOUSEMOVE, 21, 12);
    PumpFor(initial + 10);
    EXPECT_TRUE(IsWindowVisible(tip));
    Mouse(button, WM_LBUTTONDOWN, 21, 12);
    Mouse(button, WM_LBUTTONUP, 21, 12);
    PumpUntilIdle();
    EXPECT_FALSE(IsWindowVisible(tip));
    SendMessageW(tip, TTM_ACTIVATE, FALSE, 0);
    Mouse(parent.hwnd(), WM_MOUSEMOVE, 200, 200);
    Mouse(button, WM_MOUSEMOVE, 22, 12);
    PumpFor(initial * 2);
    EXPECT_FALSE(IsWindowVisible(tip));
    // Removing the tool gives the button its own procedure back.
    SendMessageW(tip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
    EXPECT_EQ(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 0);
    DestroyWindow(tip);
    EXPECT_EQ(Text(button), u"Play");
}

TEST(ToolTipTest, RectangleToolsAskForTheirTextInTheWindowsCharacterSet) {
    Parent parent;
    for (bool ansi : {false, true}) {
        g_asked.clear();
        HWND area;
        if (ansi) {
            WNDCLASSA wc{};
            wc.lpfnWndProc = reinterpret_cast<WNDPROC>(DefWindowProcA);
            wc.lpszClassName = "AnsiToolArea";
            RegisterClassA(&wc);
            area = CreateWindowExA(0, "AnsiToolArea", "", WS_CHILD | WS_VISIBLE, 0, 0, 200, 100,
                                   parent.hwnd(), nullptr, nullptr, nullptr);
            SetWindowLongPtrA(area, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Answering));
        } else {
            WNDCLASSW wc{};
            wc.lpfnWndProc = Answering;
            wc.lpszClassName = u"WideToolArea";
            RegisterClassW(&wc);
            area = CreateWindowExW(0, u"WideToolArea", u"", WS_CHILD | WS_VISIBLE, 0, 0, 200, 100,
                                   parent.hwnd(), nullptr, nullptr, nullptr);
        }
        HWND tip = Tip(parent.hwnd());
        SendMessageW(tip, TTM_SETDELAYTIME, TTDT_AUTOMATIC, 100);
        TTTOOLINFOW ti{};
        ti.cbSize = sizeof ti;
        ti.hwnd = area;
        ti.uId = 7;
        ti.rect = {50, 20, 100, 60};
        ti.lpszText = LPSTR_TEXTCALLBACKW;
        SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
        // The pointer moves over the area, and the program relays the area's mouse messages.
        auto relay = [&](int x, int y) {
            Mouse(area, WM_MOUSEMOVE, x, y);
            PumpUntilIdle();
            MSG m{area, WM_MOUSEMOVE, 0, MAKELPARAM(x, y), 0, {}};
            SendMessageW(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
        };
        relay(10, 10);  // outside the rectangle
        PumpFor(150);
        EXPECT_FALSE(IsWindowVisible(tip));
        relay(60, 30);
        PumpFor(150);
        EXPECT_EQ(Shown(tip), ansi ? u"Ansi tip" : u"Wide tip");
        EXPECT_EQ(g_asked.front(), ansi ? TTN_GETDISPINFOA : TTN_GETDISPINFOW);
        // Leaving the rectangle takes the tip away; TTM_POP does too.
        relay(10, 10);
        EXPECT_FALSE(IsWindowVisible(tip));
        relay(61, 30);
        PumpFor(150);
        EXPECT_TRUE(IsWindowVisible(tip));
        SendMessageW(tip, TTM_POP, 0, 0);
        EXPECT_FALSE(IsWindowVisible(tip));
        TTHITTESTINFOW hit{};
        hit.hwnd = area;
        hit.pt = {55, 25};
        EXPECT_TRUE(SendMessageW(tip, TTM_HITTESTW, 0, reinterpret_cast<LPARAM>(&hit)));
        EXPECT_EQ(hit.ti.uId, 7u);
        hit.pt = {5, 5};
        EXPECT_FALSE(SendMessageW(tip, TTM_HITTESTW, 0, reinterpret_cast<LPARAM>(&hit)));
        EXPECT_FALSE(SendMessageW(tip, TTM_ADDTOOLW, 0, 0));
        DestroyWindow(tip);
        DestroyWindow(area);
    }
}

}  // namespace
