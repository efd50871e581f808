// Display spots and text: values and ranges, level meters, slide shows, text fitting and
// justified lines, and the skin fonts with the control library's profile overrides.
#include "holder_fixture.h"

using namespace skintest;

namespace {

using Notes = std::vector<std::pair<WORD, UINT>>;

// Drives a text spot through SetRange, SetText and SetValue in turn. Order matters: the text set
// first is what the value change must wipe, and the value left at 100 is what the narrower range
// must pull down.
TEST_F(HolderTest, ValuesClampEmptyTheTextAndRedrawOnlyOnChange) {
    CVTextSpot* text = nullptr;
    ASSERT_TRUE(Create([&](TestBar& bar) {
        text = new CVTextSpot(120, 10, 10, 50, 20, 0);
        bar.AddSpot(text);
    }));
    text->SetRange(&bar_, 0, 100);
    text->SetText(&bar_, "12 dB", TRUE);
    // SetValue returns the value held before the call, 0, not the new one. 250 lies above the
    // range, so 100 is stored.
    EXPECT_EQ(text->SetValue(&bar_, 250, TRUE), 0);
    EXPECT_EQ(text->GetValue(), 100);
    EXPECT_EQ(text->GetText(), "");
    auto pending = [&] {
        RECT rc;
        return GetUpdateRect(bar_.m_hWnd, &rc, FALSE) != FALSE;
    };
    // Paints off everything the calls above invalidated. Without this the check that an unchanged
    // range causes no redraw would find their leftover update region.
    PumpUntilIdle();
    bar_.UpdateWindow();
    text->SetRange(&bar_, 0, 100);
    EXPECT_FALSE(pending());
    // The held 100 no longer fits, so it becomes 50, and that change of value invalidates the
    // window.
    text->SetRange(&bar_, 0, 50);
    EXPECT_TRUE(pending());
    EXPECT_EQ(text->GetValue(), 50);
    // The edges belong to the spot.
    EXPECT_TRUE(text->ContainsPoint(CPoint(60, 30)));
    // The spot starts at x 10 and is 50 wide, so 60 is still inside and 61 is the first column
    // out.
    EXPECT_FALSE(text->ContainsPoint(CPoint(61, 30)));
}

// Compares a 17-cell meter with one whose range has no span. Both are laid out first, then values
// are set and the lit cells counted.
TEST_F(HolderTest, MetersLightCellsInProportionAndNothingForAnEmptyRange) {
    static const WORD on[17] = {kLedOn, kLedOn, kLedOn, kLedOn, kLedOn, kLedOn,
                                kLedOn, kLedOn, kLedOn, kLedOn, kLedOn, kLedOn,
                                kLedOn, kLedOn, kLedOn, kLedOn, kLedOn};
    static const WORD off[17] = {kLedOff, kLedOff, kLedOff, kLedOff, kLedOff, kLedOff,
                                 kLedOff, kLedOff, kLedOff, kLedOff, kLedOff, kLedOff,
                                 kLedOff, kLedOff, kLedOff, kLedOff, kLedOff};
    CVHorzVu* meter = nullptr;
    CVVu* empty = nullptr;
    ASSERT_TRUE(Create([&](TestBar& bar) {
        meter = new CVHorzVu(121, 10, 10, 0, 0, 0);
        bar.AddSpot(meter);
        empty = new CVVu(122, 10, 25, 4, 6, 0);
        bar.AddSpot(empty);
    }));
    // The cell size fixes the meter's width, which the constructor was given as 0: 17 cells of 4
    // pixels make 68.
    SIZE cell{4, 6};
    meter->CreateSegments(&bar_, 0, 0x7FFF, 17, on, off, &cell);
    empty->CreateSegments(&bar_, 0, 0, 3, on, off);
    EXPECT_EQ(meter->m_width, 68);
    // Adds up the segment states, which gives the number of lit cells because a lit one has state
    // 1 and a dark one 0.
    auto lit = [&](CVVu* vu) {
        int n = 0;
        for (int i = 0; i < vu->m_segments.GetSize(); ++i) n += vu->m_segments[i]->m_state;
        return n;
    };
    struct Case {
        LONG value;
        // A part cell counts as a whole one. 0x4000 of 0x7FFF is 8.5 cells out of 17, so 9 light,
        // and even 1 lights the first. 0x10000 is over the top of the range and lights no more
        // than 17.
        int lit;
    } cases[] = {{0, 0}, {1, 1}, {0x4000, 9}, {0x7FFE, 17}, {0x7FFF, 17}, {0x10000, 17}};
    for (const auto& c : cases) {
        meter->SetValue(&bar_, c.value, TRUE);
        EXPECT_EQ(lit(meter), c.lit) << c.value;
    }
    // Cells are 4 wide from x 10, so the pixels read next fall in columns 10 to 13 and 14 to 17.
    meter->SetValue(&bar_, 1, TRUE);
    EXPECT_EQ(Shown(11, 11), kRed);    // the first cell
    EXPECT_EQ(Shown(15, 11), kBlack);  // the second
    // With minimum and maximum both 0 there is no proportion to take, so even a value above the
    // range leaves the cells dark.
    empty->SetValue(&bar_, 5, TRUE);
    EXPECT_EQ(lit(empty), 0);
}

TEST_F(HolderTest, SlideShowsStepThroughFramesAndMoveToTheirTarget) {
    CVSlideShow* show = nullptr;
    ASSERT_TRUE(Create([&](TestBar& bar) {
        show = new CVSlideShow(123, 10, 10, 0, 0, 0);
        for (WORD id : {kRound, kRoundPressed, kLatched}) EXPECT_TRUE(show->AddFrame(id));
        // An id that can't be added is refused and takes up no frame number, so the highest frame
        // stays 2.
        EXPECT_FALSE(show->AddFrame(WORD(999)));
        bar.AddSpot(show);
    }));
    EXPECT_EQ(show->m_max, 2);
    EXPECT_EQ(show->m_width, 20);
    // After the last frame the show jumps to m_loopFrame. From 0, four ticks give 1, 2, 0, 1 for
    // loop 0 and 1, 2, 1, 2 for loop 1. Loop 5 is beyond the last frame and acts like 0.
    for (LONG loop : {0, 5, 1}) {
        show->m_loopFrame = loop;
        // The qualified name reaches the base's one-argument setter, which rewinds the show
        // without being given the holder.
        show->ValueHolder::SetValue(0);
        std::vector<LONG> frames;
        for (int i = 0; i < 4; ++i) {
            show->OnTick(&bar_);
            frames.push_back(show->GetValue());
        }
        EXPECT_EQ(frames, (std::vector<LONG>{1, 2, loop == 1 ? 1 : 0, loop == 1 ? 2 : 1})) << loop;
    }
    EXPECT_EQ(Shown(15, 20), kWhite);  // frame 2
    // Drops the notes of the frame ticks so that the list below holds only the two moving ticks.
    bar_.Taken();
    // The first step goes from 10 to 14. The second would reach 18, so it is cut short to land on
    // 17 exactly.
    show->m_targetX = 17;
    show->m_stepX = 4;
    show->OnTick(&bar_);
    show->OnTick(&bar_);
    EXPECT_EQ(show->m_x, 17);
    EXPECT_EQ(bar_.Taken(), (Notes{{123, 9}, {123, 6}, {123, 9}}));
}

// A memory DC with the stock system font.
struct TextDC {
    Canvas canvas{200, 60, kWhite};
    TextDC() { SelectObject(canvas.dc, GetStockObject(SYSTEM_FONT)); }
    // Measures in the same DC and font that FitSpotText is given, so the expected and the actual
    // widths can be compared to the pixel.
    int Width(const CString& s) const {
        SIZE size{};
        GetTextExtentPoint32A(canvas.dc, s, s.GetLength(), &size);
        return size.cx;
    }
};

// Text is left whole only when it is narrower than the width; at exactly the width it is already
// shortened. The ellipsis is the least that remains of a non-empty text, even at width 0.
TEST(SpotText, FittingShortensWithAnEllipsisWithinTheWidth) {
    TextDC t;
    CString text = "Recording level";
    int full = t.Width(text);
    struct Case {
        const char* what;
        CString text;
        int width;
        CString expected;  // empty: shortened, checked below
    } cases[] = {
        {"narrower than the width", text, full + 1, text},
        {"exactly as wide", text, full, ""},
        {"half as wide", text, full / 2, ""},
        {"no room for a character", text, 0, "..."},
        {"empty text", "", 0, ""},
    };
    for (const auto& c : cases) {
        CString shown = FitSpotText(t.canvas.dc, c.text, c.width);
        // An empty expectation has two meanings, told apart by the input: empty text must stay
        // empty, while other text goes on to the checks for a shortened result.
        if (!c.expected.IsEmpty() || c.text.IsEmpty()) {
            EXPECT_EQ(shown, c.expected) << c.what;
            continue;
        }
        EXPECT_EQ(shown.Right(3), "...") << c.what;
        EXPECT_LE(t.Width(shown), c.width) << c.what;
        CString kept = shown.Left(shown.GetLength() - 3);
        EXPECT_EQ(text.Left(kept.GetLength()), kept) << c.what;
        // One more character would not have fitted, which proves that the longest possible
        // beginning was kept.
        EXPECT_GT(t.Width(text.Left(kept.GetLength() + 1) + "..."), c.width) << c.what;
    }
}

TEST_F(HolderTest, JustifiedTextFillsEveryLineButTheLast) {
    CVTextSpot* text = nullptr;
    ASSERT_TRUE(Create([&](TestBar& bar) {
        text = new CVTextSpot(124, 0, 0, 110, 40, SPOT_TEXT_JUSTIFIED | SPOT_TEXT_CLIP);
        text->SetTextFormat(SPOT_FONT_SYSTEM, RGB(0, 0, 0));
        bar.AddSpot(text);
    }));
    text->SetText(&bar_, "a b c d e f g h i j k l m n o p q r s t", TRUE);
    Shown(0, 0);
    TEXTMETRICA tm{};
    HDC dc = GetDC(bar_.m_hWnd);
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    GetTextMetricsA(dc, &tm);
    ReleaseDC(bar_.m_hWnd, dc);
    // The rightmost dark pixel of a line's band.
    auto rightmost = [&](int top) {
        // Stays -1 when the band has no dark pixel. The scan covers 120 columns, wider than the
        // 110 of the spot, so text running over the right edge would be noticed.
        int right = -1;
        for (int y = top; y < top + tm.tmHeight && y < 40; ++y)
            for (int x = 0; x < 120; ++x)
                if (PixelAt(bar_.m_hWnd, x, y) == kBlack) right = std::max(right, x);
        return right;
    };
    int first = rightmost(0), second = rightmost(int(tm.tmHeight));
    // The last glyph need not touch the edge, so one widest character of slack is allowed. The
    // second line is only required to exist, which shows that the text wrapped.
    EXPECT_GE(first, 110 - tm.tmMaxCharWidth);
    EXPECT_GT(second, 0);
    EXPECT_LE(first, 110);
}

TEST(SkinFonts, ProfileOverridesAndDefaults) {
    LOGFONTA system{};
    GetObjectA(GetStockObject(SYSTEM_FONT), sizeof system, &system);
    // The system font's character set is expected only if it is 128; for others the default is 0.
    BYTE defaultCharset = system.lfCharSet == 128 ? 128 : 0;
    auto font = [](int size, LPCSTR name, int style, BYTE family, BOOL pixels) {
        LOGFONTA lf{};
        // GetObject reports the attributes the font was requested with, not the face Windows picks
        // for it, so the names used here need not be installed.
        HFONT f = CreateSkinFont(size, name, style, family, pixels);
        GetObjectA(f, sizeof lf, &lf);
        DeleteObject(f);
        return lf;
    };
    LOGFONTA lf = font(8, "SmallFont", 0, 0, FALSE);
    EXPECT_EQ(lf.lfHeight, -12);
    EXPECT_STREQ(lf.lfFaceName, "SmallFont");
    EXPECT_EQ(lf.lfWeight, FW_NORMAL);
    EXPECT_EQ(lf.lfCharSet, defaultCharset);
    // Heights in pixels are positive, a cell height; the others are negative, a character height.
    // "SmallFont" at 8 becomes 9 here, while 22 for the next face passes unchanged.
    EXPECT_EQ(font(8, "SmallFont", 0, 0, TRUE).lfHeight, 9);
    EXPECT_EQ(font(22, "QOR DOT LCD", 0, 0, TRUE).lfHeight, 22);
    EXPECT_EQ(font(12, "x", 0, 0, FALSE).lfHeight, -16);
    // Style 3 is bold and italic together. Bit 1 is bold and bit 2 italic, so style 2 further down
    // gives italic at normal weight.
    lf = font(7, "x", 3, 0x22, FALSE);
    EXPECT_EQ(lf.lfWeight, FW_BOLD);
    EXPECT_TRUE(lf.lfItalic);
    EXPECT_EQ(lf.lfPitchAndFamily, 0x22);

    // Overrides are looked up by size ("8"), by face name, and under "family" and "charset". They
    // are written only now because the checks above need the defaults.
    WritePrivateProfileStringA("qctl", "8", "-20", "qctl.ini");
    WritePrivateProfileStringA("qctl", "SmallFont", "Helv", "qctl.ini");
    WritePrivateProfileStringA("qctl", "family", "49", "qctl.ini");
    WritePrivateProfileStringA("qctl", "charset", "2", "qctl.ini");
    WritePrivateProfileStringA("qctl", "Long", "An exceedingly long face name beyond thirty-one",
                               "qctl.ini");
    // The profile's height is used as it stands: -20 stays negative although a pixel height was
    // asked for.
    lf = font(8, "SmallFont", 2, 0, TRUE);
    EXPECT_EQ(lf.lfHeight, -20);
    EXPECT_STREQ(lf.lfFaceName, "Helv");
    EXPECT_EQ(lf.lfPitchAndFamily, 49);
    EXPECT_EQ(lf.lfCharSet, 2);
    EXPECT_TRUE(lf.lfItalic);
    EXPECT_EQ(lf.lfWeight, FW_NORMAL);
    EXPECT_EQ(font(8, "SmallFont", 0, 0x22, FALSE).lfPitchAndFamily, 0x22);  // the argument wins
    // A LOGFONT face name holds 32 characters with its terminator, so the long name is cut to 31.
    EXPECT_EQ(std::string(font(9, "Long", 0, 0, FALSE).lfFaceName),
              "An exceedingly long face name b");
}

// Pointer equality shows whether a font is shared. Size, family and face match throughout apart
// from letter case, so the height kind and the style alone must lead to separate fonts.
TEST(SkinFonts, SharedAcrossLetterCaseButNotAcrossHeightKinds) {
    CVFont* a = GetSkinFont(7, "SmallFont", 0, 0x22, FALSE);
    EXPECT_EQ(GetSkinFont(7, "SMALLFONT", 0, 0x22, FALSE), a);
    EXPECT_NE(GetSkinFont(7, "SmallFont", 0, 0x22, TRUE), a);
    EXPECT_NE(GetSkinFont(7, "SmallFont", 1, 0x22, FALSE), a);
    EXPECT_NE(HFONT(*a), nullptr);
}

}  // namespace
