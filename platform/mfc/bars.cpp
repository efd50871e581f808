// Control bars: each takes its edge of the frame in the frame's layout and updates its items
// from the commands' update handlers when the application is idle. The status bar is drawn here;
// a dialog bar is a dialog template made a child of the frame, docked or floating in a
// mini-frame; bar states are saved to and loaded from the application's settings.
#include <afxext.h>

#include "zel/afx_app.h"

IMPLEMENT_DYNAMIC(CControlBar, CWnd)
IMPLEMENT_DYNAMIC(CStatusBar, CControlBar)
IMPLEMENT_DYNAMIC(CDialogBar, CControlBar)
IMPLEMENT_DYNCREATE(CMiniFrameWnd, CFrameWnd)

namespace {

// The parent may be the frame itself or a window inside one. The frame found becomes the dock
// site, through which the bar later removes itself, and the Find test keeps the bar from being
// listed twice.
void Register(CControlBar* bar, CWnd* parent) {
    auto* frame = dynamic_cast<CFrameWnd*>(parent);
    if (!frame) frame = static_cast<CFrameWnd*>(parent ? parent->GetParentFrame() : nullptr);
    bar->m_pDockSite = frame;
    if (frame && !frame->m_listControlBars.Find(bar)) frame->m_listControlBars.AddTail(bar);
}

// The state a bar's items take from their update handlers.
class CBarCmdUI : public CCmdUI {
  public:
    // Set for status bar panes, where m_nIndex selects the pane. When null, as for dialog bars,
    // the calls go to the base class, which acts on the control in m_pOther.
    CStatusBar* status = nullptr;
    void Enable(BOOL on) override {
        // Marks that a handler has answered. The status branch does not reach the base Enable, so
        // the flag is set here for both cases.
        m_bEnableChanged = TRUE;
        if (status) {
            UINT style = status->GetPaneStyle(static_cast<int>(m_nIndex));
            UINT changed = on ? style & ~SBPS_DISABLED : style | SBPS_DISABLED;
            // Handlers run at each idle update and SetPaneStyle repaints the pane, so an unchanged
            // style is not set again.
            if (changed != style) status->SetPaneStyle(static_cast<int>(m_nIndex), changed);
        } else {
            CCmdUI::Enable(on);
        }
    }
    void SetCheck(int check) override {
        if (status) {
            UINT style = status->GetPaneStyle(static_cast<int>(m_nIndex));
            // A checked pane gets SBPS_POPOUT, which DoPaint draws as a raised edge instead of a
            // sunken one.
            UINT changed = check ? style | SBPS_POPOUT : style & ~SBPS_POPOUT;
            if (changed != style) status->SetPaneStyle(static_cast<int>(m_nIndex), changed);
        } else {
            CCmdUI::SetCheck(check);
        }
    }
    void SetText(LPCSTR text) override {
        if (status) status->SetPaneText(static_cast<int>(m_nIndex), text);
        else CCmdUI::SetText(text);
    }
};

}  // namespace

// ---- Control bars ----

BEGIN_MESSAGE_MAP(CControlBar, CWnd)
    ON_MESSAGE(WM_SIZEPARENT, OnSizeParent)
    ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CControlBar::CControlBar() = default;

CControlBar::~CControlBar() {
    // Covers a bar whose object goes away while still registered. After OnDestroy the dock site is
    // null and there is nothing left to do.
    if (m_pDockSite)
        if (POSITION pos = m_pDockSite->m_listControlBars.Find(this)) m_pDockSite->m_listControlBars.RemoveAt(pos);
}

void CControlBar::OnDestroy() {
    if (m_pDockSite)
        if (POSITION pos = m_pDockSite->m_listControlBars.Find(this)) m_pDockSite->m_listControlBars.RemoveAt(pos);
    // Clearing the pointer keeps the destructor from going back to a frame that may be gone by
    // then.
    m_pDockSite = nullptr;
    CWnd::OnDestroy();
}

void CControlBar::PostNcDestroy() {
    // A bar with m_bAutoDelete set must have been allocated with new and must not be touched after
    // its window is destroyed.
    if (m_bAutoDelete) delete this;
}

CSize CControlBar::CalcFixedLayout(BOOL stretch, BOOL horizontal) {
    CSize size = m_sizeFixed;
    // The conditional picks which member is assigned. A fixed size of (0, 22) stretched
    // horizontally becomes (32767, 22), the large number meaning as long as there is room.
    if (stretch) (horizontal ? size.cx : size.cy) = 32767;
    return size;
}

CSize CControlBar::CalcDynamicLayout(int, DWORD mode) {
    return CalcFixedLayout((mode & LM_STRETCH) != 0, (mode & LM_HORZ) != 0);
}

BOOL CControlBar::IsVisible() const { return (GetStyle() & WS_VISIBLE) != 0; }

CFrameWnd* CControlBar::GetDockingFrame() const {
    // A floating bar's parent is its mini-frame, so the dock site is returned to reach the frame
    // that handles the commands.
    if (m_pFloatingFrame) return m_pDockSite;
    return static_cast<CFrameWnd*>(GetParentFrame());
}

// A docked, visible bar takes its edge off the layout rectangle.
LRESULT CControlBar::OnSizeParent(WPARAM, LPARAM lParam) {
    auto* layout = reinterpret_cast<AFX_SIZEPARENTPARAMS*>(lParam);
    // A hidden or floating bar leaves the rectangle untouched, so its space goes to the bars and
    // the view that come after it.
    if (!(GetStyle() & WS_VISIBLE) || m_pFloatingFrame) return 0;
    bool horizontal = (m_dwStyle & CBRS_ORIENT_HORZ) != 0;
    CSize size = CalcFixedLayout(layout->bStretch, horizontal);
    // The rectangle is shared by the windows being laid out, and each bar cuts its strip from what
    // the earlier ones left. The order in which they are asked therefore decides which bar gets
    // the full edge.
    RECT& r = layout->rect;
    CRect place = r;
    if (m_dwStyle & CBRS_ALIGN_TOP) {
        place.bottom = r.top + size.cy;
        r.top = place.bottom;
    } else if (m_dwStyle & CBRS_ALIGN_BOTTOM) {
        // With a rectangle of 0,0 to 800,600 and a bar 20 high, the bar is placed from 580 to 600
        // and the rectangle's bottom becomes 580. The width comes from the rectangle, so a
        // stretched 32767 is not used as a window size.
        place.top = r.bottom - size.cy;
        r.bottom = place.top;
    } else if (m_dwStyle & CBRS_ALIGN_LEFT) {
        place.right = r.left + size.cx;
        r.left = place.right;
    } else if (m_dwStyle & CBRS_ALIGN_RIGHT) {
        place.left = r.right - size.cx;
        r.right = place.left;
    } else {
        return 0;
    }
    ::SetWindowPos(m_hWnd, nullptr, place.left, place.top, place.Width(), place.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    return 0;
}

LRESULT CControlBar::OnIdleUpdateCmdUI(WPARAM wParam, LPARAM) {
    if (!(GetStyle() & WS_VISIBLE)) return 0;
    // wParam is the flag that asks for items without a handler to be disabled. Hidden bars are
    // skipped, so their items are brought up to date at the first idle update after they show.
    if (CFrameWnd* target = GetDockingFrame()) OnUpdateCmdUI(target, static_cast<BOOL>(wParam));
    return 0;
}

void CControlBar::OnPaint() {
    CPaintDC dc(this);
    DoPaint(&dc);
}

BOOL CControlBar::OnEraseBkgnd(CDC* dc) {
    CRect r;
    GetClientRect(r);
    dc->FillSolidRect(r, ::GetSysColor(COLOR_BTNFACE));
    // TRUE tells Windows that the background is done, so the class brush is not painted as well.
    return TRUE;
}

void CControlBar::DoPaint(CDC* dc) {
    CRect r;
    GetClientRect(r);
    if (m_dwStyle & CBRS_BORDER_TOP) dc->FillSolidRect(r.left, r.top, r.Width(), 1, ::GetSysColor(COLOR_BTNHIGHLIGHT));
    if (m_dwStyle & CBRS_BORDER_BOTTOM) dc->FillSolidRect(r.left, r.bottom - 1, r.Width(), 1, ::GetSysColor(COLOR_BTNSHADOW));
}

// ---- Status bar ----

BEGIN_MESSAGE_MAP(CStatusBar, CControlBar)
    ON_MESSAGE(WM_SETTEXT, OnSetText)
    ON_MESSAGE(WM_GETTEXT, OnGetText)
    ON_MESSAGE(WM_GETTEXTLENGTH, OnGetTextLength)
    ON_WM_SIZE()
END_MESSAGE_MAP()

CStatusBar::CStatusBar() = default;

BOOL CStatusBar::Create(CWnd* parent, DWORD style, UINT id) {
    // The CBRS_ bits live in m_dwStyle and are masked out of the window style below. Without an
    // alignment the bar goes to the bottom, since OnSizeParent gives an unaligned bar no place.
    m_dwStyle = style & CBRS_ALL;
    if (!(m_dwStyle & CBRS_ALIGN_ANY)) m_dwStyle |= CBRS_ALIGN_BOTTOM;
    LPCSTR cls = AfxRegisterWndClass(0, ::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW)),
                                     reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    CREATESTRUCTA cs{};
    // The window starts with no size; the frame's layout gives it its place through OnSizeParent.
    if (!CreateEx(0, cls, nullptr, (style & ~CBRS_ALL) | WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 0, 0,
                  parent ? parent->m_hWnd : nullptr, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id))))
        return FALSE;
    (void)cs;
    HDC dc = ::GetDC(m_hWnd);
    TEXTMETRICA tm{};
    // Measured with the font that DoPaint draws with, so text and bar height agree. The old font
    // is selected back before the DC is released.
    HGDIOBJ old = ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
    ::GetTextMetricsA(dc, &tm);
    ::SelectObject(dc, old);
    ::ReleaseDC(m_hWnd, dc);
    // A font 13 pixels high gives a bar of 19.
    m_cyBar = tm.tmHeight + 6;
    m_sizeFixed = CSize(0, m_cyBar);
    Register(this, parent);
    return TRUE;
}

// Panes by command id; each pane's text is the id's string ("CAP" for the caps-lock indicator),
// its width the text's. The first pane, a separator, stretches.
BOOL CStatusBar::SetIndicators(const UINT* ids, int count) {
    m_panes.clear();
    HDC dc = ::GetDC(m_hWnd);
    HGDIOBJ old = ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
    BOOL ok = TRUE;
    for (int i = 0; i < count; ++i) {
        // A null ids array makes count panes with id 0, to be filled in later through SetPaneInfo.
        Pane p{ids ? ids[i] : 0, SBPS_NORMAL, 0, CStringA()};
        if (p.id != ID_SEPARATOR) {
            if (!p.text.LoadString(p.id)) {
                TRACE("status bar: no string for indicator %u\n", p.id);
                // The pane is still added with no text width, so later panes keep the index they
                // have in ids. The caller learns of the missing string from the FALSE result.
                ok = FALSE;
            }
            SIZE sz{};
            ::GetTextExtentPoint32A(dc, p.text, p.text.GetLength(), &sz);
            p.width = sz.cx;
            p.text.Empty();  // shown once its update handler enables it
        }
        // This goes by position, not by id: the first pane stretches and has no border even when
        // it is an indicator.
        if (i == 0) p.style |= SBPS_NOBORDERS | SBPS_STRETCH;
        m_panes.push_back(p);
    }
    ::SelectObject(dc, old);
    ::ReleaseDC(m_hWnd, dc);
    Invalidate();
    return ok;
}

UINT CStatusBar::GetItemID(int index) const {
    return index >= 0 && index < GetCount() ? m_panes[static_cast<size_t>(index)].id : 0;
}

int CStatusBar::CommandToIndex(UINT id) const {
    // The first pane with the id wins when several share it, as separators do.
    for (int i = 0; i < GetCount(); ++i)
        if (m_panes[static_cast<size_t>(i)].id == id) return i;
    return -1;
}

void CStatusBar::GetItemRect(int index, LPRECT rect) const {
    *rect = RECT{};
    // An index out of range leaves the caller with the empty rectangle set above.
    if (index < 0 || index >= GetCount()) return;
    CRect client;
    GetClientRect(client);
    int gap = 2, pad = 6;
    // Fixed panes from the right, the stretching one takes what is left.
    int fixed = 0;
    for (const Pane& p : m_panes)
        if (!(p.style & SBPS_STRETCH)) fixed += p.width + pad + gap;
    int x = client.left + gap;
    for (int i = 0; i < GetCount(); ++i) {
        const Pane& p = m_panes[static_cast<size_t>(i)];
        // In a client 400 wide with two fixed panes of text width 30, fixed is 2 * (30 + 6 + 2) =
        // 76 and the stretching pane gets 400 - 76 - 4 = 320. The panes then span 2 to 322, 324 to
        // 360 and 362 to 398. In a narrow window the stretching width stops at 0.
        int w = (p.style & SBPS_STRETCH) ? std::max(client.Width() - fixed - 2 * gap, 0) : p.width + pad;
        if (i == index) {
            *rect = RECT{x, client.top + 2, x + w, client.bottom - 1};
            return;
        }
        x += w + gap;
    }
}

BOOL CStatusBar::SetPaneText(int index, LPCSTR text, BOOL update) {
    if (index < 0 || index >= GetCount()) return FALSE;
    Pane& p = m_panes[static_cast<size_t>(index)];
    // Null counts as empty text. Setting the same text again succeeds without a repaint, which
    // avoids flicker from handlers that run at every idle update.
    if (p.text == (text ? text : "")) return TRUE;
    p.text = text;
    if (update && m_hWnd) {
        CRect r;
        GetItemRect(index, r);
        InvalidateRect(r);
    }
    return TRUE;
}

void CStatusBar::GetPaneInfo(int index, UINT& id, UINT& style, int& width) const {
    // For a bad index the three outputs keep the values the caller gave them.
    if (index < 0 || index >= GetCount()) return;
    const Pane& p = m_panes[static_cast<size_t>(index)];
    id = p.id;
    style = p.style;
    width = p.width;
}

void CStatusBar::SetPaneInfo(int index, UINT id, UINT style, int width) {
    if (index < 0 || index >= GetCount()) return;
    Pane& p = m_panes[static_cast<size_t>(index)];
    p.id = id;
    p.style = style;
    p.width = width;
    // A new width or stretch style moves the neighbouring panes too, so the whole bar is
    // repainted. The pane's text is left as it was.
    if (m_hWnd) Invalidate();
}

UINT CStatusBar::GetPaneStyle(int index) const {
    // A bad index also returns 0, which cannot be told from a pane without style bits.
    return index >= 0 && index < GetCount() ? m_panes[static_cast<size_t>(index)].style : 0;
}

void CStatusBar::SetPaneStyle(int index, UINT style) {
    if (index < 0 || index >= GetCount()) return;
    m_panes[static_cast<size_t>(index)].style = style;
    if (m_hWnd) {
        CRect r;
        GetItemRect(index, r);
        InvalidateRect(r);
    }
}

// The full width is reported even when no stretch is asked for; a bar docked at the top or bottom
// uses the height alone.
CSize CStatusBar::CalcFixedLayout(BOOL, BOOL) { return CSize(32767, m_cyBar); }

void CStatusBar::OnSize(UINT type, int cx, int cy) {
    CControlBar::OnSize(type, cx, cy);
    // A new width changes the stretching pane and shifts the panes after it, so repainting the
    // newly exposed strip would not be enough.
    Invalidate();
}

// The first pane is the bar's window text: the frame's prompts arrive as WM_SETTEXT.
LRESULT CStatusBar::OnSetText(WPARAM, LPARAM lParam) {
    // With no panes there is nowhere to keep the text, and FALSE tells the sender so.
    if (m_panes.empty()) return FALSE;
    SetPaneText(0, reinterpret_cast<LPCSTR>(lParam));
    return TRUE;
}

LRESULT CStatusBar::OnGetText(WPARAM wParam, LPARAM lParam) {
    if (m_panes.empty() || !wParam) return 0;
    // wParam counts the terminator: a buffer of 10 with a text of 20 receives 9 characters, a zero
    // at index 9 and the result 9.
    int n = std::min(static_cast<int>(wParam) - 1, m_panes[0].text.GetLength());
    memcpy(reinterpret_cast<char*>(lParam), m_panes[0].text.GetString(), static_cast<size_t>(n));
    reinterpret_cast<char*>(lParam)[n] = 0;
    return n;
}

LRESULT CStatusBar::OnGetTextLength(WPARAM, LPARAM) { return m_panes.empty() ? 0 : m_panes[0].text.GetLength(); }

void CStatusBar::OnUpdateCmdUI(CFrameWnd* target, BOOL) {
    CBarCmdUI state;
    state.status = this;
    state.m_pOther = this;
    state.m_nIndexMax = static_cast<UINT>(GetCount());
    // The loop variable is the command object's own m_nIndex, because CBarCmdUI uses it to find
    // the pane when a handler calls Enable, SetCheck or SetText.
    for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; ++state.m_nIndex) {
        state.m_nID = m_panes[state.m_nIndex].id;
        // Separators have no command, so no handler is looked up for them; the first pane's text
        // comes from SetPaneText or WM_SETTEXT.
        if (state.m_nID == ID_SEPARATOR) continue;
        // An indicator nobody updates shows nothing rather than a stale state.
        state.DoUpdate(target, FALSE);
    }
}

void CStatusBar::DoPaint(CDC* dc) {
    CControlBar::DoPaint(dc);
    HGDIOBJ old = ::SelectObject(dc->m_hDC, ::GetStockObject(DEFAULT_GUI_FONT));
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(::GetSysColor(COLOR_BTNTEXT));
    for (int i = 0; i < GetCount(); ++i) {
        const Pane& p = m_panes[static_cast<size_t>(i)];
        CRect r;
        GetItemRect(i, r);
        if (!(p.style & SBPS_NOBORDERS)) {
            UINT edge = (p.style & SBPS_POPOUT) ? BDR_RAISEDINNER : BDR_SUNKENOUTER;
            dc->DrawEdge(r, edge, BF_RECT);
        }
        // A disabled pane keeps its border and its width and loses just its text, so the panes
        // beside it do not move when an indicator goes off.
        if (!(p.style & SBPS_DISABLED) && !p.text.IsEmpty()) {
            CRect text = r;
            text.DeflateRect(3, 1);
            dc->DrawText(p.text, text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_LEFT);
        }
    }
    ::SelectObject(dc->m_hDC, old);
}

// ---- Dialog bars ----

CDialogBar::CDialogBar() = default;
CDialogBar::~CDialogBar() = default;

BOOL CDialogBar::Create(CWnd* parent, LPCSTR templateName, UINT style, UINT id) {
    m_dwStyle = style & CBRS_ALL;
    HINSTANCE instance = AfxGetResourceHandle();
    HRSRC res = ::FindResourceA(instance, templateName, reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(5)));
    if (!res) {
        TRACE("dialog bar: the template is missing\n");
        return FALSE;
    }
    DWORD size = ::SizeofResource(instance, res);
    auto* data = static_cast<const BYTE*>(::LockResource(::LoadResource(instance, res)));
    if (!data || size < 12) return FALSE;
    // A copy of the template whose window is a child without a frame of its own.
    std::vector<BYTE> copy(data, data + size);
    // An extended template has 0xFFFF in its second word and its style at offset 12. In the older
    // layout the style is the first field and those two bytes are its high half.
    bool extended = copy[2] == 0xFF && copy[3] == 0xFF;
    size_t at = extended ? 12 : 0;
    DWORD tstyle;
    memcpy(&tstyle, &copy[at], 4);
    // WS_VISIBLE is cleared whatever the template says and returns on the next line only if the
    // caller's style has it. The popup and caption bits would conflict with a child window.
    tstyle &= ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_MODALFRAME | WS_VISIBLE);
    tstyle |= WS_CHILD | (style & WS_VISIBLE);
    memcpy(&copy[at], &tstyle, 4);
    // The hook ties this object to the dialog window while it is being created; no separate attach
    // follows. It must be removed straight after the call, or the next window created could be
    // taken for this one.
    zel::afx::HookWindowCreate(this);
    HWND h = ::CreateDialogIndirectParamA(instance, reinterpret_cast<LPCDLGTEMPLATE>(copy.data()),
                                          parent ? parent->m_hWnd : nullptr, nullptr, 0);
    zel::afx::UnhookWindowCreate();
    if (!h) {
        // The window can have been attached by the hook even though creation then failed, so the
        // object lets go of the handle.
        if (m_hWnd) Detach();
        return FALSE;
    }
    ::SetWindowLongA(h, GWL_ID, static_cast<LONG>(id));
    CRect r;
    GetWindowRect(r);
    // The size that the template produced, in pixels, is what the layout functions return from
    // here on, when floating and as the thickness when docked.
    m_sizeDefault = r.Size();
    m_sizeFixed = m_sizeDefault;
    Register(this, parent);
    if (style & WS_VISIBLE) ShowWindow(SW_SHOWNOACTIVATE);
    return TRUE;
}

CSize CDialogBar::CalcFixedLayout(BOOL stretch, BOOL horizontal) {
    if (!stretch) return m_sizeDefault;
    return horizontal ? CSize(32767, m_sizeDefault.cy) : CSize(m_sizeDefault.cx, 32767);
}

CSize CDialogBar::CalcDynamicLayout(int, DWORD mode) {
    // The dock flags tell docked from floating. FloatControlBar passes LM_HORZ and LM_COMMIT,
    // neither of which is a dock flag, and so gets the template's size.
    if (mode & (LM_HORZDOCK | LM_VERTDOCK)) return CalcFixedLayout((mode & LM_STRETCH) != 0, (mode & LM_HORZDOCK) != 0);
    return m_sizeDefault;  // floating
}

// The controls' notifications belong to the frame: a control's own object answers first.
LRESULT CDialogBar::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The owner's answer is returned to the control, which matters for messages such as WM_NOTIFY
    // whose result is used. With neither an owner nor a frame, the message falls through to the
    // default handling.
    switch (message) {
        case WM_COMMAND:
        case WM_NOTIFY:
        case WM_DRAWITEM:
        case WM_MEASUREITEM:
        case WM_DELETEITEM:
        case WM_COMPAREITEM:
            // A bar that another frame owns (an in-place frame's bar on its container's window)
            // works for that frame.
            if (CWnd* owner = m_hWndOwner ? GetOwner() : GetDockingFrame())
                return owner->SendMessage(message, wParam, lParam);
            break;
        default:
            break;
    }
    return CControlBar::DefWindowProc(message, wParam, lParam);
}

BOOL CDialogBar::PreTranslateMessage(MSG* pMsg) {
    // Keys meant for windows outside the bar are left alone, so the bar does not take keyboard
    // input from the rest of the frame.
    if (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST && (pMsg->hwnd == m_hWnd || ::IsChild(m_hWnd, pMsg->hwnd))) {
        // The frame's accelerators first, then the dialog's keyboard navigation.
        if (CFrameWnd* frame = GetDockingFrame())
            if (frame->m_hAccelTable && ::TranslateAcceleratorA(frame->m_hWnd, frame->m_hAccelTable, pMsg)) return TRUE;
        return ::IsDialogMessageA(m_hWnd, pMsg);
    }
    return FALSE;
}

// Each control with an id takes its state from its command's update handler; buttons nobody
// handles are disabled when asked.
void CDialogBar::OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) {
    // status stays null, so Enable, SetCheck and SetText act on the control itself through the
    // base class.
    CBarCmdUI state;
    for (HWND child = ::GetTopWindow(m_hWnd); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        UINT id = static_cast<UINT>(::GetDlgCtrlID(child));
        // Controls with these ids take no part in command updates. An id of -1 becomes 0xFFFFFFFF
        // as unsigned and is caught by the last test.
        if (id == 0 || id == 0xFFFF || id >= 0xF000) continue;
        state.m_nID = id;
        state.m_pOther = CWnd::FromHandle(child);
        // The control is asked what it is, so owner-drawn and subclassed buttons count if they
        // answer as buttons. An edit box or list without a handler stays enabled.
        bool button = (::SendMessageA(child, WM_GETDLGCODE, 0, 0) & DLGC_BUTTON) != 0;
        state.DoUpdate(target, disableIfNoHandler && button);
    }
}

// ---- Mini-frames ----

BEGIN_MESSAGE_MAP(CMiniFrameWnd, CFrameWnd)
    ON_WM_CLOSE()
END_MESSAGE_MAP()

CMiniFrameWnd::CMiniFrameWnd() = default;

BOOL CMiniFrameWnd::Create(LPCSTR className, LPCSTR title, DWORD style, const RECT& r, CWnd* parent, UINT) {
    m_strTitle = title;
    if (!className)
        className = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW)),
                                        reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    return CreateEx(WS_EX_TOOLWINDOW, className, title, style, r.left, r.top, r.right - r.left, r.bottom - r.top,
                    parent ? parent->m_hWnd : nullptr, nullptr);
}

void CMiniFrameWnd::RecalcLayout(BOOL) {
    // FloatControlBar sets m_pBar after Create returns, so a layout that runs during creation
    // finds no bar and does nothing.
    if (!m_pBar || !m_pBar->m_hWnd) return;
    CRect r;
    GetClientRect(r);
    m_pBar->MoveWindow(r);
}

BOOL CMiniFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* info) {
    // The CWnd routing is called directly, bypassing that of CFrameWnd; what the mini-frame does
    // not handle goes on to the owner frame, as if the bar were docked there.
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, info)) return TRUE;
    return m_pOwnerFrame && m_pOwnerFrame->OnCmdMsg(nID, nCode, pExtra, info);
}

// Closing a floating bar hides it; the bar lives on.
void CMiniFrameWnd::OnClose() {
    // The default answer to WM_CLOSE would destroy the mini-frame and the bar inside it. Hiding
    // through the owner frame keeps both, so the bar can be shown again.
    if (m_pBar && m_pOwnerFrame) m_pOwnerFrame->ShowControlBar(m_pBar, FALSE, FALSE);
    else ShowWindow(SW_HIDE);
}

// ---- Docking, floating and saved bar states ----

void CFrameWnd::DockControlBar(CControlBar* bar, UINT dockBarId, LPCRECT) {
    if (!bar || !bar->m_hWnd) return;
    DWORD align = CBRS_ALIGN_TOP;
    switch (dockBarId) {
        case AFX_IDW_DOCKBAR_BOTTOM: align = CBRS_ALIGN_BOTTOM; break;
        case AFX_IDW_DOCKBAR_LEFT: align = CBRS_ALIGN_LEFT; break;
        case AFX_IDW_DOCKBAR_RIGHT: align = CBRS_ALIGN_RIGHT; break;
        case AFX_IDW_DOCKBAR_TOP: align = CBRS_ALIGN_TOP; break;
        // A dock style of zero on the bar or the frame counts as every side. A bar that allows
        // left and right in a frame without limits goes left; with no side in common the top set
        // above remains. A dock bar named explicitly is not checked against these styles.
        default:
            // The first side the bar and the frame both allow, top first.
            for (DWORD side : {CBRS_ALIGN_TOP, CBRS_ALIGN_BOTTOM, CBRS_ALIGN_LEFT, CBRS_ALIGN_RIGHT})
                if ((bar->m_dwDockStyle ? bar->m_dwDockStyle : CBRS_ALIGN_ANY) & (m_dwDockStyle ? m_dwDockStyle : CBRS_ALIGN_ANY) & side) {
                    align = side;
                    break;
                }
    }
    bar->m_dwStyle = (bar->m_dwStyle & ~(CBRS_ALIGN_ANY | CBRS_FLOATING)) | align;
    if (CFrameWnd* mini = bar->m_pFloatingFrame) {
        // The order matters: the bar moves back to the frame before the mini-frame is destroyed,
        // because destroying a window destroys its children. The cleared pointer also makes
        // OnSizeParent lay the bar out again.
        bar->m_pFloatingFrame = nullptr;
        bar->SetParent(this);
        bar->ModifyStyle(0, WS_CHILD);
        mini->DestroyWindow();
    }
    bar->m_pDockSite = this;
    // A bar that was created for this frame is already in the list, so it is added only when
    // missing.
    if (!m_listControlBars.Find(bar)) m_listControlBars.AddTail(bar);
    RecalcLayout();
}

void CFrameWnd::FloatControlBar(CControlBar* bar, CPoint point, DWORD) {
    if (!bar || !bar->m_hWnd) return;
    CMiniFrameWnd* mini = nullptr;
    // A bar that already floats keeps its mini-frame, and the call just moves and resizes it.
    if (auto* existing = dynamic_cast<CMiniFrameWnd*>(bar->m_pFloatingFrame)) {
        mini = existing;
    } else {
        mini = new CMiniFrameWnd;
        CString title;
        bar->GetWindowText(title);
        // The 10 by 10 rectangle is a placeholder; the real size is set below, once the bar has
        // reported how much it needs.
        if (!mini->Create(nullptr, CStringA(title), WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN,
                          CRect(0, 0, 10, 10), this)) {
            return;
        }
        mini->m_pBar = bar;
        mini->m_pOwnerFrame = this;
        bar->SetParent(mini);
        bar->m_pFloatingFrame = mini;
        bar->m_dwStyle |= CBRS_FLOATING;
    }
    CSize size = bar->CalcDynamicLayout(-1, LM_HORZ | LM_COMMIT);
    // This is the client area the bar needs, grown below by the caption and borders. Only the
    // grown width and height are used: the mini-frame's corner goes to the point itself. A 200 by
    // 50 bar with 3-pixel borders and a 20-pixel caption gives a window of 206 by 76.
    CRect r(point, size);
    ::AdjustWindowRectEx(r, mini->GetStyle(), FALSE, mini->GetExStyle());
    mini->SetWindowPos(nullptr, point.x, point.y, r.Width(), r.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    mini->RecalcLayout();
    // A hidden bar gets its mini-frame without the empty window appearing on screen.
    if (bar->GetStyle() & WS_VISIBLE) mini->ShowWindow(SW_SHOWNOACTIVATE);
    // The floating bar no longer takes an edge, so the frame lays out again to give that space
    // back.
    RecalcLayout();
}

// Each bar's state under "<name>-Bar<n>": its id, whether it shows, floats, where it floats and
// which side it is docked to; "<name>-Summary" holds the count.
void CFrameWnd::SaveBarState(LPCSTR name) const {
    CWinApp* app = AfxGetApp();
    if (!app) return;
    int index = 0;
    for (POSITION pos = m_listControlBars.GetHeadPosition(); pos;) {
        auto* bar = static_cast<CControlBar*>(m_listControlBars.GetNext(pos));
        // Bars without a window are passed over before index is raised, so the sections are
        // numbered without gaps: Bar0, Bar1 and so on.
        if (!bar->m_hWnd) continue;
        CStringA section;
        section.Format("%s-Bar%d", name, index++);
        app->WriteProfileInt(section, "BarID", bar->GetDlgCtrlID());
        app->WriteProfileInt(section, "Visible", (bar->GetStyle() & WS_VISIBLE) != 0);
        app->WriteProfileInt(section, "Floating", bar->m_pFloatingFrame != nullptr);
        // A floating bar is recorded by its mini-frame's corner in screen coordinates, which is
        // the point FloatControlBar expects when the state is loaded.
        CRect r;
        (bar->m_pFloatingFrame ? static_cast<CWnd*>(bar->m_pFloatingFrame) : bar)->GetWindowRect(r);
        app->WriteProfileInt(section, "XPos", r.left);
        app->WriteProfileInt(section, "YPos", r.top);
        app->WriteProfileInt(section, "Docking", static_cast<int>(bar->m_dwStyle & CBRS_ALIGN_ANY));
    }
    CStringA summary;
    summary.Format("%s-Summary", name);
    // LoadBarState reads no further than this count, so sections left from an earlier save with
    // more bars are ignored.
    app->WriteProfileInt(summary, "Bars", index);
}

void CFrameWnd::LoadBarState(LPCSTR name) {
    CWinApp* app = AfxGetApp();
    if (!app) return;
    CStringA summary;
    summary.Format("%s-Summary", name);
    // With nothing saved under this name the count is 0, and the bars stay as they are.
    int count = static_cast<int>(app->GetProfileInt(summary, "Bars", 0));
    for (int i = 0; i < count; ++i) {
        CStringA section;
        section.Format("%s-Bar%d", name, i);
        // Bars are matched by their window id, not by their place in the list, so ids must be
        // unique within the frame and stay the same between runs.
        CControlBar* bar = GetControlBar(app->GetProfileInt(section, "BarID", 0));
        if (!bar) continue;  // a bar this frame no longer has
        BOOL visible = app->GetProfileInt(section, "Visible", TRUE);
        if (app->GetProfileInt(section, "Floating", FALSE)) {
            FloatControlBar(bar, CPoint(static_cast<int>(app->GetProfileInt(section, "XPos", 0)),
                                        static_cast<int>(app->GetProfileInt(section, "YPos", 0))));
        } else {
            DWORD side = app->GetProfileInt(section, "Docking", CBRS_ALIGN_TOP);
            // The sides are tested in the order bottom, left, right; a value with none of these
            // bits docks at the top.
            UINT dock = side & CBRS_ALIGN_BOTTOM ? AFX_IDW_DOCKBAR_BOTTOM
                      : side & CBRS_ALIGN_LEFT   ? AFX_IDW_DOCKBAR_LEFT
                      : side & CBRS_ALIGN_RIGHT  ? AFX_IDW_DOCKBAR_RIGHT
                                                 : AFX_IDW_DOCKBAR_TOP;
            DockControlBar(bar, dock);
        }
        // Visibility is set after docking or floating, when the bar has its final parent. The last
        // argument asks for a delayed layout, which the RecalcLayout after the loop completes.
        ShowControlBar(bar, visible, TRUE);
    }
    RecalcLayout();
}
