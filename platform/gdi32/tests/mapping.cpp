// Mapping modes: conversions both ways, isotropic extents, metric modes and drawing through
// a mapping.
#include "gdi_fixture.h"

namespace {

// Sets window and viewport values on a DC, then compares the results of LPtoDP, DPtoLP, extent
// queries and real drawing with numbers worked out by hand. Every test makes its own DC, so a mode
// or extent never carries over to the next. The mapping mode is set before the extents because
// extents given in MM_TEXT have no effect.
TEST(Mapping, AnisotropicConversionsRoundToNearest) {
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_EQ(SetMapMode(dc, MM_ANISOTROPIC), MM_TEXT);
    SetWindowOrgEx(dc, 10, 20, nullptr);
    SetWindowExtEx(dc, 3, 4, nullptr);
    SetViewportOrgEx(dc, 100, 200, nullptr);
    SetViewportExtEx(dc, 2, -8, nullptr);
    struct {
        POINT logical, device;
    } cases[] = {
        {{10, 20}, {100, 200}}, {{13, 24}, {102, 192}}, {{11, 21}, {101, 198}},  // 0.667 -> 1, -2
        {{14, 20}, {103, 200}},                                                  // 2.667 -> 3
        {{8, 19}, {99, 202}},                                                    // -1.333 -> -1
    };
    // Device x is (x - 10) * 2 / 3 + 100 and device y is (y - 20) * -8 / 4 + 200.
    for (const auto& c : cases) {
        POINT p = c.logical;
        ASSERT_TRUE(LPtoDP(dc, &p, 1));
        EXPECT_EQ(p.x, c.device.x) << c.logical.x;
        EXPECT_EQ(p.y, c.device.y) << c.logical.y;
    }
    POINT back{102, 192};
    DPtoLP(dc, &back, 1);
    EXPECT_EQ(back.x, 13);
    EXPECT_EQ(back.y, 24);
    // An extent is a divisor in one direction of the conversion, so zero is refused.
    EXPECT_FALSE(SetWindowExtEx(dc, 0, 5, nullptr));
    DeleteDC(dc);
}

TEST(Mapping, IsotropicKeepsUnitsSquare) {
    HDC dc = CreateCompatibleDC(nullptr);
    SetMapMode(dc, MM_ISOTROPIC);
    SetWindowExtEx(dc, 100, 100, nullptr);
    SetViewportExtEx(dc, 200, -50, nullptr);
    SIZE ext;
    GetViewportExtEx(dc, &ext);
    // A square window needs equal pixels per unit on both axes, so 200 x 50 shrinks to the smaller
    // side, 50, and each axis keeps its sign.
    EXPECT_EQ(ext.cx, 50);
    EXPECT_EQ(ext.cy, -50);
    // Extents are ignored outside the scalable modes.
    SetMapMode(dc, MM_TEXT);
    EXPECT_TRUE(SetWindowExtEx(dc, 7, 7, nullptr));
    GetWindowExtEx(dc, &ext);
    EXPECT_EQ(ext.cx, 1);
    EXPECT_EQ(SetMapMode(dc, 42), 0);
    DeleteDC(dc);
}

TEST(Mapping, MetricModesPointYUp) {
    HDC dc = CreateCompatibleDC(nullptr);
    SetMapMode(dc, MM_LOMETRIC);
    POINT p{254, -254};  // 25.4 mm = one inch = 96 pixels
    LPtoDP(dc, &p, 1);
    EXPECT_NEAR(p.x, 96, 1);
    EXPECT_NEAR(p.y, 96, 1);
    SetMapMode(dc, MM_TWIPS);
    // A twip is 1/1440 inch.
    p = {1440, 1440};
    LPtoDP(dc, &p, 1);
    EXPECT_NEAR(p.x, 96, 1);
    EXPECT_NEAR(p.y, -96, 1);
    DeleteDC(dc);
}

TEST(Mapping, DrawingHonoursTheMapping) {
    Dib32 d(20, 20);
    d.Fill(0);
    SetMapMode(d.dc, MM_ANISOTROPIC);
    SetWindowExtEx(d.dc, 1, 1, nullptr);
    SetViewportExtEx(d.dc, 2, 2, nullptr);
    SetViewportOrgEx(d.dc, 4, 4, nullptr);
    PatBlt(d.dc, 0, 0, 3, 3, WHITENESS);  // device (4,4)-(10,10)
    RECT b = d.Bounds(0);
    EXPECT_EQ(b.left, 4);
    EXPECT_EQ(b.top, 4);
    EXPECT_EQ(b.right, 10);
    EXPECT_EQ(b.bottom, 10);
    EXPECT_EQ(GetPixel(d.dc, 2, 2), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(d.dc, 3, 3), RGB(0, 0, 0));
    RECT clip;
    GetClipBox(d.dc, &clip);
    // The clip box is in logical units: (0 - 4) / 2 = -2 and (20 - 4) / 2 = 8.
    EXPECT_EQ(clip.left, -2);
    EXPECT_EQ(clip.right, 8);
}

}  // namespace
