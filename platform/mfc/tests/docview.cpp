/*
 * Drives a whole MDI application and checks how template, document, frames, split views and bars
 * work together. SetUp initialises the framework, registers a template that ties CWaveDoc,
 * CWaveFrame and CWaveView together, and opens the main frame. Tests send commands to that frame,
 * from where they travel to the object that handles them. The handlers write to g_log, and file
 * prompts are answered from g_promptName, which therefore has to be set before the command that
 * prompts. TearDown closes the main frame and empties the message queue.
 */
#include <afxext.h>
#include <gtest/gtest.h>

#include "zel/filedialog_testing.h"
#include "zel/testing_gtest.h"

namespace {

using zel::user::testing::SetModalHandler;

std::vector<std::string> g_log;
CStringA g_promptName;  // what the scripted file prompt answers; empty: the user cancels
bool g_realPrompt = false;  // the framework's own file dialog instead

class CTestApp : public CWinApp {
  public:
    CTestApp() : CWinApp("Wave Test") {}
    // Takes the place of the file prompt for opening and saving. name comes in with the
    // suggestion, which is logged, and goes out with the answer; FALSE makes the caller give up
    // the operation.
    BOOL DoPromptFileName(CStringA& name, UINT titleId, DWORD flags, BOOL open, CDocTemplate* tmpl) override {
        if (g_realPrompt) return CWinApp::DoPromptFileName(name, titleId, flags, open, tmpl);
        g_log.push_back("prompt " + std::to_string(titleId) + " " + name.GetString());
        if (g_promptName.IsEmpty()) return FALSE;
        name = g_promptName;
        return TRUE;
    }
    afx_msg void OnAbout() { g_log.push_back("app: about"); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CTestApp, CWinApp)
    ON_COMMAND(32774, OnAbout)
    ON_COMMAND(ID_FILE_NEW, CWinApp::OnFileNew)
    ON_COMMAND(ID_FILE_OPEN, CWinApp::OnFileOpen)
END_MESSAGE_MAP()
CTestApp theApp;

class CWaveDoc : public CDocument {
    DECLARE_DYNCREATE(CWaveDoc)
  public:
    CStringA samples;
    bool failWriting = false;
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            ar << samples;
            // Thrown after the string went into the archive, so the failure hits a save that is
            // already under way.
            if (failWriting) AfxThrowArchiveException(CArchiveException::generic);
        } else {
            ar >> samples;
        }
    }
    // The framework calls this before it fills a new or opened document, so nothing of the old
    // contents may stay behind.
    void DeleteContents() override { samples.Empty(); }
    afx_msg void OnNormalize() { g_log.push_back("document: normalize"); }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CWaveDoc, CDocument)
BEGIN_MESSAGE_MAP(CWaveDoc, CDocument)
    ON_COMMAND(32772, OnNormalize)
END_MESSAGE_MAP()

class CWaveView : public CView {
    DECLARE_DYNCREATE(CWaveView)
  public:
    int updates = 0;
    // -1 means that no update has arrived yet; the initial update of a view sets it to 0.
    LPARAM lastHint = -1;
    // A red frame around a blue block in the view's top left corner.
    void OnDraw(CDC* dc) override {
        CBrush blue(RGB(0, 0, 255));
        CPen red(PS_SOLID, 1, RGB(255, 0, 0));
        // The previous pen and brush are kept and selected back below, because red and blue are
        // destroyed at the end of this method, and a GDI object must not be deleted while a device
        // context still holds it.
        CPen* oldPen = dc->SelectObject(&red);
        CBrush* oldBrush = dc->SelectObject(&blue);
        // The right and bottom edges are exclusive, so the one pixel frame covers 2 to 11 in both
        // directions and the blue starts at 3. The paint test relies on this when it reads pixels
        // 2,2 and 6,6.
        dc->Rectangle(2, 2, 12, 12);
        dc->SelectObject(oldPen);
        dc->SelectObject(oldBrush);
    }
    void OnUpdate(CView*, LPARAM hint, CObject*) override {
        ++updates;
        lastHint = hint;
    }
    afx_msg void OnPlay() { g_log.push_back("view: play"); }
    // Decides the look of the menu item and also whether the command runs: without samples OnPlay
    // is not reached even when 32771 is sent directly. The cast relies on the template pairing
    // this view with CWaveDoc.
    afx_msg void OnUpdatePlay(CCmdUI* ui) { ui->Enable(!static_cast<CWaveDoc*>(GetDocument())->samples.IsEmpty()); }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CWaveView, CView)
BEGIN_MESSAGE_MAP(CWaveView, CView)
    ON_COMMAND(32771, OnPlay)
    ON_UPDATE_COMMAND_UI(32771, OnUpdatePlay)
END_MESSAGE_MAP()

// A document frame split into an overview row and a wave row.
class CWaveFrame : public CMDIChildWnd {
    DECLARE_DYNCREATE(CWaveFrame)
  public:
    CSplitterWnd splitter;
    // Replaces the single default view by a splitter of two rows and one column. Both views are
    // created with the context of the document being opened, which attaches them to the same
    // document. The chain stops at the first failure, and FALSE makes the creation of the frame
    // fail.
    BOOL OnCreateClient(LPCREATESTRUCT, CCreateContext* context) override {
        return splitter.CreateStatic(this, 2, 1) &&
               splitter.CreateView(0, 0, RUNTIME_CLASS(CWaveView), CSize(0, 40), context) &&
               splitter.CreateView(1, 0, RUNTIME_CLASS(CWaveView), CSize(0, 0), context);
    }
    afx_msg void OnLoop() { g_log.push_back("frame: loop"); }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CWaveFrame, CMDIChildWnd)
BEGIN_MESSAGE_MAP(CWaveFrame, CMDIChildWnd)
    ON_COMMAND(32773, OnLoop)
END_MESSAGE_MAP()

const UINT kIndicators[] = {ID_SEPARATOR, ID_INDICATOR_REC, ID_INDICATOR_CAPS};

// The main window, with a status bar at the bottom and a dialog bar at the top. It is created with
// new and deletes itself once its window is destroyed, so a pointer to it must not be used after
// the close.
class CMainFrame : public CMDIFrameWnd {
    DECLARE_DYNCREATE(CMainFrame)
  public:
    CStatusBar status;
    CDialogBar loopBar;
    // Text of the REC pane; an empty string also disables the pane.
    CStringA recText = "REC";
    // The base class goes first, as it creates the MDI client window that the bars are laid out
    // around. Returning -1 makes the window creation fail, and with it LoadFrame.
    afx_msg int OnCreate(LPCREATESTRUCT cs) {
        if (CMDIFrameWnd::OnCreate(cs) == -1) return -1;
        if (!status.Create(this) || !status.SetIndicators(kIndicators, 3)) return -1;
        if (!loopBar.Create(this, 300, WS_CHILD | WS_VISIBLE | CBRS_TOP, 0xE810)) return -1;
        // Creates the dock areas at the four edges; DockControlBar needs them as targets, for
        // example AFX_IDW_DOCKBAR_BOTTOM.
        EnableDocking(CBRS_ALIGN_ANY);
        return 0;
    }
    // Called during idle processing, not when recText changes, so a new text shows only after the
    // next OnIdle.
    afx_msg void OnUpdateRec(CCmdUI* ui) {
        ui->SetText(recText.GetString());
        ui->Enable(!recText.IsEmpty());
    }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CMainFrame, CMDIFrameWnd)
BEGIN_MESSAGE_MAP(CMainFrame, CMDIFrameWnd)
    ON_WM_CREATE()
    ON_UPDATE_COMMAND_UI(ID_INDICATOR_REC, OnUpdateRec)
END_MESSAGE_MAP()

std::string Title(CWnd* w) {
    // Longer titles are cut to 127 characters and a terminating zero.
    char text[128] = {};
    ::GetWindowTextA(w->m_hWnd, text, 128);
    return text;
}

class MfcDocView : public ::testing::Test {
  protected:
    void SetUp() override {
        zel::user::testing::FailOnUnexpectedModals();
        g_log.clear();
        g_promptName.Empty();
        g_realPrompt = false;
        ASSERT_TRUE(AfxWinInit(GetModuleHandleA(nullptr), nullptr, const_cast<LPSTR>(""), SW_SHOWNORMAL));
        // The application object holds this name as memory from malloc, so the replacement comes
        // from strdup. A literal here would break the free in the SetUp of a following test in the
        // same process.
        free(const_cast<char*>(theApp.m_pszProfileName));
        theApp.m_pszProfileName = strdup("wavetest.ini");
        // Has to follow the profile name, because the recent files are read from that profile. The
        // list keeps four entries.
        theApp.LoadStdProfileSettings(4);
        // The template creates document, frame and view through their runtime classes, which is
        // why all three are declared with DECLARE_DYNCREATE. The application owns the template
        // from here on.
        theApp.AddDocTemplate(new CMultiDocTemplate(129, RUNTIME_CLASS(CWaveDoc), RUNTIME_CLASS(CWaveFrame),
                                                    RUNTIME_CLASS(CWaveView)));
        main_ = new CMainFrame;
        ASSERT_TRUE(main_->LoadFrame(128));
        // Idle updates start from this pointer, and TearDown uses it to see whether there is a
        // frame to close.
        theApp.m_pMainWnd = main_;
        main_->ShowWindow(SW_SHOW);
    }
    void TearDown() override {
        SetModalHandler(nullptr);
        // Null when SetUp stopped before the main frame was ready; main_ may then be null as well.
        if (theApp.m_pMainWnd) {
            // Clears the modified flag of all open documents. Otherwise the close below would ask
            // whether to save, with the handler already removed.
            for (POSITION pos = theApp.GetFirstDocTemplatePosition(); pos;) {
                CDocTemplate* t = theApp.GetNextDocTemplate(pos);
                for (POSITION d = t->GetFirstDocPosition(); d;) t->GetNextDoc(d)->SetModifiedFlag(FALSE);
            }
            main_->SendMessage(WM_CLOSE);
        }
        // Takes out what the close left in the queue, so that it does not reach the next test.
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }
    // Goes through the File New command handler and returns the document of the child frame that
    // is active afterwards, or null if there is none. The framework owns the document and deletes
    // it when its last frame closes, so the pointer must not be used after that.
    CWaveDoc* NewDoc() {
        theApp.OnFileNew();
        CMDIChildWnd* child = main_->MDIGetActive();
        return child ? static_cast<CWaveDoc*>(child->GetActiveDocument()) : nullptr;
    }
    // The message boxes answered with the given button, their texts kept.
    void AnswerBoxes(int button) {
        // button is captured by value because the handler outlives this call; boxes_ is reached
        // through the fixture, which lives until after TearDown.
        SetModalHandler([this, button](HWND box) {
            WCHAR text[256] = {};
            GetDlgItemTextW(box, 0xFFFF, text, 256);
            boxes_.push_back(CStringA(text).GetString());
            SendMessageW(box, WM_COMMAND, button, 0);
        });
    }
    CMainFrame* main_ = nullptr;
    std::vector<std::string> boxes_;
};

TEST_F(MfcDocView, NewDocumentsOpenInSplitDocumentFramesWithTheirMenu) {
    CWaveDoc* first = NewDoc();
    CWaveDoc* second = NewDoc();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->GetTitle(), CString("Wave1"));
    EXPECT_EQ(second->GetTitle(), CString("Wave2"));
    CMDIChildWnd* child = main_->MDIGetActive();
    EXPECT_EQ(Title(child), "Wave2");
    EXPECT_EQ(child->GetActiveDocument(), second);
    // Two views in the splitter, the document's menu on the frame.
    EXPECT_EQ(second->m_viewList.GetCount(), 2);
    auto* frame = static_cast<CWaveFrame*>(child);
    CRect top, all;
    frame->splitter.GetPane(0, 0)->GetWindowRect(top);
    frame->splitter.GetClientRect(all);
    // The requested 40 includes the border above and below the view. With a border of 2, for
    // example, the view itself is 36 high.
    EXPECT_EQ(top.Height(), 40 - 2 * frame->splitter.m_cyBorder);
    CMenu* bar = main_->GetMenu();
    ASSERT_EQ(bar->GetMenuItemCount(), 4u);
    CString text;
    bar->GetMenuString(1, text, MF_BYPOSITION);
    EXPECT_STREQ(text, "&Edit");
    // Hints reach every view but the sender.
    CView* sender = frame->GetActiveView();
    second->UpdateAllViews(sender, 7);
    for (POSITION pos = second->GetFirstViewPosition(); pos;) {
        auto* v = static_cast<CWaveView*>(second->GetNextView(pos));
        EXPECT_EQ(v->lastHint, v == sender ? 0 : 7);  // the sender kept its initial update's
    }
}

TEST_F(MfcDocView, CommandsRouteFromViewToDocumentToFrameToApplication) {
    CWaveDoc* doc = NewDoc();
    ASSERT_TRUE(doc);
    // Play is enabled only when there are samples; without them the first case would log nothing.
    doc->samples = "1234";
    struct Case {
        UINT id;
        std::vector<std::string> log;
    } cases[] = {
        {32771, {"view: play"}},
        {32772, {"document: normalize"}},
        {32773, {"frame: loop"}},
        {32774, {"app: about"}},
        {32775, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        g_log.clear();
        // Each command goes to the main frame, which offers it to the active child first: view,
        // then document, then child frame. The application comes last, and 32775 finds no handler
        // at all.
        main_->SendMessage(WM_COMMAND, c.id);
        EXPECT_EQ(g_log, c.log);
    }
}

TEST_F(MfcDocView, MenuItemsTakeTheirStateFromUpdateHandlers) {
    CWaveDoc* doc = NewDoc();
    ASSERT_TRUE(doc);
    CMenu* edit = main_->GetMenu()->GetSubMenu(1);
    // Masks out other bits, so zero means that the item is enabled.
    auto state = [&](UINT id) { return edit->GetMenuState(id, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED); };
    // This message normally arrives just before a popup menu shows. The frame answers it by
    // running the update handlers, so a state read without it would be out of date.
    main_->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(edit->m_hMenu), 1);
    EXPECT_NE(state(32771), 0u);  // nothing to play
    EXPECT_EQ(state(32772), 0u);
    EXPECT_NE(state(32775), 0u);  // nobody handles it
    doc->samples = "x";
    main_->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(edit->m_hMenu), 1);
    EXPECT_EQ(state(32771), 0u);
    // A disabled command from the menu does not run.
    doc->samples.Empty();
    g_log.clear();
    main_->SendMessage(WM_COMMAND, 32771);
    EXPECT_TRUE(g_log.empty());
}

TEST_F(MfcDocView, SavedDocumentsReopenAndJoinTheRecentFiles) {
    CWaveDoc* doc = NewDoc();
    ASSERT_TRUE(doc);
    doc->samples = "PCM data";
    doc->SetModifiedFlag();
    g_promptName = "C:\\take1.wvt";
    // A new document has no path, so Save has to prompt. The suggestion is the title plus the
    // template's extension: Wave1 becomes Wave1.wvt.
    main_->SendMessage(WM_COMMAND, ID_FILE_SAVE);
    EXPECT_EQ(g_log, std::vector<std::string>{"prompt " + std::to_string(AFX_IDS_SAVEFILE) + " Wave1.wvt"});
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(doc->GetPathName(), CString("C:\\take1.wvt"));
    EXPECT_EQ(Title(main_->MDIGetActive()), "take1.wvt");
    EXPECT_STREQ((*theApp.m_pRecentFileList)[0], "C:\\take1.wvt");
    main_->MDIGetActive()->SendMessage(WM_CLOSE);  // not modified: no prompt
    EXPECT_EQ(main_->MDIGetActive(), nullptr);

    // Opened under a spelling that differs in case from the saved one. The second call below uses
    // the first spelling and must still find this document open.
    CDocument* again = theApp.OpenDocumentFile("c:\\TAKE1.WVT");
    ASSERT_NE(again, nullptr);
    EXPECT_STREQ(static_cast<CWaveDoc*>(again)->samples, "PCM data");
    EXPECT_EQ(theApp.OpenDocumentFile("C:\\take1.wvt"), again);  // the open one, not a copy
    // The two panes of one frame; a second frame for the same document would make it 4.
    EXPECT_EQ(again->m_viewList.GetCount(), 2);
}

TEST_F(MfcDocView, ClosingAModifiedDocumentAsksFirst) {
    struct Case {
        int answer;
        bool closed;
        bool saved;
    } cases[] = {{IDCANCEL, false, false}, {IDNO, true, false}, {IDYES, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        ::DeleteFileA("C:\\asked.wvt");
        CWaveDoc* doc = NewDoc();
        ASSERT_TRUE(doc);
        doc->samples = "edit";
        doc->SetModifiedFlag();
        // Read before the close, because the answers IDNO and IDYES delete the document together
        // with its frame.
        CString title = doc->GetTitle();
        // Matters for IDYES alone: the document has no path yet, so saving it asks for a name.
        g_promptName = "C:\\asked.wvt";
        boxes_.clear();
        AnswerBoxes(c.answer);
        // The handle is kept instead of the frame object, since IsWindow can still be asked about
        // it after the object is gone.
        HWND frame = main_->MDIGetActive()->m_hWnd;
        ::SendMessageA(frame, WM_CLOSE, 0, 0);
        SetModalHandler(nullptr);
        EXPECT_EQ(boxes_, std::vector<std::string>{"Save changes to " + std::string(CStringA(title)) + "?"});
        EXPECT_EQ(!::IsWindow(frame), c.closed);
        EXPECT_EQ(::GetFileAttributesA("C:\\asked.wvt") != INVALID_FILE_ATTRIBUTES, c.saved);
        // After IDCANCEL the frame is still open. The flag is cleared so that this second close
        // does not ask again, now that the handler is gone.
        if (::IsWindow(frame)) {
            doc->SetModifiedFlag(FALSE);
            ::SendMessageA(frame, WM_CLOSE, 0, 0);
        }
    }
}

TEST_F(MfcDocView, AFailedSaveLeavesTheOldFileAndSaysWhy) {
    CWaveDoc* doc = NewDoc();
    ASSERT_TRUE(doc);
    doc->samples = "first version";
    g_promptName = "C:\\keep.wvt";
    // A null path makes DoSave prompt, so the name comes from g_promptName.
    ASSERT_TRUE(doc->DoSave(nullptr));
    doc->samples = "second version";
    doc->failWriting = true;
    AnswerBoxes(IDOK);
    // The exception from Serialize does not leave DoSave; it ends in a message box and the result
    // FALSE.
    EXPECT_FALSE(doc->DoSave("C:\\keep.wvt"));
    EXPECT_EQ(boxes_, std::vector<std::string>{"Failed to save document."});
    // Reads the file through an archive of its own instead of a document, so the check sees what
    // is on the disk.
    CFile file("C:\\keep.wvt", CFile::modeRead);
    CArchive ar(&file, CArchive::load);
    CStringA stored;
    ar >> stored;
    EXPECT_STREQ(stored, "first version");
    CFileStatus st;
    // The name is the document's path with a suffix; no such file may stay behind after a failed
    // save.
    EXPECT_FALSE(CFile::GetStatus("C:\\keep.wvt.~sv", st));

    // A file that is not a document of ours: the framework's format message, nothing opened.
    {
        CFile junk("C:\\junk.wvt", CFile::modeCreate | CFile::modeWrite);
        junk.Write("\xFF\xFF\xFF", 3);
    }
    boxes_.clear();
    EXPECT_EQ(theApp.OpenDocumentFile("C:\\junk.wvt"), nullptr);
    EXPECT_EQ(boxes_, std::vector<std::string>{"Unexpected file format."});
}

TEST_F(MfcDocView, BarsTakeTheirEdgesAndUpdateWhenIdle) {
    CWaveDoc* doc = NewDoc();
    ASSERT_TRUE(doc);
    CRect client, statusRect, barRect, mdi;
    main_->GetClientRect(client);
    main_->status.GetWindowRect(statusRect);
    main_->loopBar.GetWindowRect(barRect);
    ::GetWindowRect(main_->m_hWndMDIClient, mdi);
    // GetWindowRect gives screen coordinates, while client is relative to the frame, so the three
    // rectangles are converted before edges are compared.
    main_->ScreenToClient(statusRect);
    main_->ScreenToClient(barRect);
    main_->ScreenToClient(mdi);
    EXPECT_EQ(statusRect.bottom, client.bottom);
    EXPECT_EQ(barRect.top, client.top);
    EXPECT_EQ(mdi.top, barRect.bottom);
    EXPECT_EQ(mdi.bottom, statusRect.top);

    // The test runs no message loop, so the idle pass that calls the update handlers has to be
    // started by hand.
    theApp.OnIdle(0);
    EXPECT_EQ(main_->status.GetPaneText(1), CString("REC"));
    EXPECT_FALSE(main_->status.GetPaneStyle(1) & SBPS_DISABLED);
    main_->recText.Empty();
    theApp.OnIdle(0);
    EXPECT_TRUE(main_->status.GetPaneStyle(1) & SBPS_DISABLED);
    // The dialog bar's buttons follow their commands: Loop has a handler in the active frame,
    // None has none.
    EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(main_->loopBar.m_hWnd, 32773)));
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(main_->loopBar.m_hWnd, 32776)));
    g_log.clear();
    ::SendMessageA(::GetDlgItem(main_->loopBar.m_hWnd, 32773), BM_CLICK, 0, 0);
    EXPECT_EQ(g_log, std::vector<std::string>{"frame: loop"});
    // A menu prompt shows in the first pane; the status bar hides and shows from its command.
    main_->SendMessage(WM_MENUSELECT, MAKEWPARAM(32771, MF_STRING), reinterpret_cast<LPARAM>(main_->GetMenu()->m_hMenu));
    // The prompt is the string resource that has the same id as the command, 32771.
    EXPECT_EQ(main_->status.GetPaneText(0), CString("Plays the sound"));
    main_->SendMessage(WM_COMMAND, ID_VIEW_STATUS_BAR);
    EXPECT_FALSE(main_->status.IsWindowVisible());
}

TEST_F(MfcDocView, ABarFloatsDocksAndComesBackWhereItWas) {
    main_->FloatControlBar(&main_->loopBar, CPoint(300, 200));
    ASSERT_TRUE(main_->loopBar.IsFloating());
    // A floating bar sits in a small frame window of its own, so its parent is no longer the main
    // frame.
    CWnd* mini = main_->loopBar.GetParent();
    EXPECT_NE(mini, main_);
    CRect r;
    mini->GetWindowRect(r);
    EXPECT_EQ(r.TopLeft(), CPoint(300, 200));
    main_->SaveBarState("Bars");
    // The state is kept in profile sections that begin with the given name; reading one entry
    // shows that it was written.
    EXPECT_EQ(theApp.GetProfileInt("Bars-Bar1", "Floating", 0), 1u);
    // Docks the bar in between, so that LoadBarState has a change to undo.
    main_->DockControlBar(&main_->loopBar, AFX_IDW_DOCKBAR_BOTTOM);
    EXPECT_FALSE(main_->loopBar.IsFloating());
    EXPECT_EQ(main_->loopBar.GetParent(), main_);
    main_->LoadBarState("Bars");
    EXPECT_TRUE(main_->loopBar.IsFloating());
}

}  // namespace

namespace {

TEST_F(MfcDocView, DraggingTheSplitterBarResizesThePanes) {
    ASSERT_TRUE(NewDoc());
    auto* frame = static_cast<CWaveFrame*>(main_->MDIGetActive());
    CSplitterWnd& split = frame->splitter;
    int before = 0, minimum = 0;
    split.GetRowInfo(0, before, minimum);
    // Aims at the middle of the gap below the first row. With a height of 36 and a gap of 7, for
    // example, y is 39.
    int y = before + split.m_cySplitterGap / 2;
    // Presses on the bar, moves 25 pixels down and releases there. The button flag goes with the
    // move, which would otherwise not count as a drag.
    for (auto [msg, dy] : {std::pair<UINT, int>{WM_LBUTTONDOWN, 0}, {WM_MOUSEMOVE, 25}, {WM_LBUTTONUP, 25}}) {
        zel::user::testing::Mouse(split.m_hWnd, msg, 30, y + dy, msg == WM_MOUSEMOVE ? MK_LBUTTON : 0);
        // Each step is handled completely before the next one, as the move depends on the state
        // that the press has set up.
        zel::user::testing::PumpUntilIdle();
    }
    int after = 0;
    split.GetRowInfo(0, after, minimum);
    EXPECT_EQ(after, before + 25);
    CRect pane;
    split.GetPane(0, 0)->GetClientRect(pane);
    EXPECT_EQ(pane.Height(), after - 2 * split.m_cyBorder);
    // A capture left over from the drag would send later mouse input to the splitter.
    EXPECT_EQ(::GetCapture(), nullptr);
}

}  // namespace

namespace {

TEST_F(MfcDocView, ViewsPaintThroughTheirDeviceContextObjects) {
    ASSERT_TRUE(NewDoc());
    CView* view = main_->MDIGetActive()->GetActiveView();
    ASSERT_NE(view, nullptr);
    // Paints at once what is still pending, so that OnDraw has run before the pixels are read.
    view->UpdateWindow();
    EXPECT_EQ(zel::user::testing::PixelAt(view->m_hWnd, 2, 2), RGB(255, 0, 0));
    EXPECT_EQ(zel::user::testing::PixelAt(view->m_hWnd, 6, 6), RGB(0, 0, 255));
    // Lies outside the drawn block, which ends at 11, so the window background shows.
    EXPECT_EQ(zel::user::testing::PixelAt(view->m_hWnd, 20, 20), GetSysColor(COLOR_WINDOW));
}

TEST_F(MfcDocView, TheFileMenuListsTheRecentFiles) {
    CWaveDoc* doc = NewDoc();
    ASSERT_TRUE(doc);
    CMenu* file = main_->GetMenu()->GetSubMenu(0);
    // Lets the frame rebuild the File menu, then returns the entries from position 5 on, where the
    // recent files stand. Greyed entries are marked, so one comparison covers text and state.
    auto texts = [&] {
        main_->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file->m_hMenu), 0);
        std::vector<std::string> out;
        for (UINT i = 5; i < file->GetMenuItemCount(); ++i) {
            CString t;
            file->GetMenuString(i, t, MF_BYPOSITION);
            bool grey = file->GetMenuState(i, MF_BYPOSITION) & MF_GRAYED;
            out.push_back(std::string(t) + (grey ? " (grey)" : ""));
        }
        return out;
    };
    // With no recent files the menu's own placeholder stays, greyed.
    EXPECT_EQ(texts(), std::vector<std::string>{"Recent File (grey)"});
    for (const char* name : {"C:\\a.wvt", "C:\\b.wvt"}) {
        g_promptName = name;
        // Each save under a new name puts that name at the front of the list, so b, saved last,
        // becomes entry 1.
        ASSERT_TRUE(doc->DoSave(nullptr));
    }
    EXPECT_EQ(texts(), (std::vector<std::string>{"&1 C:\\b.wvt", "&2 C:\\a.wvt"}));
    // Choosing an entry opens that file.
    main_->MDIGetActive()->SendMessage(WM_CLOSE);
    // The ids follow the order of the list. With b first and a second, the offset 1 opens a.wvt.
    main_->SendMessage(WM_COMMAND, ID_FILE_MRU_FILE1 + 1);
    CMDIChildWnd* child = main_->MDIGetActive();
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->GetActiveDocument()->GetPathName(), CString("C:\\a.wvt"));
}

}  // namespace

namespace {

namespace fd = zel::comdlg::testing;

TEST_F(MfcDocView, SaveAndReopenGoThroughTheFileDialog) {
    CWaveDoc* doc = NewDoc();
    ASSERT_TRUE(doc);
    doc->samples = "through the dialog";
    // From here CTestApp passes the prompt on to the framework. The modal handler gets a real file
    // dialog, and g_promptName is not consulted.
    g_realPrompt = true;
    std::vector<std::u16string> types;
    std::string title;
    SetModalHandler([&](HWND h) {
        ASSERT_TRUE(fd::IsFileDialog(h));
        types = fd::FileTypes(h);
        char text[64] = {};
        GetWindowTextA(h, text, 64);
        title = text;
        fd::TypeFileName(h, u"C:\\dialog");
        fd::PressOk(h);
    });
    main_->SendMessage(WM_COMMAND, ID_FILE_SAVE_AS);
    // The first type comes from the document template; the framework adds the entry for all files.
    EXPECT_EQ(types, (std::vector<std::u16string>{u"Wave Files (*.wvt)", u"All Files (*.*)"}));
    EXPECT_EQ(title, "Save As");
    EXPECT_EQ(doc->GetPathName(), CString("C:\\dialog.wvt"));  // the template's extension added
    // Closed so that the Open command below has to read the file instead of activating a document
    // that is already open.
    main_->MDIGetActive()->SendMessage(WM_CLOSE);

    SetModalHandler([&](HWND h) {
        char text[64] = {};
        GetWindowTextA(h, text, 64);
        title = text;
        fd::TypeFileName(h, u"C:\\dialog.wvt");
        fd::PressOk(h);
    });
    main_->SendMessage(WM_COMMAND, ID_FILE_OPEN);
    EXPECT_EQ(title, "Open");
    CMDIChildWnd* child = main_->MDIGetActive();
    ASSERT_NE(child, nullptr);
    EXPECT_STREQ(static_cast<CWaveDoc*>(child->GetActiveDocument())->samples, "through the dialog");

    // Cancelling the dialog saves nothing.
    SetModalHandler([&](HWND h) { fd::PressCancel(h); });
    // The document has a path by now, but a null argument still brings up the dialog; cancelling
    // it makes DoSave return FALSE.
    EXPECT_FALSE(static_cast<CWaveDoc*>(child->GetActiveDocument())->DoSave(nullptr, FALSE));
}

}  // namespace
