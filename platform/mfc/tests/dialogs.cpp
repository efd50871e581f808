/*
 * Runs MFC dialogs and checks data exchange, validation, command routing and lifetime. A test that
 * opens a modal dialog first installs a handler, which gets the window handle while DoModal is
 * still running, works the controls by messages and ends the dialog with IDOK or IDCANCEL. The
 * expectations after DoModal then look at the C++ object that the exchange has filled. The
 * handlers capture locals of the test by reference, so the fixture removes them in TearDown. A
 * command the dialog does not handle ends in theApp, which writes to g_log.
 */
#include <afxwin.h>
#include <gtest/gtest.h>

#include "zel/testing_gtest.h"

namespace {

using zel::user::testing::SetModalHandler;

std::vector<std::string> g_log;

class CTestApp : public CWinApp {
  public:
    afx_msg void OnPlay() { g_log.push_back("app: play"); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CTestApp, CWinApp)
    ON_COMMAND(140, OnPlay)
END_MESSAGE_MAP()
CTestApp theApp;

class CExchangeDlg : public CDialog {
  public:
    CExchangeDlg() : CDialog(100) {}
    int level = 64;
    CString name = "Piano";
    int loud = 1;
    int rate = 2;
    int source = 1;
    // CDialog::OnInitDialog already runs DoDataExchange, at a time when combo box 130 is still
    // empty, so the exchange of source has to wait until this is set.
    bool inited = false;

    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        auto* combo = static_cast<CComboBox*>(GetDlgItem(130));
        combo->AddString("ROM");
        combo->AddString("RAM");
        // The first exchange skipped the combo box, so the selection is made by hand; source 1
        // shows RAM.
        combo->SetCurSel(source);
        inited = true;
        return TRUE;
    }
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Text(pDX, 101, level);
        // Has to follow the DDX call of the same control directly, because a failed check puts the
        // focus on the control exchanged last.
        DDV_MinMaxInt(pDX, level, 0, 128);
        DDX_Text(pDX, 102, name);
        DDV_MaxChars(pDX, name, 8);
        DDX_Check(pDX, 103, loud);
        // 111 is the first button of the group and rate counts from zero, so 2 means button 113
        // and 0 means button 111.
        DDX_Radio(pDX, 111, rate);
        if (inited) DDX_CBIndex(pDX, 130, source);
    }
};

std::string Text(HWND h, int id) {
    char text[256] = {};
    GetDlgItemTextA(h, id, text, 256);
    return text;
}

class MfcDialogs : public ::testing::Test {
  protected:
    void SetUp() override {
        zel::user::testing::FailOnUnexpectedModals();
        g_log.clear();
    }
    void TearDown() override { SetModalHandler(nullptr); }
};

TEST_F(MfcDialogs, ValuesGoIntoTheControlsAndComeBackOnOk) {
    CExchangeDlg dlg;
    std::vector<std::string> shown;
    SetModalHandler([&](HWND h) {
        shown = {Text(h, 101), Text(h, 102), std::to_string(IsDlgButtonChecked(h, 103)),
                 std::to_string(IsDlgButtonChecked(h, 113))};
        // The permanent map must hold this very object, not a temporary wrapper made for the
        // handle.
        EXPECT_EQ(CWnd::FromHandlePermanent(h), &dlg);
        // The blanks around the number are accepted; level comes back as 100.
        SetDlgItemTextA(h, 101, " 100 ");
        SetDlgItemTextA(h, 102, "Strings");
        CheckDlgButton(h, 103, BST_UNCHECKED);
        CheckRadioButton(h, 111, 113, 111);
        SendDlgItemMessageA(h, 130, CB_SETCURSEL, 0, 0);
        SendMessageA(h, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(shown, (std::vector<std::string>{"64", "Piano", "1", "1"}));
    EXPECT_EQ(dlg.level, 100);
    EXPECT_STREQ(dlg.name, "Strings");
    EXPECT_EQ(dlg.loud, 0);
    EXPECT_EQ(dlg.rate, 0);
    EXPECT_EQ(dlg.source, 0);
    EXPECT_EQ(dlg.m_hWnd, nullptr);
}

TEST_F(MfcDialogs, BadValuesAreReportedAndTheFocusGoesBackToTheirField) {
    struct Case {
        int field;
        const char* text;
        const char* message;
        bool parses;  // a number that parses is stored before its range is checked
    } cases[] = {
        {101, "12x", "Please enter an integer.", false},
        {101, "", "Please enter an integer.", false},
        {101, "200", "Please enter an integer between 0 and 128.", true},
        {101, "-1", "Please enter an integer between 0 and 128.", true},
        {102, "Orchestra", "Please enter no more than 8 characters.", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CExchangeDlg dlg;
        std::vector<std::string> boxes;
        HWND focusAfter = nullptr, field = nullptr;
        // Runs for the dialog and again, nested inside the IDOK message below, for the box that
        // reports the bad value. Only the dialog has a control 101, which tells the two apart.
        SetModalHandler([&](HWND h) {
            if (!GetDlgItem(h, 101)) {  // the message box
                WCHAR text[256] = {};
                // 0xFFFF is the id of the control that holds the text of a message box.
                GetDlgItemTextW(h, 0xFFFF, text, 256);
                boxes.push_back(CStringA(text).GetString());
                SendMessageW(h, WM_COMMAND, IDOK, 0);
                return;
            }
            field = GetDlgItem(h, c.field);
            SetDlgItemTextA(h, c.field, c.text);
            // The box is opened and answered inside this call, so the focus can be read right
            // after it.
            SendMessageA(h, WM_COMMAND, IDOK, 0);
            focusAfter = GetFocus();
            EXPECT_TRUE(IsWindow(h));  // still open
            SendMessageA(h, WM_COMMAND, IDCANCEL, 0);
        });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_EQ(boxes, std::vector<std::string>{c.message});
        EXPECT_EQ(focusAfter, field);
        // Text that is no number leaves the initial 64 in place; 200 or -1 would already have
        // replaced it.
        if (!c.parses) {
            EXPECT_EQ(dlg.level, 64);
        }
    }
}

TEST_F(MfcDialogs, ACommandNobodyInTheDialogHandlesGoesToTheApplication) {
    CExchangeDlg dlg;
    SetModalHandler([&](HWND h) {
        // CExchangeDlg has no message map of its own, so the click travels on to CTestApp::OnPlay.
        SendDlgItemMessageA(h, 140, BM_CLICK, 0, 0);
        SendMessageA(h, WM_COMMAND, IDCANCEL, 0);
    });
    dlg.DoModal();
    EXPECT_EQ(g_log, std::vector<std::string>{"app: play"});
}

TEST_F(MfcDialogs, AMissingTemplateFailsTheDialog) {
    CDialog missing(999);
    // -1 differs from both IDOK and IDCANCEL, so a caller can tell a failed start from a cancelled
    // dialog.
    EXPECT_EQ(missing.DoModal(), -1);
    EXPECT_FALSE(missing.Create(999));
}

TEST_F(MfcDialogs, ModelessDialogsLiveUntilDestroyed) {
    CExchangeDlg dlg;
    ASSERT_TRUE(dlg.Create(100));
    EXPECT_TRUE(dlg.inited);
    EXPECT_EQ(Text(dlg.m_hWnd, 101), "64");
    // Copied first, because destroying the window clears m_hWnd in the object.
    HWND h = dlg.m_hWnd;
    dlg.DestroyWindow();
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(dlg.m_hWnd, nullptr);
}

}  // namespace
