// Fonts and text output: face-name mapping, metrics that add up, TextOut pixels within the
// text cell, alignment, opaque and clipped output, spacing, and no leaked objects.
#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "gdi_fixture.h"
#include "zel/font.h"
#include "zel/text.h"

inline bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline void PrintTo(const RECT& r, std::ostream* os) {
    *os << "{" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "}";
}

namespace {

constexpr uint32_t kWhite = 0xFFFFFF, kBlack = 0x000000, kRed = 0xFF0000;

HFONT Font(const char* face, int height, int weight = FW_NORMAL, BYTE pitchFamily = 0,
           bool underline = false) {
    return CreateFontA(height, 0, 0, 0, weight, FALSE, underline, FALSE, DEFAULT_CHARSET, 0, 0, 0,
                       pitchFamily, face);
}

// Selects a font into a DC for one scope and deletes it afterwards.
struct UseFont {
    HDC dc;
    HFONT font;
    HGDIOBJ old;
    UseFont(HDC d, HFONT f) : dc(d), font(f), old(SelectObject(d, f)) {}
    ~UseFont() {
        SelectObject(dc, old);
        DeleteObject(font);
    }
};

TEXTMETRICA Metrics(HDC dc) {
    TEXTMETRICA tm{};
    EXPECT_TRUE(GetTextMetricsA(dc, &tm));
    return tm;
}

SIZE Extent(HDC dc, const std::string& s) {
    SIZE sz{};
    EXPECT_TRUE(GetTextExtentPoint32A(dc, s.c_str(), int(s.size()), &sz));
    return sz;
}

std::string Face(HDC dc) {
    char face[LF_FACESIZE] = {};
    EXPECT_GT(GetTextFaceA(dc, LF_FACESIZE, face), 0);
    return face;
}

TEST(TextFonts, FaceNamesMapOntoPackagedFamilies) {
    struct Case {
        const char* face;
        BYTE pitchFamily;
        const char* family;  // the packaged family drawn
        BYTE ff;             // family bits reported in tmPitchAndFamily
        const char* reported;
    } cases[] = {
        {"MS Sans Serif", 0, "Liberation Sans", FF_SWISS, "MS Sans Serif"},
        {"ms shell dlg", 0, "Liberation Sans", FF_SWISS, "ms shell dlg"},
        {"Helv", 0, "Liberation Sans", FF_SWISS, "Helv"},
        {"Small Fonts", 0, "Liberation Sans", FF_SWISS, "Small Fonts"},
        {"Tahoma", FF_ROMAN, "Liberation Sans", FF_SWISS, "Tahoma"},
        {"Times New Roman", 0, "Liberation Serif", FF_ROMAN, "Times New Roman"},
        {"Tms Rmn", 0, "Liberation Serif", FF_ROMAN, "Tms Rmn"},
        {"Courier New", 0, "Liberation Mono", FF_MODERN, "Courier New"},
        {"Terminal", 0, "Liberation Mono", FF_MODERN, "Terminal"},
        {"No Such Face", FF_ROMAN | VARIABLE_PITCH, "Liberation Serif", FF_ROMAN,
         "Liberation Serif"},
        {"No Such Face", FIXED_PITCH, "Liberation Mono", FF_MODERN, "Liberation Mono"},
        {"No Such Face", FF_MODERN, "Liberation Mono", FF_MODERN, "Liberation Mono"},
        {"", FF_SWISS, "Liberation Sans", FF_SWISS, "Liberation Sans"},
        {"No Such Face", 0, "Liberation Sans", FF_SWISS, "Liberation Sans"},
        {"DejaVu Serif", 0, "DejaVu Serif", FF_ROMAN, "DejaVu Serif"},
    };
    Dib32 d(8, 8);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.face) + " " + std::to_string(c.pitchFamily));
        UseFont f(d.dc, Font(c.face, -12, FW_NORMAL, c.pitchFamily));
        LOGFONTW lf{};
        ASSERT_EQ(GetObjectW(f.font, sizeof(lf), &lf), int(sizeof(lf)));
        EXPECT_EQ(zel::text::WideToUtf8(zel::gdi::font::ResolvedFamily(lf)), c.family);
        TEXTMETRICA tm = Metrics(d.dc);
        EXPECT_EQ(tm.tmPitchAndFamily & 0xF0, c.ff);
        // The low bit set means variable pitch.
        EXPECT_EQ((tm.tmPitchAndFamily & TMPF_FIXED_PITCH) == 0, c.ff == FF_MODERN);
        EXPECT_EQ(Face(d.dc), c.reported);
    }
}

TEST(TextFonts, MetricsAddUp) {
    Dib32 d(8, 8);
    const char* text = "Hello, World";
    for (const char* face : {"Arial", "Times New Roman", "Courier New"}) {
        for (int height : {-11, -13, -24, 16, 20}) {
            SCOPED_TRACE(std::string(face) + " " + std::to_string(height));
            UseFont f(d.dc, Font(face, height));
            TEXTMETRICA tm = Metrics(d.dc);
            EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
            if (height < 0) {
                EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, -height);
            } else {
                EXPECT_EQ(tm.tmHeight, height);
            }
            EXPECT_GE(tm.tmMaxCharWidth, tm.tmAveCharWidth);
            EXPECT_EQ(tm.tmWeight, FW_NORMAL);
            EXPECT_EQ(tm.tmCharSet, ANSI_CHARSET);

            // The extent is the sum of the character widths; the wide calls agree.
            std::string s(text);
            int sum = 0;
            for (unsigned char ch : s) {
                INT w = 0;
                ASSERT_TRUE(GetCharWidth32A(d.dc, ch, ch, &w));
                sum += w;
            }
            SIZE sz = Extent(d.dc, s);
            EXPECT_EQ(sz.cx, sum);
            EXPECT_EQ(sz.cy, tm.tmHeight);
            SIZE wsz{};
            ASSERT_TRUE(GetTextExtentPoint32W(d.dc, u"Hello, World", 12, &wsz));
            EXPECT_EQ(wsz.cx, sz.cx);
            TEXTMETRICW tmw{};
            ASSERT_TRUE(GetTextMetricsW(d.dc, &tmw));
            EXPECT_EQ(tmw.tmHeight, tm.tmHeight);
            EXPECT_EQ(tmw.tmAveCharWidth, tm.tmAveCharWidth);

            // Partial extents and how many characters fit.
            INT fit = 0, dx[12] = {};
            SIZE ex{};
            ASSERT_TRUE(GetTextExtentExPointA(d.dc, text, 12, 0, nullptr, dx, &ex));
            EXPECT_EQ(dx[11], sz.cx);
            ASSERT_TRUE(GetTextExtentExPointA(d.dc, text, 12, dx[4], &fit, nullptr, &ex));
            EXPECT_EQ(fit, 5);
            ASSERT_TRUE(GetTextExtentExPointA(d.dc, text, 12, dx[4] - 1, &fit, nullptr, &ex));
            EXPECT_EQ(fit, 4);
        }
    }
    // A fixed-pitch face gives every character the average width.
    UseFont mono(d.dc, Font("Courier New", -13));
    EXPECT_EQ(Extent(d.dc, "iiii").cx, 4 * Metrics(d.dc).tmAveCharWidth);
    EXPECT_EQ(Extent(d.dc, "WWWW").cx, 4 * Metrics(d.dc).tmAveCharWidth);
}

TEST(TextFonts, BoldIsWiderAndReportsItsWeight) {
    Dib32 d(8, 8);
    LONG regular, bold;
    {
        UseFont f(d.dc, Font("MS Sans Serif", -13));
        regular = Extent(d.dc, "Volume Control").cx;
    }
    {
        UseFont f(d.dc, Font("MS Sans Serif", -13, FW_BOLD));
        bold = Extent(d.dc, "Volume Control").cx;
        EXPECT_EQ(Metrics(d.dc).tmWeight, FW_BOLD);
    }
    EXPECT_GT(bold, regular);
}

TEST(TextFonts, StockFontsAndDefaults) {
    Dib32 d(8, 8);
    // A new DC has the system font: bold, 16 pixels high.
    EXPECT_EQ(Face(d.dc), "System");
    TEXTMETRICA tm = Metrics(d.dc);
    EXPECT_EQ(tm.tmHeight, 16);
    EXPECT_EQ(tm.tmWeight, FW_BOLD);
    EXPECT_EQ(GetTextCharset(d.dc), ANSI_CHARSET);

    struct Case {
        int stock;
        bool fixed;
    } cases[] = {{ANSI_FIXED_FONT, true}, {SYSTEM_FIXED_FONT, true}, {OEM_FIXED_FONT, true},
                 {ANSI_VAR_FONT, false},  {DEFAULT_GUI_FONT, false}, {DEVICE_DEFAULT_FONT, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stock);
        HGDIOBJ old = SelectObject(d.dc, GetStockObject(c.stock));
        TEXTMETRICA m = Metrics(d.dc);
        EXPECT_EQ((m.tmPitchAndFamily & TMPF_FIXED_PITCH) == 0, c.fixed);
        EXPECT_GT(m.tmHeight, 0);
        SelectObject(d.dc, old);
    }

    // GetObject gives back the LOGFONT the font was created with.
    LOGFONTA lf{};
    lf.lfHeight = -11;
    lf.lfWeight = FW_BOLD;
    lf.lfItalic = TRUE;
    lf.lfUnderline = TRUE;
    lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    strcpy(lf.lfFaceName, "MS Sans Serif");
    HFONT f = CreateFontIndirectA(&lf);
    LOGFONTA back{};
    ASSERT_EQ(GetObjectA(f, sizeof(back), &back), int(sizeof(back)));
    EXPECT_EQ(0, memcmp(&lf, &back, sizeof(lf)));
    SelectObject(d.dc, f);
    tm = Metrics(d.dc);
    EXPECT_TRUE(tm.tmItalic);
    EXPECT_TRUE(tm.tmUnderlined);
    SelectObject(d.dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(f);
}

TEST(TextFonts, ErrorsFailAsWindowsDoes) {
    Dib32 d(8, 8);
    TEXTMETRICA tm;
    SIZE sz;
    HDC bogus = reinterpret_cast<HDC>(uintptr_t(0x12345));
    SetLastError(0);
    EXPECT_FALSE(GetTextMetricsA(bogus, &tm));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(TextOutA(bogus, 0, 0, "x", 1));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(GetTextExtentPoint32A(d.dc, "x", -1, &sz));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(GetTextExtentPoint32A(d.dc, nullptr, 3, &sz));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    INT w;
    EXPECT_FALSE(GetCharWidth32A(d.dc, 'b', 'a', &w));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    // An empty string has no width but the font's height.
    ASSERT_TRUE(GetTextExtentPoint32A(d.dc, "", 0, &sz));
    EXPECT_EQ(sz.cx, 0);
    EXPECT_EQ(sz.cy, Metrics(d.dc).tmHeight);
}

TEST(TextOutput, GlyphsLandInTheCellAndOpaqueFillsIt) {
    Dib32 d(120, 40);
    UseFont f(d.dc, Font("MS Sans Serif", -13));
    TEXTMETRICA tm = Metrics(d.dc);
    SIZE sz = Extent(d.dc, "Hxg");
    const RECT cell{10, 5, 10 + sz.cx, 5 + tm.tmHeight};

    // Transparent: only text pixels change, all inside the cell.
    d.Fill(kWhite);
    SetBkMode(d.dc, TRANSPARENT);
    SetBkColor(d.dc, RGB(255, 0, 0));
    SetTextColor(d.dc, RGB(0, 0, 0));
    ASSERT_TRUE(TextOutA(d.dc, 10, 5, "Hxg", 3));
    RECT ink = d.Bounds(kWhite);
    EXPECT_GE(ink.left, cell.left);
    EXPECT_GE(ink.top, cell.top);
    EXPECT_LE(ink.right, cell.right);
    EXPECT_LE(ink.bottom, cell.bottom);
    EXPECT_LT(ink.left, ink.right);
    // The 'g' descends below the baseline; the 'H' reaches near the ascent.
    EXPECT_GT(ink.bottom, cell.top + tm.tmAscent);
    EXPECT_LT(ink.top, cell.top + tm.tmInternalLeading + 2);
    for (int y = 0; y < d.h; ++y)
        for (int x = 0; x < d.w; ++x) ASSERT_NE(d.at(x, y), kRed);

    // Opaque: the whole cell is background or text; nothing outside it changes.
    d.Fill(kWhite);
    SetBkMode(d.dc, OPAQUE);
    ASSERT_TRUE(TextOutA(d.dc, 10, 5, "Hxg", 3));
    EXPECT_EQ(d.Bounds(kWhite), cell);
    int text = 0;
    for (int y = cell.top; y < cell.bottom; ++y)
        for (int x = cell.left; x < cell.right; ++x) {
            ASSERT_TRUE(d.at(x, y) == kRed || d.at(x, y) == kBlack) << x << "," << y;
            text += d.at(x, y) == kBlack;
        }
    EXPECT_GT(text, 10);
}

TEST(TextOutput, MonochromeBitmapGetsExactBits) {
    Mono m(64, 24);
    PatBlt(m.dc, 0, 0, 64, 24, WHITENESS);
    UseFont f(m.dc, Font("Arial", -12));
    SetBkMode(m.dc, TRANSPARENT);
    ASSERT_TRUE(TextOutA(m.dc, 2, 2, "Mix", 3));
    SIZE sz = Extent(m.dc, "Mix");
    int black = 0, outside = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 64; ++x)
            if (!m.Bit(x, y)) {
                ++black;
                outside += x < 2 || x >= 2 + sz.cx || y < 2 || y >= 2 + sz.cy;
            }
    EXPECT_GT(black, 10);
    EXPECT_EQ(outside, 0);
}

TEST(TextOutput, AlignmentPlacesTheCell) {
    Dib32 d(160, 80);
    UseFont f(d.dc, Font("Arial", -14));
    TEXTMETRICA tm = Metrics(d.dc);
    const char* s = "Align";
    SIZE sz = Extent(d.dc, s);
    // Text and background in one colour, so the changed pixels are exactly the cell.
    SetBkMode(d.dc, OPAQUE);
    SetBkColor(d.dc, RGB(255, 0, 0));
    SetTextColor(d.dc, RGB(255, 0, 0));
    const int x = 80, y = 40;
    struct Case {
        UINT align;
        LONG left, top;
    } cases[] = {
        {TA_LEFT | TA_TOP, x, y},
        {TA_RIGHT | TA_TOP, x - sz.cx, y},
        {TA_CENTER | TA_TOP, x - sz.cx / 2, y},
        {TA_LEFT | TA_BOTTOM, x, y - tm.tmHeight},
        {TA_RIGHT | TA_BASELINE, x - sz.cx, y - tm.tmAscent},
        {TA_CENTER | TA_BASELINE, x - sz.cx / 2, y - tm.tmAscent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.align);
        d.Fill(kWhite);
        SetTextAlign(d.dc, c.align);
        ASSERT_TRUE(TextOutA(d.dc, x, y, s, 5));
        EXPECT_EQ(d.Bounds(kWhite), (RECT{c.left, c.top, c.left + sz.cx, c.top + tm.tmHeight}));
    }

    // TA_UPDATECP draws at the current position and moves it past the text.
    d.Fill(kWhite);
    SetTextAlign(d.dc, TA_UPDATECP);
    MoveToEx(d.dc, 5, 6, nullptr);
    ASSERT_TRUE(TextOutA(d.dc, 100, 100, "Al", 2));
    ASSERT_TRUE(TextOutA(d.dc, 100, 100, "ign", 3));
    POINT cp{};
    GetCurrentPositionEx(d.dc, &cp);
    LONG w = Extent(d.dc, "Al").cx + Extent(d.dc, "ign").cx;
    EXPECT_EQ(cp.x, 5 + w);
    EXPECT_EQ(cp.y, 6);
    EXPECT_EQ(d.Bounds(kWhite), (RECT{5, 6, 5 + w, 6 + tm.tmHeight}));
}

TEST(TextOutput, ExtTextOutOpaqueAndClippedRectangles) {
    Dib32 d(120, 40);
    UseFont f(d.dc, Font("Arial", -16));
    SetBkMode(d.dc, TRANSPARENT);
    SetBkColor(d.dc, RGB(255, 0, 0));
    const char* s = "WWWWWW";
    SIZE sz = Extent(d.dc, s);
    const RECT rc{20, 8, 20 + sz.cx / 2, 30};

    // Clipped: nothing is drawn outside the rectangle.
    d.Fill(kWhite);
    ASSERT_TRUE(ExtTextOutA(d.dc, 10, 4, ETO_CLIPPED, &rc, s, 6, nullptr));
    RECT ink = d.Bounds(kWhite);
    EXPECT_GE(ink.left, rc.left);
    EXPECT_GE(ink.top, rc.top);
    EXPECT_LE(ink.right, rc.right);
    EXPECT_LE(ink.bottom, rc.bottom);
    EXPECT_LT(ink.left, ink.right);

    // Unclipped, the same text reaches beyond it.
    d.Fill(kWhite);
    ASSERT_TRUE(ExtTextOutA(d.dc, 10, 4, 0, &rc, s, 6, nullptr));
    EXPECT_GT(d.Bounds(kWhite).right, rc.right);

    // Opaque and clipped: the rectangle is filled whatever the background mode.
    d.Fill(kWhite);
    ASSERT_TRUE(ExtTextOutA(d.dc, 10, 4, ETO_OPAQUE | ETO_CLIPPED, &rc, s, 6, nullptr));
    EXPECT_EQ(d.Bounds(kWhite), rc);
    EXPECT_EQ(d.at(rc.right - 1, rc.bottom - 1), kRed);

    // An opaque rectangle with no text just fills.
    d.Fill(kWhite);
    ASSERT_TRUE(ExtTextOutA(d.dc, 0, 0, ETO_OPAQUE, &rc, nullptr, 0, nullptr));
    EXPECT_EQ(d.Bounds(kWhite), rc);

    // lpDx places each character: all at one spot draws no wider than one glyph.
    d.Fill(kWhite);
    INT dx[6] = {0, 0, 0, 0, 0, 0};
    ASSERT_TRUE(ExtTextOutA(d.dc, 10, 4, 0, nullptr, s, 6, dx));
    INT wW = 0;
    GetCharWidth32A(d.dc, 'W', 'W', &wW);
    EXPECT_LE(d.Bounds(kWhite).right, 10 + wW + 1);
}

TEST(TextOutput, UnderlineAndStrikeOutDrawFullRows) {
    Dib32 d(100, 30);
    SetBkMode(d.dc, TRANSPARENT);
    const char* s = "a b";
    auto fullRows = [&](LONG left, LONG width) {
        int rows = 0;
        for (int y = 0; y < d.h; ++y) {
            bool full = true;
            for (int x = left; x < left + width; ++x) full = full && d.at(x, y) == kBlack;
            rows += full;
        }
        return rows;
    };
    struct Case {
        BYTE underline, strike;
        int rows;
    } cases[] = {{0, 0, 0}, {1, 0, 1}, {0, 1, 1}, {1, 1, 2}};
    for (const auto& c : cases) {
        HFONT font =
            CreateFontA(-13, 0, 0, 0, FW_NORMAL, 0, c.underline, c.strike, 0, 0, 0, 0, 0, "Arial");
        UseFont f(d.dc, font);
        d.Fill(kWhite);
        ASSERT_TRUE(TextOutA(d.dc, 4, 4, s, 3));
        EXPECT_EQ(fullRows(4, Extent(d.dc, s).cx) > 0, c.rows > 0);
        EXPECT_GE(fullRows(4, Extent(d.dc, s).cx), c.rows);
    }
}

TEST(TextOutput, CharacterExtraAndJustificationWiden) {
    Dib32 d(8, 8);
    UseFont f(d.dc, Font("Arial", -13));
    const std::string s = "a b c";
    LONG plain = Extent(d.dc, s).cx;
    EXPECT_EQ(SetTextCharacterExtra(d.dc, 2), 0);
    EXPECT_EQ(GetTextCharacterExtra(d.dc), 2);
    EXPECT_EQ(Extent(d.dc, s).cx, plain + 2 * 5);
    SetTextCharacterExtra(d.dc, 0);
    ASSERT_TRUE(SetTextJustification(d.dc, 11, 2));
    EXPECT_EQ(Extent(d.dc, s).cx, plain + 11);
    ASSERT_TRUE(SetTextJustification(d.dc, 0, 0));
    EXPECT_EQ(Extent(d.dc, s).cx, plain);
}

TEST(TextOutput, RepeatedTextIsDrawnAsFirstWhateverFontsCameBetween) {
    // Glyphs are kept per face, size and character: a size or face drawn after another must
    // not be given the other's glyphs, and what is drawn again matches the first drawing.
    struct Case {
        const char* face;
        int height;
    };
    const Case cases[] = {{"Arial", -16}, {"Arial", -11}, {"Courier New", -11}, {"Arial", -16}};
    std::vector<std::vector<uint32_t>> drawn;
    std::vector<RECT> ink;
    for (const Case& c : cases) {
        Dib32 d(80, 24);
        d.Fill(kWhite);
        UseFont f(d.dc, Font(c.face, c.height));
        ASSERT_TRUE(TextOutA(d.dc, 2, 2, "Agw%", 4));
        drawn.emplace_back(d.bits, d.bits + d.w * d.h);
        ink.push_back(d.Bounds(kWhite));
    }
    EXPECT_EQ(drawn[3], drawn[0]);
    EXPECT_LT(ink[1].bottom - ink[1].top, ink[0].bottom - ink[0].top);
    EXPECT_NE(drawn[2], drawn[1]);
}

TEST(TextOutput, ARectangularClipDrawsWhatAnyOtherClipShapeDraws) {
    // Text through a one-rectangle clip is painted glyph by glyph; through any other clip
    // shape it goes through a coverage mask. Both must give the same pixels, with underline,
    // a clipping rectangle cutting through glyphs and a non-zero viewport origin.
    std::vector<uint32_t> drawn[2];
    for (bool complexClip : {false, true}) {
        Dib32 d(90, 40);
        d.Fill(kWhite);
        UseFont f(d.dc, Font("Arial", -13, FW_NORMAL, 0, true));
        SetViewportOrgEx(d.dc, 3, 2, nullptr);
        HRGN clip = CreateRectRgn(0, 0, 90, 30);
        if (complexClip) {
            HRGN speck = CreateRectRgn(0, 36, 1, 37);  // far from the text
            CombineRgn(clip, clip, speck, RGN_OR);
            DeleteObject(speck);
        }
        SelectClipRgn(d.dc, clip);
        DeleteObject(clip);
        SetBkMode(d.dc, TRANSPARENT);
        SetTextColor(d.dc, RGB(200, 0, 0));
        RECT rc{5, 4, 61, 14};  // cuts through the glyphs
        ASSERT_TRUE(ExtTextOutA(d.dc, 1, 1, ETO_CLIPPED, &rc, "Wig Qy_j", 8, nullptr));
        ASSERT_TRUE(TextOutA(d.dc, 1, 15, "Wig Qy_j", 8));
        drawn[complexClip].assign(d.bits, d.bits + d.w * d.h);
    }
    EXPECT_EQ(drawn[0], drawn[1]);
    EXPECT_GT(std::count(drawn[0].begin(), drawn[0].end(), 0x00C80000u), 40);
}

TEST(TextOutput, WideAndPlainStoresPaintTheSamePixels) {
    // Glyph rows are stored with masked vector stores where the processor has them. Glyphs
    // hanging over every edge of the bitmap (its last row included) and cut by a clipping
    // rectangle must come out as the plain loop paints them.
    std::vector<uint32_t> drawn[2];
    for (bool wide : {true, false}) {
        zel::gdi::AllowWideStores(wide);
        Dib32 d(37, 19);
        d.Fill(kWhite);
        UseFont f(d.dc, Font("Arial", -15));
        SetBkMode(d.dc, TRANSPARENT);
        SetTextColor(d.dc, RGB(0, 0, 200));
        ASSERT_TRUE(TextOutA(d.dc, -4, -5, "WMgj", 4));
        ASSERT_TRUE(TextOutA(d.dc, 20, 9, "QyW", 3));
        RECT rc{3, 6, 17, 12};
        ASSERT_TRUE(ExtTextOutA(d.dc, 1, 3, ETO_CLIPPED, &rc, "Wide", 4, nullptr));
        drawn[wide].assign(d.bits, d.bits + d.w * d.h);
    }
    zel::gdi::AllowWideStores(true);
    EXPECT_EQ(drawn[1], drawn[0]);
    EXPECT_GT(std::count(drawn[0].begin(), drawn[0].end(), 0x000000C8u), 40);
    EXPECT_EQ(size_t(std::count(drawn[0].begin(), drawn[0].end(), 0x000000C8u)) +
                  size_t(std::count(drawn[0].begin(), drawn[0].end(), kWhite)),
              drawn[0].size());
}

TEST(TextOutput, CachedGlyphsTakeEachDCsColoursAndModes) {
    // Two DCs share the font's cached glyphs but not their colours or background modes:
    // drawing in one between two drawings in the other changes neither.
    Dib32 a(60, 20), b(60, 20);
    a.Fill(kWhite);
    b.Fill(kWhite);
    UseFont fa(a.dc, Font("Arial", -13)), fb(b.dc, Font("Arial", -13));
    SetTextColor(a.dc, RGB(255, 0, 0));
    SetBkColor(a.dc, RGB(0, 0, 255));
    SetTextColor(b.dc, RGB(0, 255, 0));
    SetBkMode(b.dc, TRANSPARENT);
    ASSERT_TRUE(TextOutA(a.dc, 1, 1, "Cache", 5));
    std::vector<uint32_t> first(a.bits, a.bits + a.w * a.h);
    ASSERT_TRUE(TextOutA(b.dc, 1, 1, "Cache", 5));
    a.Fill(kWhite);
    ASSERT_TRUE(TextOutA(a.dc, 1, 1, "Cache", 5));
    EXPECT_EQ(std::vector<uint32_t>(a.bits, a.bits + a.w * a.h), first);
    auto count = [](const Dib32& d, uint32_t v) {
        return std::count(d.bits, d.bits + d.w * d.h, v);
    };
    EXPECT_GT(count(a, kRed), 20);
    EXPECT_GT(count(a, 0x0000FF), 100);
    EXPECT_EQ(count(b, kRed) + count(b, 0x0000FF), 0);
    EXPECT_EQ(count(b, 0x00FF00), count(a, kRed));  // same glyphs, only the colour differs
    EXPECT_EQ(count(b, 0x00FF00) + count(b, kWhite), b.w * b.h);
}

TEST(TextOutput, NoObjectsLeak) {
    size_t base = zel::gdi::LiveObjectCount();
    {
        Dib32 d(40, 20);
        for (int i = 0; i < 5; ++i) {
            UseFont f(d.dc, Font(i % 2 ? "Arial" : "Courier New", -10 - i, FW_BOLD * (i % 2)));
            TextOutA(d.dc, 0, 0, "leak", 4);
        }
        // Deleting a selected font defers until it is deselected.
        HFONT font = Font("Arial", -12);
        HGDIOBJ old = SelectObject(d.dc, font);
        DeleteObject(font);
        EXPECT_TRUE(TextOutA(d.dc, 0, 0, "x", 1));
        SelectObject(d.dc, old);
    }
    EXPECT_EQ(zel::gdi::LiveObjectCount(), base);
}

}  // namespace
