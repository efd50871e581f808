// The static control: text with alignment and & prefixes, icons and bitmaps (loaded from the
// creating module by the name in the window text), filled rectangles, frames and etched lines,
// and owner-drawn statics. Without SS_NOTIFY a static is transparent to the mouse, so clicks
// reach what lies under it; with it the parent hears STN_ notifications.
#include <string>

#include "wm.h"

namespace zel::user {

namespace {

// One per window, allocated in WM_NCCREATE and deleted in WM_NCDESTROY, with its address in the
// window's extra bytes. The font belongs to whoever sent WM_SETFONT.
struct Static {
    HFONT font = nullptr;
    HANDLE image = nullptr;  // the icon of SS_ICON, the bitmap of SS_BITMAP
};

// Null before WM_NCCREATE and again once WM_NCDESTROY has cleared the slot, so callers test the
// result.
Static* StateOf(HWND hwnd) {
    return reinterpret_cast<Static*>(GetWindowLongPtrW(hwnd, 0));
}

DWORD StyleOf(HWND hwnd) {
    return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
}

// The type is a number in the low style bits, not a set of flags, so it is compared for equality.
UINT TypeOf(DWORD style) {
    return style & SS_TYPEMASK;
}

bool IsTextType(UINT type) {
    return type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT || type == SS_SIMPLE ||
           type == SS_LEFTNOWORDWRAP;
}

// Callers test SS_NOTIFY themselves. The id is cut to 16 bits to share wParam with the code; a
// control without a parent tells nobody.
void Notify(HWND hwnd, WORD code) {
    HWND parent = GetParent(hwnd);
    if (!parent) return;
    auto id = static_cast<WORD>(GetWindowLongPtrW(hwnd, GWLP_ID));
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(hwnd));
}

// The parent may set text colours in `hdc` while answering, so this has to run before any text is
// drawn. Without a parent the control asks itself, and a null answer falls back to the default
// procedure. The brush is not the caller's to delete.
HBRUSH CtlColor(HWND hwnd, HDC hdc) {
    HWND parent = GetParent(hwnd);
    if (!parent) parent = hwnd;
    auto wp = reinterpret_cast<WPARAM>(hdc);
    auto lp = reinterpret_cast<LPARAM>(hwnd);
    auto brush = reinterpret_cast<HBRUSH>(SendMessageW(parent, WM_CTLCOLORSTATIC, wp, lp));
    if (!brush) brush = reinterpret_cast<HBRUSH>(DefWindowProcW(parent, WM_CTLCOLORSTATIC, wp, lp));
    return brush;
}

// A resource name as window text: a pointer-sized ordinal, the 0xFFFF-prefixed ordinal of a
// dialog template, "#123", or a plain name.
LPCWSTR ResourceName(LPCWSTR text, std::u16string& keep) {
    // An ordinal is not an address, so it has to be passed through before text[0] is read.
    if (!text || IS_INTRESOURCE(text)) return text;
    if (text[0] == 0xFFFF) return MAKEINTRESOURCEW(text[1]);
    // The returned name may point into `keep`, which therefore has to outlive its use and stay
    // unchanged.
    keep = text;
    if (keep.size() > 1 && keep[0] == u'#') {
        unsigned value = 0;
        for (size_t i = 1; i < keep.size(); ++i) {
            // Any other character makes the whole text a plain name, '#' included. Testing `value`
            // before the multiplication keeps a long row of digits from overflowing: "#123" runs
            // through 1, 12 and 123.
            if (keep[i] < u'0' || keep[i] > u'9' || value > 0xFFFF) return keep.c_str();
            value = value * 10 + (keep[i] - u'0');
        }
        // "#70000" gets through the loop, since the limit is tested before each digit, but is
        // turned down here and stays a plain name.
        if (value <= 0xFFFF) return MAKEINTRESOURCEW(value);
    }
    return keep.c_str();
}

SIZE ImageSize(DWORD style, HANDLE image) {
    if (!image) return {0, 0};
    // Icons count as the system icon size, whatever size the handle itself has.
    if (TypeOf(style) == SS_ICON) return {GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON)};
    BITMAP bm{};
    if (!GetObjectW(image, sizeof bm, &bm)) return {0, 0};
    return {bm.bmWidth, bm.bmHeight};
}

// Sets the image and fits the control to it unless the image is to be centred in the control.
HANDLE SetImage(HWND hwnd, Static& s, HANDLE image) {
    HANDLE old = s.image;
    s.image = image;
    DWORD style = StyleOf(hwnd);
    // A null image clears the control without resizing it. Otherwise a 48 by 16 bitmap makes the
    // window 48 by 16, with its top left corner staying where it was.
    if (image && !(style & (SS_CENTERIMAGE | SS_REALSIZECONTROL))) {
        SIZE size = ImageSize(style, image);
        SetWindowPos(hwnd, nullptr, 0, 0, size.cx, size.cy,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    InvalidateRect(hwnd, nullptr, TRUE);
    // The former handle goes back to the caller, which is how STM_SETIMAGE and STM_SETICON hand it
    // over.
    return old;
}

// Loads the image an SS_ICON or SS_BITMAP static names in its text.
void LoadNamedImage(HWND hwnd, Static& s, HINSTANCE instance, LPCWSTR text) {
    UINT type = TypeOf(StyleOf(hwnd));
    std::u16string keep;
    LPCWSTR name = ResourceName(text, keep);
    // The ordinal test comes first, because only a real string may be dereferenced. "#0" arrives
    // here as null and loads nothing.
    if (!name || (!IS_INTRESOURCE(name) && !*name)) return;
    HANDLE image = nullptr;
    if (type == SS_ICON) {
        image = LoadIconW(instance, name);
        // An SS_ICON static may name a cursor instead, so that is tried under the same name.
        if (!image) image = LoadCursorW(instance, name);
    } else {
        image = LoadBitmapW(instance, name);
    }
    // A failed load leaves the present image in place.
    if (image) SetImage(hwnd, s, image);
}

UINT TextFormat(DWORD style) {
    UINT format = DT_EXPANDTABS;
    switch (TypeOf(style)) {
        case SS_CENTER:
            format |= DT_CENTER | DT_WORDBREAK;
            break;
        case SS_RIGHT:
            format |= DT_RIGHT | DT_WORDBREAK;
            break;
        case SS_SIMPLE:
            // Assigned, not added: a simple static neither expands tabs nor wraps.
            format = DT_LEFT | DT_SINGLELINE;
            break;
        case SS_LEFTNOWORDWRAP:
            format |= DT_LEFT;
            break;
        default:
            format |= DT_LEFT | DT_WORDBREAK;
            break;
    }
    if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
    // DT_VCENTER works only together with DT_SINGLELINE, so centred text gives up word breaking.
    if (style & SS_CENTERIMAGE) format = (format & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
    switch (style & SS_ELLIPSISMASK) {
        case SS_ENDELLIPSIS:
            format |= DT_END_ELLIPSIS;
            break;
        case SS_PATHELLIPSIS:
            format |= DT_PATH_ELLIPSIS;
            break;
        case SS_WORDELLIPSIS:
            format |= DT_WORD_ELLIPSIS;
            break;
    }
    return format;
}

void FillWith(HDC hdc, const RECT& rc, int color) {
    // System colour brushes belong to the system and must not be deleted.
    FillRect(hdc, &rc, GetSysColorBrush(color));
}

// Shapes and owner-drawn statics are finished inside the switch, without asking the parent for a
// brush. Text and images go on to fill the background and draw over it.
void Paint(HWND hwnd, HDC hdc) {
    Static* s = StateOf(hwnd);
    if (!s) return;
    DWORD style = StyleOf(hwnd);
    UINT type = TypeOf(style);
    RECT rc;
    GetClientRect(hwnd, &rc);
    // Rectangles and frames in the 3D colours: black is the dark shadow, grey the shadow,
    // white the highlight.
    switch (type) {
        case SS_BLACKRECT:
            return FillWith(hdc, rc, COLOR_3DDKSHADOW);
        case SS_GRAYRECT:
            return FillWith(hdc, rc, COLOR_3DSHADOW);
        case SS_WHITERECT:
            return FillWith(hdc, rc, COLOR_3DHILIGHT);
        case SS_BLACKFRAME:
            FrameRect(hdc, &rc, GetSysColorBrush(COLOR_3DDKSHADOW));
            return;
        case SS_GRAYFRAME:
            FrameRect(hdc, &rc, GetSysColorBrush(COLOR_3DSHADOW));
            return;
        case SS_WHITEFRAME:
            FrameRect(hdc, &rc, GetSysColorBrush(COLOR_3DHILIGHT));
            return;
        case SS_ETCHEDHORZ:
            DrawEdge(hdc, &rc, EDGE_ETCHED, BF_TOP);
            return;
        case SS_ETCHEDVERT:
            DrawEdge(hdc, &rc, EDGE_ETCHED, BF_LEFT);
            return;
        case SS_ETCHEDFRAME:
            DrawEdge(hdc, &rc, EDGE_ETCHED, BF_RECT);
            return;
        case SS_OWNERDRAW: {
            DRAWITEMSTRUCT dis{};
            dis.CtlType = ODT_STATIC;
            dis.CtlID = static_cast<UINT>(GetWindowLongPtrW(hwnd, GWLP_ID));
            dis.itemAction = ODA_DRAWENTIRE;
            dis.itemState = (style & WS_DISABLED) ? ODS_DISABLED : 0;
            dis.hwndItem = hwnd;
            dis.hDC = hdc;
            dis.rcItem = rc;
            // Without a parent there is nobody to draw the item, and it stays blank.
            if (HWND parent = GetParent(hwnd))
                SendMessageW(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
            return;
        }
        default:
            break;
    }
    if (!IsTextType(type) && type != SS_ICON && type != SS_BITMAP) return;
    HBRUSH brush = CtlColor(hwnd, hdc);
    // The background is filled here because WM_ERASEBKGND claims to have erased it without drawing
    // anything.
    if (brush) FillRect(hdc, &rc, brush);
    if (type == SS_ICON || type == SS_BITMAP) {
        if (!s->image) return;
        SIZE size = ImageSize(style, s->image);
        int x = 0, y = 0;
        if (style & SS_CENTERIMAGE) {
            // The client area starts at 0, so `right` is its width: 100 wide with a 32 wide icon
            // gives x = 34. A larger image gets a negative start and is cut on both sides.
            x = (rc.right - size.cx) / 2;
            y = (rc.bottom - size.cy) / 2;
        }
        if (type == SS_ICON) {
            DrawIcon(hdc, x, y, static_cast<HICON>(s->image));
        } else {
            HDC mem = CreateCompatibleDC(hdc);
            HGDIOBJ old = SelectObject(mem, s->image);
            BitBlt(hdc, x, y, size.cx, size.cy, mem, 0, 0, SRCCOPY);
            // A bitmap can be selected into only one memory DC at a time, so it is taken out again
            // before the DC goes.
            SelectObject(mem, old);
            DeleteDC(mem);
        }
        return;
    }
    int n = GetWindowTextLengthW(hwnd);
    std::u16string text(static_cast<size_t>(n) + 1, u'\0');
    // The buffer has room for the terminator; the string is then cut to the number of characters
    // really copied.
    text.resize(static_cast<size_t>(GetWindowTextW(hwnd, text.data(), n + 1)));
    HGDIOBJ oldFont = SelectObject(hdc, s->font ? s->font : GetStockObject(SYSTEM_FONT));
    // Comes after CtlColor, so the grey of a disabled control wins over a text colour chosen by
    // the parent.
    if (style & WS_DISABLED) SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
    int oldMode = SetBkMode(hdc, TRANSPARENT);
    DrawTextW(hdc, text.c_str(), -1, &rc, TextFormat(style));
    // The DC may be the sender's own, as with WM_PRINTCLIENT, so background mode and font are put
    // back.
    SetBkMode(hdc, oldMode);
    SelectObject(hdc, oldFont);
}

LRESULT CALLBACK StaticWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // Handled before the state is looked up, because this message creates it.
    if (msg == WM_NCCREATE) {
        SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(new Static()));
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
        DWORD style = cs ? static_cast<DWORD>(cs->style) : 0;
        // A sunken static is one with the thin sunken edge round it.
        if (style & SS_SUNKEN)
            SetWindowLongW(hwnd, GWL_EXSTYLE, GetWindowLongW(hwnd, GWL_EXSTYLE) | WS_EX_STATICEDGE);
        // An image static's text names a resource; an ordinal is not text to keep.
        UINT type = TypeOf(style);
        if (cs && (type == SS_ICON || type == SS_BITMAP) && cs->lpszName &&
            !IS_INTRESOURCE(cs->lpszName) && cs->lpszName[0] == 0xFFFF) {
            // The default procedure gets a copy with the name replaced, so it does not take the
            // ordinal for text. The sender's struct stays as it was, since WM_CREATE reads the
            // name from lpszName as well.
            CREATESTRUCTW copy = *cs;
            copy.lpszName = u"";
            return DefWindowProcW(hwnd, msg, wp, reinterpret_cast<LPARAM>(&copy));
        }
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
    Static* s = StateOf(hwnd);
    // Messages that arrive outside the life of the state get default handling.
    if (!s) return DefWindowProcW(hwnd, msg, wp, lp);
    DWORD style = StyleOf(hwnd);
    UINT type = TypeOf(style);
    switch (msg) {
        case WM_CREATE: {
            auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
            if (cs && (type == SS_ICON || type == SS_BITMAP))
                LoadNamedImage(hwnd, *s, cs->hInstance, cs->lpszName);
            return 0;
        }
        case WM_NCDESTROY:
            // The slot is cleared before the delete, so a later message finds null and not a freed
            // state.
            SetWindowLongPtrW(hwnd, 0, 0);
            delete s;
            return DefWindowProcW(hwnd, msg, wp, lp);
        case WM_NCHITTEST:
            return (style & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
        case WM_LBUTTONDOWN:
        case WM_NCLBUTTONDOWN:
            if (style & SS_NOTIFY) Notify(hwnd, STN_CLICKED);
            return 0;
        case WM_LBUTTONDBLCLK:
        case WM_NCLBUTTONDBLCLK:
            if (style & SS_NOTIFY) Notify(hwnd, STN_DBLCLK);
            return 0;
        case WM_ENABLE:
            if (style & SS_NOTIFY) Notify(hwnd, wp ? STN_ENABLE : STN_DISABLE);
            // Disabled text is drawn grey, so either change needs a repaint.
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_GETDLGCODE:
            return DLGC_STATIC;
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT:
        case WM_PRINTCLIENT: {
            PAINTSTRUCT ps;
            // A DC in wParam means that the sender chose where to draw; BeginPaint and EndPaint
            // are then left out as a pair.
            bool own = msg == WM_PAINT && !wp;
            HDC hdc = own ? BeginPaint(hwnd, &ps) : reinterpret_cast<HDC>(wp);
            if (hdc) Paint(hwnd, hdc);
            if (own) EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_SETFONT:
            s->font = reinterpret_cast<HFONT>(wp);
            if (LOWORD(lp)) InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(s->font);
        case WM_SETTEXT: {
            // The text is stored first, then an image static treats the same text as a resource
            // name. The default procedure's result is what the sender gets.
            LRESULT r = DefWindowProcW(hwnd, msg, wp, lp);
            if (type == SS_ICON || type == SS_BITMAP) {
                auto instance =
                    reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(hwnd, GWLP_HINSTANCE));
                LoadNamedImage(hwnd, *s, instance, reinterpret_cast<LPCWSTR>(lp));
            }
            InvalidateRect(hwnd, nullptr, TRUE);
            return r;
        }
        case WM_SYSCOLORCHANGE:
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case STM_SETICON:
            if (type != SS_ICON) return 0;
            // The handle comes in wParam here, while STM_SETIMAGE has the image kind there and the
            // handle in lParam.
            return reinterpret_cast<LRESULT>(SetImage(hwnd, *s, reinterpret_cast<HANDLE>(wp)));
        case STM_GETICON:
            return type == SS_ICON ? reinterpret_cast<LRESULT>(s->image) : 0;
        case STM_SETIMAGE: {
            // The kind has to match the control's type, with cursors counting as icons. A mismatch
            // returns 0 and changes nothing.
            bool fits = (wp == IMAGE_BITMAP && type == SS_BITMAP) ||
                        ((wp == IMAGE_ICON || wp == IMAGE_CURSOR) && type == SS_ICON);
            if (!fits) return 0;
            return reinterpret_cast<LRESULT>(SetImage(hwnd, *s, reinterpret_cast<HANDLE>(lp)));
        }
        case STM_GETIMAGE: {
            bool fits = (wp == IMAGE_BITMAP && type == SS_BITMAP) ||
                        ((wp == IMAGE_ICON || wp == IMAGE_CURSOR) && type == SS_ICON);
            return fits ? reinterpret_cast<LRESULT>(s->image) : 0;
        }
        default:
            return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

// The pointer-sized extra bytes are the slot StateOf reads at offset 0. CS_DBLCLKS is needed for
// double-click messages to arrive at all, and with them STN_DBLCLK.
const bool registered =
    AddSystemClass({u"Static", StaticWndProc, CS_DBLCLKS | CS_PARENTDC,
                    static_cast<int>(sizeof(void*)), 0x0082, MAKEINTRESOURCEW(32512), nullptr});

}  // namespace

}  // namespace zel::user
