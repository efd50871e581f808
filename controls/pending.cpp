/*
 * Hands every message for ChkWndProc and SwiWndProc straight to DefWindowProcA.
 */
#include "qctl.h"
#define P(n) \
    LRESULT CALLBACK n(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }
P(ChkWndProc)
P(SwiWndProc)
