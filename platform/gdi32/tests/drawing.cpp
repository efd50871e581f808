// Lines, shapes and fills: pixel positions, end pixels, XOR drawing, pen styles, brushes.
#include <algorithm>
#include <vector>

#include "gdi_fixture.h"

namespace {

// Draws lines, shapes and fills on small surfaces and compares the resulting pixels with exact
// positions and colours. Most tests follow one path: fill a Dib32 with a known background, select
// pens, brushes, modes or clips into its DC, draw, then read pixels through at, bits or Bounds.
// Colours go in as COLORREF, with red in the low byte, but are read back as 0x00RRGGBB, so the two
// notations differ in byte order. Pens and brushes that a test creates and selects are replaced by
// stock objects, or by the earlier selection, before they are deleted.
constexpr uint32_t kWhite = 0x00FFFFFF;

TEST(Lines, LastPixelIsExcludedInEveryOctant) {
    struct Case {
        int dx, dy;
    } cases[] = {{7, 2}, {2, 7}, {-2, 7}, {-7, 2}, {-7, -2}, {-2, -7}, {2, -7},  {7, -2},
                 {6, 0}, {0, 6}, {-6, 0}, {0, -6}, {5, 5},   {-5, 5},  {-5, -5}, {5, -5}};
    for (const Case& c : cases) {
        // Starting from the centre of a 21x21 surface, offsets of up to 7 stay inside in each
        // direction, so no pixel is lost to clipping.
        Dib32 d(21, 21);
        d.Fill(kWhite);
        MoveToEx(d.dc, 10, 10, nullptr);
        LineTo(d.dc, 10 + c.dx, 10 + c.dy);
        int count = 0;
        // A line has one pixel for each step along its longer axis. For (7, 2) that is 7: the
        // start is included and the end left out.
        for (int i = 0; i < 21 * 21; ++i) count += d.bits[i] != kWhite;
        EXPECT_EQ(count, std::max(std::abs(c.dx), std::abs(c.dy))) << c.dx << "," << c.dy;
        EXPECT_EQ(d.at(10, 10), 0u) << c.dx << "," << c.dy;
        EXPECT_EQ(d.at(10 + c.dx, 10 + c.dy), kWhite) << c.dx << "," << c.dy;
        POINT cur;
        GetCurrentPositionEx(d.dc, &cur);
        // The current position moves to the end point although that pixel is not drawn, so a
        // following LineTo begins there and joins without a gap.
        EXPECT_EQ(cur.x, 10 + c.dx);
    }
}

TEST(Lines, CopyPenLinesCoverThePixelsOfEveryOtherMode) {
    // R2_COPYPEN lines have a path of their own, and one more where nothing but the surface's
    // edges clips; R2_MERGEPEN on black must mark the same pixels, in every octant, with and
    // without a clip rectangle and from far outside the surface.
    struct Case {
        POINT a, b;
    } cases[] = {{{2, 3}, {37, 11}},   {{3, 2}, {11, 37}},    {{37, 3}, {1, 20}},
                 {{30, 38}, {25, 1}},  {{-50, -7}, {90, 40}}, {{39, 39}, {0, 0}},
                 {{5, 100}, {34, -80}}, {{-9, 20}, {60, 20}}, {{20, -9}, {20, 60}},
                 // Exact ties with the minor axis running backwards.
                 {{3, 20}, {23, 11}},   {{20, 3}, {11, 23}}};
    // The last two cases hit exact halves: from (3, 20) to (23, 11), ten steps in, y is 15.5, and
    // both modes must round it to the same row.
    for (const Case& c : cases) {
        for (bool clipped : {true, false}) {
            std::vector<uint32_t> drawn[2];
            // R2_MERGEPEN combines pen and surface with OR, so on a black surface it leaves the
            // pen colour, just as R2_COPYPEN does. Whole images can therefore be compared.
            for (int mode : {R2_COPYPEN, R2_MERGEPEN}) {
                Dib32 d(40, 40);
                d.Fill(0);
                HPEN pen = CreatePen(PS_SOLID, 0, RGB(255, 0, 0));
                HGDIOBJ old = SelectObject(d.dc, pen);
                SetROP2(d.dc, mode);
                // The right and bottom edges are excluded, so columns 4 to 32 and rows 6 to 34
                // remain.
                if (clipped) IntersectClipRect(d.dc, 4, 6, 33, 35);
                MoveToEx(d.dc, c.a.x, c.a.y, nullptr);
                LineTo(d.dc, c.b.x, c.b.y);
                drawn[mode == R2_MERGEPEN].assign(d.bits, d.bits + 40 * 40);
                SelectObject(d.dc, old);
                DeleteObject(pen);
            }
            EXPECT_EQ(drawn[0], drawn[1]) << c.a.x << "," << c.a.y << " to " << c.b.x << ","
                                          << c.b.y << (clipped ? " clipped" : "");
            // Two blank surfaces would also be equal, so at least one pixel must have been drawn.
            EXPECT_NE(std::count(drawn[0].begin(), drawn[0].end(), 0u), 40 * 40);
        }
    }
}

TEST(Lines, XorDrawingTwiceRestoresThePicture) {
    Dib32 d(40, 30);
    // The unsigned multiplication wraps by definition and scatters the values, so neighbouring
    // pixels differ and a pixel that is not restored shows up.
    for (int i = 0; i < 40 * 30; ++i) d.bits[i] = uint32_t(i * 2654435761u) & 0xFFFFFF;
    std::vector<uint32_t> before(d.bits, d.bits + 40 * 30);
    HPEN thin = CreatePen(PS_SOLID, 0, RGB(200, 30, 90));
    HPEN wide = CreatePen(PS_SOLID, 5, RGB(10, 130, 250));
    HBRUSH brush = CreateSolidBrush(RGB(77, 88, 99));
    SelectObject(d.dc, brush);
    // Both modes undo themselves: XOR with the same pen twice cancels, and so does inverting
    // twice. This holds where shapes overlap, provided both passes touch the same pixels.
    for (int mode : {R2_XORPEN, R2_NOT}) {
        SetROP2(d.dc, mode);
        for (HPEN pen : {thin, wide}) {
            SelectObject(d.dc, pen);
            for (int pass = 0; pass < 2; ++pass) {
                const POINT pts[] = {{2, 2}, {37, 9}, {20, 27}, {3, 20}};
                Polyline(d.dc, pts, 4);
                // The selected brush fills the shapes in the same raster mode as the outline, so
                // the interiors must be restored too.
                Rectangle(d.dc, 5, 5, 30, 20);
                Ellipse(d.dc, 8, 3, 35, 28);
            }
            ASSERT_TRUE(std::equal(before.begin(), before.end(), d.bits)) << "mode " << mode;
        }
    }
    SelectObject(d.dc, GetStockObject(BLACK_PEN));
    SelectObject(d.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(thin);
    DeleteObject(wide);
    DeleteObject(brush);
}

TEST(Lines, CosmeticDotPenAlternatesAndHonoursBackgroundMode) {
    Dib32 d(12, 2);
    // Grey differs from both the black pen and the white background colour, so painted gaps can be
    // told from untouched ones.
    d.Fill(0x00808080);
    HPEN pen = CreatePen(PS_DOT, 0, RGB(0, 0, 0));
    SelectObject(d.dc, pen);
    SetBkColor(d.dc, RGB(255, 255, 255));
    MoveToEx(d.dc, 0, 0, nullptr);
    LineTo(d.dc, 12, 0);
    // Row 0 was drawn with the default opaque mode, which paints the gaps white. Row 1 must leave
    // them grey, with the dots in the same places because the pattern restarts at MoveToEx.
    SetBkMode(d.dc, TRANSPARENT);
    MoveToEx(d.dc, 0, 1, nullptr);
    LineTo(d.dc, 12, 1);
    // Three on, three off.
    const uint32_t opaque[12] = {0, 0, 0, kWhite, kWhite, kWhite, 0, 0, 0, kWhite, kWhite, kWhite};
    for (int x = 0; x < 12; ++x) {
        EXPECT_EQ(d.at(x, 0), opaque[x]) << x;
        EXPECT_EQ(d.at(x, 1), opaque[x] == 0 ? 0u : 0x00808080u) << x;
    }
    SelectObject(d.dc, GetStockObject(BLACK_PEN));
    DeleteObject(pen);
}

TEST(Shapes, PixelBoundsOfRectangleAndEllipse) {
    struct Case {
        const char* name;
        HGDIOBJ pen;
        bool ellipse;
        RECT expect;
    } cases[] = {
        {"rectangle", GetStockObject(BLACK_PEN), false, {2, 3, 10, 8}},
        {"ellipse", GetStockObject(BLACK_PEN), true, {2, 3, 10, 8}},
        {"rectangle without pen", GetStockObject(NULL_PEN), false, {2, 3, 9, 7}},
        {"ellipse without pen", GetStockObject(NULL_PEN), true, {2, 3, 9, 7}},
    };
    // Right and bottom are one past the last pixel drawn. With a pen the shape covers columns 2 to
    // 9 and rows 3 to 7; without one it loses the last column and row, giving 9 and 7.
    for (const Case& c : cases) {
        Dib32 d(16, 12);
        d.Fill(kWhite);
        SelectObject(d.dc, c.pen);
        SelectObject(d.dc, GetStockObject(BLACK_BRUSH));
        if (c.ellipse)
            Ellipse(d.dc, 2, 3, 10, 8);
        else
            Rectangle(d.dc, 2, 3, 10, 8);
        RECT b = d.Bounds(kWhite);
        EXPECT_EQ(b.left, c.expect.left) << c.name;
        EXPECT_EQ(b.top, c.expect.top) << c.name;
        EXPECT_EQ(b.right, c.expect.right) << c.name;
        EXPECT_EQ(b.bottom, c.expect.bottom) << c.name;
    }
}

TEST(Shapes, RectangleOutlineIsPenAndInsideIsBrush) {
    Dib32 d(10, 10);
    d.Fill(0);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
    SelectObject(d.dc, pen);
    SelectObject(d.dc, brush);
    // The box covers pixels 1 to 5 both ways: the one-pixel outline lies on 1 and 5, the brush
    // fills 2 to 4, and 6 is outside.
    Rectangle(d.dc, 1, 1, 6, 6);
    EXPECT_EQ(d.at(1, 1), 0x00FF0000u);
    EXPECT_EQ(d.at(5, 3), 0x00FF0000u);
    EXPECT_EQ(d.at(3, 5), 0x00FF0000u);
    EXPECT_EQ(d.at(2, 2), 0x000000FFu);
    EXPECT_EQ(d.at(4, 4), 0x000000FFu);
    EXPECT_EQ(d.at(6, 6), 0u);
    SelectObject(d.dc, GetStockObject(BLACK_PEN));
    SelectObject(d.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(pen);
    DeleteObject(brush);
}

TEST(Shapes, PolygonFillModes) {
    // Two nested squares wound the same way: ALTERNATE leaves the inner one empty.
    const POINT pts[] = {{0, 0}, {12, 0}, {12, 12}, {0, 12}, {4, 4}, {8, 4}, {8, 8}, {4, 8}};
    const INT counts[] = {4, 4};
    for (int mode : {ALTERNATE, WINDING}) {
        Dib32 d(14, 14);
        d.Fill(kWhite);
        // Without a pen only the fill is drawn, so the pixels show the fill rule alone.
        SelectObject(d.dc, GetStockObject(NULL_PEN));
        SelectObject(d.dc, GetStockObject(BLACK_BRUSH));
        SetPolyFillMode(d.dc, mode);
        ASSERT_TRUE(PolyPolygon(d.dc, pts, counts, 2));
        EXPECT_EQ(d.at(1, 1), 0u);
        EXPECT_EQ(d.at(11, 11), 0u);
        EXPECT_EQ(d.at(12, 12), kWhite);
        // A ray from the inner square crosses two edges. The even count leaves it empty under
        // ALTERNATE, while both edges wind the same way, which gives 2, and WINDING fills anything
        // other than 0.
        EXPECT_EQ(d.at(6, 6), mode == WINDING ? 0u : kWhite) << mode;
    }
    // A triangle: pixel centres inside are filled.
    Dib32 t(10, 10);
    t.Fill(kWhite);
    SelectObject(t.dc, GetStockObject(NULL_PEN));
    SelectObject(t.dc, GetStockObject(BLACK_BRUSH));
    // The slanted side is x + y = 8, tested at pixel centres. Pixel (6, 0) has 6.5 + 0.5 = 7 and
    // is inside; (4, 4) has 4.5 + 4.5 = 9 and is outside.
    const POINT tri[] = {{0, 0}, {8, 0}, {0, 8}};
    Polygon(t.dc, tri, 3);
    EXPECT_EQ(t.at(0, 0), 0u);
    EXPECT_EQ(t.at(6, 0), 0u);
    EXPECT_EQ(t.at(0, 6), 0u);
    EXPECT_EQ(t.at(7, 1), kWhite);
    EXPECT_EQ(t.at(1, 7), kWhite);
    EXPECT_EQ(t.at(4, 4), kWhite);
}

TEST(Brushes, PatternFollowsTheBrushOrigin) {
    // A colour pattern whose pixel (x, y) encodes its own coordinates.
    Dib32 pat(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) pat.at(x, y) = uint32_t(y * 16 + x);
    HBRUSH brush = CreatePatternBrush(pat.bmp);
    Dib32 d(20, 20);
    SelectObject(d.dc, brush);
    // The origin places the pattern's corner at (3, 5), and the tile repeats in all directions
    // from there.
    SetBrushOrgEx(d.dc, 3, 5, nullptr);
    PatBlt(d.dc, 0, 0, 20, 20, PATCOPY);
    // Adding 16, a multiple of the tile size, keeps the left side of % from going negative. Pixel
    // (0, 0) shows pattern pixel (5, 3), whose value is 3 * 16 + 5 = 53.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(d.at(x, y), uint32_t(((y - 5 + 16) % 8) * 16 + (x - 3 + 16) % 8))
                << x << "," << y;
    SelectObject(d.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(brush);
}

TEST(Brushes, HatchBackgroundDependsOnTheBackgroundMode) {
    HBRUSH brush = CreateHatchBrush(HS_CROSS, RGB(255, 0, 0));
    Dib32 d(8, 8);
    SelectObject(d.dc, brush);
    SetBkColor(d.dc, RGB(0, 255, 0));
    d.Fill(0x000000FF);
    PatBlt(d.dc, 0, 0, 8, 8, PATCOPY);
    int red = 0, green = 0;
    for (int i = 0; i < 64; ++i) red += d.bits[i] == 0x00FF0000, green += d.bits[i] == 0x0000FF00;
    // In opaque mode the background colour fills between the hatch lines, so none of the blue
    // remains.
    EXPECT_EQ(red + green, 64);
    // A row of 8 and a column of 8 share one pixel: 8 + 8 - 1 = 15.
    EXPECT_EQ(red, 15);  // one row and one column of the 8x8 tile
    SetBkMode(d.dc, TRANSPARENT);
    d.Fill(0x000000FF);
    PatBlt(d.dc, 0, 0, 8, 8, PATCOPY);
    int blue = 0;
    for (int i = 0; i < 64; ++i) blue += d.bits[i] == 0x000000FF;
    // In transparent mode the other 64 - 15 = 49 pixels keep the blue they had.
    EXPECT_EQ(blue, 49);
    SelectObject(d.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(brush);
}

TEST(Pixels, SetPixelReturnsTheColourSetAndGetPixelFailsOutside) {
    Dib32 d(4, 4);
    EXPECT_EQ(SetPixel(d.dc, 1, 2, RGB(10, 20, 30)), RGB(10, 20, 30));
    EXPECT_EQ(d.at(1, 2), 0x000A141Eu);
    EXPECT_EQ(GetPixel(d.dc, 1, 2), RGB(10, 20, 30));
    // Valid coordinates run from 0 to 3, so 4 is the first one outside; negative ones fail as
    // well.
    EXPECT_EQ(GetPixel(d.dc, 4, 0), CLR_INVALID);
    EXPECT_EQ(GetPixel(d.dc, -1, 0), CLR_INVALID);
    EXPECT_EQ(SetPixel(d.dc, 0, 4, 0), CLR_INVALID);
    IntersectClipRect(d.dc, 0, 0, 2, 2);
    // (3, 3) is still on the bitmap but outside the clip, and reading it fails in the same way.
    EXPECT_EQ(GetPixel(d.dc, 3, 3), CLR_INVALID);
    // On a monochrome bitmap a colour becomes black or white.
    Mono m(8, 1);
    // The return value is the colour actually stored, not the one asked for: the light colour is
    // nearer to white and the dark one to black.
    EXPECT_EQ(SetPixel(m.dc, 0, 0, RGB(250, 240, 230)), RGB(255, 255, 255));
    EXPECT_EQ(SetPixel(m.dc, 1, 0, RGB(20, 40, 10)), RGB(0, 0, 0));
}

TEST(Fills, FillRectFrameRectInvertRectAndFloodFill) {
    Dib32 d(10, 10);
    d.Fill(kWhite);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    RECT r{2, 2, 8, 8};
    EXPECT_TRUE(FillRect(d.dc, &r, red));
    // The rectangle is half open, so pixels 2 to 7 are filled and 8 is not.
    EXPECT_EQ(d.at(2, 2), 0x00FF0000u);
    EXPECT_EQ(d.at(7, 7), 0x00FF0000u);
    EXPECT_EQ(d.at(8, 8), kWhite);
    EXPECT_TRUE(FrameRect(d.dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))));
    // The frame is one pixel wide and lies inside the rectangle, on columns and rows 2 and 7.
    EXPECT_EQ(d.at(2, 5), 0u);
    EXPECT_EQ(d.at(7, 5), 0u);
    EXPECT_EQ(d.at(3, 3), 0x00FF0000u);
    EXPECT_TRUE(InvertRect(d.dc, &r));
    // Inverting flips each colour bit, which turns red 0xFF0000 into 0x00FFFF.
    EXPECT_EQ(d.at(3, 3), 0x0000FFFFu);
    // Flood the area bounded by the (now white) frame with blue.
    InvertRect(d.dc, &r);
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    SelectObject(d.dc, blue);
    // The second InvertRect has brought back the black frame and the red inside. FLOODFILLBORDER
    // spreads until it meets the given colour, so black stops the blue and the white outside
    // stays.
    EXPECT_TRUE(ExtFloodFill(d.dc, 4, 4, RGB(0, 0, 0), FLOODFILLBORDER));
    EXPECT_EQ(d.at(3, 3), 0x000000FFu);
    EXPECT_EQ(d.at(2, 2), 0u);
    EXPECT_EQ(d.at(0, 0), kWhite);
    // A start point that already has the border colour leaves nothing to fill, and the call
    // reports failure.
    EXPECT_FALSE(ExtFloodFill(d.dc, 2, 2, RGB(0, 0, 0), FLOODFILLBORDER));
    SelectObject(d.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(red);
    DeleteObject(blue);
}

TEST(Fills, WholeRowsThroughAClipFillOnlyTheClippedRows) {
    // Full-width rows are filled as one block of memory; the rows around it stay.
    Dib32 d(300, 4);
    d.Fill(kWhite);
    // Only rows 1 and 2 stay visible, at full width, while the fill asks for all four.
    IntersectClipRect(d.dc, 0, 1, 300, 3);
    HBRUSH brush = CreateSolidBrush(RGB(0x12, 0x34, 0x56));
    RECT all{0, 0, 300, 4};
    ASSERT_TRUE(FillRect(d.dc, &all, brush));
    // FillRect takes the brush as an argument and does not leave it selected, so it can be deleted
    // at once.
    DeleteObject(brush);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 300; ++x)
            ASSERT_EQ(d.at(x, y), (y == 1 || y == 2) ? 0x00123456u : kWhite) << x << "," << y;
}

TEST(Fills, DrawFocusRectTwiceLeavesNoTrace) {
    Dib32 d(10, 10);
    d.Fill(0x00336699);
    RECT r{1, 1, 9, 7};
    // The focus rectangle is drawn with XOR, so the same call a second time removes it.
    DrawFocusRect(d.dc, &r);
    EXPECT_NE(d.Bounds(0x00336699).left, 10);
    DrawFocusRect(d.dc, &r);
    // A left edge of 10, the width of the surface, stands for no pixel differing from the
    // background.
    EXPECT_EQ(d.Bounds(0x00336699).left, 10);
}

}  // namespace

namespace {

TEST(Shapes, ArcPieAndChordStayInTheirQuadrant) {
    // From the right-hand radial counter-clockwise to the top one: the upper-right quarter.
    struct Case {
        const char* name;
        // Arc, Pie and Chord share one signature, so a pointer lets the same coordinates run
        // through all three.
        BOOL (*draw)(HDC, int, int, int, int, int, int, int, int);
        bool filled;
    } cases[] = {{"arc", Arc, false}, {"pie", Pie, true}, {"chord", Chord, true}};
    for (const Case& c : cases) {
        Dib32 d(22, 22);
        d.Fill(0x00FFFFFF);
        SelectObject(d.dc, GetStockObject(BLACK_BRUSH));
        // The first four numbers are the bounding box; then come the points that set the start
        // radial, (21, 10), and the end radial, (10, 0). A new DC sweeps counter-clockwise.
        ASSERT_TRUE(c.draw(d.dc, 0, 0, 21, 21, 21, 10, 10, 0));
        RECT b = d.Bounds(0x00FFFFFF);
        EXPECT_GE(b.left, 9) << c.name;
        EXPECT_LE(b.bottom, 12) << c.name;
        EXPECT_EQ(b.right, 21) << c.name;
        EXPECT_EQ(b.top, 0) << c.name;
        EXPECT_EQ(d.at(15, 5) == 0, c.filled) << c.name;  // inside the quarter
        // (12, 8) is near the centre, on the inner side of the chord, so only the pie covers it.
        // The std::string makes the comparison one of text, not of pointers.
        EXPECT_EQ(d.at(12, 8), c.name == std::string("pie") ? 0u : 0x00FFFFFFu) << c.name;
        // Clockwise sweeps the other three quarters.
        d.Fill(0x00FFFFFF);
        SetArcDirection(d.dc, AD_CLOCKWISE);
        c.draw(d.dc, 0, 0, 21, 21, 21, 10, 10, 0);
        b = d.Bounds(0x00FFFFFF);
        // Reaching column 0 and row 20 shows that the direction alone changed the sweep, since the
        // radials are the same.
        EXPECT_EQ(b.left, 0) << c.name;
        EXPECT_EQ(b.bottom, 21) << c.name;
    }
}

}  // namespace

namespace {

TEST(Lines, UserStyleAndAlternatePens) {
    LOGBRUSH lb{BS_SOLID, RGB(0, 0, 0), 0};
    // With an odd number of runs, pen and gap swap roles on each repeat: 2 on, 1 off, 1 on, then 2
    // off, 1 on, 1 off. That gives ##.#..#. and then starts again.
    const DWORD runs[] = {2, 1, 1};
    struct Case {
        HPEN pen;
        const char* row;  // '#' pen, '.' untouched
    } cases[] = {
        {ExtCreatePen(PS_COSMETIC | PS_USERSTYLE, 1, &lb, 3, runs), "##.#..#.#"},
        {ExtCreatePen(PS_COSMETIC | PS_ALTERNATE, 1, &lb, 0, nullptr), "#.#.#.#.#"},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.pen, nullptr);
        Dib32 d(9, 1);
        d.Fill(0x00FFFFFF);
        // Transparent gaps leave the white background, so black pixels alone mark the pen.
        SetBkMode(d.dc, TRANSPARENT);
        SelectObject(d.dc, c.pen);
        MoveToEx(d.dc, 0, 0, nullptr);
        LineTo(d.dc, 9, 0);
        for (int x = 0; x < 9; ++x)
            EXPECT_EQ(d.at(x, 0) == 0, c.row[x] == '#') << c.row << " at " << x;
        SelectObject(d.dc, GetStockObject(BLACK_PEN));
        DeleteObject(c.pen);
    }
    // Cosmetic pens are one pixel wide and solid-coloured.
    EXPECT_EQ(ExtCreatePen(PS_COSMETIC | PS_SOLID, 2, &lb, 0, nullptr), nullptr);
    // A user style needs at least one run length, so a count of 0 with no array is refused.
    EXPECT_EQ(ExtCreatePen(PS_COSMETIC | PS_USERSTYLE, 1, &lb, 0, nullptr), nullptr);
}

}  // namespace

namespace {

TEST(Text, PaintMaskDrawsCoverageThroughTheClip) {
    Dib32 d(6, 3);
    d.Fill(0);
    // Two rows of four coverage values. 128 and 200 paint the full colour, not a blend, and 10
    // paints nothing.
    const uint8_t mask[2 * 4] = {255, 0, 200, 127, 128, 255, 10, 255};
    // The clip is set before the origin moves, so it covers device columns 0 to 3. The origin then
    // shifts logical x = 0 to device x = 1.
    IntersectClipRect(d.dc, 0, 0, 4, 3);
    SetViewportOrgEx(d.dc, 1, 0, nullptr);
    ASSERT_TRUE(zel::gdi::PaintMask(d.dc, 0, 1, mask, 4, 2, 4, RGB(255, 0, 0)));
    // Mask row 0 lands on y = 1 from x = 1; x = 4 is clipped away.
    EXPECT_EQ(d.at(1, 1), 0x00FF0000u);
    EXPECT_EQ(d.at(2, 1), 0u);
    EXPECT_EQ(d.at(3, 1), 0x00FF0000u);
    EXPECT_EQ(d.at(1, 2), 0x00FF0000u);
    EXPECT_EQ(d.at(3, 2), 0u);
    // The mask has full coverage here, so the clip alone keeps this pixel black.
    EXPECT_EQ(d.at(4, 2), 0u);
    LOGFONTW lf{};
    EXPECT_TRUE(zel::gdi::FontOf(GetCurrentObject(d.dc, OBJ_FONT), &lf));
    // A new DC starts with the system font selected, and FontOf must describe it although no font
    // was chosen.
    EXPECT_EQ(lf.lfFaceName[0], u'S');  // "System"
}

}  // namespace

namespace {

TEST(Lines, PartlyVisibleLinesMatchTheirFullyVisibleSelves) {
    struct Case {
        POINT a, b;
    } cases[] = {
        {{3, 7}, {290, 111}}, {{290, 5}, {4, 280}}, {{150, 299}, {140, 0}}, {{0, 0}, {299, 299}}};
    // The first line passes above the window, at y 49 to 64 where x is 120 to 160, so there the
    // small surface must stay blank. The others cross it.
    for (const Case& c : cases) {
        // The dash pattern must be counted from the real start of the line, not from the point
        // where it enters the surface, or the styled case would be out of phase.
        for (int style : {PS_SOLID, PS_DASHDOT}) {
            Dib32 big(300, 300);
            big.Fill(0x00FFFFFF);
            HPEN pen = CreatePen(style, 0, RGB(0, 0, 0));
            SelectObject(big.dc, pen);
            MoveToEx(big.dc, c.a.x, c.a.y, nullptr);
            LineTo(big.dc, c.b.x, c.b.y);
            // The same line through a 40x40 window at (120, 100).
            Dib32 small(40, 40);
            small.Fill(0x00FFFFFF);
            SelectObject(small.dc, pen);
            // Logical (120, 100) maps to device (0, 0), so the small surface shows that part of
            // the big one.
            SetViewportOrgEx(small.dc, -120, -100, nullptr);
            MoveToEx(small.dc, c.a.x, c.a.y, nullptr);
            LineTo(small.dc, c.b.x, c.b.y);
            for (int y = 0; y < 40; ++y)
                for (int x = 0; x < 40; ++x)
                    ASSERT_EQ(small.at(x, y), big.at(x + 120, y + 100))
                        << c.a.x << "," << c.a.y << " style " << style << " at " << x << "," << y;
            SelectObject(big.dc, GetStockObject(BLACK_PEN));
            SelectObject(small.dc, GetStockObject(BLACK_PEN));
            DeleteObject(pen);
        }
    }
    // A line across the whole coordinate space costs only its visible part.
    Dib32 d(10, 10);
    d.Fill(0x00FFFFFF);
    // Each axis spans 4,000,000,000, more than a signed 32-bit int holds, and stepping through the
    // pixels outside the surface would take billions of rounds.
    MoveToEx(d.dc, -2000000000, -2000000000, nullptr);
    LineTo(d.dc, 2000000000, 2000000000);
    // The line is the exact diagonal, so (5, 5) is on it and (5, 6) just beside it.
    EXPECT_EQ(d.at(5, 5), 0u);
    EXPECT_EQ(d.at(5, 6), 0x00FFFFFFu);
}

}  // namespace

namespace {

TEST(Shapes, HugeShapesCostOnlyTheirVisiblePart) {
    Dib32 d(10, 10);
    d.Fill(0x00FFFFFF);
    SelectObject(d.dc, GetStockObject(BLACK_BRUSH));
    // The limits fit an int but the full width, 2H = 4,000,000,000, does not, so sizes and
    // products inside the drawing code need a wider type.
    const int H = 2000000000;
    EXPECT_TRUE(Ellipse(d.dc, -H, -H, H, H));
    EXPECT_TRUE(Pie(d.dc, -H, -H, H, H, H, 0, 0, -H));
    const POINT tri[] = {{-H, -H}, {H, -H}, {0, H}};
    EXPECT_TRUE(Polygon(d.dc, tri, 3));
    EXPECT_EQ(d.at(5, 5), 0u);
}

}  // namespace

namespace {

TEST(Fills, DrawEdgeSunkenUsesTheClassicColoursAndAdjusts) {
    Dib32 d(6, 6);
    d.Fill(0x00123456);
    RECT r{0, 0, 6, 6};
    // BF_MIDDLE fills the interior, and BF_ADJUST shrinks r by the two edge lines on each side,
    // from 0..6 to 2..4.
    ASSERT_TRUE(DrawEdge(d.dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST | BF_MIDDLE));
    EXPECT_EQ(d.at(0, 2), 0x00808080u);  // outer top-left: shadow
    EXPECT_EQ(d.at(5, 2), 0x00FFFFFFu);  // outer bottom-right: highlight
    EXPECT_EQ(d.at(5, 0), 0x00FFFFFFu);  // the right side owns the top-right corner
    EXPECT_EQ(d.at(1, 2), 0x00000000u);  // inner top-left: dark shadow
    EXPECT_EQ(d.at(4, 2), 0x00C0C0C0u);  // inner bottom-right: light
    EXPECT_EQ(d.at(2, 2), 0x00C0C0C0u);  // the middle: button face
    EXPECT_EQ(r.left, 2);
    EXPECT_EQ(r.right, 4);
}

}  // namespace

namespace {

TEST(Lines, BezierWithStraightControlsIsTheLine) {
    Dib32 a(20, 5), b(20, 5);
    a.Fill(0x00FFFFFF);
    b.Fill(0x00FFFFFF);
    const POINT bez[] = {{1, 2}, {6, 2}, {12, 2}, {18, 2}};
    // One curve needs four points, the start, two controls and the end; each further curve adds
    // three. The count of 3 below is therefore refused.
    ASSERT_TRUE(PolyBezier(a.dc, bez, 4));
    MoveToEx(b.dc, 1, 2, nullptr);
    LineTo(b.dc, 18, 2);
    // All 20 * 5 = 100 pixels are compared, so the end pixel must be treated as LineTo treats it.
    EXPECT_TRUE(std::equal(a.bits, a.bits + 100, b.bits));
    EXPECT_FALSE(PolyBezier(a.dc, bez, 3));
    // A curved one stays inside its control polygon's box and reaches both ends.
    a.Fill(0x00FFFFFF);
    // The controls stand straight above the ends, so the curve leaves and arrives vertically. At
    // its middle y is (4 + 0 + 0 + 4) / 8 = 1.
    const POINT arch[] = {{1, 4}, {1, 0}, {18, 0}, {18, 4}};
    ASSERT_TRUE(PolyBezier(a.dc, arch, 4));
    RECT box = a.Bounds(0x00FFFFFF);
    EXPECT_EQ(box.left, 1);
    // The right edge is exclusive, so 19 means that column 18, where the curve ends, was drawn.
    EXPECT_EQ(box.right, 19);
    EXPECT_EQ(box.bottom, 5);
    EXPECT_GE(box.top, 0);
}

}  // namespace
