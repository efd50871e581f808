// Regions and clipping: combination results, the banded form, clip regions on DCs and
// window-style DCs with an origin and a visible region.
#include "gdi_fixture.h"

namespace {

// Checks region algebra and clipping by comparing GDI's answers with fixed rectangles, painted
// pixels or a plain grid of booleans. CombineRgn does most of the building, and its results are
// read back through point tests, bounding boxes, banded data and EqualRgn. The clipping tests then
// select regions into DCs and look at what drawing reaches. Rectangles are half-open throughout:
// the right and bottom edges lie outside. Destination regions must exist before a call fills them,
// and the tests delete the ones they create.
TEST(Regions, CombineModesAndResultKinds) {
    struct Case {
        int mode;
        int kind;
        RECT box;
    } cases[] = {
        {RGN_AND, SIMPLEREGION, {5, 5, 10, 10}},  {RGN_OR, COMPLEXREGION, {0, 0, 15, 15}},
        {RGN_XOR, COMPLEXREGION, {0, 0, 15, 15}}, {RGN_DIFF, COMPLEXREGION, {0, 0, 10, 10}},
        {RGN_COPY, SIMPLEREGION, {0, 0, 10, 10}},
    };
    // The squares overlap in (5,5)-(10,10). AND gives that single rectangle, while DIFF leaves an
    // L whose box is still all of a, and COPY ignores b.
    HRGN a = CreateRectRgn(0, 0, 10, 10), b = CreateRectRgn(5, 5, 15, 15);
    for (const Case& c : cases) {
        // CombineRgn replaces the contents of an existing region and does not create one, so an
        // empty region is made first.
        HRGN d = CreateRectRgn(0, 0, 0, 0);
        EXPECT_EQ(CombineRgn(d, a, b, c.mode), c.kind) << c.mode;
        RECT box;
        EXPECT_EQ(GetRgnBox(d, &box), c.kind);
        EXPECT_TRUE(box.left == c.box.left && box.top == c.box.top && box.right == c.box.right &&
                    box.bottom == c.box.bottom)
            << c.mode;
        DeleteObject(d);
    }
    HRGN d = CreateRectRgn(0, 0, 0, 0);
    HRGN distant = CreateRectRgn(20, 20, 30, 30);
    EXPECT_EQ(CombineRgn(d, a, distant, RGN_AND), NULLREGION);
    // Mode 0 lies below RGN_AND, the lowest mode, and the brush in the next call is a live handle
    // of the wrong kind.
    EXPECT_EQ(CombineRgn(d, a, b, 0), ERROR);
    EXPECT_EQ(CombineRgn(d, a, reinterpret_cast<HRGN>(GetStockObject(WHITE_BRUSH)), RGN_OR), ERROR);
    // The XOR of the two squares, then the overlap put back, is their union.
    HRGN x = CreateRectRgn(0, 0, 0, 0), u = CreateRectRgn(0, 0, 0, 0),
         both = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(x, a, b, RGN_XOR);
    CombineRgn(both, a, b, RGN_AND);
    // x is both source and destination here, so the old contents have to be read before they are
    // replaced.
    CombineRgn(x, x, both, RGN_OR);
    CombineRgn(u, a, b, RGN_OR);
    EXPECT_TRUE(EqualRgn(x, u));
    for (HRGN h : {a, b, d, distant, x, u, both}) DeleteObject(h);
}

// Local stand-in for the rectangle comparison the window system offers.
bool EqualRectLocal(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(Regions, QueriesOffsetAndBandedData) {
    HRGN r = CreateRectRgn(0, 0, 10, 10);
    HRGN hole = CreateRectRgn(3, 3, 6, 6);
    CombineRgn(r, r, hole, RGN_DIFF);
    EXPECT_TRUE(PtInRegion(r, 0, 0));
    EXPECT_FALSE(PtInRegion(r, 4, 4));
    // x = 10 is the exclusive right edge, so this point is outside although y is in range.
    EXPECT_FALSE(PtInRegion(r, 10, 5));
    RECT inHole{3, 3, 6, 6}, touching{5, 5, 7, 7};
    EXPECT_FALSE(RectInRegion(r, &inHole));
    // This rectangle reaches pixel (6,6), just past the hole's exclusive corner, and one shared
    // pixel is enough.
    EXPECT_TRUE(RectInRegion(r, &touching));
    EXPECT_EQ(OffsetRgn(r, 100, 50), COMPLEXREGION);
    EXPECT_TRUE(PtInRegion(r, 100, 50));
    EXPECT_FALSE(PtInRegion(r, 104, 54));
    // Three bands: above, beside and below the hole.
    DWORD size = GetRegionData(r, 0, nullptr);
    std::vector<uint8_t> buf(size);
    ASSERT_EQ(GetRegionData(r, size, reinterpret_cast<RGNDATA*>(buf.data())), size);
    auto* data = reinterpret_cast<RGNDATA*>(buf.data());
    // After the move the hole is (103,53)-(106,56). The band beside it splits into a left and a
    // right part, so three bands give four rectangles, ordered from top to bottom and then left to
    // right.
    ASSERT_EQ(data->rdh.nCount, 4u);
    const RECT* rc = reinterpret_cast<const RECT*>(data->Buffer);
    EXPECT_TRUE(EqualRectLocal(rc[0], {100, 50, 110, 53}));
    EXPECT_TRUE(EqualRectLocal(rc[1], {100, 53, 103, 56}));
    EXPECT_TRUE(EqualRectLocal(rc[2], {106, 53, 110, 56}));
    EXPECT_TRUE(EqualRectLocal(rc[3], {100, 56, 110, 60}));
    // Rectangles handed back in make the same region.
    HRGN copy = ExtCreateRegion(nullptr, size, data);
    EXPECT_TRUE(EqualRgn(copy, r));
    DeleteObject(copy);
    // The handle stays the same while its contents become one plain rectangle.
    EXPECT_TRUE(SetRectRgn(r, 1, 1, 2, 2));
    RECT box;
    EXPECT_EQ(GetRgnBox(r, &box), SIMPLEREGION);
    DeleteObject(r);
    DeleteObject(hole);
}

TEST(Regions, EllipseAndPolygonShapes) {
    HRGN e = CreateEllipticRgn(0, 0, 20, 10);
    RECT box;
    GetRgnBox(e, &box);
    // The ellipse touches all four sides of its box even though the corner pixels tested below are
    // outside it.
    EXPECT_TRUE(EqualRectLocal(box, {0, 0, 20, 10}));
    EXPECT_TRUE(PtInRegion(e, 10, 5));
    EXPECT_FALSE(PtInRegion(e, 0, 0));
    EXPECT_FALSE(PtInRegion(e, 19, 9));
    const POINT tri[] = {{0, 0}, {10, 0}, {0, 10}};
    HRGN p = CreatePolygonRgn(tri, 3, ALTERNATE);
    EXPECT_TRUE(PtInRegion(p, 1, 1));
    // (8,8) lies within the triangle's bounding box but beyond its slanted edge, where x + y = 10.
    EXPECT_FALSE(PtInRegion(p, 8, 8));
    // 7 is neither ALTERNATE nor WINDING.
    EXPECT_EQ(CreatePolygonRgn(tri, 3, 7), nullptr);
    DeleteObject(e);
    DeleteObject(p);
}

TEST(Clipping, ComplexClipRegionLimitsDrawing) {
    Dib32 d(12, 12);
    d.Fill(0);
    // A frame: the square less its middle.
    HRGN clip = CreateRectRgn(2, 2, 10, 10), mid = CreateRectRgn(4, 4, 8, 8);
    CombineRgn(clip, clip, mid, RGN_DIFF);
    EXPECT_EQ(SelectClipRgn(d.dc, clip), COMPLEXREGION);
    // The DC keeps a copy: changing the region afterwards changes nothing.
    SetRectRgn(clip, 0, 0, 1, 1);
    // The fill asks for the whole surface, so any pixel left at 0 was held back by the clip
    // region.
    PatBlt(d.dc, 0, 0, 12, 12, WHITENESS);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            // The expected frame is written out independently of the region code: inside the outer
            // square and not inside the middle one.
            bool in = x >= 2 && x < 10 && y >= 2 && y < 10 && !(x >= 4 && x < 8 && y >= 4 && y < 8);
            ASSERT_EQ(d.at(x, y), in ? 0x00FFFFFFu : 0u) << x << "," << y;
        }
    RECT box;
    EXPECT_EQ(GetClipBox(d.dc, &box), COMPLEXREGION);
    EXPECT_TRUE(EqualRectLocal(box, {2, 2, 10, 10}));
    EXPECT_FALSE(PtVisible(d.dc, 5, 5));
    EXPECT_TRUE(PtVisible(d.dc, 2, 5));
    RECT inMid{4, 4, 8, 8};
    EXPECT_FALSE(RectVisible(d.dc, &inMid));
    // 1 means that a clip region is set. The call overwrites clip with the DC's frame, so (3,3) is
    // inside again despite the 1 x 1 rectangle put there earlier.
    EXPECT_EQ(GetClipRgn(d.dc, clip), 1);
    EXPECT_TRUE(PtInRegion(clip, 3, 3));
    // Exclude, intersect, offset; then back to no clipping.
    EXPECT_EQ(ExcludeClipRect(d.dc, 2, 2, 10, 4), COMPLEXREGION);
    EXPECT_FALSE(PtVisible(d.dc, 3, 3));
    // Keeping x below 4 leaves just the left side, (2,4)-(4,10), which is one rectangle. The
    // offset below moves it to x 3 to 5, so (4,5) becomes visible.
    EXPECT_EQ(IntersectClipRect(d.dc, 0, 0, 4, 12), SIMPLEREGION);
    EXPECT_EQ(OffsetClipRgn(d.dc, 1, 0), SIMPLEREGION);
    EXPECT_TRUE(PtVisible(d.dc, 4, 5));
    // A null region removes the clipping, and the kind returned is that of the whole surface.
    EXPECT_EQ(SelectClipRgn(d.dc, nullptr), SIMPLEREGION);
    EXPECT_EQ(GetClipRgn(d.dc, clip), 0);
    // A null region has a meaning for RGN_COPY alone; the other modes need an operand.
    EXPECT_EQ(ExtSelectClipRgn(d.dc, nullptr, RGN_AND), ERROR);
    DeleteObject(clip);
    DeleteObject(mid);
}

TEST(Clipping, SurfaceDCDrawsAtItsOriginThroughItsVisibleRegion) {
    auto surface = zel::gdi::CreateSurface(40, 30);
    // A "window" at (10, 5) whose lower-right corner is covered.
    zel::gdi::Region visible(0, 0, 20, 15);
    visible = visible.Subtract(zel::gdi::Region(15, 10, 20, 15));
    HDC dc = zel::gdi::CreateSurfaceDC(surface, {10, 5}, visible);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetObjectType(dc), DWORD(OBJ_DC));
    // The fill overshoots the window on every side, so the unpainted pixels checked below show the
    // visible region at work.
    PatBlt(dc, -5, -5, 100, 100, WHITENESS);
    auto px = [&](int x, int y) { return surface->Get(x, y); };
    EXPECT_EQ(px(10, 5), 0x00FFFFFFu);
    EXPECT_EQ(px(29, 14), 0x00FFFFFFu);
    EXPECT_EQ(px(9, 5), 0u);
    EXPECT_EQ(px(30, 5), 0u);
    EXPECT_EQ(px(26, 16), 0u);  // covered corner
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255));
    // (16,11) is the covered surface pixel (26,16) seen from the DC, and it cannot be read either.
    EXPECT_EQ(GetPixel(dc, 16, 11), CLR_INVALID);
    RECT box;
    EXPECT_EQ(GetClipBox(dc, &box), COMPLEXREGION);
    // Cutting one corner away does not shrink the bounding box.
    EXPECT_TRUE(EqualRectLocal(box, {0, 0, 20, 15}));
    POINT org;
    GetDCOrgEx(dc, &org);
    EXPECT_EQ(org.x, 10);
    // Application clip regions are relative to the DC's origin too.
    HRGN r = CreateRectRgn(0, 0, 2, 2);
    SelectClipRgn(dc, r);
    PatBlt(dc, 0, 0, 20, 15, BLACKNESS);
    // Surface (11,6) is (1,1) in the DC, inside the 2 x 2 clip. Surface (12,7) is (2,2), just past
    // it, and stays white.
    EXPECT_EQ(px(11, 6), 0u);
    EXPECT_EQ(px(12, 7), 0x00FFFFFFu);
    // The system region is the visible part, in surface coordinates.
    HRGN sys = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(GetRandomRgn(dc, sys, SYSRGN), 1);
    EXPECT_TRUE(PtInRegion(sys, 10, 5));
    EXPECT_FALSE(PtInRegion(sys, 26, 16));
    EXPECT_FALSE(PtInRegion(sys, 9, 5));
    DeleteObject(sys);
    DeleteObject(r);
    DeleteDC(dc);
}

}  // namespace

namespace {

// Random rectangles combined at random, checked pixel by pixel against a plain grid.
TEST(Regions, RandomCombinationsMatchAPixelModel) {
    const int N = 24;
    using Grid = std::vector<char>;
    // A fixed seed repeats the same sequence on each run, so a step number in a failure message
    // can be reproduced.
    uint32_t seed = 12345;
    // Returns 0 to n - 1. It uses the upper 16 bits because the low bits of this kind of generator
    // repeat after short periods.
    auto next = [&](int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % uint32_t(n));
    };
    HRGN acc = CreateRectRgn(0, 0, 0, 0);
    Grid model(N * N, 0);
    for (int step = 0; step < 60; ++step) {
        // Right and bottom may reach N because they are exclusive. The corners may also come out
        // swapped or equal, which covers reversed and empty rectangles.
        int l = next(N), t = next(N), r = next(N + 1), b = next(N + 1);
        // Gives 1 to 4, RGN_AND to RGN_DIFF, and leaves out RGN_COPY.
        int mode = 1 + next(4);
        HRGN rect = CreateRectRgn(l, t, r, b);
        int kind = CombineRgn(acc, acc, rect, mode);
        DeleteObject(rect);
        // CreateRectRgn accepts swapped corners, so the model sorts them too: l = 20 and r = 5
        // cover x from 5 to 19.
        int L = std::min(l, r), R = std::max(l, r), T = std::min(t, b), B = std::max(t, b);
        int count = 0;
        for (int y = 0; y < N; ++y)
            for (int x = 0; x < N; ++x) {
                bool inRect = x >= L && x < R && y >= T && y < B;
                char& m = model[y * N + x];
                switch (mode) {
                    case RGN_AND:
                        m = m && inRect;
                        break;
                    case RGN_OR:
                        m = m || inRect;
                        break;
                    case RGN_XOR:
                        m = bool(m) != inRect;
                        break;
                    case RGN_DIFF:
                        m = m && !inRect;
                        break;
                }
                // Every case above stores 0 or 1, so the sum is the number of pixels set.
                count += m;
                ASSERT_EQ(bool(PtInRegion(acc, x, y)), bool(m))
                    << "step " << step << " at " << x << "," << y;
            }
        if (count == 0) {
            EXPECT_EQ(kind, NULLREGION);
        }
        // The banded form is canonical: the same pixels give an equal region.
        std::vector<RECT> rects;
        for (int y = 0; y < N; ++y)
            for (int x = 0; x < N; ++x) {
                if (model[y * N + x]) rects.push_back({x, y, x + 1, y + 1});
            }
        // Built from single pixels in scan order, this region takes a quite different path from
        // acc, yet must end up with the same rectangles.
        HRGN rebuilt = CreateRectRgn(0, 0, 0, 0);
        for (const RECT& rc : rects) {
            HRGN px = CreateRectRgnIndirect(&rc);
            CombineRgn(rebuilt, rebuilt, px, RGN_OR);
            DeleteObject(px);
        }
        EXPECT_TRUE(EqualRgn(acc, rebuilt)) << "step " << step;
        RECT box1, box2;
        EXPECT_EQ(GetRgnBox(acc, &box1), GetRgnBox(rebuilt, &box2));
        DeleteObject(rebuilt);
    }
    DeleteObject(acc);
}

// Pairs where one operand decides the result (empty, apart, a rectangle covering the other,
// boxes that only touch) in both orders and every mode, against a pixel model.
TEST(Regions, CombinationsDecidedByOneOperandMatchAPixelModel) {
    // The grid is as large as the covering rectangle below, so no region has pixels the model
    // would miss.
    const int N = 16;
    // Joins the rectangles with OR, starting from an empty region, so an empty list gives an empty
    // region. The caller owns the handle, and these are deleted at the end of the test.
    auto make = [](std::initializer_list<RECT> rects) {
        HRGN r = CreateRectRgn(0, 0, 0, 0);
        for (const RECT& rc : rects) {
            HRGN part = CreateRectRgnIndirect(&rc);
            CombineRgn(r, r, part, RGN_OR);
            DeleteObject(part);
        }
        return r;
    };
    std::vector<HRGN> regions = {
        make({}),                                  // empty
        make({{2, 2, 8, 8}}),                      // a rectangle
        make({{2, 2, 8, 5}, {2, 5, 5, 8}}),        // an L inside it
        make({{0, 0, 16, 16}}),                    // covering all
        make({{8, 2, 12, 8}}),                     // touching the rectangle's right edge
        make({{10, 10, 14, 14}, {12, 0, 16, 3}}),  // apart from the L
    };
    // Each region is also paired with itself, which makes 6 x 6 x 4 = 144 combinations. Both
    // orders matter most for RGN_DIFF, where swapping the operands changes the result.
    for (size_t i = 0; i < regions.size(); ++i)
        for (size_t j = 0; j < regions.size(); ++j)
            for (int mode : {RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF}) {
                HRGN d = CreateRectRgn(0, 0, 0, 0), rebuilt = CreateRectRgn(0, 0, 0, 0);
                CombineRgn(d, regions[i], regions[j], mode);
                for (int y = 0; y < N; ++y)
                    for (int x = 0; x < N; ++x) {
                        bool a = PtInRegion(regions[i], x, y), b = PtInRegion(regions[j], x, y);
                        bool in = mode == RGN_AND   ? a && b
                                  : mode == RGN_OR  ? a || b
                                  : mode == RGN_XOR ? a != b
                                                    : a && !b;
                        ASSERT_EQ(bool(PtInRegion(d, x, y)), in)
                            << i << " " << j << " mode " << mode << " at " << x << "," << y;
                        // Pixels outside the result add nothing, so rebuilt stays empty when the
                        // expected result is empty.
                        if (!in) continue;
                        HRGN px = CreateRectRgn(x, y, x + 1, y + 1);
                        CombineRgn(rebuilt, rebuilt, px, RGN_OR);
                        DeleteObject(px);
                    }
                // The same pixels in the same banded form.
                EXPECT_TRUE(EqualRgn(d, rebuilt)) << i << " " << j << " mode " << mode;
                DeleteObject(d);
                DeleteObject(rebuilt);
            }
    for (HRGN r : regions) DeleteObject(r);
}

TEST(Regions, PaintingRegionsOnADC) {
    Dib32 d(10, 10);
    d.Fill(0);
    HRGN r = CreateRectRgn(2, 2, 8, 8);
    HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    // The one-pixel frame lies inside the region, so it covers columns 2 and 7 while (3,3) is
    // untouched.
    EXPECT_TRUE(FrameRgn(d.dc, r, white, 1, 1));
    EXPECT_EQ(d.at(2, 2), 0x00FFFFFFu);
    EXPECT_EQ(d.at(7, 5), 0x00FFFFFFu);
    EXPECT_EQ(d.at(3, 3), 0u);
    // Inverting swaps the two: the white frame turns black and the black interior turns white.
    EXPECT_TRUE(InvertRgn(d.dc, r));
    EXPECT_EQ(d.at(2, 2), 0u);
    EXPECT_EQ(d.at(3, 3), 0x00FFFFFFu);
    SetViewportOrgEx(d.dc, 1, 0, nullptr);  // logical coordinates move with the mapping
    // Moved right by one, the region covers device x 3 to 8. Column 2 keeps the black that the
    // inversion left there.
    EXPECT_TRUE(FillRgn(d.dc, r, white));
    EXPECT_EQ(d.at(8, 4), 0x00FFFFFFu);
    EXPECT_EQ(d.at(2, 4), 0u);
    // r is a live handle but not a brush.
    EXPECT_FALSE(FillRgn(d.dc, r, reinterpret_cast<HBRUSH>(r)));
    DeleteObject(r);
}

}  // namespace

namespace {

TEST(Clipping, ExtSelectClipRgnModesStartFromTheWholeSurface) {
    struct Case {
        int mode;
        bool at1, at5;  // visible at x = 1 and x = 5 (row 0)
    } cases[] = {{RGN_AND, false, true},
                 {RGN_OR, true, true},
                 {RGN_XOR, true, false},
                 {RGN_DIFF, true, false},
                 {RGN_COPY, false, true}};
    // With no clip region set, the modes combine with the whole 8 x 8 surface. r is its right
    // half, so AND and COPY keep the right, XOR and DIFF the left, and OR keeps everything.
    HRGN r = CreateRectRgn(4, 0, 8, 8);
    for (const Case& c : cases) {
        // A fresh DC for each mode means every combination starts without a clip region left by
        // the one before.
        Dib32 d(8, 8);
        EXPECT_NE(ExtSelectClipRgn(d.dc, r, c.mode), ERROR) << c.mode;
        EXPECT_EQ(bool(PtVisible(d.dc, 1, 0)), c.at1) << c.mode;
        EXPECT_EQ(bool(PtVisible(d.dc, 5, 0)), c.at5) << c.mode;
    }
    DeleteObject(r);
}

}  // namespace
