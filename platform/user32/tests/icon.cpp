// Icons and cursors from a module's compiled resources: the image of the right size, hot
// spots, DrawIcon's mask and XOR, handle lifetimes, and the class cursor set on WM_SETCURSOR.
#include "winhelp.h"

namespace {

using namespace zel::user::testing;

HMODULE Fixture() {
    static HMODULE module = LoadLibraryA("u32icons.dll");
    return module;
}

// Draws the icon at (0, 0) of a 40x40 32-bit bitmap painted grey, and returns the pixels.
struct Drawn {
    HDC dc;
    HBITMAP bmp;
    HGDIOBJ old;
    explicit Drawn(HICON icon) {
        dc = CreateCompatibleDC(nullptr);
        BITMAPINFO bi{};
        bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 40, -40, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits;
        bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        old = SelectObject(dc, bmp);
        RECT all{0, 0, 40, 40};
        HBRUSH grey = CreateSolidBrush(RGB(0x40, 0x80, 0xC0));
        FillRect(dc, &all, grey);
        DeleteObject(grey);
        ok = DrawIcon(dc, 0, 0, icon);
    }
    ~Drawn() {
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
    }
    COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
    BOOL ok;
};

TEST(Icons, LoadIconPicksTheStandardSizeAndDrawsMaskAndXor) {
    ASSERT_TRUE(Fixture());
    HICON icon = LoadIconW(Fixture(), MAKEINTRESOURCEW(1));
    ASSERT_TRUE(icon);
    EXPECT_EQ(LoadIconW(Fixture(), MAKEINTRESOURCEW(1)), icon);  // shared
    Drawn d(icon);
    ASSERT_TRUE(d.ok);
    const COLORREF ground = RGB(0x40, 0x80, 0xC0);
    struct {
        int x, y;
        COLORREF expect;
    } cases[] = {
        {3, 3, RGB(0, 0, 255)},           // mask clear: the image's colour
        {20, 3, ground},                  // mask set, colour black: transparent
        {20, 11, RGB(0xBF, 0x7F, 0x3F)},  // mask set, colour white: inverted
        {35, 35, ground},                 // outside the 32x32 image
    };
    for (auto& c : cases) EXPECT_EQ(d.At(c.x, c.y), c.expect) << c.x << "," << c.y;
}

TEST(Icons, LoadImageChoosesBySizeAndSharesOnlyWhenAsked) {
    ASSERT_TRUE(Fixture());
    HICON small = static_cast<HICON>(
        LoadImageW(Fixture(), MAKEINTRESOURCEW(1), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR));
    ASSERT_TRUE(small);
    ICONINFO ii{};
    ASSERT_TRUE(GetIconInfo(small, &ii));
    BITMAP bm{};
    GetObjectW(ii.hbmColor, sizeof bm, &bm);
    EXPECT_EQ(bm.bmWidth, 16);
    EXPECT_TRUE(ii.fIcon);
    EXPECT_EQ(ii.xHotspot, 8u);
    DeleteObject(ii.hbmColor);
    DeleteObject(ii.hbmMask);
    EXPECT_EQ(Drawn(small).At(5, 5), RGB(0, 255, 0));
    HICON again = static_cast<HICON>(
        LoadImageW(Fixture(), MAKEINTRESOURCEW(1), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR));
    EXPECT_NE(again, small);
    EXPECT_TRUE(DestroyIcon(again));
    EXPECT_FALSE(DestroyIcon(again));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_CURSOR_HANDLE));
    // Named resources, and names that are not there.
    EXPECT_TRUE(LoadImageA(Fixture(), "cards", IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
    EXPECT_FALSE(LoadImageW(Fixture(), MAKEINTRESOURCEW(9), IMAGE_ICON, 0, 0, LR_SHARED));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_NAME_NOT_FOUND));
    EXPECT_TRUE(DestroyIcon(small));
}

TEST(Cursors, HotSpotComesFromTheCursorResource) {
    ASSERT_TRUE(Fixture());
    HCURSOR cursor = LoadCursorW(Fixture(), MAKEINTRESOURCEW(2));
    ASSERT_TRUE(cursor);
    EXPECT_EQ(
        LoadImageW(Fixture(), MAKEINTRESOURCEW(2), IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE | LR_SHARED),
        cursor);
    ICONINFO ii{};
    ASSERT_TRUE(GetIconInfo(cursor, &ii));
    EXPECT_FALSE(ii.fIcon);
    EXPECT_EQ(ii.xHotspot, 5u);
    EXPECT_EQ(ii.yHotspot, 7u);
    DeleteObject(ii.hbmColor);
    DeleteObject(ii.hbmMask);
    // DrawIcon puts the image's corner at the point: the square starts at (4, 4).
    Drawn d(cursor);
    EXPECT_EQ(d.At(4, 4), RGB(0, 0, 0));
    EXPECT_EQ(d.At(3, 3), RGB(0x40, 0x80, 0xC0));
    EXPECT_FALSE(LoadCursorW(Fixture(), MAKEINTRESOURCEW(1)));  // an icon, not a cursor
}

TEST(Cursors, ClassCursorIsSetOnSetCursorInTheClientArea) {
    ASSERT_TRUE(Fixture());
    HCURSOR cursor = LoadCursorW(Fixture(), MAKEINTRESOURCEW(2));
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = cursor;
    wc.lpszClassName = u"WithCursor";
    ASSERT_TRUE(RegisterClassW(&wc));
    HWND hwnd = wintest::TopLevel(u"WithCursor");
    PumpUntilIdle();
    SetCursor(nullptr);
    EXPECT_TRUE(SendMessageW(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd),
                             MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)));
    EXPECT_EQ(GetCursor(), cursor);
    DestroyWindow(hwnd);
}

}  // namespace
