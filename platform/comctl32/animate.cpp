// The animation control: the programs only place it (as a separator bar in a dialog), so it
// paints its background and opens nothing. Every request to open or play a clip fails.
#include "common.h"

namespace zel::comctl {

namespace {

struct Animate {};

LRESULT CALLBACK AnimateProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    Animate* a = Lifetime<Animate>(hwnd, msg);
    if (!a) return DefWindowProcW(hwnd, msg, wp, lp);
    switch (msg) {
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT:
        case WM_PRINTCLIENT:
            return PaintWith(hwnd, msg, wp, [&](HDC hdc) {
                RECT rc;
                GetClientRect(hwnd, &rc);
                HWND parent = GetParent(hwnd);
                auto brush = parent ? reinterpret_cast<HBRUSH>(SendMessageW(
                                          parent, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(hdc),
                                          reinterpret_cast<LPARAM>(hwnd)))
                                    : nullptr;
                FillRect(hdc, &rc, brush ? brush : GetSysColorBrush(COLOR_3DFACE));
            });
        case ACM_OPENA:
        case ACM_OPENW:
        case ACM_PLAY:
            return FALSE;
        case ACM_STOP:
            return TRUE;
        default:
            return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

}  // namespace

const ControlClass kAnimateClass{ANIMATE_CLASSW, AnimateProc, CS_DBLCLKS};

}  // namespace zel::comctl
