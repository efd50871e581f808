// DrawText layouts, checked against positions computed from the font's own metrics and
// extents: alignment, word breaks, ellipses, prefixes, tabs, calc-rect and clipping.
#include <ostream>
#include <string>

#include "../../gdi32/tests/gdi_fixture.h"

// RECT is a plain Windows struct with no equality of its own, and EXPECT_EQ needs one. It stands
// in the global namespace, as RECT does, so that googletest's templates find it by
// argument-dependent lookup.
inline bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
// Googletest picks this up for failure messages; without it a RECT mismatch prints as raw bytes.
inline void PrintTo(const RECT& r, std::ostream* os) {
    *os << "{" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "}";
}

namespace {

constexpr uint32_t kWhite = 0xFFFFFF, kRed = 0xFF0000;

// A 32-bit surface with a known font, drawing text and background in one colour so that
// the changed pixels are exactly the text cells.
struct Canvas : Dib32 {
    HFONT font;
    // The font the DC held before, put back before font is deleted.
    HGDIOBJ oldFont;
    TEXTMETRICA tm{};
    // A negative height asks for the character height without internal leading, so the cell can be
    // taller than 13. Tests take the line height from tm.tmHeight instead.
    explicit Canvas(const char* face = "MS Sans Serif", int height = -13) : Dib32(200, 120) {
        font = CreateFontA(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, face);
        oldFont = SelectObject(dc, font);
        GetTextMetricsA(dc, &tm);
        // OPAQUE fills each character cell with the background colour, so Bounds measures whole
        // cells, spaces included, and not just glyph ink.
        SetBkMode(dc, OPAQUE);
        SetBkColor(dc, RGB(255, 0, 0));
        SetTextColor(dc, RGB(255, 0, 0));
        Fill(kWhite);
    }
    // Runs before the Dib32 base is destroyed, while dc can still be used.
    ~Canvas() {
        SelectObject(dc, oldFont);
        DeleteObject(font);
    }
    // Measures the string literally: an ampersand counts as a character and tabs are not expanded,
    // so callers pass the text as it should appear.
    LONG Width(const std::string& s) {
        SIZE sz{};
        GetTextExtentPoint32A(dc, s.c_str(), int(s.size()), &sz);
        return sz.cx;
    }
};

TEST(DrawTextLayout, SingleLineAlignment) {
    Canvas c;
    const RECT rc{10, 10, 190, 110};
    const std::string s = "Master Volume";
    const LONG w = c.Width(s), h = c.tm.tmHeight;
    // Offsets within the 180 by 100 rectangle. The return value runs from the rectangle's top to
    // the text's bottom: with h = 16, cy is 10 + 42 = 52 and the centred case returns 58, while
    // DT_BOTTOM returns the full 100.
    const LONG cx = rc.left + (180 - w) / 2, cy = rc.top + (100 - h) / 2;
    struct Case {
        UINT fmt;
        RECT cell;
        int ret;
    } cases[] = {
        {DT_SINGLELINE, {10, 10, 10 + w, 10 + h}, int(h)},
        {DT_SINGLELINE | DT_CENTER, {cx, 10, cx + w, 10 + h}, int(h)},
        {DT_SINGLELINE | DT_RIGHT, {190 - w, 10, 190, 10 + h}, int(h)},
        {DT_SINGLELINE | DT_CENTER | DT_VCENTER, {cx, cy, cx + w, cy + h}, int(cy - 10 + h)},
        {DT_SINGLELINE | DT_RIGHT | DT_BOTTOM, {190 - w, 110 - h, 190, 110}, 100},
        // Vertical centring needs DT_SINGLELINE.
        {DT_VCENTER | DT_CENTER, {cx, 10, cx + w, 10 + h}, int(h)},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.fmt);
        c.Fill(kWhite);
        RECT r = rc;
        EXPECT_EQ(DrawTextA(c.dc, s.c_str(), -1, &r, k.fmt), k.ret);
        EXPECT_EQ(c.Bounds(kWhite), k.cell);
        EXPECT_EQ(r, rc);  // only DT_CALCRECT changes the rectangle
    }
}

// Each case is measured first and then drawn, so both passes must break lines alike. CR LF, a lone
// LF and a lone CR each end one line, a trailing newline adds none, and DT_SINGLELINE overrides
// both newlines and word breaks.
TEST(DrawTextLayout, LinesWordBreaksAndCalcRect) {
    Canvas c;
    const LONG h = c.tm.tmHeight;
    const LONG w = c.Width("one two");
    struct Case {
        const char* text;
        UINT fmt;
        LONG width;
        int lines;
        LONG widest;
    } cases[] = {
        // Breaks go between words; the spaces at a break vanish.
        {"one two three four", DT_WORDBREAK, w, 3, w},
        {"one two   three", DT_WORDBREAK, w, 2, w},
        // A word wider than the line stays whole.
        {"abcdefghijklmnop", DT_WORDBREAK, 20, 1, c.Width("abcdefghijklmnop")},
        {"one\r\ntwo\nthree\rfour", 0, 150, 4, c.Width("three")},
        {"one\r\ntwo", DT_SINGLELINE, 150, 1, c.Width("one\r\ntwo")},
        {"one two three four", DT_WORDBREAK | DT_SINGLELINE, w, 1, c.Width("one two three four")},
        {"one\n", 0, 150, 1, c.Width("one")},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text);
        c.Fill(kWhite);
        // The width going in is the limit for breaking; the right edge coming out is the widest
        // line, so it may shrink or, for an overlong word, grow. The height of 1 shows that the
        // bottom is computed, not kept.
        RECT calc{5, 7, 5 + k.width, 8};
        EXPECT_EQ(DrawTextA(c.dc, k.text, -1, &calc, k.fmt | DT_CALCRECT), k.lines * h);
        EXPECT_EQ(calc, (RECT{5, 7, 5 + k.widest, 7 + k.lines * h}));
        EXPECT_EQ(c.Bounds(kWhite), (RECT{200, 120, -1, -1}));  // nothing drawn

        // Drawn with DT_NOCLIP, the cells fill exactly the calculated rectangle.
        c.Fill(kWhite);
        // Starts again from the original width, not from calc, so the breaks are worked out anew.
        // DT_NOCLIP lets the overlong word run past its 20 pixels.
        RECT r{5, 7, 5 + k.width, 100};
        EXPECT_EQ(DrawTextA(c.dc, k.text, -1, &r, k.fmt | DT_NOCLIP), k.lines * h);
        EXPECT_EQ(c.Bounds(kWhite), calc);
    }
}

TEST(DrawTextLayout, ExternalLeadingAndTabs) {
    Canvas c("Times New Roman", -13);
    // With zero external leading the flag would change nothing and the check below would prove
    // nothing.
    ASSERT_GT(c.tm.tmExternalLeading, 0);
    RECT r{0, 0, 150, 0};
    // The leading is added after the last line too, hence twice the full sum.
    EXPECT_EQ(DrawTextA(c.dc, "a\nb", -1, &r, DT_CALCRECT | DT_EXTERNALLEADING),
              2 * (c.tm.tmHeight + c.tm.tmExternalLeading));

    // Tabs go to stops every eight average character widths, or as DT_TABSTOP says.
    const LONG stop = 8 * c.tm.tmAveCharWidth;
    r = {0, 0, 150, 0};
    DrawTextA(c.dc, "ab\tc", -1, &r, DT_CALCRECT | DT_EXPANDTABS | DT_SINGLELINE);
    EXPECT_EQ(r.right, stop + c.Width("c"));
    r = {0, 0, 150, 0};
    // The tab width travels in bits 8 to 15, which other flags share. 4 << 8 is 0x400, the same
    // bit as DT_CALCRECT, so the two agree here; a count of 5 would also switch on DT_NOCLIP.
    DrawTextA(c.dc, "ab\tc", -1, &r, DT_CALCRECT | DT_EXPANDTABS | DT_TABSTOP | (4 << 8));
    EXPECT_EQ(r.right, 4 * c.tm.tmAveCharWidth + c.Width("c"));
}

TEST(DrawTextLayout, PrefixesUnderlineTheNextCharacter) {
    Canvas c;
    struct Case {
        const char* text;
        UINT fmt;
        const char* shown;
    } cases[] = {
        {"&File", 0, "File"},
        {"A&&B", 0, "A&B"},
        {"&File", DT_NOPREFIX, "&File"},
        {"Save &As", 0, "Save As"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text);
        RECT r{0, 0, 190, 0};
        DrawTextA(c.dc, k.text, -1, &r, k.fmt | DT_CALCRECT | DT_SINGLELINE);
        EXPECT_EQ(r.right, c.Width(k.shown));
    }

    // The underline sits one row below the baseline under the prefixed character only.
    SetBkMode(c.dc, TRANSPARENT);
    // Black on a transparent background leaves the underline distinct; the constructor's red on
    // red would hide it inside the cell.
    SetTextColor(c.dc, RGB(0, 0, 0));
    c.Fill(kWhite);
    RECT r{10, 10, 190, 60};
    DrawTextA(c.dc, "Save &As", -1, &r, DT_SINGLELINE);
    // No letter in "Save As" descends below the baseline, so any black in this row comes from the
    // underline.
    const int row = 10 + c.tm.tmAscent + 1;
    const LONG from = 10 + c.Width("Save "), to = 10 + c.Width("Save A");
    for (LONG x = from; x < to; ++x) EXPECT_EQ(c.at(x, row), 0u) << x;
    EXPECT_EQ(c.at(from - 1, row), kWhite);
    EXPECT_EQ(c.at(to, row), kWhite);
    c.Fill(kWhite);
    // DT_HIDEPREFIX still removes the ampersand but draws no underline.
    DrawTextA(c.dc, "Save &As", -1, &r, DT_SINGLELINE | DT_HIDEPREFIX);
    EXPECT_EQ(c.at(from, row), kWhite);
}

TEST(DrawTextLayout, EllipsesShortenToFit) {
    Canvas c;
    struct Case {
        const char* text;
        UINT fmt;
        // In the second case "alpha beta g..." would fit, but DT_WORD_ELLIPSIS cuts only at a
        // word's end, so less is shown. The path case keeps everything from the last backslash and
        // shortens what precedes it.
        const char* fits;  // the width given is this text's
        const char* shown;
    } cases[] = {
        {"Hello wonderful world", DT_END_ELLIPSIS, "Hello won...", "Hello won..."},
        {"alpha beta gamma", DT_WORD_ELLIPSIS, "alpha beta g...", "alpha beta..."},
        {"C:\\Program Files\\Zelvanor\\zelcfg.exe", DT_PATH_ELLIPSIS, "C:\\Prog...\\zelcfg.exe",
         "C:\\Prog...\\zelcfg.exe"},
        {"short", DT_END_ELLIPSIS, "short", "short"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text);
        LONG width = c.Width(k.fits);
        // DT_MODIFYSTRING writes the shortened text back, so the buffer must be writable with room
        // for the added dots.
        char buffer[64] = {};
        strcpy(buffer, k.text);
        RECT r{0, 0, width, 40};
        EXPECT_EQ(
            DrawTextExA(c.dc, buffer, -1, &r, k.fmt | DT_SINGLELINE | DT_MODIFYSTRING, nullptr),
            c.tm.tmHeight);
        EXPECT_STREQ(buffer, k.shown);
        EXPECT_EQ(c.Bounds(kWhite).right, c.Width(k.shown));
        c.Fill(kWhite);
        // Without DT_MODIFYSTRING the caller's text is left alone.
        strcpy(buffer, k.text);
        DrawTextA(c.dc, buffer, -1, &r, k.fmt | DT_SINGLELINE);
        EXPECT_STREQ(buffer, k.text);
        c.Fill(kWhite);
    }
}

TEST(DrawTextLayout, ClipsToTheRectangleUnlessNoClip) {
    Canvas c;
    const std::string s = "A rather long caption";
    // Half the text's width, so the right edge is sure to cut through it.
    const RECT rc{10, 10, 10 + c.Width(s) / 2, 60};
    RECT r = rc;
    DrawTextA(c.dc, s.c_str(), -1, &r, DT_SINGLELINE);
    EXPECT_EQ(c.Bounds(kWhite), (RECT{10, 10, rc.right, 10 + c.tm.tmHeight}));
    c.Fill(kWhite);
    DrawTextA(c.dc, s.c_str(), -1, &r, DT_SINGLELINE | DT_NOCLIP);
    EXPECT_EQ(c.Bounds(kWhite), (RECT{10, 10, 10 + c.Width(s), 10 + c.tm.tmHeight}));
}

TEST(DrawTextLayout, ExMarginsErrorsAndNoLeaks) {
    // Counted before the Canvas exists; the inner scope destroys it, font included, before the
    // count is compared.
    size_t base = zel::gdi::LiveObjectCount();
    {
        Canvas c;
        // Left margin 6 and right margin 4, taken as pixels: right-aligned text ends at 100 - 4 =
        // 96.
        DRAWTEXTPARAMS p{sizeof(p), 0, 6, 4, 0};
        WCHAR text[] = u"&Mixer";
        RECT r{0, 0, 100, 40};
        EXPECT_EQ(DrawTextExW(c.dc, text, -1, &r, DT_SINGLELINE | DT_RIGHT, &p), c.tm.tmHeight);
        // Counts source characters, so the ampersand makes six although five are shown.
        EXPECT_EQ(p.uiLengthDrawn, 6u);
        EXPECT_EQ(c.Bounds(kWhite), (RECT{96 - c.Width("Mixer"), 0, 96, c.tm.tmHeight}));
        // A structure size that is not recognised fails the call before anything is drawn.
        p.cbSize = 0;
        SetLastError(0);
        EXPECT_EQ(DrawTextExW(c.dc, text, -1, &r, 0, &p), 0);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));

        EXPECT_EQ(DrawTextA(c.dc, "x", 1, nullptr, 0), 0);
        EXPECT_EQ(DrawTextA(c.dc, nullptr, 3, &r, 0), 0);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
        // A made-up handle gives a different error from a bad argument.
        EXPECT_EQ(DrawTextA(reinterpret_cast<HDC>(uintptr_t(0x4321)), "x", 1, &r, 0), 0);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    }
    EXPECT_EQ(zel::gdi::LiveObjectCount(), base);
}

}  // namespace
