// Edit control layout: character widths from the font, lines (hard breaks and word wrap),
// positions of characters and the characters at points, and scrolling.
#include <algorithm>

#include "edit.h"

namespace zel::user::edit {

namespace {

// A device context with the control's font selected, for measuring.
class MeasureDC {
  public:
    // Selects the control's font, or the system font when none is set, and keeps the previously
    // selected object so the destructor can put it back before the DC is released.
    explicit MeasureDC(const Edit& e) : hwnd_(e.hwnd), dc_(GetDC(e.hwnd)) {
        old_ = SelectObject(dc_, e.font ? e.font : GetStockObject(SYSTEM_FONT));
    }
    ~MeasureDC() {
        SelectObject(dc_, old_);
        ReleaseDC(hwnd_, dc_);
    }
    HDC dc() const { return dc_; }

  private:
    HWND hwnd_;
    HDC dc_;
    HGDIOBJ old_;
};

// Finds the first stop to the right of x. Past the last stop, tabs repeat at the distance between
// the last two stops, at the single stop's own value, or at eight average characters. With stops
// 10 and 30 the step is 20, so x = 35 gives (35 / 20 + 1) * 20 = 40.
int NextTab(const Edit& e, int x) {
    for (int stop : e.tabStops)
        if (stop > x) return stop;
    int step = e.tabStops.size() > 1
                   ? std::max(1, e.tabStops.back() - e.tabStops[e.tabStops.size() - 2])
                   : (e.tabStops.size() == 1 ? std::max(1, e.tabStops[0]) : 8 * e.aveCharWidth);
    if (step <= 0) step = 8 * 7;
    return (x / step + 1) * step;
}

// Shift of a centred or right-aligned line inside the formatting rectangle. A line as wide as the
// rectangle or wider gets 0, so it starts at the left edge.
int AlignOffset(Edit& e, int line) {
    DWORD align = e.style & (ES_CENTER | ES_RIGHT);
    if (!align) return 0;
    const Line& l = e.lines[line];
    int width = TextWidth(e, l.start, l.start, l.length);
    int room = (e.format.right - e.format.left) - width;
    if (room <= 0) return 0;
    return (align & ES_RIGHT) ? room : room / 2;
}

}  // namespace

// Width of one character when it starts x pixels from the start of its line. A tab's width depends
// on x, so callers have to add up widths from the line start.
int Advance(Edit& e, char16_t c, int x) {
    if (e.Password()) return CharWidth(e, e.passwordChar);
    if (c == u'\t' && e.Multi()) return NextTab(e, x) - x;
    return CharWidth(e, c);
}

// Measures a character once and then serves it from e.widths. The cache holds widths for the
// current font, which is why SetFont clears it.
int CharWidth(Edit& e, char16_t c) {
    auto it = e.widths.find(c);
    if (it != e.widths.end()) return it->second;
    MeasureDC m(e);
    INT w = 0;
    if (!GetCharWidth32W(m.dc(), c, c, &w)) w = e.aveCharWidth;
    e.widths[c] = w;
    return w;
}

// Width of count characters beginning at from. The walk starts at lineStart and subtracts the x
// reached at from, which keeps tabs at their true widths.
int TextWidth(Edit& e, int lineStart, int from, int count) {
    if (count <= 0) return 0;
    int x = 0, atFrom = 0;
    for (int i = lineStart; i < from + count; ++i) {
        if (i == from) atFrom = x;
        x += Advance(e, e.text[i], x);  // characters before `from` still place the tabs
    }
    return x - atFrom;
}

// Refreshes the measurements but not the line table, so lines that were wrapped with the old font
// stay until LayoutLines runs again. Both metrics are kept at 1 or more, since lineHeight is used
// as a divisor.
void SetFont(Edit& e, HFONT font) {
    e.font = font;
    e.widths.clear();
    MeasureDC m(e);
    TEXTMETRICW tm{};
    GetTextMetricsW(m.dc(), &tm);
    e.lineHeight = std::max<int>(1, tm.tmHeight);
    e.aveCharWidth = std::max<int>(1, tm.tmAveCharWidth);
}

// Counts whole lines that fit the formatting rectangle, with a minimum of 1 so that a very low
// control can still scroll to its caret.
int VisibleLines(const Edit& e) {
    if (!e.Multi()) return 1;
    return std::max(1, static_cast<int>(e.format.bottom - e.format.top) / e.lineHeight);
}

// Rebuilds e.lines in order of start. At least one line results, even for empty text, and text
// ending in a hard break gets a further empty line; LineOf and PosOf index the table relying on
// this.
void LayoutLines(Edit& e) {
    e.lines.clear();
    const int n = e.Length();
    if (!e.Multi()) {
        e.lines.push_back({0, n, 0});
        return;
    }
    const int width = std::max<int>(1, e.format.right - e.format.left);
    const bool wrap = e.Wraps();
    int p = 0;
    for (;;) {
        int q = p;
        while (q < n && !(e.text[q] == u'\r' && q + 1 < n && e.text[q + 1] == u'\n')) ++q;
        // A hard break takes the two characters CR LF, which belong to neither line's length. A
        // lone CR or LF is ordinary text.
        const int brk = q < n ? 2 : 0;
        int start = p;
        if (wrap) {
            int x = 0, lastBreak = -1;
            for (int i = p; i < q; ++i) {
                char16_t c = e.text[i];
                int a = Advance(e, c, x);
                // A space does not start a new line, so spaces at the end of a line may run past
                // the right edge. The i > start test gives each line at least one character, even
                // when that character is wider than the control.
                if (x + a > width && i > start && c != u' ') {
                    // Breaks after the last space or tab, or in the middle of a word when the line
                    // has none. With one-pixel characters and width 4, "ab cd" overflows at d with
                    // lastBreak = 3, giving the lines "ab " and "cd".
                    int end = lastBreak > start ? lastBreak : i;
                    e.lines.push_back({start, end - start, 0});
                    start = end;
                    lastBreak = -1;
                    // Characters between the break and i have moved to the new line, so their
                    // width is measured afresh from its start, and c again after them because a
                    // tab's width may have changed.
                    x = TextWidth(e, start, start, i - start);
                    a = Advance(e, c, x);
                }
                x += a;
                if (c == u' ' || c == u'\t') lastBreak = i + 1;
            }
        }
        e.lines.push_back({start, q - start, brk});
        if (q >= n) break;
        p = q + 2;
    }
}

// The rectangle has to be settled before LayoutLines, which wraps to its width, and the lines
// before the clamp, which keeps firstLine valid when the text gets shorter. A rectangle marked by
// formatSet is left alone.
void Relayout(Edit& e) {
    if (!e.formatSet) {
        RECT rc;
        GetClientRect(e.hwnd, &rc);
        rc.left += e.leftMargin;
        rc.right -= e.rightMargin;
        if (rc.right < rc.left) rc.right = rc.left;
        e.format = rc;
    }
    LayoutLines(e);
    int maxFirst = std::max(0, static_cast<int>(e.lines.size()) - VisibleLines(e));
    e.firstLine = std::clamp(e.firstLine, 0, maxFirst);
    UpdateScrollBars(e);
}

// Finds the last line that starts at or before pos. A position at a soft wrap therefore belongs to
// the later line, and one inside a CR LF to the line before it.
int LineOf(const Edit& e, int pos) {
    auto it = std::upper_bound(e.lines.begin(), e.lines.end(), pos,
                               [](int p, const Line& l) { return p < l.start; });
    int line = static_cast<int>(it - e.lines.begin()) - 1;
    return std::max(0, line);
}

// Client coordinates of a position's top left corner, scrolling included, so the result can lie
// outside the window. Positions inside a hard break are placed at the end of their line.
POINT PosOf(Edit& e, int pos) {
    int line = LineOf(e, pos);
    const Line& l = e.lines[line];
    int x = e.format.left - e.xOffset + AlignOffset(e, line) +
            TextWidth(e, l.start, l.start, std::min(pos, l.start + l.length) - l.start);
    int y = e.format.top + (line - (e.Multi() ? e.firstLine : 0)) * e.lineHeight;
    return {x, y};
}

int CharAt(Edit& e, POINT pt, int* lineOut) {
    int line = 0;
    if (e.Multi()) {
        int dy = pt.y - e.format.top;
        // Rounds down for points above the rectangle too, where plain division would round towards
        // zero. With a line height of 16, dy = -1 gives row -1 and dy = -17 gives row -2.
        int row = dy >= 0 ? dy / e.lineHeight : -((-dy + e.lineHeight - 1) / e.lineHeight);
        line = std::clamp(e.firstLine + row, 0, static_cast<int>(e.lines.size()) - 1);
    }
    if (lineOut) *lineOut = line;
    const Line& l = e.lines[line];
    int x = e.format.left - e.xOffset + AlignOffset(e, line);
    int cx = 0;
    for (int i = l.start; i < l.start + l.length; ++i) {
        int a = Advance(e, e.text[i], cx);
        // The left half of a character yields its own index and the right half the next one, so
        // the result is the nearest gap between characters.
        if (pt.x < x + cx + a / 2) return i;
        cx += a;
    }
    return l.start + l.length;
}

// Clamps the request, then repaints and moves the caret if something changed. Returns false when
// the view stays put, in which case the caret is not placed here.
bool ScrollTo(Edit& e, int firstLine, int xOffset) {
    int maxFirst = std::max(0, static_cast<int>(e.lines.size()) - VisibleLines(e));
    firstLine = e.Multi() ? std::clamp(firstLine, 0, maxFirst) : 0;
    xOffset = std::max(0, xOffset);
    if (firstLine == e.firstLine && xOffset == e.xOffset) return false;
    e.firstLine = firstLine;
    e.xOffset = xOffset;
    InvalidateRect(e.hwnd, nullptr, TRUE);
    UpdateScrollBars(e);
    PlaceCaret(e);
    return true;
}

bool ScrollCaret(Edit& e) {
    int line = LineOf(e, e.caret);
    int first = e.firstLine;
    if (e.Multi()) {
        int vis = VisibleLines(e);
        if (line < first) first = line;
        if (line >= first + vis) first = line - vis + 1;
    }
    int x = e.xOffset;
    bool hscroll = e.Multi() ? !e.Wraps() : (e.style & ES_AUTOHSCROLL) != 0;
    if (hscroll) {
        const Line& l = e.lines[line];
        int cx = TextWidth(e, l.start, l.start, e.caret - l.start);
        int width = e.format.right - e.format.left;
        // Horizontal scrolling jumps by a third of the width so that typing does not scroll at
        // each character. With width 300 and offset 0, a caret at 350 gives offset 150 and appears
        // at 200.
        if (cx < x)
            x = std::max(0, cx - width / 3);
        else if (cx >= x + width)
            x = cx - width + width / 3;
    }
    return ScrollTo(e, first, x);
}

void PlaceCaret(Edit& e) {
    if (!e.focused) return;
    POINT pt = PosOf(e, e.caret);
    SetCaretPos(pt.x, pt.y);
}

void UpdateScrollBars(Edit&) {
    // The window's own scroll bars follow firstLine and xOffset once the window scroll bar
    // functions are available to this module.
}

}  // namespace zel::user::edit
