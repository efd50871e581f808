// ChooseColor answered as a user does: a basic colour clicked, a colour typed and added to the
// caller's custom colours, a hook that sets the colour and refuses OK once.
#include <cderr.h>
#include <commdlg.h>
#include <gtest/gtest.h>

#include "zel/testing.h"

using zel::user::testing::Click;
using zel::user::testing::PumpUntilIdle;
using zel::user::testing::SetModalHandler;

namespace {

// Control ids of the colour dialog; a basic colour's id is kBasic plus its index.
constexpr int kRed = 706, kGreen = 707, kBlue = 708, kAdd = 712, kMix = 719, kBasic = 0x1000;

// Each test gets its own record and sixteen custom colours, all black (0) until the test or the
// dialog changes them.
struct ChooseColorTest : ::testing::Test {
    COLORREF custom[16] = {};
    CHOOSECOLORW cc{};
    void SetUp() override {
        cc.lStructSize = sizeof cc;
        cc.lpCustColors = custom;
    }
    // Handlers may hold references to a test's locals, so none may outlive the test.
    void TearDown() override { SetModalHandler(nullptr); }
};

// The pump lets the click's messages take effect before the caller reads any control. A failed
// ASSERT leaves only this helper, not the test that called it.
void Press(HWND dlg, int id) {
    HWND b = GetDlgItem(dlg, id);
    ASSERT_TRUE(b);
    Click(b, 3, 3);
    PumpUntilIdle();
}

TEST_F(ChooseColorTest, AClickedBasicColourIsTheAnswer) {
    cc.Flags = CC_RGBINIT | CC_PREVENTFULLOPEN;
    cc.rgbResult = RGB(1, 2, 3);
    SetModalHandler([](HWND dlg) {
        // CC_PREVENTFULLOPEN disables the button that opens the right half. The number fields
        // there are hidden but still filled, so blue reads 3 from rgbResult.
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, kMix)));
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(dlg, kRed)));
        EXPECT_EQ(GetDlgItemInt(dlg, kBlue, nullptr, FALSE), 3u);
        Press(dlg, kBasic + 8);  // the basic red
        SendMessageW(dlg, WM_COMMAND, IDOK, 0);
    });
    ASSERT_TRUE(ChooseColorW(&cc));
    EXPECT_EQ(cc.rgbResult, RGB(255, 0, 0));
}

TEST_F(ChooseColorTest, TypedColoursGoToTheCallersCustomColours) {
    custom[0] = RGB(9, 9, 9);
    SetModalHandler([](HWND dlg) {
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(dlg, kRed)));
        Press(dlg, kMix);
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(dlg, kRed)));
        SetDlgItemInt(dlg, kRed, 10, FALSE);
        SetDlgItemInt(dlg, kGreen, 20, FALSE);
        SetDlgItemInt(dlg, kBlue, 300, FALSE);  // beyond a byte: the most there is
        Press(dlg, kAdd);
        SendMessageW(dlg, WM_COMMAND, IDOK, 0);
    });
    ASSERT_TRUE(ChooseColorW(&cc));
    EXPECT_EQ(cc.rgbResult, RGB(10, 20, 255));
    // Adding replaces the first custom colour, 9, 9, 9, in the caller's own array and leaves the
    // second at 0. Blue was typed as 300 and comes back as 255.
    EXPECT_EQ(custom[0], RGB(10, 20, 255));
    EXPECT_EQ(custom[1], 0u);
}

UINT_PTR CALLBACK Hook(HWND dlg, UINT msg, WPARAM, LPARAM lp) {
    static int refusals;
    if (msg == WM_INITDIALOG) {
        // The counter is static, so it is set anew for each dialog the hook serves.
        refusals = 1;
        EXPECT_EQ(reinterpret_cast<CHOOSECOLORW*>(lp)->lCustData, 77);
        // Sent while the dialog is being set up, so its fields already show 4, 5, 6 when the modal
        // handler runs.
        SendMessageW(dlg, RegisterWindowMessageW(SETRGBSTRINGW), 0, RGB(4, 5, 6));
        return TRUE;
    }
    // A nonzero answer to this message keeps the dialog open. The first OK finds refusals at 1 and
    // is refused; the second finds 0 and goes through.
    if (msg == RegisterWindowMessageW(COLOROKSTRINGW)) return refusals-- > 0;
    return FALSE;
}

TEST_F(ChooseColorTest, AHookSetsTheColourAndMayRefuseOk) {
    cc.Flags = CC_ENABLEHOOK | CC_FULLOPEN;
    cc.lpfnHook = Hook;
    cc.lCustData = 77;
    bool openAfterFirstOk = false;
    SetModalHandler([&](HWND dlg) {
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(dlg, kGreen)));
        EXPECT_EQ(GetDlgItemInt(dlg, kGreen, nullptr, FALSE), 5u);
        SendMessageW(dlg, WM_COMMAND, IDOK, 0);
        // Taken between the two OKs, when only the hook's refusal can have kept the dialog open.
        openAfterFirstOk = IsWindowEnabled(GetDlgItem(dlg, IDOK)) && IsWindow(dlg);
        SendMessageW(dlg, WM_COMMAND, IDOK, 0);
    });
    ASSERT_TRUE(ChooseColorW(&cc));
    EXPECT_TRUE(openAfterFirstOk);
    EXPECT_EQ(cc.rgbResult, RGB(4, 5, 6));
}

TEST_F(ChooseColorTest, CancelAndBadRecords) {
    cc.rgbResult = RGB(7, 7, 7);
    SetModalHandler([](HWND dlg) { SendMessageW(dlg, WM_COMMAND, IDCANCEL, 0); });
    EXPECT_FALSE(ChooseColorW(&cc));
    // A cancel also returns FALSE; only the error code, 0 here, sets it apart from the failures
    // below.
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_EQ(cc.rgbResult, RGB(7, 7, 7));
    cc.lStructSize = 8;
    EXPECT_FALSE(ChooseColorW(&cc));
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_STRUCTSIZE));
    // The size is put right again so that the missing custom colours are the only thing left to
    // fail on.
    cc.lStructSize = sizeof cc;
    cc.lpCustColors = nullptr;
    EXPECT_FALSE(ChooseColorW(&cc));
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_INITIALIZATION));
}

}  // namespace
