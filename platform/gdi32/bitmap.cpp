// Bitmaps: device bitmaps, DIB sections and the conversions to and from DIB memory.
#include <algorithm>
#include <cstring>
#include <new>

#include "internal.h"

namespace zel::gdi {

// Creates bitmaps, copies pixels between them and caller memory, and draws DIB memory onto device
// contexts. The DIB entry points mostly go through ParseDib, which turns a caller's header and
// colour table into a DibFormat; the caller's bits are then wrapped in a temporary Surface, so
// that pixel access and colour conversion are the same for both sides. SetDIBits copies through
// DibToSurface, while SetDIBitsToDevice and StretchDIBits hand the wrapped surface to the blitter
// declared here. New bitmaps are published in the handle table by Insert as the last step, after
// their surface is complete.
BOOL BlitFromSurface(DC& dst, const Surface& s, int xDest, int yDest, int wDest, int hDest,
                     int xSrc, int ySrc, int wSrc, int hSrc, DWORD rop);

namespace {

// Sets the error code itself on a bad handle, so callers return their failure value without
// setting one.
std::shared_ptr<DC> CheckDC(HDC hdc) {
    auto dc = GetDC(hdc);
    if (!dc) SetLastError(ERROR_INVALID_HANDLE);
    return dc;
}

// Holding the returned pointer keeps the Bitmap object alive for the rest of the call. Like
// CheckDC, it has already set the error when it returns null.
std::shared_ptr<Bitmap> CheckBitmap(HBITMAP h) {
    auto b = GdiTable::Get().LookupAs<Bitmap>(h, OBJ_BITMAP);
    if (!b) SetLastError(ERROR_INVALID_HANDLE);
    return b;
}

HBITMAP Insert(std::shared_ptr<Bitmap> b) {
    StockObject(0);
    return static_cast<HBITMAP>(GdiTable::Get().Insert(b));
}

// Rounds up to the next depth a surface is made with: 3 becomes 4, 15 becomes 16, and 0 becomes 1.
// Anything above 24 becomes 32.
int RoundBpp(UINT bpp) {
    if (bpp <= 1) return 1;
    if (bpp <= 4) return 4;
    if (bpp <= 8) return 8;
    if (bpp <= 16) return 16;
    if (bpp <= 24) return 24;
    return 32;
}

// The layout of DIB memory described by a BITMAPINFO.
struct DibFormat {
    int width = 0, height = 0, bpp = 0;
    bool bottomUp = true;
    std::vector<RGBQUAD> colors;
    // Meaningful only when hasMasks is set; callers pass null to Surface otherwise.
    DWORD masks[3] = {0, 0, 0};
    bool hasMasks = false;
    // Rows are padded to a multiple of four bytes. A row of 5 pixels at 24 bpp needs 15 bytes:
    // (120 + 31) / 32 * 4 gives 16.
    int Stride() const { return (width * bpp + 31) / 32 * 4; }
};

// Fills f from the header and returns false for a layout it does not handle. It sets no error
// code, so callers do that. The caller passes a fresh DibFormat, because colours are appended and
// fields such as bottomUp keep their defaults on some paths.
bool ParseDib(const BITMAPINFO* bmi, UINT usage, const DC* dc, DibFormat& f,
              bool needColors = true) {
    if (!bmi) return false;
    const BITMAPINFOHEADER& h = bmi->bmiHeader;
    const uint8_t* table;
    size_t entrySize;
    UINT ncolors;
    // The old core header has no sign for height and no colour count, so the DIB stays bottom-up
    // and the table is taken as full. Its colours are three bytes each rather than four.
    if (h.biSize == sizeof(BITMAPCOREHEADER)) {
        auto* c = reinterpret_cast<const BITMAPCOREHEADER*>(bmi);
        f.width = c->bcWidth;
        f.height = c->bcHeight;
        f.bpp = c->bcBitCount;
        table = reinterpret_cast<const uint8_t*>(bmi) + c->bcSize;
        entrySize = usage == DIB_PAL_COLORS ? 2 : 3;
        ncolors = f.bpp <= 8 ? 1u << f.bpp : 0;
    } else if (h.biSize >= sizeof(BITMAPINFOHEADER)) {
        if (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS) return false;
        f.width = h.biWidth;
        f.height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
        // A negative height marks a top-down DIB; f.height holds the magnitude, so direction is
        // known only from this flag from here on.
        f.bottomUp = h.biHeight > 0;
        f.bpp = h.biBitCount;
        table = reinterpret_cast<const uint8_t*>(bmi) + h.biSize;
        entrySize = usage == DIB_PAL_COLORS ? 2 : 4;
        // A colour count of zero, or one not below the maximum for the depth, means a full table.
        // At 8 bpp a count of 16 reads 16 entries, while 0 or 300 reads 256.
        ncolors = f.bpp <= 8
                      ? (h.biClrUsed && h.biClrUsed < (1u << f.bpp) ? h.biClrUsed : 1u << f.bpp)
                      : 0;
        if (h.biCompression == BI_BITFIELDS) {
            if (f.bpp != 16 && f.bpp != 32) return false;
            // The three masks sit where a colour table would start. No colours are read after
            // them, since ncolors is 0 at 16 and 32 bpp.
            std::memcpy(f.masks, table, sizeof(f.masks));
            f.hasMasks = true;
        }
    } else {
        return false;
    }
    if (f.width <= 0 || f.height == 0) return false;
    switch (f.bpp) {
        case 1:
        case 4:
        case 8:
        case 16:
        case 24:
        case 32:
            break;
        default:
            return false;
    }
    if (!needColors) return true;
    for (UINT i = 0; i < ncolors; ++i) {
        const uint8_t* e = table + i * entrySize;
        if (usage == DIB_PAL_COLORS) {
            WORD idx;
            std::memcpy(&idx, e, 2);
            // With palette usage the table holds 16-bit indices into the DC's palette, not
            // colours. Without a DC each index becomes black.
            COLORREF c = dc ? dc->Resolve(PALETTEINDEX(idx)) : 0;
            f.colors.push_back({GetBValue(c), GetGValue(c), GetRValue(c), 0});
        } else {
            // Three-byte and four-byte entries both begin blue, green, red, so one read serves
            // both; entrySize does the stepping.
            f.colors.push_back({e[0], e[1], e[2], 0});
        }
    }
    return true;
}

std::shared_ptr<Bitmap> NewDeviceBitmap(int w, int h, int bpp) {
    auto b = std::make_shared<Bitmap>();
    b->surface = std::make_shared<Surface>(w, h, bpp, 2);
    return b;
}

// Bitmaps are kept below 512 MB of pixels; bigger ones fail as out of memory.
bool SizeAllowed(int64_t w, int64_t h, int bpp) {
    // The arguments are 64-bit so that the product cannot wrap before it is compared. For example,
    // 20000 x 20000 at 32 bpp is 80000 * 20000 = 1.6 billion bytes and is refused.
    if ((w * bpp + 31) / 32 * 4 * h > (int64_t(512) << 20)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    return true;
}

// Depth of the bitmaps a DC makes with CreateCompatibleBitmap.
int CompatibleBpp(const DC* dc) {
    // Only a memory DC whose selected bitmap is a monochrome device bitmap yields 1; any other DC,
    // or none, yields 32.
    if (dc && dc->kind == DC::Kind::Memory && dc->s.bitmap) {
        const Surface& s = *dc->s.bitmap->surface;
        if (s.IsMonoDevice()) return 1;
    }
    return 32;
}

// Copies scan lines of DIB memory into a surface (colour by colour), returning the count.
int DibToSurface(const DibFormat& f, const void* bits, UINT start, UINT lines, Surface& dst) {
    // Wraps the caller's memory without copying. The const_cast is only to suit the constructor:
    // this surface is read, never written.
    Surface dib(f.width, f.height, f.bpp, static_cast<uint8_t*>(const_cast<void*>(bits)), false,
                f.colors, f.hasMasks ? f.masks : nullptr);
    UINT end = std::min<UINT>(start + lines, UINT(f.height));
    int copied = 0;
    // Raw values can be moved unchanged only when depth and channel masks agree. At 8 bpp and
    // below a value is an index into a colour table, so it goes through its colour instead.
    bool rawCopy = dib.Bpp() == dst.Bpp() && dib.Bpp() > 8 &&
                   std::equal(dib.Masks(), dib.Masks() + 3, dst.Masks());
    for (UINT scan = start; scan < end; ++scan) {
        // Scan i of the buffer is the i-th line counted from the DIB's first stored line.
        int memRow = int(scan - start);
        // For a bottom-up DIB 10 lines high, scan 0 lands on row 9 and scan 9 on row 0. The flip
        // uses the DIB's height, not the destination's.
        int row = f.bottomUp ? f.height - 1 - int(scan) : int(scan);
        // Lines that fall outside the destination are skipped and left out of the returned count.
        if (row < 0 || row >= dst.Height()) continue;
        int srcTopDownRow = memRow;  // the wrapper treats memory as top-down
        for (int x = 0; x < std::min(f.width, dst.Width()); ++x) {
            uint32_t v = dib.Get(x, srcTopDownRow);
            dst.Set(x, row, rawCopy ? v : dst.FromColor(dib.ToColor(v)));
        }
        ++copied;
    }
    return copied;
}

}  // namespace

}  // namespace zel::gdi

using namespace zel::gdi;

extern "C" {

ZEL_API HBITMAP WINAPI CreateBitmap(int w, int h, UINT planes, UINT bpp, const void* bits) {
    // The plane and depth product may exceed 32 only where one of the two is 1, and then the
    // separate limits already hold it to 32.
    if (w < 0 || h < 0 || planes > 32 || bpp > 32 || planes == 0 ||
        (planes != 1 && bpp != 1 && planes * bpp > 32)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // An empty size gives the handle of the shared default bitmap, not a new object.
    if (w == 0 || h == 0) return static_cast<HBITMAP>(DefaultBitmap()->handle);
    int depth = RoundBpp(planes * bpp);
    if (!SizeAllowed(w, h, depth)) return nullptr;
    std::shared_ptr<Bitmap> b;
    try {
        // The surface allocates its pixels, so running out of memory is caught here and turned
        // into an error code instead of crossing the C interface.
        b = NewDeviceBitmap(w, h, depth);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (bits) {
        Surface& s = *b->surface;
        // Copies all rows as one block, so the caller's rows must be laid out with the surface's
        // own stride and the buffer must hold Stride() * h bytes.
        std::memcpy(s.Bits(), bits, size_t(s.Stride()) * h);
    }
    return Insert(b);
}

ZEL_API HBITMAP WINAPI CreateBitmapIndirect(const BITMAP* bm) {
    if (!bm) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return CreateBitmap(bm->bmWidth, bm->bmHeight, bm->bmPlanes, bm->bmBitsPixel, bm->bmBits);
}

ZEL_API HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int cx, int cy) {
    auto dc = CheckDC(hdc);
    if (!dc) return nullptr;
    if (cx < 0 || cy < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (cx == 0 || cy == 0) return static_cast<HBITMAP>(DefaultBitmap()->handle);
    // CreateBitmap repeats the size limit and sets the error code, so neither is needed here.
    return CreateBitmap(cx, cy, 1, UINT(CompatibleBpp(dc.get())), nullptr);
}

ZEL_API HBITMAP WINAPI CreateDiscardableBitmap(HDC hdc, int cx, int cy) {
    return CreateCompatibleBitmap(hdc, cx, cy);
}

ZEL_API HBITMAP WINAPI CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* pbmih, DWORD flInit,
                                      const void* pjBits, const BITMAPINFO* pbmi, UINT iUsage) {
    if (!pbmih) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::shared_ptr<DC> dc;
    // A null DC is allowed and leads to a monochrome bitmap; a handle that is given but invalid
    // fails.
    if (hdc && !(dc = CheckDC(hdc))) return nullptr;
    LONG w, h;
    if (pbmih->biSize == sizeof(BITMAPCOREHEADER)) {
        auto* c = reinterpret_cast<const BITMAPCOREHEADER*>(pbmih);
        w = c->bcWidth, h = c->bcHeight;
    } else {
        w = pbmih->biWidth, h = std::abs(pbmih->biHeight);
    }
    // Compatible with the DC; without one, with a fresh memory DC, i.e. monochrome.
    int bpp = dc ? CompatibleBpp(dc.get()) : 1;
    DibFormat f;
    // The result is only kept here; a bad description becomes an error further down, and only if
    // there are bits to load.
    bool haveInfo = (flInit & CBM_INIT) && pbmi && ParseDib(pbmi, iUsage, dc.get(), f);
    HBITMAP hbm = CreateBitmap(w, h, 1, UINT(bpp), nullptr);
    if (!hbm) return nullptr;
    if ((flInit & CBM_INIT) && pjBits) {
        if (!haveInfo) {
            // The error is set after the delete, so nothing the delete does to the error code can
            // hide it.
            DeleteObject(hbm);
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        // Loads every line of the DIB from scan 0. Its size comes from pbmi while the bitmap's
        // comes from pbmih; where they differ, only the overlap is written.
        SetDIBits(hdc, hbm, 0, UINT(f.height), pjBits, pbmi, iUsage);
    }
    return hbm;
}

ZEL_API HBITMAP WINAPI CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits,
                                        HANDLE, DWORD) {
    // Cleared first, so every failure below leaves the caller with a null pointer.
    if (ppvBits) *ppvBits = nullptr;
    std::shared_ptr<DC> dc;
    // Uses GetDC rather than CheckDC, so an invalid handle does not fail the call; palette indices
    // then resolve to black, as with no DC.
    if (hdc) dc = GetDC(hdc);
    DibFormat f;
    if (!ParseDib(pbmi, usage, dc.get(), f) || usage > DIB_PAL_COLORS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto b = std::make_shared<Bitmap>();
    b->dibSection = true;
    b->dib = pbmi->bmiHeader;
    if (pbmi->bmiHeader.biSize == sizeof(BITMAPCOREHEADER)) {
        // The stored header is in the BITMAPINFOHEADER form whatever the caller passed, so a core
        // header is rewritten from the parsed values.
        b->dib = BITMAPINFOHEADER{
            sizeof(BITMAPINFOHEADER), f.width, f.height, 1, WORD(f.bpp), BI_RGB, 0, 0, 0, 0, 0};
    }
    if (!SizeAllowed(f.width, f.height, f.bpp)) return nullptr;
    b->dib.biSize = sizeof(BITMAPINFOHEADER);
    b->dib.biSizeImage = DWORD(f.Stride() * f.height);
    // A zero count stands for a full table; the stored header gives the actual number, such as 256
    // at 8 bpp.
    if (f.bpp <= 8 && b->dib.biClrUsed == 0) b->dib.biClrUsed = DWORD(f.colors.size());
    try {
        // The pixels start zeroed. Size was checked before this, which also keeps the stride and
        // height product within an int.
        b->dibMemory.assign(size_t(f.Stride()) * f.height, 0);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // The surface and the pointer given to the caller both refer to this buffer, so drawing and
    // direct writes see the same pixels. dibMemory must not be resized or replaced while the
    // bitmap lives.
    b->surface = std::make_shared<Surface>(f.width, f.height, f.bpp, b->dibMemory.data(),
                                           f.bottomUp, f.colors, f.hasMasks ? f.masks : nullptr);
    if (ppvBits) *ppvBits = b->dibMemory.data();
    return Insert(b);
}

ZEL_API LONG WINAPI GetBitmapBits(HBITMAP hbit, LONG cb, LPVOID lpvBits) {
    auto b = CheckBitmap(hbit);
    if (!b) return 0;
    Surface& s = *b->surface;
    // Rows are handed out padded to 16 bits, whatever the surface's stride. A 20-pixel row at 1
    // bpp has 3 bytes of pixels and a word stride of 4.
    int wordStride = (s.Width() * s.Bpp() + 15) / 16 * 2;
    LONG total = wordStride * s.Height();
    // A null buffer asks for the size needed, and cb is ignored.
    if (!lpvBits) return total;
    if (cb <= 0) return 0;
    auto* out = static_cast<uint8_t*>(lpvBits);
    LONG done = 0;
    int rowBytes = (s.Width() * s.Bpp() + 7) / 8;
    for (int y = 0; y < s.Height() && done < cb; ++y) {
        // The row is built in a zeroed buffer so that the padding byte is 0 rather than whatever
        // follows the pixels in the surface.
        std::vector<uint8_t> row(size_t(wordStride), 0);
        std::memcpy(row.data(), s.Row(y), size_t(rowBytes));
        // The last row may be cut short to fit cb, unlike in SetBitmapBits, which takes whole rows
        // only.
        LONG n = std::min<LONG>(wordStride, cb - done);
        std::memcpy(out + done, row.data(), size_t(n));
        done += n;
    }
    return done;
}

ZEL_API LONG WINAPI SetBitmapBits(HBITMAP hbm, DWORD cb, const void* pvBits) {
    auto b = CheckBitmap(hbm);
    if (!b || !pvBits) return 0;
    // Stock bitmaps are shared, so their pixels are not changed.
    if (b->stock) return 0;
    Surface& s = *b->surface;
    int wordStride = (s.Width() * s.Bpp() + 15) / 16 * 2;
    int rowBytes = (s.Width() * s.Bpp() + 7) / 8;
    auto* in = static_cast<const uint8_t*>(pvBits);
    LONG done = 0;
    // Stops before a row the input does not fully cover: with a word stride of 4 and cb of 10, two
    // rows are set and 8 is returned.
    for (int y = 0; y < s.Height() && DWORD(done) + DWORD(wordStride) <= cb; ++y) {
        std::memcpy(s.Row(y), in + done, size_t(rowBytes));
        done += wordStride;
    }
    return done;
}

ZEL_API int WINAPI SetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, const void* lpBits,
                             const BITMAPINFO* lpbmi, UINT ColorUse) {
    auto b = CheckBitmap(hbm);
    if (!b) return 0;
    std::shared_ptr<DC> dc = hdc ? GetDC(hdc) : nullptr;
    DibFormat f;
    if (!lpBits || !ParseDib(lpbmi, ColorUse, dc.get(), f)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Returns 0 without setting an error code, unlike the bad parameters above.
    if (b->stock) return 0;
    return DibToSurface(f, lpBits, start, cLines, *b->surface);
}

ZEL_API int WINAPI GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, LPVOID lpvBits,
                             LPBITMAPINFO lpbmi, UINT usage) {
    auto b = CheckBitmap(hbm);
    if (!b) return 0;
    if (!lpbmi || lpbmi->bmiHeader.biSize < sizeof(BITMAPCOREHEADER) || usage > DIB_PAL_COLORS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    (void)hdc;  // the DC only matters for DIB_PAL_COLORS, which get identity indices here
    const Surface& s = *b->surface;
    BITMAPINFOHEADER& h = lpbmi->bmiHeader;
    bool core = h.biSize == sizeof(BITMAPCOREHEADER);
    // Core headers get past the size test above but are refused here, before any BITMAPINFOHEADER
    // field is read or written.
    if (core) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A zero depth is a query: the header is filled in and no colour table or pixels are written,
    // so a bits pointer makes no sense with it.
    if (h.biBitCount == 0) {
        // Only describe the bitmap.
        if (lpvBits) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        h.biWidth = s.Width();
        h.biHeight = s.Height();
        h.biPlanes = 1;
        h.biBitCount = WORD(s.Bpp());
        h.biCompression = BI_RGB;
        h.biSizeImage = DWORD((s.Width() * s.Bpp() + 31) / 32 * 4 * s.Height());
        h.biXPelsPerMeter = h.biYPelsPerMeter = 0;
        h.biClrUsed = h.biClrImportant = 0;
        return s.Height();
    }
    int bpp = h.biBitCount;
    switch (bpp) {
        case 1:
        case 4:
        case 8:
        case 16:
        case 24:
        case 32:
            break;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
    }
    if (h.biCompression != BI_RGB &&
        !(h.biCompression == BI_BITFIELDS && (bpp == 16 || bpp == 32))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A width or height of zero falls back to the bitmap's own. The header's fields keep their
    // values; only the local copies are replaced.
    int width = h.biWidth > 0 ? h.biWidth : s.Width();
    int dibH = h.biHeight != 0 ? std::abs(h.biHeight) : s.Height();
    bool bottomUp = h.biHeight >= 0;
    int stride = (width * bpp + 31) / 32 * 4;
    h.biSizeImage = DWORD(stride * dibH);
    // The colour table: the bitmap's own at its own depth, else the default one.
    std::vector<RGBQUAD> colors;
    if (bpp <= 8) {
        colors =
            (s.Bpp() == bpp && (s.IsDib() || bpp == 1)) ? s.Colors() : Surface::DefaultColors(bpp);
        // The full table for the depth is written whatever the bitmap had, padded with black. At 8
        // bpp the caller needs room for 256 entries after the header.
        colors.resize(size_t(1) << bpp);
        if (usage == DIB_RGB_COLORS) {
            std::copy(colors.begin(), colors.end(), lpbmi->bmiColors);
        } else {
            auto* idx = reinterpret_cast<WORD*>(lpbmi->bmiColors);
            for (size_t i = 0; i < colors.size(); ++i) idx[i] = WORD(i);
        }
        h.biClrUsed = 0;
    } else if (h.biCompression == BI_BITFIELDS) {
        // The masks are written where the colour table would be, and the same memory is read back
        // below to describe the output surface.
        DWORD* m = reinterpret_cast<DWORD*>(lpbmi->bmiColors);
        if (bpp == 16)
            m[0] = 0xF800, m[1] = 0x07E0, m[2] = 0x001F;
        else
            m[0] = 0xFF0000, m[1] = 0x00FF00, m[2] = 0x0000FF;
    }
    // By now the image size and the colour table or masks are filled in, so a call without a
    // buffer can be used to fetch them alone.
    if (!lpvBits) return s.Height();
    if (start >= UINT(dibH)) return 0;
    const DWORD* masks =
        h.biCompression == BI_BITFIELDS ? reinterpret_cast<DWORD*>(lpbmi->bmiColors) : nullptr;
    UINT end = std::min<UINT>(start + cLines, UINT(dibH));
    // Wrap the caller's lines [start, end) as a top-down surface of those lines.
    Surface out(width, int(end - start), bpp, static_cast<uint8_t*>(lpvBits), false, colors, masks);
    // Indices may be copied as they are only if both colour tables match; deeper pixels need equal
    // masks. Otherwise each pixel goes through its colour.
    bool raw = s.Bpp() == bpp && (bpp > 8 ? std::equal(s.Masks(), s.Masks() + 3, out.Masks())
                                          : SameColors(s.Colors(), out.Colors()));
    int copied = 0;
    for (UINT scan = start; scan < end; ++scan) {
        int row = bottomUp ? dibH - 1 - int(scan) : int(scan);
        int memRow = int(scan - start);
        // Scans beyond the bitmap's height are not counted, and their part of the caller's buffer
        // is left as it was.
        if (row >= s.Height()) continue;
        for (int x = 0; x < width; ++x) {
            // Columns to the right of the bitmap are filled from raw value 0, so wider output rows
            // are still fully written.
            uint32_t v = x < s.Width() ? s.Get(x, row) : 0;
            out.Set(x, memRow, raw ? v : out.FromColor(s.ToColor(v)));
        }
        ++copied;
    }
    return copied;
}

ZEL_API int WINAPI SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc,
                                     int ySrc, UINT StartScan, UINT cLines, const void* lpvBits,
                                     const BITMAPINFO* lpbmi, UINT ColorUse) {
    auto dc = CheckDC(hdc);
    if (!dc) return 0;
    DibFormat f;
    if (!lpvBits || !ParseDib(lpbmi, ColorUse, dc.get(), f)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (!dc->Target()) return 0;
    // The buffer holds scans [StartScan, StartScan + cLines); ySrc counts from the DIB's
    // bottom for a bottom-up DIB.
    UINT lines =
        std::min<UINT>(cLines, UINT(f.height) > StartScan ? UINT(f.height) - StartScan : 0);
    // Reached when cLines is 0 or StartScan is at or past the DIB's height; the test above keeps
    // the unsigned subtraction from wrapping.
    if (lines == 0) return 0;
    // A surface of just the supplied scans, top-down in display order.
    Surface band(f.width, int(lines), f.bpp, static_cast<uint8_t*>(const_cast<void*>(lpvBits)),
                 f.bottomUp, f.colors, f.hasMasks ? f.masks : nullptr);
    band.SetDib(true);
    int srcTop;  // band row of the source rectangle's top line
    // With 10 scans from StartScan 0, ySrc 2 and h 3, the rectangle covers scans 2 to 4 and its
    // top row is 10 - 1 - (2 + 3 - 1 - 0) = 5. A result outside the band is left to the blitter,
    // which skips pixels with no source.
    if (f.bottomUp) {
        // Scan s (from the bottom) is band row lines-1-(s-StartScan); the rectangle's top
        // scan is ySrc + h - 1.
        srcTop = int(lines) - 1 - (ySrc + int(h) - 1 - int(StartScan));
    } else {
        srcTop = ySrc - int(StartScan);
    }
    // Source and destination extents are both w by h. The result is ignored: the return value is
    // the number of scans supplied, however much was clipped.
    BlitFromSurface(*dc, band, xDest, yDest, int(w), int(h), xSrc, srcTop, int(w), int(h), SRCCOPY);
    return int(lines);
}

ZEL_API int WINAPI StretchDIBits(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight,
                                 int xSrc, int ySrc, int SrcWidth, int SrcHeight,
                                 const void* lpBits, const BITMAPINFO* lpbmi, UINT iUsage,
                                 DWORD rop) {
    auto dc = CheckDC(hdc);
    if (!dc) return 0;
    DibFormat f;
    if (!lpBits || !ParseDib(lpbmi, iUsage, dc.get(), f)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (!dc->Target()) return 0;
    Surface dib(f.width, f.height, f.bpp, static_cast<uint8_t*>(const_cast<void*>(lpBits)),
                f.bottomUp, f.colors, f.hasMasks ? f.masks : nullptr);
    // ySrc counts from the bottom of a bottom-up DIB.
    int top = f.bottomUp ? f.height - ySrc - SrcHeight : ySrc;
    if (!BlitFromSurface(*dc, dib, xDest, yDest, DestWidth, DestHeight, xSrc, top, SrcWidth,
                         SrcHeight, rop))
        return 0;
    // Success returns the height of the whole DIB, not the number of lines drawn.
    return f.height;
}

ZEL_API UINT WINAPI GetDIBColorTable(HDC hdc, UINT iStart, UINT cEntries, RGBQUAD* prgbq) {
    auto dc = CheckDC(hdc);
    if (!dc || !prgbq) return 0;
    Surface* t = dc->Target();
    // Only a DIB of 8 bpp or less selected into the DC has a table to read; anything else gives 0
    // without an error code.
    if (!t || t->Bpp() > 8 || !t->IsDib()) return 0;
    const auto& c = t->Colors();
    UINT n = 0;
    for (; n < cEntries && iStart + n < c.size(); ++n) prgbq[n] = c[iStart + n];
    return n;
}

ZEL_API UINT WINAPI SetDIBColorTable(HDC hdc, UINT iStart, UINT cEntries, const RGBQUAD* prgbq) {
    auto dc = CheckDC(hdc);
    if (!dc || !prgbq) return 0;
    Surface* t = dc->Target();
    if (!t || t->Bpp() > 8 || !t->IsDib()) return 0;
    // Clamps the run to the existing table, so the table never grows. With 16 colours, iStart 10
    // and cEntries 20, six are set; a start past the end sets none.
    UINT n = std::min<UINT>(cEntries,
                            iStart < t->Colors().size() ? UINT(t->Colors().size()) - iStart : 0);
    t->SetColors(iStart, prgbq, n);
    return n;
}

ZEL_API BOOL WINAPI GetBitmapDimensionEx(HBITMAP hbit, LPSIZE lpsize) {
    auto b = CheckBitmap(hbit);
    if (!b || !lpsize) return FALSE;
    *lpsize = b->dimension;
    return TRUE;
}

ZEL_API BOOL WINAPI SetBitmapDimensionEx(HBITMAP hbm, int w, int h, LPSIZE lpsz) {
    auto b = CheckBitmap(hbm);
    if (!b) return FALSE;
    // The old value is handed back before it is overwritten. The dimension is a stored pair of
    // numbers: setting it leaves the pixels and the surface size alone.
    if (lpsz) *lpsz = b->dimension;
    b->dimension = {w, h};
    return TRUE;
}

}  // extern "C"
