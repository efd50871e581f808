// The edit control ("Edit", atom 0x0081): its window procedure, the EM_ messages, and the
// ANSI entry that converts the messages carrying text or characters.
#include <algorithm>
#include <cstring>
#include <memory>

#include "edit.h"
#include "wm.h"
#include "zel/text.h"

namespace zel::user::edit {

// Gives each edit window a heap-allocated Edit, whose pointer sits in the window's extra bytes at
// offset 0. EditProc creates it at WM_NCCREATE, deletes it at WM_NCDESTROY and hands the messages
// in between to Message, which decodes wp and lp and calls the model, layout, input and paint
// functions on that shared state. Handlers that change geometry call Relayout before Redraw, since
// painting depends on the computed lines. EditProcA stands in front for ANSI callers and ends in
// the same EditProc. Get yields null outside the object's lifetime, so its result has to be
// tested.
Edit* Get(HWND hwnd) {
    return reinterpret_cast<Edit*>(GetWindowLongPtrW(hwnd, 0));
}

namespace {

// Only marks the client area as dirty. Drawing waits for WM_PAINT, so several calls during one
// message merge into one repaint.
void Redraw(Edit& e) {
    InvalidateRect(e.hwnd, nullptr, TRUE);
}

// Changes style bits both in the window and in the control's copy.
void SetStyleBits(Edit& e, DWORD bits, bool on) {
    // The new value is built from the control's copy and stored there first, because
    // SetWindowLongW sends WM_STYLECHANGED back into Message while this call is still running.
    // That handler then stores the same value and lays out again.
    DWORD style = on ? (e.style | bits) : (e.style & ~bits);
    e.style = style;
    SetWindowLongW(e.hwnd, GWL_STYLE, static_cast<LONG>(style));
}

void SetMargin(Edit& e, WPARAM flags, LPARAM lp) {
    auto value = [](WORD v) { return v == EC_USEFONTINFO ? 0 : static_cast<int>(v); };
    int left = e.leftMargin, right = e.rightMargin;
    if (flags & EC_LEFTMARGIN) left = value(LOWORD(lp));
    if (flags & EC_RIGHTMARGIN) right = value(HIWORD(lp));
    // A rectangle set by EM_SETRECT is not recomputed by Relayout, so the margin change is applied
    // here as a difference. Going from a left margin of 2 to 5 moves format.left by 3, and a right
    // margin from 2 to 6 pulls format.right in by 4. This must run before the old margins are
    // overwritten.
    if (e.formatSet) {
        e.format.left += left - e.leftMargin;
        e.format.right -= right - e.rightMargin;
    }
    e.leftMargin = left;
    e.rightMargin = right;
    Relayout(e);
    Redraw(e);
}

void SetTabStops(Edit& e, int count, const INT* stops) {
    e.tabStops.clear();
    // Stops arrive in quarters of the average character width: 32 units at a width of 7 give 32 *
    // 7 / 4 = 56 pixels, or eight characters.
    auto pixels = [&](int du) { return du * e.aveCharWidth / 4; };
    // A lone stop is kept at 1 pixel or more, since 1 unit at a width of 3 would round down to 0.
    // With a count of 0 or a null array the list stays empty, which selects the default spacing.
    if (count == 1 && stops)
        e.tabStops.push_back(std::max(1, pixels(stops[0])));
    else
        for (int i = 0; i < count && stops; ++i) e.tabStops.push_back(pixels(stops[i]));
    Relayout(e);
    Redraw(e);
}

// Copies one displayed line without its line break and returns the number of characters. The
// terminator is written only if room is left: a 6-character line with a capacity of 10 gets one,
// with a capacity of 4 it yields 4 characters and none. Single-line controls ignore the line
// number.
LRESULT GetLine(Edit& e, int line, LPWSTR buffer) {
    if (!buffer) return 0;
    // The caller passes the capacity in the buffer's first WORD, so it has to be read before the
    // copy overwrites it.
    int max = *reinterpret_cast<const WORD*>(buffer);
    if (!e.Multi()) line = 0;
    if (line < 0 || line >= static_cast<int>(e.lines.size())) return 0;
    const Line& l = e.lines[line];
    int n = std::min(max, l.length);
    std::copy_n(e.text.data() + l.start, n, buffer);
    if (n < max) buffer[n] = 0;
    return n;
}

// The index is a character position, not a line number, and may equal the text length. For -1 the
// result is the number of unselected characters on the lines the selection touches: with "hello
// world" and 2 to 5 selected, 2 before plus 11 - 5 = 6 after give 8.
LRESULT LineLength(Edit& e, int index) {
    if (!e.Multi()) return e.Length();
    if (index == -1) {
        const Line& a = e.lines[LineOf(e, e.SelStart())];
        const Line& b = e.lines[LineOf(e, e.SelEnd())];
        return (e.SelStart() - a.start) + (b.start + b.length - e.SelEnd());
    }
    if (index < 0 || index > e.Length()) return 0;
    return e.lines[LineOf(e, index)].length;
}

LRESULT Scroll(Edit& e, UINT code, int thumb, bool vertical) {
    if (vertical) {
        int first = e.firstLine, vis = VisibleLines(e);
        switch (code) {
            case SB_LINEUP:
                first -= 1;
                break;
            case SB_LINEDOWN:
                first += 1;
                break;
            case SB_PAGEUP:
                first -= vis;
                break;
            case SB_PAGEDOWN:
                first += vis;
                break;
            case SB_TOP:
                first = 0;
                break;
            case SB_BOTTOM:
                // One past the last line; ScrollTo clamps it to the lowest allowed first line.
                first = static_cast<int>(e.lines.size());
                break;
            case SB_THUMBTRACK:
            case SB_THUMBPOSITION:
                first = thumb;
                break;
            default:
                return 0;
        }
        ScrollTo(e, first, e.xOffset);
        return 0;
    }
    // The page is at least 1 pixel, so paging still moves when the format rectangle is empty or
    // inverted.
    int x = e.xOffset, page = std::max(1, static_cast<int>(e.format.right - e.format.left));
    switch (code) {
        case SB_LINELEFT:
            x -= e.aveCharWidth;
            break;
        case SB_LINERIGHT:
            x += e.aveCharWidth;
            break;
        case SB_PAGELEFT:
            x -= page;
            break;
        case SB_PAGERIGHT:
            x += page;
            break;
        case SB_LEFT:
            x = 0;
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
            x = thumb;
            break;
        default:
            return 0;
    }
    ScrollTo(e, e.firstLine, x);
    return 0;
}

LRESULT EmScroll(Edit& e, WPARAM code) {
    if (!e.Multi()) return FALSE;
    int delta;
    switch (code) {
        case SB_LINEUP:
            delta = -1;
            break;
        case SB_LINEDOWN:
            delta = 1;
            break;
        case SB_PAGEUP:
            delta = -VisibleLines(e);
            break;
        case SB_PAGEDOWN:
            delta = VisibleLines(e);
            break;
        default:
            return FALSE;
    }
    int before = e.firstLine;
    ScrollTo(e, e.firstLine + delta, e.xOffset);
    return MAKELRESULT(static_cast<WORD>(e.firstLine - before), TRUE);
}

// For a single line the answer is a character index: advances are summed until they reach xOffset.
// With 7-pixel characters and an offset of 20 the sums run 7, 14, 21, so the result is 3, the
// first character not cut off at the left.
LRESULT FirstVisible(Edit& e) {
    if (e.Multi()) return e.firstLine;
    int x = 0, i = 0;
    for (; i < e.Length() && x < e.xOffset; ++i) x += Advance(e, e.text[i], x);
    return i;
}

void OnFocus(Edit& e, bool gained) {
    e.focused = gained;
    if (gained) {
        // The caret is shared by the windows of a thread, so it exists only while this control has
        // the focus. It has to be created before it can be placed or shown.
        CreateCaret(e.hwnd, nullptr, 1, e.lineHeight);
        PlaceCaret(e);
        ShowCaret(e.hwnd);
    } else {
        // Tracking is left set here on purpose: releasing the capture sends WM_CAPTURECHANGED, and
        // OnMouse then clears the flag and stops the scroll timer.
        if (e.tracking && GetCapture() == e.hwnd) ReleaseCapture();
        DestroyCaret();
    }
    // Without ES_NOHIDESEL the selection shows only while focused, so a non-empty one needs
    // repainting on either change.
    if (!(e.style & ES_NOHIDESEL) && e.anchor != e.caret) Redraw(e);
    Notify(e, gained ? EN_SETFOCUS : EN_KILLFOCUS);
}

// Tells the dialog manager which keys the control takes. Only a multi-line control with
// ES_WANTRETURN claims all keys, and that claim is withdrawn for the single key message in lp when
// it belongs to the dialog. A null lp is a general question and gets the unfiltered answer.
LRESULT DialogCode(Edit& e, LPARAM lp) {
    LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    if (e.Multi() && (e.style & ES_WANTRETURN)) code |= DLGC_WANTALLKEYS;
    // Escape always goes to the dialog, and so does Tab (Ctrl+Tab stays with the control).
    if (auto* msg = reinterpret_cast<const MSG*>(lp);
        msg && ((msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE) ||
                ((msg->message == WM_KEYDOWN || msg->message == WM_CHAR) && msg->wParam == VK_TAB &&
                 GetKeyState(VK_CONTROL) >= 0)))
        code &= ~static_cast<LRESULT>(DLGC_WANTALLKEYS);
    return code;
}

LRESULT Message(Edit& e, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_CREATE: {
            auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lp);
            Relayout(e);
            if (cs && cs->lpszName) {
                // The initial text goes straight into the member, not through Replace, so no undo
                // record is made and e.limit is not applied. The second Relayout rebuilds the
                // lines for it.
                e.text = Convert(e, cs->lpszName);
                Relayout(e);
            }
            return 0;
        }
        case WM_SIZE:
            Relayout(e);
            Redraw(e);
            return 0;
        case WM_STYLECHANGED:
            // Keeps the control's copy right when other code changes the window style. Extended
            // style changes arrive with a different wp and are ignored.
            if (static_cast<int>(wp) == GWL_STYLE && lp) {
                e.style = reinterpret_cast<const STYLESTRUCT*>(lp)->styleNew;
                Relayout(e);
                Redraw(e);
            }
            return 0;
        case WM_PAINT:
            Paint(e);
            return 0;
        case WM_ERASEBKGND:
            return 1;  // WM_PAINT fills with the parent's brush
        case WM_ENABLE:
            Redraw(e);
            return 0;
        case WM_SETFOCUS:
            OnFocus(e, true);
            return 0;
        case WM_KILLFOCUS:
            OnFocus(e, false);
            return 0;
        case WM_GETDLGCODE:
            return DialogCode(e, lp);
        case WM_CHAR:
            OnChar(e, static_cast<WCHAR>(wp));
            return 0;
        case WM_KEYDOWN:
            OnKeyDown(e, static_cast<UINT>(wp));
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK:
        case WM_MOUSEMOVE:
        case WM_CAPTURECHANGED:
            OnMouse(e, msg, wp, lp);
            return 0;
        case WM_TIMER:
            OnTimer(e);
            return 0;
        case WM_SETTEXT:
            SetText(e, lp ? std::u16string(reinterpret_cast<LPCWSTR>(lp)) : std::u16string());
            return TRUE;
        case WM_GETTEXT:
            return CopyOut(Visible(e), reinterpret_cast<LPWSTR>(lp), static_cast<int>(wp));
        case WM_GETTEXTLENGTH:
            // Measured on the same string that WM_GETTEXT copies, so soft breaks added for
            // EM_FMTLINES are counted and a buffer sized from this fits.
            return static_cast<LRESULT>(Visible(e).size());
        case WM_SETFONT:
            SetFont(e, reinterpret_cast<HFONT>(wp));
            Relayout(e);
            ScrollCaret(e);
            // A caret's height is fixed when it is created, so a new line height needs a new
            // caret.
            if (e.focused) {
                CreateCaret(e.hwnd, nullptr, 1, e.lineHeight);
                PlaceCaret(e);
                ShowCaret(e.hwnd);
            }
            if (LOWORD(lp)) Redraw(e);
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(e.font);
        case WM_CUT:
            Cut(e);
            return 0;
        case WM_COPY:
            Copy(e);
            return 0;
        case WM_PASTE:
            Paste(e);
            return 0;
        case WM_CLEAR:
            Clear(e);
            return 0;
        case WM_UNDO:
        case EM_UNDO:
            return UndoLast(e);
        case WM_VSCROLL:
        case WM_HSCROLL:
            Notify(e, msg == WM_VSCROLL ? EN_VSCROLL : EN_HSCROLL);
            return Scroll(e, LOWORD(wp), static_cast<short>(HIWORD(wp)), msg == WM_VSCROLL);

        // The pointers receive full 32-bit positions, but the return value has only 16 bits for
        // each. A selection ending at 70000 therefore returns -1, and only the pointers tell where
        // it is.
        case EM_GETSEL: {
            DWORD s = static_cast<DWORD>(e.SelStart()), t = static_cast<DWORD>(e.SelEnd());
            if (wp) *reinterpret_cast<DWORD*>(wp) = s;
            if (lp) *reinterpret_cast<DWORD*>(lp) = t;
            return (s > 0xFFFF || t > 0xFFFF) ? -1 : MAKELRESULT(s, t);
        }
        // A start of -1 drops the selection at the caret; any other negative value means the end
        // of the text, so 0 and -1 select everything. The start becomes the anchor even when it
        // lies after the end. Nothing scrolls here, which is left to EM_SCROLLCARET.
        case EM_SETSEL: {
            int s = static_cast<int>(wp), t = static_cast<int>(lp);
            const int n = e.Length();
            if (s == -1) {
                Select(e, e.caret, e.caret, false);
            } else {
                Select(e, s < 0 ? n : std::min(s, n), t < 0 ? n : std::min(t, n), false);
            }
            return 0;
        }
        case EM_REPLACESEL:
            Replace(e, e.SelStart(), e.SelEnd(),
                    lp ? std::u16string(reinterpret_cast<LPCWSTR>(lp)) : std::u16string(),
                    wp ? Change::Replace : Change::NoUndo);
            return 0;
        case EM_GETMODIFY:
            return e.modified;
        case EM_SETMODIFY:
            e.modified = wp != 0;
            return 0;
        case EM_CANUNDO:
            return !e.undo.Empty();
        case EM_EMPTYUNDOBUFFER:
            e.undo = Undo{};
            return 0;
        case EM_LIMITTEXT:
            // Zero asks for the largest limit, which differs between multi-line and single-line
            // controls.
            e.limit = wp ? static_cast<UINT>(wp) : (e.Multi() ? 0xFFFFFFFFu : 0x7FFFFFFEu);
            return 0;
        case EM_GETLIMITTEXT:
            return e.limit;
        case EM_SCROLLCARET:
            ScrollCaret(e);
            return TRUE;
        case EM_GETLINECOUNT:
            return e.Multi() ? static_cast<LRESULT>(e.lines.size()) : 1;
        case EM_LINEINDEX: {
            int line = static_cast<int>(wp);
            if (line == -1) line = LineOf(e, e.caret);
            if (!e.Multi()) return line == 0 ? 0 : -1;
            if (line < 0 || line >= static_cast<int>(e.lines.size())) return -1;
            return e.lines[line].start;
        }
        case EM_LINELENGTH:
            return LineLength(e, static_cast<int>(wp));
        case EM_LINEFROMCHAR: {
            if (!e.Multi()) return 0;
            int index = static_cast<int>(wp);
            // Here -1 means the line where the selection starts, whereas EM_LINEINDEX takes it as
            // the caret's line. Positions past the end count as the end.
            return LineOf(e, index == -1 ? e.SelStart() : std::min(index, e.Length()));
        }
        case EM_GETLINE:
            return GetLine(e, static_cast<int>(wp), reinterpret_cast<LPWSTR>(lp));
        case EM_GETFIRSTVISIBLELINE:
            return FirstVisible(e);
        case EM_LINESCROLL:
            if (!e.Multi()) return FALSE;
            // The vertical amount is in lp and the horizontal one, in characters, in wp. Wrapped
            // text keeps its horizontal offset.
            ScrollTo(e, e.firstLine + static_cast<int>(lp),
                     e.Wraps() ? e.xOffset : e.xOffset + static_cast<int>(wp) * e.aveCharWidth);
            return TRUE;
        case EM_SCROLL:
            return EmScroll(e, wp);
        case EM_GETRECT:
            if (lp) *reinterpret_cast<RECT*>(lp) = e.format;
            return 0;
        case EM_SETRECT:
        case EM_SETRECTNP:
            // The flag must be set before Relayout, which keeps a set rectangle. A null lp clears
            // it, so the default rectangle is computed again.
            e.formatSet = lp != 0;
            if (lp) e.format = *reinterpret_cast<const RECT*>(lp);
            Relayout(e);
            if (msg == EM_SETRECT) Redraw(e);
            return 0;
        case EM_SETMARGINS:
            SetMargin(e, wp, lp);
            return 0;
        case EM_GETMARGINS:
            return MAKELONG(e.leftMargin, e.rightMargin);
        case EM_POSFROMCHAR: {
            int index = static_cast<int>(wp);
            // The position just after the last character is refused, although PosOf itself accepts
            // it.
            if (index < 0 || index >= e.Length()) return -1;
            POINT pt = PosOf(e, index);
            return MAKELONG(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y));
        }
        case EM_CHARFROMPOS: {
            POINT pt{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
            int line = 0;
            int pos = CharAt(e, pt, &line);
            return MAKELONG(static_cast<WORD>(pos), static_cast<WORD>(line));
        }
        case EM_FMTLINES:
            e.fmtLines = wp != 0;
            return e.fmtLines;
        case EM_SETTABSTOPS:
            if (!e.Multi()) return FALSE;
            SetTabStops(e, static_cast<int>(wp), reinterpret_cast<const INT*>(lp));
            return TRUE;
        case EM_SETPASSWORDCHAR:
            if (e.Multi()) return 0;
            e.passwordChar = static_cast<WCHAR>(wp);
            // The character is stored first, because the style change already triggers a layout
            // through WM_STYLECHANGED. That layout may use cached widths, so the cache is then
            // emptied and the lines are computed once more.
            SetStyleBits(e, ES_PASSWORD, wp != 0);
            e.widths.clear();
            Relayout(e);
            Redraw(e);
            return 0;
        case EM_GETPASSWORDCHAR:
            // passwordChar starts as an asterisk in every control, so the style decides whether it
            // counts.
            return (e.style & ES_PASSWORD) ? e.passwordChar : 0;
        case EM_SETREADONLY:
            SetStyleBits(e, ES_READONLY, wp != 0);
            Redraw(e);
            return TRUE;
        case EM_SETHANDLE:
        case EM_GETHANDLE:
        case EM_GETTHUMB:
        case EM_SETWORDBREAKPROC:
        case EM_GETWORDBREAKPROC:
            return 0;
        default:
            return DefWindowProcW(e.hwnd, msg, wp, lp);
    }
}

LRESULT CALLBACK EditProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    Edit* e = Get(hwnd);
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lp);
        auto owned = std::make_unique<Edit>();
        owned->hwnd = hwnd;
        owned->style = cs ? static_cast<DWORD>(cs->style) : 0;
        // Stored before DefWindowProcW, which may send messages that come back to this procedure.
        // The font and lines are prepared for the same reason.
        SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(owned.get()));
        SetFont(*owned, nullptr);
        LayoutLines(*owned);
        LRESULT r = DefWindowProcW(hwnd, msg, wp, lp);
        // The unique_ptr owns the object until creation succeeds; from then on WM_NCDESTROY does.
        // On failure the slot is cleared before the object is freed, so later messages find null.
        if (r)
            owned.release();
        else
            SetWindowLongPtrW(hwnd, 0, 0);
        return r;
    }
    if (msg == WM_NCDESTROY) {
        // Cleared before the delete, so that no message can reach the freed object.
        SetWindowLongPtrW(hwnd, 0, 0);
        delete e;
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
    // Messages sent before WM_NCCREATE or after WM_NCDESTROY have no Edit and get default
    // handling.
    if (!e) return DefWindowProcW(hwnd, msg, wp, lp);
    return Message(*e, msg, wp, lp);
}

// ANSI callers: the messages that carry text or characters of the control's own.
LRESULT CALLBACK EditProcA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case EM_REPLACESEL: {
            std::u16string text = lp ? Wide(reinterpret_cast<LPCSTR>(lp)) : std::u16string();
            return EditProc(hwnd, msg, wp, reinterpret_cast<LPARAM>(text.c_str()));
        }
        case EM_GETLINE: {
            if (!lp) return 0;
            auto* out = reinterpret_cast<char*>(lp);
            WORD max = 0;
            memcpy(&max, out, sizeof(max));
            // Holds at least two characters, so the capacity can be written to element 0 even if
            // the caller passed 0.
            std::u16string buffer(std::max<size_t>(max, 1) + 1, u'\0');
            buffer[0] = max;
            LRESULT n = EditProc(hwnd, msg, wp, reinterpret_cast<LPARAM>(buffer.data()));
            std::string a = Ansi(buffer.substr(0, static_cast<size_t>(n)));
            // A character may convert to more than one byte, so the limit is applied again to the
            // converted bytes. As in GetLine, a full buffer gets no terminator.
            size_t count = std::min<size_t>(a.size(), max);
            memcpy(out, a.data(), count);
            if (count < max) out[count] = 0;
            return static_cast<LRESULT>(count);
        }
        case EM_SETPASSWORDCHAR: {
            char c = static_cast<char>(wp);
            // Zero skips the conversion, since it means that masking is turned off.
            WPARAM w = c ? static_cast<WPARAM>(text::AnsiToWide(std::string(1, c))[0]) : 0;
            return EditProc(hwnd, msg, w, lp);
        }
        case EM_GETPASSWORDCHAR: {
            LRESULT r = EditProc(hwnd, msg, wp, lp);
            if (!r) return 0;
            std::string a = Ansi(std::u16string(1, static_cast<char16_t>(r)));
            // The BYTE cast keeps codes above 0x7F positive: 0xE9 would otherwise come back as
            // -23.
            return a.empty() ? 0 : static_cast<BYTE>(a[0]);
        }
        default:
            return CallConverted(EditProc, true, hwnd, msg, wp, lp);
    }
}

// Registration runs during static initialization; the variable exists only to trigger it. The
// extra bytes are the slot Get reads, and CS_DBLCLKS is needed for WM_LBUTTONDBLCLK to arrive.
const bool registered = AddSystemClass({u"Edit", EditProc, CS_DBLCLKS | CS_PARENTDC, sizeof(Edit*),
                                        0x0081, MAKEINTRESOURCEW(32513), nullptr, EditProcA});

}  // namespace

}  // namespace zel::user::edit
