// Multiple-document frames over the window system's MDI client: the main frame with its Window
// menu and the document frames inside it, each bringing its template's menu when active.
#include <afxwin.h>

#include "zel/afx_app.h"

#include <algorithm>
#include <vector>

// Runs a main frame and its document frames around the system's MDICLIENT window, which holds the
// child windows and tracks the active one. Creation goes from LoadFrame to Create, which asks the
// client to make the window, and comes back in OnCreate, where the creation context is unpacked.
// On activation a document frame puts its template's menu into the main frame and refreshes the
// title. Commands travel the other way: the main frame receives them and offers them to the active
// document frame first.
IMPLEMENT_DYNCREATE(CMDIFrameWnd, CFrameWnd)
IMPLEMENT_DYNCREATE(CMDIChildWnd, CFrameWnd)

BEGIN_MESSAGE_MAP(CMDIFrameWnd, CFrameWnd)
    ON_WM_SIZE()
    ON_COMMAND_EX(ID_WINDOW_ARRANGE, OnMDIWindowCmd)
    ON_COMMAND_EX(ID_WINDOW_CASCADE, OnMDIWindowCmd)
    ON_COMMAND_EX(ID_WINDOW_TILE_VERT, OnMDIWindowCmd)
    ON_COMMAND_EX(ID_WINDOW_TILE_HORZ, OnMDIWindowCmd)
    ON_UPDATE_COMMAND_UI(ID_WINDOW_ARRANGE, OnUpdateMDIWindowCmd)
    ON_UPDATE_COMMAND_UI(ID_WINDOW_CASCADE, OnUpdateMDIWindowCmd)
    ON_UPDATE_COMMAND_UI(ID_WINDOW_TILE_VERT, OnUpdateMDIWindowCmd)
    ON_UPDATE_COMMAND_UI(ID_WINDOW_TILE_HORZ, OnUpdateMDIWindowCmd)
    ON_COMMAND(ID_WINDOW_NEW, OnWindowNew)
END_MESSAGE_MAP()

CMDIFrameWnd::CMDIFrameWnd() = default;

// The menu is remembered once the window exists, because later activations replace it;
// OnMDIActivate and OnDestroy put this one back when no document frame is left.
BOOL CMDIFrameWnd::LoadFrame(UINT id, DWORD style, CWnd* parent, CCreateContext* context) {
    if (!CFrameWnd::LoadFrame(id, style, parent, context)) return FALSE;
    m_hMenuDefault = ::GetMenu(m_hWnd);
    return TRUE;
}

// The Window menu is the pop-up before the last one with "Window" commands, or the last but one.
HMENU CMDIFrameWnd::GetWindowMenuPopup(HMENU bar) {
    if (!bar) return nullptr;
    int count = ::GetMenuItemCount(bar);
    // With File, Edit, Window and Help, the search starts at Help (3) and stops at Window (2). An
    // item that opens a submenu has the id -1, a huge UINT outside the range. Without a match the
    // fallback is position count - 2, again 2 here; a bar with one entry gives null.
    for (int i = count - 1; i >= 0; --i) {
        HMENU popup = ::GetSubMenu(bar, i);
        if (!popup) continue;
        for (int j = 0; j < ::GetMenuItemCount(popup); ++j) {
            UINT item = ::GetMenuItemID(popup, j);
            if (item >= ID_WINDOW_NEW && item <= ID_WINDOW_SPLIT) return popup;
        }
    }
    return count >= 2 ? ::GetSubMenu(bar, count - 2) : nullptr;
}

BOOL CMDIFrameWnd::OnCreateClient(LPCREATESTRUCT cs, CCreateContext*) {
    CMenu* windowMenu = CMenu::FromHandle(GetWindowMenuPopup(cs->hMenu));
    return CreateClient(cs, windowMenu);
}

// The client is made with no size, as the layout places it later. Its window list numbers the
// children from AFX_IDM_FIRST_MDICHILD, the same bound OnCommand tests.
BOOL CMDIFrameWnd::CreateClient(LPCREATESTRUCT, CMenu* windowMenu) {
    CLIENTCREATESTRUCT ccs{windowMenu ? windowMenu->m_hMenu : nullptr, AFX_IDM_FIRST_MDICHILD};
    m_hWndMDIClient = ::CreateWindowExA(WS_EX_CLIENTEDGE, "MDICLIENT", nullptr,
                                        WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_VSCROLL | WS_HSCROLL, 0, 0, 0, 0,
                                        m_hWnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(AFX_IDW_PANE_FIRST)),
                                        AfxGetInstanceHandle(), &ccs);
    return m_hWndMDIClient != nullptr;
}

LRESULT CMDIFrameWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::DefFrameProcA(m_hWnd, m_hWndMDIClient, message, wParam, lParam);
}

void CMDIFrameWnd::OnSize(UINT type, int cx, int cy) {
    // The layout places the client; the frame procedure's own sizing would undo the bars.
    if (type != SIZE_MINIMIZED) RecalcLayout();
    (void)cx, (void)cy;
}

void CMDIFrameWnd::RecalcLayout(BOOL notify) { CFrameWnd::RecalcLayout(notify); }

// Null comes back before the client exists, with no active child, or when the active window has no
// permanent CMDIChildWnd object in the current module's map. maximized may be null if the caller
// does not need it.
CMDIChildWnd* CMDIFrameWnd::MDIGetActive(BOOL* maximized) const {
    if (!m_hWndMDIClient) return nullptr;
    HWND h = reinterpret_cast<HWND>(::SendMessageA(m_hWndMDIClient, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(maximized)));
    return dynamic_cast<CMDIChildWnd*>(FromHandlePermanent(h));
}

CFrameWnd* CMDIFrameWnd::GetActiveFrame() {
    CMDIChildWnd* child = MDIGetActive();
    return child ? static_cast<CFrameWnd*>(child) : this;
}

// The returned object for the old menu may be a temporary one, so it must not be kept past the
// next idle clean-up.
CMenu* CMDIFrameWnd::MDISetMenu(CMenu* frameMenu, CMenu* windowMenu) {
    HMENU old = reinterpret_cast<HMENU>(::SendMessageA(m_hWndMDIClient, WM_MDISETMENU,
                                                       reinterpret_cast<WPARAM>(frameMenu ? frameMenu->m_hMenu : nullptr),
                                                       reinterpret_cast<LPARAM>(windowMenu ? windowMenu->m_hMenu : nullptr)));
    return CMenu::FromHandle(old);
}

void CMDIFrameWnd::OnUpdateFrameTitle(BOOL addToTitle) {
    CMDIChildWnd* child = MDIGetActive();
    CDocument* doc = child ? child->GetActiveDocument() : nullptr;
    BOOL maximized = FALSE;
    MDIGetActive(&maximized);
    // A maximised document shows its name in the main title.
    UpdateFrameTitleForDocument(addToTitle && doc && maximized ? doc->m_strTitle.GetString() : nullptr);
}

// Commands go to the active document frame (and its view and document) first.
BOOL CMDIFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* info) {
    CMDIChildWnd* child = MDIGetActive();
    // The first handler that returns TRUE ends the search, so a document frame can override a
    // command the main frame also handles, and the application comes last.
    if (child && child->OnCmdMsg(nID, nCode, pExtra, info)) return TRUE;
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, info)) return TRUE;
    CWinApp* app = AfxGetApp();
    return app && app->OnCmdMsg(nID, nCode, pExtra, info);
}

BOOL CMDIFrameWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    // The Window menu's document entries and the maximised document's system commands belong to
    // the frame procedure.
    UINT id = LOWORD(wParam);
    // lParam is zero for menu items and accelerators; a control's notification carries its window
    // handle and so goes to CFrameWnd even with a high id.
    if (lParam == 0 && (id >= AFX_IDM_FIRST_MDICHILD || id >= 0xF000)) {
        DefWindowProc(WM_COMMAND, wParam, lParam);
        return TRUE;
    }
    return CFrameWnd::OnCommand(wParam, lParam);
}

BOOL CMDIFrameWnd::PreTranslateMessage(MSG* pMsg) {
    if (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST) {
        // The system's MDI keys, such as Ctrl+F6, come before the document's own accelerators.
        // Those are translated against the main frame's window, so the command arrives in its
        // OnCommand and can reach the child through OnCmdMsg.
        if (::TranslateMDISysAccel(m_hWndMDIClient, pMsg)) return TRUE;
        CMDIChildWnd* child = MDIGetActive();
        if (child && child->m_hAccelTable && ::TranslateAcceleratorA(m_hWnd, child->m_hAccelTable, pMsg)) return TRUE;
    }
    return CFrameWnd::PreTranslateMessage(pMsg);
}

BOOL CMDIFrameWnd::OnMDIWindowCmd(UINT id) {
    switch (id) {
        case ID_WINDOW_ARRANGE: MDIIconArrange(); break;
        case ID_WINDOW_CASCADE: MDICascade(); break;
        case ID_WINDOW_TILE_HORZ: MDITile(MDITILE_HORIZONTAL); break;
        case ID_WINDOW_TILE_VERT: MDITile(MDITILE_VERTICAL); break;
        default: return FALSE;
    }
    return TRUE;
}

void CMDIFrameWnd::OnUpdateMDIWindowCmd(CCmdUI* ui) { ui->Enable(MDIGetActive() != nullptr); }

// Opens another frame on the active document, built by the document's own template with the active
// frame as the model. Nothing happens without a document or a template.
void CMDIFrameWnd::OnWindowNew() {
    CMDIChildWnd* active = MDIGetActive();
    CDocument* doc = active ? active->GetActiveDocument() : nullptr;
    if (!doc || !doc->GetDocTemplate()) return;
    CFrameWnd* frame = doc->GetDocTemplate()->CreateNewFrame(doc, active);
    if (frame) doc->GetDocTemplate()->InitialUpdateFrame(frame, doc);
}

// ---- Document frames ----

BEGIN_MESSAGE_MAP(CMDIChildWnd, CFrameWnd)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_MESSAGE(WM_MDIACTIVATE, OnMDIActivateMessage)
END_MESSAGE_MAP()

CMDIChildWnd::CMDIChildWnd() = default;

BOOL CMDIChildWnd::PreCreateWindow(CREATESTRUCTA& cs) {
    cs.style |= WS_CHILD;
    return CFrameWnd::PreCreateWindow(cs);
}

BOOL CMDIChildWnd::Create(LPCSTR className, LPCSTR title, DWORD style, const RECT& r, CMDIFrameWnd* parent,
                          CCreateContext* context) {
    if (!parent) parent = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd());
    if (!parent || !parent->m_hWndMDIClient) {
        TRACE("a document frame needs the main multiple-document frame\n");
        // No window was made, so no WM_NCDESTROY will come; the clean-up that normally follows it
        // is called by hand.
        PostNcDestroy();
        return FALSE;
    }
    CREATESTRUCTA cs{};
    cs.style = static_cast<LONG>(style | WS_CHILD);
    cs.lpszClass = className;
    cs.lpszName = title;
    cs.hwndParent = parent->m_hWnd;
    // Only left is tested for the default position, and the size then follows it. For a real
    // rectangle such as 10, 20, 310, 220 the size is 300 by 200.
    bool byDefault = r.left == static_cast<LONG>(CW_USEDEFAULT);
    cs.x = r.left, cs.y = r.top;
    cs.cx = byDefault ? CW_USEDEFAULT : r.right - r.left;
    cs.cy = byDefault ? CW_USEDEFAULT : r.bottom - r.top;
    cs.lpCreateParams = context;
    if (!PreCreateWindow(cs)) {
        PostNcDestroy();
        return FALSE;
    }
    m_strTitle = title;
    // Visible and maximised are held back and applied by ShowWindow below, after creation has
    // finished. The context travels as the record's lParam, where OnCreate picks it up.
    MDICREATESTRUCTA mcs{cs.lpszClass, cs.lpszName, AfxGetInstanceHandle(), cs.x, cs.y, cs.cx, cs.cy,
                         static_cast<DWORD>(cs.style & ~static_cast<LONG>(WS_MAXIMIZE | WS_VISIBLE)), reinterpret_cast<LPARAM>(context)};
    // The client creates the window, not this code, so the hook is told about this object
    // beforehand. It is taken off before the result is tested, so a failed creation does not leave
    // it set.
    zel::afx::HookWindowCreate(this);
    HWND h = reinterpret_cast<HWND>(::SendMessageA(parent->m_hWndMDIClient, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
    zel::afx::UnhookWindowCreate();
    if (!h) {
        if (m_hWnd) Detach();
        return FALSE;
    }
    if (style & WS_VISIBLE) ::ShowWindow(h, (style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
    return TRUE;
}

// The title is the part of the string before the first line break: "Wave\nSound" gives "Wave". The
// menu and accelerator handles are borrowed from the template; if m_hMenuShared is null,
// OnMDIActivate falls back to the main frame's menu.
BOOL CMDIChildWnd::LoadFrame(UINT id, DWORD style, CWnd* parent, CCreateContext* context) {
    m_nIDHelp = id;
    CStringA full;
    full.LoadString(id);
    int nl = full.Find('\n');
    m_strTitle = nl >= 0 ? full.Left(nl) : full;
    if (context && context->m_pNewDocTemplate) {
        if (auto* multi = dynamic_cast<CMultiDocTemplate*>(context->m_pNewDocTemplate)) {
            // A document that a container opened in a window of its own shows the template's
            // embedding menu when it has one.
            CDocument* doc = context->m_pCurrentDoc;
            // An embedded document without an embedding menu is treated as a normal one,
            // accelerators included. With that menu but no embedding accelerators, it still uses
            // the normal table.
            bool embedded = doc && doc->m_bEmbedded && multi->m_hMenuEmbedding;
            m_hMenuShared = embedded ? multi->m_hMenuEmbedding : multi->m_hMenuShared;
            m_hAccelTable =
                embedded && multi->m_hAccelEmbedding ? multi->m_hAccelEmbedding : multi->m_hAccelTable;
        }
    }
    return Create(nullptr, m_strTitle, style & ~WS_VISIBLE, rectDefault, dynamic_cast<CMDIFrameWnd*>(parent), context);
}

int CMDIChildWnd::OnCreate(LPCREATESTRUCT cs) {
    // The creation record of a document window carries the MDI record, whose parameter is the
    // creation context.
    auto* mcs = static_cast<MDICREATESTRUCTA*>(cs->lpCreateParams);
    // A copy is changed, so cs still reaches CWnd::OnCreate as the system sent it. Returning -1
    // cancels the creation, and Create then gets a null window.
    CREATESTRUCTA inner = *cs;
    inner.lpCreateParams = mcs ? reinterpret_cast<void*>(mcs->lParam) : nullptr;
    if (CWnd::OnCreate(cs) == -1) return -1;
    if (!OnCreateClient(&inner, static_cast<CCreateContext*>(inner.lpCreateParams))) return -1;
    RecalcLayout();
    return 0;
}

LRESULT CMDIChildWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::DefMDIChildProcA(m_hWnd, message, wParam, lParam);
}

// The child's parent is the client window, and the client's parent is the main frame, hence two
// steps up.
CMDIFrameWnd* CMDIChildWnd::GetMDIFrame() const {
    HWND client = ::GetParent(m_hWnd);
    return client ? dynamic_cast<CMDIFrameWnd*>(FromHandlePermanent(::GetParent(client))) : nullptr;
}

void CMDIChildWnd::MDIDestroy() { ::SendMessageA(::GetParent(m_hWnd), WM_MDIDESTROY, reinterpret_cast<WPARAM>(m_hWnd), 0); }
void CMDIChildWnd::MDIActivate() { ::SendMessageA(::GetParent(m_hWnd), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(m_hWnd), 0); }
void CMDIChildWnd::MDIMaximize() { ::SendMessageA(::GetParent(m_hWnd), WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(m_hWnd), 0); }
void CMDIChildWnd::MDIRestore() { ::SendMessageA(::GetParent(m_hWnd), WM_MDIRESTORE, reinterpret_cast<WPARAM>(m_hWnd), 0); }

BOOL CMDIChildWnd::DestroyWindow() {
    if (!m_hWnd) return FALSE;
    // A document window leaves through its client, so the client picks the next active one.
    HWND client = ::GetParent(m_hWnd);
    if (client) {
        ::SendMessageA(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(m_hWnd), 0);
        return TRUE;
    }
    return CWnd::DestroyWindow();
}

// A hidden frame takes over the maximised state of the active one. cmdShow has no effect on a
// frame that is already visible; it is just activated.
void CMDIChildWnd::ActivateFrame(int cmdShow) {
    BOOL visible = IsWindowVisible();
    if (cmdShow == -1) cmdShow = SW_SHOWNORMAL;
    if (!visible) {
        BOOL maximized = FALSE;
        CMDIFrameWnd* frame = GetMDIFrame();
        if (frame && frame->MDIGetActive(&maximized) && maximized) cmdShow = SW_SHOWMAXIMIZED;
        ShowWindow(cmdShow);
    }
    MDIActivate();
}

void CMDIChildWnd::OnUpdateFrameTitle(BOOL addToTitle) {
    CDocument* doc = GetActiveDocument();
    if (addToTitle && doc) {
        CStringA title = doc->m_strTitle;
        // Several frames of one document are numbered ("a.wav:2").
        std::vector<CWnd*> frames;
        // Frames are counted in the order of the document's view list, and a frame with several
        // views counts once: views in A, A, B give A the number 1 and B the number 2. A single
        // frame gets no number.
        int mine = 0;
        for (POSITION pos = doc->GetFirstViewPosition(); pos;) {
            CWnd* f = doc->GetNextView(pos)->GetParentFrame();
            if (!f || std::find(frames.begin(), frames.end(), f) != frames.end()) continue;
            frames.push_back(f);
            if (f == this) mine = static_cast<int>(frames.size());
        }
        if (frames.size() > 1 && mine) title.Format("%s:%d", doc->m_strTitle.GetString(), mine);
        ::SetWindowTextA(m_hWnd, title);
    } else {
        ::SetWindowTextA(m_hWnd, m_strTitle);
    }
    if (CMDIFrameWnd* frame = GetMDIFrame()) frame->OnUpdateFrameTitle(addToTitle);
}

// For the receiving child, wParam is the window losing activation and lParam the one gaining it.
// Default must still run so that the system's MDI child procedure does its share.
LRESULT CMDIChildWnd::OnMDIActivateMessage(WPARAM wParam, LPARAM lParam) {
    CWnd* activated = FromHandle(reinterpret_cast<HWND>(lParam));
    CWnd* deactivated = FromHandle(reinterpret_cast<HWND>(wParam));
    OnMDIActivate(reinterpret_cast<HWND>(lParam) == m_hWnd, activated, deactivated);
    return Default();
}

// The active document frame brings its template's menu; the last one gone gives the frame's
// own back.
void CMDIChildWnd::OnMDIActivate(BOOL activate, CWnd* activateWnd, CWnd*) {
    CMDIFrameWnd* frame = GetMDIFrame();
    if (!frame) return;
    CView* view = GetActiveView();
    if (activate) {
        HMENU menu = m_hMenuShared ? m_hMenuShared : frame->m_hMenuDefault;
        // The comparison avoids swapping the menu when two frames share one.
        if (menu && ::GetMenu(frame->m_hWnd) != menu)
            frame->MDISetMenu(CMenu::FromHandle(menu), CMenu::FromHandle(frame->GetWindowMenuPopup(menu)));
        if (view) view->OnActivateView(TRUE, view, view);
    } else {
        if (view) view->OnActivateView(FALSE, view, view);
        // If another child is taking over, it sets its own menu, so the default returns only when
        // activateWnd is null.
        if (!activateWnd && frame->m_hMenuDefault && ::GetMenu(frame->m_hWnd) != frame->m_hMenuDefault)
            frame->MDISetMenu(CMenu::FromHandle(frame->m_hMenuDefault),
                              CMenu::FromHandle(frame->GetWindowMenuPopup(frame->m_hMenuDefault)));
    }
    ::DrawMenuBar(frame->m_hWnd);
    frame->OnUpdateFrameTitle(TRUE);
}

void CMDIChildWnd::OnDestroy() {
    // The last document window hands the frame its own menu back.
    CMDIFrameWnd* frame = GetMDIFrame();
    // The main frame is found before this call, as GetMDIFrame depends on m_hWnd and the parent
    // window.
    CFrameWnd::OnDestroy();
    if (frame && !frame->MDIGetActive() && frame->m_hMenuDefault && ::GetMenu(frame->m_hWnd) != frame->m_hMenuDefault)
        frame->MDISetMenu(CMenu::FromHandle(frame->m_hMenuDefault),
                          CMenu::FromHandle(frame->GetWindowMenuPopup(frame->m_hMenuDefault)));
}

BOOL CMDIChildWnd::PreTranslateMessage(MSG* pMsg) {
    // The main frame translates the accelerators of the active document frame.
    return CWnd::PreTranslateMessage(pMsg);
}
