// The velocity-range control: its class, painting, hit tests, drags and scrolling.
#include "velrange.h"

#include <stdio.h>

#include <algorithm>

#include "ctlhost.h"
#include "helpers.h"

namespace {

// Shared by the outline of the scale's wedge and the fill of the unselected bars.
const COLORREF kLightGrey = RGB(0xC0, 0xC0, 0xC0);
const COLORREF kRed = RGB(255, 0, 0);

// The class exists before the editor's main function runs, so that dialog templates can name it.
const bool g_registered =
    RegisterControlClass(VVELRANGE_CLASS, FrameworkControlProc<VVelRange>, WHITE_BRUSH);

// Each case creates just one object, a red pen or a grey brush, and takes the other from stock.
// The created one is deleted only after the old objects are selected back, since GDI does not
// delete a pen or brush still selected in a DC.
void DrawBarRect(HDC dc, const RECT& r, bool selected) {
    HPEN pen = selected ? CreatePen(PS_SOLID, 1, kRed) : nullptr;
    HBRUSH brush =
        selected ? static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)) : CreateSolidBrush(kLightGrey);
    HGDIOBJ oldPen = SelectObject(dc, pen ? pen : GetStockObject(BLACK_PEN));
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    Rectangle(dc, r.left, r.top, r.right, r.bottom);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    if (pen) DeleteObject(pen);
    if (!selected) DeleteObject(brush);
}

}  // namespace

// Painting and mouse handling meet in m_bars: OnPaint turns velocities into rectangles, the mouse
// handlers hit-test those rectangles, and OnLButtonUp turns the final position back into a
// velocity. A changed bar therefore needs a repaint before hit tests match it.
BEGIN_MESSAGE_MAP(VVelRange, CWnd)
ON_WM_CREATE()
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_VSCROLL()
END_MESSAGE_MAP()

VVelRange::VVelRange() {
    (void)g_registered;
    // One pixel right of the column line that OnPaint draws at DlgUnitX(14).
    m_scaleLeft = DlgUnitX(14) + 1;
    LOGFONTA font{};
    font.lfHeight = 10;
    lstrcpyA(font.lfFaceName, "Small Fonts");
    m_font.CreateFontIndirect(&font);
}

VVelRange::~VVelRange() = default;

void VVelRange::SelectBar(int index, BOOL repaint) {
    StoreSelection(index, repaint);
}

// MFC calls this last, after the window is gone. The object must therefore come from new, and no
// pointer to it may be used once the window is destroyed.
void VVelRange::PostNcDestroy() {
    delete this;
}

int VVelRange::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1) return -1;
    ShowScrollBar(SB_HORZ, FALSE);
    return 0;
}

// Scaled by the whole width rather than by pixels per step, so that narrow scales and
// rounding never give values outside 0-127.
BYTE VVelRange::VelocityAt(int x) const {
    int width = m_scaleRight - m_scaleLeft;
    // A window too narrow to leave a scale would otherwise divide by zero or clamp to a reversed
    // range.
    if (width <= 0) return 0;
    // Drags can report positions outside the scale. Clamping keeps the result within 0 to 127, so
    // it fits a BYTE. On a scale 200 pixels wide, offset 100 gives 63.5, which rounds to 64.
    int offset = std::clamp(x - m_scaleLeft, 0, width);
    return static_cast<BYTE>(RoundHalfUp(offset * 127.0 / width));
}

void VVelRange::OnPaint() {
    CPaintDC paint(this);
    HDC dc = paint.m_hDC;
    RECT client;
    GetClientRect(&client);
    if (m_count >= 5) {
        // The last position still leaves three bars from the top row down: five bars scroll over 0
        // to 2.
        m_scrollMax = m_count - 3;
        SetScrollRange(SB_VERT, 0, m_scrollMax, TRUE);
        ShowScrollBar(SB_VERT, TRUE);
        // Showing or hiding the scroll bar changes the client width, so it is read again before
        // anything is laid out from it.
        GetClientRect(&client);
    } else {
        ShowScrollBar(SB_VERT, FALSE);
        GetClientRect(&client);
    }
    int scaleHeight = DlgUnitY(64);
    m_barArea = {client.left, scaleHeight, m_scaleRight, client.bottom};

    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
    HGDIOBJ oldFont = SelectObject(dc, m_font.m_hObject);
    Rectangle(dc, 0, 0, client.right, client.bottom);
    int column = DlgUnitX(14);
    MoveToEx(dc, column, 0, nullptr);
    LineTo(dc, column, client.bottom);
    m_scaleRight = client.right - 1;

    // The scale: a grey wedge rising to the right, one line per velocity.
    int left = m_scaleLeft, top = 1, right = client.right - 2, bottom = scaleHeight;
    int width = right - left, height = bottom - top;
    HPEN grey = CreatePen(PS_SOLID, 2, kLightGrey);
    SelectObject(dc, grey);
    SelectObject(dc, GetStockObject(LTGRAY_BRUSH));
    POINT wedge[3] = {{left, bottom}, {right, top}, {right, bottom}};
    Polygon(dc, wedge, 3);
    HPEN black2 = CreatePen(PS_SOLID, 2, RGB(0, 0, 0));
    HPEN dotted = CreatePen(PS_DOT, 1, RGB(255, 255, 255));
    for (int v = 0; v <= 126; ++v) {
        // Position and height both grow with v / 127, so the line tops follow the wedge's slope.
        // Every eighth line is solid black and matches the numbers written below.
        int x = left + v * width / 127;
        SelectObject(dc, v % 8 == 0 ? black2 : dotted);
        MoveToEx(dc, x, bottom, nullptr);
        LineTo(dc, x, bottom - v * height / 127);
    }
    SetBkMode(dc, TRANSPARENT);
    char word[26] = {};
    LoadEditorString(IDS_VELOCITY_SCALE, word, sizeof word);
    TextOutA(dc, left + 2, scaleHeight - 20, word, lstrlenA(word));
    for (int v = 0; v <= 120; v += 8) {
        char number[8];
        int n = snprintf(number, sizeof number, "%d", v);
        TextOutA(dc, left + v * width / 127 + 1, scaleHeight - 9, number, n);
    }
    // Takes the created pens out of the DC so that they can be deleted. The bars then select their
    // own.
    SelectObject(dc, GetStockObject(BLACK_PEN));
    DeleteObject(grey);
    DeleteObject(black2);
    DeleteObject(dotted);

    int span = m_scaleRight - m_scaleLeft;
    // Scrolled-off bars are skipped, and the first visible one takes row 0.
    for (int i = m_firstVisible; i < m_count; ++i) {
        int row = i - m_firstVisible;
        Bar& bar = m_bars[i];
        RECT r;
        // Integer division rounds down: on a 254-pixel span, velocities 32 and 64 give offsets 64
        // and 128, and 127 reaches m_scaleRight exactly.
        r.left = m_scaleLeft + bar.low * span / 127;
        r.right = std::min(m_scaleLeft + bar.high * span / 127, m_scaleRight);
        r.top = DlgUnitY(10 * row + 66);
        r.bottom = r.top + DlgUnitY(8);
        // Stored even when nothing is drawn, because EndZone and the mouse handlers work from it.
        bar.rect = r;
        char number[8];
        int n = snprintf(number, sizeof number, "%d", i + 1);
        // Two-digit numbers start 3 pixels further left to stay centred in the column.
        TextOutA(dc, DlgUnitX(4) - (n >= 2 ? 3 : 0), r.top - 1, number, n);
        if (r.left != r.right) DrawBarRect(dc, r, i == m_selected);
    }
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldFont);
}

// 1: the low end of the selected bar, 2: its high end, 0: neither.
int VVelRange::EndZone(CPoint point) const {
    if (m_selected < 0 || m_selected >= m_count) return 0;
    const RECT& r = m_bars[m_selected].rect;
    // The low end is tested first and has the wider zone, 4 pixels each side against 2, so it wins
    // where the zones overlap on a short bar.
    RECT low = {r.left - 4, r.top, r.left + 4, r.bottom};
    if (Inside(low, point)) return 1;
    RECT high = {r.right - 2, r.top, r.right + 2, r.bottom};
    if (Inside(high, point)) return 2;
    return 0;
}

// SendMessage returns only after the parent has handled the command, so callers store the new
// selection or range first and the parent can read it at once.
void VVelRange::Notify(UINT code) {
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_COMMAND, MAKEWPARAM(VVELRANGE_ID, code),
                            reinterpret_cast<LPARAM>(m_hWnd));
}

void VVelRange::SetEdgeCursor(BOOL edge) {
    HCURSOR cursor =
        edge ? LoadCursorA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDC_LEFTRIGHT_CURSOR))
             : nullptr;
    ::SetCursor(cursor ? cursor : LoadCursorA(nullptr, IDC_ARROW));
    m_edgeCursor = edge;
}

// A press on the selected bar starts a drag, while a press on another bar only selects it, so
// changing that bar takes a second press.
void VVelRange::OnLButtonDown(UINT flags, CPoint point) {
    int zone = EndZone(point);
    if (zone) {
        m_dragging = TRUE;
        m_dragLow = zone == 1;
        SetEdgeCursor(TRUE);
        // With the capture, moves and the button release still arrive when the mouse leaves the
        // window.
        SetCapture();
    } else if (m_selected >= 0 && m_selected < m_count && Inside(m_bars[m_selected].rect, point)) {
        const RECT& r = m_bars[m_selected].rect;
        m_dragging = TRUE;
        // The nearer end moves, and a tie goes to the low end: on a bar from 100 to 160, a press
        // at 130 moves the low end and one at 140 the high end.
        m_dragLow = point.x - r.left <= r.right - point.x;
        SetEdgeCursor(TRUE);
        SetCapture();
    } else {
        for (int i = m_firstVisible; i < m_count; ++i) {
            if (i == m_selected || !Inside(m_bars[i].rect, point)) continue;
            m_selected = i;
            InvalidateRect(&m_barArea, TRUE);
            Notify(VVRN_SELCHANGED);
            break;
        }
    }
    CWnd::OnLButtonDown(flags, point);
}

// The drag is drawn straight to the window and leaves the bar's velocities and rectangle alone.
// Each move thus starts from the same rectangle, with the other end as a fixed limit.
void VVelRange::OnMouseMove(UINT flags, CPoint point) {
    if (m_dragging && m_selected >= 0 && m_selected < m_count) {
        const RECT& r = m_bars[m_selected].rect;
        RECT bar = r;
        RECT blank = r;
        if (m_dragLow) {
            bar.left = std::min<int>(std::max<int>(point.x, m_scaleLeft), r.right);
            blank.left = m_scaleLeft;
            blank.right = bar.left;
        } else {
            bar.right = std::max<int>(std::min<int>(point.x, m_scaleRight), r.left);
            blank.left = bar.right;
            blank.right = m_scaleRight;
        }
        HDC dc = ::GetDC(m_hWnd);
        HGDIOBJ oldPen = SelectObject(dc, GetStockObject(WHITE_PEN));
        HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
        // Only the stretch between the moved end and its side of the scale is cleared. It is empty
        // when the end sits at the scale's edge.
        if (blank.right > blank.left)
            Rectangle(dc, blank.left, blank.top, blank.right, blank.bottom);
        SelectObject(dc, oldPen);
        SelectObject(dc, oldBrush);
        DrawBarRect(dc, bar, true);
        ::ReleaseDC(m_hWnd, dc);
    } else if (!m_dragging) {
        SetEdgeCursor(EndZone(point) != 0);
    }
    CWnd::OnMouseMove(flags, point);
}

void VVelRange::OnLButtonUp(UINT flags, CPoint point) {
    if (m_dragging && m_selected >= 0 && m_selected < m_count) {
        Bar& bar = m_bars[m_selected];
        // The dragged end stops at the other end, as the drawing during the drag shows, and
        // then takes the other end's velocity.
        if (m_dragLow) {
            int x = std::min<int>(point.x, bar.rect.right);
            // Pixels are coarser than velocities on a narrow scale, so the meeting point is not
            // converted: with a 50-pixel span, velocity 100 lies at offset 39, which would read
            // back as 99. The min keeps low from passing high.
            bar.low = x >= bar.rect.right ? bar.high : std::min(VelocityAt(x), bar.high);
            bar.rect.left = x;
        } else {
            int x = std::max<int>(point.x, bar.rect.left);
            bar.high = x <= bar.rect.left ? bar.low : std::max(VelocityAt(x), bar.low);
            bar.rect.right = x;
        }
        RECT row = {m_scaleLeft, bar.rect.top, m_scaleRight, bar.rect.bottom};
        // The repaint covers the row's whole scale, wiping the drag's drawing and recomputing the
        // rectangle from the stored velocities.
        InvalidateRect(&row, TRUE);
        Notify(VVRN_RANGECHANGED);
    }
    ReleaseCapture();
    ::SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    m_dragging = FALSE;
    m_edgeCursor = FALSE;
    CWnd::OnLButtonUp(flags, point);
}

void VVelRange::OnVScroll(UINT code, UINT pos, CScrollBar* bar) {
    int position = m_firstVisible;
    switch (code) {
        case SB_LINEUP:
        // Page steps move by one bar, just as line steps do.
        case SB_PAGEUP:
            position = std::max(0, position - 1);
            break;
        case SB_LINEDOWN:
        case SB_PAGEDOWN:
            position = std::min(m_scrollMax, position + 1);
            break;
        case SB_THUMBPOSITION:
            position = static_cast<int>(pos);
            break;
        // Other codes, such as thumb tracking, leave the position alone, so a dragged thumb
        // scrolls the bars only when released.
        default:
            break;
    }
    if (position != m_firstVisible) {
        SetScrollPos(SB_VERT, position, TRUE);
        m_firstVisible = position;
        // No background erase is needed, as OnPaint first fills the whole client area with white.
        Invalidate(FALSE);
    }
    CWnd::OnVScroll(code, pos, bar);
}
