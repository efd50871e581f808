/*
 * Exercises the button window class from the outside: clicks, keys and messages go in, and the
 * notifications to the parent, the button's state and the pixels on screen are checked. The
 * fixture creates a parent whose procedure keeps owner-draw requests and puts a spy on it, Make
 * adds buttons under that parent, and Codes picks one button's notifications out of the recording.
 * Injected input takes effect only when messages are pumped, so tests pump before they look. They
 * clear the recording before the action under test, so that creation and focus don't count.
 */
#include <functional>
#include <memory>

#include "winhelp.h"

using namespace wintest;

namespace {

// Holds copies, because the structure behind lParam is valid only while WM_DRAWITEM is being
// handled.
std::vector<DRAWITEMSTRUCT> g_drawn;

LRESULT CALLBACK ParentProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_DRAWITEM) {
        g_drawn.push_back(*reinterpret_cast<DRAWITEMSTRUCT*>(l));
        return TRUE;
    }
    return DefWindowProcW(h, m, w, l);
}

// Gives each test a visible 300x200 parent and a spy on it that starts out empty.
class ButtonTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_drawn.clear();
        parent_ =
            TopLevel(Class(u"ButtonParent", 0, ParentProc), WS_POPUP | WS_VISIBLE, 0, 0, 300, 200);
        // Handles the messages from creation before the spy exists, so they never enter the
        // recording.
        PumpUntilIdle();
        spy_ = std::make_unique<MessageSpy>(parent_);
    }

    // The id travels in the menu argument, as it does for child windows. The pump lets the button
    // paint before the caller looks at it.
    HWND Make(DWORD style, LPCWSTR text = u"Go", int x = 10, int y = 10, int cx = 80, int cy = 24,
              int id = 100) {
        HWND h = CreateWindowExW(0, u"button", text, WS_CHILD | WS_VISIBLE | style, x, y, cx, cy,
                                 parent_, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)),
                                 GetModuleHandleW(nullptr), nullptr);
        PumpUntilIdle();
        return h;
    }

    // The notification codes the parent heard from one control.
    std::vector<WORD> Codes(HWND ctl) const {
        std::vector<WORD> codes;
        // A control's WM_COMMAND carries its window in lParam and the code in the high word of
        // wParam; the id in the low word isn't needed here.
        for (const auto& m : spy_->Messages())
            if (m.msg == WM_COMMAND && reinterpret_cast<HWND>(m.lParam) == ctl)
                codes.push_back(HIWORD(m.wParam));
        return codes;
    }

    HWND parent_ = nullptr;
    std::unique_ptr<MessageSpy> spy_;
};

// Ways to work a button: with the mouse, with the keyboard, by a simulated click message, or by
// setting the check directly.
enum class Act { Click, Space, BmClick, SetCheck };

}  // namespace

TEST_F(ButtonTest, EachKindAnswersClicksKeysAndMessages) {
    using Codes = std::vector<WORD>;
    struct Case {
        DWORD style;
        Act act;
        Codes codes;
        // The check state after one action, starting from unchecked. Only the automatic kinds
        // change it on a click: BS_CHECKBOX stays at 0 where BS_AUTOCHECKBOX goes to 1.
        // BM_SETCHECK changes it without any notification.
        LRESULT check;
    } cases[] = {
        {BS_PUSHBUTTON, Act::Click, {BN_CLICKED}, 0},
        {BS_PUSHBUTTON, Act::Space, {BN_CLICKED}, 0},
        {BS_PUSHBUTTON, Act::BmClick, {BN_CLICKED}, 0},
        {BS_PUSHBUTTON, Act::SetCheck, {}, 0},
        {BS_DEFPUSHBUTTON, Act::Click, {BN_CLICKED}, 0},
        {BS_PUSHBUTTON | BS_NOTIFY,
         Act::Click,
         {BN_SETFOCUS, BN_HILITE, BN_UNHILITE, BN_CLICKED},
         0},
        {BS_CHECKBOX, Act::Click, {BN_CLICKED}, 0},
        {BS_CHECKBOX, Act::SetCheck, {}, 1},
        {BS_AUTOCHECKBOX, Act::Click, {BN_CLICKED}, 1},
        {BS_AUTOCHECKBOX, Act::Space, {BN_CLICKED}, 1},
        {BS_AUTOCHECKBOX, Act::BmClick, {BN_CLICKED}, 1},
        {BS_AUTOCHECKBOX, Act::SetCheck, {}, 1},
        {BS_3STATE, Act::Click, {BN_CLICKED}, 0},
        {BS_AUTO3STATE, Act::Space, {BN_CLICKED}, 1},
        {BS_RADIOBUTTON, Act::Click, {BN_CLICKED}, 0},
        {BS_RADIOBUTTON, Act::SetCheck, {}, 1},
        {BS_AUTORADIOBUTTON, Act::Click, {BN_CLICKED}, 1},
        {BS_AUTORADIOBUTTON, Act::BmClick, {BN_CLICKED}, 1},
        {BS_AUTOCHECKBOX | BS_PUSHLIKE, Act::Click, {BN_CLICKED}, 1},
        {BS_OWNERDRAW, Act::Click, {BN_CLICKED}, 0},
        {BS_USERBUTTON, Act::BmClick, {BN_HILITE, BN_UNHILITE, BN_CLICKED}, 0},
        // The group box lets the mouse through to what lies under it.
        {BS_GROUPBOX, Act::Click, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "style " << std::hex << c.style << " act " << static_cast<int>(c.act));
        HWND b = Make(c.style);
        PumpFor(1000);  // no double click with the previous case
        // The space key goes to the window with the focus. The focus is set before the recording
        // is cleared, so what it causes isn't taken for a result of the key.
        if (c.act == Act::Space) SetFocus(b);
        spy_->Clear();
        switch (c.act) {
            case Act::Click:
                Click(b, 5, 5);
                break;
            case Act::Space:
                Press(VK_SPACE);
                break;
            case Act::BmClick:
                SendMessageW(b, BM_CLICK, 0, 0);
                break;
            case Act::SetCheck:
                SendMessageW(b, BM_SETCHECK, BST_CHECKED, 0);
                break;
        }
        PumpUntilIdle();
        Codes codes = this->Codes(b);
        // A user button also reports each time it paints; that is not what this table checks.
        std::erase(codes, static_cast<WORD>(BN_PAINT));
        EXPECT_EQ(codes, c.codes);
        EXPECT_EQ(SendMessageW(b, BM_GETCHECK, 0, 0), c.check);
        // Whatever the kind and the action, the button must end up released and without the mouse
        // capture.
        EXPECT_EQ(SendMessageW(b, BM_GETSTATE, 0, 0) & BST_PUSHED, 0);
        EXPECT_EQ(GetCapture(), nullptr);
        // The next case creates its button at the same place, so this one must be gone.
        DestroyWindow(b);
    }
}

TEST_F(ButtonTest, DoubleClicksNotifyOnlyTheKindsThatAskForThem) {
    struct Case {
        DWORD style;
        // The codes for two quick clicks. Plain push buttons and check boxes report the second as
        // another click; radio and owner-drawn buttons, and those with BS_NOTIFY, report it as a
        // double click.
        std::vector<WORD> codes;
    } cases[] = {
        {BS_PUSHBUTTON, {BN_CLICKED, BN_CLICKED}},
        {BS_AUTOCHECKBOX, {BN_CLICKED, BN_CLICKED}},
        {BS_RADIOBUTTON, {BN_CLICKED, BN_DOUBLECLICKED}},
        {BS_OWNERDRAW, {BN_CLICKED, BN_DOUBLECLICKED}},
        {BS_PUSHBUTTON | BS_NOTIFY,
         {BN_SETFOCUS, BN_HILITE, BN_UNHILITE, BN_CLICKED, BN_DOUBLECLICKED}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        HWND b = Make(c.style);
        // Keeps the first click below from pairing with the last one of the previous case.
        PumpFor(1000);
        spy_->Clear();
        Click(b, 5, 5);
        // Short enough for the next click to count as the second half of a double click.
        PumpFor(50);
        Click(b, 5, 5);
        PumpUntilIdle();
        EXPECT_EQ(Codes(b), c.codes);
        DestroyWindow(b);
    }
}

TEST_F(ButtonTest, AutoRadioButtonsUncheckTheirGroupOnly) {
    // WS_GROUP starts a group that runs up to the next control with that style, so A, B and C
    // belong together and D stands alone.
    HWND a = Make(BS_AUTORADIOBUTTON | WS_GROUP, u"A", 10, 10, 80, 20, 1);
    HWND b = Make(BS_AUTORADIOBUTTON, u"B", 10, 35, 80, 20, 2);
    HWND c = Make(BS_AUTORADIOBUTTON, u"C", 10, 60, 80, 20, 3);
    HWND other = Make(BS_AUTORADIOBUTTON | WS_GROUP, u"D", 10, 85, 80, 20, 4);
    // Checks one button in each group, so the click on B should uncheck A and leave D as it is.
    SendMessageW(a, BM_SETCHECK, BST_CHECKED, 0);
    SendMessageW(other, BM_SETCHECK, BST_CHECKED, 0);
    Click(b, 5, 5);
    PumpUntilIdle();
    EXPECT_EQ(SendMessageW(a, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(SendMessageW(b, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageW(c, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(SendMessageW(other, BM_GETCHECK, 0, 0), BST_CHECKED);
    // Only the chosen radio button of a group is a tab stop.
    EXPECT_FALSE(GetWindowLongW(a, GWL_STYLE) & WS_TABSTOP);
    EXPECT_TRUE(GetWindowLongW(b, GWL_STYLE) & WS_TABSTOP);
    // Focus from the keyboard (not the mouse) chooses an automatic radio button.
    spy_->Clear();
    SetFocus(c);
    // There is no pump after SetFocus, so the notification must have been sent within that call.
    EXPECT_EQ(Codes(c), (std::vector<WORD>{BN_CLICKED}));
    EXPECT_EQ(SendMessageW(b, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(SendMessageW(c, BM_GETCHECK, 0, 0), BST_CHECKED);
}

TEST_F(ButtonTest, ThreeStateBoxesCycleAndOthersClampTheirCheck) {
    HWND box = Make(BS_AUTO3STATE);
    std::vector<LRESULT> seen;
    // The clicks go from unchecked to checked, indeterminate and back to unchecked.
    for (int i = 0; i < 3; ++i) {
        SendMessageW(box, BM_CLICK, 0, 0);
        seen.push_back(SendMessageW(box, BM_GETCHECK, 0, 0));
    }
    EXPECT_EQ(seen, (std::vector<LRESULT>{BST_CHECKED, BST_INDETERMINATE, BST_UNCHECKED}));
    struct Case {
        DWORD style;
        // Two-state kinds turn a larger value into checked, so both 2 and 7 come back as 1, and
        // push buttons keep no check at all.
        WPARAM set;
        LRESULT got;
    } cases[] = {
        {BS_3STATE, BST_INDETERMINATE, BST_INDETERMINATE},
        {BS_CHECKBOX, BST_INDETERMINATE, BST_CHECKED},
        {BS_RADIOBUTTON, 7, BST_CHECKED},
        {BS_DEFPUSHBUTTON, BST_CHECKED, BST_UNCHECKED},
    };
    for (const auto& c : cases) {
        HWND b = Make(c.style);
        SendMessageW(b, BM_SETCHECK, c.set, 0);
        EXPECT_EQ(SendMessageW(b, BM_GETCHECK, 0, 0), c.got) << c.style;
        // The low two bits of BM_GETSTATE repeat the check state, so both messages must agree.
        EXPECT_EQ(SendMessageW(b, BM_GETSTATE, 0, 0) & 3, c.got) << c.style;
    }
}

// Follows one press through leaving, returning and releasing outside, then a press that is
// interrupted.
TEST_F(ButtonTest, AHeldButtonKeepsTheMouseAndLetsUpOutside) {
    HWND b = Make(BS_PUSHBUTTON);
    auto pushed = [&] { return (SendMessageW(b, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0; };
    Mouse(b, WM_LBUTTONDOWN, 5, 5);
    PumpUntilIdle();
    EXPECT_EQ(GetCapture(), b);
    EXPECT_EQ(GetFocus(), b);
    EXPECT_TRUE(pushed());
    EXPECT_EQ(SendMessageW(b, BM_GETSTATE, 0, 0) & BST_FOCUS, BST_FOCUS);
    Mouse(b, WM_MOUSEMOVE, 120, 5);  // outside: up again, still captured
    PumpUntilIdle();
    EXPECT_FALSE(pushed());
    EXPECT_EQ(GetCapture(), b);
    Mouse(b, WM_MOUSEMOVE, 6, 6);  // back inside
    PumpUntilIdle();
    EXPECT_TRUE(pushed());
    // At y 60 the pointer is below the 24-pixel button, so the release ends the press without a
    // click.
    Mouse(b, WM_MOUSEMOVE, 6, 60);
    Mouse(b, WM_LBUTTONUP, 6, 60);
    PumpUntilIdle();
    EXPECT_FALSE(pushed());
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_TRUE(Codes(b).empty());
    // Losing the capture to another window lets the button up without a click.
    Mouse(b, WM_LBUTTONDOWN, 5, 5);
    PumpUntilIdle();
    // The button is told of its loss within this call, which is why the state is checked without
    // pumping. The release that follows goes to the parent, which now has the capture.
    SetCapture(parent_);
    EXPECT_FALSE(pushed());
    Mouse(b, WM_LBUTTONUP, 5, 5);
    PumpUntilIdle();
    EXPECT_TRUE(Codes(b).empty());
}

TEST_F(ButtonTest, OwnerDrawnButtonsDescribeWhatToDraw) {
    HWND b = Make(BS_OWNERDRAW, u"", 10, 10, 60, 30, 42);
    // Make has pumped already, so the first paint has asked the parent to draw.
    ASSERT_FALSE(g_drawn.empty());
    // A copy, because the steps below clear g_drawn.
    DRAWITEMSTRUCT first = g_drawn.back();
    EXPECT_EQ(first.CtlType, static_cast<UINT>(ODT_BUTTON));
    EXPECT_EQ(first.CtlID, 42u);
    EXPECT_EQ(first.itemID, 0u);
    EXPECT_EQ(first.itemAction, static_cast<UINT>(ODA_DRAWENTIRE));
    EXPECT_EQ(first.itemState, 0u);
    EXPECT_EQ(first.hwndItem, b);
    EXPECT_NE(first.hDC, nullptr);
    RECT client{0, 0, 60, 30};
    EXPECT_TRUE(EqualRect(&first.rcItem, &client));
    // The steps build on each other and must run in this order: the focus from the first still
    // shows while the button is selected, and it is gone again before the button is disabled.
    struct Step {
        std::function<void()> act;
        UINT action, state;
    } steps[] = {
        {[&] { SetFocus(b); }, ODA_FOCUS, ODS_FOCUS},
        {[&] { SendMessageW(b, BM_SETSTATE, TRUE, 0); }, ODA_SELECT, ODS_FOCUS | ODS_SELECTED},
        {[&] { SendMessageW(b, BM_SETSTATE, FALSE, 0); }, ODA_SELECT, ODS_FOCUS},
        {[&] { SetFocus(parent_); }, ODA_FOCUS, 0},
        {[&] {
             EnableWindow(b, FALSE);
             PumpUntilIdle();
         },
         ODA_DRAWENTIRE, ODS_DISABLED},
    };
    for (const auto& s : steps) {
        g_drawn.clear();
        s.act();
        // Each step causes exactly one request. All but the last ask for it directly, without a
        // pump; the disabled button is drawn with its next paint.
        ASSERT_EQ(g_drawn.size(), 1u);
        EXPECT_EQ(g_drawn[0].itemAction, s.action);
        EXPECT_EQ(g_drawn[0].itemState, s.state);
    }
}

TEST_F(ButtonTest, FramesAndMarksAreDrawnInTheSystemColours) {
    HWND push = Make(BS_PUSHBUTTON, u"", 10, 10, 60, 24, 1);
    HWND def = Make(BS_DEFPUSHBUTTON, u"", 10, 40, 60, 24, 2);
    COLORREF frame = GetSysColor(COLOR_WINDOWFRAME);
    EXPECT_EQ(PixelAt(def, 0, 0), frame);
    // Row 23 is the last of 24, so the black frame of a default button is checked at the bottom
    // edge as well as in the corner.
    EXPECT_EQ(PixelAt(def, 30, 23), frame);
    EXPECT_NE(PixelAt(push, 0, 0), frame);
    EXPECT_EQ(PixelAt(push, 30, 12), GetSysColor(COLOR_3DFACE));
    // The dialog manager moves the default with BM_SETSTYLE.
    SendMessageW(def, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    SendMessageW(push, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
    // The kind is kept in the low style bits, so BM_SETSTYLE must show up there. No pump follows,
    // so the pixel checks below also require that its redraw flag repaints at once.
    EXPECT_EQ(GetWindowLongW(push, GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
    EXPECT_NE(PixelAt(def, 0, 0), frame);
    EXPECT_EQ(PixelAt(push, 0, 0), frame);
    EXPECT_EQ(SendMessageW(push, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_DEFPUSHBUTTON);

    // The check mark crosses the middle of the 13-pixel box at the left, vertically centred.
    HWND box = Make(BS_CHECKBOX, u"", 10, 70, 80, 21, 3);
    // (21 - 13) / 2 = 4 lines lie above the box, so its middle is at y 10, 6 lines further down.
    int top = (21 - 13) / 2;
    EXPECT_EQ(PixelAt(box, 6, top + 6), GetSysColor(COLOR_WINDOW));
    SendMessageW(box, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_EQ(PixelAt(box, 6, top + 6), GetSysColor(COLOR_WINDOWTEXT));
    // Colours follow the system table.
    INT index = COLOR_WINDOWTEXT;
    COLORREF green = RGB(0, 160, 0);
    SetSysColors(1, &index, &green);
    InvalidateRect(box, nullptr, TRUE);
    PumpUntilIdle();
    EXPECT_EQ(PixelAt(box, 6, top + 6), green);
}

// Checks which colour message each kind sends to its parent when it paints.
TEST_F(ButtonTest, ParentsChooseColoursBeforePainting) {
    HWND push = Make(BS_PUSHBUTTON, u"P", 10, 10, 60, 24, 1);
    HWND check = Make(BS_AUTOCHECKBOX, u"C", 10, 40, 60, 24, 2);
    HWND group = Make(BS_GROUPBOX, u"G", 100, 10, 100, 80, 3);
    for (auto [ctl, expected] :
         {std::pair{push, WM_CTLCOLORBTN}, std::pair{check, WM_CTLCOLORSTATIC},
          std::pair{group, WM_CTLCOLORSTATIC}}) {
        spy_->Clear();
        InvalidateRect(ctl, nullptr, TRUE);
        // Paints at once, so the spy holds the messages of this one paint and must show a single
        // colour request.
        UpdateWindow(ctl);
        auto ids = spy_->Ids({WM_CTLCOLORBTN, WM_CTLCOLORSTATIC});
        EXPECT_EQ(ids, std::vector<UINT>{static_cast<UINT>(expected)});
    }
}

TEST_F(ButtonTest, DialogCodesFontAndImages) {
    struct Case {
        // What the dialog manager learns from WM_GETDLGCODE: which button can be the default,
        // which are radio buttons, and that a group box counts as static text.
        DWORD style;
        LRESULT code;
    } cases[] = {
        {BS_PUSHBUTTON, DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON},
        {BS_DEFPUSHBUTTON, DLGC_BUTTON | DLGC_DEFPUSHBUTTON},
        {BS_AUTOCHECKBOX, DLGC_BUTTON},
        {BS_RADIOBUTTON, DLGC_BUTTON | DLGC_RADIOBUTTON},
        {BS_AUTORADIOBUTTON, DLGC_BUTTON | DLGC_RADIOBUTTON},
        {BS_GROUPBOX, DLGC_STATIC},
        {BS_OWNERDRAW, DLGC_BUTTON},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SendMessageW(Make(c.style), WM_GETDLGCODE, 0, 0), c.code) << c.style;

    HWND b = Make(BS_PUSHBUTTON | BS_ICON);
    // A button that was never given a font reports 0.
    EXPECT_EQ(SendMessageW(b, WM_GETFONT, 0, 0), 0);
    HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    SendMessageW(b, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(b, WM_GETFONT, 0, 0)), font);

    HICON icon = LoadIconW(nullptr, MAKEINTRESOURCEW(32513));  // red
    // BM_SETIMAGE returns the image it replaces, so the first call gives 0.
    EXPECT_EQ(SendMessageW(b, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon)), 0);
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(b, BM_GETIMAGE, IMAGE_ICON, 0)), icon);
    // Asking for another type than the one set gives 0, not the icon's handle.
    EXPECT_EQ(SendMessageW(b, BM_GETIMAGE, IMAGE_BITMAP, 0), 0);
    EXPECT_EQ(SendMessageW(b, BM_SETIMAGE, 7, 0), 0);
    // The icon is centred: its middle is in the middle of the 80x24 button.
    PumpUntilIdle();
    EXPECT_EQ(PixelAt(b, 40, 12), RGB(255, 0, 0));
}

TEST_F(ButtonTest, AGroupBoxLetsClicksThroughToTheButtonsInsideIt) {
    // Created first, the group box lies above the radio buttons it frames.
    HWND group = Make(BS_GROUPBOX, u"Choice", 5, 5, 200, 100, 1);
    // The radio button lies wholly within the group box, so the click at (5,5), which is (20,35)
    // in the parent, falls on both.
    HWND radio = Make(BS_AUTORADIOBUTTON | WS_GROUP, u"One", 15, 30, 100, 20, 2);
    // GW_CHILD gives the topmost child, which proves that the group box really is above the radio
    // button when the click arrives.
    EXPECT_EQ(GetWindow(parent_, GW_CHILD), group);
    Click(radio, 5, 5);
    PumpUntilIdle();
    EXPECT_EQ(Codes(radio), (std::vector<WORD>{BN_CLICKED}));
    EXPECT_EQ(SendMessageW(radio, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_TRUE(Codes(group).empty());
}
