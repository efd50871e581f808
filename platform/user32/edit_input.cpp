// Edit control input: typed characters, editing and moving keys, mouse selection with
// capture and auto-scroll, and the clipboard.
#include <algorithm>

#include "edit.h"

namespace zel::user::edit {

namespace {

// Turns characters, keys and mouse messages into calls of Select, which moves the caret or
// selection, and Replace, which changes the text. Vertical moves share e.desiredX, the column they
// aim for, and other moves through MoveTo reset it. A drag starts at button down with the capture
// and a timer, continues through mouse moves and timer ticks that select from the fixed anchor,
// and ends at button up or when the capture is lost. The clipboard commands work on the current
// selection.
constexpr UINT_PTR kScrollTimer = 1;
constexpr UINT kScrollInterval = 100;

bool IsSpace(char16_t c) {
    return c == u' ' || c == u'\t';
}
bool IsBreak(char16_t c) {
    return c == u'\r' || c == u'\n';
}

// One character back or forward, a "\r\n" pair counting as one.
int Prev(const Edit& e, int pos) {
    // In "a\r\nb" position 3 goes back to 1, and Next takes 1 to 3, so the caret never stops
    // inside a pair. At either end of the text the position comes back unchanged, which DeleteAt
    // uses to see that there is nothing to delete.
    if (pos >= 2 && e.text[pos - 2] == u'\r' && e.text[pos - 1] == u'\n') return pos - 2;
    return std::max(0, pos - 1);
}
int Next(const Edit& e, int pos) {
    if (pos + 1 < e.Length() && e.text[pos] == u'\r' && e.text[pos + 1] == u'\n') return pos + 2;
    return std::min(e.Length(), pos + 1);
}

// Without extend the anchor moves along and the selection collapses. The column is saved before
// Select and written back after it, so vertical moves keep it whatever Select does.
void MoveTo(Edit& e, int target, bool extend, bool keepColumn = false) {
    int column = e.desiredX;
    Select(e, extend ? e.anchor : target, target);
    e.desiredX = keepColumn ? column : -1;
}

// The character on `line` nearest to the column the caret keeps while moving up and down.
int OnLine(Edit& e, int line) {
    // The column is kept in text coordinates, with xOffset added, so horizontal scrolling does not
    // shift it. It is taken at the first vertical move only: passing a short line does not lose
    // the original column.
    if (e.desiredX < 0) e.desiredX = PosOf(e, e.caret).x + e.xOffset;
    int y = e.format.top + (line - e.firstLine) * e.lineHeight;
    return CharAt(e, {e.desiredX - e.xOffset, y});
}

void MoveLines(Edit& e, int delta, bool extend) {
    int line = LineOf(e, e.caret);
    // Needs at least one entry in e.lines, or the clamp bounds would cross.
    int target = std::clamp(line + delta, 0, static_cast<int>(e.lines.size()) - 1);
    if (target == line) return;
    int pos = OnLine(e, target);
    MoveTo(e, pos, extend, true);
}

void Page(Edit& e, int direction, bool extend) {
    int vis = VisibleLines(e);
    int line = LineOf(e, e.caret);
    int target = std::clamp(line + direction * vis, 0, static_cast<int>(e.lines.size()) - 1);
    int column = e.desiredX;
    if (column < 0) column = PosOf(e, e.caret).x + e.xOffset;
    ScrollTo(e, e.firstLine + direction * vis, e.xOffset);
    e.desiredX = column;
    MoveTo(e, OnLine(e, target), extend, true);
}

void DeleteAt(Edit& e, bool forward) {
    if (e.ReadOnly()) return;
    // A selection is removed whole, whichever key was pressed.
    if (e.anchor != e.caret) {
        Replace(e, e.SelStart(), e.SelEnd(), u"", Change::User);
        return;
    }
    int from = forward ? e.caret : Prev(e, e.caret);
    int to = forward ? Next(e, e.caret) : e.caret;
    if (from != to) Replace(e, from, to, u"", Change::User);
}

void SelectWord(Edit& e, int pos) {
    int start = pos;
    while (start > 0 && !IsSpace(e.text[start - 1]) && !IsBreak(e.text[start - 1])) --start;
    // WordRight also takes the spaces after the word: position 1 in "one two" selects 0 to 4.
    int end = WordRight(e, start);
    // Applies when start itself lies on a break, as on an empty line. WordRight steps over "\r\n"
    // from 0 to 2, and the loop brings the end back to 0, leaving just a caret.
    if (end > start && end <= e.Length() && IsBreak(e.text[end - 1]) && pos < end) {
        // A word at the end of a line stops before the line break.
        while (end > start && IsBreak(e.text[end - 1])) --end;
    }
    Select(e, start, end);
}

void StopTracking(Edit& e) {
    if (!e.tracking) return;
    // Cleared before the capture is released, because that sends WM_CAPTURECHANGED at once and
    // OnMouse must find nothing left to do.
    e.tracking = false;
    KillTimer(e.hwnd, kScrollTimer);
    if (GetCapture() == e.hwnd) ReleaseCapture();
}

}  // namespace

// Goes to the start of the next word but stops at a line break, which is a step of its own. In
// "one  two" 0 leads to 5; in "one\r\ntwo" it leads to 3 and then to 5.
int WordRight(const Edit& e, int pos) {
    const int n = e.Length();
    int i = pos;
    if (i < n && IsBreak(e.text[i])) return Next(e, i);
    while (i < n && !IsSpace(e.text[i]) && !IsBreak(e.text[i])) ++i;
    while (i < n && IsSpace(e.text[i])) ++i;
    return i;
}

// The mirror image: spaces are skipped first, then the word. In "one  two" 8 leads to 5 and then
// to 0.
int WordLeft(const Edit& e, int pos) {
    int i = pos;
    if (i > 0 && IsBreak(e.text[i - 1])) return Prev(e, i);
    while (i > 0 && IsSpace(e.text[i - 1])) --i;
    while (i > 0 && !IsSpace(e.text[i - 1]) && !IsBreak(e.text[i - 1])) --i;
    return i;
}

void OnChar(Edit& e, WCHAR ch) {
    switch (ch) {
        case 0x03:  // Ctrl+C
            Copy(e);
            return;
        case 0x16:  // Ctrl+V
            Paste(e);
            return;
        case 0x18:  // Ctrl+X
            Cut(e);
            return;
        case 0x1A:  // Ctrl+Z
            if (!e.ReadOnly()) UndoLast(e);
            return;
        case 0x08:  // Backspace
            if (e.ReadOnly()) {
                MessageBeep(MB_OK);
                return;
            }
            DeleteAt(e, false);
            return;
        default:
            break;
    }
    std::u16string insert(1, ch);
    // Either character stores a full "\r\n", the pair that Prev and Next treat as one.
    if (ch == u'\r' || ch == u'\n') {
        if (!e.Multi()) return;
        insert = u"\r\n";
    } else if (ch == u'\t') {
        if (!e.Multi()) return;
    } else if (ch < 0x20 || ch == 0x7F) {
        return;
    }
    // Tested after the filters above, so ignored characters stay silent and only real input beeps.
    // Copying works on read-only text because it has returned earlier.
    if (e.ReadOnly()) {
        MessageBeep(MB_OK);
        return;
    }
    if ((e.style & ES_NUMBER) && !(ch >= u'0' && ch <= u'9')) {
        MessageBeep(MB_OK);
        return;
    }
    Replace(e, e.SelStart(), e.SelEnd(), insert, Change::Typing);
}

void OnKeyDown(Edit& e, UINT vk) {
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    switch (vk) {
        case VK_LEFT:
            MoveTo(e, ctrl ? WordLeft(e, e.caret) : Prev(e, e.caret), shift);
            break;
        case VK_RIGHT:
            MoveTo(e, ctrl ? WordRight(e, e.caret) : Next(e, e.caret), shift);
            break;
        case VK_UP:
            if (e.Multi())
                MoveLines(e, -1, shift);
            else
                MoveTo(e, Prev(e, e.caret), shift);
            break;
        case VK_DOWN:
            if (e.Multi())
                MoveLines(e, 1, shift);
            else
                MoveTo(e, Next(e, e.caret), shift);
            break;
        case VK_HOME:
            // Lines are displayed lines, so in wrapped text Home and End stay within the wrapped
            // piece. End stops before the line break, which the length leaves out.
            MoveTo(e, ctrl ? 0 : e.lines[LineOf(e, e.caret)].start, shift);
            break;
        case VK_END: {
            const Line& l = e.lines[LineOf(e, e.caret)];
            MoveTo(e, ctrl ? e.Length() : l.start + l.length, shift);
            break;
        }
        case VK_PRIOR:
            if (e.Multi()) Page(e, -1, shift);
            break;
        case VK_NEXT:
            if (e.Multi()) Page(e, 1, shift);
            break;
        case VK_DELETE:
            if (shift)
                Cut(e);
            else
                DeleteAt(e, true);
            break;
        case VK_INSERT:
            if (shift)
                Paste(e);
            else if (ctrl)
                Copy(e);
            break;
        default:
            break;
    }
}

void OnMouse(Edit& e, UINT msg, WPARAM wp, LPARAM lp) {
    // The casts keep the sign: under capture the pointer can be left of or above the client area.
    POINT pt{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
    switch (msg) {
        case WM_LBUTTONDOWN: {
            // The focus comes first, so that the caret exists when Select moves it.
            if (GetFocus() != e.hwnd) SetFocus(e.hwnd);
            int pos = CharAt(e, pt);
            e.desiredX = -1;
            Select(e, (wp & MK_SHIFT) ? e.anchor : pos, pos);
            SetCapture(e.hwnd);
            e.tracking = true;
            e.lastMouse = pt;
            SetTimer(e.hwnd, kScrollTimer, kScrollInterval, nullptr);
            break;
        }
        case WM_LBUTTONDBLCLK:
            if (GetFocus() != e.hwnd) SetFocus(e.hwnd);
            // No tracking starts here, so moving the mouse afterwards leaves the selected word
            // alone.
            SelectWord(e, CharAt(e, pt));
            break;
        case WM_MOUSEMOVE:
            if (!e.tracking) break;
            e.lastMouse = pt;
            Select(e, e.anchor, CharAt(e, pt));
            break;
        case WM_LBUTTONUP:
            StopTracking(e);
            break;
        case WM_CAPTURECHANGED:
            // The capture has gone to another window, so only the flag and the timer remain to be
            // cleaned up.
            if (e.tracking) {
                e.tracking = false;
                KillTimer(e.hwnd, kScrollTimer);
            }
            break;
        default:
            break;
    }
}

void OnTimer(Edit& e) {
    if (!e.tracking) {
        KillTimer(e.hwnd, kScrollTimer);
        return;
    }
    // While the button is held outside the text, the selection keeps growing and scrolling.
    POINT pt;
    GetCursorPos(&pt);
    ScreenToClient(e.hwnd, &pt);
    // Inside the text WM_MOUSEMOVE does the work. Outside it a motionless mouse sends nothing, so
    // each tick selects again, and Select scrolls the caret into view.
    if (PtInRect(&e.format, pt)) return;
    Select(e, e.anchor, CharAt(e, pt));
}

void Copy(Edit& e) {
    // Masked text never reaches the clipboard, and an empty selection leaves its contents as they
    // were.
    if (e.Password() || e.anchor == e.caret) return;
    std::u16string sel = e.text.substr(e.SelStart(), e.SelEnd() - e.SelStart());
    if (!OpenClipboard(e.hwnd)) return;
    EmptyClipboard();
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, (sel.size() + 1) * sizeof(WCHAR));
    if (auto* p = static_cast<WCHAR*>(GlobalLock(mem))) {
        std::copy(sel.begin(), sel.end(), p);
        p[sel.size()] = 0;
        GlobalUnlock(mem);
        // From here the clipboard owns the memory, so it is freed only on the path where locking
        // failed.
        SetClipboardData(CF_UNICODETEXT, mem);
    } else if (mem) {
        GlobalFree(mem);
    }
    CloseClipboard();
}

void Cut(Edit& e) {
    // Copy allows read-only text, so that case has to be stopped here.
    if (e.ReadOnly() || e.Password() || e.anchor == e.caret) return;
    Copy(e);
    Replace(e, e.SelStart(), e.SelEnd(), u"", Change::User);
}

void Paste(Edit& e) {
    if (e.ReadOnly()) return;
    if (!OpenClipboard(e.hwnd)) return;
    std::u16string text;
    bool have = false;
    if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
        if (auto* p = static_cast<const WCHAR*>(GlobalLock(h))) {
            text = p;
            have = true;
            GlobalUnlock(h);
        }
    }
    // The text is already in a string of its own, so the clipboard is closed before Replace
    // notifies the parent, which may want to open it.
    CloseClipboard();
    // Empty clipboard text still replaces the selection; without any Unicode text nothing changes.
    if (!have) return;
    // A single line takes the pasted text up to its first line break.
    if (!e.Multi()) text = text.substr(0, text.find_first_of(u"\r\n"));
    Replace(e, e.SelStart(), e.SelEnd(), text, Change::User);
}

void Clear(Edit& e) {
    // Unlike the Delete key, this removes nothing when no text is selected.
    if (e.ReadOnly() || e.anchor == e.caret) return;
    Replace(e, e.SelStart(), e.SelEnd(), u"", Change::User);
}

}  // namespace zel::user::edit
