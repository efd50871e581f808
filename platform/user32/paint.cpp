// Update regions and painting: invalidation and validation (from any thread), RedrawWindow,
// UpdateWindow, BeginPaint/EndPaint with WM_NCPAINT and WM_ERASEBKGND, GetUpdateRect.
#include "paint.h"
#include "queue.h"

namespace zel::user {

namespace {

// Keeps each window's pending painting in its Window record, as an update region plus the erase,
// ncPaint and internalPaint flags, and turns it into messages. Requests go through RedrawWindow,
// which changes this state under the lock and refreshes the thread's paint list. WM_PAINT,
// WM_NCPAINT and WM_ERASEBKGND are sent with the lock released, since their handlers may call back
// in here or destroy the window. BeginPaint takes the pending state and clears it; EndPaint must
// follow to release the DC and show the caret again.
gdi::Region ClientArea(const Window& w) {
    return gdi::Region(0, 0, w.rcClient.right - w.rcClient.left,
                       w.rcClient.bottom - w.rcClient.top);
}

bool HasFrame(const Window& w) {
    return (w.style & (WS_BORDER | WS_DLGFRAME | WS_THICKFRAME | WS_VSCROLL | WS_HSCROLL)) ||
           (w.exStyle & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE | WS_EX_DLGMODALFRAME));
}

// Applies RedrawWindow's invalidation or validation to one window that is really visible and,
// as the flags say, to its children. `rgn` is in the window's client coordinates (null: all of
// it).
void ApplyVisible(Window& w, const gdi::Region* rgn, UINT flags, bool top) {
    gdi::Region area = rgn ? rgn->Intersect(ClientArea(w)) : ClientArea(w);
    if (flags & RDW_INVALIDATE) {
        // An area outside the client area has become empty by now and adds nothing, so the erase
        // flag is not set for it either.
        if (!area.Empty()) {
            w.update = w.update.Empty() ? std::move(area) : w.update.Union(area);
            if (flags & RDW_ERASE) w.erase = true;
        }
        // With an empty region, as InvalidateFrame passes, this still marks the top window's frame
        // while its update region stays unchanged.
        if ((flags & RDW_FRAME) && (top || rgn == nullptr) && HasFrame(w)) w.ncPaint = true;
        if (!top && rgn && HasFrame(w)) {
            // A parent's invalid area that covers this window's frame repaints it too.
            RECT wr = w.rcWindow;
            // The shift comes to minus rcClient's corner. With rcWindow.left 10 and rcClient.left
            // 13, wr.left becomes -3: the frame lies at negative client coordinates, which
            // ClientArea has cut from `area`, so the uncut rgn is tested.
            OffsetRect(&wr, -w.rcWindow.left - (w.rcClient.left - w.rcWindow.left),
                       -w.rcWindow.top - (w.rcClient.top - w.rcWindow.top));
            if (rgn->Intersects(wr)) w.ncPaint = true;
        }
        if (flags & RDW_INTERNALPAINT) w.internalPaint = true;
    } else if (flags & RDW_VALIDATE) {
        w.update = w.update.Subtract(area);
        if (flags & RDW_NOERASE) w.erase = false;
        if (flags & RDW_NOFRAME) w.ncPaint = false;
        if (flags & RDW_NOINTERNALPAINT) w.internalPaint = false;
        if (w.update.Empty()) w.erase = false;
    }
    // Runs even when the flags ask for neither change, as from UpdateWindow, and then just brings
    // the paint list in line with the state.
    SetNeedsPaint(w.tid, w.hwnd, NeedsPaint(w));
    if (flags & RDW_NOCHILDREN) return;
    if (!(flags & RDW_ALLCHILDREN) && (w.style & WS_CLIPCHILDREN)) return;
    // The lock is held throughout and nothing here calls out: the list stays as it is.
    for (HWND h : w.children) {
        Window* c = Find(h);
        if (!c || !(c->style & WS_VISIBLE)) continue;
        // The child's client coordinates, from the parent's client coordinates.
        LONG dx = c->rcClient.left, dy = c->rcClient.top;
        if (rgn) {
            gdi::Region sub = *rgn;
            // A parent area (10,10)-(50,50) and a child at (20,30) give (-10,-20)-(30,20), which
            // the recursive call cuts to the child's client area, starting at (0,0).
            sub.Offset(-dx, -dy);
            ApplyVisible(*c, &sub, flags, false);
        } else {
            ApplyVisible(*c, nullptr, flags, false);
        }
    }
}

// The same for any window: a hidden one (or one in a hidden parent) is left alone.
void Apply(Window& w, const gdi::Region* rgn, UINT flags, bool top) {
    // Ancestors are checked here once; on the way down ApplyVisible then needs to test only each
    // child's own WS_VISIBLE.
    if (IsReallyVisible(w)) ApplyVisible(w, rgn, flags, top);
}

// Paints (or only erases) the window now and then its children. A hidden child is passed
// over with everything in it: nothing of it shows.
void PaintTree(HWND hwnd, bool eraseOnly, bool child = false) {
    bool needs;
    std::vector<HWND> children;
    {
        auto guard = Lock();
        Window* w = Find(hwnd);
        if (!w || (child && !(w->style & WS_VISIBLE))) return;
        needs = eraseOnly ? (w->erase || w->ncPaint) : NeedsPaint(*w);
        // A copy, because the handlers run without the lock and may change the list. Each child is
        // looked up again by handle, so one destroyed meanwhile is skipped.
        children = w->children;
    }
    if (needs) {
        if (eraseOnly)
            EraseNow(hwnd);
        else
            Send(hwnd, WM_PAINT, 0, 0);
    }
    for (HWND c : children) PaintTree(c, eraseOnly, true);
}

}  // namespace

// A pending erase alone does not count: EraseNow can set erase again without touching the paint
// list.
bool NeedsPaint(const Window& w) {
    return !w.dead && (!w.update.Empty() || w.internalPaint || w.ncPaint);
}

void UpdatePaintQueue(Window& w) {
    SetNeedsPaint(w.tid, w.hwnd, NeedsPaint(w) && IsReallyVisible(w));
}

void InvalidateFrame(HWND hwnd) {
    auto guard = Lock();
    Window* w = Find(hwnd);
    if (!w) return;
    gdi::Region none;
    Apply(*w, &none, RDW_INVALIDATE | RDW_FRAME | RDW_NOCHILDREN, true);
}

void InvalidateParentArea(HWND parent, const RECT& rc) {
    RedrawWindow(parent, &rc, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
}

void EraseNow(HWND hwnd) {
    bool nc, erase;
    gdi::Region update;
    {
        auto guard = Lock();
        Window* w = Find(hwnd);
        if (!w) return;
        nc = w->ncPaint;
        erase = w->erase;
        update = w->update;
        // Cleared before sending, so a handler that paints or asks for the update area does not
        // send the same messages again. The update region stays for BeginPaint.
        w->ncPaint = false;
        w->erase = false;
        UpdatePaintQueue(*w);
    }
    if (nc) Send(hwnd, WM_NCPAINT, 1, 0);
    if (erase) {
        HDC hdc = MakeWindowDC(hwnd, true, &update);
        if (hdc) {
            if (!Send(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0)) {
                auto guard = Lock();
                if (Window* w = Find(hwnd)) w->erase = true;  // still to be erased by BeginPaint
            }
            ReleaseDC(hwnd, hdc);
        }
    }
}

}  // namespace zel::user

using namespace zel::user;
using zel::gdi::Region;

extern "C" {

BOOL WINAPI RedrawWindow(HWND hwnd, const RECT* rc, HRGN hrgn, UINT flags) {
    if (!hwnd) hwnd = Desktop();
    {
        auto guard = Lock();
        Window* w = Check(hwnd);
        if (!w) return FALSE;
        Region region;
        const Region* rgn = nullptr;
        if (hrgn) {
            const Region* r = zel::gdi::RegionOf(hrgn);
            if (r) region = *r, rgn = &region;
        } else if (rc) {
            region = Region(*rc), rgn = &region;
        }
        if (w->isDesktop) {
            // The desktop passes the request to every top-level window.
            for (HWND h : std::vector<HWND>(w->children))
                if (Window* t = Find(h)) {
                    if (rgn) {
                        Region sub = *rgn;
                        POINT o = ClientOrigin(*t);
                        sub.Offset(-o.x, -o.y);
                        // With top false, a window's frame is marked only if the region overlaps
                        // the window, although RDW_FRAME is set.
                        Apply(*t, &sub, flags | RDW_FRAME, false);
                    } else {
                        Apply(*t, nullptr, flags | RDW_FRAME, true);
                    }
                }
        } else {
            Apply(*w, rgn, flags, true);
        }
    }
    // The lock is released by now, as PaintTree sends messages. RDW_UPDATENOW wins over
    // RDW_ERASENOW when both are given.
    if (flags & RDW_UPDATENOW)
        PaintTree(hwnd, false);
    else if (flags & RDW_ERASENOW)
        PaintTree(hwnd, true);
    return TRUE;
}

BOOL WINAPI InvalidateRect(HWND hwnd, const RECT* rc, BOOL erase) {
    if (hwnd && !Check(hwnd)) return FALSE;
    return RedrawWindow(hwnd, rc, nullptr, RDW_INVALIDATE | (erase ? RDW_ERASE : 0));
}

BOOL WINAPI InvalidateRgn(HWND hwnd, HRGN hrgn, BOOL erase) {
    if (hwnd && !Check(hwnd)) return FALSE;
    if (hrgn && !zel::gdi::RegionOf(hrgn)) return SetLastError(ERROR_INVALID_HANDLE), FALSE;
    if (!hrgn)
        return RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | (erase ? RDW_ERASE : 0));
    return RedrawWindow(hwnd, nullptr, hrgn, RDW_INVALIDATE | (erase ? RDW_ERASE : 0));
}

BOOL WINAPI ValidateRect(HWND hwnd, const RECT* rc) {
    if (hwnd && !Check(hwnd)) return FALSE;
    // Pending frame and internal paints survive this, as RDW_NOFRAME and RDW_NOINTERNALPAINT are
    // not passed.
    return RedrawWindow(hwnd, rc, nullptr, RDW_VALIDATE | RDW_NOCHILDREN);
}

BOOL WINAPI ValidateRgn(HWND hwnd, HRGN hrgn) {
    if (hwnd && !Check(hwnd)) return FALSE;
    return RedrawWindow(hwnd, nullptr, hrgn, RDW_VALIDATE | RDW_NOCHILDREN);
}

BOOL WINAPI UpdateWindow(HWND hwnd) {
    if (!Check(hwnd)) return FALSE;
    // No invalidating flag is passed, so only what is already pending gets painted, before the
    // call returns.
    return RedrawWindow(hwnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

BOOL WINAPI GetUpdateRect(HWND hwnd, LPRECT rc, BOOL erase) {
    bool empty;
    {
        auto guard = Lock();
        Window* w = Check(hwnd);
        if (!w) return FALSE;
        empty = w->update.Empty();
        if (rc) *rc = empty ? RECT{0, 0, 0, 0} : w->update.Box();
    }
    if (erase && !empty) EraseNow(hwnd);
    return !empty;
}

int WINAPI GetUpdateRgn(HWND hwnd, HRGN hrgn, BOOL erase) {
    Region update;
    {
        auto guard = Lock();
        Window* w = Check(hwnd);
        if (!w) return ERROR;
        update = w->update;
    }
    if (!zel::gdi::SetRegion(hrgn, update)) return SetLastError(ERROR_INVALID_HANDLE), ERROR;
    if (erase && !update.Empty()) EraseNow(hwnd);
    return update.Kind();
}

HDC WINAPI BeginPaint(HWND hwnd, LPPAINTSTRUCT ps) {
    if (!Check(hwnd)) return nullptr;
    if (!ps) return SetLastError(ERROR_INVALID_PARAMETER), nullptr;
    bool nc;
    {
        auto guard = Lock();
        Window* w = Find(hwnd);
        nc = w->ncPaint;
        w->ncPaint = false;
    }
    CaretHideForPaint(hwnd);
    // Sent before the update region is read, so an area the handler invalidates is still part of
    // this paint.
    if (nc) Send(hwnd, WM_NCPAINT, 1, 0);
    Region update;
    bool erase;
    {
        auto guard = Lock();
        Window* w = Find(hwnd);
        if (!w) return nullptr;
        update = w->update;
        erase = w->erase;
        // From here on, new invalidations collect in an empty region and lead to another WM_PAINT.
        w->update = Region();
        w->erase = false;
        w->internalPaint = false;
        w->inPaint = true;
        UpdatePaintQueue(*w);
    }
    HDC hdc = MakeWindowDC(hwnd, true, &update);
    *ps = {};
    ps->hdc = hdc;
    ps->rcPaint = update.Empty() ? RECT{0, 0, 0, 0} : update.Box();
    // TRUE tells the caller to erase: it stays when an erase is pending but no DC was made, or
    // when WM_ERASEBKGND returned 0.
    ps->fErase = TRUE;
    if (erase && hdc)
        ps->fErase = Send(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0) == 0;
    else if (!erase)
        ps->fErase = FALSE;
    return hdc;
}

BOOL WINAPI EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
    if (!ps) return FALSE;
    {
        auto guard = Lock();
        // The window may have been destroyed while painting; the DC is still released and the
        // caret call still made.
        if (Window* w = Find(hwnd)) w->inPaint = false;
    }
    if (ps->hdc) ReleaseDC(hwnd, ps->hdc);
    CaretShowAfterPaint(hwnd);
    return TRUE;
}

}  // extern "C"
