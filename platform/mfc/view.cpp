// Views: a window showing a document, painted through OnDraw, told of the document's changes
// through OnUpdate, and routing commands to its document.
#include <afxwin.h>

IMPLEMENT_DYNAMIC(CView, CWnd)
IMPLEMENT_DYNAMIC(CScrollView, CView)

BEGIN_MESSAGE_MAP(CView, CWnd)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_PAINT()
    ON_WM_MOUSEACTIVATE()
    ON_MESSAGE(WM_INITIALUPDATE, OnInitialUpdateMessage)
END_MESSAGE_MAP()

CView::CView() = default;

// The document must not keep a pointer to a view that no longer exists.
CView::~CView() {
    if (m_pDocument) m_pDocument->RemoveView(this);
}

BOOL CView::PreCreateWindow(CREATESTRUCTA& cs) {
    // Differs from the CWnd default in the two redraw styles: a change of width or height repaints
    // the whole view, not just the newly exposed strip.
    if (!cs.lpszClass)
        cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW,
                                           ::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW)),
                                           reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
    return TRUE;
}

int CView::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1) return -1;
    // The creation parameter is taken for a CCreateContext without a check, so whoever creates a
    // view must pass one or null. CWnd::Create hands its context through to here.
    auto* context = static_cast<CCreateContext*>(cs->lpCreateParams);
    if (context && context->m_pCurrentDoc) context->m_pCurrentDoc->AddView(this);
    return 0;
}

// The frame has to forget the view while it still exists, because PostNcDestroy deletes it once
// the window is gone.
void CView::OnDestroy() {
    if (auto* frame = static_cast<CFrameWnd*>(GetParentFrame()))
        if (frame->GetActiveView() == this) frame->SetActiveView(nullptr, FALSE);
    CWnd::OnDestroy();
}

// Views therefore have to be allocated with new, and must not be touched after their window is
// destroyed.
void CView::PostNcDestroy() { delete this; }

void CView::OnPaint() {
    CPaintDC dc(this);
    // Comes before OnDraw so that a derived view can set mapping mode and origin; CScrollView
    // shifts its drawing this way.
    OnPrepareDC(&dc);
    OnDraw(&dc);
}

void CView::OnPrepareDC(CDC*, void*) {}
// The first update carries no sender and no hint, which by default repaints everything.
void CView::OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }
void CView::OnUpdate(CView*, LPARAM, CObject*) { Invalidate(TRUE); }

void CView::OnActivateView(BOOL activate, CView* activateView, CView*) {
    if (activate && activateView == this) {
        CWnd* focus = GetFocus();
        // Focus stays where it is if a child of the view has it, so activating the view does not
        // pull the caret out of a control inside it.
        if (focus != this && !(focus && IsChild(focus))) SetFocus();
    }
}

void CView::OnActivateFrame(UINT, CFrameWnd*) {}

LRESULT CView::OnInitialUpdateMessage(WPARAM, LPARAM) {
    OnInitialUpdate();
    return 0;
}

int CView::OnMouseActivate(CWnd* top, UINT hit, UINT message) {
    int result = CWnd::OnMouseActivate(top, hit, message);
    // If activation was refused, the active view stays as it was too.
    if (result == MA_NOACTIVATE || result == MA_NOACTIVATEANDEAT) return result;
    if (auto* frame = static_cast<CFrameWnd*>(GetParentFrame())) {
        if (frame->GetActiveView() != this) frame->SetActiveView(this);
    }
    return result;
}

// A view's commands: the view, then its document.
BOOL CView::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* info) {
    // The document is asked only for what the view left unanswered. A view without a document
    // reports such a command as not handled.
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, info)) return TRUE;
    return m_pDocument && m_pDocument->OnCmdMsg(nID, nCode, pExtra, info);
}

// ---- Scroll views ----

const SIZE CScrollView::sizeDefault = {0, 0};

BEGIN_MESSAGE_MAP(CScrollView, CView)
    ON_WM_SIZE()
    ON_WM_HSCROLL()
    ON_WM_VSCROLL()
END_MESSAGE_MAP()

CScrollView::CScrollView() = default;

void CScrollView::SetScrollSizes(int mapMode, SIZE total, const SIZE& page, const SIZE& line) {
    m_nMapMode = mapMode;
    m_totalLog = total;
    m_pageDev = page;
    m_lineDev = line;
    // May be called before the window exists; the sizes are kept and the OnSize of the new window
    // sets the bars.
    if (m_hWnd) UpdateBars();
}

CPoint CScrollView::GetScrollPosition() const {
    return CPoint(::GetScrollPos(m_hWnd, SB_HORZ), ::GetScrollPos(m_hWnd, SB_VERT));
}

void CScrollView::ScrollToPosition(POINT p) {
    CPoint now = GetScrollPosition();
    // Works by differences, so ScrollBy does the limiting to the range and moves the picture for
    // both axes.
    ScrollBy(SB_HORZ, p.x - now.x);
    ScrollBy(SB_VERT, p.y - now.y);
}

void CScrollView::OnPrepareDC(CDC* dc, void* info) {
    dc->SetMapMode(m_nMapMode);
    CPoint p = GetScrollPosition();
    // At scroll position 30 the origin lies at -30, so OnDraw can draw in document coordinates and
    // ignore the scrolling.
    dc->SetViewportOrg(-p.x, -p.y);
    CView::OnPrepareDC(dc, info);
}

void CScrollView::UpdateBars() {
    CRect client;
    GetClientRect(client);
    for (int bar : {SB_HORZ, SB_VERT}) {
        int total = bar == SB_HORZ ? m_totalLog.cx : m_totalLog.cy;
        int view = bar == SB_HORZ ? client.Width() : client.Height();
        // The range is inclusive, hence total - 1. The position is not in the mask; the system
        // keeps it, pulled back into the new range if needed.
        SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE, 0, std::max(total - 1, 0), static_cast<UINT>(std::max(view, 0)), 0, 0};
        ::SetScrollInfo(m_hWnd, bar, &si, TRUE);
    }
}

void CScrollView::ScrollBy(int bar, int delta) {
    int pos = ::GetScrollPos(m_hWnd, bar);
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
    ::GetScrollInfo(m_hWnd, bar, &si);
    // The last position at which the page still ends inside the range: with a total of 500 and a
    // view of 200, 499 - 200 + 1 gives 300.
    int maxPos = std::max(si.nMax - static_cast<int>(si.nPage) + 1, 0);
    int next = std::clamp(pos + delta, 0, maxPos);
    // At either end nothing moves, so nothing is redrawn.
    if (next == pos) return;
    ::SetScrollPos(m_hWnd, bar, next, TRUE);
    // The picture moves against the position: going from 0 to 30 shifts it by -30.
    if (bar == SB_HORZ)
        ScrollWindow(pos - next, 0);
    else
        ScrollWindow(0, pos - next);
}

void CScrollView::OnSize(UINT type, int cx, int cy) {
    CView::OnSize(type, cx, cy);
    // The page size is the client size, so each new size changes the bars.
    UpdateBars();
}

namespace {
// Turns a scroll code into a distance from the current position; ScrollBy does the limiting, so
// the results may overshoot.
int Delta(UINT code, UINT pos, int now, int page, int line) {
    switch (code) {
        case SB_LINEUP: return -line;
        case SB_LINEDOWN: return line;
        case SB_PAGEUP: return -page;
        case SB_PAGEDOWN: return page;
        case SB_THUMBTRACK:
        // The thumb reports an absolute position, which is made relative here.
        case SB_THUMBPOSITION: return static_cast<int>(pos) - now;
        case SB_TOP: return -now;
        default: return 0;
    }
}
}  // namespace

void CScrollView::OnHScroll(UINT code, UINT pos, CScrollBar*) {
    CRect client;
    GetClientRect(client);
    // A page or line size of 0 means none was set. Then a page is nine tenths of the client area
    // and a line a tenth of that, at least 1: a width of 200 gives 180 and 18.
    int page = m_pageDev.cx ? m_pageDev.cx : client.Width() / 10 * 9, line = m_lineDev.cx ? m_lineDev.cx : std::max(page / 10, 1);
    ScrollBy(SB_HORZ, Delta(code, pos, ::GetScrollPos(m_hWnd, SB_HORZ), page, line));
}

void CScrollView::OnVScroll(UINT code, UINT pos, CScrollBar*) {
    CRect client;
    GetClientRect(client);
    int page = m_pageDev.cy ? m_pageDev.cy : client.Height() / 10 * 9, line = m_lineDev.cy ? m_lineDev.cy : std::max(page / 10, 1);
    ScrollBy(SB_VERT, Delta(code, pos, ::GetScrollPos(m_hWnd, SB_VERT), page, line));
}
