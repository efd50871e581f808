/*
 * Drives property sheets and common controls through real windows and checks what the pages and
 * controls hold afterwards. A modal sheet blocks its test inside DoModal, so the test's steps run
 * from a handler called for each modal window. That handler tells the sheet from the message boxes
 * raised over it, and records and dismisses the boxes. Pages write to one shared log, which is
 * emptied before each test, so the order of activation and applying can be compared.
 */
#include <afxcmn.h>
#include <afxdlgs.h>
#include <gtest/gtest.h>

#include "zel/testing_gtest.h"

namespace {

using zel::user::testing::SetModalHandler;

std::vector<std::string> g_log;

class CLevelPage : public CPropertyPage {
  public:
    CLevelPage() : CPropertyPage(400) {}
    int level = 10;
    // The range check must directly follow the transfer of the same control, because a failure
    // returns the focus to the control last exchanged. Typing 500 exceeds 127, so a message box
    // appears and the exchange is abandoned.
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Text(pDX, 401, level);
        DDV_MinMaxInt(pDX, level, 0, 127);
    }
    BOOL OnApply() override {
        // The level is logged as already copied from the control, before the base class completes
        // the apply.
        g_log.push_back("level: apply " + std::to_string(level));
        return CPropertyPage::OnApply();
    }
};

class CNamePage : public CPropertyPage {
  public:
    CNamePage() : CPropertyPage(410) {}
    CString name = "Piano";
    BOOL OnSetActive() override {
        g_log.push_back("name: active");
        return CPropertyPage::OnSetActive();
    }
    void DoDataExchange(CDataExchange* pDX) override { DDX_Text(pDX, 411, name); }
};

class MfcPropertySheets : public ::testing::Test {
  protected:
    // A modal window that a test didn't prepare for counts as a failure; HandleBoxes replaces this
    // handler.
    void SetUp() override {
        zel::user::testing::FailOnUnexpectedModals();
        g_log.clear();
    }
    // The handler captures the fixture, so it must be gone before the fixture is destroyed.
    void TearDown() override { SetModalHandler(nullptr); }
    std::vector<std::string> boxes_;
    void HandleBoxes(const std::function<void(HWND)>& sheet) {
        // The callback is captured by value, since the handler runs after HandleBoxes has
        // returned.
        SetModalHandler([this, sheet](HWND h) {
            // The permanent lookup returns null for windows without a CWnd object of their own,
            // such as message boxes, so those fall through to be recorded.
            if (CWnd::FromHandlePermanent(h) && dynamic_cast<CPropertySheet*>(CWnd::FromHandlePermanent(h))) {
                sheet(h);
                return;
            }
            WCHAR text[256] = {};
            // Control 0xFFFF is the text of a message box.
            GetDlgItemTextW(h, 0xFFFF, text, 256);
            boxes_.push_back(CStringA(text).GetString());
            // Answering OK ends the box's own modal loop; otherwise the code that raised it would
            // never continue.
            SendMessageW(h, WM_COMMAND, IDOK, 0);
        });
    }
};

TEST_F(MfcPropertySheets, AModalSheetVetoesABadPageAndAppliesOnOk) {
    CLevelPage level;
    CNamePage name;
    CPropertySheet sheet("Patch");
    sheet.AddPage(&level);
    sheet.AddPage(&name);
    HandleBoxes([&](HWND h) {
        EXPECT_EQ(CWnd::FromHandlePermanent(h), &sheet);
        EXPECT_EQ(sheet.GetActiveIndex(), 0);
        ASSERT_NE(level.m_hWnd, nullptr);
        char text[16] = {};
        GetDlgItemTextA(level.m_hWnd, 401, text, 16);
        EXPECT_STREQ(text, "10");
        SetDlgItemTextA(level.m_hWnd, 401, "500");
        // The failed check raises its box inside this call, so the handler is entered again and
        // dismisses it before FALSE comes back.
        EXPECT_FALSE(sheet.SetActivePage(1));  // the level page keeps the focus
        EXPECT_EQ(sheet.GetActiveIndex(), 0);
        SetDlgItemTextA(level.m_hWnd, 401, "100");
        EXPECT_TRUE(sheet.SetActivePage(&name));
        EXPECT_EQ(sheet.GetActivePage(), &name);
        SetDlgItemTextA(name.m_hWnd, 411, "Strings");
        sheet.PressButton(PSBTN_OK);
    });
    EXPECT_EQ(sheet.DoModal(), IDOK);
    EXPECT_EQ(boxes_, std::vector<std::string>{"Please enter an integer between 0 and 127."});
    EXPECT_EQ(level.level, 100);
    EXPECT_STREQ(name.name, "Strings");
    // The name page appears once because the refused switch never activated it.
    EXPECT_EQ(g_log, (std::vector<std::string>{"name: active", "level: apply 100"}));
    EXPECT_EQ(sheet.m_hWnd, nullptr);
}

TEST_F(MfcPropertySheets, ACancelledSheetKeepsTheMembers) {
    CLevelPage level;
    CPropertySheet sheet("Patch");
    sheet.AddPage(&level);
    HandleBoxes([&](HWND) {
        SetDlgItemTextA(level.m_hWnd, 401, "99");
        // Cancelling skips the copy from controls to members, so the typed 99 is lost and the
        // level stays 10.
        sheet.PressButton(PSBTN_CANCEL);
    });
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    EXPECT_EQ(level.level, 10);
}

// The patch editor's layout: a sheet nested as a child control of its main dialog, pages
// added and removed while it shows.
TEST_F(MfcPropertySheets, ASheetNestsInADialogAndTakesPagesWhileShowing) {
    CDialog host;
    ASSERT_TRUE(host.Create(420));
    CLevelPage level;
    CNamePage name;
    CPropertySheet sheet;
    sheet.AddPage(&level);
    ASSERT_TRUE(sheet.Create(&host, WS_CHILD | WS_VISIBLE | WS_TABSTOP, WS_EX_CONTROLPARENT));
    EXPECT_EQ(::GetParent(sheet.m_hWnd), host.m_hWnd);
    EXPECT_TRUE(sheet.GetStyle() & WS_CHILD);
    EXPECT_FALSE(sheet.GetStyle() & WS_CAPTION);
    sheet.AddPage(&name);
    EXPECT_EQ(sheet.GetPageCount(), 2);
    EXPECT_TRUE(sheet.SetActivePage(1));
    EXPECT_EQ(sheet.GetActivePage(), &name);
    // Removing page 0 moves the name page from index 1 to 0 while it stays active.
    sheet.RemovePage(&level);
    EXPECT_EQ(sheet.GetPageCount(), 1);
    EXPECT_EQ(sheet.GetPageIndex(&name), 0);
    EXPECT_EQ(sheet.GetActivePage(), &name);
    sheet.DestroyWindow();
    host.DestroyWindow();
}

TEST_F(MfcPropertySheets, CommonControlWrappersDriveTheirControls) {
    CDialog host;
    ASSERT_TRUE(host.Create(420));
    CSpinButtonCtrl spin;
    CSliderCtrl slider;
    CProgressCtrl progress;
    ASSERT_TRUE(spin.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 16, 20), &host, 501));
    ASSERT_TRUE(slider.Create(WS_CHILD | WS_VISIBLE, CRect(20, 0, 120, 20), &host, 502));
    ASSERT_TRUE(progress.Create(WS_CHILD | WS_VISIBLE, CRect(0, 30, 120, 40), &host, 503));
    spin.SetRange(0, 128);
    // Positions beyond the range are clamped: 200 becomes 128 here, and 25 becomes 20 on the
    // slider.
    spin.SetPos(200);
    EXPECT_EQ(spin.GetPos(), 128);
    int lo = -1, hi = -1;
    spin.GetRange(lo, hi);
    EXPECT_EQ(std::make_pair(lo, hi), std::make_pair(0, 128));
    slider.SetRange(0, 20);
    slider.SetPos(25);
    EXPECT_EQ(slider.GetPos(), 20);
    progress.SetRange32(0, 10);
    progress.SetStep(3);
    // One step of 3 from the starting position 0 gives 3.
    progress.StepIt();
    EXPECT_EQ(progress.GetPos(), 3);
    host.DestroyWindow();
}

}  // namespace
