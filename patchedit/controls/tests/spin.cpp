// The spin control and its numeric edit driven by injected mouse and keyboard input: arrow
// steps, the character filter, Return commits, clamping and the parent's formatting.
#include <afxwin.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "spinctrl.h"
#include "zel/testing.h"

namespace {

using zel::user::testing::Click;
using zel::user::testing::Key;
using zel::user::testing::Press;
using zel::user::testing::PumpUntilIdle;

// The page the spin reports to: it shows values as "v<value>", parses "v<number>", and keeps
// every WM_SPIN_CHANGED.
class CPage : public CWnd {
  public:
    // Values in order of arrival, so tests can check both how many notifications came and what
    // they carried.
    std::vector<int> changed;
    // One message serves both directions: SPIN_FORMAT turns value into text, and any other kind
    // parses text into value. The leading "v" is optional when parsing, so "v7" gives 7 and a
    // typed "42" gives 42.
    afx_msg LRESULT OnSpinFormat(WPARAM, LPARAM l) {
        SpinText* t = reinterpret_cast<SpinText*>(l);
        if (t->kind == SPIN_FORMAT)
            t->text.Format("v%d", t->value);
        else
            t->value = atoi(t->text.GetString() + (t->text.Left(1) == "v" ? 1 : 0));
        return 0;
    }
    afx_msg LRESULT OnSpinChanged(WPARAM, LPARAM l) {
        changed.push_back(static_cast<int>(l));
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CPage, CWnd)
ON_MESSAGE(WM_SPIN_FORMAT, OnSpinFormat)
ON_MESSAGE(WM_SPIN_CHANGED, OnSpinChanged)
END_MESSAGE_MAP()

class ZeleditSpin : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(page.CreateEx(0, nullptr, "Page", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200,
                                  nullptr, nullptr));
        Make(true);
    }
    // Destroying the page also destroys its child windows. The check covers a SetUp that failed
    // before the page existed.
    void TearDown() override {
        if (page.m_hWnd) page.DestroyWindow();
    }
    // The edit must be created before the up-down control, because UDS_AUTOBUDDY takes the window
    // before it in z-order as the buddy. The spin object then subclasses the finished control, and
    // the last assertion proves that it found the edit, or none.
    void Make(bool withBuddy) {
        if (withBuddy)
            CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, 10,
                            10, 100, 24, page.m_hWnd, reinterpret_cast<HMENU>(100), nullptr,
                            nullptr);
        HWND updown = CreateWindowExA(
            0, UPDOWN_CLASSA, "",
            WS_CHILD | WS_VISIBLE | UDS_ALIGNRIGHT | (withBuddy ? UDS_AUTOBUDDY : 0), 120, 10, 16,
            24, page.m_hWnd, reinterpret_cast<HMENU>(101), nullptr, nullptr);
        ASSERT_TRUE(updown);
        ASSERT_TRUE(spin.SubclassDlgItem(101, &page));
        ASSERT_EQ(spin.m_buddy != nullptr, withBuddy);
    }
    std::string Buddy() {
        char text[64] = {};
        GetWindowTextA(GetDlgItem(page.m_hWnd, 100), text, sizeof text);
        return text;
    }
    void Arrow(bool up) {
        RECT rc;
        GetClientRect(spin.m_hWnd, &rc);
        // The up arrow is the upper half of the control and the down arrow the lower, so the click
        // lands a few pixels inside the top or bottom edge.
        Click(spin.m_hWnd, rc.right / 2, up ? 2 : rc.bottom - 3);
        PumpUntilIdle();
    }
    void Type(const char* keys) {
        for (const char* k = keys; *k; ++k) {
            // Digits and capital letters have virtual key codes equal to their ASCII codes, but
            // the minus and the point do not, so these two go through the numeric keypad keys.
            UINT vk = *k == '-'   ? VK_SUBTRACT
                      : *k == '.' ? VK_DECIMAL
                                  : static_cast<UINT>(toupper(*k));
            Press(vk);
        }
        PumpUntilIdle();
    }
    void Focus() {
        ::SetFocus(GetDlgItem(page.m_hWnd, 100));
        PumpUntilIdle();
    }

    // Members are destroyed in reverse order, spin before page, but TearDown has destroyed both
    // windows by then.
    CPage page;
    VSpinCtrl spin;
};

TEST_F(ZeleditSpin, ArrowsStepThroughTheParentsFormatAndModifiersMultiply) {
    spin.SetRange(-50, 50, false);
    spin.SetPos(10, false);
    EXPECT_EQ(Buddy(), "v10");
    Arrow(true);
    EXPECT_EQ(spin.GetPos(), 11);
    // Both modifiers stay down while Arrow clicks and pumps, and together make the step 4: 11 - 4
    // = 7.
    Key(VK_CONTROL, true);
    Key(VK_SHIFT, true);
    Arrow(false);
    Key(VK_SHIFT, false);
    Key(VK_CONTROL, false);
    PumpUntilIdle();
    EXPECT_EQ(spin.GetPos(), 7);
    EXPECT_EQ(Buddy(), "v7");
    EXPECT_EQ(page.changed, (std::vector<int>{10, 11, 7}));
    // The system control's own position never moves.
    EXPECT_EQ(static_cast<int>(::SendMessage(spin.m_hWnd, UDM_GETPOS32, 0, 0)), 0);
}

TEST_F(ZeleditSpin, TypedCharactersAreFiltered) {
    spin.SetStyle(true, false, true);
    spin.SetRange(-500, 500, false);
    spin.SetPos(0, true);
    // Injected keys go to the focused window, so the edit needs the focus before Type.
    Focus();
    SetWindowTextA(GetDlgItem(page.m_hWnd, 100), "");
    Type("-");
    EXPECT_EQ(Buddy(), "-");
    // The letter, the point and the second minus are dropped, which leaves "-42".
    Type("4x.2-");
    EXPECT_EQ(Buddy(), "-42");
}

TEST_F(ZeleditSpin, ReturnCommitsAndClampsToTheRange) {
    spin.SetStyle(false, false, true);
    spin.SetRange(0, 100, false);
    spin.SetPos(100, false);
    // Drops the notification from the SetPos above, so that the list holds only what Return
    // causes.
    page.changed.clear();
    Focus();
    SetWindowTextA(GetDlgItem(page.m_hWnd, 100), "");
    Type("250");
    EXPECT_EQ(spin.GetPos(), 100);  // typing alone changes only the text
    Press(VK_RETURN);
    PumpUntilIdle();
    EXPECT_EQ(Buddy(), "100");
    EXPECT_EQ(page.changed, (std::vector<int>{100}));  // notified although unchanged
    // Eleven nines read as the 32-bit limit, clamped into the range.
    SetWindowTextA(GetDlgItem(page.m_hWnd, 100), "");
    Type("99999999999");
    Press(VK_RETURN);
    PumpUntilIdle();
    EXPECT_EQ(Buddy(), "100");
    // A value inside the range is taken on focus loss.
    SetWindowTextA(GetDlgItem(page.m_hWnd, 100), "");
    Type("42");
    ::SetFocus(page.m_hWnd);
    // Leaving the edit commits the text without Return, once the pump has run the focus change.
    PumpUntilIdle();
    EXPECT_EQ(spin.GetPos(), 42);
    EXPECT_EQ(page.changed.back(), 42);
}

// Setting 5 again is silent while the edit has text, but an emptied edit brings a notification for
// the same position. Passing true as the second argument brings one more.
TEST_F(ZeleditSpin, SetPosNotifiesOnlyOnChangeOrEmptyBuddy) {
    spin.SetPos(5, false);
    page.changed.clear();
    spin.SetPos(5, false);
    EXPECT_TRUE(page.changed.empty());
    SetWindowTextA(GetDlgItem(page.m_hWnd, 100), "");
    spin.SetPos(5, false);
    EXPECT_EQ(page.changed, (std::vector<int>{5}));
    spin.SetPos(5, true);
    EXPECT_EQ(page.changed.size(), 2u);
}

TEST_F(ZeleditSpin, WithoutBuddyTheValueChangesSilently) {
    // The old control goes first and detaches the spin object, which Make can then attach to a new
    // window with the same id.
    spin.DestroyWindow();
    DestroyWindow(GetDlgItem(page.m_hWnd, 100));
    Make(false);
    spin.SetRange(0, 10, true);
    spin.SetPos(3, false);
    Arrow(true);
    EXPECT_EQ(spin.GetPos(), 4);
    // The list is not cleared in this test, so neither SetPos nor the arrow may have sent
    // anything.
    EXPECT_TRUE(page.changed.empty());
}

}  // namespace
