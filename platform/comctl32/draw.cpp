// Drawing shared by the controls: arrow buttons and window text.
#include <algorithm>

#include "common.h"

namespace zel::comctl {

// Draws with system colour brushes, which are shared and so not deleted here, and reads window
// text into a string sized from the length the window reports.
void DrawArrowButton(HDC hdc, const RECT& rc, Arrow arrow, bool pressed, bool disabled) {
    RECT face = rc;
    FillRect(hdc, &face, GetSysColorBrush(COLOR_3DFACE));
    DrawEdge(hdc, &face, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    int w = rc.right - rc.left, h = rc.bottom - rc.top;
    // A triangle whose base is at most half the smaller side, filled line by line.
    int size = std::max(1, std::min(w, h) / 4);
    // A pressed face moves its arrow one pixel right and down, so it seems to sink.
    int cx = rc.left + w / 2 + (pressed ? 1 : 0);
    int cy = rc.top + h / 2 + (pressed ? 1 : 0);
    HBRUSH ink = GetSysColorBrush(disabled ? COLOR_GRAYTEXT : COLOR_BTNTEXT);
    // Line i is 2 * i + 1 pixels long, growing from the tip: a 16 by 16 face gives size 4 and
    // lines of 1, 3, 5 and 7.
    for (int i = 0; i < size; ++i) {
        RECT line;
        switch (arrow) {
            case Arrow::Up:
                line = {cx - i, cy - size / 2 + i, cx + i + 1, cy - size / 2 + i + 1};
                break;
            case Arrow::Down:
                line = {cx - i, cy + size / 2 - i, cx + i + 1, cy + size / 2 - i + 1};
                break;
            case Arrow::Left:
                line = {cx - size / 2 + i, cy - i, cx - size / 2 + i + 1, cy + i + 1};
                break;
            case Arrow::Right:
                line = {cx + size / 2 - i, cy - i, cx + size / 2 - i + 1, cy + i + 1};
                break;
        }
        FillRect(hdc, &line, ink);
    }
}

std::u16string TextOf(HWND hwnd) {
    int n = GetWindowTextLengthW(hwnd);
    std::u16string text(static_cast<size_t>(std::max(n, 0)) + 1, u'\0');
    // The buffer has room for the terminator; resizing to the count really copied drops it.
    text.resize(static_cast<size_t>(GetWindowTextW(hwnd, text.data(), n + 1)));
    return text;
}

}  // namespace zel::comctl
