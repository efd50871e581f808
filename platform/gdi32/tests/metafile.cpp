// Metafiles: drawing recorded on a metafile DC plays back into another DC under that DC's
// mapping, survives a trip through its bytes, and damaged images are refused or cut short.
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "gdi_fixture.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF, kRed = 0xFF0000, kBlue = 0x0000FF;

// A 100 x 100 logical picture: a red square in the top left quarter drawn with a green
// outline, a blue line across the bottom half.
void Draw(HDC dc) {
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetWindowExtEx(dc, 100, 100, nullptr);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HPEN green = CreatePen(PS_SOLID, 1, RGB(0, 255, 0));
    HGDIOBJ oldBrush = SelectObject(dc, red);
    HGDIOBJ oldPen = SelectObject(dc, green);
    Rectangle(dc, 0, 0, 50, 50);
    HPEN blue = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
    SelectObject(dc, blue);
    POINT line[] = {{0, 75}, {99, 75}};
    Polyline(dc, line, 2);
    // A green and black canvas drawn off-screen and copied in, as painting code does.
    HDC canvas = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 20, 20);
    HGDIOBJ oldBitmap = SelectObject(canvas, bitmap);
    RECT all{0, 0, 20, 20}, half{0, 0, 10, 20};
    HBRUSH fill = CreateSolidBrush(RGB(0, 255, 0));
    FillRect(canvas, &all, fill);
    FillRect(canvas, &half, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    BitBlt(dc, 60, 10, 20, 20, canvas, 0, 0, SRCCOPY);
    SelectObject(canvas, oldBitmap);
    DeleteObject(bitmap);
    DeleteObject(fill);
    DeleteDC(canvas);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(red);
    DeleteObject(green);
    DeleteObject(blue);
}

HMETAFILE Picture() {
    HDC mdc = CreateMetaFileA(nullptr);
    Draw(mdc);
    return CloseMetaFile(mdc);
}

std::vector<uint32_t> Pixels(Dib32& dib) {
    return std::vector<uint32_t>(dib.bits, dib.bits + dib.w * dib.h);
}

// Plays into a 200 x 100 surface whose viewport stretches the picture's 100 x 100 units.
void PlayStretched(Dib32& dib, HMETAFILE hmf, BOOL expected = TRUE) {
    dib.Fill(kWhite);
    SetMapMode(dib.dc, MM_ANISOTROPIC);
    SetViewportExtEx(dib.dc, 200, 100, nullptr);
    EXPECT_EQ(expected, PlayMetaFile(dib.dc, hmf));
}

TEST(GdiMetafile, RecordedDrawingPlaysBackUnderTheTargetsMapping) {
    HMETAFILE hmf = Picture();
    ASSERT_NE(nullptr, hmf);
    Dib32 dib(200, 100);
    PlayStretched(dib, hmf);
    EXPECT_EQ(kRed, dib.at(50, 25) & 0xFFFFFF);
    EXPECT_EQ(kWhite, dib.at(150, 45) & 0xFFFFFF);
    EXPECT_EQ(kBlue, dib.at(150, 75) & 0xFFFFFF);
    EXPECT_EQ(0u, dib.at(125, 20) & 0xFFFFFF);
    EXPECT_EQ(0x00FF00u, dib.at(150, 20) & 0xFFFFFF);
    // The same as drawing straight into the target.
    Dib32 direct(200, 100);
    direct.Fill(kWhite);
    SetMapMode(direct.dc, MM_ANISOTROPIC);
    SetViewportExtEx(direct.dc, 200, 100, nullptr);
    Draw(direct.dc);
    EXPECT_EQ(Pixels(direct), Pixels(dib));
    // The target's own selections come back after the playback.
    EXPECT_EQ(GetStockObject(BLACK_PEN), GetCurrentObject(dib.dc, OBJ_PEN));
    EXPECT_EQ(GetStockObject(WHITE_BRUSH), GetCurrentObject(dib.dc, OBJ_BRUSH));

    // Through its bytes and back, the picture is the same.
    UINT size = GetMetaFileBitsEx(hmf, 0, nullptr);
    ASSERT_GT(size, 18u);
    std::vector<BYTE> bytes(size);
    ASSERT_EQ(size, GetMetaFileBitsEx(hmf, size, bytes.data()));
    EXPECT_EQ(0u, GetMetaFileBitsEx(hmf, size - 1, bytes.data()));
    HMETAFILE copy = SetMetaFileBitsEx(size, bytes.data());
    ASSERT_NE(nullptr, copy);
    Dib32 again(200, 100);
    PlayStretched(again, copy);
    EXPECT_EQ(Pixels(dib), Pixels(again));

    // Cut inside the last drawing record: what came before is drawn, the playback fails.
    std::vector<BYTE> cut(bytes.begin(), bytes.end() - 10);
    HMETAFILE partial = SetMetaFileBitsEx(UINT(cut.size()), cut.data());
    ASSERT_NE(nullptr, partial);
    PlayStretched(again, partial, FALSE);
    EXPECT_EQ(kRed, again.at(50, 25) & 0xFFFFFF);

    EXPECT_TRUE(DeleteMetaFile(hmf));
    EXPECT_TRUE(DeleteMetaFile(copy));
    EXPECT_TRUE(DeleteMetaFile(partial));
    EXPECT_FALSE(DeleteMetaFile(hmf));
    EXPECT_FALSE(PlayMetaFile(dib.dc, hmf));
}

TEST(GdiMetafile, ImagesWithoutAMetafileHeaderAreRefused) {
    struct Case {
        const char* what;
        std::vector<BYTE> bytes;
    } cases[] = {
        {"empty", {}},
        {"too short", {1, 0, 9, 0, 0, 3}},
        {"wrong header size",
         {1, 0, 8, 0, 0, 3, 12, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0}},
        {"unknown type", {7, 0, 9, 0, 0, 3, 12, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(nullptr, SetMetaFileBitsEx(UINT(c.bytes.size()), c.bytes.data()));
        EXPECT_EQ(DWORD(ERROR_INVALID_DATA), GetLastError());
    }
}

}  // namespace
