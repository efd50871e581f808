// Edit control painting: the parent chooses the colours (WM_CTLCOLOREDIT, or
// WM_CTLCOLORSTATIC when read-only or disabled), then the visible lines are drawn with the
// selection in the highlight colours while the control has the focus (or ES_NOHIDESEL).
#include <algorithm>

#include "edit.h"

namespace zel::user::edit {

namespace {

// Asks the parent for the brush and falls back to the default procedure when there is no parent or
// it answers 0. The grey text colour is set afterwards, so it overrides the parent's choice for a
// disabled control.
HBRUSH ControlColor(Edit& e, HDC dc) {
    const bool disabled = !IsWindowEnabled(e.hwnd);
    const UINT msg = (e.ReadOnly() || disabled) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT;
    HWND parent = GetParent(e.hwnd);
    auto wp = reinterpret_cast<WPARAM>(dc);
    auto lp = reinterpret_cast<LPARAM>(e.hwnd);
    LRESULT r = parent ? SendMessageW(parent, msg, wp, lp) : DefWindowProcW(e.hwnd, msg, wp, lp);
    if (!r) r = DefWindowProcW(e.hwnd, msg, wp, lp);
    if (disabled) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    return reinterpret_cast<HBRUSH>(r);
}

// Draws characters [from, to) of a line whose characters start at the given x positions.
void DrawRun(Edit& e, HDC dc, const Line& l, const std::vector<int>& xs, int from, int to, int y,
             bool selected) {
    if (from >= to) return;
    std::u16string shown;
    std::vector<INT> dx;
    for (int i = from; i < to; ++i) {
        char16_t c = e.text[i];
        if (e.Password()) c = e.passwordChar;
        if (c == u'\t') c = u' ';
        shown += c;
        // Passing explicit spacing keeps the drawn characters on the positions the caret and hit
        // testing use. A tab is drawn as a space stretched to the tab's width. xs holds one entry
        // more than the line has characters, so i + 1 is valid for the last one.
        dx.push_back(xs[i - l.start + 1] - xs[i - l.start]);
    }
    const int x0 = xs[from - l.start], x1 = xs[to - l.start];
    RECT cell{x0, y, x1, y + e.lineHeight};
    COLORREF oldText = 0, oldBk = 0;
    if (selected) {
        oldText = SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        oldBk = SetBkColor(dc, GetSysColor(COLOR_HIGHLIGHT));
    }
    // ETO_OPAQUE fills the cell with the background colour, which is how the highlight covers the
    // full line height.
    ExtTextOutW(dc, x0, y, ETO_OPAQUE | ETO_CLIPPED, &cell, shown.c_str(),
                static_cast<UINT>(shown.size()), dx.data());
    if (selected) {
        SetTextColor(dc, oldText);
        SetBkColor(dc, oldBk);
    }
}

}  // namespace

void Paint(Edit& e) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(e.hwnd, &ps);
    if (!dc) return;
    // Done before any drawing because the parent's handler may also set the DC's text and
    // background colours, which the unselected runs use.
    HBRUSH brush = ControlColor(e, dc);
    RECT client;
    GetClientRect(e.hwnd, &client);
    FillRect(dc, &client, brush);
    HGDIOBJ oldFont = SelectObject(dc, e.font ? e.font : GetStockObject(SYSTEM_FONT));
    SetBkMode(dc, OPAQUE);
    // Clips to the formatting rectangle sideways, so horizontally scrolled text does not run into
    // the margins.
    IntersectClipRect(dc, e.format.left, client.top, e.format.right, client.bottom);

    const bool showSel = e.anchor != e.caret && (e.focused || (e.style & ES_NOHIDESEL));
    const int selStart = showSel ? e.SelStart() : 0, selEnd = showSel ? e.SelEnd() : 0;
    const int first = e.Multi() ? e.firstLine : 0;
    // One line beyond the whole visible ones, so a partly visible line at the bottom is drawn too.
    const int last = std::min(static_cast<int>(e.lines.size()), first + VisibleLines(e) + 1);
    std::vector<int> xs;
    for (int i = first; i < last; ++i) {
        const Line& l = e.lines[i];
        POINT origin = PosOf(e, l.start);
        if (origin.y >= client.bottom) break;
        xs.assign(1, origin.x);
        int cx = 0;
        for (int k = l.start; k < l.start + l.length; ++k) {
            // Advances from the line start, as TextWidth does, so tabs come out the same as in the
            // layout.
            cx += Advance(e, e.text[k], cx);
            xs.push_back(origin.x + cx);
        }
        const int end = l.start + l.length;
        const int a = std::clamp(selStart, l.start, end), b = std::clamp(selEnd, l.start, end);
        DrawRun(e, dc, l, xs, l.start, a, origin.y, false);
        DrawRun(e, dc, l, xs, a, b, origin.y, true);
        DrawRun(e, dc, l, xs, b, end, origin.y, false);
    }
    SelectObject(dc, oldFont);
    EndPaint(e.hwnd, &ps);
}

}  // namespace zel::user::edit
