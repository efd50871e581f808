/*
 * Checks CFileDialog and two classes derived from it: a child template with its own data exchange,
 * refused names, multiple selection and the help command. The modal handler plays the user while
 * DoModal runs, typing names and pressing buttons through the fd helpers, and the results are read
 * from the dialog object afterwards. In CWaveSaveDialog the OK button leads to OnFileNameOK, which
 * either keeps the dialog open or brings the child's controls into the members before it ends.
 */
#include <afxdlgs.h>
#include <gtest/gtest.h>

#include "zel/filedialog_testing.h"
#include "zel/testing_gtest.h"

namespace {

namespace fd = zel::comdlg::testing;
using zel::user::testing::SetModalHandler;

// A save dialog with a child template of its own, refusing names that contain "bad".
class CWaveSaveDialog : public CFileDialog {
  public:
    CWaveSaveDialog() : CFileDialog(FALSE, "wvt", nullptr, OFN_HIDEREADONLY, "Waves (*.wvt)|*.wvt|All (*.*)|*.*||") {
        // The flag makes the dialog look at the template name, so the two belong together. Both
        // have to be set before DoModal, because the child dialog is created while the file dialog
        // opens.
        m_ofn.Flags |= OFN_ENABLETEMPLATE;
        m_ofn.lpTemplateName = MAKEINTRESOURCEA(430);
        m_ofn.lpstrInitialDir = "C:\\";
    }
    int stereo = 1;
    std::vector<std::string> refused;
    void DoDataExchange(CDataExchange* pDX) override { DDX_Check(pDX, 1200, stereo); }
    // The result reads the other way round than the name suggests: TRUE keeps the dialog open,
    // FALSE accepts the name.
    BOOL OnFileNameOK() override {
        CStringA path(GetPathName());
        // Find returns -1 when there is no match, so position 0 counts as a hit too.
        if (path.Find("bad") >= 0) {
            refused.push_back(path.GetString());
            return TRUE;
        }
        // Copies the check box into stereo while the child window still exists. If the exchange
        // fails, UpdateData returns FALSE, which turns into TRUE here and keeps the dialog open.
        return !UpdateData(TRUE);
    }
};

class MfcFileDialogs : public ::testing::Test {
  protected:
    void SetUp() override { zel::user::testing::FailOnUnexpectedModals(); }
    void TearDown() override { SetModalHandler(nullptr); }
};

TEST_F(MfcFileDialogs, AChildTemplateAndHookBelongToTheObject) {
    CWaveSaveDialog dlg;
    SetModalHandler([&](HWND h) {
        ASSERT_TRUE(fd::IsFileDialog(h));
        ASSERT_NE(dlg.m_hWnd, nullptr);  // the child dialog is attached
        EXPECT_EQ(::GetParent(dlg.m_hWnd), h);
        EXPECT_EQ(::IsDlgButtonChecked(dlg.m_hWnd, 1200), BST_CHECKED);
        ::CheckDlgButton(dlg.m_hWnd, 1200, BST_UNCHECKED);
        fd::TypeFileName(h, u"bad take");
        fd::PressOk(h);
        EXPECT_FALSE(fd::FileDialogEnded(h));  // refused by the object
        // The refused dialog is still usable within the same handler call; this second name ends
        // it.
        fd::TypeFileName(h, u"take");
        fd::PressOk(h);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.refused, std::vector<std::string>{"C:\\bad take"});  // as typed, while it shows
    EXPECT_EQ(dlg.GetPathName(), CString("C:\\take.wvt"));
    EXPECT_EQ(dlg.GetFileName(), CString("take.wvt"));
    EXPECT_EQ(dlg.GetFileTitle(), CString("take"));
    EXPECT_EQ(dlg.GetFileExt(), CString("wvt"));
    EXPECT_EQ(dlg.stereo, 0);
    EXPECT_EQ(dlg.m_hWnd, nullptr);
}

TEST_F(MfcFileDialogs, AMultipleSelectionIsWalkedByPosition) {
    for (const char* name : {"C:\\one.wav", "C:\\two.wav"}) {
        // The file is closed again at the end of each round. It stays empty, but it has to exist
        // because of OFN_FILEMUSTEXIST.
        CFile f(name, CFile::modeCreate | CFile::modeWrite);
    }
    CFileDialog dlg(TRUE, nullptr, nullptr, OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST, "Waves|*.wav||");
    dlg.m_ofn.lpstrInitialDir = "C:\\";
    SetModalHandler([&](HWND h) {
        fd::TypeFileNames(h, {u"one.wav", u"two.wav"});
        fd::PressOk(h);
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    std::vector<std::string> names;
    // GetNextPathName moves pos on and sets it to null after the last name, which ends the loop.
    for (POSITION pos = dlg.GetStartPosition(); pos;) names.push_back(CStringA(dlg.GetNextPathName(pos)).GetString());
    EXPECT_EQ(names, (std::vector<std::string>{"C:\\one.wav", "C:\\two.wav"}));

    CFileDialog cancelled(TRUE);
    SetModalHandler([&](HWND h) { fd::PressCancel(h); });
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
    // Null means there is nothing to walk, so a loop like the one above would not run at all.
    EXPECT_EQ(cancelled.GetStartPosition(), nullptr);
}

// The Help button of a dialog with OFN_SHOWHELP arrives as the framework's help command.
class CHelpedDialog : public CFileDialog {
  public:
    CHelpedDialog() : CFileDialog(TRUE, nullptr, nullptr, OFN_SHOWHELP, "Waves|*.wav||") {}
    int helps = 0;

  protected:
    afx_msg void OnHelpCommand() { ++helps; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CHelpedDialog, CFileDialog)
ON_COMMAND(ID_HELP, OnHelpCommand)
END_MESSAGE_MAP()

TEST_F(MfcFileDialogs, TheHelpButtonIsTheHelpCommand) {
    CHelpedDialog dlg;
    SetModalHandler([&](HWND h) {
        ::SendMessageA(h, WM_COMMAND, pshHelp, 0);
        // Help must leave the dialog open, so it takes a separate Cancel to end it.
        EXPECT_FALSE(fd::FileDialogEnded(h));
        fd::PressCancel(h);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.helps, 1);
}

}  // namespace
