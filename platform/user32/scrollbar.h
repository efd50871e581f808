// Scroll bars inside user32: the values of a bar, where its parts lie, how it is drawn, and the
// mouse tracking shared by the bars of a window's frame and the "ScrollBar" control.
#pragma once
#include <functional>

#include "wm.h"

namespace zel::user::scroll {

// What one bar holds.
struct Bar {
    int min = 0;
    int max = 100;
    UINT page = 0;
    int pos = 0;
    int trackPos = 0;
    bool tracking = false;          // the thumb is being dragged: it is drawn at trackPos
    UINT arrows = ESB_ENABLE_BOTH;  // ESB_DISABLE_LTUP / ESB_DISABLE_RTDN bits
    int pressed = 0;                // the Part drawn pushed in
};

// The parts of a bar along its length.
enum Part { kNowhere = 0, kLineUp, kPageUp, kThumb, kPageDown, kLineDown };

// The two frame bars of a window, kept with the window (Window::scrollBars).
struct WindowBars {
    Bar bar[2];  // SB_HORZ, SB_VERT
};

// Auto-repeat of held arrows and page areas on the machine clock.
constexpr UINT kFirstRepeatDelay = 400;
constexpr UINT kRepeatInterval = 50;
// No proportional thumb gets shorter than this.
constexpr int kMinThumb = 8;

// The highest position the thumb can reach: max - (page - 1) with a page.
int MaxPos(const Bar& b);
// True when the range is larger than the page, so the bar can move.
bool Scrolls(const Bar& b);
// Applies the parts of `si` that its mask names (range, page, position) and clamps page and
// position as the bar requires. Returns the new position.
int Apply(Bar& b, const SCROLLINFO& si);
// Fills the parts of `si` its mask names. False when the mask names none.
bool Fill(const Bar& b, SCROLLINFO* si);
// True when a caller's SCROLLINFO has an acceptable size and mask (else sets the error).
bool ValidInfo(const SCROLLINFO* si);

// Where the parts of a bar lie, as offsets along its length.
struct Layout {
    RECT rect{};
    bool vertical = false;
    int length = 0;
    int arrow = 0;       // length of each arrow button
    int thumbStart = 0;  // 0 length: no thumb shown
    int thumbLength = 0;
};
Layout Measure(const Bar& b, const RECT& rect, bool vertical, bool enabled);
// The part under a point given in the coordinates of the layout's rectangle.
Part HitPart(const Layout& l, POINT pt);
// The position the thumb stands for when its leading edge is at `start`.
int PosFromThumb(const Bar& b, const Layout& l, int start);
// Draws a bar into rect; `pageBrush` paints the page areas.
void Draw(HDC hdc, const Bar& b, const RECT& rect, bool vertical, bool enabled, HBRUSH pageBrush);
// Draws a size box (the square between two bars or a SBS_SIZEBOX/SBS_SIZEGRIP control).
void DrawSizeGrip(HDC hdc, const RECT& rect, bool grip);

// A bar as the tracking code sees it, found by (window, SB_HORZ/SB_VERT/SB_CTL).
struct BarView {
    Bar bar;
    RECT screen{};  // the bar's rectangle on the screen
    bool vertical = false;
    bool enabled = true;
};
bool ReadBar(HWND hwnd, int which, BarView* out);
// Changes a bar's values in place and draws it again.
void ChangeBar(HWND hwnd, int which, const std::function<void(Bar&)>& change);

// Frame bars (scrollbar_window.cpp).
bool ReadWindowBar(HWND hwnd, int which, BarView* out);
void ChangeWindowBar(HWND hwnd, int which, const std::function<void(Bar&)>& change);
// Controls (scrollbar_control.cpp). Runs on the control's thread.
bool ReadControlBar(HWND hwnd, BarView* out);
void ChangeControlBar(HWND hwnd, const std::function<void(Bar&)>& change);

// Starts tracking a press at a screen point on a bar; `capture` takes the mouse until the
// button goes up. Returns false when the press hit no part that reacts.
bool StartTracking(HWND hwnd, int which, POINT screen, HWND capture);
// Lets the tracking in progress see a message of the capturing window (mouse moves and
// release, its repeat timer, loss of capture). True when the message was the tracking's.
bool TrackingMessage(HWND capture, UINT msg, WPARAM wp, LPARAM lp);
// True while `hwnd`'s bar `which` is being tracked on this thread.
bool IsTracking(HWND hwnd, int which);

}  // namespace zel::user::scroll

namespace zel::user {
// The frame's bar areas (window coordinates), drawn by DefWindowProc's WM_NCPAINT.
void DrawWindowScrollBars(HWND hwnd, HDC hdc, const RECT& vscroll, const RECT& hscroll);
// DefWindowProc's WM_SYSCOMMAND SC_HSCROLL / SC_VSCROLL: tracks the mouse on a frame bar.
void TrackWindowScrollBar(HWND hwnd, int which, POINT screen);
// DefWindowProc's WM_CANCELMODE: ends the tracking of hwnd's bar (a frame bar or the control
// itself) as if capture had been lost.
void CancelScrollTracking(HWND hwnd);
}  // namespace zel::user
