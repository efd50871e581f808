// Device-independent bitmaps: GetDIBits/SetDIBits round trips at every depth, DIB sections
// whose memory is the drawing surface, bitmap bits and drawing DIBs onto DCs.
#include <random>

#include "gdi_fixture.h"

namespace {

// Checks that pixels keep their colour and their row order as they pass between DIB memory,
// bitmaps and DCs. Header builds the description handed to GDI, and the 256 colours after it give
// room for the largest table, since a plain BITMAPINFO declares just one entry. Stride and
// DibColour work out row sizes and colours apart from the code under test, so the round trip is
// judged by an independent reading. The section tests instead write through the DC and read the
// memory directly, and the other way round. Objects are deselected before they are deleted.
struct Info {
    BITMAPINFOHEADER h;
    RGBQUAD colors[256];
};

Info Header(int w, int h, int bpp) {
    Info info{};
    // A negative height marks a top-down DIB. The image size and colour count stay 0, which for
    // BI_RGB means that they follow from the dimensions and the depth.
    info.h = {sizeof(BITMAPINFOHEADER), w, h, 1, WORD(bpp), BI_RGB, 0, 0, 0, 0, 0};
    return info;
}

int Stride(int w, int bpp) {
    // DIB rows end on a 4-byte boundary: 13 pixels take 4 bytes at 1 bit and 40 bytes at 24 bits.
    return (w * bpp + 31) / 32 * 4;
}

// The colour of pixel x of a DIB row, through the colour table where there is one.
uint32_t DibColour(const uint8_t* row, int x, int bpp, const RGBQUAD* table) {
    uint32_t v = 0;
    switch (bpp) {
        case 1:
            v = (row[x / 8] >> (7 - x % 8)) & 1;
            break;
        case 4:
            v = (row[x / 2] >> (x % 2 ? 0 : 4)) & 15;
            break;
        case 8:
            v = row[x];
            break;
        case 16: {
            uint32_t w = row[2 * x] | (row[2 * x + 1] << 8);
            // Copies the top three bits into the low ones, so 31 becomes 255 and 16 becomes 132,
            // the values Surface::ToColor gives for a 5-bit channel.
            auto ex = [](uint32_t c) { return (c << 3) | (c >> 2); };
            return (ex((w >> 10) & 31) << 16) | (ex((w >> 5) & 31) << 8) | ex(w & 31);
        }
        case 24:
            return row[3 * x] | (row[3 * x + 1] << 8) | (row[3 * x + 2] << 16);
        case 32:
            // The fourth byte is left out because it carries no colour; the round trip fills it
            // with random data.
            return (row[4 * x] | (row[4 * x + 1] << 8) | (row[4 * x + 2] << 16));
    }
    const RGBQUAD& q = table[v];
    return (uint32_t(q.rgbRed) << 16) | (q.rgbGreen << 8) | q.rgbBlue;
}

TEST(DIBits, RoundTripAtEveryDepth) {
    const int W = 13, H = 5;  // odd width: every depth pads its rows
    HDC screen = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    // A fixed seed gives the same pixels on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int bpp : {1, 4, 8, 16, 24, 32}) {
        for (bool topDown : {false, true}) {
            HBITMAP bmp = CreateCompatibleBitmap(screen, W, H);
            Info info = Header(W, topDown ? -H : H, bpp);
            // Ask for the colour table this depth uses and write pixels through it.
            ASSERT_NE(GetDIBits(screen, bmp, 0, H, nullptr, reinterpret_cast<BITMAPINFO*>(&info),
                                DIB_RGB_COLORS),
                      0);
            // The call with null bits fills in the header and the colour table without copying
            // pixels. At 1 bit the expected size is 4 * 5 = 20 bytes.
            EXPECT_EQ(info.h.biSizeImage, DWORD(Stride(W, bpp) * H));
            std::vector<uint8_t> in(size_t(Stride(W, bpp) * H));
            for (auto& b : in) b = uint8_t(rng());
            if (bpp == 16)  // the top bit of a 5-5-5 pixel is not kept
                for (size_t i = 1; i < in.size(); i += 2) in[i] &= 0x7F;
            ASSERT_EQ(SetDIBits(screen, bmp, 0, H, in.data(), reinterpret_cast<BITMAPINFO*>(&info),
                                DIB_RGB_COLORS),
                      H)
                << bpp;
            // A fresh header makes the second table come from the read itself. Colours are
            // compared, not indices, because two entries of a table may hold the same colour.
            Info outInfo = Header(W, topDown ? -H : H, bpp);
            // The 0xEE filler makes bytes that were not written stand out from valid zeros.
            std::vector<uint8_t> out(in.size(), 0xEE);
            ASSERT_EQ(GetDIBits(screen, bmp, 0, H, out.data(),
                                reinterpret_cast<BITMAPINFO*>(&outInfo), DIB_RGB_COLORS),
                      H)
                << bpp;
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    const uint8_t* a = in.data() + y * Stride(W, bpp);
                    const uint8_t* b = out.data() + y * Stride(W, bpp);
                    ASSERT_EQ(DibColour(b, x, bpp, outInfo.colors),
                              DibColour(a, x, bpp, info.colors))
                        << "bpp " << bpp << " top-down " << topDown << " at " << x << "," << y;
                }
            // Bottom-up line 0 is the bitmap's last row; top-down line 0 its first.
            HDC mem = CreateCompatibleDC(screen);
            HGDIOBJ old = SelectObject(mem, bmp);
            // DibColour returns red in the high byte while COLORREF keeps it in the low one, so
            // the channels are taken apart and repacked.
            uint32_t c = DibColour(in.data(), 0, bpp, info.colors);
            COLORREF expect = RGB(c >> 16, (c >> 8) & 0xFF, c & 0xFF);
            EXPECT_EQ(GetPixel(mem, 0, topDown ? 0 : H - 1), expect) << bpp;
            SelectObject(mem, old);
            DeleteDC(mem);
            DeleteObject(bmp);
        }
    }
    DeleteDC(screen);
}

TEST(DIBits, MonochromeBitmapDescribesItselfAndKeepsItsBits) {
    // CreateBitmap rows are aligned to 2 bytes, so the 8-pixel rows start at bytes 0 and 2, each
    // followed by one byte of padding.
    const uint8_t rows[4] = {0xF0, 0x00, 0x0F, 0x00};
    HBITMAP bmp = CreateBitmap(8, 2, 1, 1, rows);
    Info info{};
    // With only biSize set, the bit count is 0, which asks GetDIBits to describe the bitmap in the
    // header. The next call uses that header to fetch the pixels.
    info.h.biSize = sizeof(BITMAPINFOHEADER);
    ASSERT_NE(GetDIBits(nullptr, bmp, 0, 2, nullptr, reinterpret_cast<BITMAPINFO*>(&info),
                        DIB_RGB_COLORS),
              0);
    EXPECT_EQ(info.h.biWidth, 8);
    EXPECT_EQ(info.h.biHeight, 2);
    EXPECT_EQ(info.h.biBitCount, 1);
    uint8_t out[8] = {};
    ASSERT_EQ(
        GetDIBits(nullptr, bmp, 0, 2, out, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS),
        2);
    EXPECT_EQ(out[0], 0x0F);  // bottom-up: the second row first
    EXPECT_EQ(out[4], 0xF0);
    EXPECT_EQ(info.colors[0].rgbRed, 0);
    EXPECT_EQ(info.colors[1].rgbRed, 255);
    uint8_t back[4] = {};
    // GetBitmapBits returns rows from the top with 2-byte alignment, unlike the bottom-up, 4-byte
    // rows above, so the second row is at back[2].
    EXPECT_EQ(GetBitmapBits(bmp, sizeof(back), back), 4);
    EXPECT_EQ(back[0], 0xF0);
    EXPECT_EQ(back[2], 0x0F);
    // A pen handle is not a bitmap, so no lines are copied.
    EXPECT_EQ(GetDIBits(nullptr, reinterpret_cast<HBITMAP>(GetStockObject(WHITE_PEN)), 0, 2, out,
                        reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS),
              0);
    DeleteObject(bmp);
}

TEST(DIBSection, BitsAreTheSurface) {
    Info info = Header(4, 3, 32);  // bottom-up
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS,
                                   &bits, nullptr, 0);
    ASSERT_NE(dib, nullptr);
    ASSERT_NE(bits, nullptr);
    auto* px = static_cast<uint32_t*>(bits);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, dib);
    SetPixel(dc, 1, 0, RGB(0x12, 0x34, 0x56));
    // Row 0 of three is stored at row 2, so pixel (1, 0) is element 2 * 4 + 1 = 9. The stored
    // value has red on top, 0x123456, where COLORREF has it at the bottom.
    EXPECT_EQ(px[2 * 4 + 1], 0x00123456u);  // the top row is stored last
    px[0] = 0x00ABCDEF;                     // bottom-left
    EXPECT_EQ(GetPixel(dc, 0, 2), RGB(0xAB, 0xCD, 0xEF));
    DIBSECTION ds{};
    EXPECT_EQ(GetObjectA(dib, sizeof(ds), &ds), int(sizeof(DIBSECTION)));
    EXPECT_EQ(ds.dsBm.bmBits, bits);
    EXPECT_EQ(ds.dsBmih.biHeight, 3);
    // Four pixels of 4 bytes make a 16-byte row, and three rows make 48.
    EXPECT_EQ(ds.dsBmih.biSizeImage, 48u);
    BITMAP bm{};
    EXPECT_EQ(GetObjectA(dib, sizeof(bm), &bm), int(sizeof(BITMAP)));
    EXPECT_EQ(bm.bmWidthBytes, 16);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(dib);
    // At 4 bytes a pixel this asks for 40,000,000,000 bytes, more than 32 bits can count. The
    // calls must fail and not allocate a wrapped, smaller size.
    info.h.biWidth = 100000;
    info.h.biHeight = 100000;
    // Clearing the error first shows that the code checked below comes from this call.
    SetLastError(0);
    EXPECT_EQ(CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits,
                               nullptr, 0),
              nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_EQ(CreateBitmap(100000, 100000, 1, 32, nullptr), nullptr);
    info.h.biBitCount = 3;
    EXPECT_EQ(CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits,
                               nullptr, 0),
              nullptr);
    // The pointer held the deleted section's address before the failing calls, so null here shows
    // that a failure clears it.
    EXPECT_EQ(bits, nullptr);
}

TEST(DIBSection, IndexedSectionUsesItsColourTable) {
    Info info = Header(4, -1, 8);
    info.colors[0] = {0, 0, 0, 0};
    // RGBQUAD lists blue first, then green, red and the reserved byte.
    info.colors[1] = {255, 0, 0, 0};  // blue
    info.colors[2] = {0, 0, 255, 0};  // red
    info.h.biClrUsed = 3;
    uint8_t* bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS,
                                   reinterpret_cast<void**>(&bits), nullptr, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, dib);
    // The nearest entry wins. From (250, 10, 10) the squared distance is 225 to red, 62700 to
    // black and 122625 to blue, so index 2 is stored and its colour returned.
    EXPECT_EQ(SetPixel(dc, 0, 0, RGB(250, 10, 10)), RGB(255, 0, 0));
    EXPECT_EQ(bits[0], 2);
    bits[1] = 1;
    EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0, 0, 255));
    RGBQUAD table[4];
    // Four entries come back although biClrUsed names three, in line with Init padding an 8-bit
    // table to 256.
    EXPECT_EQ(GetDIBColorTable(dc, 0, 4, table), 4u);
    EXPECT_EQ(table[2].rgbRed, 255);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(dib);
}

TEST(DIBits, StretchDIBitsAndSetDIBitsToDevicePlaceRowsTheRightWayUp) {
    // A bottom-up 2x2 DIB: bottom row red, top row green.
    const uint32_t pixels[4] = {0x00FF0000, 0x00FF0000, 0x0000FF00, 0x0000FF00};
    Info info = Header(2, 2, 32);
    Dib32 d(4, 4);
    // The result counts source lines, 2, not the four rows drawn. Each source pixel covers a 2x2
    // block, so green fills rows 0 and 1 and red rows 2 and 3.
    ASSERT_EQ(StretchDIBits(d.dc, 0, 0, 4, 4, 0, 0, 2, 2, pixels,
                            reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, SRCCOPY),
              2);
    EXPECT_EQ(d.at(0, 0), 0x0000FF00u);
    EXPECT_EQ(d.at(3, 1), 0x0000FF00u);
    EXPECT_EQ(d.at(0, 2), 0x00FF0000u);
    EXPECT_EQ(d.at(3, 3), 0x00FF0000u);
    d.Fill(0);
    // Copies without scaling to (1, 1), with both lines supplied from scan 0. The source's top row
    // lands on y = 1, and (0, 0) keeps the cleared value.
    ASSERT_EQ(SetDIBitsToDevice(d.dc, 1, 1, 2, 2, 0, 0, 0, 2, pixels,
                                reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS),
              2);
    EXPECT_EQ(d.at(1, 1), 0x0000FF00u);
    EXPECT_EQ(d.at(2, 2), 0x00FF0000u);
    EXPECT_EQ(d.at(0, 0), 0u);
}

TEST(DIBits, CreateDIBitmapInitialisesAColourBitmap) {
    const uint32_t pixels[2] = {0x00010203, 0x00040506};
    Info info = Header(2, 1, 32);
    HDC screen = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    HBITMAP bmp = CreateDIBitmap(screen, &info.h, CBM_INIT, pixels,
                                 reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
    ASSERT_NE(bmp, nullptr);
    uint32_t back[2] = {};
    // Two pixels in 8 bytes means that the bitmap made for the screen has 32 bits a pixel.
    EXPECT_EQ(GetBitmapBits(bmp, sizeof(back), back), 8);
    EXPECT_EQ(back[1], 0x00040506u);
    DeleteObject(bmp);
    // Without a DC the bitmap is compatible with a new memory DC: monochrome.
    bmp = CreateDIBitmap(nullptr, &info.h, 0, nullptr, nullptr, 0);
    BITMAP bm{};
    GetObjectA(bmp, sizeof(bm), &bm);
    EXPECT_EQ(bm.bmBitsPixel, 1);
    DeleteObject(bmp);
    DeleteDC(screen);
}

// A packed DIB is one block: header, colour table, then rows. Eight 1-bit pixels fill one byte,
// padded to four, hence one uint32_t for each row.
TEST(DIBits, DIBPatternBrushKeepsItsOwnColours) {
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD colors[2];
        uint32_t rows[8];
    } packed{};
    packed.h = {sizeof(BITMAPINFOHEADER), 8, 8, 1, 1, BI_RGB, 0, 0, 0, 0, 0};
    packed.colors[0] = {0, 0, 255, 0};     // red
    packed.colors[1] = {255, 0, 0, 0};     // blue
    for (auto& r : packed.rows) r = 0x55;  // 0,1,0,1,...
    HBRUSH brush = CreateDIBPatternBrushPt(&packed, DIB_RGB_COLORS);
    ASSERT_NE(brush, nullptr);
    Dib32 d(2, 1);
    // A monochrome pattern made from a bitmap would take its colours from the DC, whereas a DIB
    // pattern uses its own table. Bits 0, 1 therefore give red, then blue.
    SetTextColor(d.dc, RGB(0, 255, 0));  // must not matter
    SelectObject(d.dc, brush);
    PatBlt(d.dc, 0, 0, 2, 1, PATCOPY);
    EXPECT_EQ(d.at(0, 0), 0x00FF0000u);
    EXPECT_EQ(d.at(1, 0), 0x000000FFu);
    SelectObject(d.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(brush);
}

}  // namespace

namespace {

TEST(DIBSection, SixteenBitSectionsWithAndWithoutMasks) {
    struct Case {
        DWORD compression;
        DWORD masks[3];
        uint16_t white, red;
    } cases[] = {
        {BI_RGB, {0, 0, 0}, 0x7FFF, 0x7C00},
        {BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, 0xFFFF, 0xF800},
    };
    for (const Case& c : cases) {
        // With BI_BITFIELDS the three channel masks directly follow the header, in the place where
        // a colour table would begin.
        struct {
            BITMAPINFOHEADER h;
            DWORD masks[3];
        } info{{sizeof(BITMAPINFOHEADER), 2, -1, 1, 16, c.compression, 0, 0, 0, 0, 0},
               {c.masks[0], c.masks[1], c.masks[2]}};
        uint16_t* bits = nullptr;
        HBITMAP dib = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info),
                                       DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
        ASSERT_NE(dib, nullptr);
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, dib);
        SetPixel(dc, 0, 0, RGB(255, 255, 255));
        SetPixel(dc, 1, 0, RGB(255, 0, 0));
        // Red 255 is cut to 31, which gives 0x7C00 when shifted by 10 and 0xF800 when shifted by
        // 11. Reading it back yields 255 again because the top bits are replicated.
        EXPECT_EQ(bits[0], c.white) << c.compression;
        EXPECT_EQ(bits[1], c.red) << c.compression;
        EXPECT_EQ(GetPixel(dc, 1, 0), RGB(255, 0, 0));
        DIBSECTION ds{};
        GetObjectA(dib, sizeof(ds), &ds);
        // Without explicit masks the section still reports the 5-5-5 red mask it uses.
        EXPECT_EQ(ds.dsBitfields[0], c.compression == BI_RGB ? 0x7C00u : 0xF800u);
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(dib);
    }
}

}  // namespace
