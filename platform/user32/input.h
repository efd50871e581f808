// Input internals: activation, capture and the routing of injected mouse and keyboard input
// (from tests or a display) into the message queues.
#pragma once
#include "wm.h"

namespace zel::user {

// Activates a top-level window of the calling thread (mouse: by a click).
HWND ActivateWindow(HWND hwnd, bool mouse);
// The window holding the mouse capture, on any thread.
HWND CaptureWindow();
// The focus window of the foreground thread and, in *active, its active window.
HWND FocusOfForeground(HWND* active);
// Forgets the caret when its window is destroyed.
void ForgetCaret(HWND hwnd);

// A mouse event at a screen position: msg is WM_MOUSEMOVE or a button message
// (WM_LBUTTONDOWN ... WM_MBUTTONUP); keys are the MK_SHIFT/MK_CONTROL states to report.
void InjectMouse(UINT msg, POINT screen, UINT keys);
// A key going down or up; vk may name the left or right Shift, Ctrl or Alt.
void InjectKey(UINT vk, bool down);

}  // namespace zel::user
