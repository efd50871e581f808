/*
 * Feeds synthetic mouse and keyboard input to windows and checks the messages that come out, along
 * with the focus, activation, capture, key state and caret that go with them. A typical test
 * creates its windows, pumps until the creation messages are gone, and only then attaches a
 * MessageSpy, so that the record starts clean. Input goes in through Mouse, Click and Key, and
 * another pump delivers it before the spy is read. Time matters to the double-click and caret
 * tests, which move it on with Advance or PumpFor. Keys that are pressed have to be released
 * again, since a held key would change later messages.
 */
#include "winhelp.h"

using namespace wintest;

namespace {

// Used as a filter for MessageSpy::Ids, so that moves, hit tests and cursor messages between the
// clicks do not disturb the expected sequences.
const std::vector<UINT> kButtons = {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK};

void Advance(DWORD ms) {
    PumpFor(ms);
}

}  // namespace

// A second press becomes WM_LBUTTONDBLCLK only if the class has CS_DBLCLKS, the pause is short
// enough and the point is near enough. The first case meets all three conditions and each later
// case breaks exactly one. The distance case moves by the full SM_CXDOUBLECLK, while the allowed
// rectangle is centred on the first click and so reaches only half that width to either side.
TEST(Input, DoubleClicksNeedTheClassStyleTheTimeAndTheDistance) {
    struct Case {
        const char* what;
        UINT classStyle;
        DWORD pause;
        int dx;
        std::vector<UINT> expected;
    } cases[] = {
        {"quick second click",
         CS_DBLCLKS,
         100,
         0,
         {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}},
        {"class without CS_DBLCLKS",
         0,
         100,
         0,
         {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP}},
        {"too slow",
         CS_DBLCLKS,
         GetDoubleClickTime() + 10,
         0,
         {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP}},
        {"too far",
         CS_DBLCLKS,
         100,
         GetSystemMetrics(SM_CXDOUBLECLK),
         {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP}},
    };
    int n = 0;
    for (auto& c : cases) {
        // The double-click style belongs to the class, so each case needs a class of its own: Dbl0
        // to Dbl3. Index 3 is the digit, and a single digit leaves room for ten cases.
        WCHAR name[] = u"Dbl0";
        name[3] = static_cast<WCHAR>(u'0' + n++);
        HWND hwnd = TopLevel(Class(name, c.classStyle), WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
        PumpUntilIdle();
        // The wait has to be longer than GetDoubleClickTime(), or the first click here could pair
        // with the last one of the case before.
        Advance(1000);  // forget earlier clicks
        MessageSpy spy(hwnd);
        Click(hwnd, 20, 20);
        Advance(c.pause);
        Click(hwnd, 20 + c.dx, 20);
        PumpUntilIdle();
        EXPECT_EQ(spy.Ids(kButtons), c.expected) << c.what;
        DestroyWindow(hwnd);
    }
    // A third quick click starts a new pair.
    HWND hwnd = TopLevel(Class(u"Triple", CS_DBLCLKS), WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
    PumpUntilIdle();
    MessageSpy spy(hwnd);
    for (int i = 0; i < 3; ++i) Click(hwnd, 5, 5);
    PumpUntilIdle();
    // The filter leaves out the button-up messages. A double click uses up both of its clicks, so
    // the third press is a plain WM_LBUTTONDOWN and not a second WM_LBUTTONDBLCLK.
    EXPECT_EQ(spy.Ids({WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}),
              (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_LBUTTONDOWN}));
}

TEST(Input, MouseMessagesCarryClientCoordinatesAndKeyStates) {
    HWND hwnd = TopLevel(Class(u"Coords"), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 60, 200, 150);
    PumpUntilIdle();
    MessageSpy spy(hwnd);
    // Shift is pressed through the keyboard and the Mouse call passes no key flags, so MK_SHIFT in
    // the message must come from the tracked key state.
    Key(VK_LSHIFT, true);
    Mouse(hwnd, WM_LBUTTONDOWN, 12, 34, 0);
    PumpUntilIdle();
    auto msgs = spy.Messages();
    auto down =
        std::find_if(msgs.begin(), msgs.end(), [](auto& m) { return m.msg == WM_LBUTTONDOWN; });
    ASSERT_NE(down, msgs.end());
    EXPECT_EQ(down->lParam, MAKELPARAM(12, 34));
    // The button being pressed already counts as down in its own message, hence MK_LBUTTON beside
    // MK_SHIFT.
    EXPECT_EQ(down->wParam, static_cast<WPARAM>(MK_LBUTTON | MK_SHIFT));
    auto cursor =
        std::find_if(msgs.begin(), msgs.end(), [](auto& m) { return m.msg == WM_SETCURSOR; });
    ASSERT_NE(cursor, msgs.end());
    // WM_SETCURSOR carries the hit-test code in the low word and the mouse message that caused it
    // in the high word.
    EXPECT_EQ(cursor->lParam, MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN));
    // A negative value means the high bit is set, which is how GetKeyState reports a key or button
    // that is down.
    EXPECT_LT(GetKeyState(VK_LBUTTON), 0);
    POINT pt;
    GetCursorPos(&pt);
    POINT client{12, 34};
    ClientToScreen(hwnd, &client);
    EXPECT_EQ(pt.x, client.x);
    EXPECT_EQ(pt.y, client.y);
    // A click on the caption is a non-client message with screen coordinates.
    spy.Clear();
    Mouse(hwnd, WM_LBUTTONUP, 12, 34, 0);
    // A client y of -10 lies above the client area, inside the caption of this overlapped window,
    // so the hit test gives HTCAPTION and the move arrives as WM_NCMOUSEMOVE.
    Mouse(hwnd, WM_MOUSEMOVE, 60, -10, 0);
    PumpUntilIdle();
    auto nc = spy.Messages();
    auto move = std::find_if(nc.begin(), nc.end(), [](auto& m) { return m.msg == WM_NCMOUSEMOVE; });
    ASSERT_NE(move, nc.end());
    EXPECT_EQ(move->wParam, static_cast<WPARAM>(HTCAPTION));
    Key(VK_LSHIFT, false);
}

// Both windows are borderless popups, a at screen x 0 and b at 200, so screen and client
// coordinates are easy to convert: the point (10, 10) in b is (210, 10) in a.
TEST(Input, CaptureTakesTheMouseAndIsAnnouncedWhenLost) {
    LPCWSTR cls = Class(u"Capture");
    HWND a = TopLevel(cls, WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
    HWND b = TopLevel(cls, WS_POPUP | WS_VISIBLE, 200, 0, 100, 100);
    PumpUntilIdle();
    MessageSpy spyA(a), spyB(b);
    EXPECT_EQ(SetCapture(a), nullptr);
    EXPECT_EQ(GetCapture(), a);
    Mouse(b, WM_MOUSEMOVE, 10, 10);  // over b, but a has the capture
    PumpUntilIdle();
    EXPECT_EQ(spyA.Ids({WM_MOUSEMOVE}).size(), 1u);
    EXPECT_EQ(spyA.Messages().back().lParam, MAKELPARAM(210, 10));  // a's client coordinates
    // While another window holds the capture, b gets neither the move nor a WM_SETCURSOR for it.
    EXPECT_TRUE(spyB.Ids({WM_MOUSEMOVE, WM_SETCURSOR}).empty());
    // SetCapture returns the previous holder and sends it WM_CAPTURECHANGED before returning, so
    // the spy can be read without pumping. The lParam names the new holder.
    EXPECT_EQ(SetCapture(b), a);
    auto changed = spyA.Messages().back();
    EXPECT_EQ(changed.msg, static_cast<UINT>(WM_CAPTURECHANGED));
    EXPECT_EQ(reinterpret_cast<HWND>(changed.lParam), b);
    ReleaseCapture();
    EXPECT_EQ(spyB.Messages().back().msg, static_cast<UINT>(WM_CAPTURECHANGED));
    EXPECT_EQ(GetCapture(), nullptr);
    // WM_CANCELMODE makes the default procedure give up the capture.
    SetCapture(a);
    SendMessageW(a, WM_CANCELMODE, 0, 0);
    EXPECT_EQ(GetCapture(), nullptr);
}

// The child sits at (10, 10) in its parent, so a click at (5, 5) in the child is (15, 15) in the
// parent. That same point appears twice: first in the WM_PARENTNOTIFY for the enabled child, then
// in the button message the parent gets itself once the child is disabled.
TEST(Input, ADisabledChildPassesTheMouseToItsParent) {
    LPCWSTR cls = Class(u"Routing");
    HWND parent = TopLevel(cls, WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
    HWND child = Child(cls, parent, 3, 10, 10, 40, 40);
    PumpUntilIdle();
    MessageSpy parentSpy(parent), childSpy(child);
    Click(child, 5, 5);
    PumpUntilIdle();
    EXPECT_EQ(childSpy.Ids(kButtons), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
    auto notes = parentSpy.Messages();
    ASSERT_EQ(parentSpy.Ids({WM_PARENTNOTIFY}).size(), 1u);
    auto note =
        std::find_if(notes.begin(), notes.end(), [](auto& m) { return m.msg == WM_PARENTNOTIFY; });
    EXPECT_EQ(LOWORD(note->wParam), WM_LBUTTONDOWN);
    EXPECT_EQ(note->lParam, MAKELPARAM(15, 15));
    parentSpy.Clear();
    childSpy.Clear();
    EnableWindow(child, FALSE);
    Advance(1000);
    Click(child, 5, 5);
    PumpUntilIdle();
    EXPECT_TRUE(childSpy.Ids(kButtons).empty());
    EXPECT_EQ(parentSpy.Ids(kButtons), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
    auto msgs = parentSpy.Messages();
    auto down =
        std::find_if(msgs.begin(), msgs.end(), [](auto& m) { return m.msg == WM_LBUTTONDOWN; });
    EXPECT_EQ(down->lParam, MAKELPARAM(15, 15));
}

// The answer Activatable gives to WM_MOUSEACTIVATE. It is a global because a window procedure
// takes no extra argument, and the windows of that class share it.
static LRESULT g_mouseActivate = MA_ACTIVATE;
static LRESULT CALLBACK Activatable(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_MOUSEACTIVATE) return g_mouseActivate;
    return DefWindowProcW(h, m, w, l);
}

// The answer to WM_MOUSEACTIVATE decides two separate things: whether the window is activated and
// whether the click is swallowed. The four cases cover each combination. MA_ACTIVATE comes last,
// so a completed loop leaves g_mouseActivate at its initial value.
TEST(Input, ClickingAnInactiveWindowAsksAndActivatesIt) {
    LPCWSTR cls = Class(u"Activate", 0, Activatable);
    HWND a = TopLevel(cls, WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
    HWND b = TopLevel(cls, WS_POPUP | WS_VISIBLE, 200, 0, 100, 100);
    PumpUntilIdle();
    ASSERT_EQ(GetActiveWindow(), b);
    struct Case {
        LRESULT answer;
        bool activates;
        bool eaten;
    } cases[] = {{MA_NOACTIVATE, false, false},
                 {MA_NOACTIVATEANDEAT, false, true},
                 {MA_ACTIVATEANDEAT, true, true},
                 {MA_ACTIVATE, true, false}};
    for (auto& c : cases) {
        // Making b active again has to come before the spy is attached, so that only the
        // activation caused by the click is recorded.
        SetActiveWindow(b);
        g_mouseActivate = c.answer;
        MessageSpy spy(a);
        Advance(1000);
        Mouse(a, WM_LBUTTONDOWN, 5, 5);
        Mouse(a, WM_LBUTTONUP, 5, 5);
        PumpUntilIdle();
        EXPECT_EQ(GetActiveWindow() == a, c.activates) << c.answer;
        EXPECT_EQ(spy.Ids({WM_LBUTTONDOWN}).empty(), c.eaten) << c.answer;
        if (c.activates) {
            auto msgs = spy.Messages();
            auto act = std::find_if(msgs.begin(), msgs.end(),
                                    [](auto& m) { return m.msg == WM_ACTIVATE; });
            ASSERT_NE(act, msgs.end());
            // WA_CLICKACTIVE sets activation by mouse apart from activation by a call such as
            // SetActiveWindow, which gives WA_ACTIVE.
            EXPECT_EQ(LOWORD(act->wParam), WA_CLICKACTIVE);
        }
    }
}

TEST(Input, FocusAndActivationMessagesComeInOrder) {
    LPCWSTR cls = Class(u"Focus");
    HWND a = TopLevel(cls, WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
    HWND edit = Child(cls, a, 1, 0, 0, 20, 20);
    HWND b = TopLevel(cls, WS_POPUP | WS_VISIBLE, 200, 0, 100, 100);
    ASSERT_EQ(GetFocus(), b);
    // One spy watches the three windows, because the order of messages between windows is what is
    // checked; separate spies would lose it.
    MessageSpy spy(nullptr);
    spy.Attach(a);
    spy.Attach(edit);
    spy.Attach(b);
    // The return value is the window that had the focus before the call, b, although the focus
    // passes through a on its way to edit.
    EXPECT_EQ(SetFocus(edit), b);
    std::vector<std::pair<HWND, UINT>> got;
    for (auto& m : spy.Messages())
        if (m.msg == WM_NCACTIVATE || m.msg == WM_ACTIVATE || m.msg == WM_SETFOCUS ||
            m.msg == WM_KILLFOCUS)
            got.push_back({m.hwnd, m.msg});
    // Focusing a child of an inactive window first deactivates b and activates a. Activation gives
    // a the focus, and only then does the focus move on to edit, so a sees both WM_SETFOCUS and
    // WM_KILLFOCUS.
    std::vector<std::pair<HWND, UINT>> expected = {
        {b, WM_NCACTIVATE}, {b, WM_ACTIVATE}, {a, WM_NCACTIVATE}, {a, WM_ACTIVATE},
        {b, WM_KILLFOCUS},  {a, WM_SETFOCUS}, {a, WM_KILLFOCUS},  {edit, WM_SETFOCUS}};
    EXPECT_EQ(got, expected);
    EXPECT_EQ(GetFocus(), edit);
    EXPECT_EQ(GetActiveWindow(), a);
    // A disabled window cannot take the focus; a focused child that goes away hands the focus
    // to its parent.
    EnableWindow(b, FALSE);
    EXPECT_EQ(SetFocus(b), nullptr);
    EXPECT_EQ(GetFocus(), edit);
    DestroyWindow(edit);
    EXPECT_EQ(GetFocus(), a);
}

TEST(Input, KeyMessagesCarryRepeatPreviousStateAndAltBits) {
    HWND hwnd = TopLevel(Class(u"Keyboard"));
    PumpUntilIdle();
    MessageSpy spy(hwnd);
    Key('A', true);
    Key('A', true);  // auto-repeat
    Key('A', false);
    Key(VK_LMENU, true);
    Key('F', true);
    Key('F', false);
    Key(VK_LMENU, false);
    PumpUntilIdle();
    // Only the top three bits of lParam are kept: bit 29 says Alt is down, bit 30 that the key was
    // already down, bit 31 that it is being released. A repeat gives 0x40000000 and a release
    // 0xC0000000. Releasing F under Alt sets all three, 0xE0000000, while the release of Alt
    // itself no longer has bit 29. The constants are unsigned, so a 64-bit LPARAM is not
    // sign-extended on either side.
    std::vector<std::pair<UINT, LPARAM>> keys;
    for (auto& m : spy.Messages())
        if (m.msg >= WM_KEYDOWN && m.msg <= WM_SYSKEYUP && m.msg != WM_CHAR && m.msg != WM_SYSCHAR)
            keys.push_back({m.msg, m.lParam & 0xE0000000});
    std::vector<std::pair<UINT, LPARAM>> expected = {
        {WM_KEYDOWN, 0},
        {WM_KEYDOWN, 0x40000000},
        {WM_KEYUP, static_cast<LPARAM>(0xC0000000u)},
        {WM_SYSKEYDOWN, 0x20000000},
        {WM_SYSKEYDOWN, 0x20000000},
        {WM_SYSKEYUP, static_cast<LPARAM>(0xE0000000u)},
        {WM_SYSKEYUP, static_cast<LPARAM>(0xC0000000u)},
    };
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(spy.Ids({WM_CHAR}).size(), 2u);     // one per 'A' press
    EXPECT_EQ(spy.Ids({WM_SYSCHAR}).size(), 1u);  // Alt+F
}

TEST(Input, KeyStateTellsLeftAndRightShiftApart) {
    HWND hwnd = TopLevel(Class(u"Shift"));
    PumpUntilIdle();
    MessageSpy spy(hwnd);
    Key(VK_RSHIFT, true);
    // The thread's key state follows the messages it has read; the hardware state is at once.
    EXPECT_LT(GetAsyncKeyState(VK_RSHIFT), 0);
    // The press is still waiting in the queue, so GetKeyState shows Shift as up until the pump
    // below reads the message.
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
    PumpUntilIdle();
    struct Case {
        int vk;
        bool down;
    } cases[] = {{VK_SHIFT, true}, {VK_RSHIFT, true}, {VK_LSHIFT, false}};
    for (auto& c : cases) EXPECT_EQ(GetKeyState(c.vk) < 0, c.down) << c.vk;
    // The message names the generic VK_SHIFT even for the right key; the side can be told only
    // from the key state.
    EXPECT_EQ(spy.Messages().front().wParam, static_cast<WPARAM>(VK_SHIFT));
    Key('B', true);
    PumpUntilIdle();
    auto chars = spy.Messages();
    auto ch = std::find_if(chars.begin(), chars.end(), [](auto& m) { return m.msg == WM_CHAR; });
    ASSERT_NE(ch, chars.end());
    EXPECT_EQ(ch->wParam, static_cast<WPARAM>('B'));
    Key('B', false);
    Key(VK_RSHIFT, false);
    Key(VK_CAPITAL, true);
    Key(VK_CAPITAL, false);
    PumpUntilIdle();
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
    // The low bit is the toggle and the high bit means down, so exactly 1 is a key that is up with
    // its toggle on.
    EXPECT_EQ(GetKeyState(VK_CAPITAL), 1);  // up, and toggled on
}

// The caret is drawn by inverting the pixels beneath it. At (5, 5) with a size of 2 by 10 it
// covers (6, 6), so that pixel changes between the background and its inverse. A new caret starts
// hidden, which is why the background can be sampled before ShowCaret.
TEST(Input, TheCaretBlinksOnTheClock) {
    HWND hwnd = TopLevel(Class(u"Caret"), WS_POPUP | WS_VISIBLE, 0, 0, 50, 50);
    PumpUntilIdle();
    ASSERT_TRUE(CreateCaret(hwnd, nullptr, 2, 10));
    SetCaretPos(5, 5);
    COLORREF background = PixelAt(hwnd, 6, 6);
    ASSERT_TRUE(ShowCaret(hwnd));
    EXPECT_EQ(PixelAt(hwnd, 6, 6), background ^ 0xFFFFFF);
    PumpFor(GetCaretBlinkTime());
    EXPECT_EQ(PixelAt(hwnd, 6, 6), background);
    PumpFor(GetCaretBlinkTime());
    EXPECT_EQ(PixelAt(hwnd, 6, 6), background ^ 0xFFFFFF);
    HideCaret(hwnd);
    EXPECT_EQ(PixelAt(hwnd, 6, 6), background);
    // Three periods is an odd number on purpose: a caret that still blinked would end up inverted,
    // whereas after an even number it would be back at the background and go unnoticed.
    PumpFor(GetCaretBlinkTime() * 3);
    EXPECT_EQ(PixelAt(hwnd, 6, 6), background);
    POINT pt;
    GetCaretPos(&pt);
    EXPECT_EQ(pt.x, 5);
    EXPECT_TRUE(DestroyCaret());
    // Clearing the last error first proves that the code read below was set by this ShowCaret
    // call.
    SetLastError(0);
    EXPECT_FALSE(ShowCaret(hwnd));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}
