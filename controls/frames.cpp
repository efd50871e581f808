// "3DFrame", a bevelled frame that can carry a caption, and "Emboss", a static label with
// embossed text.
#include "qctl.h"

namespace {

// A null font means that the frame draws with the shared label font and is counted as one of its
// users. A font set by the caller is never deleted here.
struct FrameInfo {
    HFONT font;
    COLORREF text, back, hilite, shadow;
};

// Unlike FrameInfo, font here also holds the shared handle once it is adopted, so a separate flag
// has to tell the two kinds apart.
struct EmbossInfo {
    HFONT font;
    COLORREF text, face, hilite, shadow;
    BOOL sharedFont;  // the font is the shared label font, counted as one of its users
};

DWORD Style(HWND h) {
    return DWORD(GetWindowLongA(h, GWL_STYLE));
}

// With one of these bits a frame gets bright text on its own black background instead of the face
// colour.
const DWORD kLedBits = FRS_RED | FRS_GREEN | FRS_CYAN;

// Returns the previous colour. A nonzero wParam asks for a repaint; with zero, several colours can
// be set before one redraw.
LRESULT SetColor(HWND h, COLORREF* slot, WPARAM wp, LPARAM lp) {
    COLORREF old = *slot;
    *slot = COLORREF(lp);
    if (wp) InvalidateRect(h, nullptr, TRUE);
    return LRESULT(old);
}

// Keeps a control's position and size even.
void MakeEven(HWND h) {
    RECT wr;
    GetWindowRect(h, &wr);
    HWND parent = GetParent(h);
    // GetWindowRect reports screen coordinates, while MoveWindow expects a child's position
    // relative to its parent.
    if (parent) MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&wr), 2);
    // Clearing the lowest bit rounds down: a control at 11,7 of size 51 by 21 goes to 10,6 with
    // size 50 by 20.
    int x = wr.left & ~1, y = wr.top & ~1, w = (wr.right - wr.left) & ~1,
        hh = (wr.bottom - wr.top) & ~1;
    if (x != wr.left || y != wr.top || w != wr.right - wr.left || hh != wr.bottom - wr.top)
        MoveWindow(h, x, y, w, hh, FALSE);
}

// ---- 3DFrame ----

void PaintFrame(HWND h, FrameInfo* f) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    DWORD style = Style(h);
    RECT rc;
    GetClientRect(h, &rc);
    // The window style bits double as bevel flags, so the masked style goes to QcBevel as it
    // stands.
    QcBevel(dc, &rc, style & (QCB_FRAME | QCB_RAISED | QCB_GROOVE | QCB_NOINNER | QCB_NOOUTER),
            QcColor(QC_HILITE), QcColor(QC_SHADOW), FALSE);
    char text[100] = "";
    GetWindowTextA(h, text, sizeof text);
    if (text[0]) {
        // The text keeps clear of the bevel by the line count, doubled for a groove, plus the
        // border and one spare pixel. A double-line groove with a border gives 2 * 2 + 1 + 1 = 6;
        // a plain single line gives 2.
        int inset = ((style & FRS_SINGLE) ? 1 : 2) * ((style & FRS_GROOVE) ? 2 : 1) +
                    ((style & FRS_BORDER) ? 1 : 0) + 1;
        RECT r = rc;
        InflateRect(&r, -inset, -inset);
        UINT fmt = DT_SINGLELINE |
                   ((style & FRS_CENTER)  ? DT_CENTER
                    : (style & FRS_RIGHT) ? DT_RIGHT
                                          : DT_LEFT) |
                   ((style & FRS_TOP)      ? DT_TOP
                    : (style & FRS_BOTTOM) ? DT_BOTTOM
                                           : DT_VCENTER);
        HGDIOBJ of = SelectObject(dc, f->font ? f->font : QcLabelFont());
        SetBkColor(dc, f->back);
        if (style & FRS_OPAQUE) {
            SetBkMode(dc, OPAQUE);
            // Saved after the font is selected, so RestoreDC undoes the clipping and text colour
            // but leaves the font in place for the final SelectObject.
            int save = SaveDC(dc);
            IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
            SetTextColor(dc, f->text);
            DrawTextA(dc, text, -1, &r, fmt);
            RestoreDC(dc, save);
        } else {
            SetBkMode(dc, TRANSPARENT);
            // Only pure black text is embossed; any other colour is drawn once, flat. The
            // highlight goes first so that the text, moved one pixel right and down, lies over it.
            if ((style & FRS_EMBOSS) && f->text == RGB(0, 0, 0)) {
                RECT hi = r;
                if (style & FRS_RIGHT) hi.right -= 1;
                SetTextColor(dc, QcColor(QC_HILITE));
                DrawTextA(dc, text, -1, &hi, fmt);
                OffsetRect(&r, 1, 1);
            }
            SetTextColor(dc, f->text);
            DrawTextA(dc, text, -1, &r, fmt);
        }
        SelectObject(dc, of);
    }
    EndPaint(h, &ps);
}

}  // namespace

LRESULT CALLBACK FrameWndProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_CREATE) {
        FrameInfo* f = static_cast<FrameInfo*>(QcAllocBlock(h, 0, sizeof(FrameInfo)));
        // Returning -1 from WM_CREATE makes window creation fail. Other values let it go on, so
        // the 1 below means success.
        if (!f) return -1;
        DWORD style = Style(h);
        if (style & kLedBits) {
            // If several colour bits are set, red wins over green and green over cyan.
            f->text = (style & FRS_RED)     ? RGB(0xFF, 0, 0)
                      : (style & FRS_GREEN) ? RGB(0, 0xFF, 0)
                                            : RGB(0, 0xFF, 0xFF);
            f->back = RGB(0, 0, 0);
        } else {
            f->text = QcColor(QC_TEXT);
            f->back = QcColor(QC_FACE);
        }
        f->hilite = QcColor(QC_HILITE);
        f->shadow = QcColor(QC_SHADOW);
        MakeEven(h);
        // A new frame has no font of its own, so it counts as a label font user until WM_SETFONT
        // supplies one.
        QcLabelFontAddUser();
        QcShadowBrushAddUser();
        if (QcNoEmboss()) SetWindowLongA(h, GWL_STYLE, LONG(style & ~FRS_EMBOSS));
        return 1;
    }
    FrameInfo* f = static_cast<FrameInfo*>(QcBlock(h, 0));
    // Handled before the null test because the block must be freed here. The counts are undone
    // only if there is a block, since creation raises them only after the allocation succeeded.
    if (msg == WM_NCDESTROY) {
        if (f) {
            if (!f->font) QcLabelFontDropUser();
            // Must follow the drop above, which may have taken the count to zero. It does nothing
            // while other controls still use the font.
            QcLabelFontDestroyed();
            QcShadowBrushDropUser();
        }
        QcFreeBlock(h, 0);
        return DefWindowProcA(h, msg, wp, lp);
    }
    // Some messages reach a window before WM_CREATE, when there is no block yet.
    if (!f) return DefWindowProcA(h, msg, wp, lp);
    switch (msg) {
        case CTLM_SETTEXTCOLOR:
            return SetColor(h, &f->text, wp, lp);
        case CTLM_SETHILITECOLOR:
            return SetColor(h, &f->hilite, wp, lp);
        case CTLM_SETSHADOWCOLOR:
            return SetColor(h, &f->shadow, wp, lp);
        case CTLM_SETFACECOLOR:
            return SetColor(h, &f->back, wp, lp);
        case WM_SETFONT: {
            HFONT old = f->font;
            f->font = reinterpret_cast<HFONT>(wp);
            // The count changes only when the frame moves between the shared font and one of its
            // own. Replacing one own font by another leaves it as it is.
            if (!old && f->font) QcLabelFontDropUser();
            if (old && !f->font) QcLabelFontAddUser();
            if (lp) InvalidateRect(h, nullptr, TRUE);
            return reinterpret_cast<LRESULT>(old);
        }
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(f->font);
        case WM_SETTEXT: {
            RECT in;
            GetClientRect(h, &in);
            // The outermost pixel ring stays valid, so the edge of the bevel is not redrawn for a
            // new caption.
            InflateRect(&in, -1, -1);
            InvalidateRect(h, &in, !(Style(h) & FRS_OPAQUE));
            LRESULT r = DefWindowProcA(h, msg, wp, lp);
            // Painting at once must wait until DefWindowProc has stored the new text, as
            // PaintFrame reads it back from the window.
            UpdateWindow(h);
            return r;
        }
        case WM_ERASEBKGND: {
            // Frames without a colour bit are erased in the general face colour; their own back
            // colour shows only behind opaque text.
            COLORREF c = (Style(h) & kLedBits) ? f->back : QcColor(QC_FACE);
            QcFaceFill(h, HDC(wp), c);
            return 1;
        }
        case WM_PAINT:
            PaintFrame(h, f);
            return 0;
    }
    return DefWindowProcA(h, msg, wp, lp);
}

// ---- Emboss ----

namespace {

void PaintEmboss(HWND h, EmbossInfo* e) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    DWORD style = Style(h);
    // The font is adopted at first paint rather than at creation, so a label given its own font
    // before then never touches the shared one.
    if (!e->font) {
        // The label takes the shared font as its own, and counts as one of its users.
        if (!QcLabelFontHandle()) {
            QcLabelFont();
            QcTrace("Created hDefFont!\n");
        }
        e->font = QcLabelFontHandle();
        e->sharedFont = TRUE;
        QcLabelFontAddUser();
    }
    // The colour bits count only together with EMS_FLAT.
    bool led = (style & EMS_FLAT) && (style & (EMS_GREEN | EMS_CYAN));
    RECT rc;
    GetClientRect(h, &rc);
    QcFillRectColor(dc, &rc, led ? RGB(0, 0, 0) : QcColor(QC_FACE));
    char text[100] = "";
    GetWindowTextA(h, text, sizeof text);
    // One pixel is kept free at the right and bottom for the copy that is shifted by one.
    RECT r = {rc.left, rc.top, rc.right - 1, rc.bottom - 1};
    UINT fmt = DT_SINGLELINE | DT_VCENTER |
               ((style & EMS_LEFT)    ? DT_LEFT
                : (style & EMS_RIGHT) ? DT_RIGHT
                                      : DT_CENTER);
    HGDIOBJ of = SelectObject(dc, e->font);
    SetBkMode(dc, TRANSPARENT);
    RECT moved = r;
    OffsetRect(&moved, 1, 1);
    if (IsWindowEnabled(h)) {
        if (!(style & EMS_FLAT)) {
            // Highlight first, then the text one pixel right and down over it, which makes the
            // letters look raised.
            SetTextColor(dc, e->hilite);
            DrawTextA(dc, text, -1, &r, fmt);
            SetTextColor(dc, QcColor(QC_TEXT));
            DrawTextA(dc, text, -1, &moved, fmt);
        } else {
            SetTextColor(dc, e->text);
            DrawTextA(dc, text, -1, &r, fmt);
        }
    } else {
        // A disabled label is drawn as a highlight with a shadow copy up and to the left of it.
        // Normally the pair sits at offsets 1 and 0; a coloured label uses 0 and -1.
        RECT first = led ? r : moved;
        SetTextColor(dc, e->hilite);
        DrawTextA(dc, text, -1, &first, fmt);
        OffsetRect(&first, -1, -1);
        SetTextColor(dc, e->shadow);
        DrawTextA(dc, text, -1, &first, fmt);
    }
    SelectObject(dc, of);
    EndPaint(h, &ps);
}

void LeaveSharedFont(EmbossInfo* e) {
    if (!e->sharedFont) return;
    // Clearing the flag first makes a second call do nothing. The font field still holds the old
    // handle, which may now be deleted, so the caller must replace it or free the block.
    e->sharedFont = FALSE;
    QcLabelFontDropUser();
    // Frames without their own font are in the same count, so the font outlives the last label
    // while such a frame exists.
    if (QcLabelFontUsers() == 0 && QcLabelFontHandle()) {
        QcLabelFontDestroyed();
        QcTrace("Deleted hDefFont!\n");
    }
}

}  // namespace

LRESULT CALLBACK EmbossWndProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_CREATE) {
        EmbossInfo* e = static_cast<EmbossInfo*>(QcAllocBlock(h, 0, sizeof(EmbossInfo)));
        if (!e) return -1;
        DWORD style = Style(h);
        // Both bits are required, and green is tested first, so it wins if cyan is set as well.
        if ((style & (EMS_GREEN | EMS_FLAT)) == (EMS_GREEN | EMS_FLAT)) {
            e->text = RGB(0, 0xFF, 0);
            e->face = RGB(0, 0, 0);
            e->hilite = RGB(0, 0, 0xFF);
            e->shadow = RGB(0xAA, 0xAA, 0xAA);
        } else if ((style & (EMS_CYAN | EMS_FLAT)) == (EMS_CYAN | EMS_FLAT)) {
            e->text = RGB(0, 0xFF, 0xFF);
            e->face = RGB(0, 0, 0);
            e->hilite = RGB(0, 0, 0);
            e->shadow = RGB(0xFF, 0xFF, 0xFF);
        } else {
            e->text = QcColor(QC_TEXT);
            e->face = QcColor(QC_FACE);
            e->hilite = QcColor(QC_HILITE);
            e->shadow = QcColor(QC_SHADOW);
        }
        if (QcNoEmboss()) SetWindowLongA(h, GWL_STYLE, LONG(style | EMS_FLAT));
        return 1;
    }
    EmbossInfo* e = static_cast<EmbossInfo*>(QcBlock(h, 0));
    if (msg == WM_NCDESTROY) {
        if (e) LeaveSharedFont(e);
        QcFreeBlock(h, 0);
        return DefWindowProcA(h, msg, wp, lp);
    }
    if (!e) return DefWindowProcA(h, msg, wp, lp);
    switch (msg) {
        case CTLM_SETTEXTCOLOR:
            // The stored text colour is used only by the flat drawing of an enabled label, so
            // setting one also makes the label flat.
            SetWindowLongA(h, GWL_STYLE, LONG(Style(h) | EMS_FLAT));
            SetColor(h, &e->text, wp, lp);
            return 1;
        case CTLM_SETHILITECOLOR:
            SetColor(h, &e->hilite, wp, lp);
            return 1;
        case CTLM_SETSHADOWCOLOR:
            SetColor(h, &e->shadow, wp, lp);
            return 1;
        case CTLM_SETFACECOLOR:
            SetColor(h, &e->face, wp, lp);
            return 1;
        case WM_SETFOCUS: {
            HWND next = GetNextDlgTabItem(GetParent(h), h, FALSE);
            // A label cannot hold the focus and passes it on. When no other control can take it,
            // GetNextDlgTabItem may return this one, and the test stops it from handing the focus
            // to itself.
            if (next && next != h) SetFocus(next);
            return 0;
        }
        case WM_SETTEXT: {
            InvalidateRect(h, nullptr, TRUE);
            LRESULT r = DefWindowProcA(h, msg, wp, lp);
            UpdateWindow(h);
            return r;
        }
        case WM_SETFONT: {
            HFONT old = e->font;
            HFONT font = reinterpret_cast<HFONT>(wp);
            // Setting the same handle again keeps the share and its count. Setting null gives the
            // share up, and the next paint adopts the shared font anew.
            if (font != old) LeaveSharedFont(e);
            e->font = font;
            if (lp) InvalidateRect(h, nullptr, TRUE);
            return reinterpret_cast<LRESULT>(old);
        }
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(e->font);
        case WM_ERASEBKGND:
            QcFaceFill(h, HDC(wp), e->face);
            return 1;
        case WM_PAINT:
            PaintEmboss(h, e);
            return 0;
    }
    return DefWindowProcA(h, msg, wp, lp);
}
