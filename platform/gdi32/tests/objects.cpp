// GDI objects and DCs: handle kinds, stale handles, stock objects, selection and deletion
// rules, saved states, device capabilities and the live-object count.
#include <cstdio>
#include <filesystem>

#include "gdi_fixture.h"

namespace {

// Follows GDI objects and DCs from creation through selection and saved states to deletion, and
// also checks screen capabilities, palette colours and the words a closed metafile leaves on disk.
// A handle is normally selected out again before it is deleted, since a selected bitmap refuses
// deletion and a selected pen only has its deletion postponed. The live-object count is not tied
// to one DC, so the tests that use it take a baseline first and compare against that.
TEST(Objects, TypesOfEveryKind) {
    HDC screen = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HDC meta = CreateMetaFileA(nullptr);
    HPEN pen = CreatePen(PS_DASH, 1, 0);
    LOGBRUSH lb{BS_SOLID, RGB(1, 2, 3), 0};
    HPEN extPen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID, 3, &lb, 0, nullptr);
    HBRUSH brush = CreateSolidBrush(0);
    HBITMAP bmp = CreateBitmap(4, 4, 1, 32, nullptr);
    HRGN rgn = CreateRectRgn(0, 0, 1, 1);
    LOGPALETTE pal{0x300, 1, {{1, 2, 3, 0}}};
    HPALETTE hpal = CreatePalette(&pal);
    HFONT font = CreateFontA(-12, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
    struct {
        HGDIOBJ h;
        DWORD type;
    } cases[] = {{screen, OBJ_DC},
                 {mem, OBJ_MEMDC},
                 {meta, OBJ_METADC},
                 {pen, OBJ_PEN},
                 {extPen, OBJ_EXTPEN},
                 {brush, OBJ_BRUSH},
                 {bmp, OBJ_BITMAP},
                 {rgn, OBJ_REGION},
                 {hpal, OBJ_PAL},
                 {font, OBJ_FONT},
                 {GetStockObject(DEFAULT_PALETTE), OBJ_PAL},
                 {GetStockObject(SYSTEM_FONT), OBJ_FONT},
                 {GetStockObject(NULL_PEN), OBJ_PEN}};
    for (const auto& c : cases) {
        EXPECT_EQ(GetObjectType(c.h), c.type);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(c.h) >> 32, 0u);  // fits in 32 bits
    }
    // Closing turns the recording into a metafile handle and retires the DC handle, so meta is not
    // deleted below and mf goes through DeleteMetaFile.
    HMETAFILE mf = CloseMetaFile(meta);
    EXPECT_EQ(GetObjectType(mf), DWORD(OBJ_METAFILE));
    EXPECT_EQ(GetObjectType(meta), 0u);
    EXPECT_TRUE(DeleteMetaFile(mf));
    for (HGDIOBJ h : {(HGDIOBJ)pen, (HGDIOBJ)extPen, (HGDIOBJ)brush, (HGDIOBJ)bmp, (HGDIOBJ)rgn,
                      (HGDIOBJ)hpal, (HGDIOBJ)font})
        EXPECT_TRUE(DeleteObject(h));
    EXPECT_TRUE(DeleteDC(mem));
    EXPECT_TRUE(DeleteDC(screen));
}

TEST(Objects, StaleAndWrongHandlesFailSafely) {
    HBRUSH brush = CreateSolidBrush(0);
    ASSERT_TRUE(DeleteObject(brush));
    // The new brush is made while the old handle value is still held. The two must differ even if
    // the slot is shared, or the stale handle would act on the new brush.
    HBRUSH reused = CreateSolidBrush(RGB(1, 1, 1));  // may take the same slot
    EXPECT_NE(reused, brush);
    EXPECT_EQ(GetObjectType(brush), 0u);
    EXPECT_FALSE(DeleteObject(brush));
    LOGBRUSH lb;
    EXPECT_EQ(GetObjectA(brush, sizeof(lb), &lb), 0);
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_EQ(SelectObject(dc, brush), nullptr);
    EXPECT_EQ(SelectObject(reinterpret_cast<HDC>(brush), reused), nullptr);
    EXPECT_EQ(GetObjectType(reinterpret_cast<HGDIOBJ>(0x12345678)), 0u);
    // reused is a live handle here, so these calls can fail only because it is a brush and not a
    // DC.
    EXPECT_EQ(SetTextColor(reinterpret_cast<HDC>(reused), 0), CLR_INVALID);
    EXPECT_FALSE(PatBlt(reinterpret_cast<HDC>(reused), 0, 0, 1, 1, WHITENESS));
    EXPECT_FALSE(DeleteDC(reinterpret_cast<HDC>(reused)));
    EXPECT_FALSE(DeleteObject(nullptr));
    // Stock objects survive deletion.
    EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(GetObjectType(GetStockObject(BLACK_BRUSH)), DWORD(OBJ_BRUSH));
    // Index 9 is a gap in the stock numbering, between NULL_PEN (8) and OEM_FIXED_FONT (10).
    EXPECT_EQ(GetStockObject(9), nullptr);
    DeleteObject(reused);
    DeleteDC(dc);
}

TEST(Objects, GetObjectRecords) {
    HPEN pen = CreatePen(PS_DOT, 0, RGB(1, 2, 3));
    LOGPEN lp{};
    // With a null buffer the call returns the size the record needs.
    EXPECT_EQ(GetObjectA(pen, 0, nullptr), int(sizeof(LOGPEN)));
    EXPECT_EQ(GetObjectA(pen, sizeof(lp), &lp), int(sizeof(LOGPEN)));
    EXPECT_EQ(lp.lopnStyle, UINT(PS_DOT));
    EXPECT_EQ(lp.lopnColor, RGB(1, 2, 3));
    HBRUSH hatch = CreateHatchBrush(HS_CROSS, RGB(9, 8, 7));
    LOGBRUSH lb{};
    EXPECT_EQ(GetObjectA(hatch, sizeof(lb), &lb), int(sizeof(LOGBRUSH)));
    EXPECT_EQ(lb.lbStyle, UINT(BS_HATCHED));
    EXPECT_EQ(lb.lbHatch, ULONG_PTR(HS_CROSS));
    HBITMAP mono = CreateBitmap(13, 3, 1, 1, nullptr);
    BITMAP bm{};
    EXPECT_EQ(GetObjectA(mono, sizeof(bm), &bm), int(sizeof(BITMAP)));
    EXPECT_EQ(bm.bmWidth, 13);
    // 13 one-bit pixels take 2 bytes, which is already a whole 16-bit word.
    EXPECT_EQ(bm.bmWidthBytes, 2);  // rows are word aligned
    EXPECT_EQ(bm.bmBitsPixel, 1);
    // A bitmap made by CreateBitmap does not expose its pixels through a pointer; a DIB section
    // does.
    EXPECT_EQ(bm.bmBits, nullptr);
    LOGFONTW lf{};
    EXPECT_EQ(GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(lf), &lf), int(sizeof(LOGFONTW)));
    EXPECT_NE(lf.lfFaceName[0], 0);
    HRGN rgn = CreateRectRgn(0, 0, 1, 1);
    // Regions have no GetObject record; their contents come from GetRegionData.
    EXPECT_EQ(GetObjectA(rgn, sizeof(bm), &bm), 0);
    for (HGDIOBJ h : {(HGDIOBJ)pen, (HGDIOBJ)hatch, (HGDIOBJ)mono, (HGDIOBJ)rgn}) DeleteObject(h);
    // Both values lie one past the last defined style: PS_ALTERNATE is 8 and HS_DIAGCROSS is 5.
    EXPECT_EQ(CreatePen(9, 1, 0), nullptr);
    EXPECT_EQ(CreateHatchBrush(6, 0), nullptr);
}

TEST(DCs, MemoryDCStartsWithAMonochromeBitmap) {
    HDC screen = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    HDC mem = CreateCompatibleDC(screen);
    // Kept because it has to be selected back into mem before fromScreen can be deleted.
    HBITMAP def = static_cast<HBITMAP>(GetCurrentObject(mem, OBJ_BITMAP));
    BITMAP bm{};
    GetObjectA(def, sizeof(bm), &bm);
    EXPECT_EQ(bm.bmWidth, 1);
    EXPECT_EQ(bm.bmBitsPixel, 1);
    // Compatible with the memory DC means monochrome; with the screen, colour.
    HBITMAP fromMem = CreateCompatibleBitmap(mem, 8, 8);
    HBITMAP fromScreen = CreateCompatibleBitmap(screen, 8, 8);
    GetObjectA(fromMem, sizeof(bm), &bm);
    EXPECT_EQ(bm.bmBitsPixel, 1);
    GetObjectA(fromScreen, sizeof(bm), &bm);
    EXPECT_EQ(bm.bmBitsPixel, 32);
    // Selecting returns the previous bitmap; a bitmap lives in one DC at a time.
    EXPECT_EQ(SelectObject(mem, fromScreen), def);
    HDC other = CreateCompatibleDC(screen);
    EXPECT_EQ(SelectObject(other, fromScreen), nullptr);
    EXPECT_FALSE(DeleteObject(fromScreen));  // still selected
    EXPECT_EQ(SelectObject(mem, def), fromScreen);
    EXPECT_TRUE(DeleteObject(fromScreen));
    EXPECT_EQ(SelectObject(screen, fromMem), nullptr);  // only memory DCs take bitmaps
    // Regions select as the clip region and return its kind.
    HRGN rgn = CreateRectRgn(0, 0, 1, 1);
    // The result is a region kind cast to a handle, not a previous object, so there is nothing to
    // select back. The DC takes a copy, which lets rgn be deleted at once.
    EXPECT_EQ(SelectObject(mem, rgn), reinterpret_cast<HGDIOBJ>(SIMPLEREGION));
    DeleteObject(rgn);
    DeleteObject(fromMem);
    DeleteDC(other);
    DeleteDC(mem);
    DeleteDC(screen);
}

TEST(DCs, DeletingASelectedPenWaitsUntilItIsDeselected) {
    size_t base = zel::gdi::LiveObjectCount();
    HDC dc = CreateCompatibleDC(nullptr);
    HPEN pen = CreatePen(PS_SOLID, 1, 0);
    HGDIOBJ old = SelectObject(dc, pen);
    EXPECT_EQ(old, GetStockObject(BLACK_PEN));
    EXPECT_TRUE(DeleteObject(pen));
    EXPECT_EQ(GetObjectType(pen), DWORD(OBJ_PEN));  // still in use
    // The DC and the pen awaiting deletion both still count.
    EXPECT_EQ(zel::gdi::LiveObjectCount(), base + 2);
    // Taking the pen out completes the postponed deletion, so the returned handle is already dead
    // when the caller gets it.
    EXPECT_EQ(SelectObject(dc, old), pen);
    EXPECT_EQ(GetObjectType(pen), 0u);
    EXPECT_EQ(zel::gdi::LiveObjectCount(), base + 1);
    DeleteDC(dc);
    EXPECT_EQ(zel::gdi::LiveObjectCount(), base);
}

TEST(Objects, MarkedStockObjectsSurviveDeleteAndAreNotCounted) {
    size_t base = zel::gdi::LiveObjectCount();
    HBRUSH brush = CreateSolidBrush(RGB(10, 20, 30));
    EXPECT_EQ(zel::gdi::LiveObjectCount(), base + 1);
    EXPECT_TRUE(zel::gdi::MarkStockObject(brush));
    // A marked object leaves the live count at once, although the brush itself still exists and
    // can be queried.
    EXPECT_EQ(zel::gdi::LiveObjectCount(), base);
    EXPECT_TRUE(DeleteObject(brush));  // succeeds and does nothing, as for GetStockObject's
    LOGBRUSH lb{};
    EXPECT_EQ(GetObjectW(brush, sizeof lb, &lb), int(sizeof lb));
    EXPECT_EQ(lb.lbColor, RGB(10, 20, 30));
    // Made ordinary again, it is counted and deleted like any other.
    EXPECT_TRUE(zel::gdi::MarkStockObject(brush, FALSE));
    EXPECT_EQ(zel::gdi::LiveObjectCount(), base + 1);
    EXPECT_TRUE(DeleteObject(brush));
    EXPECT_EQ(zel::gdi::LiveObjectCount(), base);
    // The brush has been deleted by now, so its stale handle cannot be marked.
    EXPECT_FALSE(zel::gdi::MarkStockObject(brush));
}

TEST(DCs, ObjectCountReturnsToZeroAfterCycles) {
    size_t base = zel::gdi::LiveObjectCount();
    // Repeating the cycle makes an object left behind in each round add up in the final count.
    for (int i = 0; i < 3; ++i) {
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP bmp = CreateCompatibleBitmap(dc, 10, 10);
        HPEN pen = CreatePen(PS_SOLID, 2, RGB(1, 2, 3));
        HBRUSH brush = CreateHatchBrush(HS_BDIAGONAL, 0);
        HRGN rgn = CreateEllipticRgn(0, 0, 5, 5);
        HGDIOBJ ob = SelectObject(dc, bmp), op = SelectObject(dc, pen),
                obr = SelectObject(dc, brush);
        SelectClipRgn(dc, rgn);
        SaveDC(dc);
        Ellipse(dc, 0, 0, 10, 10);
        DeleteObject(pen);  // deferred: selected
        // The pen was selected when SaveDC ran, so it must outlive this restore. Selecting op
        // below finally releases it, which is why pen is missing from the deletions that follow.
        RestoreDC(dc, -1);  // the saved state held the same objects
        SelectObject(dc, ob);
        SelectObject(dc, op);
        SelectObject(dc, obr);
        DeleteObject(bmp);
        DeleteObject(brush);
        DeleteObject(rgn);
        DeleteDC(dc);
    }
    EXPECT_EQ(zel::gdi::LiveObjectCount(), base);
}

TEST(DCs, SaveAndRestoreWithAbsoluteAndRelativeLevels) {
    HDC dc = CreateCompatibleDC(nullptr);
    SetTextColor(dc, RGB(1, 0, 0));
    EXPECT_EQ(SaveDC(dc), 1);
    SetTextColor(dc, RGB(2, 0, 0));
    EXPECT_EQ(SaveDC(dc), 2);
    SetTextColor(dc, RGB(3, 0, 0));
    EXPECT_EQ(SaveDC(dc), 3);
    SetTextColor(dc, RGB(4, 0, 0));
    // A negative level counts back from the newest save, so -1 undoes level 3 and brings back the
    // colour that was set just before it.
    EXPECT_TRUE(RestoreDC(dc, -1));
    EXPECT_EQ(GetTextColor(dc), RGB(3, 0, 0));
    // A positive level is absolute: going to 1 also throws away level 2, which leaves no saved
    // states.
    EXPECT_TRUE(RestoreDC(dc, 1));
    EXPECT_EQ(GetTextColor(dc), RGB(1, 0, 0));
    EXPECT_FALSE(RestoreDC(dc, 1));  // level 1 is gone now
    // Zero names no level, and the -1 below finds nothing left to restore.
    EXPECT_FALSE(RestoreDC(dc, 0));
    EXPECT_FALSE(RestoreDC(dc, -1));
    // A restored clip region comes back too.
    SaveDC(dc);
    // Intersecting with an empty rectangle gives the DC a clip region that hides everything.
    IntersectClipRect(dc, 0, 0, 0, 0);
    RestoreDC(dc, -1);
    HRGN r = CreateRectRgn(0, 0, 0, 0);
    // 0 means that the DC has no clip region, which differs from having an empty one. r must still
    // be a valid region, since the call fills an existing handle.
    EXPECT_EQ(GetClipRgn(dc, r), 0);
    DeleteObject(r);
    DeleteDC(dc);
}

TEST(DCs, AttributeSettersReturnThePreviousValue) {
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_EQ(SetBkMode(dc, TRANSPARENT), OPAQUE);
    // TRANSPARENT (1) and OPAQUE (2) are the valid modes. A refused value returns 0 and leaves the
    // current mode in place.
    EXPECT_EQ(SetBkMode(dc, 3), 0);
    EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
    EXPECT_EQ(SetROP2(dc, R2_XORPEN), R2_COPYPEN);
    EXPECT_EQ(SetROP2(dc, 0), 0);
    EXPECT_EQ(SetBkColor(dc, RGB(1, 2, 3)), RGB(255, 255, 255));
    EXPECT_EQ(SetTextColor(dc, RGB(1, 2, 3)), RGB(0, 0, 0));
    EXPECT_EQ(SetPolyFillMode(dc, WINDING), ALTERNATE);
    EXPECT_EQ(SetStretchBltMode(dc, COLORONCOLOR), BLACKONWHITE);
    POINT p;
    SetBrushOrgEx(dc, 3, 4, nullptr);
    // The second call is there to read back the origin that the first one set.
    SetBrushOrgEx(dc, 0, 0, &p);
    EXPECT_EQ(p.x, 3);
    DeleteDC(dc);
}

TEST(DCs, DeviceCapsOfTheScreen) {
    // The 800, 600 and 32 expected below come from this call.
    zel::gdi::SetScreenSize(800, 600, 32);
    HDC dc = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    struct {
        int index, value;
    } cases[] = {{HORZRES, 800},  {VERTRES, 600},   {BITSPIXEL, 32},
                 {PLANES, 1},     {LOGPIXELSX, 96}, {LOGPIXELSY, 96},
                 {NUMCOLORS, -1}, {SIZEPALETTE, 0}, {TECHNOLOGY, DT_RASDISPLAY}};
    // At 32 bits per pixel there is no colour table, so NUMCOLORS is -1 and SIZEPALETTE is 0, in
    // line with RC_PALETTE being clear further down.
    for (const auto& c : cases) EXPECT_EQ(GetDeviceCaps(dc, c.index), c.value) << c.index;
    int caps = GetDeviceCaps(dc, RASTERCAPS);
    EXPECT_TRUE(caps & RC_BITBLT);
    EXPECT_TRUE(caps & RC_STRETCHBLT);
    EXPECT_FALSE(caps & RC_PALETTE);
    // A memory DC reports the device it is compatible with.
    HDC mem = CreateCompatibleDC(dc);
    // The bitmap selected in mem is still the one-bit default, so 32 shows that the depth comes
    // from the device and not from the selected bitmap.
    EXPECT_EQ(GetDeviceCaps(mem, BITSPIXEL), 32);
    EXPECT_EQ(CreateDCA("NOSUCH", nullptr, nullptr, nullptr), nullptr);
    // An information context knows the device but draws nothing.
    HDC ic = CreateICA("DISPLAY", nullptr, nullptr, nullptr);
    EXPECT_EQ(GetDeviceCaps(ic, HORZRES), 800);
    EXPECT_EQ(GetPixel(ic, 0, 0), CLR_INVALID);
    RECT box;
    EXPECT_EQ(GetClipBox(ic, &box), NULLREGION);
    DeleteDC(ic);
    DeleteDC(mem);
    DeleteDC(dc);
}

TEST(Palettes, EntriesSelectionAndPaletteIndexColours) {
    // LOGPALETTE already contains one entry, so this buffer has room for four, one more than is
    // used.
    std::vector<uint8_t> buf(sizeof(LOGPALETTE) + 3 * sizeof(PALETTEENTRY));
    auto* lp = reinterpret_cast<LOGPALETTE*>(buf.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = 3;
    lp->palPalEntry[0] = {10, 20, 30, 0};
    lp->palPalEntry[1] = {40, 50, 60, 0};
    lp->palPalEntry[2] = {70, 80, 90, 0};
    HPALETTE pal = CreatePalette(lp);
    ASSERT_NE(pal, nullptr);
    EXPECT_EQ(GetPaletteEntries(pal, 0, 0, nullptr), 3u);
    PALETTEENTRY e[3];
    // Starting at entry 1 of 3 leaves two entries, so the request for five is trimmed and e[2]
    // stays unset.
    EXPECT_EQ(GetPaletteEntries(pal, 1, 5, e), 2u);
    EXPECT_EQ(e[0].peRed, 40);
    PALETTEENTRY repl{1, 2, 3, 0};
    // Entry 2 is replaced before the palette is used, so the second pixel below is 1, 2, 3 and not
    // 70, 80, 90.
    EXPECT_EQ(SetPaletteEntries(pal, 2, 1, &repl), 1u);
    WORD count = 0;
    // The record of a palette is a single WORD holding its entry count.
    EXPECT_EQ(GetObjectA(pal, sizeof(count), &count), int(sizeof(WORD)));
    EXPECT_EQ(count, 3);
    Dib32 d(2, 1);
    EXPECT_EQ(SelectPalette(d.dc, pal, FALSE), GetStockObject(DEFAULT_PALETTE));
    EXPECT_EQ(RealizePalette(d.dc), 3u);
    SetPixel(d.dc, 0, 0, PALETTEINDEX(1));
    SetPixel(d.dc, 1, 0, PALETTEINDEX(2));
    // Entry 1 is 40, 50, 60, or 0x28, 0x32, 0x3C. A DIB pixel keeps red in the highest of the
    // three colour bytes, the reverse of a COLORREF.
    EXPECT_EQ(d.at(0, 0), 0x0028323Cu);
    EXPECT_EQ(d.at(1, 0), 0x00010203u);
    PALETTEENTRY sys[256];
    EXPECT_EQ(GetSystemPaletteEntries(d.dc, 0, 256, sys), 256u);
    // Realized entries follow the ten static colours at the bottom of the system palette, so entry
    // 1 lands in slot 10 + 1. Slot 255 is the static white at the top.
    EXPECT_EQ(sys[11].peRed, 40);
    EXPECT_EQ(sys[255].peRed, 255);
    // The palette is selected out before it is deleted.
    SelectPalette(d.dc, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), FALSE);
    DeleteObject(pal);
    // Only the version changes, so the refusal below can have no other cause.
    lp->palVersion = 0x200;
    EXPECT_EQ(CreatePalette(lp), nullptr);
}

}  // namespace

namespace {

TEST(Metafiles, ClosingWritesTheRecordsToItsFile) {
    HDC meta = CreateMetaFileA("C:\\picture.wmf");
    ASSERT_NE(meta, nullptr);
    EXPECT_EQ(GetObjectType(meta), DWORD(OBJ_METADC));
    EXPECT_TRUE(Rectangle(meta, 0, 0, 10, 10));
    HMETAFILE mf = CloseMetaFile(meta);
    ASSERT_NE(mf, nullptr);
    EXPECT_EQ(CloseMetaFile(meta), nullptr);
    // ZEL_ROOT must be set. The drive path ends up somewhere below that host directory, and
    // searching by file name keeps the test independent of the exact layout.
    auto host = std::filesystem::path(getenv("ZEL_ROOT"));
    std::FILE* f = nullptr;
    for (const auto& e : std::filesystem::recursive_directory_iterator(host))
        if (e.path().filename() == "picture.wmf") f = std::fopen(e.path().c_str(), "rb");
    ASSERT_NE(f, nullptr);
    uint16_t words[20] = {};
    // The buffer holds 20 words and the file has 19, so the short read also shows that nothing
    // follows the end record.
    EXPECT_EQ(std::fread(words, 2, 20, f), 19u);
    std::fclose(f);
    EXPECT_EQ(words[0], 2);       // on disk
    EXPECT_EQ(words[1], 9);       // header words
    EXPECT_EQ(words[2], 0x0300);  // version
    // 9 header words, 7 for the rectangle and 3 for the end record make 19. The length is a 32-bit
    // value, and this is its low word.
    EXPECT_EQ(words[3], 19);      // the whole file, in words
    // Two words of size, one of function and four of coordinates make 7.
    EXPECT_EQ(words[9], 7);       // the rectangle: its size, function and corners
    EXPECT_EQ(words[11], 0x041B);
    // The corners are stored last argument first: bottom, right, top, left.
    EXPECT_EQ((std::vector<uint16_t>{10, 10, 0, 0}), std::vector<uint16_t>(words + 12, words + 16));
    EXPECT_EQ(words[16], 3);  // the end record
    EXPECT_EQ(words[18], 0);
    EXPECT_TRUE(DeleteMetaFile(mf));
    EXPECT_FALSE(DeleteMetaFile(mf));
}

}  // namespace
