// Frame windows: the main or document window with its menu, accelerators, control bars and
// view; command routing from the active view to the frame to the application; menu items and
// bars updated from the commands' update handlers; the save prompt before a document's last
// frame closes.
#include <afxext.h>

// Ties a window to its menu, accelerators, bars and active view, from creation to closing.
// LoadFrame reads the resources and creates the window; OnCreate then makes the view from the
// creation context and lays out the client area, where the bars take their strips and the view
// gets the rest. m_pViewActive is the shared state that focus, command routing, the title and the
// close prompt depend on. The object deletes itself in PostNcDestroy, so it must come from new and
// must not be used once its window is destroyed.
IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)

const CRect CFrameWnd::rectDefault(CW_USEDEFAULT, CW_USEDEFAULT, 0, 0);

// A bar's command id is also its child window id: OnBarCheck and OnUpdateControlBarMenu find the
// bar by the id of the command.
BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_CLOSE()
    ON_WM_SIZE()
    ON_WM_SETFOCUS()
    ON_WM_INITMENUPOPUP()
    ON_WM_MENUSELECT()
    ON_WM_ERASEBKGND()
    ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
    ON_MESSAGE(WM_SETMESSAGESTRING, OnSetMessageString)
    ON_UPDATE_COMMAND_UI(ID_VIEW_STATUS_BAR, OnUpdateControlBarMenu)
    ON_COMMAND_EX(ID_VIEW_STATUS_BAR, OnBarCheck)
    ON_UPDATE_COMMAND_UI(ID_VIEW_TOOLBAR, OnUpdateControlBarMenu)
    ON_COMMAND_EX(ID_VIEW_TOOLBAR, OnBarCheck)
    ON_UPDATE_COMMAND_UI(ID_INDICATOR_CAPS, OnUpdateKeyIndicator)
    ON_UPDATE_COMMAND_UI(ID_INDICATOR_NUM, OnUpdateKeyIndicator)
    ON_UPDATE_COMMAND_UI(ID_INDICATOR_SCRL, OnUpdateKeyIndicator)
    ON_UPDATE_COMMAND_UI(ID_INDICATOR_KANA, OnUpdateKeyIndicator)
END_MESSAGE_MAP()

// The key indicators show while their key is locked.
void CFrameWnd::OnUpdateKeyIndicator(CCmdUI* ui) {
    UINT vk = ui->m_nID == ID_INDICATOR_CAPS ? VK_CAPITAL : ui->m_nID == ID_INDICATOR_NUM ? VK_NUMLOCK
            : ui->m_nID == ID_INDICATOR_SCRL ? VK_SCROLL : 0x15;
    CStringA text;
    text.LoadString(ui->m_nID);
    ui->SetText(text.GetString());
    // The low bit of GetKeyState tells whether the key is toggled on; the high bit would tell
    // whether it is held down.
    ui->Enable(::GetKeyState(static_cast<int>(vk)) & 1);
}

CFrameWnd::CFrameWnd() = default;
CFrameWnd::~CFrameWnd() {
    // A window destroys the menu attached to it, so the default menu is freed here only if the
    // frame has no window or shows another menu. IsMenu screens out a handle that already went
    // with the window.
    if (m_hMenuDefault && ::IsMenu(m_hMenuDefault) && (!m_hWnd || ::GetMenu(m_hWnd) != m_hMenuDefault))
        ::DestroyMenu(m_hMenuDefault);
}

BOOL CFrameWnd::IsFrameWnd() const { return TRUE; }
void CFrameWnd::PostNcDestroy() { delete this; }

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCTA& cs) {
    // The icon is looked up by m_nIDHelp, which is why LoadFrame sets that id before it calls this
    // method.
    if (!cs.lpszClass)
        cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW)),
                                           reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1),
                                           ::LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(m_nIDHelp)));
    if ((cs.style & FWS_ADDTOTITLE) && !(cs.style & WS_CHILD)) cs.style |= FWS_PREFIXTITLE;
    return TRUE;
}

BOOL CFrameWnd::Create(LPCSTR className, LPCSTR title, DWORD style, const RECT& r, CWnd* parent, LPCSTR menuName,
                       DWORD exStyle, CCreateContext* context) {
    m_strTitle = title;
    HMENU menu = nullptr;
    // For a child window the menu argument of window creation carries the child's id, so no menu
    // is loaded for one.
    if (menuName && !(style & WS_CHILD)) {
        menu = ::LoadMenuA(AfxGetResourceHandle(), menuName);
        if (!menu) {
            TRACE("frame: the menu is missing\n");
            // This deletes the frame: after a missing menu the caller must not touch the object
            // again.
            PostNcDestroy();
            return FALSE;
        }
    }
    // The default rectangle leaves position and size to the window system.
    bool byDefault = r.left == static_cast<LONG>(CW_USEDEFAULT);
    // rectDefault holds CW_USEDEFAULT on the left and 0 on the right, so subtracting would give no
    // usable width; the marker itself is passed on as the size.
    int cx = byDefault ? CW_USEDEFAULT : r.right - r.left, cy = byDefault ? CW_USEDEFAULT : r.bottom - r.top;
    if (!CreateEx(exStyle, className, title, style, r.left, r.top, cx, cy, parent ? parent->m_hWnd : nullptr, menu,
                  context)) {
        if (menu) ::DestroyMenu(menu);
        return FALSE;
    }
    return TRUE;
}

BOOL CFrameWnd::LoadAccelTable(LPCSTR name) {
    // A table that is already loaded is kept, and the second call reports FALSE.
    if (m_hAccelTable) return FALSE;
    m_hAccelTable = ::LoadAcceleratorsA(AfxGetResourceHandle(), name);
    return m_hAccelTable != nullptr;
}

// The frame's resources share one id: the menu, the accelerators, the icon and the title string
// (its first "\n"-separated part).
BOOL CFrameWnd::LoadFrame(UINT id, DWORD style, CWnd* parent, CCreateContext* context) {
    m_nIDHelp = id;
    CStringA full;
    full.LoadString(id);
    // "Editor\nDoc\nText" gives the title "Editor"; a string without a newline is used whole.
    int nl = full.Find('\n');
    m_strTitle = nl >= 0 ? full.Left(nl) : full;
    LPCSTR className = nullptr;
    CREATESTRUCTA cs{};
    cs.style = static_cast<LONG>(style);
    // This trial call serves to obtain the window class. Changes it makes to the style in cs are
    // not carried over, as Create gets the style that was passed in.
    if (!PreCreateWindow(cs)) return FALSE;
    className = cs.lpszClass;
    // Type 4 is the menu resource type. The menu is looked for first because Create treats a named
    // but missing menu as a failure, while a frame without one is allowed.
    BOOL hasMenu = ::FindResourceA(AfxGetResourceHandle(), MAKEINTRESOURCEA(id), reinterpret_cast<LPCSTR>(4)) != nullptr;
    if (!Create(className, m_strTitle, style, rectDefault, parent, hasMenu ? MAKEINTRESOURCEA(id) : nullptr, 0, context))
        return FALSE;
    // The handle is remembered so that the destructor can free this menu if the frame is showing a
    // different one by then.
    m_hMenuDefault = ::GetMenu(m_hWnd);
    LoadAccelTable(MAKEINTRESOURCEA(id));
    // With a context, the first update is left to InitialUpdateFrame, which sends the same
    // message.
    if (!context) SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE, TRUE);
    return TRUE;
}

int CFrameWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1) return -1;
    // The context given to Create arrives as the window's creation parameter and may be null. The
    // view is made before the layout so that there is a pane to size; returning -1 makes the
    // window's creation fail.
    auto* context = static_cast<CCreateContext*>(cs->lpCreateParams);
    if (!OnCreateClient(cs, context)) return -1;
    RecalcLayout();
    return 0;
}

BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext* context) {
    if (context && context->m_pNewViewClass) return CreateView(context, AFX_IDW_PANE_FIRST) != nullptr;
    return TRUE;
}

CWnd* CFrameWnd::CreateView(CCreateContext* context, UINT id) {
    auto* view = dynamic_cast<CWnd*>(context->m_pNewViewClass->CreateObject());
    if (!view) return nullptr;
    // The view starts with an empty rectangle, and RecalcLayout gives it its real size once
    // OnCreateClient has returned.
    if (!view->Create(static_cast<LPCSTR>(nullptr), nullptr, AFX_WS_DEFAULT_VIEW, CRect(0, 0, 0, 0), this, id, context)) {
        // A view whose window never came still owns itself.
        if (!view->m_hWnd) delete view;
        return nullptr;
    }
    // The first view created becomes the active one; a later one does not displace it.
    if (auto* v = dynamic_cast<CView*>(view); v && !m_pViewActive) m_pViewActive = v;
    return view;
}

void CFrameWnd::RecalcLayout(BOOL) {
    if (!m_hWnd) return;
    // All child ids take part as bars except the first pane, which receives what they leave over.
    RepositionBars(0, 0xFFFF, AFX_IDW_PANE_FIRST, reposExtra);
}

void CFrameWnd::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    if (type != SIZE_MINIMIZED) RecalcLayout();
}

BOOL CFrameWnd::OnEraseBkgnd(CDC* dc) {
    // The view covers the client area: erasing under it only flickers.
    if (m_pViewActive) return TRUE;
    return CWnd::OnEraseBkgnd(dc);
}

void CFrameWnd::OnSetFocus(CWnd* old) {
    if (m_pViewActive && m_pViewActive->m_hWnd)
        m_pViewActive->SetFocus();
    else
        CWnd::OnSetFocus(old);
}

void CFrameWnd::SetActiveView(CView* view, BOOL notify) {
    CView* old = m_pViewActive;
    if (view == old) return;
    // The new view is stored before either call, so a handler that asks for the active view
    // already gets the new one. The old view is told first, and setting the same view again tells
    // nobody.
    m_pViewActive = view;
    if (notify && old && old->m_hWnd) old->OnActivateView(FALSE, view, old);
    if (notify && view && view->m_hWnd) view->OnActivateView(TRUE, view, old);
}

CFrameWnd* CFrameWnd::GetActiveFrame() { return this; }

CDocument* CFrameWnd::GetActiveDocument() {
    CView* view = GetActiveFrame()->GetActiveView();
    return view ? view->GetDocument() : nullptr;
}

void CFrameWnd::ActivateFrame(int cmdShow) {
    // With -1 the present state decides: a minimized frame is restored, a visible one keeps its
    // size, and a hidden one is shown normally.
    if (cmdShow == -1) cmdShow = IsIconic() ? SW_RESTORE : (IsWindowVisible() ? SW_SHOW : SW_SHOWNORMAL);
    ShowWindow(cmdShow);
    BringWindowToTop();
}

void CFrameWnd::InitialUpdateFrame(CDocument* doc, BOOL visible) {
    if (!m_pViewActive) {
        if (CWnd* pane = GetDescendantWindow(AFX_IDW_PANE_FIRST, TRUE))
            if (auto* v = dynamic_cast<CView*>(pane)) m_pViewActive = v;
    }
    // The views get their first update before the frame is activated, so they have their contents
    // by the time they are shown.
    SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE, TRUE);
    if (visible) {
        if (m_pViewActive) m_pViewActive->OnActivateView(TRUE, m_pViewActive, m_pViewActive);
        ActivateFrame();
    }
    if (doc) doc->UpdateFrameCounts();
    OnUpdateFrameTitle(TRUE);
}

void CFrameWnd::UpdateFrameTitleForDocument(LPCSTR docName) {
    CStringA title;
    // For the title "Editor" and the document "Report", the prefix style gives "Report - Editor"
    // and its absence "Editor - Report". Without FWS_ADDTOTITLE or a document name, the frame's
    // title stands alone.
    if (!(GetStyle() & FWS_ADDTOTITLE) || !docName || !*docName)
        title = m_strTitle;
    else if (GetStyle() & FWS_PREFIXTITLE)
        title = CStringA(docName) + " - " + m_strTitle;
    else
        title = m_strTitle + " - " + docName;
    ::SetWindowTextA(m_hWnd, title);
}

void CFrameWnd::OnUpdateFrameTitle(BOOL addToTitle) {
    CDocument* doc = GetActiveDocument();
    UpdateFrameTitleForDocument(addToTitle && doc ? doc->m_strTitle.GetString() : nullptr);
}

// Commands: the active view (and its document), the frame, then the application.
BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* info) {
    CView* view = GetActiveView();
    if (view && view->OnCmdMsg(nID, nCode, pExtra, info)) return TRUE;
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, info)) return TRUE;
    CWinApp* app = AfxGetApp();
    return app && app->OnCmdMsg(nID, nCode, pExtra, info);
}

BOOL CFrameWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    // A frame's menu shows help on the last selected item with F1: the help context follows the
    // command; nothing else changes here.
    return CWnd::OnCommand(wParam, lParam);
}

BOOL CFrameWnd::PreTranslateMessage(MSG* pMsg) {
    // Accelerators are tried before the base class sees the message, so a key that matches one
    // never reaches the window that has the focus.
    if (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST) {
        HACCEL accel = m_hAccelTable;
        if (accel && ::TranslateAcceleratorA(m_hWnd, accel, pMsg)) return TRUE;
    }
    return CWnd::PreTranslateMessage(pMsg);
}

void CFrameWnd::OnClose() {
    CWinApp* app = AfxGetApp();
    CDocument* doc = GetActiveDocument();
    if (app && app->m_pMainWnd == this) {
        // The main window: every document is asked, then everything closes.
        if (!app->SaveAllModified()) return;
        app->CloseAllDocuments(FALSE);
        if (!app->m_pMainWnd) return;  // closing the documents closed this frame
    } else if (doc) {
        // The document may refuse, for instance when the user cancels a save prompt, and the frame
        // then stays open.
        if (!doc->CanCloseFrame(this)) return;
        // The frame is the document's last when all its views sit in this frame. If one sits
        // elsewhere, only this window is destroyed and the document stays open.
        bool last = true;
        for (POSITION pos = doc->GetFirstViewPosition(); pos;)
            if (doc->GetNextView(pos)->GetParentFrame() != this) last = false;
        if (last) {
            doc->PreCloseFrame(this);
            doc->OnCloseDocument();  // destroys this frame
            // The object may be deleted by now, so nothing may touch its members after this call.
            return;
        }
    }
    DestroyWindow();
}

void CFrameWnd::OnDestroy() {
    // The bars belong to the frame: their objects go with it unless they delete themselves.
    m_listControlBars.RemoveAll();
    CWnd::OnDestroy();
}

// Each item of a pop-up menu asks its command's update handler; a command nobody handles is
// shown unavailable.
void CFrameWnd::OnInitMenuPopup(CMenu* popup, UINT, BOOL sysMenu) {
    // The system menu's items belong to the window system and have no update handlers here.
    if (sysMenu) return;
    CCmdUI state;
    state.m_pMenu = popup;
    state.m_nIndexMax = popup->GetMenuItemCount();
    for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; ++state.m_nIndex) {
        state.m_nID = popup->GetMenuItemID(static_cast<int>(state.m_nIndex));
        if (state.m_nID == 0) continue;  // separator
        // GetMenuItemID gives -1 for an item that opens a submenu. Such an item is updated under
        // the id of the submenu's first entry, and is passed over if that entry is a separator or
        // a further submenu.
        if (state.m_nID == static_cast<UINT>(-1)) {
            state.m_pSubMenu = popup->GetSubMenu(static_cast<int>(state.m_nIndex));
            if (!state.m_pSubMenu || (state.m_nID = state.m_pSubMenu->GetMenuItemID(0)) == 0 ||
                state.m_nID == static_cast<UINT>(-1))
                continue;
            state.DoUpdate(this, FALSE);
        } else {
            state.m_pSubMenu = nullptr;
            // Ids from 0xF000 up are system commands, so they are not greyed for want of a
            // handler.
            state.DoUpdate(this, m_bAutoMenuEnable && state.m_nID < 0xF000);
        }
        UINT count = popup->GetMenuItemCount();
        // If the item at index 2 of 5 is removed, the count drops to 4 and the index to 1; the
        // loop's increment then lands on 2, where the next item has moved up.
        if (count < state.m_nIndexMax) {
            // The update removed items: stay on the same position.
            state.m_nIndex -= state.m_nIndexMax - count;
            while (state.m_nIndex < count && popup->GetMenuItemID(static_cast<int>(state.m_nIndex)) == state.m_nID) ++state.m_nIndex;
        }
        // Taking the new count also makes the loop visit items that a handler has added.
        state.m_nIndexMax = count;
    }
}

void CFrameWnd::OnMenuSelect(UINT item, UINT flags, HMENU menu) {
    // Flags of 0xFFFF with a null menu mean that the menu has closed, so the idle text returns.
    // Separators and submenu items leave the current text in place.
    if (flags == 0xFFFF && !menu) {
        SetMessageText(AFX_IDS_IDLEMESSAGE);
    } else if (!(flags & (MF_SEPARATOR | MF_POPUP))) {
        SetMessageText(item);
    }
}

CWnd* CFrameWnd::GetMessageBar() { return GetDescendantWindow(AFX_IDW_STATUS_BAR, TRUE); }

// The status bar's first pane shows a command's prompt: the part of its string before "\n".
LRESULT CFrameWnd::OnSetMessageString(WPARAM wParam, LPARAM lParam) {
    CWnd* bar = GetMessageBar();
    if (!bar) return 0;
    CStringA text;
    // A text pointer wins over a string id. With neither, the text stays empty and the pane is
    // cleared.
    if (lParam) {
        text = reinterpret_cast<LPCSTR>(lParam);
    } else if (wParam) {
        text.LoadString(static_cast<UINT>(wParam));
        int nl = text.Find('\n');
        if (nl >= 0) text = text.Left(nl);
    }
    bar->SetWindowText(CString(text));
    m_nIDLastMessage = static_cast<UINT>(wParam);
    return 0;
}

// SendMessage returns only after the text has been used, so the caller's pointer need not live
// longer than this call.
void CFrameWnd::SetMessageText(LPCSTR text) { SendMessage(WM_SETMESSAGESTRING, 0, reinterpret_cast<LPARAM>(text)); }
void CFrameWnd::SetMessageText(UINT id) { SendMessage(WM_SETMESSAGESTRING, id); }

LRESULT CFrameWnd::OnIdleUpdateCmdUI(WPARAM, LPARAM) {
    // Bit 0 asks for a title refresh. It is cleared once the title is set, so repeated requests
    // between two idle passes cost one update.
    if (m_nIdleFlags & 1) {
        OnUpdateFrameTitle(TRUE);
        m_nIdleFlags &= ~1u;
    }
    return 0;
}

CControlBar* CFrameWnd::GetControlBar(UINT id) {
    for (POSITION pos = m_listControlBars.GetHeadPosition(); pos;) {
        auto* bar = static_cast<CControlBar*>(m_listControlBars.GetNext(pos));
        // Bars without a window are passed over, since they have no child id to compare.
        if (bar->m_hWnd && static_cast<UINT>(bar->GetDlgCtrlID()) == id) return bar;
    }
    return nullptr;
}

void CFrameWnd::ShowControlBar(CControlBar* bar, BOOL show, BOOL delay) {
    if (!bar || !bar->m_hWnd) return;
    // Showing without activation leaves the keyboard focus where it is. A floating bar's own frame
    // follows, or an empty frame would stay on the screen.
    bar->ShowWindow(show ? SW_SHOWNOACTIVATE : SW_HIDE);
    if (CFrameWnd* floating = bar->m_pFloatingFrame) floating->ShowWindow(show ? SW_SHOWNOACTIVATE : SW_HIDE);
    // A caller that changes several bars passes delay for each and calls RecalcLayout once at the
    // end.
    if (!delay) RecalcLayout();
}

void CFrameWnd::OnUpdateControlBarMenu(CCmdUI* ui) {
    CControlBar* bar = GetControlBar(ui->m_nID);
    if (!bar) {
        ui->ContinueRouting();
        return;
    }
    // The style bit is the bar's own setting; IsWindowVisible would also report FALSE while the
    // frame itself is hidden.
    ui->SetCheck((bar->GetStyle() & WS_VISIBLE) != 0);
}

BOOL CFrameWnd::OnBarCheck(UINT id) {
    CControlBar* bar = GetControlBar(id);
    // FALSE lets the command go on to other handlers, as no bar of this frame has that id.
    if (!bar) return FALSE;
    ShowControlBar(bar, !(bar->GetStyle() & WS_VISIBLE), FALSE);
    return TRUE;
}

void CFrameWnd::EnableDocking(DWORD dockStyle) { m_dwDockStyle = dockStyle; }

// ---- Layout ----

void CWnd::RepositionBars(UINT first, UINT last, UINT leftOver, UINT flags, LPRECT rectParam, LPCRECT clientRect,
                          BOOL stretch) {
    AFX_SIZEPARENTPARAMS layout{};
    layout.bStretch = stretch;
    if (clientRect)
        layout.rect = *clientRect;
    else
        ::GetClientRect(m_hWnd, &layout.rect);
    HWND leftOverWnd = nullptr;
    // Each bar cuts its strip from layout.rect in turn, so the z-order decides which one gets its
    // space first. In a 400 by 300 client area, a 28 high toolbar on top and a 20 high status bar
    // below leave the rows from 28 to 280.
    for (HWND child = ::GetTopWindow(m_hWnd); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        UINT id = static_cast<UINT>(::GetDlgCtrlID(child));
        if (id == leftOver) {
            leftOverWnd = child;
        } else if (id >= first && id <= last && FromHandlePermanent(child)) {
            ::SendMessageA(child, WM_SIZEPARENT, 0, reinterpret_cast<LPARAM>(&layout));
        }
    }
    // A query reports the remaining rectangle and leaves the leftover window where it is.
    if (flags == reposQuery) {
        if (rectParam) *rectParam = layout.rect;
        return;
    }
    // Here rectParam holds border widths rather than a rectangle: each side moves inwards by its
    // own amount.
    if (rectParam && flags == reposExtra) {
        layout.rect.left += rectParam->left;
        layout.rect.top += rectParam->top;
        layout.rect.right -= rectParam->right;
        layout.rect.bottom -= rectParam->bottom;
    }
    if (leftOverWnd) {
        // Bars can take more than the client area has. A left edge of 120 with a right edge of 100
        // would give a width of -20, so sizes stop at 0.
        RECT r = layout.rect;
        ::SetWindowPos(leftOverWnd, nullptr, r.left, r.top, std::max<LONG>(r.right - r.left, 0),
                       std::max<LONG>(r.bottom - r.top, 0), SWP_NOZORDER | SWP_NOACTIVATE);
    }
}
