// The X11 presenter: with DISPLAY set (and ZEL_PRESENTER not "off"), every visible top-level
// window is shown as an X window of its size at its position, showing its surface; X input
// comes back into the message queues as if injected. Without a display every call here is a
// cheap no-op. None of these may be called with WM().mutex or the dispatcher lock held.
#pragma once
#include <windows.h>

namespace zel::user {

// A top-level window was shown, hidden, moved, resized or restacked (SetWindowPos).
void PresentWindowChanged(HWND hwnd);
// A window is being destroyed.
void PresentWindowDestroyed(HWND hwnd);
// Drawing through a DC of hwnd's tree has ended: its top-level's X window needs new pixels.
void PresentDirty(HWND hwnd);
// True when windows of the calling thread have pixels not yet shown. Cheap; may be called
// with the dispatcher lock held.
bool PresentPending();
// True when a presenter runs, feeding X input into the queues from its own thread.
bool PresenterActive();
// Shows the pending pixels of the calling thread's windows; the message loop calls it when it
// runs out of messages.
void PresentFlush();

}  // namespace zel::user
