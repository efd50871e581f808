// DrawText and DrawTextEx: text laid out in a rectangle with the DC's font, built on the
// gdi32 text calls. Lines break at CR/LF and (with DT_WORDBREAK) between words; '&' marks the
// next character to be underlined; tabs expand to stops; overlong lines may end in an
// ellipsis; DT_CALCRECT measures without drawing.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "zel/text.h"

namespace {

constexpr std::u16string_view kEllipsis = u"...";

// What the layout steps share for one call. Widths are measured with the font selected into dc, so
// that font must not change between measuring and drawing.
struct Layout {
    HDC dc;
    UINT fmt;
    TEXTMETRICW tm;
    // In the DC's logical units, and at least 1 because Width divides by it.
    int tabWidth;
};

// One display line: its characters (prefixes resolved) and the underlined one, if any.
struct Line {
    std::u16string text;
    // Index into text after the prefixes are removed, or -1. Code that cuts text must move or
    // clear it.
    int underline = -1;
};

bool Tabs(const Layout& l) {
    return l.fmt & DT_EXPANDTABS;
}

// The width of a run of text as DrawText places it: with DT_EXPANDTABS each tab moves to the
// next stop measured from the start of the line.
int Width(const Layout& l, std::u16string_view s, int upto = -1) {
    // Measures only the first upto characters, which gives the x offset of character upto from the
    // start of the line.
    if (upto >= 0) s = s.substr(0, size_t(upto));
    int x = 0;
    size_t start = 0;
    while (start <= s.size()) {
        size_t tab = Tabs(l) ? s.find(u'\t', start) : std::u16string_view::npos;
        size_t end = tab == std::u16string_view::npos ? s.size() : tab;
        SIZE sz{};
        if (end > start) GetTextExtentPoint32W(l.dc, s.data() + start, int(end - start), &sz);
        x += sz.cx;
        if (tab == std::u16string_view::npos) break;
        // Always moves on, even from an exact stop: with stops every 40 units, 39 goes to 40 and
        // 40 goes to 80.
        x = (x / l.tabWidth + 1) * l.tabWidth;
        start = tab + 1;
    }
    return x;
}

// Resolves '&' prefixes: "&&" is a literal '&', "&x" underlines x.
Line Prefixes(std::u16string_view s, UINT fmt) {
    Line out;
    if (fmt & DT_NOPREFIX) {
        out.text = s;
        return out;
    }
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == u'&' && i + 1 < s.size()) {
            ++i;
            // Records the index the character is about to get in the output: "Save && E&xit"
            // becomes "Save & Exit" with underline 8. If several characters are marked, the last
            // one wins.
            if (s[i] != u'&') out.underline = int(out.text.size());
        } else if (s[i] == u'&') {
            continue;  // a trailing '&' prefixes nothing
        }
        out.text += s[i];
    }
    return out;
}

// Splits one paragraph into lines that fit `width`, breaking after spaces; the spaces at a
// break are dropped. A word wider than the line stays whole unless DT_EDITCONTROL asks for
// it to be split.
std::vector<Line> WordWrap(const Layout& l, const Line& para, int width) {
    std::vector<Line> lines;
    const std::u16string& s = para.text;
    size_t start = 0;
    while (true) {
        size_t end = s.size();
        // Measures the whole rest first, so a paragraph that fits, or an empty one, becomes a
        // single line without any search for breaks.
        if (Width(l, std::u16string_view(s).substr(start)) > width) {
            // The last break (after a run of spaces) whose text still fits.
            size_t fit = start, i = start;
            while (i < s.size()) {
                size_t wordEnd = i;
                while (wordEnd < s.size() && s[wordEnd] != u' ') ++wordEnd;
                // Measures from the start of the line each time, since tab stops depend on it. At
                // 10 units a character and width 50, "aa bbb cc" stops at "aa bbb" (60), breaks
                // after "aa", then gives "bbb" and "cc".
                if (Width(l, std::u16string_view(s).substr(start, wordEnd - start)) > width) break;
                fit = wordEnd;
                i = wordEnd;
                while (i < s.size() && s[i] == u' ') ++i;
            }
            if (fit == start) {
                // The first word does not fit.
                size_t wordEnd = start;
                while (wordEnd < s.size() && s[wordEnd] != u' ') ++wordEnd;
                fit = wordEnd;
                if (l.fmt & DT_EDITCONTROL) {
                    // Takes at least one character even if that is too wide; otherwise the line
                    // would be empty and the loop would never advance.
                    size_t n = start + 1;
                    while (n < wordEnd &&
                           Width(l, std::u16string_view(s).substr(start, n + 1 - start)) <= width)
                        ++n;
                    fit = n;
                }
            }
            end = fit;
        }
        Line line;
        line.text = s.substr(start, end - start);
        // Moves the underline to the line that holds its character, counted from that line's
        // start; the other lines keep -1.
        if (para.underline >= int(start) && para.underline < int(end))
            line.underline = para.underline - int(start);
        lines.push_back(std::move(line));
        // Skips the spaces at the break, so the next line starts with a word. If only spaces
        // remain, no further line is made.
        size_t next = end;
        while (next < s.size() && s[next] == u' ') ++next;
        if (next >= s.size()) break;
        start = next;
    }
    return lines;
}

// Shortens a line that is wider than `width` with an ellipsis.
void Ellipsis(const Layout& l, Line& line, int width) {
    // Tries the path form, then whole words, then single characters, as the flags allow. Each
    // later step is a fallback for when the one before cannot make the text fit.
    std::u16string& s = line.text;
    if (Width(l, s) <= width) return;
    auto fits = [&](const std::u16string& t) { return Width(l, t) <= width; };
    if (l.fmt & DT_PATH_ELLIPSIS) {
        // Keep the last path component; take characters off the folder part.
        size_t slash = s.find_last_of(u"\\/");
        if (slash != std::u16string::npos && slash > 0) {
            std::u16string tail = s.substr(slash);
            // Shortens the folder part one character at a time: "C:\docs\a.txt" first tries
            // "C:\doc...\a.txt". At n = 0 only the ellipsis and the last component are left, and
            // that is kept even if too wide.
            for (size_t n = slash; n-- > 0;) {
                std::u16string t = s.substr(0, n) + std::u16string(kEllipsis) + tail;
                if (fits(t) || n == 0) {
                    s = t;
                    break;
                }
            }
            // Characters have been removed from the middle, so the old index no longer points to
            // the marked one.
            line.underline = -1;
            if (fits(s)) return;
        }
    }
    if (l.fmt & DT_WORD_ELLIPSIS) {
        // Drop whole words from the end while more than one remains.
        for (size_t sp = s.find_last_of(u' '); sp != std::u16string::npos && sp > 0;
             sp = s.find_last_of(u' ', sp - 1)) {
            // Drops the spaces before the cut too, so "one two three" tries "one two..." and then
            // "one...".
            size_t keep = sp;
            while (keep > 0 && s[keep - 1] == u' ') --keep;
            std::u16string t = s.substr(0, keep) + std::u16string(kEllipsis);
            if (fits(t)) {
                s = t;
                // A marked character that was cut off must not leave its underline beneath the
                // ellipsis.
                if (line.underline >= int(keep)) line.underline = -1;
                return;
            }
            if (keep == 0) break;
        }
    }
    // Cuts character by character until the rest and the ellipsis fit. At n = 0 the ellipsis
    // stands alone, even if it is wider than the line.
    size_t n = s.size();
    while (n > 0 && !fits(s.substr(0, n) + std::u16string(kEllipsis))) --n;
    s = s.substr(0, n) + std::u16string(kEllipsis);
    if (line.underline >= int(n)) line.underline = -1;
}

// Draws one line with its top-left at (x, y), each tab-separated run on its own.
void DrawLine(const Layout& l, int x, int y, const Line& line, const RECT* clip) {
    const std::u16string& s = line.text;
    const UINT options = clip ? ETO_CLIPPED : 0;
    // DT_PREFIXONLY leaves out the text but still draws the underline below.
    if (!(l.fmt & DT_PREFIXONLY)) {
        size_t start = 0;
        while (start <= s.size()) {
            size_t tab = Tabs(l) ? s.find(u'\t', start) : std::u16string::npos;
            size_t end = tab == std::u16string::npos ? s.size() : tab;
            // Measured from the start of the line, so that each run lands on the same tab stops
            // that Width counted.
            int at = x + Width(l, s, int(start));
            if (end > start)
                ExtTextOutW(l.dc, at, y, options, clip, s.data() + start, UINT(end - start),
                            nullptr);
            if (tab == std::u16string::npos) break;
            start = tab + 1;
        }
    }
    if (line.underline >= 0 && !(l.fmt & DT_HIDEPREFIX)) {
        int from = x + Width(l, s, line.underline);
        int to = x + Width(l, s, line.underline + 1);
        // A bar one unit high, just below the baseline and as wide as the marked character.
        RECT bar{from, y + l.tm.tmAscent + 1, to, y + l.tm.tmAscent + 2};
        // FillRect does not know the clip rectangle given to ExtTextOutW, so the bar is cut to it
        // by hand and dropped if nothing is left.
        if (clip) {
            bar.left = std::max(bar.left, clip->left), bar.right = std::min(bar.right, clip->right);
            bar.top = std::max(bar.top, clip->top), bar.bottom = std::min(bar.bottom, clip->bottom);
            if (bar.left >= bar.right || bar.top >= bar.bottom) return;
        }
        HBRUSH brush = CreateSolidBrush(GetTextColor(l.dc));
        FillRect(l.dc, &bar, brush);
        DeleteObject(brush);
    }
}

// Lays out text, then either measures it into rc or draws it. Returns the height, or 0 on failure.
// text and *modified change only when an ellipsis shortened a single line under DT_MODIFYSTRING.
int DrawTextImpl(HDC hdc, std::u16string& text, LPRECT rc, UINT fmt, int tabLength,
                 bool* modified) {
    Layout l{hdc, fmt, {}, 0};
    if (!GetTextMetricsW(hdc, &l.tm)) return 0;
    if (!rc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const int lineHeight =
        l.tm.tmHeight + ((fmt & DT_EXTERNALLEADING) ? l.tm.tmExternalLeading : 0);
    // A positive tabLength wins; next come bits 8 to 15 of the format, which DT_TABSTOP uses for
    // the tab size; the default, also used for a size of 0, is 8 average characters.
    int tabChars = tabLength > 0 ? tabLength : (fmt & DT_TABSTOP) ? int((fmt >> 8) & 0xFF) : 8;
    if (tabChars <= 0) tabChars = 8;
    l.tabWidth = std::max<int>(1, tabChars * l.tm.tmAveCharWidth);
    // Wrapping and ellipses use the incoming width even under DT_CALCRECT, so the caller must set
    // rc's sides before measuring wrapped text.
    const int width = rc->right - rc->left;

    // Paragraphs, then lines.
    std::vector<Line> lines;
    auto add = [&](std::u16string_view para) {
        Line line = Prefixes(para, fmt);
        if ((fmt & DT_WORDBREAK) && !(fmt & DT_SINGLELINE)) {
            for (auto& w : WordWrap(l, line, width)) lines.push_back(std::move(w));
        } else {
            lines.push_back(std::move(line));
        }
    };
    if (fmt & DT_SINGLELINE) {
        add(text);
    } else {
        size_t start = 0;
        // Each pass adds the text before a break, so empty lines survive: "a\n\nb" gives "a", ""
        // and "b". Empty text gives one empty line.
        while (true) {
            size_t br = text.find_first_of(u"\r\n", start);
            if (br == std::u16string::npos) {
                add(std::u16string_view(text).substr(start));
                break;
            }
            add(std::u16string_view(text).substr(start, br - start));
            start = br + 1;
            // Takes CR LF as one break; a lone CR or LF also counts as one.
            if (text[br] == u'\r' && start < text.size() && text[start] == u'\n') ++start;
            if (start >= text.size()) break;  // a final line break starts no new line
        }
    }
    if (fmt & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS)) {
        // Kept to detect a real change. With several lines there is no single string to hand back,
        // so text stays as it was.
        std::u16string before = lines.size() == 1 ? lines[0].text : std::u16string();
        for (auto& line : lines) Ellipsis(l, line, width);
        if (lines.size() == 1 && (fmt & DT_MODIFYSTRING) && lines[0].text != before) {
            text = lines[0].text;
            if (modified) *modified = true;
        }
    }

    const int total = lineHeight * int(lines.size());
    int y = rc->top;
    // Vertical alignment applies to single-line text only; otherwise the block starts at the top.
    if (fmt & DT_SINGLELINE) {
        if (fmt & DT_VCENTER)
            y = rc->top + (rc->bottom - rc->top - lineHeight) / 2;
        else if (fmt & DT_BOTTOM)
            y = rc->bottom - lineHeight;
    }
    if (fmt & DT_CALCRECT) {
        int widest = 0;
        for (const auto& line : lines) widest = std::max(widest, Width(l, line.text));
        rc->right = rc->left + widest;
        rc->bottom = rc->top + total;
    } else {
        // The drawing code passes top-left positions, so the DC's own alignment is set aside and
        // restored after the last line.
        const UINT align = SetTextAlign(hdc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
        const RECT* clip = (fmt & DT_NOCLIP) ? nullptr : rc;
        int ly = y;
        for (const auto& line : lines) {
            int w = Width(l, line.text);
            int x = rc->left;
            if (fmt & DT_CENTER)
                x = rc->left + (width - w) / 2;
            else if (fmt & DT_RIGHT)
                x = rc->right - w;
            DrawLine(l, x, ly, line, clip);
            ly += lineHeight;
        }
        SetTextAlign(hdc, align);
    }
    // Counts from the rectangle's top to the bottom of the text: a 20-unit line centred in 100
    // units starts at 40 and returns 60.
    if ((fmt & DT_SINGLELINE) && (fmt & (DT_VCENTER | DT_BOTTOM))) return y - rc->top + total;
    return total;
}

// A negative count means that the text is zero-terminated; otherwise count is taken as given, in
// characters of the matching width.
int Length(const void* text, int count, bool wide) {
    if (count >= 0) return count;
    return wide ? int(zel::text::WideLength(static_cast<const char16_t*>(text)))
                : int(std::strlen(static_cast<const char*>(text)));
}

// Common path of all four exports; DrawA converts its text and ends up here. writable is null
// unless the shortened text may be written back.
int DrawW(HDC hdc, LPWSTR writable, LPCWSTR text, int count, LPRECT rc, UINT fmt,
          LPDRAWTEXTPARAMS params) {
    if (!text && count != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int n = text ? Length(text, count, true) : 0;
    std::u16string s(text ? text : u"", size_t(n));
    RECT work{};
    // Margins and measuring change this copy; the caller's rectangle is written only after a
    // successful DT_CALCRECT.
    if (rc) work = *rc;
    int tab = 0;
    if (params) {
        if (params->cbSize != sizeof(DRAWTEXTPARAMS)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        work.left += params->iLeftMargin;
        work.right -= params->iRightMargin;
        tab = (fmt & DT_TABSTOP) ? params->iTabLength : 0;
    }
    bool modified = false;
    int h = DrawTextImpl(hdc, s, rc ? &work : nullptr, fmt, tab, &modified);
    if (h && rc && (fmt & DT_CALCRECT)) {
        // Puts the margins back around the measured text: 0 to 100 with margins of 10 is laid out
        // as 10 to 90; text 30 wide makes it 10 to 40, and the caller gets 0 to 50.
        if (params) work.left -= params->iLeftMargin, work.right += params->iRightMargin;
        *rc = work;
    }
    if (h && params) params->uiLengthDrawn = UINT(n);
    if (modified && writable) {
        // The shortened text replaces the caller's, which has room for four more characters.
        size_t room = size_t(n) + 4;
        // Leaves one place for the terminator, so the last index written is at most n + 3.
        size_t m = std::min(s.size(), room - 1);
        std::copy_n(s.begin(), m, writable);
        writable[m] = 0;
    }
    return h;
}

int DrawA(HDC hdc, LPSTR writable, LPCSTR text, int count, LPRECT rc, UINT fmt,
          LPDRAWTEXTPARAMS params) {
    if (!text && count != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int n = text ? Length(text, count, false) : 0;
    std::u16string wide = zel::text::AnsiToWide(std::string_view(text ? text : "", size_t(n)));
    // Scratch copy that DrawW may write to. It can store up to index size + 3, so five extra zeros
    // cover that and keep the string terminated.
    std::u16string buffer = wide + std::u16string(5, u'\0');
    int h = DrawW(hdc, writable ? buffer.data() : nullptr, wide.c_str(), int(wide.size()), rc, fmt,
                  params);
    if (writable && (fmt & DT_MODIFYSTRING)) {
        std::string out = zel::text::WideToAnsi(buffer.c_str());
        if (out != std::string(text, size_t(n))) {
            // The same limit as in DrawW, counted in bytes: at most n + 3 bytes and then the
            // terminator.
            size_t m = std::min(out.size(), size_t(n) + 3);
            std::memcpy(writable, out.data(), m);
            writable[m] = 0;
        }
    }
    return h;
}

}  // namespace

extern "C" {

ZEL_API int WINAPI DrawTextW(HDC hdc, LPCWSTR text, int count, LPRECT rc, UINT format) {
    // With DT_MODIFYSTRING the caller's buffer is written even through this const signature.
    return DrawW(hdc, (format & DT_MODIFYSTRING) ? const_cast<LPWSTR>(text) : nullptr, text, count,
                 rc, format, nullptr);
}

ZEL_API int WINAPI DrawTextA(HDC hdc, LPCSTR text, int count, LPRECT rc, UINT format) {
    return DrawA(hdc, (format & DT_MODIFYSTRING) ? const_cast<LPSTR>(text) : nullptr, text, count,
                 rc, format, nullptr);
}

ZEL_API int WINAPI DrawTextExW(HDC hdc, LPWSTR text, int count, LPRECT rc, UINT format,
                               LPDRAWTEXTPARAMS params) {
    return DrawW(hdc, (format & DT_MODIFYSTRING) ? text : nullptr, text, count, rc, format, params);
}

ZEL_API int WINAPI DrawTextExA(HDC hdc, LPSTR text, int count, LPRECT rc, UINT format,
                               LPDRAWTEXTPARAMS params) {
    return DrawA(hdc, (format & DT_MODIFYSTRING) ? text : nullptr, text, count, rc, format, params);
}

}  // extern "C"
