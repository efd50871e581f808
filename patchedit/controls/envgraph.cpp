// The envelope graph: layout, drawing and dragging of segment end points.
#include "envgraph.h"

#include <math.h>
#include <stdio.h>

#include <algorithm>

#include "helpers.h"
#include "modunits.h"

namespace {

const int kHandle = 3;  // half-size of a point's handle, both ways
// The sustain segment stands for no stored time, so it takes this fixed width, which is set aside
// before the rest is shared out by time.
const int kSustainWidth = 30;
// Each timed segment gets this many pixels before its time adds any. OnLButtonUp takes the same
// amount off again when it turns widths back into times, so both sides must use the one constant.
const int kMinWidth = 8;

// With one attack and one decay point the sustain is segment 2: segments 0 and 1 map to points 0
// and 1, and segment 3 maps to point 2. The sustain itself has no point, so callers sort it out
// first.
int PointOfSegment(int j, int sustain) {
    return j < sustain ? j : j - 1;
}

}  // namespace

// Walks the segments from left to right, each starting where the one before ended. Heights are
// worked out relative to the zero line, negative upwards, and moved to client coordinates only
// when stored.
EnvLayout LayOutEnvelope(const EnvRecord& record, int w, int h, int bx, int by) {
    (void)by;
    EnvLayout layout{};
    // Sixteen points and the sustain fill the 17 places of seg.
    int a = record.Count(0), d = record.Count(1), n = std::clamp(record.Points(), 0, 16);
    int sustain = a + d;
    int m = static_cast<int>(RoundHalfUp(1.25 * bx));
    int p = w - m - 2;
    int zero = (h - 1) / 2;
    // For h = 101 the zero line is at 50 and the scale is 49, so the lowest level, -128, lands on
    // row 99, inside the area.
    int scale = (h - 3) / 2;
    double total = 0;
    for (int k = 0; k < n; ++k) total += EnvTimeSeconds(record.Time(k));
    // Pixels per second, after the sustain and the least widths are taken off. With p = 200, three
    // points and 2 seconds in all, 200 - 30 - 24 = 146 pixels remain, or 73 per second. When all
    // times are zero the segments keep just their least width.
    double q = total > 0 ? (p - kSustainWidth - kMinWidth * n) / total : 0;
    double x = m + 1, y = -(record.Start() / 128.0) * scale;
    int last = sustain;
    for (int j = 0; j <= n && j < 17; ++j) {
        double x1, y1;
        if (j == sustain) {
            x1 = x + kSustainWidth;
            y1 = y;
        } else {
            int k = PointOfSegment(j, sustain);
            x1 = std::min<double>(x + kMinWidth + EnvTimeSeconds(record.Time(k)) * q, w);
            y1 = -(record.Level(k) / 128.0) * scale;
            // Only segments after the sustain can raise this mark, so trailing release points with
            // neither time nor level stay beyond it. Draw uses it to leave out their dotted lines.
            if ((record.Time(k) || record.Level(k)) && j > last) last = j;
        }
        // The running x and y stay doubles and are cut to whole pixels only here, so rounding does
        // not add up along the curve.
        layout.seg[j] = {1, static_cast<int>(x), zero + static_cast<int>(y), static_cast<int>(x1),
                         zero + static_cast<int>(y1)};
        x = x1;
        y = y1;
    }
    layout.lastNonZero = static_cast<BYTE>(last);
    return layout;
}

BEGIN_MESSAGE_MAP(VEnvGraph, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

VEnvGraph::VEnvGraph() {
    LOGFONTA font{};
    font.lfHeight = 10;
    lstrcpynA(font.lfFaceName, "Small Fonts", LF_FACESIZE);
    m_font = CreateFontIndirectA(&font);
}

VEnvGraph::~VEnvGraph() {
    if (m_font) DeleteObject(m_font);
}

// The base units come packed in one value, horizontal in the low word and vertical in the high
// word. Without a window the area counts as 0 by 0.
void VEnvGraph::Relayout() {
    RECT r{};
    if (m_hWnd) ::GetClientRect(m_hWnd, &r);
    LONG units = GetDialogBaseUnits();
    m_layout = LayOutEnvelope(m_record, r.right, r.bottom, LOWORD(units), HIWORD(units));
}

// The layout is renewed before anything is drawn, because Draw takes its segment positions from
// m_layout and does not work them out from the record.
void VEnvGraph::SetData(int points, const EnvRecord& record) {
    m_points = points;
    m_record = record;
    Relayout();
    // A hidden graph shows nothing: it draws when it is painted on being shown.
    if (!m_hWnd || !::IsWindowVisible(m_hWnd)) return;
    HDC dc = ::GetDC(m_hWnd);
    Draw(dc);
    ::ReleaseDC(m_hWnd, dc);
}

int VEnvGraph::NextDrawn(int j) const {
    // Segments run from 0 to Points() inclusive, one more than the points, because the sustain has
    // a place of its own.
    for (int k = j + 1; k <= m_record.Points() && k < 17; ++k)
        if (m_layout.seg[k].drawn) return k;
    return -1;
}

void VEnvGraph::Draw(HDC dc) {
    RECT r{};
    ::GetClientRect(m_hWnd, &r);
    int w = r.right, h = r.bottom;
    LONG units = GetDialogBaseUnits();
    int bx = LOWORD(units), by = HIWORD(units);
    int m = static_cast<int>(RoundHalfUp(1.25 * bx));
    int zero = (h - 1) / 2;
    // The whole area is filled here because OnEraseBkgnd leaves the background alone.
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // Saving the state lets RestoreDC undo the clip region, text colour and background mode
    // together.
    int saved = SaveDC(dc);
    HFONT oldFont = static_cast<HFONT>(SelectObject(dc, m_font));
    SetBkMode(dc, TRANSPARENT);

    HPEN axis = CreatePen(PS_SOLID, 1, RGB(192, 192, 192));
    HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    HPEN dotted = CreatePen(PS_DOT, 1, RGB(192, 192, 192));
    HPEN grey = CreatePen(PS_SOLID, 1, RGB(128, 128, 128));
    HPEN old = static_cast<HPEN>(SelectObject(dc, axis));
    MoveToEx(dc, m, 2, nullptr);
    LineTo(dc, m, h - 2);
    MoveToEx(dc, m, zero, nullptr);
    LineTo(dc, w - 2, zero);
    SetTextColor(dc, RGB(128, 128, 128));
    TextOutA(dc, 2, zero - static_cast<int>(RoundHalfUp(by / 4.0)), "0", 1);

    IntersectClipRect(dc, 0, 0, w, h - 1);
    int sustain = SustainIndex();
    int n = m_record.Points();
    // With a vertical base unit of 16 the labels start 10 pixels above the bottom, which is the
    // height of the font.
    int labelY = h - static_cast<int>(RoundHalfUp(0.625 * by));
    for (int j = 0; j <= n && j < 17; ++j) {
        const EnvSegmentGeometry& s = m_layout.seg[j];
        if (!s.drawn) continue;
        SelectObject(dc, red);
        MoveToEx(dc, s.x0, s.y0, nullptr);
        LineTo(dc, s.x1, s.y1);
        if (s.x1 < w && j < m_layout.lastNonZero) {
            SelectObject(dc, dotted);
            MoveToEx(dc, s.x1, 2, nullptr);
            LineTo(dc, s.x1, h - 2);
        }
        // The sustain gets no handle, since its height follows the point before it and its width
        // is fixed.
        if (j != sustain) {
            SelectObject(dc, grey);
            HGDIOBJ brush = SelectObject(
                dc, j == m_dragged ? GetStockObject(GRAY_BRUSH) : GetStockObject(NULL_BRUSH));
            // Rectangle leaves out its right and bottom edges, so the extra 1 makes a 7 by 7
            // square centred on the point.
            Rectangle(dc, s.x1 - kHandle, s.y1 - kHandle, s.x1 + kHandle + 1, s.y1 + kHandle + 1);
            SelectObject(dc, brush);
        }
        // With one attack and two decay points the segments read A1, D1, D2, S, R1 and so on.
        char label[16];
        if (j < m_record.Count(0))
            snprintf(label, sizeof label, "A%d", j + 1);
        else if (j < sustain)
            snprintf(label, sizeof label, "D%d", j - m_record.Count(0) + 1);
        else if (j == sustain)
            snprintf(label, sizeof label, "S");
        else
            snprintf(label, sizeof label, "R%d", j - sustain);
        TextOutA(dc, (s.x0 + s.x1) / 2 - 5, labelY, label, static_cast<int>(strlen(label)));
    }
    // The pens must be out of the device context before they are deleted, since GDI cannot delete
    // a pen that is still selected.
    SelectObject(dc, old);
    SelectObject(dc, oldFont);
    RestoreDC(dc, saved);
    for (HPEN pen : {axis, red, dotted, grey}) DeleteObject(pen);
}

void VEnvGraph::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    Draw(dc);
    ::EndPaint(m_hWnd, &ps);
}

BOOL VEnvGraph::OnEraseBkgnd(CDC*) {
    // Claiming the erase as done avoids a flash of background before Draw fills the area itself.
    return TRUE;
}

void VEnvGraph::InvalidateHandle(int j) {
    // The check also lets through no index of 255, the value of m_dragged while nothing is
    // dragged.
    if (j < 0 || j >= 17) return;
    const EnvSegmentGeometry& s = m_layout.seg[j];
    RECT r{s.x1 - kHandle - 1, s.y1 - kHandle - 1, s.x1 + kHandle + 2, s.y1 + kHandle + 2};
    ::InvalidateRect(m_hWnd, &r, FALSE);
}

void VEnvGraph::OnLButtonDown(UINT, CPoint point) {
    int sustain = SustainIndex();
    int hit = -1;
    for (int j = 0; j <= m_record.Points() && j < 17; ++j) {
        if (j == sustain || !m_layout.seg[j].drawn) continue;
        // The first end within 3 pixels sideways settles the search: if the press misses it in
        // height, no later segment is tried.
        if (abs(m_layout.seg[j].x1 - point.x) <= kHandle) {
            if (abs(m_layout.seg[j].y1 - point.y) <= kHandle) hit = j;
            break;
        }
    }
    if (hit < 0) {
        if (m_dragged != 255) InvalidateHandle(m_dragged);
        m_dragged = 255;
        m_snapshot.reset();
        return;
    }
    m_dragged = static_cast<BYTE>(hit);
    // OnMouseMove overwrites m_layout, so the widths from before the drag are kept here for
    // OnLButtonUp. The pointer also marks a drag as running.
    m_snapshot = std::make_unique<EnvLayout>(m_layout);
    InvalidateHandle(hit);
    ::UpdateWindow(m_hWnd);

    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    m_confine = client;
    // The end may not come nearer to its start than the least width, so the width measured on
    // release is not negative.
    m_confine.left = m_layout.seg[hit].x0 + kMinWidth;
    int next = NextDrawn(hit);
    if (next < 0)
        m_confine.right = client.right;
    else if (next == sustain) {
        // The sustain travels with the dragged point, so room is kept for it and for the least
        // width of the segment behind it. If that segment ends at 200, the point stops at 162.
        int after = NextDrawn(next);
        m_confine.right =
            after < 0 ? client.right : m_layout.seg[after].x1 - kMinWidth - kSustainWidth;
    } else
        m_confine.right = m_layout.seg[next].x1 - kMinWidth;
    // std::clamp in OnMouseMove needs the right limit not to lie below the left one.
    if (m_confine.right < m_confine.left) m_confine.right = m_confine.left;
    // ClipCursor wants screen coordinates, while m_confine stays in client coordinates for
    // OnMouseMove.
    RECT screen = m_confine;
    ::MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<POINT*>(&screen), 2);
    ::ClipCursor(&screen);
    SetCapture();
}

// Moves only the drawn geometry. The record keeps its old times and level until the button is
// released.
void VEnvGraph::OnMouseMove(UINT, CPoint point) {
    if (m_dragged == 255 || !m_snapshot) return;
    // The cursor is confined; positions from elsewhere keep to the same band.
    int x = std::clamp<int>(point.x, m_confine.left, m_confine.right);
    int y = std::clamp<int>(point.y, m_confine.top, m_confine.bottom - 1);
    int j = m_dragged, sustain = SustainIndex();
    int left = m_layout.seg[j].x0 - kHandle;
    for (int k = j - 1; k >= 0; --k)
        if (m_layout.seg[k].drawn) {
            left = m_layout.seg[k].x0 - kHandle;
            break;
        }
    m_layout.seg[j].x1 = x;
    m_layout.seg[j].y1 = y;
    int right = x;
    int next = NextDrawn(j);
    if (next >= 0) {
        m_layout.seg[next].x0 = x;
        m_layout.seg[next].y0 = y;
        right = std::max(right, m_layout.seg[next].x1);
        // The sustain is moved whole: both its ends take the new height and its width stays, so
        // the segment after it starts 30 pixels further on.
        if (next == sustain) {
            m_layout.seg[next].x1 = x + kSustainWidth;
            m_layout.seg[next].y1 = y;
            right = x + kSustainWidth;
            int after = NextDrawn(next);
            if (after >= 0) {
                m_layout.seg[after].x0 = x + kSustainWidth;
                m_layout.seg[after].y0 = y;
                right = std::max(right, m_layout.seg[after].x1);
            }
        }
    }
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    // The band has the full height because dotted lines and labels lie above and below the moved
    // lines.
    RECT band{left, 0, right + kHandle + 1, client.bottom};
    ::InvalidateRect(m_hWnd, &band, FALSE);
}

// Turns the dragged geometry back into time codes and a level, tells the parent, then lays the
// graph out anew.
void VEnvGraph::OnLButtonUp(UINT, CPoint) {
    if (m_dragged == 255 || !m_snapshot) return;
    ::ClipCursor(nullptr);
    ReleaseCapture();
    int j = m_dragged, sustain = SustainIndex();
    // The dragged segment and the next one that is not the sustain share their old width.
    int moved[2] = {j, -1};
    for (int k = j + 1; k <= m_record.Points() && k < 17; ++k)
        if (k != sustain && m_snapshot->seg[k].drawn) {
            moved[1] = k;
            break;
        }
    // Free widths of 50 and 20 pixels holding 1.4 seconds give 0.02 seconds per pixel. Dragging
    // the first to 30 free pixels gives it 0.6 seconds and leaves 40 pixels, 0.8 seconds, to the
    // next, so their sum is kept apart from time-code rounding.
    int w2 = 0;
    double s2 = 0;
    for (int k : moved) {
        if (k < 0) continue;
        w2 += m_snapshot->seg[k].x1 - m_snapshot->seg[k].x0 - kMinWidth;
        s2 += EnvTimeSeconds(m_record.Time(PointOfSegment(k, sustain)));
    }
    // Segments at their least width carry no time to share: a pixel then counts as the
    // shortest time step.
    double perPixel = w2 > 0 ? s2 / w2 : 0.02;
    int width = m_layout.seg[j].x1 - m_layout.seg[j].x0 - kMinWidth;
    int point = PointOfSegment(j, sustain);
    m_record.Time(point) = EnvTimeCode(perPixel * width);
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    int zero = (client.bottom - 1) / 2, scale = (client.bottom - 3) / 2;
    int n = zero - m_layout.seg[j].y1;
    // With a scale of 49, a point 24 pixels above the zero line becomes 24 * 128 / 49 = 62. At the
    // full 49 pixels the result is 128, which the clamp brings down to 127.
    int level = scale > 0 ? (n >= 0 ? n : n - 1) * 128 / scale : 0;
    m_record.Level(point) = std::clamp(level, -128, 127);
    if (moved[1] >= 0)
        m_record.Time(PointOfSegment(moved[1], sustain)) = EnvTimeCode(perPixel * (w2 - width));
    // The drag is ended before the parent hears of the change, so a redraw during the message
    // shows no filled handle.
    m_snapshot.reset();
    m_dragged = 255;
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_ENV_GRAPH_CHANGED, static_cast<WPARAM>(GetDlgCtrlID()),
                            reinterpret_cast<LPARAM>(&m_record));
    // The total time may have changed, and with it the pixels per second, so every segment is
    // placed again.
    Relayout();
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
}
