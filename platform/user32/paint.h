// Painting internals shared by the window manager: window surfaces and DCs, update regions.
#pragma once
#include "wm.h"

namespace zel::user {

// Lock held: keeps a top-level window's backing store the size of the window.
void OnWindowGeometry(Window& w);
// Invalidates part of a parent's client area (a child moved or was hidden there).
void InvalidateParentArea(HWND parent, const RECT& rcInParentClient);
// The surface a window draws on, and where its window origin lies in it. Lock held.
std::shared_ptr<gdi::Surface> SurfaceFor(Window& w, POINT* windowOrigin);
// The visible region of a window's client area (client) or whole window, in the coordinates
// of that area's origin. Lock held.
gdi::Region VisibleRegion(Window& w, bool client);
// A new DC on a window's client area or whole window, optionally clipped further.
HDC MakeWindowDC(HWND hwnd, bool client, const gdi::Region* clip);
// Marks only the non-client frame for repainting.
void InvalidateFrame(HWND hwnd);
// Sends WM_NCPAINT and WM_ERASEBKGND now if they are pending.
void EraseNow(HWND hwnd);
// True when the window needs WM_PAINT. Lock held.
bool NeedsPaint(const Window& w);
// Recomputes the window's entry in its thread's paint list. Lock held.
void UpdatePaintQueue(Window& w);
// Draws the classic frame and caption (DefWindowProc's WM_NCPAINT).
void DrawFrame(HWND hwnd, HDC hdc);
// BeginPaint hides the caret of the window it paints and EndPaint shows it again.
void CaretHideForPaint(HWND hwnd);
void CaretShowAfterPaint(HWND hwnd);

}  // namespace zel::user
