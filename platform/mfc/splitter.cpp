// Splitter windows: panes in rows and columns with bars between them that the mouse drags; the
// panes' sizes follow their ideal sizes, the last row and column take what is left.
#include <afxext.h>

// Lays out a fixed grid of child windows and lets the user resize it. CreateStatic sets up the row
// and column records, CreateView fills cells, and RecalcLayout turns ideal sizes into current ones
// and moves the children. Painting, hit testing and dragging all walk the same current sizes and
// gaps, so a change to that geometry must be made in each of them. A drag writes an ideal size and
// calls RecalcLayout, so the layout rules apply to it too.
IMPLEMENT_DYNAMIC(CSplitterWnd, CWnd)

BEGIN_MESSAGE_MAP(CSplitterWnd, CWnd)
    ON_WM_PAINT()
    ON_WM_SIZE()
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
    ON_WM_SETCURSOR()
    ON_WM_CANCELMODE()
END_MESSAGE_MAP()

CSplitterWnd::CSplitterWnd() = default;
CSplitterWnd::~CSplitterWnd() = default;

BOOL CSplitterWnd::CreateStatic(CWnd* parent, int rows, int cols, DWORD style, UINT id) {
    // The limit of 16 comes from the pane ids, which hold the column in the low four bits; a
    // seventeenth column would run into the next row.
    if (rows < 1 || cols < 1 || rows > 16 || cols > 16) return FALSE;
    m_nRows = rows;
    m_nCols = cols;
    m_rows.assign(static_cast<size_t>(rows), RowColInfo{0, 0, 0});
    m_cols.assign(static_cast<size_t>(cols), RowColInfo{0, 0, 0});
    m_bHasHScroll = (style & WS_HSCROLL) != 0;
    m_bHasVScroll = (style & WS_VSCROLL) != 0;
    LPCSTR cls = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW)),
                                     reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    // The scroll styles are taken off the window itself, because its bars are separate child
    // controls that RecalcLayout places.
    if (!CreateEx(0, cls, nullptr, (style & ~(WS_HSCROLL | WS_VSCROLL)) | WS_CHILD | WS_CLIPCHILDREN, 0, 0, 0, 0,
                  parent ? parent->m_hWnd : nullptr, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id))))
        return FALSE;
    // Shared scroll bars: one per column along the bottom, one per row along the right.
    if (m_bHasHScroll)
        for (int c = 0; c < m_nCols; ++c)
            if (!CreateScrollBarCtrl(SBS_HORZ, AFX_IDW_HSCROLL_FIRST + c)) return FALSE;
    if (m_bHasVScroll)
        for (int r = 0; r < m_nRows; ++r)
            if (!CreateScrollBarCtrl(SBS_VERT, AFX_IDW_VSCROLL_FIRST + r)) return FALSE;
    return TRUE;
}

BOOL CSplitterWnd::CreateScrollBarCtrl(DWORD style, UINT id) {
    return ::CreateWindowExA(0, "SCROLLBAR", nullptr, style | WS_CHILD | WS_VISIBLE, 0, 0, 1, 1, m_hWnd,
                             reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), AfxGetInstanceHandle(), nullptr) != nullptr;
}

BOOL CSplitterWnd::CreateView(int row, int col, CRuntimeClass* viewClass, SIZE initialSize, CCreateContext* context) {
    // A cell can be filled once; an occupied one is refused.
    if (row < 0 || col < 0 || row >= m_nRows || col >= m_nCols || GetPane(row, col)) return FALSE;
    // The sizes belong to the whole column and row, so the pane created last in a column decides
    // its ideal width, and likewise for a row's height.
    m_cols[static_cast<size_t>(col)].nIdealSize = initialSize.cx;
    m_rows[static_cast<size_t>(row)].nIdealSize = initialSize.cy;
    auto* view = viewClass ? dynamic_cast<CWnd*>(viewClass->CreateObject()) : nullptr;
    if (!view) return FALSE;
    CCreateContext local;
    if (!context) context = &local;
    if (!view->Create(static_cast<LPCSTR>(nullptr), nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this,
                      static_cast<UINT>(IdFromRowCol(row, col)), context)) {
        if (!view->m_hWnd) delete view;
        return FALSE;
    }
    if (m_hWnd) RecalcLayout();
    return TRUE;
}

CWnd* CSplitterWnd::GetPane(int row, int col) const {
    HWND h = ::GetDlgItem(m_hWnd, IdFromRowCol(row, col));
    return h ? FromHandle(h) : nullptr;
}

// Succeeds for direct children whose id falls inside the grid, and leaves row and col untouched
// otherwise. An id 35 above AFX_IDW_PANE_FIRST is row 2, column 3, since 35 / 16 = 2 and 35 % 16 =
// 3. Either pointer may be null.
BOOL CSplitterWnd::IsChildPane(CWnd* wnd, int* row, int* col) {
    if (!wnd || ::GetParent(wnd->m_hWnd) != m_hWnd) return FALSE;
    int id = wnd->GetDlgCtrlID() - AFX_IDW_PANE_FIRST;
    if (id < 0 || id / 16 >= m_nRows || id % 16 >= m_nCols) return FALSE;
    if (row) *row = id / 16;
    if (col) *col = id % 16;
    return TRUE;
}

// An index outside the grid makes at() throw.
void CSplitterWnd::GetRowInfo(int row, int& cur, int& minimum) const {
    cur = m_rows.at(static_cast<size_t>(row)).nCurSize;
    minimum = m_rows.at(static_cast<size_t>(row)).nMinSize;
}
// The current size is carried over, so nothing moves until RecalcLayout runs.
void CSplitterWnd::SetRowInfo(int row, int ideal, int minimum) {
    m_rows.at(static_cast<size_t>(row)) = RowColInfo{minimum, ideal, m_rows.at(static_cast<size_t>(row)).nCurSize};
}
void CSplitterWnd::GetColumnInfo(int col, int& cur, int& minimum) const {
    cur = m_cols.at(static_cast<size_t>(col)).nCurSize;
    minimum = m_cols.at(static_cast<size_t>(col)).nMinSize;
}
void CSplitterWnd::SetColumnInfo(int col, int ideal, int minimum) {
    m_cols.at(static_cast<size_t>(col)) = RowColInfo{minimum, ideal, m_cols.at(static_cast<size_t>(col)).nCurSize};
}

CWnd* CSplitterWnd::GetActivePane(int* row, int* col) {
    auto* frame = static_cast<CFrameWnd*>(GetParentFrame());
    CWnd* view = frame ? frame->GetActiveView() : nullptr;
    if (view && IsChildPane(view, row, col)) return view;
    return nullptr;
}

// A given window takes precedence over the row and column. Views are activated through the frame,
// so that GetActivePane can find them there; other windows just get the focus.
void CSplitterWnd::SetActivePane(int row, int col, CWnd* wnd) {
    CWnd* pane = wnd ? wnd : GetPane(row, col);
    auto* frame = static_cast<CFrameWnd*>(GetParentFrame());
    if (auto* view = dynamic_cast<CView*>(pane); view && frame) frame->SetActiveView(view);
    else if (pane) pane->SetFocus();
}

namespace {
// Sizes along one direction: each but the last gets its ideal size (at least its minimum, at most
// what is left), the last takes the rest.
void Distribute(std::vector<int>& sizes, const std::vector<int>& ideal, const std::vector<int>& minimum, int total, int gap) {
    int n = static_cast<int>(ideal.size());
    sizes.assign(static_cast<size_t>(n), 0);
    int left = total - gap * (n - 1);
    for (int i = 0; i < n - 1; ++i) {
        int s = std::max(ideal[static_cast<size_t>(i)], minimum[static_cast<size_t>(i)]);
        s = std::clamp(s, 0, std::max(left, 0));
        sizes[static_cast<size_t>(i)] = s;
        left -= s;
    }
    sizes[static_cast<size_t>(n - 1)] = std::max(left, 0);
}
}  // namespace

void CSplitterWnd::RecalcLayout() {
    // The row check also protects Distribute from an empty list, since rows and columns are set
    // together.
    if (!m_hWnd || m_nRows == 0) return;
    CRect client;
    GetClientRect(client);
    int sbW = ::GetSystemMetrics(SM_CXVSCROLL), sbH = ::GetSystemMetrics(SM_CYHSCROLL);
    // Shared scroll bars take their strip off the right and bottom before the panes are measured.
    int width = client.Width() - (m_bHasVScroll ? sbW : 0);
    int height = client.Height() - (m_bHasHScroll ? sbH : 0);
    std::vector<int> w, h, ideal, minimum;
    for (auto& c : m_cols) ideal.push_back(c.nIdealSize), minimum.push_back(c.nMinSize);
    Distribute(w, ideal, minimum, width, m_cxSplitterGap);
    ideal.clear(), minimum.clear();
    for (auto& r : m_rows) ideal.push_back(r.nIdealSize), minimum.push_back(r.nMinSize);
    Distribute(h, ideal, minimum, height, m_cySplitterGap);
    for (int c = 0; c < m_nCols; ++c) m_cols[static_cast<size_t>(c)].nCurSize = w[static_cast<size_t>(c)];
    for (int r = 0; r < m_nRows; ++r) m_rows[static_cast<size_t>(r)].nCurSize = h[static_cast<size_t>(r)];
    int y = 0;
    for (int r = 0; r < m_nRows; ++r) {
        int x = 0;
        for (int c = 0; c < m_nCols; ++c) {
            if (CWnd* pane = GetPane(r, c)) {
                // The border lies inside the cell: with a width of 100 and a border of 2, a pane
                // at x = 0 spans 2 to 98.
                CRect p(x + m_cxBorder, y + m_cyBorder, x + w[static_cast<size_t>(c)] - m_cxBorder,
                        y + h[static_cast<size_t>(r)] - m_cyBorder);
                // A cell narrower than its two borders would give a negative size, so it collapses
                // to zero.
                if (p.right < p.left) p.right = p.left;
                if (p.bottom < p.top) p.bottom = p.top;
                ::SetWindowPos(pane->m_hWnd, nullptr, p.left, p.top, p.Width(), p.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
            }
            // The bottom bars need one pass over the columns, so they are placed along with the
            // last row.
            if (r == m_nRows - 1 && m_bHasHScroll)
                if (HWND sb = ::GetDlgItem(m_hWnd, AFX_IDW_HSCROLL_FIRST + c))
                    ::SetWindowPos(sb, nullptr, x, height, w[static_cast<size_t>(c)], sbH, SWP_NOZORDER | SWP_NOACTIVATE);
            x += w[static_cast<size_t>(c)] + m_cxSplitterGap;
        }
        if (m_bHasVScroll)
            if (HWND sb = ::GetDlgItem(m_hWnd, AFX_IDW_VSCROLL_FIRST + r))
                ::SetWindowPos(sb, nullptr, width, y, sbW, h[static_cast<size_t>(r)], SWP_NOZORDER | SWP_NOACTIVATE);
        y += h[static_cast<size_t>(r)] + m_cySplitterGap;
    }
    // Bars and borders are drawn from the current sizes, so they must be repainted after any
    // change.
    Invalidate();
}

void CSplitterWnd::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    RecalcLayout();
}

// Drawing one part; without a device context the part is only marked for painting.
void CSplitterWnd::OnDrawSplitter(CDC* dc, ESplitType type, const CRect& rect) {
    if (!dc) {
        InvalidateRect(rect);
        return;
    }
    switch (type) {
        case splitBorder: {
            CRect r = rect;
            dc->DrawEdge(r, EDGE_SUNKEN, BF_RECT);
            break;
        }
        default:
            dc->FillSolidRect(rect, ::GetSysColor(COLOR_BTNFACE));
            break;
    }
}

void CSplitterWnd::OnInvertTracker(const CRect& rect) {
    CClientDC dc(this);
    dc.PatBlt(rect.left, rect.top, rect.Width(), rect.Height(), DSTINVERT);
}

void CSplitterWnd::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(client);
    int y = 0;
    for (int r = 0; r < m_nRows; ++r) {
        int rowH = m_rows[static_cast<size_t>(r)].nCurSize;
        int x = 0;
        for (int c = 0; c < m_nCols; ++c) {
            int colW = m_cols[static_cast<size_t>(c)].nCurSize;
            OnDrawSplitter(&dc, splitBorder, CRect(x, y, x + colW, y + rowH));
            // A column bar is as high as its row, while the row bar below runs across the whole
            // client width.
            if (c < m_nCols - 1) OnDrawSplitter(&dc, splitBar, CRect(x + colW, y, x + colW + m_cxSplitterGap, y + rowH));
            x += colW + m_cxSplitterGap;
        }
        if (r < m_nRows - 1) OnDrawSplitter(&dc, splitBar, CRect(0, y + rowH, client.right, y + rowH + m_cySplitterGap));
        y += rowH + m_cySplitterGap;
    }
}

// Which bar is under the point: a row bar (between rows) or a column bar; -1 for none.
int CSplitterWnd::HitTest(CPoint p, bool& rowBar) const {
    int y = 0;
    for (int r = 0; r < m_nRows - 1; ++r) {
        y += m_rows[static_cast<size_t>(r)].nCurSize;
        if (p.y >= y && p.y < y + m_cySplitterGap) {
            rowBar = true;
            return r;
        }
        y += m_cySplitterGap;
    }
    int x = 0;
    for (int c = 0; c < m_nCols - 1; ++c) {
        x += m_cols[static_cast<size_t>(c)].nCurSize;
        if (p.x >= x && p.x < x + m_cxSplitterGap) {
            rowBar = false;
            return c;
        }
        x += m_cxSplitterGap;
    }
    return -1;
}

BOOL CSplitterWnd::OnSetCursor(CWnd* wnd, UINT hit, UINT message) {
    POINT p;
    ::GetCursorPos(&p);
    // The cursor position comes in screen coordinates, while HitTest expects client ones.
    ScreenToClient(&p);
    bool rowBar = false;
    if (hit == HTCLIENT && wnd == this && HitTest(p, rowBar) >= 0) {
        ::SetCursor(::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(rowBar ? IDC_SIZENS : IDC_SIZEWE)));
        return TRUE;
    }
    return CWnd::OnSetCursor(wnd, hit, message);
}

// One of the two tracking indexes is set, never both, and stays set until the button is released
// or the mode cancelled. The capture keeps mouse moves coming when the pointer is over a pane or
// outside the window.
void CSplitterWnd::OnLButtonDown(UINT, CPoint point) {
    bool rowBar = false;
    int index = HitTest(point, rowBar);
    if (index < 0) return;
    (rowBar ? m_trackRow : m_trackCol) = index;
    m_trackStart = point;
    SetCapture();
}

// Dragging a bar moves it: the pane before it takes the new size.
void CSplitterWnd::OnMouseMove(UINT, CPoint point) {
    if (m_trackRow < 0 && m_trackCol < 0) return;
    if (m_trackRow >= 0) {
        int top = 0;
        for (int r = 0; r < m_trackRow; ++r) top += m_rows[static_cast<size_t>(r)].nCurSize + m_cySplitterGap;
        // Half the gap is taken off so that the bar's middle follows the pointer. For column 1
        // after a column of 100 and a gap of 6, left is 106, and a pointer at 209 gives 209 - 106
        // - 3 = 100. Negative results become 0, and RecalcLayout then applies the minimum.
        m_rows[static_cast<size_t>(m_trackRow)].nIdealSize = std::max(point.y - top - m_cySplitterGap / 2, 0);
    } else {
        int left = 0;
        for (int c = 0; c < m_trackCol; ++c) left += m_cols[static_cast<size_t>(c)].nCurSize + m_cxSplitterGap;
        m_cols[static_cast<size_t>(m_trackCol)].nIdealSize = std::max(point.x - left - m_cxSplitterGap / 2, 0);
    }
    RecalcLayout();
}

void CSplitterWnd::OnLButtonUp(UINT flags, CPoint point) {
    if (m_trackRow < 0 && m_trackCol < 0) return;
    // The last position must be applied while the tracking index is still set, or OnMouseMove
    // would return at once.
    OnMouseMove(flags, point);
    m_trackRow = m_trackCol = -1;
    ::ReleaseCapture();
}

// Ends the drag but does not undo it: sizes already applied remain.
void CSplitterWnd::OnCancelMode() {
    if (m_trackRow >= 0 || m_trackCol >= 0) {
        m_trackRow = m_trackCol = -1;
        ::ReleaseCapture();
    }
    CWnd::OnCancelMode();
}
