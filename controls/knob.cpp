// "Knob": a rotary control whose indicator angle follows an integer value. Dragging around
// the pivot or keys change it; the parent hears of changes through posted WM_COMMAND.
#include <math.h>

#include "qctl.h"

namespace {

// The angle in radians is value * scale + offset. Only the working copies are deleted with the
// knob; the caller's own bitmaps remain the caller's.
struct KnbInfo {
    LONG min, max, value;
    double scale, offset;
    LONG cx, cy, radius, page;
    HBITMAP hBmp;      // working copy of the caller's face (ours)
    HBITMAP hBmpMask;  // the caller's face
    HBITMAP hBmpDot;   // working copy of the caller's dot (ours)
    HBITMAP hCallerDot;
};

// Angles are in radians, with zero to the right and growing counter-clockwise. The normal sweep
// runs from kStart at the lower left over the top to -kEnd at the lower right.
const double kHalfPi = 1.570796326795;
const double kPi = 3.14159265359;
const double kThreeHalfPi = 4.7123889803850005;
const double kStart = 3.9269908169875;
const double kEnd = 0.7853981633975;
// The pointer may go pi / 16 beyond either end of the sweep before PointToValue ignores it.
const double kSweepTop = 4.1233403578368755;
const double kSweepBottom = 0.981747704246875;

// The shared face and dot and their working copies, with the number of live knobs.
HBITMAP hBmpMask, hDotMask, hBmpKnb, hBitmapDot;
int cBitmapUsers;

KnbInfo* Info(HWND hwnd) {
    return static_cast<KnbInfo*>(QcBlock(hwnd, 0));
}
DWORD Style(HWND hwnd) {
    return DWORD(GetWindowLongA(hwnd, GWL_STYLE));
}

// Must run again whenever min or max changes. For 0 to 100 the scale is about -4.712 / 100 =
// -0.0471 and the offset 3.927, so value 50 gives 1.571, straight up. The scale is negative
// because larger values turn clockwise.
void ComputeMapping(HWND hwnd, KnbInfo* k) {
    bool full = Style(hwnd) & KNBS_FULLCIRCLE;
    double start = full ? kThreeHalfPi : kStart;
    // A full circle starts and ends straight down, one whole turn apart.
    double end = full ? -kHalfPi : -kEnd;
    if (k->max == k->min) {
        // No span: the indicator rests at the start angle.
        k->scale = 0;
        k->offset = start;
        return;
    }
    k->scale = (end - start) / double(k->max - k->min);
    k->offset = start - k->scale * k->min;
}

// Clamps, stores and redraws at once, and returns the previous value. It tells the parent nothing;
// callers that want a notification post it themselves. The old value is remembered for Escape and
// Insert.
LONG SetValue(HWND hwnd, KnbInfo* k, LONG v) {
    if (v > k->max) v = k->max;
    if (v < k->min) v = k->min;
    LONG old = k->value;
    if (v != old) {
        g_lRemembered = old;
        k->value = v;
        InvalidateRect(hwnd, nullptr, TRUE);
        UpdateWindow(hwnd);
    }
    return old;
}

void Step(HWND hwnd, KnbInfo* k, LONG delta) {
    DWORD style = Style(hwnd);
    LONG v = k->value + delta;
    if (v > k->max) {
        if (style & KNBS_FULLCIRCLE) {
            QcPostCommand(hwnd, KNBN_WRAPPED);
            // Wrapping goes to the opposite end and drops the remainder: in 0 to 100, 95 plus a
            // page of 10 gives 0, not 4.
            v = k->min;
        } else {
            v = k->max;
        }
    } else if (v < k->min) {
        if (style & KNBS_FULLCIRCLE) {
            QcPostCommand(hwnd, KNBN_WRAPPED);
            v = k->max;
        } else {
            v = k->min;
        }
    }
    // Reached when a step pushes against the end of a knob that does not wrap; no change is
    // announced.
    if (v == k->value) return;
    if (!(style & KNBS_NOTIFYATEND)) QcPostCommand(hwnd, KNBN_CHANGED);
    k->value = v;
    InvalidateRect(hwnd, nullptr, TRUE);
    UpdateWindow(hwnd);
}

// Inverse of ComputeMapping. Each quadrant has its own signs and base, which together give angles
// from -pi/2 to 3pi/2 with the seam straight down. A point up and to the left at 45 degrees gives
// pi/4 + pi/2 = 3pi/4.
LONG PointToValue(HWND hwnd, KnbInfo* k, int x, int y) {
    double a, b, base;
    if (x >= k->cx) {
        a = x - k->cx;
        b = y - k->cy;
        base = y > k->cy ? -kHalfPi : kHalfPi;
    } else {
        a = k->cx - x;
        b = k->cy - y;
        base = y < k->cy ? kHalfPi : kThreeHalfPi;
    }
    int dead = k->radius / 3;
    // Close to the pivot a tiny movement would swing the angle widely, so a square around it keeps
    // the value. A radius of 9 gives 3 pixels each way.
    if (fabs(a) <= dead && fabs(b) <= dead) return k->value;
    double angle;
    if (b != 0) {
        // When b is zero the quotient cannot be formed. Left of the pivot the angle is then pi;
        // right of it the value stays.
        angle = atan(a / b) + base;
    } else {
        if (x >= k->cx) return k->value;
        angle = kPi;
    }
    // Without a full circle, the gap at the bottom belongs to neither end, so the value does not
    // jump across it.
    if (!(Style(hwnd) & KNBS_FULLCIRCLE) && (angle > kSweepTop || angle < -kSweepBottom))
        return k->value;
    // With an empty range the scale is zero, and the division below must not happen.
    if (k->scale == 0) return k->value;
    // The result may lie outside the range, since the sweep is accepted slightly beyond its ends;
    // SetValue clamps it.
    return LONG((angle - k->offset) / k->scale);
}

// The caller's face takes precedence over the shared one. Without either, the size is zero.
SIZE FaceSize(KnbInfo* k) {
    BITMAP bm = {};
    HBITMAP face = k->hBmpMask ? k->hBmpMask : hBmpMask;
    SIZE s = {0, 0};
    if (face && GetObjectA(face, sizeof bm, &bm)) s = {bm.bmWidth, bm.bmHeight};
    return s;
}

// Takes only the size from the given bitmap. The contents are undefined until QcCopyRecolor fills
// them, and the caller owns the result.
HBITMAP WorkingCopy(HWND hwnd, HBITMAP like) {
    BITMAP bm = {};
    if (!GetObjectA(like, sizeof bm, &bm)) return nullptr;
    HDC dc = GetDC(hwnd);
    HBITMAP b = CreateCompatibleBitmap(dc, bm.bmWidth, bm.bmHeight);
    ReleaseDC(hwnd, dc);
    return b;
}

void Blit(HDC hdc, HDC mem, HBITMAP bmp, int x, int y) {
    BITMAP bm = {};
    if (!bmp || !GetObjectA(bmp, sizeof bm, &bm)) return;
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(hdc, x, y, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
}

void Paint(HWND hwnd, KnbInfo* k) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    HDC mem = CreateCompatibleDC(hdc);
    DWORD style = Style(hwnd);
    RECT rc;
    GetClientRect(hwnd, &rc);
    // The background is filled here because WM_ERASEBKGND reports success without drawing.
    QcFillRectColor(hdc, &rc, QcColor(QC_FACE));

    HBITMAP face = nullptr;
    if (k->hBmpMask) {
        // The copy is renewed from the original picture at each paint. It therefore follows
        // changed system colours, and recolouring never starts from an already recoloured picture.
        if (k->hBmp) QcCopyRecolor(hwnd, k->hBmp, k->hBmpMask);
        face = k->hBmp;
    } else if (hBmpMask) {
        if (hBmpKnb) QcCopyRecolor(hwnd, hBmpKnb, hBmpMask);
        face = hBmpKnb;
    }
    Blit(hdc, mem, face, 0, 0);

    if ((style & KNBS_FOCUSABLE) && GetFocus() == hwnd) {
        SIZE s = FaceSize(k);
        RECT fr = {0, 0, s.cx, s.cy};
        // DrawFocusRect inverts pixels, so a second call would remove the rectangle. The fresh
        // background and face beneath make sure that it appears.
        DrawFocusRect(hdc, &fr);
    }

    double angle = k->value * k->scale + k->offset;
    double dx = k->radius * cos(angle), dy = k->radius * sin(angle);
    if (style & KNBS_DOT) {
        HBITMAP dot = nullptr;
        if (k->hCallerDot) {
            if (k->hBmpDot) QcCopyRecolor(hwnd, k->hBmpDot, k->hCallerDot);
            dot = k->hBmpDot;
        } else if (hDotMask) {
            if (hBitmapDot) QcCopyRecolor(hwnd, hBitmapDot, hDotMask);
            dot = hBitmapDot;
        }
        BITMAP bm = {};
        if (dot && GetObjectA(dot, sizeof bm, &bm)) {
            // The dot is centred at three quarters of the radius. dy is subtracted because screen
            // y grows downwards while the angle is measured upwards.
            int x = int(k->cx + 0.75 * dx), y = int(k->cy - 0.75 * dy);
            Blit(hdc, mem, dot, x - bm.bmWidth / 2, y - bm.bmHeight / 2);
        }
    } else {
        HPEN pen = CreatePen(PS_SOLID, 1, QcColor(QC_TEXT));
        HGDIOBJ old = SelectObject(hdc, pen);
        MoveToEx(hdc, k->cx, k->cy, nullptr);
        LineTo(hdc, int(k->cx + dx), int(k->cy - dy));
        SelectObject(hdc, old);
        DeleteObject(pen);
    }
    DeleteDC(mem);
    EndPaint(hwnd, &ps);
}

LRESULT OnCreate(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    KnbInfo* k = static_cast<KnbInfo*>(QcAllocBlock(hwnd, 0, sizeof(KnbInfo)));
    if (!k) return -1;
    // The first knob loads the shared pictures, and later ones find them ready. If the face failed
    // to load, the next knob tries again.
    if (!hBmpMask) {
        hBmpMask = LoadBitmapA(g_hInstQctl, "KNBBMP");
        hDotMask = LoadBitmapA(g_hInstQctl, "KNBDOT");
        QcTrace("Loaded hBmpMask (%x) in KnbOnCreate\n", QC_H(hBmpMask));
        QcTrace("Loaded hDotMask (%x) in KnbOnCreate\n", QC_H(hDotMask));
        if (hBmpMask) {
            hBmpKnb = WorkingCopy(hwnd, hBmpMask);
            QcTrace("Created hBmpKnb (%x) in KnbOnCreate\n", QC_H(hBmpKnb));
        }
        if (hDotMask) {
            hBitmapDot = WorkingCopy(hwnd, hDotMask);
            QcTrace("Created hBitmapDot (%x) in KnbOnCreate\n", QC_H(hBitmapDot));
        }
    }
    ++cBitmapUsers;
    QcTrace("cBitmapUsers = %d\n", cBitmapUsers);
    k->min = 0;
    k->max = 100;
    k->value = 1;
    k->page = 10;
    k->cx = 12;
    k->cy = 13;
    k->radius = 9;
    // Needs min and max, so it follows the defaults above.
    ComputeMapping(hwnd, k);
    DefWindowProcA(hwnd, msg, wp, lp);
    return 0;
}

void DeleteTraced(HBITMAP& b, LPCSTR fmt) {
    if (b && DeleteObject(b)) QcTrace(fmt, QC_H(b));
    // The handle is cleared even if the deletion failed, so it is never used or deleted again.
    b = nullptr;
}

void OnNcDestroy(HWND hwnd, KnbInfo* k) {
    --cBitmapUsers;
    QcTrace("cBitmapUsers = %d\n", cBitmapUsers);
    // The shared pictures go with the last knob; clearing hBmpMask lets a later knob load them
    // again.
    if (cBitmapUsers == 0 && hBmpMask) {
        DeleteTraced(hBmpMask, "Deleted hBmpMask (%x) in NCDESTROY\n");
        DeleteTraced(hDotMask, "Deleted hDotMask (%x) in NCDESTROY\n");
        DeleteTraced(hBmpKnb, "Deleting hBmpKnb (%x) in NCDESTROY\n");
        DeleteTraced(hBitmapDot, "Deleting hBitmapDot (%x) in NCDESTROY\n");
    }
    if (k) {
        // hBmpMask and hCallerDot are left alone here, as they belong to the caller.
        DeleteTraced(k->hBmp, "Deleting KnbInfo->hBmp (%x) in NCDESTROY\n");
        DeleteTraced(k->hBmpDot, "Deleting KnbInfo->hBmpDot (%x) in NCDESTROY\n");
    }
    QcFreeBlock(hwnd, 0);
}

// Exchanges the bitmaps: the structure brings the new handles and carries the previous ones back,
// so the caller can delete or restore them. The low word of wParam must match the size of the
// structure, otherwise nothing changes.
LRESULT OnSetBmp(HWND hwnd, KnbInfo* k, WPARAM wp, LPARAM lp) {
    auto* info = reinterpret_cast<KnbBmpInfo*>(lp);
    if (LOWORD(wp) != sizeof(KnbBmpInfo) || !info) return 0;
    HBITMAP face = reinterpret_cast<HBITMAP>(UINT_PTR(info->hBmp));
    HBITMAP dot = reinterpret_cast<HBITMAP>(UINT_PTR(info->hBmpDot));
    // The old handles must be written back before the fields are overwritten below.
    info->hBmp = DWORD(UINT_PTR(k->hBmpMask));
    info->hBmpDot = DWORD(UINT_PTR(k->hCallerDot));
    k->hBmpMask = face;
    k->hCallerDot = dot;
    k->cx = info->cx;
    k->cy = info->cy;
    k->radius = info->radius;
    if (!face) {
        if (k->hBmp)
            QcTrace("hwnd = %d - KnbInfo->hBmpMask is NULL, deleting KnbInfo->hBmp\n", QC_H(hwnd));
        DeleteObject(k->hBmp);
        k->hBmp = nullptr;
        if (k->hBmpDot)
            QcTrace("hwnd = %d - KnbInfo->hBmpMask is NULL, deleting KnbInfo->hBmpDot\n",
                    QC_H(hwnd));
        DeleteObject(k->hBmpDot);
        k->hBmpDot = nullptr;
        return 1;
    }
    // A new face may have a different size, so the working copy is made anew instead of reused.
    DeleteTraced(k->hBmp, "Deleted KnbInfo->hBitmap (%x) before creating another\n");
    k->hBmp = WorkingCopy(hwnd, face);
    if (k->hBmp)
        QcTrace("Created KnbInfo->hBmp (%x) in KNB_SETBMP\n", QC_H(k->hBmp));
    else
        QcTrace("Could not create KnbInfo->hBmp in KNB_SETBMP\n");
    // Without a new dot the old copy may stay, since Paint uses it only while hCallerDot is set.
    if (dot) {
        DeleteTraced(k->hBmpDot, "Deleted KnbInfo->hBmpDot (%x) before creating another\n");
        k->hBmpDot = WorkingCopy(hwnd, dot);
        if (k->hBmpDot)
            QcTrace("Created KnbInfo->hBmpDot (%x) in KNB_SETBMP\n", QC_H(k->hBmpDot));
        else
            QcTrace("Could not create KnbInfo->hBmpDot in KNB_SETBMP\n");
    }
    return 1;
}

void OnKeyDown(HWND hwnd, KnbInfo* k, UINT vk) {
    LONG before = k->value;
    bool ctrl = QcCtrl();
    switch (vk) {
        case VK_HOME:
            SetValue(hwnd, k, k->min);
            break;
        case VK_END:
            SetValue(hwnd, k, k->max);
            break;
        case VK_ESCAPE:
        case VK_INSERT:
            SetValue(hwnd, k, g_lRemembered);
            break;
        case VK_PRIOR:
        case VK_DIVIDE:
            Step(hwnd, k, -k->page);
            break;
        case VK_NEXT:
        case VK_MULTIPLY:
            Step(hwnd, k, k->page);
            break;
        case VK_ADD:
            if (ctrl)
                SetValue(hwnd, k, k->max);
            else
                Step(hwnd, k, 1);
            break;
        case VK_SUBTRACT:
            if (ctrl)
                SetValue(hwnd, k, k->min);
            else
                Step(hwnd, k, -1);
            break;
        default:
            // Other keys leave before g_uLastKey is set, so their release announces nothing.
            return;
    }
    g_uLastKey = vk;
    // After a handled key its result becomes the value that Escape and Insert bring back,
    // replacing the one SetValue remembered.
    g_lRemembered = k->value;
    if (k->value != before && !(Style(hwnd) & KNBS_NOTIFYATEND)) QcPostCommand(hwnd, KNBN_CHANGED);
}

void TrackTo(HWND hwnd, KnbInfo* k, LPARAM lp) {
    LONG v = PointToValue(hwnd, k, QC_X(lp), QC_Y(lp));
    if (v == k->value) return;
    LONG old = SetValue(hwnd, k, v);
    // The value is compared again because clamping may undo the change: at 100, a pointer just
    // past the end can give 104, which becomes 100 and is not announced.
    if (!(Style(hwnd) & KNBS_NOTIFYATEND) && k->value != old) QcPostCommand(hwnd, KNBN_CHANGED);
}

}  // namespace

LRESULT CALLBACK KnobWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_CREATE) return OnCreate(hwnd, msg, wp, lp);
    KnbInfo* k = Info(hwnd);
    if (msg == WM_NCDESTROY) {
        OnNcDestroy(hwnd, k);
        return DefWindowProcA(hwnd, msg, wp, lp);
    }
    if (!k) return DefWindowProcA(hwnd, msg, wp, lp);
    switch (msg) {
        case KNB_SETBMP:
            return OnSetBmp(hwnd, k, wp, lp);
        case KNB_SETRANGE: {
            LRESULT old = MAKELONG(WORD(k->min), WORD(k->max));
            // min is the unsigned low word of wParam and max the whole lParam. The reply has only
            // 16 bits for each, so it drops the upper half of a larger max.
            k->min = LOWORD(wp);
            k->max = LONG(lp);
            if (k->value > k->max) SetValue(hwnd, k, k->max);
            if (k->value < k->min) SetValue(hwnd, k, k->min);
            ComputeMapping(hwnd, k);
            return old;
        }
        case KNB_GETRANGE:
            return MAKELONG(WORD(k->min), WORD(k->max));
        case KNB_SETPOS:
            // A position set by message is not announced to the parent.
            return SetValue(hwnd, k, LONG(lp));
        case KNB_GETPOS:
            return k->value;
        case WM_GETDLGCODE:
            return DLGC_WANTCHARS;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            InvalidateRect(hwnd, nullptr, TRUE);
            UpdateWindow(hwnd);
            return 0;
        case WM_ENABLE:
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        case WM_ERASEBKGND:
        case WM_CHAR:
            return 1;
        case WM_CANCELMODE:
            // A drag confines the pointer and holds the capture, and both must end if the system
            // cancels the mode.
            ClipCursor(nullptr);
            ReleaseCapture();
            return 0;
        case WM_KEYDOWN:
            OnKeyDown(hwnd, k, UINT(wp));
            return 0;
        case WM_KEYUP:
            if (UINT(wp) == g_uLastKey) {
                // With KNBS_NOTIFYATEND the change is announced once, on release, however often
                // the key repeated.
                if (Style(hwnd) & KNBS_NOTIFYATEND) QcPostCommand(hwnd, KNBN_CHANGED);
                g_uLastKey = 0;
            }
            return 0;
        case WM_LBUTTONDOWN: {
            if (Style(hwnd) & KNBS_FOCUSABLE) SetFocus(hwnd);
            SetCapture(hwnd);
            SIZE s = FaceSize(k);
            POINT tl = {0, 0};
            ClientToScreen(hwnd, &tl);
            // ClipCursor expects screen coordinates. The pointer is held within the face until the
            // button comes up or the mode is cancelled.
            RECT clip = {tl.x, tl.y, tl.x + s.cx, tl.y + s.cy};
            ClipCursor(&clip);
            QcPostCommand(hwnd, KNBN_BUTTONDOWN);
            return 0;
        }
        case WM_MOUSEMOVE:
            if (GetCapture() == hwnd) TrackTo(hwnd, k, lp);
            return 0;
        case WM_LBUTTONUP:
            if (GetCapture() == hwnd) {
                // The last position is applied first, so the value is final when the parent
                // receives the notifications. With KNBS_NOTIFYATEND the change is posted even if
                // the drag ended where it began.
                TrackTo(hwnd, k, lp);
                ReleaseCapture();
                ClipCursor(nullptr);
                if (Style(hwnd) & KNBS_NOTIFYATEND) QcPostCommand(hwnd, KNBN_CHANGED);
                QcPostCommand(hwnd, KNBN_BUTTONUP);
            }
            return 0;
        case WM_PAINT:
            Paint(hwnd, k);
            return 0;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}
