// The LFO waveform graph.
#include "lfograph.h"

#include <math.h>

#include "helpers.h"
#include "modunits.h"

// Plots two cycles of an LFO waveform with a zero line and degree marks. Draw stores shape and
// phase and paints at once if the window is visible; OnPaint repaints from the same stored values.
// Until the first Draw the shape is 255, which leaves an empty frame.
BEGIN_MESSAGE_MAP(VLfoGraph, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

VLfoGraph::VLfoGraph() {
    LOGFONTA font{};
    font.lfHeight = 10;
    lstrcpynA(font.lfFaceName, "Small Fonts", LF_FACESIZE);
    m_font = CreateFontIndirectA(&font);
}

VLfoGraph::~VLfoGraph() {
    if (m_font) DeleteObject(m_font);
}

void VLfoGraph::Draw(int shape, int phase) {
    m_shape = shape;
    m_phase = phase;
    // A hidden graph shows nothing: it draws when it is painted on being shown.
    if (!m_hWnd || !::IsWindowVisible(m_hWnd)) return;
    HDC dc = ::GetDC(m_hWnd);
    Paint(dc);
    ::ReleaseDC(m_hWnd, dc);
}

void VLfoGraph::Paint(HDC dc) {
    RECT r{};
    ::GetClientRect(m_hWnd, &r);
    int w = r.right, h = r.bottom;
    // White inside the frame that the current pen draws.
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
    // Filling the whole area also wipes the previous curve, since Draw paints without an erase.
    Rectangle(dc, 0, 0, w, h);
    SelectObject(dc, oldBrush);
    if (m_shape < 1 || m_shape > 4) return;

    LONG units = GetDialogBaseUnits();
    int bx = LOWORD(units), by = HIWORD(units);
    // Leaves a left margin for the "0" label of the zero line.
    int m = static_cast<int>(RoundHalfUp(1.25 * bx));
    int p = w - m, yc = h / 2, amplitude = h / 2 - 2;
    // Restoring this state later takes the pens out of the device context, so they can be deleted.
    int saved = SaveDC(dc);
    HPEN grey = CreatePen(PS_SOLID, 1, RGB(128, 128, 128));
    HPEN dotted = CreatePen(PS_DOT, 1, RGB(192, 192, 192));
    HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    SelectObject(dc, m_font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(128, 128, 128));
    SelectObject(dc, grey);
    MoveToEx(dc, m, 2, nullptr);
    LineTo(dc, m, h - 2);
    MoveToEx(dc, m, yc, nullptr);
    LineTo(dc, w - 2, yc);
    TextOutA(dc, m + 2, h - 2 - 12, "0", 1);
    TextOutA(dc, 2, yc - static_cast<int>(RoundHalfUp(by / 4.0)), "0", 1);
    SelectObject(dc, dotted);
    static const char* const kDegrees[4] = {"180", "360", "540", "720"};
    int labelY = h - 2 - static_cast<int>(RoundHalfUp(0.625 * by));
    for (int k = 1; k <= 4; ++k) {
        // A quarter of the plot is 180 degrees. With w = 210 and m = 10 the lines fall at 60, 110
        // and 160; the fourth, at 210, is skipped at the frame.
        int x = m + k * (p / 4);
        if (x >= w - 2) continue;
        MoveToEx(dc, x, 2, nullptr);
        LineTo(dc, x, h - 2);
        TextOutA(dc, x + 2, labelY, kDegrees[k - 1], 3);
    }

    SelectObject(dc, red);
    int previous = 0;
    for (int i = 0; i < p; ++i) {
        double v = LfoWaveValue(m_shape, LfoColumnAngle(i, p, m_phase));
        int x = m + i + (m_shape == 4 ? 1 : 0);
        // Screen y grows downward, so positive values are subtracted from the centre line.
        int y = static_cast<int>(yc - v * amplitude);
        SetPixel(dc, x, y, RGB(255, 0, 0));
        // Single pixels leave gaps at steep places: the square is joined at its jumps, and the
        // ramp through its negative half, including the drop from the top.
        bool join = (m_shape == 2 && i > 0 && y != previous) || (m_shape == 3 && i > 0 && v < 0);
        if (join) {
            MoveToEx(dc, x, previous, nullptr);
            LineTo(dc, x, y);
        }
        previous = y;
    }
    RestoreDC(dc, saved);
    for (HPEN pen : {grey, dotted, red}) DeleteObject(pen);
}

void VLfoGraph::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    Paint(dc);
    ::EndPaint(m_hWnd, &ps);
}
