// Raster operations: every ternary operation on monochrome and 32-bit surfaces, the binary
// operations of lines, the colour/monochrome conversions and blits of a surface onto itself.
#include <cstring>

#include "gdi_fixture.h"

namespace {

// The reference: bit i of a ROP3 index is the result for P,S,D = bits 2,1,0 of i. Applied
// bit by bit to whole pixels.
uint32_t RefRop3(uint8_t index, uint32_t d, uint32_t s, uint32_t p, int bits) {
    uint32_t r = 0;
    for (int b = 0; b < bits; ++b) {
        int i = (((p >> b) & 1) << 2) | (((s >> b) & 1) << 1) | ((d >> b) & 1);
        r |= uint32_t((index >> i) & 1) << b;
    }
    return r;
}

DWORD RopCode(int index) {
    return DWORD(index) << 16;
}

COLORREF RawToColor(uint32_t raw) {
    return RGB((raw >> 16) & 0xFF, (raw >> 8) & 0xFF, raw & 0xFF);
}

TEST(Rop3, EveryOperationOnMonochromeMatchesTheBitDefinition) {
    // Pixel x carries P, S, D = bits 2, 1, 0 of x, so the row written is the ROP index itself.
    Mono dst(8, 1), src(8, 1);
    const uint8_t srcRow[2] = {0x33, 0};  // S = bit 1 of x (x = 0..7, MSB first)
    const uint8_t patRows[16] = {0x0F, 0, 0x0F, 0, 0x0F, 0, 0x0F, 0,
                                 0x0F, 0, 0x0F, 0, 0x0F, 0, 0x0F, 0};  // P = bit 2 of x
    SetBitmapBits(src.bmp, 2, srcRow);
    HBITMAP patBmp = CreateBitmap(8, 8, 1, 1, patRows);
    HBRUSH brush = CreatePatternBrush(patBmp);
    HGDIOBJ oldBrush = SelectObject(dst.dc, brush);
    for (int rop = 0; rop < 256; ++rop) {
        const uint8_t dstRow[2] = {0x55, 0};  // D = bit 0 of x
        SetBitmapBits(dst.bmp, 2, dstRow);
        ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 8, 1, src.dc, 0, 0, RopCode(rop)));
        uint8_t expect = 0;
        for (int x = 0; x < 8; ++x)
            expect |=
                uint8_t(RefRop3(uint8_t(rop), x & 1, (x >> 1) & 1, (x >> 2) & 1, 1) << (7 - x));
        EXPECT_EQ(dst.Bytes()[0], expect) << "rop " << rop;
    }
    SelectObject(dst.dc, oldBrush);
    DeleteObject(brush);
    DeleteObject(patBmp);
}

TEST(Rop3, EveryOperationOn32BitMatchesTheBitDefinition) {
    const uint32_t D[3] = {0x00A5C3F0, 0x00000000, 0x00FFFFFF};
    const uint32_t S[3] = {0x0033CC55, 0x00FFFFFF, 0x00123456};
    const uint32_t P = 0x00F00F5A;
    Dib32 dst(3, 1), src(3, 1);
    for (int i = 0; i < 3; ++i) src.at(i, 0) = S[i];
    HBRUSH brush = CreateSolidBrush(RawToColor(P));
    HGDIOBJ oldBrush = SelectObject(dst.dc, brush);
    for (int rop = 0; rop < 256; ++rop) {
        for (int i = 0; i < 3; ++i) dst.at(i, 0) = D[i];
        ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 3, 1, src.dc, 0, 0, RopCode(rop)));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(dst.at(i, 0), RefRop3(uint8_t(rop), D[i], S[i], P, 24)) << "rop " << rop;
    }
    SelectObject(dst.dc, oldBrush);
    DeleteObject(brush);
}

TEST(Rop3, MirroredStretchWithATiledPatternThroughAClipOn32Bit) {
    // A source stretched 2x and mirrored, a 2x2 pattern tile and a clip of two rectangles:
    // every pixel against the bit definition, for operations with and without a pattern.
    const int W = 10, H = 8;
    const uint32_t tile[4] = {0x00F00F5A, 0x000000FF, 0x00123456, 0x00FFFFFF};
    HBITMAP tileBmp = CreateBitmap(2, 2, 1, 32, tile);
    HBRUSH brush = CreatePatternBrush(tileBmp);
    Dib32 src(4, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            src.at(x, y) = uint32_t(0x00314159 * (y * 4 + x + 1)) & 0xFFFFFF;
    auto dstPixel = [](int x, int y) { return uint32_t(0x00A5C3F0 ^ (x * 0x010203) ^ (y << 12)); };
    for (int rop : {0xB8, 0xE2, 0x1B, 0xCC, 0x66, 0x5A, 0xF0}) {
        Dib32 dst(W, H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) dst.at(x, y) = dstPixel(x, y);
        HGDIOBJ oldBrush = SelectObject(dst.dc, brush);
        HRGN clip = CreateRectRgn(1, 1, 5, 7), right = CreateRectRgn(6, 0, 9, 4);
        CombineRgn(clip, clip, right, RGN_OR);
        SelectClipRgn(dst.dc, clip);
        SetStretchBltMode(dst.dc, COLORONCOLOR);
        // A negative width mirrors: columns 9 down to 2, column 9 showing source column 0.
        ASSERT_TRUE(StretchBlt(dst.dc, 9, 0, -8, 6, src.dc, 0, 0, 4, 3, RopCode(rop)));
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                bool inClip = (x >= 1 && x < 5 && y >= 1 && y < 7) || (x >= 6 && x < 9 && y < 4);
                bool inBlit = x >= 2 && y < 6;
                uint32_t expect = dstPixel(x, y);
                if (inClip && inBlit) {
                    uint32_t sv = src.at((9 - x) / 2, y / 2), pv = tile[(y % 2) * 2 + x % 2];
                    expect = RefRop3(uint8_t(rop), expect, sv, pv, 24);
                }
                ASSERT_EQ(dst.at(x, y), expect) << "rop " << rop << " at " << x << "," << y;
            }
        SelectObject(dst.dc, oldBrush);
        DeleteObject(right);
        DeleteObject(clip);
    }
    DeleteObject(brush);
    DeleteObject(tileBmp);
}

TEST(Rop3, PatBltRejectsOperationsThatNeedASource) {
    Dib32 dst(2, 2);
    EXPECT_FALSE(PatBlt(dst.dc, 0, 0, 2, 2, SRCCOPY));
    EXPECT_TRUE(PatBlt(dst.dc, 0, 0, 2, 2, WHITENESS));
    EXPECT_EQ(dst.at(1, 1), 0x00FFFFFFu);
    EXPECT_FALSE(BitBlt(dst.dc, 0, 0, 2, 2, nullptr, 0, 0, SRCCOPY));
    EXPECT_TRUE(BitBlt(dst.dc, 0, 0, 2, 2, nullptr, 0, 0, BLACKNESS));
    EXPECT_EQ(dst.at(1, 1), 0u);
}

TEST(Rop2, AllSixteenModesOnLines) {
    const uint32_t D = 0x00C0FFEE, P = 0x0012F0A5;
    Dib32 dst(4, 1);
    HPEN pen = CreatePen(PS_SOLID, 1, RawToColor(P));
    HGDIOBJ old = SelectObject(dst.dc, pen);
    for (int mode = R2_BLACK; mode <= R2_WHITE; ++mode) {
        dst.Fill(D);
        SetROP2(dst.dc, mode);
        MoveToEx(dst.dc, 0, 0, nullptr);
        LineTo(dst.dc, 4, 0);
        uint32_t expect = 0;
        for (int b = 0; b < 24; ++b) {
            int i = (((P >> b) & 1) << 1) | ((D >> b) & 1);
            expect |= uint32_t(((mode - 1) >> i) & 1) << b;
        }
        EXPECT_EQ(dst.at(3, 0), expect) << "mode " << mode;
    }
    SelectObject(dst.dc, old);
    DeleteObject(pen);
}

TEST(ColourConversion, ColourToMonochromeUsesTheSourceBackground) {
    Dib32 src(4, 1);
    src.at(0, 0) = 0x00FF0000;  // red: the background below
    src.at(1, 0) = 0x00FFFFFF;  // white is not special
    src.at(2, 0) = 0x00000000;
    src.at(3, 0) = 0x00FF0000;
    SetBkColor(src.dc, RGB(255, 0, 0));
    Mono dst(4, 1);
    ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 4, 1, src.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(dst.Bytes()[0] & 0xF0, 0x90);  // 1,0,0,1
}

TEST(ColourConversion, MonochromeToColourUsesTheDestinationTextAndBackground) {
    const uint8_t row[2] = {0xA0, 0};  // 1,0,1,0
    Mono src(4, 1, row);
    Dib32 dst(4, 1);
    SetTextColor(dst.dc, RGB(0x11, 0x22, 0x33));
    SetBkColor(dst.dc, RGB(0xAA, 0xBB, 0xCC));
    // The source DC's colours play no part.
    SetTextColor(src.dc, RGB(1, 2, 3));
    SetBkColor(src.dc, RGB(4, 5, 6));
    ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 4, 1, src.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(dst.at(0, 0), 0x00AABBCCu);
    EXPECT_EQ(dst.at(1, 0), 0x00112233u);
    EXPECT_EQ(dst.at(2, 0), 0x00AABBCCu);
    EXPECT_EQ(dst.at(3, 0), 0x00112233u);
}

TEST(ColourConversion, MonochromePatternBrushTakesTextAndBackground) {
    const uint8_t rows[16] = {0xAA, 0, 0xAA, 0, 0xAA, 0, 0xAA, 0,
                              0xAA, 0, 0xAA, 0, 0xAA, 0, 0xAA, 0};
    HBITMAP bmp = CreateBitmap(8, 8, 1, 1, rows);
    HBRUSH brush = CreatePatternBrush(bmp);
    DeleteObject(bmp);  // the brush keeps its own copy
    Dib32 dst(2, 1);
    SetTextColor(dst.dc, RGB(255, 0, 0));
    SetBkColor(dst.dc, RGB(0, 0, 255));
    SelectObject(dst.dc, brush);
    PatBlt(dst.dc, 0, 0, 2, 1, PATCOPY);
    EXPECT_EQ(dst.at(0, 0), 0x000000FFu);  // 1 bit: background (blue)
    EXPECT_EQ(dst.at(1, 0), 0x00FF0000u);  // 0 bit: text (red)
    SelectObject(dst.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(brush);
}

TEST(SelfBlit, OverlappingCopiesInEveryDirection) {
    const int W = 12, H = 10;
    for (int dy = -3; dy <= 3; dy += 3) {
        for (int dx = -3; dx <= 3; dx += 3) {
            Dib32 d(W, H);
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) d.at(x, y) = uint32_t(y * 100 + x);
            std::vector<uint32_t> before(d.bits, d.bits + W * H);
            ASSERT_TRUE(BitBlt(d.dc, 3 + dx, 3 + dy, 6, 4, d.dc, 3, 3, SRCCOPY));
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    bool inDest = x >= 3 + dx && x < 9 + dx && y >= 3 + dy && y < 7 + dy;
                    uint32_t expect = inDest ? before[(y - dy) * W + (x - dx)] : before[y * W + x];
                    ASSERT_EQ(d.at(x, y), expect) << dx << "," << dy << " at " << x << "," << y;
                }
        }
    }
}

// Copies 8x4 pixels from (4,3) of a W x H DIB section onto itself, shifted by dx,dy, with
// column holeX clipped out: that column splits each row of the copy in two, so a shift along
// the row must not read pixels that the other part of the same row has already written.
void CheckSelfCopyAroundAHole(int bpp, bool topDown, int dx, int dy) {
    const int W = 18, H = 10, holeX = 8;
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = W;
    bmi.bmiHeader.biHeight = topDown ? -H : H;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = WORD(bpp);
    uint8_t* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp =
        CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
    ASSERT_NE(bmp, nullptr);
    HGDIOBJ old = SelectObject(dc, bmp);
    const int stride = (W * bpp + 31) / 32 * 4, bytes = bpp / 8;
    auto pixel = [&](uint8_t* b, int x, int y) {
        return b + (topDown ? y : H - 1 - y) * stride + x * bytes;
    };
    for (int i = 0; i < stride * H; ++i) bits[i] = uint8_t(i * 7 + 1);
    std::vector<uint8_t> before(bits, bits + stride * H);
    ExcludeClipRect(dc, holeX, 0, holeX + 1, H);
    EXPECT_TRUE(BitBlt(dc, 4 + dx, 3 + dy, 8, 4, dc, 4, 3, SRCCOPY));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            bool moved = x != holeX && x >= 4 + dx && x < 12 + dx && y >= 3 + dy && y < 7 + dy;
            const uint8_t* want =
                moved ? pixel(before.data(), x - dx, y - dy) : pixel(before.data(), x, y);
            ASSERT_EQ(0, std::memcmp(pixel(bits, x, y), want, size_t(bytes)))
                << bpp << " bpp, top-down " << topDown << ", shift " << dx << "," << dy << " at "
                << x << "," << y;
        }
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
}

TEST(SelfBlit, OverlappingCopiesAroundAClipHoleAtEveryByteDepth) {
    for (int bpp : {16, 24, 32})
        for (bool topDown : {true, false})
            for (int dy = -3; dy <= 3; dy += 3)
                for (int dx = -3; dx <= 3; dx += 3) CheckSelfCopyAroundAHole(bpp, topDown, dx, dy);
}

TEST(BitBlt, LargeCopyFromAnUnalignedRowLandsExactly) {
    // Over a megabyte of whole rows, starting one row down (not on a 16-byte boundary).
    const int W = 601, H = 500;
    Dib32 src(W, H), dst(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) src.at(x, y) = uint32_t(y * 7919 + x * 31) | 0x01000000u;
    dst.Fill(0x00ABCDEF);
    IntersectClipRect(dst.dc, 0, 1, W, H);
    ASSERT_TRUE(BitBlt(dst.dc, 0, 0, W, H, src.dc, 0, 0, SRCCOPY));
    for (int x = 0; x < W; ++x) ASSERT_EQ(dst.at(x, 0), 0x00ABCDEFu) << x;
    EXPECT_EQ(0, std::memcmp(&dst.at(0, 1), &src.at(0, 1), size_t(W) * (H - 1) * 4));
}

TEST(StretchBlt, NegativeExtentsMirrorAndShrinkingDeletesScans) {
    Dib32 src(4, 1), dst(4, 2);
    for (int x = 0; x < 4; ++x) src.at(x, 0) = uint32_t(x + 1);
    ASSERT_TRUE(StretchBlt(dst.dc, 3, 0, -4, 1, src.dc, 0, 0, 4, 1, SRCCOPY));
    EXPECT_EQ(dst.at(0, 0), 4u);
    EXPECT_EQ(dst.at(3, 0), 1u);
    // Doubling repeats each pixel.
    Dib32 wide(8, 1);
    ASSERT_TRUE(StretchBlt(wide.dc, 0, 0, 8, 1, src.dc, 0, 0, 4, 1, SRCCOPY));
    EXPECT_EQ(wide.at(0, 0), 1u);
    EXPECT_EQ(wide.at(1, 0), 1u);
    EXPECT_EQ(wide.at(7, 0), 4u);
    // Halving: COLORONCOLOR keeps one of each pair, BLACKONWHITE ANDs them.
    src.at(0, 0) = 0x00FF00FF, src.at(1, 0) = 0x000F0F0F;
    SetStretchBltMode(dst.dc, COLORONCOLOR);
    StretchBlt(dst.dc, 0, 1, 2, 1, src.dc, 0, 0, 4, 1, SRCCOPY);
    EXPECT_EQ(dst.at(0, 1), 0x00FF00FFu);
    SetStretchBltMode(dst.dc, BLACKONWHITE);
    StretchBlt(dst.dc, 0, 1, 2, 1, src.dc, 0, 0, 4, 1, SRCCOPY);
    EXPECT_EQ(dst.at(0, 1), 0x000F000Fu);
    // HALFTONE averages each pair.
    SetStretchBltMode(dst.dc, HALFTONE);
    src.at(0, 0) = 0x00000000, src.at(1, 0) = 0x00FF8040;
    StretchBlt(dst.dc, 0, 1, 2, 1, src.dc, 0, 0, 4, 1, SRCCOPY);
    EXPECT_EQ(dst.at(0, 1), 0x00804020u);
    // A stretch far beyond the destination only works on what is visible.
    SetStretchBltMode(wide.dc, COLORONCOLOR);
    ASSERT_TRUE(StretchBlt(wide.dc, -1000000000, 0, 2000000000, 1, src.dc, 0, 0, 4, 1, SRCCOPY));
    EXPECT_EQ(wide.at(0, 0), 3u);  // the middle of the stretch: the third source pixel
}

TEST(StretchBlt, DoublingThroughAClipHoleRepeatsEachPixelAndRow) {
    // Rows 3..4 and columns 5..6 are clipped out, so bands of the copy have two spans and
    // a repeated row follows a clipped one.
    const int W = 12, H = 10;
    Dib32 src(W / 2, H / 2), dst(W, H);
    for (int y = 0; y < H / 2; ++y)
        for (int x = 0; x < W / 2; ++x) src.at(x, y) = uint32_t(0x00010000 * y + x + 1);
    dst.Fill(0x00ABCDEF);
    ExcludeClipRect(dst.dc, 5, 0, 7, H);
    ExcludeClipRect(dst.dc, 0, 3, W, 5);
    SetStretchBltMode(dst.dc, COLORONCOLOR);
    ASSERT_TRUE(StretchBlt(dst.dc, 0, 0, W, H, src.dc, 0, 0, W / 2, H / 2, SRCCOPY));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            bool clipped = (x >= 5 && x < 7) || (y >= 3 && y < 5);
            ASSERT_EQ(dst.at(x, y), clipped ? 0x00ABCDEFu : src.at(x / 2, y / 2)) << x << "," << y;
        }
}

TEST(MaskBlt, MaskSelectsForegroundOrBackgroundOperation) {
    Dib32 src(4, 1), dst(4, 1);
    src.Fill(0x00123456);
    dst.Fill(0x00ABCDEF);
    const uint8_t maskRow[2] = {0xA0, 0};  // 1,0,1,0
    HBITMAP mask = CreateBitmap(4, 1, 1, 1, maskRow);
    // Foreground copies the source, background keeps the destination.
    ASSERT_TRUE(
        MaskBlt(dst.dc, 0, 0, 4, 1, src.dc, 0, 0, mask, 0, 0, MAKEROP4(SRCCOPY, 0x00AA0029)));
    EXPECT_EQ(dst.at(0, 0), 0x00123456u);
    EXPECT_EQ(dst.at(1, 0), 0x00ABCDEFu);
    EXPECT_EQ(dst.at(2, 0), 0x00123456u);
    DeleteObject(mask);
}

TEST(ScrollDC, MovesPixelsAndReportsTheUncoveredStrip) {
    Dib32 d(10, 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) d.at(x, y) = uint32_t(y);
    RECT all{0, 0, 10, 10}, update;
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    ASSERT_TRUE(ScrollDC(d.dc, 0, -3, &all, &all, rgn, &update));
    EXPECT_EQ(d.at(5, 0), 3u);
    EXPECT_EQ(d.at(5, 6), 9u);
    EXPECT_EQ(update.top, 7);
    EXPECT_EQ(update.bottom, 10);
    EXPECT_EQ(update.left, 0);
    EXPECT_EQ(update.right, 10);
    RECT box;
    EXPECT_EQ(GetRgnBox(rgn, &box), SIMPLEREGION);
    EXPECT_EQ(box.top, 7);
    DeleteObject(rgn);
}

}  // namespace
