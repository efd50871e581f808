// "Ironing Board": a vertical strip with scale lines that turns the pointer's height into a
// value while a mouse button is held. Its state lives in window words: the value at byte 0,
// min at 4, max at 8 (16 bits each) and the scale colour at 12.
#include "qctl.h"

namespace {

// Byte offsets into the window's extra bytes; the class must reserve at least 16. GetWindowWord
// returns unsigned values, so the range and the value lie between 0 and 65535.
const int kValue = 0, kMin = 4, kMax = 8, kColor = 12;
// One cursor serves all strips. The first handle received is kept and later ones are ignored.
HCURSOR g_stripCursor;

// The old WM_COMMAND packing: the id alone in wParam, the handle's low word and the code in
// lParam.
void Notify(HWND h, WORD code) {
    // Sent, not posted: the parent has dealt with the code before this returns and may query the
    // value meanwhile. With a low handle word of 1234 hex, code 7 gives an lParam of 00071234 hex.
    SendMessageA(GetParent(h), WM_COMMAND, WPARAM(GetDlgCtrlID(h)),
                 MAKELPARAM(LOWORD(reinterpret_cast<UINT_PTR>(h)), code));
}

// The scale leaves 8 pixels free at each end. With a height of 116 and range 0 to 99, y = 58 gives
// f = 50 / 100 and v = 49 after truncation.
void SetFromPointer(HWND h, int y) {
    RECT rc;
    GetClientRect(h, &rc);
    LONG mn = GetWindowWord(h, kMin), mx = GetWindowWord(h, kMax);
    LONG v = mn;
    // At a height of exactly 16 the scale has no length and the division would be by zero, so the
    // minimum is stored.
    if (rc.bottom != 16) {
        float f = float(y - 8) / float(rc.bottom - 16);
        v = mn + LONG(float(mx - mn) * f);
    }
    // A press above or below the scale reads its end, not a value outside the range.
    LONG lo = mn < mx ? mn : mx, hi = mn < mx ? mx : mn;
    // lo and hi are sorted because min may be larger than max, in which case the strip runs the
    // other way.
    if (v < lo) v = lo;
    if (v > hi) v = hi;
    SetWindowWord(h, kValue, WORD(v));
}

void Paint(HWND h) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    if (GetWindowLongA(h, GWL_STYLE) & IBS_SCALE) {
        RECT rc;
        GetClientRect(h, &rc);
        COLORREF c = COLORREF(GetWindowLongA(h, kColor));
        // Zero stands for "no colour set", so an explicit black also comes out as the default
        // shadow colour.
        HPEN pen = CreatePen(PS_SOLID, 1, c ? c : QcColor(QC_SHADOW));
        HGDIOBJ old = SelectObject(dc, pen);
        int w = rc.right;
        // Finds the inset of the short lines, at most 3. Narrow strips get the middle: width 5
        // gives 2, a line of one pixel; width 6 also gives 2, a line of two.
        int i = (w - 1 - (w % 2 == 0 ? 1 : 0)) / 2;
        if (i > 3) i = 3;
        for (int y = 0; y < rc.bottom; y += 4) {
            int inset = y % 20 == 0 ? 1 : i;
            MoveToEx(dc, inset, y, nullptr);
            LineTo(dc, w - inset, y);
        }
        SelectObject(dc, old);
        DeleteObject(pen);
    }
    EndPaint(h, &ps);
}

// Translates a key into a notification code from 1 to 6, or 0 for no notification. Ctrl turns plus
// and minus from codes 3 and 4 into 2 and 1. The stored value does not change; reacting is up to
// the parent.
WORD KeyCode(WPARAM vk) {
    bool ctrl = QcCtrl();
    switch (vk) {
        case VK_HOME:
            return 1;
        case VK_END:
            return 2;
        case VK_LEFT:
        case VK_UP:
            return 3;
        case VK_RIGHT:
        case VK_DOWN:
            return 4;
        case VK_ADD:
            return ctrl ? 2 : 3;
        case VK_SUBTRACT:
            return ctrl ? 1 : 4;
        case VK_PRIOR:
        case VK_DIVIDE:
            return 5;
        case VK_NEXT:
        case VK_MULTIPLY:
            return 6;
    }
    return 0;
}

}  // namespace

LRESULT CALLBACK IronWndProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_CREATE:
            SetWindowWord(h, kValue, 0);
            SetWindowWord(h, kMin, 0);
            SetWindowWord(h, kMax, 99);
            SetWindowLongA(h, kColor, 0);
            return 0;
        case WM_DESTROY:
            // If the pointer still shows the strip's cursor when the window goes, it is put back
            // to the arrow. The cursor handle itself is not destroyed.
            if (g_stripCursor && GetCursor() == g_stripCursor)
                SetCursor(LoadCursorA(nullptr, IDC_ARROW));
            break;
        case IBM_GETVALUE:
            return GetWindowWord(h, kValue);
        case IBM_SETCURSOR:
            if (!g_stripCursor) g_stripCursor = reinterpret_cast<HCURSOR>(wp);
            return 1;
        case IBM_SETCOLOR:
            return LRESULT(DWORD(SetWindowLongA(h, kColor, LONG(lp))));
        case IBM_SETRANGE:
            // The current value is not adjusted to the new range; the next pointer action brings
            // it inside.
            SetWindowWord(h, kMin, LOWORD(lp));
            SetWindowWord(h, kMax, HIWORD(lp));
            return 1;
        case IBM_GETRANGE:
            return MAKELONG(GetWindowWord(h, kMin), GetWindowWord(h, kMax));
        case WM_LBUTTONDOWN:
        // In a class that receives double clicks, the second press arrives as this message, so it
        // is treated like a normal press.
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK:
            // The value is stored before Notify so that a parent asking for it during code 7 gets
            // the new one. The capture keeps moves coming after the pointer leaves the strip.
            SetFromPointer(h, QC_Y(lp));
            SetFocus(h);
            SetCapture(h);
            Notify(h, 7);
            return 0;
        case WM_MOUSEMOVE:
            if (wp & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) {
                SetFromPointer(h, QC_Y(lp));
                Notify(h, 8);
            }
            return 0;
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
            ReleaseCapture();
            SetCursor(LoadCursorA(nullptr, IDC_ARROW));
            Notify(h, 9);
            return 0;
        case WM_KEYDOWN:
            if (WORD code = KeyCode(wp)) Notify(h, code);
            break;
        case WM_SETCURSOR:
            SetCursor(g_stripCursor ? g_stripCursor : LoadCursorA(nullptr, IDC_SIZENS));
            PostMessageA(GetParent(h), WM_SETCURSOR, wp, lp);
            return 0;
        case WM_ERASEBKGND:
            QcFaceFill(h, HDC(wp), QcColor(QC_FACE));
            return 1;
        case WM_PAINT:
            Paint(h);
            return 0;
    }
    return DefWindowProcA(h, msg, wp, lp);
}
