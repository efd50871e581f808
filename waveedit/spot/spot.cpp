// The spot base class, its value and text, and text drawing.
#include <algorithm>
#include <cmath>
#include <vector>

#include "holder.h"
#include "spots.h"

// ---- ValueHolder ----

void ValueHolder::SetRange(LONG minimum, LONG maximum) {
    m_min = minimum;
    m_max = maximum;
    // The value is pulled into the new range, but the text stays, unlike in SetValue.
    m_value = Clamp(m_value);
}

LONG ValueHolder::SetValue(LONG value) {
    LONG old = m_value;
    m_value = Clamp(value);
    // A new value discards the stored text, even when the value comes out the same, so a caller
    // who wants both must set the text last.
    m_text.Empty();
    return old;
}

void ValueHolder::SetMinimum(LONG minimum) {
    m_min = minimum;
    m_value = Clamp(m_value);
}

void ValueHolder::SetMaximum(LONG maximum) {
    // A maximum below the minimum is raised to it: with minimum 10, asking for 4 gives 10, and 10
    // is then the only value possible.
    m_max = std::max(maximum, m_min);
    m_value = Clamp(m_value);
}

// ---- CSpot ----

IMPLEMENT_DYNAMIC(CSpot, CObject)

CSpot::CSpot(WORD id, int x, int y, int width, int height, DWORD flags)
    : m_x(x), m_y(y), m_width(width), m_height(height), m_id(id) {
    // m_flags belongs to ValueHolder, so it cannot stand in this class's initializer list.
    m_flags = flags;
}

CSpot::~CSpot() = default;

// The empty defaults let a derived spot override only the events it answers.
void CSpot::OnLButtonDown(CSpotHolder*, BOOL, UINT, CPoint) {}
void CSpot::OnLButtonUp(CSpotHolder*, UINT, CPoint) {}
void CSpot::OnRButtonDown(CSpotHolder*, BOOL, UINT, CPoint) {}
void CSpot::OnRButtonUp(CSpotHolder*, UINT, CPoint) {}
void CSpot::OnLButtonDblClk(CSpotHolder*, BOOL, UINT, CPoint) {}
void CSpot::OnMouseMove(CSpotHolder*, UINT, CPoint) {}
void CSpot::OnDropFiles(CSpotHolder*, HDROP) {}
void CSpot::OnTick(CSpotHolder*) {}
void CSpot::OnSetFocus(CSpotHolder* holder, CSpot*) {
    InvalidateSpot(holder);
}
void CSpot::OnKillFocus(CSpotHolder* holder, CSpot*) {
    InvalidateSpot(holder);
}
BOOL CSpot::OnKey(CSpotHolder*, UINT, BOOL, UINT, UINT, BOOL) {
    return FALSE;
}
BOOL CSpot::OnChar(CSpotHolder*, UINT, UINT, UINT) {
    return FALSE;
}
void CSpot::OnCreate(CSpotHolder*) {}
void CSpot::DrawFocus(CSpotHolder*, PAINTSTRUCT*) {}

CSpot* CSpot::HitTest(CPoint pt, int flag) {
    // The cheap rectangle test runs first, so HitShape is asked only about points inside the
    // rectangle and with a flag other than 0.
    if (flag == 0 || !ContainsPoint(pt)) return nullptr;
    return HitShape(pt, flag);
}

HWND CSpot::GetFocusWindow(CSpotHolder* holder) {
    return holder->GetWindowHandle();
}

void CSpot::SetText(CSpotHolder* holder, LPCSTR text, BOOL redraw) {
    if (!text) text = "";
    // An equal text causes no repaint, but the tip check below still runs.
    if (m_text != text) {
        m_text = text;
        if (redraw) InvalidateSpot(holder);
    }
    if (!(m_flags & SPOT_TEXT_TIP)) return;
    HWND wnd = holder ? holder->GetWindowHandle() : nullptr;
    if (!wnd) return;
    HDC dc = GetDC(wnd);
    if (!dc) return;
    SIZE extent{};
    GetTextExtentPoint32A(dc, m_text, m_text.GetLength(), &extent);
    ReleaseDC(wnd, dc);
    // Only a text strictly wider than the spot becomes the tip: in a spot 60 wide, 61 pixels do
    // and 60 do not.
    if (extent.cx > m_width) m_tip = m_text;
}

LONG CSpot::SetValue(CSpotHolder* holder, LONG value, BOOL redraw) {
    LONG old = ValueHolder::SetValue(value);
    // The clamped result is compared, not the argument: in a range of 0 to 100, setting 150 on a
    // spot at 100 repaints nothing.
    if (redraw && m_value != old) InvalidateSpot(holder);
    return old;
}

LONG CSpot::GetValue() {
    return m_value;
}
CString CSpot::GetText() {
    return m_text;
}
void CSpot::StoreText(LPCSTR text) {
    // Neither repaints nor updates the tip; SetText does both.
    m_text = text ? text : "";
}

void CSpot::SetRange(CSpotHolder* holder, LONG minimum, LONG maximum) {
    if (minimum == m_min && maximum == m_max) return;
    ValueHolder::SetRange(minimum, maximum);
    InvalidateSpot(holder);
}

void CSpot::SetPosition(CPoint pt, CSpotHolder* holder, BOOL redraw) {
    // Invalidated before and after the move, so that the old place is repainted as well as the new
    // one.
    if (redraw) InvalidateSpot(holder);
    m_x = pt.x;
    m_y = pt.y;
    if (redraw) InvalidateSpot(holder);
}

CString CSpot::GetTipText() {
    return m_tip;
}
CString CSpot::GetStatusText() {
    return m_status;
}
BOOL CSpot::IsEnabled() {
    return TRUE;
}
void CSpot::Enable(CSpotHolder*, BOOL) {}

void CSpot::InvalidateSpot(CSpotHolder* holder, BOOL erase) {
    // A null holder, or one without a window yet, is accepted, so spots can be given values before
    // anything is on screen.
    HWND wnd = holder ? holder->GetWindowHandle() : nullptr;
    if (!wnd) return;
    // Two extra rows above and below are included: a spot at y = 10 with height 20 invalidates 8
    // to 32.
    RECT rc{m_x, m_y - 2, m_x + m_width, m_y + m_height + 2};
    InvalidateRect(wnd, &rc, erase);
}

// ---- text ----

namespace {

int Extent(HDC dc, const char* s, int n) {
    SIZE size{};
    GetTextExtentPoint32A(dc, s, n, &size);
    return size.cx;
}

// Lines filled word by word while narrower than the rectangle, each but the last stretched
// over its word gaps to the full width, one text height apart.
void DrawJustified(HDC dc, const CString& text, const RECT& rc) {
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    const char* s = text;
    const int length = text.GetLength(), width = rc.right - rc.left;
    int pos = 0, y = rc.top;
    auto skipSpaces = [&](int i) {
        while (i < length && s[i] == ' ') ++i;
        return i;
    };
    pos = skipSpaces(pos);
    // A line that starts above the bottom edge is drawn whole, even if its lower part hangs over.
    while (pos < length && y < rc.bottom) {
        int lineEnd = pos;
        for (int i = pos;;) {
            int word = skipSpaces(i), wordEnd = word;
            while (wordEnd < length && s[wordEnd] != ' ' && s[wordEnd] != '\n') ++wordEnd;
            // No word was found, so a newline or the end of the text closes the line.
            if (wordEnd == word) break;
            // The first word of a line is taken even when it is too wide; otherwise the line would
            // stay empty and the loop could not advance.
            if (lineEnd > pos && Extent(dc, s + pos, wordEnd - pos) >= width) break;
            lineEnd = i = wordEnd;
        }
        int next = skipSpaces(lineEnd);
        // One newline is consumed per line, so two in a row leave an empty line between them.
        if (next < length && s[next] == '\n') next = skipSpaces(next + 1);
        int gaps = 0;
        for (int i = pos; i < lineEnd; ++i) gaps += s[i] == ' ';
        if (next < length && gaps > 0)
            SetTextJustification(dc, width - Extent(dc, s + pos, lineEnd - pos), gaps);
        TextOutA(dc, rc.left, y, s + pos, lineEnd - pos);
        // Justification also alters measured extents, so it must be back at zero before the next
        // line is measured.
        SetTextJustification(dc, 0, 0);
        y += tm.tmHeight;
        if (next == pos) break;  // nothing taken: cannot happen with text left, but never loop
        pos = next;
    }
}

}  // namespace

// The text shortened to fit the width: the first n - 1 characters of an estimate, fewer until
// they and "..." fit, then "...".
CString FitSpotText(HDC dc, const CString& text, int width) {
    int length = text.GetLength();
    // The comparison is strict, so a text exactly as wide as the space is shortened too.
    if (length == 0 || Extent(dc, text, length) < width) return text;
    int l = std::max(length, 1);
    // The lower bound keeps the division below from dividing by zero when the text measures 0.
    double average = std::max(double(Extent(dc, text, length)) / l, 0.0001);
    // The estimate is an eighth too generous on purpose of the loop that follows, which can only
    // shrink it. For 40 characters of 10 pixels and a width of 100, n is 11 and keep starts at 10;
    // with dots 9 pixels wide it ends at 9.
    int n = std::min(int(std::floor(width / average * 1.125)), length);
    int keep = std::max(n - 1, 0);
    int dots = Extent(dc, "...", 3);
    while (keep > 0 && Extent(dc, text, keep) + dots > width) --keep;
    return text.Left(keep) + "...";
}

void CSpot::DrawSpotText(CSpotHolder*, HDC dc, CRect rc) {
    int oldMode = SetBkMode(dc, TRANSPARENT);
    COLORREF oldColor = SetTextColor(dc, m_textColor);
    HGDIOBJ oldFont = nullptr;
    if (m_fontCode == SPOT_FONT_LCD) {
        if (CVFont* f = GetSkinFont(22, "QOR DOT LCD", 0, 0, TRUE))
            oldFont = SelectObject(dc, HFONT(*f));
    } else if (m_fontCode == SPOT_FONT_SYSTEM || m_fontCode == SPOT_FONT_SYSTEM2) {
        oldFont = SelectObject(dc, GetStockObject(SYSTEM_FONT));
    } else if (m_fontCode) {
        // Any other non-zero code is itself a font handle, which must stay valid for as long as
        // the spot is painted.
        oldFont = SelectObject(dc, reinterpret_cast<HGDIOBJ>(m_fontCode));
    }
    // The rectangle was passed by value, so the spot's own size does not change.
    if (m_extRight) rc.right += m_extRight;
    if (m_extDown) rc.bottom += m_extDown;
    if (m_flags & SPOT_TEXT_JUSTIFIED) {
        DrawJustified(dc, m_text, rc);
    } else {
        UINT format = (m_flags & SPOT_TEXT_CLIP) ? 0 : DT_NOCLIP;
        format |= (m_flags & SPOT_TEXT_WRAP) ? DT_WORDBREAK | DT_END_ELLIPSIS
                                             : DT_SINGLELINE | DT_VCENTER;
        if (!(m_flags & SPOT_TEXT_LEFT))
            format |= (m_flags & SPOT_TEXT_RIGHT) ? DT_RIGHT : DT_CENTER;
        // The font must already be selected here, because the shortening measures with the DC's
        // current font.
        CString shown = (m_flags & SPOT_TEXT_WHOLE) ? m_text : FitSpotText(dc, m_text, rc.Width());
        DrawTextA(dc, shown, shown.GetLength(), &rc, format);
    }
    // The DC is handed back as it came, so the next user does not inherit this spot's font, colour
    // or mode.
    if (oldFont) SelectObject(dc, oldFont);
    SetTextColor(dc, oldColor);
    SetBkMode(dc, oldMode);
}

// ---- CVTextSpot ----

IMPLEMENT_DYNAMIC(CVTextSpot, CSpot)

CVTextSpot::CVTextSpot(WORD id, int x, int y, int width, int height, DWORD flags)
    : CSpot(id, x, y, width, height, flags) {}

CSpot* CVTextSpot::HitShape(CPoint, int flag) {
    // The whole rectangle is hit, since HitTest has already checked the point against it.
    return flag ? this : nullptr;
}

void CVTextSpot::Paint(CSpotHolder* holder, PAINTSTRUCT* paint) {
    DrawSpotText(holder, paint->hdc, GetRect());
}
