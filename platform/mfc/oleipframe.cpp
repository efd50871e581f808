// The in-place frame that holds a server document's view inside a container's window, and the
// hatched resize border around it.
#include <afxole.h>

#include <algorithm>

#include "zel/afx_app.h"

// ---- COleResizeBar -----------------------------------------------------------------------

IMPLEMENT_DYNAMIC(COleResizeBar, CControlBar)

BEGIN_MESSAGE_MAP(COleResizeBar, CControlBar)
ON_MESSAGE(WM_SIZEPARENT, OnSizeParent)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_CANCELMODE()
END_MESSAGE_MAP()

COleResizeBar::COleResizeBar() = default;
COleResizeBar::~COleResizeBar() = default;

BOOL COleResizeBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID) {
    m_dwStyle = dwStyle & CBRS_ALL;
    LPCSTR cls = AfxRegisterWndClass(
        0, ::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_SIZEALL)), nullptr);
    if (!CreateEx(0, cls, nullptr, (dwStyle & ~CBRS_ALL) | WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 0, 0,
                  pParentWnd ? pParentWnd->m_hWnd : nullptr,
                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID))))
        return FALSE;
    // The bar lies under the view: it shows only where the view leaves the border free.
    ::SetWindowPos(m_hWnd, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return TRUE;
}

// The bar takes the whole layout rectangle and leaves its inside, less the border, to the view.
LRESULT COleResizeBar::OnSizeParent(WPARAM, LPARAM lParam) {
    auto* layout = reinterpret_cast<AFX_SIZEPARENTPARAMS*>(lParam);
    if (!(GetStyle() & WS_VISIBLE)) return 0;
    CRect whole = layout->rect;
    ::SetWindowPos(m_hWnd, nullptr, whole.left, whole.top, whole.Width(), whole.Height(),
                   SWP_NOZORDER | SWP_NOACTIVATE);
    RECT& r = layout->rect;
    r.left = std::min(r.left + kBorder, r.right);
    r.top = std::min(r.top + kBorder, r.bottom);
    r.right = std::max(r.right - kBorder, r.left);
    r.bottom = std::max(r.bottom - kBorder, r.top);
    return 0;
}

void COleResizeBar::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    HBRUSH hatch = ::CreateHatchBrush(HS_BDIAGONAL, ::GetSysColor(COLOR_WINDOWFRAME));
    COLORREF oldBk = ::SetBkColor(dc, ::GetSysColor(COLOR_WINDOW));
    RECT edges[4] = {{client.left, client.top, client.right, client.top + kBorder},
                     {client.left, client.bottom - kBorder, client.right, client.bottom},
                     {client.left, client.top, client.left + kBorder, client.bottom},
                     {client.right - kBorder, client.top, client.right, client.bottom}};
    for (const RECT& e : edges) ::FillRect(dc, &e, hatch);
    ::SetBkColor(dc, oldBk);
    ::DeleteObject(hatch);
    // The handles at the corners and the middles of the edges, solid.
    HBRUSH solid = ::CreateSolidBrush(::GetSysColor(COLOR_WINDOWFRAME));
    int midX = (client.left + client.right - kBorder) / 2,
        midY = (client.top + client.bottom - kBorder) / 2;
    const POINT handles[] = {{client.left, client.top},
                             {midX, client.top},
                             {client.right - kBorder, client.top},
                             {client.left, midY},
                             {client.right - kBorder, midY},
                             {client.left, client.bottom - kBorder},
                             {midX, client.bottom - kBorder},
                             {client.right - kBorder, client.bottom - kBorder}};
    for (const POINT& h : handles) {
        RECT box{h.x, h.y, h.x + kBorder, h.y + kBorder};
        ::FillRect(dc, &box, solid);
    }
    ::DeleteObject(solid);
    ::EndPaint(m_hWnd, &ps);
}

UINT COleResizeBar::HitEdges(CPoint point) const {
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    UINT edges = 0;
    if (point.x < client.left + kBorder) edges |= 1;
    if (point.y < client.top + kBorder) edges |= 2;
    if (point.x >= client.right - kBorder) edges |= 4;
    if (point.y >= client.bottom - kBorder) edges |= 8;
    return edges;
}

void COleResizeBar::OnLButtonDown(UINT, CPoint point) {
    m_nDragEdges = HitEdges(point);
    if (!m_nDragEdges) return;
    m_ptStart = point;
    ::SetCapture(m_hWnd);
}

// The grabbed edges move by the drag; the container decides whether the object takes the new
// rectangle (it answers through SetObjectRects).
void COleResizeBar::OnLButtonUp(UINT, CPoint point) {
    UINT edges = m_nDragEdges;
    m_nDragEdges = 0;
    if (!edges) return;
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    auto* frame = dynamic_cast<COleIPFrameWnd*>(GetParent());
    CDocument* doc = frame ? frame->GetActiveDocument() : nullptr;
    auto* server = dynamic_cast<COleServerDoc*>(doc);
    if (!server || !server->IsInPlaceActive()) return;
    // The object's rectangle is the frame's, less the border, in the container window's client
    // coordinates.
    CRect item;
    ::GetWindowRect(frame->m_hWnd, &item);
    HWND container = ::GetParent(frame->m_hWnd);
    ::MapWindowPoints(nullptr, container, reinterpret_cast<POINT*>(&item), 2);
    item.DeflateRect(kBorder, kBorder);
    int dx = point.x - m_ptStart.x, dy = point.y - m_ptStart.y;
    if (edges & 1) item.left = std::min(item.left + dx, item.right);
    if (edges & 2) item.top = std::min(item.top + dy, item.bottom);
    if (edges & 4) item.right = std::max(item.right + dx, item.left);
    if (edges & 8) item.bottom = std::max(item.bottom + dy, item.top);
    server->RequestPositionChange(&item);
}

void COleResizeBar::OnCancelMode() {
    m_nDragEdges = 0;
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
}

// ---- COleIPFrameWnd ----------------------------------------------------------------------

IMPLEMENT_DYNCREATE(COleIPFrameWnd, CFrameWnd)

BEGIN_MESSAGE_MAP(COleIPFrameWnd, CFrameWnd)
ON_WM_DESTROY()
ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
END_MESSAGE_MAP()

COleIPFrameWnd::COleIPFrameWnd() = default;
COleIPFrameWnd::~COleIPFrameWnd() = default;

BOOL COleIPFrameWnd::OnCreateControlBars(CFrameWnd*, CFrameWnd*) {
    return TRUE;
}

// A child window has no menu of its own: the in-place menu goes into the container's menu bar,
// so the frame is created without one.
BOOL COleIPFrameWnd::LoadFrame(UINT idResource, DWORD style, CWnd* parent,
                               CCreateContext* context) {
    m_nIDHelp = idResource;
    CREATESTRUCTA cs{};
    cs.style = static_cast<LONG>(style | WS_CHILD);
    if (!PreCreateWindow(cs)) return FALSE;
    if (!Create(cs.lpszClass, nullptr, static_cast<DWORD>(cs.style), CRect(0, 0, 0, 0), parent,
                nullptr, 0, context))
        return FALSE;
    if (idResource) LoadAccelTable(MAKEINTRESOURCEA(idResource));
    return TRUE;
}

void COleIPFrameWnd::RepositionFrame(LPCRECT lpPosRect, LPCRECT) {
    if (!m_hWnd || !lpPosRect) return;
    CRect frame = *lpPosRect;
    if (GetDlgItem(AFX_IDW_RESIZE_BAR))
        frame.InflateRect(COleResizeBar::kBorder, COleResizeBar::kBorder);
    ::SetWindowPos(m_hWnd, nullptr, frame.left, frame.top, frame.Width(), frame.Height(),
                   SWP_NOZORDER | SWP_NOACTIVATE);
    RecalcLayout();
}

void COleIPFrameWnd::AdoptBars(CFrameWnd* site, const std::vector<CControlBar*>& before) {
    if (!site) return;
    for (POSITION pos = site->m_listControlBars.GetHeadPosition(); pos;) {
        auto* bar = static_cast<CControlBar*>(site->m_listControlBars.GetNext(pos));
        if (std::find(before.begin(), before.end(), bar) != before.end()) continue;
        bar->SetOwner(this);
        m_bars.push_back(bar);
    }
}

// The bars on the container's windows go with the frame: their objects are usually the frame's
// members.
void COleIPFrameWnd::OnDestroy() {
    // Destroyed with its container's window rather than by its document: the document leaves
    // the in-place state now, while its site still answers.
    if (m_pServerDoc && m_pServerDoc->m_pInPlaceFrame == this) {
        m_bGoing = TRUE;
        m_pServerDoc->InternalAddRef();  // held until the frame's views are gone
        m_pServerDoc->OnDeactivate();
    }
    for (CControlBar* bar : m_bars)
        if (bar->m_hWnd) bar->DestroyWindow();
    m_bars.clear();
    CFrameWnd::OnDestroy();
}

LRESULT COleIPFrameWnd::OnIdleUpdateCmdUI(WPARAM wParam, LPARAM lParam) {
    for (CControlBar* bar : m_bars)
        if (bar->m_hWnd && (bar->GetStyle() & WS_VISIBLE))
            bar->OnUpdateCmdUI(this, static_cast<BOOL>(wParam));
    return CFrameWnd::OnIdleUpdateCmdUI(wParam, lParam);
}

void COleIPFrameWnd::PostNcDestroy() {
    // The stand-ins for the container's windows were never subclassed: they only let go of the
    // handles.
    if (m_bOwnMainFrame && m_pMainFrame) {
        m_pMainFrame->Detach();
        delete m_pMainFrame;
    }
    if (m_bOwnDocFrame && m_pDocFrame) {
        m_pDocFrame->Detach();
        delete m_pDocFrame;
    }
    m_pMainFrame = m_pDocFrame = nullptr;
    if (m_bGoing && m_pServerDoc) {
        m_pServerDoc->m_bDeactivating = FALSE;  // its views are gone too
        m_pServerDoc->InternalRelease();
    }
    CFrameWnd::PostNcDestroy();
}
