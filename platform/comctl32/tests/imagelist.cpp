// Image lists: images cut from strips, masks from a colour, a mask bitmap or an icon, and
// every drawing style, checked pixel by pixel on a memory device context.
#include <cstring>

#include "harness.h"

namespace {

constexpr COLORREF kPink = RGB(255, 0, 255), kWhite = RGB(255, 255, 255);
constexpr COLORREF kColours[] = {RGB(200, 0, 0), RGB(0, 200, 0), RGB(0, 0, 200)};

struct Canvas {
    HDC dc;
    HBITMAP bmp;
    HGDIOBJ old;
    Canvas(int w, int h) {
        HDC screen = GetDC(nullptr);
        dc = CreateCompatibleDC(screen);
        bmp = CreateCompatibleBitmap(screen, w, h);
        ReleaseDC(nullptr, screen);
        old = SelectObject(dc, bmp);
        Clear(w, h);
    }
    ~Canvas() {
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
    }
    void Clear(int w, int h) {
        RECT r{0, 0, w, h};
        HBRUSH white = CreateSolidBrush(kWhite);
        FillRect(dc, &r, white);
        DeleteObject(white);
    }
};

// Three 4x4 images side by side, each of one colour with a pink top-left pixel.
HBITMAP Strip() {
    Canvas c(12, 4);
    for (int k = 0; k < 3; ++k)
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                SetPixelV(c.dc, 4 * k + x, y, (x || y) ? kColours[k] : kPink);
    SelectObject(c.dc, c.old);
    HBITMAP out = c.bmp;
    c.bmp = CreateCompatibleBitmap(c.dc, 1, 1);  // the canvas keeps a stand-in to delete
    return out;
}

TEST(ImageListTest, MaskedImagesDrawInEveryStyle) {
    HIMAGELIST l = ImageList_Create(4, 4, ILC_COLOR24 | ILC_MASK, 3, 1);
    ASSERT_TRUE(l);
    HBITMAP strip = Strip();
    EXPECT_EQ(ImageList_AddMasked(l, strip, kPink), 0);
    EXPECT_EQ(ImageList_GetImageCount(l), 3);
    int cx = 0, cy = 0;
    EXPECT_TRUE(ImageList_GetIconSize(l, &cx, &cy));
    EXPECT_EQ(cx, 4);
    EXPECT_EQ(cy, 4);
    COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
    COLORREF blended =
        RGB((200 + GetRValue(highlight)) / 2, GetGValue(highlight) / 2, GetBValue(highlight) / 2);
    struct Case {
        COLORREF background;
        UINT style;
        COLORREF corner, body;  // the masked pixel and an image pixel of image 0
    } cases[] = {
        {CLR_NONE, ILD_NORMAL, kWhite, kColours[0]},
        {RGB(1, 2, 3), ILD_NORMAL, RGB(1, 2, 3), kColours[0]},
        {RGB(1, 2, 3), ILD_TRANSPARENT, kWhite, kColours[0]},
        {CLR_NONE, ILD_MASK, kWhite, RGB(0, 0, 0)},
        {CLR_NONE, ILD_SELECTED, kWhite, blended},
    };
    Canvas c(8, 8);
    for (const Case& k : cases) {
        c.Clear(8, 8);
        ImageList_SetBkColor(l, k.background);
        EXPECT_TRUE(ImageList_Draw(l, 0, c.dc, 2, 2, k.style));
        EXPECT_EQ(GetPixel(c.dc, 2, 2), k.corner) << k.style;
        EXPECT_EQ(GetPixel(c.dc, 4, 4), k.body) << k.style;
        EXPECT_EQ(GetPixel(c.dc, 7, 7), kWhite);  // outside the image
    }
    // Removing shifts the later images down; bad indexes and handles fail.
    EXPECT_TRUE(ImageList_Remove(l, 1));
    EXPECT_EQ(ImageList_GetImageCount(l), 2);
    ImageList_Draw(l, 1, c.dc, 0, 0, ILD_NORMAL);
    EXPECT_EQ(GetPixel(c.dc, 1, 1), kColours[2]);
    EXPECT_FALSE(ImageList_Remove(l, 2));
    EXPECT_FALSE(ImageList_Draw(l, 2, c.dc, 0, 0, ILD_NORMAL));
    EXPECT_FALSE(ImageList_Draw(l, -1, c.dc, 0, 0, ILD_NORMAL));
    EXPECT_TRUE(ImageList_Remove(l, -1));
    EXPECT_EQ(ImageList_GetImageCount(l), 0);
    EXPECT_TRUE(ImageList_Destroy(l));
    EXPECT_FALSE(ImageList_Destroy(l));
    EXPECT_EQ(ImageList_GetImageCount(l), 0);
    EXPECT_EQ(ImageList_Add(nullptr, strip, nullptr), -1);
    DeleteObject(strip);
}

TEST(ImageListTest, MaskBitmapsIconsAndListsWithoutMasks) {
    HBITMAP strip = Strip();
    // A monochrome mask as wide as the strip: white (set bits) lets the background through,
    // here in the left column of each image.
    const BYTE rows[8] = {0x88, 0x80, 0x88, 0x80, 0x88, 0x80, 0x88, 0x80};
    HBITMAP mask = CreateBitmap(12, 4, 1, 1, rows);
    HIMAGELIST masked = ImageList_Create(4, 4, ILC_COLOR24 | ILC_MASK, 1, 1);
    HIMAGELIST plain = ImageList_Create(4, 4, ILC_COLOR24, 1, 1);
    EXPECT_EQ(ImageList_Add(masked, strip, mask), 0);
    EXPECT_EQ(ImageList_Add(plain, strip, mask), 0);
    Canvas c(8, 8);
    ImageList_Draw(masked, 2, c.dc, 0, 0, ILD_TRANSPARENT);
    EXPECT_EQ(GetPixel(c.dc, 0, 2), kWhite);
    EXPECT_EQ(GetPixel(c.dc, 1, 2), kColours[2]);
    // Without ILC_MASK every pixel is drawn.
    ImageList_Draw(plain, 2, c.dc, 0, 0, ILD_TRANSPARENT);
    EXPECT_EQ(GetPixel(c.dc, 0, 2), kColours[2]);
    EXPECT_EQ(GetPixel(c.dc, 0, 0), kPink);

    // Icons are scaled to the list's size with their masks.
    HIMAGELIST icons = ImageList_Create(16, 16, ILC_COLOR24 | ILC_MASK, 1, 1);
    HICON red = LoadIconW(nullptr, MAKEINTRESOURCEW(32513));
    EXPECT_EQ(ImageList_AddIcon(icons, red), 0);
    EXPECT_EQ(ImageList_ReplaceIcon(icons, 0, red), 0);
    EXPECT_EQ(ImageList_ReplaceIcon(icons, 3, red), -1);
    Canvas big(16, 16);
    ImageList_Draw(icons, 0, big.dc, 0, 0, ILD_NORMAL);
    EXPECT_EQ(GetPixel(big.dc, 8, 8), RGB(255, 0, 0));
    for (HIMAGELIST l : {masked, plain, icons}) ImageList_Destroy(l);
    DeleteObject(mask);
    DeleteObject(strip);
}

TEST(ImageListTest, LoadsABitmapFileIntoImagesOfTheGivenWidth) {
    // An 8x4 24-bit bitmap file: blue on the left half, grey on the right.
    std::vector<uint8_t> file(54 + 8 * 3 * 4);
    BITMAPFILEHEADER fh{};
    fh.bfType = 0x4D42;
    fh.bfSize = static_cast<DWORD>(file.size());
    fh.bfOffBits = 54;
    BITMAPINFOHEADER ih{};
    ih.biSize = sizeof ih;
    ih.biWidth = 8;
    ih.biHeight = 4;
    ih.biPlanes = 1;
    ih.biBitCount = 24;
    memcpy(file.data(), &fh, 14);
    memcpy(file.data() + 14, &ih, 40);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            uint8_t* p = file.data() + 54 + (y * 8 + x) * 3;
            if (x < 4) {
                p[0] = 255, p[1] = 0, p[2] = 0;  // blue, stored B G R
            } else {
                p[0] = p[1] = p[2] = 0xC0;  // the transparent grey
            }
        }
    HANDLE h = CreateFileW(u"C:\\strip.bmp", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(h, file.data(), static_cast<DWORD>(file.size()), &written, nullptr);
    CloseHandle(h);
    HIMAGELIST l = ImageList_LoadImageW(nullptr, u"C:\\strip.bmp", 4, 1, RGB(0xC0, 0xC0, 0xC0),
                                        IMAGE_BITMAP, LR_LOADFROMFILE);
    ASSERT_TRUE(l);
    EXPECT_EQ(ImageList_GetImageCount(l), 2);
    Canvas c(4, 4);
    ImageList_Draw(l, 1, c.dc, 0, 0, ILD_NORMAL);
    EXPECT_EQ(GetPixel(c.dc, 1, 1), kWhite);
    ImageList_Draw(l, 0, c.dc, 0, 0, ILD_NORMAL);
    EXPECT_EQ(GetPixel(c.dc, 1, 1), RGB(0, 0, 255));
    ImageList_Destroy(l);
    EXPECT_EQ(ImageList_LoadImageW(nullptr, u"C:\\none.bmp", 4, 1, CLR_NONE, IMAGE_BITMAP,
                                   LR_LOADFROMFILE),
              nullptr);
    EXPECT_EQ(ImageList_LoadImageW(nullptr, u"C:\\strip.bmp", 4, 1, CLR_NONE, IMAGE_ICON,
                                   LR_LOADFROMFILE),
              nullptr);
}

}  // namespace
