// The edit control's state and the parts its files share: the text model (edit_model.cpp),
// layout and scrolling (edit_layout.cpp), input (edit_input.cpp) and painting
// (edit_paint.cpp). The window procedure (edit.cpp) owns one Edit per window.
#pragma once
#include <windows.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace zel::user::edit {

// One displayed line: `length` characters from `start`, followed by `brk` characters of hard
// line break ("\r\n": 2) or none (a soft break made by word wrap, or the last line).
struct Line {
    int start = 0;
    int length = 0;
    int brk = 0;
};

// The one level of undo: the text now at [pos, pos + inserted) replaced `deleted`.
struct Undo {
    int pos = 0;
    int inserted = 0;
    std::u16string deleted;
    bool typing = false;  // further typed characters extend this record
    bool Empty() const { return inserted == 0 && deleted.empty(); }
};

struct Edit {
    HWND hwnd = nullptr;
    DWORD style = 0;
    std::u16string text;
    int anchor = 0;  // the fixed end of the selection
    int caret = 0;   // the moving end, where the caret is
    Undo undo;
    bool modified = false;
    UINT limit = 0x7FFF;
    WCHAR passwordChar = u'*';
    bool fmtLines = false;
    std::vector<int> tabStops;  // in pixels; empty: every eight average characters

    // Layout.
    HFONT font = nullptr;
    int lineHeight = 16;
    int aveCharWidth = 7;
    std::unordered_map<char16_t, int> widths;
    RECT format{};           // where text goes, in client coordinates
    bool formatSet = false;  // set by EM_SETRECT rather than following the client rectangle
    int leftMargin = 0, rightMargin = 0;
    std::vector<Line> lines;
    int firstLine = 0;  // first visible line (multi-line)
    int xOffset = 0;    // pixels scrolled to the left
    int desiredX = -1;  // the column that up and down keep to

    // Input state.
    bool focused = false;
    bool tracking = false;  // mouse button held on the control
    POINT lastMouse{};

    bool Multi() const { return (style & ES_MULTILINE) != 0; }
    bool Wraps() const { return Multi() && !(style & (ES_AUTOHSCROLL | WS_HSCROLL)); }
    bool Password() const { return !Multi() && (style & ES_PASSWORD) && passwordChar; }
    bool ReadOnly() const { return (style & ES_READONLY) != 0; }
    int SelStart() const { return anchor < caret ? anchor : caret; }
    int SelEnd() const { return anchor < caret ? caret : anchor; }
    int Length() const { return static_cast<int>(text.size()); }
};

Edit* Get(HWND hwnd);

// --- model -------------------------------------------------------------------------------
// How a change came about: decides undo records, limits and notifications.
enum class Change {
    Typing,   // a typed character: merges into the undo record of the typing before it
    User,     // cut, paste, clear, Backspace, Delete: a fresh undo record
    Replace,  // EM_REPLACESEL that may be undone
    NoUndo,   // EM_REPLACESEL that may not: the undo buffer is emptied
};
// Replaces [start, end) by text, within the limits (EN_MAXTEXT when something was cut off),
// moves the caret after the insertion and notifies EN_UPDATE, repaints, then EN_CHANGE.
// Returns false when nothing could change.
bool Replace(Edit& e, int start, int end, std::u16string text, Change how);
// WM_SETTEXT: all text replaced, undo emptied, modify flag cleared.
void SetText(Edit& e, std::u16string text);
// EM_UNDO.
bool UndoLast(Edit& e);
// Sets the selection (anchor, caret), clamped, scrolls the caret into view and repaints.
void Select(Edit& e, int anchor, int caret, bool scroll = true);
void Notify(Edit& e, WORD code);
// The text as WM_GETTEXT gives it (soft breaks marked when EM_FMTLINES asks).
std::u16string Visible(const Edit& e);
// Case conversion of the style.
std::u16string Convert(const Edit& e, std::u16string text);

// --- layout ------------------------------------------------------------------------------
void SetFont(Edit& e, HFONT font);
// Recomputes the default format rectangle (unless set) and the lines.
void Relayout(Edit& e);
void LayoutLines(Edit& e);
int CharWidth(Edit& e, char16_t c);
// Advance of one character drawn at x from its line's start (tabs run to the next stop).
int Advance(Edit& e, char16_t c, int x);
// Width of characters [from, from + count) of one line starting at lineStart.
int TextWidth(Edit& e, int lineStart, int from, int count);
int LineOf(const Edit& e, int pos);
int VisibleLines(const Edit& e);
// Client position of the left-top corner of the character at pos (pos may be the length).
POINT PosOf(Edit& e, int pos);
// Nearest character boundary to a client point, and the line it lies on.
int CharAt(Edit& e, POINT pt, int* line = nullptr);
// Scrolls so the caret shows; true when it scrolled.
bool ScrollCaret(Edit& e);
// Scrolls to a first line (clamped) / a horizontal offset; true when it moved.
bool ScrollTo(Edit& e, int firstLine, int xOffset);
void PlaceCaret(Edit& e);
void UpdateScrollBars(Edit& e);

// --- input -------------------------------------------------------------------------------
void OnChar(Edit& e, WCHAR ch);
void OnKeyDown(Edit& e, UINT vk);
void OnMouse(Edit& e, UINT msg, WPARAM wp, LPARAM lp);
void OnTimer(Edit& e);
void Cut(Edit& e);
void Copy(Edit& e);
void Paste(Edit& e);
void Clear(Edit& e);
int WordLeft(const Edit& e, int pos);
int WordRight(const Edit& e, int pos);

// --- painting ----------------------------------------------------------------------------
void Paint(Edit& e);

}  // namespace zel::user::edit
