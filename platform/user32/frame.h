// The classic non-client frame: where its parts lie, hit testing and drawing.
#pragma once
#include "wm.h"

namespace zel::user {

// The frame's parts in window coordinates (empty rectangles for parts the style lacks).
struct FrameParts {
    RECT window, client, caption, close, max, min, sysmenu, vscroll, hscroll;
    int border;
};

// Lock held.
FrameParts Parts(const Window& w);
// DefWindowProc's WM_NCHITTEST for a point in screen coordinates.
LRESULT HitTest(HWND hwnd, POINT screen);

}  // namespace zel::user
