// Edit control text model: replacing text within the limits, the one level of undo, the
// selection, case conversion and the change notifications.
#include <algorithm>

#include "edit.h"
#include "wm.h"

namespace zel::user::edit {

namespace {

// Window text as seen by other threads follows the control's buffer.
void SyncWindowText(Edit& e) {
    // The lock covers just the copy and is gone before Changed sends its notifications.
    auto guard = Lock();
    if (Window* w = Find(e.hwnd)) w->text = e.text;
}

// After the text changed: lines, scrolling, caret, then EN_UPDATE, the repaint and EN_CHANGE.
void Changed(Edit& e, bool update, bool change) {
    // Each step needs the one before: ScrollCaret looks the caret up in the lines Relayout built.
    // PlaceCaret is called separately because ScrollCaret leaves the caret alone when the view
    // does not move. UpdateWindow paints at once, so the new text is on screen before EN_CHANGE
    // goes out.
    SyncWindowText(e);
    Relayout(e);
    ScrollCaret(e);
    PlaceCaret(e);
    if (update) Notify(e, EN_UPDATE);
    InvalidateRect(e.hwnd, nullptr, TRUE);
    UpdateWindow(e.hwnd);
    if (change) Notify(e, EN_CHANGE);
}

// Adds plain character widths without tab stops, which matches Advance for single-line controls.
int SingleLineWidth(Edit& e, const std::u16string& text) {
    int x = 0;
    for (char16_t c : text) x += CharWidth(e, e.Password() ? e.passwordChar : c);
    return x;
}

// Cuts an insertion down to what fits the window when the control does not scroll that way:
// a single-line control without ES_AUTOHSCROLL keeps its text within its width, a multi-line
// one without ES_AUTOVSCROLL within its visible lines.
void FitWindow(Edit& e, int start, int end, std::u16string& ins, bool& cut) {
    if (ins.empty()) return;
    if (!e.Multi()) {
        if (e.style & ES_AUTOHSCROLL) return;
        const int width = e.format.right - e.format.left;
        std::u16string rest = e.text.substr(0, start) + e.text.substr(end);
        // The text that stays is measured first, and the insertion gets the remaining width. If 80
        // of 100 pixels are taken and characters are 8 wide, two of them fit (96) and the third
        // (104) is cut.
        int x = SingleLineWidth(e, rest);
        size_t n = 0;
        while (n < ins.size()) {
            x += CharWidth(e, e.Password() ? e.passwordChar : ins[n]);
            if (x > width) break;
            ++n;
        }
        if (n < ins.size()) ins.resize(n), cut = true;
        return;
    }
    if (e.style & ES_AUTOVSCROLL) return;
    const std::u16string saved = e.text;
    const size_t vis = static_cast<size_t>(VisibleLines(e));
    // Tries the first n inserted characters by really laying out the resulting text. This
    // overwrites e.text and e.lines, so both are restored before returning.
    auto fits = [&](size_t n) {
        e.text = saved.substr(0, start) + ins.substr(0, n) + saved.substr(end);
        LayoutLines(e);
        return e.lines.size() <= vis;
    };
    if (!fits(ins.size())) {
        // Binary search for the longest prefix that fits. If 5 of 8 characters fit, mid goes 4, 6,
        // 5 and lo ends at 5; if none fit, lo stays 0 and the insertion becomes empty.
        size_t lo = 0, hi = ins.size();  // fits(lo) assumed, !fits(hi)
        while (hi - lo > 1) {
            size_t mid = (lo + hi) / 2;
            (fits(mid) ? lo : hi) = mid;
        }
        ins.resize(lo);
        cut = true;
    }
    e.text = saved;
    LayoutLines(e);
}

}  // namespace

// Sends WM_COMMAND with the control id in the low word and the code in the high word. The call is
// synchronous, so the parent's handler has run by the time it returns.
void Notify(Edit& e, WORD code) {
    HWND parent = GetParent(e.hwnd);
    if (!parent) return;
    WORD id = static_cast<WORD>(GetWindowLongPtrW(e.hwnd, GWLP_ID));
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(e.hwnd));
}

// Converts in place, so the length stays the same. Upper case wins if both styles are set.
std::u16string Convert(const Edit& e, std::u16string text) {
    if (e.style & ES_UPPERCASE)
        CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
    else if (e.style & ES_LOWERCASE)
        CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

// With fmtLines set on a wrapping control, soft breaks are written out as CR CR LF, which tells
// them apart from the CR LF of hard breaks. Otherwise the text is returned unchanged.
std::u16string Visible(const Edit& e) {
    if (!e.fmtLines || !e.Wraps()) return e.text;
    std::u16string out;
    out.reserve(e.text.size() + e.lines.size() * 3);
    for (size_t i = 0; i < e.lines.size(); ++i) {
        const Line& l = e.lines[i];
        out.append(e.text, l.start, l.length + l.brk);
        if (l.brk == 0 && i + 1 < e.lines.size()) out += u"\r\r\n";
    }
    return out;
}

// Every edit except SetText and UndoLast that changes the text here passes through the same steps:
// clamp and order the range, convert case, cut to the limit and the window, record undo, replace.
// Returns false when nothing is left to insert and nothing is to be deleted.
bool Replace(Edit& e, int start, int end, std::u16string ins, Change how) {
    const int n = e.Length();
    start = std::clamp(start, 0, n);
    end = std::clamp(end, 0, n);
    if (start > end) std::swap(start, end);
    ins = Convert(e, std::move(ins));
    bool cut = false;
    // The replaced range frees its own length. With limit 10, 9 characters of text and 3 of them
    // replaced, the room is 10 - 6 = 4. It can be negative if the text already exceeds the limit,
    // hence the max with 0 below.
    const long long room = static_cast<long long>(e.limit) - (n - (end - start));
    if (static_cast<long long>(ins.size()) > room) {
        ins.resize(static_cast<size_t>(std::max(0LL, room)));
        cut = true;
    }
    FitWindow(e, start, end, ins, cut);
    if (cut) Notify(e, EN_MAXTEXT);
    if (ins.empty() && start == end) return false;

    std::u16string removed = e.text.substr(start, end - start);
    const int count = static_cast<int>(ins.size());
    switch (how) {
        case Change::Typing:
            // Typing that continues exactly where the last insertion ended extends that record, so
            // one undo removes the whole run. After typing at 5 the record is {5, 1}; typing at 6
            // makes it {5, 2}.
            if (e.undo.typing && start == end && start == e.undo.pos + e.undo.inserted) {
                e.undo.inserted += count;
            } else {
                e.undo = {start, count, removed, true};
            }
            break;
        case Change::User:
        case Change::Replace:
            e.undo = {start, count, removed, false};
            break;
        case Change::NoUndo:
            e.undo = Undo{};
            break;
    }
    e.text.replace(start, end - start, ins);
    e.anchor = e.caret = start + count;
    e.desiredX = -1;
    e.modified = true;
    Changed(e, true, true);
    return true;
}

// Replaces everything without applying the limit. The undo record is dropped because its positions
// refer to the old text, and the scroll position is reset before Changed lays out the new one.
void SetText(Edit& e, std::u16string text) {
    e.text = Convert(e, std::move(text));
    e.anchor = e.caret = 0;
    e.firstLine = 0;
    e.xOffset = 0;
    e.desiredX = -1;
    e.undo = Undo{};
    e.modified = false;
    // Multi-line controls do not report EN_CHANGE for text set by the program.
    Changed(e, true, !e.Multi());
}

bool UndoLast(Edit& e) {
    // With nothing to undo, a single-line control still reports success and a multi-line one
    // reports failure.
    if (e.undo.Empty()) return !e.Multi();
    Undo u = e.undo;
    u.pos = std::min(u.pos, e.Length());
    u.inserted = std::min(u.inserted, e.Length() - u.pos);
    std::u16string now = e.text.substr(u.pos, u.inserted);
    e.text.replace(u.pos, u.inserted, u.deleted);
    const int restored = static_cast<int>(u.deleted.size());
    // The record is turned round, so a second undo redoes the change. For "abXYef" with {2, 2,
    // "cd"}, the text becomes "abcdef" and the record {2, 2, "XY"}. The restored characters end up
    // selected.
    e.undo = {u.pos, restored, now, false};
    e.anchor = u.pos;
    e.caret = u.pos + restored;
    e.desiredX = -1;
    e.modified = true;
    Changed(e, true, true);
    return true;
}

void Select(Edit& e, int anchor, int caret, bool scroll) {
    const int n = e.Length();
    anchor = std::clamp(anchor, 0, n);
    caret = std::clamp(caret, 0, n);
    // Ends the typing run even if the selection does not change, so the next typed character
    // starts a new undo record. Replace sets the caret directly and so keeps its run going.
    e.undo.typing = false;
    if (anchor == e.anchor && caret == e.caret) {
        if (scroll) ScrollCaret(e);
        return;
    }
    e.anchor = anchor;
    e.caret = caret;
    if (scroll) ScrollCaret(e);
    PlaceCaret(e);
    InvalidateRect(e.hwnd, nullptr, TRUE);
}

}  // namespace zel::user::edit
