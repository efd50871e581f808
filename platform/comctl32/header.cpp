// The header control: a row of column titles, each a raised button when HDS_BUTTONS is set,
// whose clicks the parent hears as HDN_ITEMCLICK. The list view keeps one over its columns.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common.h"

namespace zel::comctl {

namespace {

// Keeps the columns as an ordered list in which only widths are stored; positions are summed
// afresh whenever painting, hit testing or a caller needs them. HeaderProc owns the flow: item
// messages in ANSI or wide form go through one pair of templates that copy masked fields in or
// out, then changes invalidate the whole window. A click spans two messages, joined by the pressed
// index and the mouse capture, and reaches the parent only when both ends fall on the same item.
struct Item {
    std::u16string text;
    int width = 0;
    int fmt = HDF_LEFT | HDF_STRING;
    LPARAM param = 0;
};

// One per window, made and deleted by Lifetime. A pressed of -1 means no button is held, and a
// null font means the system font.
struct Header {
    std::vector<Item> items;
    HFONT font = nullptr;
    int pressed = -1;
};

// Passing -1 makes the count include the terminator, which the last resize cuts off: "abc" gives n
// = 4 and a string of 3. A failed conversion gives n = 0 and ends as an empty string.
std::u16string Widen(const char* s) {
    if (!s) return {};
    int n = MultiByteToWideChar(CP_ACP, 0, s, -1, nullptr, 0);
    std::u16string out(static_cast<size_t>(std::max(n, 1)), u'\0');
    MultiByteToWideChar(CP_ACP, 0, s, -1, out.data(), n);
    out.resize(static_cast<size_t>(std::max(n - 1, 0)));
    return out;
}

// The left edge is the sum of the widths before index, so widths 100 and 50 put item 1 at 100 to
// 150. The index must already be checked, as it is used directly on the vector.
RECT ItemRect(HWND hwnd, const Header& h, int index) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    int x = 0;
    for (int i = 0; i < index; ++i) x += h.items[i].width;
    return {x, 0, x + h.items[index].width, rc.bottom};
}

// PtInRect leaves out the right and bottom edges, so a point on a shared border belongs to the
// item on its right, and a zero-width item is never hit. Returns -1 when no item matches.
int HitItem(HWND hwnd, const Header& h, POINT pt) {
    for (size_t i = 0; i < h.items.size(); ++i) {
        RECT r = ItemRect(hwnd, h, static_cast<int>(i));
        if (PtInRect(&r, pt)) return static_cast<int>(i);
    }
    return -1;
}

// Copies only the fields named in the mask, so an update leaves the others alone and a new item
// keeps its defaults. The casts let both branches compile for either record type; wide must
// therefore match the record really passed.
template <class Rec>
void Apply(Item& it, const Rec& rec, bool wide) {
    if (rec.mask & HDI_TEXT) {
        if (!rec.pszText) {
            it.text.clear();
        } else if (wide) {
            it.text = reinterpret_cast<LPCWSTR>(rec.pszText);
        } else {
            it.text = Widen(reinterpret_cast<const char*>(rec.pszText));
        }
    }
    // Negative widths become 0, so the running sums in ItemRect never step backwards.
    if (rec.mask & HDI_WIDTH) it.width = std::max(0, rec.cxy);
    if (rec.mask & HDI_FORMAT) it.fmt = rec.fmt;
    if (rec.mask & HDI_LPARAM) it.param = rec.lParam;
}

// The mirror of Apply: writes the masked fields into the caller's record. Text goes into the
// caller's own buffer, cut to cchTextMax - 1 characters plus a terminator, so "Name" with a limit
// of 3 comes back as "Na". Without a usable buffer the text is skipped and the call still
// succeeds.
template <class Rec>
BOOL Fetch(const Item& it, Rec* rec, bool wide) {
    if ((rec->mask & HDI_TEXT) && rec->pszText && rec->cchTextMax > 0) {
        if (wide) {
            auto* out = reinterpret_cast<LPWSTR>(rec->pszText);
            size_t n = std::min<size_t>(it.text.size(), static_cast<size_t>(rec->cchTextMax - 1));
            std::copy_n(it.text.begin(), n, out);
            out[n] = 0;
        } else {
            auto* out = reinterpret_cast<char*>(rec->pszText);
            int n =
                WideCharToMultiByte(CP_ACP, 0, it.text.c_str(), -1, nullptr, 0, nullptr, nullptr);
            std::string a(static_cast<size_t>(std::max(n, 1)), '\0');
            WideCharToMultiByte(CP_ACP, 0, it.text.c_str(), -1, a.data(), n, nullptr, nullptr);
            size_t keep = std::min(strlen(a.c_str()), static_cast<size_t>(rec->cchTextMax - 1));
            std::copy_n(a.begin(), keep, out);
            out[keep] = 0;
        }
    }
    if (rec->mask & HDI_WIDTH) rec->cxy = it.width;
    if (rec->mask & HDI_FORMAT) rec->fmt = it.fmt;
    if (rec->mask & HDI_LPARAM) rec->lParam = it.param;
    return TRUE;
}

void Paint(HWND hwnd, const Header& h, HDC hdc) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    FillRect(hdc, &rc, GetSysColorBrush(COLOR_3DFACE));
    HGDIOBJ old = SelectObject(hdc, h.font ? h.font : GetStockObject(SYSTEM_FONT));
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, GetSysColor(COLOR_BTNTEXT));
    for (size_t i = 0; i < h.items.size(); ++i) {
        RECT r = ItemRect(hwnd, h, static_cast<int>(i));
        // Zero-width columns get no edge, which would otherwise leave a stray line.
        if (r.right <= r.left) continue;
        RECT edge = r;
        DrawEdge(hdc, &edge, static_cast<int>(i) == h.pressed ? EDGE_SUNKEN : EDGE_RAISED,
                 BF_RECT | BF_SOFT);
        RECT text = r;
        InflateRect(&text, -6, 0);
        UINT align = (h.items[i].fmt & HDF_JUSTIFYMASK) == HDF_CENTER  ? DT_CENTER
                     : (h.items[i].fmt & HDF_JUSTIFYMASK) == HDF_RIGHT ? DT_RIGHT
                                                                       : DT_LEFT;
        DrawTextW(hdc, h.items[i].text.c_str(), -1, &text,
                  align | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    }
    // The DC may belong to the caller, as with WM_PRINTCLIENT, so its font is put back.
    SelectObject(hdc, old);
}

LRESULT CALLBACK HeaderProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    Header* h = Lifetime<Header>(hwnd, msg);
    if (!h) return DefWindowProcW(hwnd, msg, wp, lp);
    // The count is taken before the message acts, and index has meaning only for the item messages
    // that carry one in wp.
    int n = static_cast<int>(h->items.size());
    int index = static_cast<int>(wp);
    switch (msg) {
        case WM_ERASEBKGND:
            // Paint fills the whole client area itself, so erasing first would only add flicker.
            return 1;
        case WM_PAINT:
        case WM_PRINTCLIENT:
            return PaintWith(hwnd, msg, wp, [&](HDC hdc) { Paint(hwnd, *h, hdc); });
        case WM_SETFONT:
            // Only the handle is kept; the control never deletes the font.
            h->font = reinterpret_cast<HFONT>(wp);
            if (LOWORD(lp)) InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(h->font);
        case WM_LBUTTONDOWN: {
            if (!(StyleOf(hwnd) & HDS_BUTTONS)) return 0;
            POINT pt{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
            h->pressed = HitItem(hwnd, *h, pt);
            if (h->pressed >= 0) {
                // Capture brings the button release here even when the mouse has left the window.
                SetCapture(hwnd);
                InvalidateRect(hwnd, nullptr, TRUE);
            }
            return 0;
        }
        case WM_LBUTTONUP: {
            if (h->pressed < 0) return 0;
            // The casts to short keep coordinates negative when a captured mouse is left of or
            // above the window.
            POINT pt{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
            int pressed = h->pressed;
            // Cleared before the release because ReleaseCapture sends WM_CAPTURECHANGED straight
            // back to this procedure, which then finds nothing to cancel. The local copy still
            // names the item for the test below.
            h->pressed = -1;
            if (GetCapture() == hwnd) ReleaseCapture();
            InvalidateRect(hwnd, nullptr, TRUE);
            if (HitItem(hwnd, *h, pt) == pressed) {
                NMHEADERW nm{};
                nm.iItem = pressed;
                // Sent last, after the state is settled, since the parent may change the items or
                // destroy the window while handling it; h is not used afterwards.
                Notify(hwnd, HDN_ITEMCLICKW, &nm.hdr);
            }
            return 0;
        }
        case WM_CAPTURECHANGED:
            // Losing the capture to another window cancels the press without telling the parent.
            if (h->pressed >= 0) {
                h->pressed = -1;
                InvalidateRect(hwnd, nullptr, TRUE);
            }
            return 0;
        case HDM_GETITEMCOUNT:
            return n;
        case HDM_INSERTITEMA:
        case HDM_INSERTITEMW: {
            if (!lp || index < 0) return -1;
            Item it;
            if (msg == HDM_INSERTITEMW)
                Apply(it, *reinterpret_cast<const HDITEMW*>(lp), true);
            else
                Apply(it, *reinterpret_cast<const HDITEMA*>(lp), false);
            // An index past the end appends: 10 with three items becomes 3, and that real position
            // is returned.
            index = std::min(index, n);
            h->items.insert(h->items.begin() + index, it);
            InvalidateRect(hwnd, nullptr, TRUE);
            return index;
        }
        case HDM_DELETEITEM:
            if (index < 0 || index >= n) return FALSE;
            h->items.erase(h->items.begin() + index);
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        case HDM_SETITEMA:
        case HDM_SETITEMW:
            if (!lp || index < 0 || index >= n) return FALSE;
            if (msg == HDM_SETITEMW)
                Apply(h->items[index], *reinterpret_cast<const HDITEMW*>(lp), true);
            else
                Apply(h->items[index], *reinterpret_cast<const HDITEMA*>(lp), false);
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        case HDM_GETITEMA:
        case HDM_GETITEMW:
            if (!lp || index < 0 || index >= n) return FALSE;
            return msg == HDM_GETITEMW
                       ? Fetch(h->items[index], reinterpret_cast<HDITEMW*>(lp), true)
                       : Fetch(h->items[index], reinterpret_cast<HDITEMA*>(lp), false);
        case HDM_GETITEMRECT: {
            auto* out = reinterpret_cast<RECT*>(lp);
            if (!out || index < 0 || index >= n) return FALSE;
            *out = ItemRect(hwnd, *h, index);
            return TRUE;
        }
        case HDM_HITTEST: {
            auto* info = reinterpret_cast<HDHITTESTINFO*>(lp);
            if (!info) return -1;
            info->iItem = HitItem(hwnd, *h, info->pt);
            info->flags = info->iItem >= 0 ? HHT_ONHEADER : HHT_NOWHERE;
            return info->iItem;
        }
        // Only proposes a place and moves nothing: the caller applies the WINDOWPOS and uses the
        // reduced rectangle for its content. A font 16 pixels high gives a height of 22, so a top
        // of 0 becomes 22; with HDS_HIDDEN the height is 0 and the rectangle stays unchanged.
        case HDM_LAYOUT: {
            auto* layout = reinterpret_cast<HDLAYOUT*>(lp);
            if (!layout || !layout->prc || !layout->pwpos) return FALSE;
            HDC hdc = GetDC(hwnd);
            HGDIOBJ old = SelectObject(hdc, h->font ? h->font : GetStockObject(SYSTEM_FONT));
            TEXTMETRICW tm{};
            GetTextMetricsW(hdc, &tm);
            SelectObject(hdc, old);
            ReleaseDC(hwnd, hdc);
            int height = (StyleOf(hwnd) & HDS_HIDDEN) ? 0 : tm.tmHeight + 6;
            RECT* r = layout->prc;
            layout->pwpos->hwnd = hwnd;
            layout->pwpos->hwndInsertAfter = nullptr;
            layout->pwpos->x = r->left;
            layout->pwpos->y = r->top;
            layout->pwpos->cx = r->right - r->left;
            layout->pwpos->cy = height;
            layout->pwpos->flags = SWP_NOZORDER;
            r->top += height;
            return TRUE;
        }
        default:
            return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

}  // namespace

// The redraw styles repaint the whole bar on a resize, as each item's rectangle reaches down to
// the client bottom.
const ControlClass kHeaderClass{WC_HEADERW, HeaderProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW};

}  // namespace zel::comctl
