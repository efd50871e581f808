/*
 * Drives real windows through the framework's message maps and checks what their handlers did. The
 * handlers append lines to one shared log, and the tests compare that log, or the message results,
 * with what they expect. The fixture creates a top-level window with one button in it and empties
 * the log before each test. Other tests create windows of their own to follow handle maps,
 * subclassing, self-deletion and exceptions.
 */
#include <afxwin.h>
#include <gtest/gtest.h>

#include "zel/testing_gtest.h"

namespace {

using zel::user::testing::SetModalHandler;

std::vector<std::string> g_log;

// A button whose own object answers its clicks (reflection) unless told to pass them on.
class CReflectingButton : public CButton {
  public:
    // The handler's return value decides the route: TRUE ends the notification at the button,
    // FALSE lets it go on to the parent's map.
    BOOL takeClicks = TRUE;
    afx_msg BOOL OnClicked() {
        g_log.push_back("button: clicked");
        return takeClicks;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CReflectingButton, CButton)
    ON_CONTROL_REFLECT_EX(BN_CLICKED, OnClicked)
END_MESSAGE_MAP()

UINT g_registered = RegisterWindowMessageA("Framework Test Message");

// The parent in the fixture. Its handlers log the values they receive, so a test can tell which
// map entry ran and whether the parameters were unpacked correctly.
class CTestWnd : public CWnd {
  public:
    BOOL saveEnabled = TRUE;
    bool throwOnPaint = false;
    afx_msg void OnOpen() { g_log.push_back("window: open"); }
    afx_msg void OnSave() { g_log.push_back("window: save"); }
    afx_msg void OnRange(UINT id) { g_log.push_back("window: range " + std::to_string(id)); }
    // Asked before command 502 runs, which is how a disabled state keeps OnSave from being called.
    afx_msg void OnUpdateSave(CCmdUI* ui) { ui->Enable(saveEnabled); }
    afx_msg void OnPlay() { g_log.push_back("window: play clicked"); }
    afx_msg LRESULT OnPrivate(WPARAM w, LPARAM l) {
        g_log.push_back("window: private " + std::to_string(w) + "," + std::to_string(l));
        // Distinct from the 7 of OnRegistered, so a result shows which of the two handlers
        // answered.
        return 42;
    }
    afx_msg LRESULT OnRegistered(WPARAM, LPARAM) { return 7; }
    afx_msg void OnSize(UINT type, int cx, int cy) {
        g_log.push_back("window: size " + std::to_string(type) + " " + std::to_string(cx) + "x" + std::to_string(cy));
        CWnd::OnSize(type, cx, cy);
    }
    afx_msg void OnTimer(UINT_PTR id) {
        // Timer 9 alone throws; the exception leaves the handler and has to be caught by the
        // framework's window procedure.
        if (id == 9) AfxThrowFileException(CFileException::diskFull, ERROR_DISK_FULL, "C:\\full.wav");
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CTestWnd, CWnd)
    ON_COMMAND(501, OnOpen)
    ON_COMMAND(502, OnSave)
    ON_UPDATE_COMMAND_UI(502, OnUpdateSave)
    ON_COMMAND_RANGE(600, 610, OnRange)
    ON_BN_CLICKED(140, OnPlay)
    ON_MESSAGE(WM_USER + 5, OnPrivate)
    ON_REGISTERED_MESSAGE(g_registered, OnRegistered)
    ON_WM_SIZE()
    ON_WM_TIMER()
END_MESSAGE_MAP()

// A window that deletes its own object when its window goes.
class CSelfDeleting : public CWnd {
  public:
    // Counts destructor runs outside the object, since the object itself cannot be asked once it
    // is gone.
    static int deleted;
    ~CSelfDeleting() override { ++deleted; }
    // Requires that the object came from new and that nobody else deletes it.
    void PostNcDestroy() override { delete this; }
    afx_msg void OnClose() { DestroyWindow(); }  // the object is gone when this returns
    DECLARE_MESSAGE_MAP()
};
int CSelfDeleting::deleted = 0;
BEGIN_MESSAGE_MAP(CSelfDeleting, CWnd)
    ON_WM_CLOSE()
END_MESSAGE_MAP()

class MfcWindows : public ::testing::Test {
  protected:
    void SetUp() override {
        zel::user::testing::FailOnUnexpectedModals();
        g_log.clear();
        ASSERT_TRUE(wnd_.CreateEx(0, nullptr, "Test", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr));
        ASSERT_TRUE(button_.Create("&Play", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(10, 10, 80, 30), &wnd_, 140));
        // Creating the windows may log lines of its own, such as a size, and these must not count
        // in the test.
        g_log.clear();
    }
    void TearDown() override {
        // The handler a test installed may refer to that test's locals, so it is removed before
        // the window is destroyed.
        SetModalHandler(nullptr);
        // A test may already have destroyed the window; the button goes with its parent.
        if (wnd_.m_hWnd) wnd_.DestroyWindow();
    }
    void Click(CWnd& w) { w.SendMessage(BM_CLICK); }
    CTestWnd wnd_;
    CReflectingButton button_;
};

TEST_F(MfcWindows, MessagesReachTheirHandlersWithUnpackedParameters) {
    EXPECT_EQ(wnd_.SendMessage(WM_USER + 5, 3, 4), 42);
    EXPECT_EQ(wnd_.SendMessage(g_registered), 7);
    wnd_.MoveWindow(0, 0, 200, 100);
    CRect client;
    wnd_.GetClientRect(client);
    // The border widths depend on the system, so the expected size is read from the window instead
    // of being written down.
    std::string size = "window: size 0 " + std::to_string(client.Width()) + "x" + std::to_string(client.Height());
    EXPECT_EQ(g_log, (std::vector<std::string>{"window: private 3,4", size}));
}

TEST_F(MfcWindows, CommandsRouteByIdRangeAndUpdateState) {
    // The low word of wParam is the command id and the high word is 1 for an accelerator, 0 for a
    // menu. lParam is sent as 0 because no control is involved.
    struct Case {
        const char* what;
        WPARAM wParam;
        BOOL saveEnabled;
        std::vector<std::string> log;
    } cases[] = {
        {"menu command", MAKEWPARAM(501, 0), TRUE, {"window: open"}},
        {"accelerator command", MAKEWPARAM(502, 1), TRUE, {"window: save"}},
        {"a command its update handler disabled does not run", MAKEWPARAM(502, 0), FALSE, {}},
        {"range passes the id", MAKEWPARAM(607, 0), TRUE, {"window: range 607"}},
        {"outside the range nobody answers", MAKEWPARAM(611, 0), TRUE, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_log.clear();
        wnd_.saveEnabled = c.saveEnabled;
        wnd_.SendMessage(WM_COMMAND, c.wParam, 0);
        EXPECT_EQ(g_log, c.log);
    }
}

TEST_F(MfcWindows, ControlNotificationsAreReflectedToTheControlFirst) {
    Click(button_);
    EXPECT_EQ(g_log, (std::vector<std::string>{"button: clicked"}));
    g_log.clear();
    // The same click now passes through both handlers, the button's before the window's.
    button_.takeClicks = FALSE;
    Click(button_);
    EXPECT_EQ(g_log, (std::vector<std::string>{"button: clicked", "window: play clicked"}));
}

TEST_F(MfcWindows, HandleMapsKeepPermanentObjectsAndMakeTemporaryOnes) {
    EXPECT_EQ(CWnd::FromHandlePermanent(wnd_.m_hWnd), &wnd_);
    EXPECT_EQ(CWnd::FromHandle(wnd_.m_hWnd), &wnd_);
    // Created directly through the system, so no framework object is attached to it and FromHandle
    // has to make a temporary one.
    HWND plain = CreateWindowExA(0, "STATIC", "plain", WS_CHILD, 0, 0, 10, 10, wnd_.m_hWnd, nullptr, nullptr, nullptr);
    EXPECT_EQ(CWnd::FromHandlePermanent(plain), nullptr);
    CWnd* temp = CWnd::FromHandle(plain);
    ASSERT_NE(temp, nullptr);
    EXPECT_EQ(temp, CWnd::FromHandle(plain));  // the same temporary until idle
    EXPECT_EQ(wnd_.GetDlgItem(140), &button_);
    AfxLockTempMaps();
    AfxUnlockTempMaps();
    // Subclassing: the object sees the window's messages; unsubclassing gives the procedure back.
    CReflectingButton sub;
    // Kept to prove that unsubclassing restores exactly this procedure.
    WNDPROC before = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(plain, GWLP_WNDPROC));
    ASSERT_TRUE(sub.SubclassWindow(plain));
    EXPECT_EQ(CWnd::FromHandlePermanent(plain), &sub);
    // The refused temporary never owns the window, so its destructor at the end of the statement
    // leaves the window alone.
    EXPECT_FALSE(CWnd().Attach(plain));  // one object per window
    EXPECT_EQ(sub.UnsubclassWindow(), plain);
    EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrA(plain, GWLP_WNDPROC)), before);
    EXPECT_EQ(CWnd::FromHandlePermanent(plain), nullptr);
    DestroyWindow(plain);
}

TEST_F(MfcWindows, ASelfDeletingWindowGoesFromInsideItsOwnHandler) {
    auto* w = new CSelfDeleting;
    CSelfDeleting::deleted = 0;
    ASSERT_TRUE(w->CreateEx(0, nullptr, "gone", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    // The handle is copied now because w dangles as soon as WM_CLOSE has been handled.
    HWND h = w->m_hWnd;
    SendMessageA(h, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(CSelfDeleting::deleted, 1);
    EXPECT_EQ(CWnd::FromHandlePermanent(h), nullptr);
}

TEST_F(MfcWindows, AnExceptionInAHandlerIsReportedAndGoesNoFurther) {
    std::vector<std::string> texts;
    // Stands in for the user: it notes the text of the box and presses OK. Without that answer the
    // box would stay open and the SendMessage below would not return.
    SetModalHandler([&](HWND box) {
        WCHAR text[256] = {};
        GetDlgItemTextW(box, 0xFFFF, text, 256);
        texts.push_back(CStringA(text).GetString());
        SendMessageW(box, WM_COMMAND, IDOK, 0);
    });
    wnd_.SendMessage(WM_TIMER, 9);
    EXPECT_EQ(texts, (std::vector<std::string>{"Disk full while accessing C:\\full.wav."}));
    // The failed message must not cost the window its life.
    EXPECT_TRUE(IsWindow(wnd_.m_hWnd));
}

TEST_F(MfcWindows, DeletingTheObjectDestroysItsWindow) {
    auto* w = new CWnd;
    ASSERT_TRUE(w->CreateEx(0, nullptr, "x", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    HWND h = w->m_hWnd;
    // Here the order is reversed: the object goes first and its destructor takes the window along.
    delete w;
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(CWnd::FromHandlePermanent(h), nullptr);
}

}  // namespace
