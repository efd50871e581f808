#include <afxwin.h>
#include <gtest/gtest.h>

#include "zel/testing_gtest.h"

namespace {

// A program whose main window is a modeless dialog, run by the framework's message loop: a
// script runs step by step whenever the loop goes idle.
class CMainDialog : public CDialog {
  public:
    CMainDialog() : CDialog(100) {}
    int level = 5;
    void DoDataExchange(CDataExchange* pDX) override { DDX_Text(pDX, 101, level); }
    void OnCancel() override { DestroyWindow(); }
    void PostNcDestroy() override { delete this; }
};

class CRunApp : public CWinApp {
  public:
    CRunApp() : CWinApp("Run Test") {}
    int step = 0;
    int idleCalls = 0;
    int focusAfterTab = 0;
    BOOL InitInstance() override {
        auto* dlg = new CMainDialog;
        if (!dlg->Create(100)) return FALSE;
        m_pMainWnd = dlg;
        dlg->ShowWindow(SW_SHOW);
        return TRUE;
    }
    BOOL OnIdle(LONG count) override {
        ++idleCalls;
        CWinApp::OnIdle(count);
        HWND dlg = m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr;
        switch (step++) {
            case 0:
                ::SetFocus(::GetDlgItem(dlg, 101));
                zel::user::testing::Press(VK_TAB);  // handled by the dialog through the loop
                return TRUE;
            case 1:
                focusAfterTab = ::GetDlgCtrlID(::GetFocus());
                ::PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
                return TRUE;
            default:
                return FALSE;
        }
    }
    int ExitInstance() override {
        CWinApp::ExitInstance();
        return 17;
    }
};
CRunApp theApp;

TEST(MfcRunLoop, TheLoopRunsTheMainDialogUntilItClosesAndIdlesBetween) {
    zel::user::testing::FailOnUnexpectedModals();
    int code = AfxWinMain(GetModuleHandleA(nullptr), nullptr, const_cast<LPSTR>(""), SW_SHOWNORMAL);
    EXPECT_EQ(code, 17);
    EXPECT_EQ(theApp.focusAfterTab, 102);  // Tab went through IsDialogMessage
    EXPECT_GE(theApp.step, 2);
    EXPECT_EQ(theApp.m_pMainWnd, nullptr);
}

}  // namespace
