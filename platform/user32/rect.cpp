// Rectangle helpers. An empty rectangle has no area (right <= left or bottom <= top).
#include <windows.h>

#include <algorithm>

extern "C" {

// Plain arithmetic on caller-owned rectangles whose right and bottom edges lie outside the area. A
// null pointer makes each call return FALSE, except IsRectEmpty, which counts null as empty.
BOOL WINAPI SetRect(LPRECT rc, int l, int t, int r, int b) {
    if (!rc) return FALSE;
    *rc = {l, t, r, b};
    return TRUE;
}

BOOL WINAPI SetRectEmpty(LPRECT rc) {
    if (!rc) return FALSE;
    *rc = {0, 0, 0, 0};
    return TRUE;
}

BOOL WINAPI CopyRect(LPRECT dst, const RECT* src) {
    if (!dst || !src) return FALSE;
    *dst = *src;
    return TRUE;
}

// Negative amounts shrink the rectangle and can turn it inside out: {0,0,10,10} by -6 gives
// {6,6,4,4}, which IsRectEmpty reports as empty.
BOOL WINAPI InflateRect(LPRECT rc, int dx, int dy) {
    if (!rc) return FALSE;
    rc->left -= dx, rc->top -= dy, rc->right += dx, rc->bottom += dy;
    return TRUE;
}

BOOL WINAPI OffsetRect(LPRECT rc, int dx, int dy) {
    if (!rc) return FALSE;
    rc->left += dx, rc->top += dy, rc->right += dx, rc->bottom += dy;
    return TRUE;
}

BOOL WINAPI IsRectEmpty(const RECT* rc) {
    return !rc || rc->right <= rc->left || rc->bottom <= rc->top;
}

BOOL WINAPI EqualRect(const RECT* a, const RECT* b) {
    if (!a || !b) return FALSE;
    // Coordinates are compared, so two empty rectangles at different places are not equal.
    return a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

BOOL WINAPI IntersectRect(LPRECT dst, const RECT* a, const RECT* b) {
    if (!dst || !a || !b) return FALSE;
    // Worked out before dst is written, so dst may be a or b. Rectangles that merely touch, 0 to
    // 10 and 10 to 20, give left 10 and right 10, which is empty.
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
    if (IsRectEmpty(a) || IsRectEmpty(b) || IsRectEmpty(&r)) {
        *dst = {0, 0, 0, 0};
        return FALSE;
    }
    *dst = r;
    return TRUE;
}

BOOL WINAPI UnionRect(LPRECT dst, const RECT* a, const RECT* b) {
    if (!dst || !a || !b) return FALSE;
    // An empty rectangle is left out, so {0,0,0,0} with {5,5,9,9} gives {5,5,9,9} and not
    // {0,0,9,9}.
    if (IsRectEmpty(a)) {
        if (IsRectEmpty(b)) {
            *dst = {0, 0, 0, 0};
            return FALSE;
        }
        *dst = *b;
        return TRUE;
    }
    if (IsRectEmpty(b)) {
        *dst = *a;
        return TRUE;
    }
    *dst = {std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
            std::max(a->bottom, b->bottom)};
    return TRUE;
}

// The result is src1 unless src2 covers a whole side of it, in which case that side is cut.
BOOL WINAPI SubtractRect(LPRECT dst, const RECT* a, const RECT* b) {
    if (!dst || !a || !b) return FALSE;
    RECT r = *a, cut;
    if (IntersectRect(&cut, a, b)) {
        if (EqualRect(&cut, a)) {
            *dst = {0, 0, 0, 0};
            return FALSE;
        }
        // b spans the full height, so one side can go: {0,0,10,10} minus {6,-5,20,15} has cut
        // {6,0,10,10} and leaves {0,0,6,10}. A strip through the middle matches neither side and
        // leaves a whole.
        if (cut.top == r.top && cut.bottom == r.bottom) {
            if (cut.left == r.left)
                r.left = cut.right;
            else if (cut.right == r.right)
                r.right = cut.left;
        } else if (cut.left == r.left && cut.right == r.right) {
            if (cut.top == r.top)
                r.top = cut.bottom;
            else if (cut.bottom == r.bottom)
                r.bottom = cut.top;
        }
    }
    *dst = r;
    return !IsRectEmpty(&r);
}

BOOL WINAPI PtInRect(const RECT* rc, POINT pt) {
    return rc && pt.x >= rc->left && pt.x < rc->right && pt.y >= rc->top && pt.y < rc->bottom;
}

}  // extern "C"
