// Bitmaps from a module's compiled resources and from .bmp files: each colour depth loads with
// its pixels, two-colour images come out monochrome, LoadImage stretches and keeps DIB
// sections in their own format, and broken or missing images fail with the right error.
#include <cstring>
#include <vector>

#include "../../kernel32/tests/resource_builder.h"
#include "winhelp.h"

namespace {

// Loaded once and shared by the tests, and never freed, so its resources stay valid for the whole
// run.
HMODULE Fixture() {
    static HMODULE module = LoadLibraryA("u32icons.dll");
    return module;
}

constexpr COLORREF kPalette16[16] = {
    RGB(0, 0, 0),       RGB(128, 0, 0),   RGB(0, 128, 0),   RGB(128, 128, 0),
    RGB(0, 0, 128),     RGB(128, 0, 128), RGB(0, 128, 128), RGB(192, 192, 192),
    RGB(128, 128, 128), RGB(255, 0, 0),   RGB(0, 255, 0),   RGB(255, 255, 0),
    RGB(0, 0, 255),     RGB(255, 0, 255), RGB(0, 255, 255), RGB(255, 255, 255)};

// The pattern the fixture generator draws.
COLORREF Expected(int bpp, int x, int y) {
    // At (1,0) the 1-bit image is white, the 4-bit and 8-bit ones have palette entry 1,
    // RGB(128,0,0), and the 24-bit one has RGB(40,0,200).
    switch (bpp) {
        case 1:
            return (x + y) % 2 ? RGB(255, 255, 255) : RGB(0, 0, 0);
        case 4:
            return kPalette16[(x + y) % 16];
        case 8:
            return kPalette16[(x + 2 * y) % 16];
        default:
            return RGB((x * 40) % 256, (y * 60) % 256, 200);
    }
}

// Reads row by row from the top, so pixel (x,y) is at y * w + x: in an image 5 wide, (2,1) is at
// 7. The bitmap is taken out of the DC again because callers go on to delete it, which fails while
// it is selected.
std::vector<COLORREF> Pixels(HBITMAP bitmap, int w, int h) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    std::vector<COLORREF> out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) out.push_back(GetPixel(dc, x, y));
    SelectObject(dc, old);
    DeleteDC(dc);
    return out;
}

struct Depth {
    LPCWSTR name;
    int bpp, width, height;
};
// None of the widths fills its 4-byte row boundary: 9 pixels at 1 bit need 9 bits in a 32-bit row,
// and 3 pixels at 24 bits need 72 in a 96-bit row. A loader that forgets the padding gets the
// second row wrong.
const Depth kDepths[] = {{MAKEINTRESOURCEW(101), 1, 9, 5},
                         {MAKEINTRESOURCEW(104), 4, 7, 3},
                         {MAKEINTRESOURCEW(108), 8, 5, 4},
                         {u"DEPTH24", 24, 3, 2}};

TEST(Bitmaps, EveryDepthLoadsWithItsPixels) {
    // Stops the test here if the fixture module is missing, since each load below depends on it.
    ASSERT_NE(nullptr, Fixture());
    HDC screen = GetDC(nullptr);
    int displayBits = GetDeviceCaps(screen, BITSPIXEL);
    ReleaseDC(nullptr, screen);
    for (const Depth& d : kDepths) {
        SCOPED_TRACE(d.bpp);
        HBITMAP bitmap = LoadBitmapW(Fixture(), d.name);
        ASSERT_NE(nullptr, bitmap);
        BITMAP bm{};
        ASSERT_TRUE(GetObjectW(bitmap, sizeof bm, &bm));
        EXPECT_EQ(d.width, bm.bmWidth);
        EXPECT_EQ(d.height, bm.bmHeight);
        // A black-and-white image is monochrome; the others take the display's format.
        EXPECT_EQ(d.bpp == 1 ? 1 : displayBits, bm.bmBitsPixel);
        std::vector<COLORREF> got = Pixels(bitmap, d.width, d.height);
        for (int y = 0; y < d.height; ++y)
            for (int x = 0; x < d.width; ++x)
                EXPECT_EQ(Expected(d.bpp, x, y), got[y * d.width + x]) << x << "," << y;
        EXPECT_TRUE(DeleteObject(bitmap));
    }
    // The ANSI form by name.
    HBITMAP named = LoadBitmapA(Fixture(), "depth24");
    // The lower-case name must find DEPTH24, because resource names are matched without regard to
    // case.
    ASSERT_NE(nullptr, named);
    DeleteObject(named);
}

// Asks for twice the stored 7x3 size, then for a monochrome copy at the stored size.
TEST(Bitmaps, LoadImageStretchesAndKeepsDibSectionsInTheirFormat) {
    HBITMAP big = static_cast<HBITMAP>(
        LoadImageW(Fixture(), MAKEINTRESOURCEW(104), IMAGE_BITMAP, 14, 6, LR_CREATEDIBSECTION));
    ASSERT_NE(nullptr, big);
    DIBSECTION ds{};
    // GetObject fills a whole DIBSECTION only for a DIB section; an ordinary bitmap would return
    // the smaller size of a BITMAP.
    ASSERT_EQ(int(sizeof ds), GetObjectW(big, sizeof ds, &ds));
    EXPECT_EQ(4, ds.dsBm.bmBitsPixel);
    EXPECT_EQ(14, ds.dsBm.bmWidth);
    EXPECT_EQ(6, ds.dsBm.bmHeight);
    std::vector<COLORREF> got = Pixels(big, 14, 6);
    // Each source pixel covers a 2x2 block, so halving the coordinates finds it: (5,3) comes from
    // (2,1), which is palette entry 3.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 14; ++x)
            EXPECT_EQ(Expected(4, x / 2, y / 2), got[y * 14 + x]) << x << "," << y;
    DeleteObject(big);

    // With both sizes 0 and no LR_DEFAULTSIZE the image keeps its own size, hence the width of 3
    // below.
    HBITMAP mono =
        static_cast<HBITMAP>(LoadImageW(Fixture(), u"DEPTH24", IMAGE_BITMAP, 0, 0, LR_MONOCHROME));
    ASSERT_NE(nullptr, mono);
    BITMAP bm{};
    GetObjectW(mono, sizeof bm, &bm);
    EXPECT_EQ(1, bm.bmBitsPixel);
    EXPECT_EQ(3, bm.bmWidth);
    DeleteObject(mono);
}

// Writes a .bmp file made from the 8-bit resource, optionally cut short.
void WriteBmpFile(LPCWSTR path, size_t cut = 0) {
    // Resource type 2 is RT_BITMAP. Such a resource is a DIB without the file header, so the code
    // below puts one in front.
    HRSRC res = FindResourceW(Fixture(), MAKEINTRESOURCEW(108), MAKEINTRESOURCEW(2));
    // An ASSERT returns from this helper only; the calling test goes on and fails at its own
    // check.
    ASSERT_NE(nullptr, res);
    const auto* dib = static_cast<const uint8_t*>(LockResource(LoadResource(Fixture(), res)));
    DWORD size = SizeofResource(Fixture(), res);
    const auto* h = reinterpret_cast<const BITMAPINFOHEADER*>(dib);
    BITMAPFILEHEADER fh{};
    // The letters BM in little-endian order, the mark of a .bmp file.
    fh.bfType = 0x4D42;
    fh.bfSize = sizeof fh + size;
    // The pixels follow the file header, the info header and the palette. With a 40-byte info
    // header and 16 colours that is 14 + 40 + 64 = 118. The palette is counted from biClrUsed, so
    // the resource has to state its colours there.
    fh.bfOffBits = sizeof fh + h->biSize + h->biClrUsed * sizeof(RGBQUAD);
    std::vector<uint8_t> file(sizeof fh + size);
    memcpy(file.data(), &fh, sizeof fh);
    memcpy(file.data() + sizeof fh, dib, size);
    // Cuts from the end only; the file header still states the full size, so the loader has to
    // notice that data is missing.
    file.resize(file.size() - cut);
    HANDLE f = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, f);
    DWORD written = 0;
    WriteFile(f, file.data(), DWORD(file.size()), &written, nullptr);
    CloseHandle(f);
}

// The file holds the same 5x4 image as resource 108, so the pixels must match the 8-bit pattern.
TEST(Bitmaps, LoadImageReadsBmpFiles) {
    WriteBmpFile(u"C:\\picture.bmp");
    HBITMAP bitmap = static_cast<HBITMAP>(
        LoadImageW(nullptr, u"C:\\picture.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    ASSERT_NE(nullptr, bitmap);
    std::vector<COLORREF> got = Pixels(bitmap, 5, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(Expected(8, x, y), got[y * 5 + x]);
    DeleteObject(bitmap);
}

TEST(Bitmaps, ResourceAtAnOddOffsetOfItsImage) {
    // A module file whose bitmap lies one byte past an aligned offset, loaded as a data file:
    // the header is read from there all the same.
    HRSRC res = FindResourceW(Fixture(), MAKEINTRESOURCEW(108), MAKEINTRESOURCEW(2));
    ASSERT_NE(nullptr, res);
    const auto* dib = static_cast<const uint8_t*>(LockResource(LoadResource(Fixture(), res)));
    // One resource of type 2 with id 7, holding the fixture's 8-bit bitmap.
    zeltest::Bytes image = zeltest::BuildImage(
        {{2, u"", 7, u"", 0, zeltest::Bytes(dib, dib + SizeofResource(Fixture(), res))}});
    // The image's single entry follows directly after the header.
    const size_t entry = sizeof(ZelResourceImageHeader);
    uint32_t dataAt;
    memcpy(&dataAt, image.data() + entry + offsetof(ZelResourceEntry, DataOffset), 4);
    // One extra byte in front of the data moves it to an odd offset. The entry's offset then has
    // to grow by one and the total size stored at offset 8 has to be written again, or the image
    // would no longer describe itself correctly.
    image.insert(image.begin() + dataAt, 0);
    zeltest::Set32(image, entry + offsetof(ZelResourceEntry, DataOffset), dataAt + 1);
    zeltest::Set32(image, 8, uint32_t(image.size()));
    zeltest::Bytes file = zeltest::ModuleFile(image);
    HANDLE f = CreateFileW(u"C:\\odd.dll", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, f);
    DWORD written = 0;
    WriteFile(f, file.data(), DWORD(file.size()), &written, nullptr);
    CloseHandle(f);

    // The module is mapped as data only, so the bitmap is found through the resource image just
    // built.
    HMODULE module = LoadLibraryExW(u"C:\\odd.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(nullptr, module) << GetLastError();
    auto bitmap = static_cast<HBITMAP>(
        LoadImageW(module, MAKEINTRESOURCEW(7), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    ASSERT_NE(nullptr, bitmap) << GetLastError();
    std::vector<COLORREF> got = Pixels(bitmap, 5, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(Expected(8, x, y), got[y * 5 + x]);
    DeleteObject(bitmap);
    FreeLibrary(module);
}

// Each kind of failure must return null and also leave its own error code.
TEST(Bitmaps, MissingAndBrokenImagesFail) {
    struct Case {
        const char* what;
        HINSTANCE instance;
        LPCWSTR name;
        UINT flags;
        DWORD error;
    };
    // Ten bytes short, so the headers are intact but the pixel data runs out.
    WriteBmpFile(u"C:\\short.bmp", 10);
    const Case cases[] = {
        {"no such resource", Fixture(), MAKEINTRESOURCEW(999), 0, ERROR_RESOURCE_NAME_NOT_FOUND},
        {"no system bitmaps", nullptr, MAKEINTRESOURCEW(32754), 0, ERROR_RESOURCE_NAME_NOT_FOUND},
        {"no such file", nullptr, u"C:\\none.bmp", LR_LOADFROMFILE, ERROR_FILE_NOT_FOUND},
        {"file cut short", nullptr, u"C:\\short.bmp", LR_LOADFROMFILE, ERROR_INVALID_DATA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset so that an error left by the previous case can't pass for this one.
        SetLastError(0);
        EXPECT_EQ(nullptr, LoadImageW(c.instance, c.name, IMAGE_BITMAP, 0, 0, c.flags));
        EXPECT_EQ(c.error, GetLastError());
    }
}

}  // namespace
