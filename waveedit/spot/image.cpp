// Skin images: DIB conversion with the shared palette, masks, the image cache and the palette
// handlers.
#include "image.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "dib.h"

namespace {

// Turns DIBs from resources or files into device-dependent bitmaps with monochrome masks and hands
// them out as counted images. Both loaders end in LoadDib, which parses the DIB, converts it under
// the shared palette and builds the mask before it replaces what the object held. GetImage shares
// one image per resource id through a map, GetImageFromFile makes a new image per call and keeps
// it in a list, and ReleaseImage drops an image from the container that holds it. The palette
// stays null until a DIB is converted, and until then the palette handlers do nothing. No lock
// guards these globals.
HPALETTE g_palette = nullptr;

// Skin resources live with the editor's own code, never in the language library.
HINSTANCE g_skinModule = nullptr;

HBITMAP ConvertDib(const spot::DibView& v) {
    // The first DIB converted supplies the palette for the whole process, and later ones are drawn
    // under it whatever colour table they carry. If CreatePalette fails the handle stays null and
    // the next conversion tries again.
    if (!g_palette) {
        // LOGPALETTE already includes one entry, so this is one entry more than needed: 16 colours
        // take 8 + 64 = 72 bytes.
        std::vector<BYTE> buffer(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * v.colors);
        auto* lp = reinterpret_cast<LOGPALETTE*>(buffer.data());
        lp->palVersion = 0x300;
        lp->palNumEntries = static_cast<WORD>(v.colors);
        for (DWORD i = 0; i < v.colors; ++i) {
            const RGBQUAD& q = v.table[i];
            // RGBQUAD stores blue first and PALETTEENTRY red first, so the fields are copied by
            // name and not as a block.
            lp->palPalEntry[i] = {q.rgbRed, q.rgbGreen, q.rgbBlue, 0};
        }
        g_palette = CreatePalette(lp);
    }
    HDC screen = GetDC(nullptr);
    if (!screen) return nullptr;
    // The palette has to be selected and realized before CreateDIBitmap, which matches the DIB's
    // colours against the palette of this DC.
    HPALETTE old = g_palette ? SelectPalette(screen, g_palette, FALSE) : nullptr;
    if (g_palette) RealizePalette(screen);
    HBITMAP bmp = CreateDIBitmap(screen, v.header, CBM_INIT, v.bits, v.info, DIB_RGB_COLORS);
    if (old) SelectPalette(screen, old, TRUE);
    ReleaseDC(nullptr, screen);
    return bmp;
}

// The monochrome mask: a bit set where the pixel's index is 3, row 0 the image's top row.
HBITMAP BuildMask(const spot::DibView& v) {
    // Other depths get no mask and no error; such an image is then drawn as a plain opaque copy.
    if (v.bitCount != 4 && v.bitCount != 8) return nullptr;
    HBITMAP mask = CreateBitmap(v.width, v.height, 1, 1, nullptr);
    if (!mask) AfxThrowResourceException();
    BITMAP bm{};
    GetObjectA(mask, sizeof bm, &bm);
    // SetBitmapBits expects rows padded to 16 bits, so the stride is read back from the bitmap: 17
    // pixels take 4 bytes, not 3.
    DWORD bytes = DWORD(bm.bmWidthBytes) * DWORD(v.height);
    // The block must start zeroed, because the loop only sets bits for transparent pixels and
    // leaves opaque ones untouched.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    BYTE* out = block ? static_cast<BYTE*>(GlobalLock(block)) : nullptr;
    if (!out) {
        if (block) GlobalFree(block);
        DeleteObject(mask);
        AfxThrowMemoryException();
    }
    for (LONG row = 0; row < v.height; ++row) {
        const BYTE* in = v.Row(row);
        BYTE* line = out + size_t(row) * size_t(bm.bmWidthBytes);
        for (LONG x = 0; x < v.width; ++x) {
            // With 4 bits per pixel the high nibble is the left pixel: byte 0x3A gives index 3 at
            // x = 0 and index 10 at x = 1.
            BYTE index = v.bitCount == 8 ? in[x] : (x & 1 ? in[x / 2] & 0x0F : in[x / 2] >> 4);
            // The leftmost pixel is the top bit of its byte: x = 10 sets 0x80 >> 2 = 0x20 in byte
            // 1.
            if (index == 3) line[x / 8] |= BYTE(0x80 >> (x % 8));
        }
    }
    LONG set = SetBitmapBits(mask, bytes, out);
    GlobalUnlock(block);
    GlobalFree(block);
    if (set == 0) {
        DeleteObject(mask);
        AfxThrowResourceException();
    }
    return mask;
}

// The whole file in a movable block (size in *size); none when it cannot be read.
HGLOBAL ReadWholeFile(HANDLE file, DWORD* size) {
    *size = GetFileSize(file, nullptr);
    if (*size == INVALID_FILE_SIZE) return nullptr;
    // A movable block of zero bytes cannot be locked, so an empty file still gets one byte and is
    // returned with size 0.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, *size ? *size : 1);
    if (!block) return nullptr;
    void* p = GlobalLock(block);
    DWORD read = 0;
    // A short read counts as a failure, so a returned block is filled for the whole of its size.
    BOOL ok = p && ReadFile(file, p, *size, &read, nullptr) && read == *size;
    GlobalUnlock(block);
    if (!ok) {
        GlobalFree(block);
        return nullptr;
    }
    // The block passes to the caller unlocked, who must free it.
    return block;
}

// A decoded bitmap file: the DIB follows the 14-byte file header.
BOOL LoadBitmapFile(CBmp& bmp, const BYTE* file, DWORD size, CBmp* mask) {
    // Without this test the unsigned subtraction below would wrap to a huge size for a file
    // shorter than its header.
    if (size < sizeof(BITMAPFILEHEADER)) return FALSE;
    return bmp.LoadDib(file + sizeof(BITMAPFILEHEADER), size - DWORD(sizeof(BITMAPFILEHEADER)),
                       mask);
}

BOOL LoadBmzBlock(CBmp& bmp, const void* data, DWORD size, CBmp* mask) {
    int error = 0;
    DWORD decoded = 0;
    HGLOBAL block = DecompressBmz(data, size, &error, &decoded);
    if (!block) return FALSE;
    BOOL ok = FALSE;
    // A block can come back together with a positive error code; its content is then not used,
    // only freed.
    if (error <= 0) {
        auto* p = static_cast<const BYTE*>(GlobalLock(block));
        ok = p && LoadBitmapFile(bmp, p, decoded, mask);
        GlobalUnlock(block);
    }
    GlobalFree(block);
    return ok;
}

// The map and the list hold bare pointers; the reference count lives in each image.
CMapWordToPtr* g_byId = nullptr;
CPtrList* g_files = nullptr;

// The containers go at exit; images still referenced stay (their owners are gone too).
struct CacheCleanup {
    ~CacheCleanup() {
        delete g_byId;
        delete g_files;
        // With both pointers null, a ReleaseImage that runs later during exit finds no container
        // and leaves the image alone.
        g_byId = nullptr;
        g_files = nullptr;
    }
} g_cacheCleanup;

}  // namespace

// Affects later loads only. An image already cached under an id is still returned from the old
// module, so the module should be named before the first GetImage.
void SetSkinResourceModule(HINSTANCE module) {
    g_skinModule = module;
}
HINSTANCE GetSkinResourceModule() {
    return g_skinModule ? g_skinModule : GetModuleHandleA(nullptr);
}

// ---- CBmp ----

CBmp::~CBmp() {
    Delete();
}

void CBmp::Delete() {
    // A bitmap still selected into a DC cannot be deleted, which is why the drawing methods put
    // the old object back before they return.
    if (m_hBitmap) DeleteObject(m_hBitmap);
    m_hBitmap = nullptr;
}

BOOL CBmp::LoadDib(const BYTE* dib, DWORD size, CBmp* mask) {
    // A DIB inside a bitmap file starts 14 bytes in: its header is read from an aligned copy.
    std::vector<DWORD> aligned;
    if (reinterpret_cast<uintptr_t>(dib) % alignof(BITMAPINFOHEADER)) {
        // The division rounds down and the extra word makes up for it: 1001 bytes need 250 + 1
        // words, 1004 bytes.
        aligned.resize(size / sizeof(DWORD) + 1);
        std::memcpy(aligned.data(), dib, size);
        dib = reinterpret_cast<const BYTE*>(aligned.data());
    }
    spot::DibView v;
    if (!spot::ParseDib(dib, size, v)) return FALSE;
    HBITMAP image = ConvertDib(v);
    if (!image) return FALSE;
    HBITMAP m = nullptr;
    if (mask) {
        try {
            m = BuildMask(v);
        } catch (...) {
            // No CBmp owns the new handle yet, so it would leak if the exception left without
            // this.
            DeleteObject(image);
            throw;
        }
    }
    // Only now, with image and mask both built, are the old ones dropped; a refused DIB or an
    // exception above leaves them in place.
    Delete();
    m_hBitmap = image;
    if (mask) {
        mask->Delete();
        // The handle may be null for a depth without a mask. It is stored all the same, so that an
        // old mask is not applied to the new image.
        mask->m_hBitmap = m;
        mask->m_id = m_id;
    }
    return TRUE;
}

BOOL CBmp::LoadFromResource(UINT id, CBmp* mask) {
    m_id = id;
    HINSTANCE inst = GetSkinResourceModule();
    if (HRSRC res = FindResourceA(inst, MAKEINTRESOURCEA(id), "BMZ")) {
        HGLOBAL loaded = LoadResource(inst, res);
        const void* data = loaded ? LockResource(loaded) : nullptr;
        // A BMZ resource that fails to decode does not end the search; the plain bitmap of the
        // same id is tried next.
        if (data && LoadBmzBlock(*this, data, SizeofResource(inst, res), mask)) return TRUE;
    }
    if (HRSRC res =
            FindResourceA(inst, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(2) /* RT_BITMAP */)) {
        HGLOBAL loaded = LoadResource(inst, res);
        auto* data = loaded ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
        // A bitmap resource has no file header, so it goes straight to LoadDib.
        if (data && LoadDib(data, SizeofResource(inst, res), mask)) return TRUE;
    }
    // The method either returns TRUE or throws, which is why the CImage constructor ignores its
    // result.
    AfxThrowResourceException();
}

BOOL CBmp::LoadFromFile(LPCSTR path, CBmp* mask) {
    m_id = 0;
    HANDLE file =
        CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        AfxThrowFileException(CFileException::fileNotFound, LONG(GetLastError()), path);
    DWORD size = 0;
    HGLOBAL block = ReadWholeFile(file, &size);
    CloseHandle(file);
    if (!block) return FALSE;
    auto* data = static_cast<const BYTE*>(GlobalLock(block));
    BOOL ok = FALSE;
    try {
        // The size is tested first, so an empty or one-byte file is not read past its end and goes
        // to the BMZ branch.
        if (size >= 2 && data[0] == 'B' && data[1] == 'M') {
            ok = LoadBitmapFile(*this, data, size, mask);
            // Thrown inside the try, so the handler below frees the block before the exception
            // goes on.
            if (!ok) AfxThrowResourceException();
        } else {
            ok = LoadBmzBlock(*this, data, size, mask);
        }
    } catch (...) {
        GlobalUnlock(block);
        GlobalFree(block);
        throw;
    }
    GlobalUnlock(block);
    GlobalFree(block);
    return ok;
}

void CBmp::GetSize(LONG& width, LONG& height) const {
    BITMAP bm{};
    if (m_hBitmap && GetObjectA(m_hBitmap, sizeof bm, &bm)) {
        width = bm.bmWidth;
        height = bm.bmHeight;
    }
}

// ---- CImage ----

CImage::CImage(WORD id) : m_id(id) {
    m_image.LoadFromResource(id, &m_mask);
}

CImage::CImage(LPCSTR path) {
    // A bad BMZ file is reported by FALSE, and a constructor can fail only by throwing. m_id stays
    // 0, which sends ReleaseImage to the file list.
    if (!m_image.LoadFromFile(path, &m_mask)) AfxThrowResourceException();
}

CImage::~CImage() = default;

CSize CImage::GetSize() const {
    // These zeros are the answer for an image without a bitmap, as CBmp::GetSize then leaves them
    // alone.
    LONG w = 0, h = 0;
    m_image.GetSize(w, h);
    return CSize(w, h);
}

void CImage::Draw(HDC dc, POINT at, SIZE size) {
    if (!m_image.m_hBitmap) return;
    HDC mem = CreateCompatibleDC(dc);
    if (!mem) return;
    HGDIOBJ old = SelectObject(mem, m_image.m_hBitmap);
    if (m_mask.m_hBitmap) {
        HDC maskDc = CreateCompatibleDC(dc);
        HGDIOBJ oldMask = SelectObject(maskDc, m_mask.m_hBitmap);
        // The mask is white where the image is transparent: the middle AND keeps the destination
        // there and clears it elsewhere, and the two XORs cancel on the kept pixels.
        COLORREF oldText = SetTextColor(dc, RGB(0, 0, 0));
        // Copying a monochrome source to a colour DC paints 0 bits in the text colour and 1 bits
        // in the background colour, so other colours here would spoil the AND.
        COLORREF oldBk = SetBkColor(dc, RGB(255, 255, 255));
        // For a transparent pixel with destination 0x5A and image 0x0F the steps give 0x55, 0x55
        // and 0x5A again. For an opaque one the AND gives 0 and the last XOR leaves 0x0F.
        BitBlt(dc, at.x, at.y, size.cx, size.cy, mem, 0, 0, SRCINVERT);
        BitBlt(dc, at.x, at.y, size.cx, size.cy, maskDc, 0, 0, SRCAND);
        BitBlt(dc, at.x, at.y, size.cx, size.cy, mem, 0, 0, SRCINVERT);
        SetTextColor(dc, oldText);
        SetBkColor(dc, oldBk);
        SelectObject(maskDc, oldMask);
        DeleteDC(maskDc);
    } else {
        BitBlt(dc, at.x, at.y, size.cx, size.cy, mem, 0, 0, SRCCOPY);
    }
    SelectObject(mem, old);
    DeleteDC(mem);
}

void CImage::DrawThreePartH(HDC dc, POINT at, int width) {
    CSize s = GetSize();
    int part = s.cx / 3;
    // An image under three pixels wide, or none at all, draws nothing; a step of 0 would keep the
    // loop below from ending.
    if (part <= 0) return;
    Draw(dc, at, {part, s.cy});
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, m_image.m_hBitmap);
    // The right piece takes the remainder of the division. An image 32 wide has pieces of 10, 10
    // and 12; across 100 pixels from x = 0 the middle fills 10 to 88, its last copy cut to 8, and
    // the right piece starts at 88.
    int end = at.x + width - (s.cx - 2 * part);
    for (int x = at.x + part; x < end; x += part)
        BitBlt(dc, x, at.y, std::min(part, end - x), s.cy, mem, part, 0, SRCCOPY);
    BitBlt(dc, end, at.y, s.cx - 2 * part, s.cy, mem, 2 * part, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
}

void CImage::DrawThreePartV(HDC dc, POINT at, int height) {
    CSize s = GetSize();
    int part = s.cy / 3;
    if (part <= 0) return;
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, m_image.m_hBitmap);
    BitBlt(dc, at.x, at.y, s.cx, part, mem, 0, 0, SRCCOPY);
    // As in the horizontal case the last piece takes the remainder: a height of 31 gives 10, 10
    // and 11, and over 50 pixels the bottom piece starts at 39.
    int end = at.y + height - (s.cy - 2 * part);
    for (int y = at.y + part; y < end; y += part)
        BitBlt(dc, at.x, y, s.cx, std::min(part, end - y), mem, 0, part, SRCCOPY);
    BitBlt(dc, at.x, end, s.cx, s.cy - 2 * part, mem, 0, 2 * part, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
}

BOOL CImage::IsOpaqueAt(POINT pt) const {
    CSize s = GetSize();
    if (pt.x < 0 || pt.y < 0 || pt.x >= s.cx || pt.y >= s.cy) return FALSE;
    // Without a mask the whole rectangle is opaque.
    if (!m_mask.m_hBitmap) return TRUE;
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    if (!mem) return FALSE;
    HGDIOBJ old = SelectObject(mem, m_mask.m_hBitmap);
    COLORREF c = GetPixel(mem, pt.x, pt.y);
    SelectObject(mem, old);
    DeleteDC(mem);
    // A 0 bit of the mask reads back as black and marks an opaque pixel. A failed GetPixel returns
    // CLR_INVALID and so counts as transparent.
    return c == RGB(0, 0, 0);
}

// ---- cache ----

CImage* GetImage(WORD id) {
    if (!g_byId) {
        g_byId = new CMapWordToPtr;
    }
    void* found = nullptr;
    CImage* image;
    if (g_byId->Lookup(id, found)) {
        image = static_cast<CImage*>(found);
    } else {
        image = new CImage(id);  // a load failure propagates; nothing is stored
        (*g_byId)[id] = image;
    }
    // The count is raised for the caller, so each successful call needs its own ReleaseImage.
    ++image->m_refs;
    return image;
}

CImage* GetImageFromFile(LPCSTR path) {
    if (!g_files) g_files = new CPtrList;
    CImage* image = nullptr;
    try {
        image = new CImage(path);
    } catch (CException* e) {
        // Framework exceptions are caught by pointer and must be released through Delete.
        e->Delete();
        return nullptr;
    }
    g_files->AddTail(image);
    ++image->m_refs;
    return image;
}

void ReleaseImage(CImage* image) {
    if (!image || --image->m_refs > 0) return;
    void* found = nullptr;
    // The pointer is compared as well as the id, so an image that is not the cached one cannot
    // remove the cached entry.
    if (image->m_id && g_byId && g_byId->Lookup(image->m_id, found) && found == image) {
        g_byId->RemoveKey(image->m_id);
        delete image;
    } else if (g_files) {
        if (POSITION pos = g_files->Find(image)) {
            g_files->RemoveAt(pos);
            delete image;
        }
    }
}

// ---- palette ----

HPALETTE GetSkinPalette() {
    return g_palette;
}

void InvalidateTree(HWND wnd, BOOL erase) {
    InvalidateRect(wnd, nullptr, erase);
    // The system already carries an invalidation down to the children of a window without
    // WS_CLIPCHILDREN; with that style they have to be visited one by one.
    if (!(GetWindowLongA(wnd, GWL_STYLE) & WS_CLIPCHILDREN)) return;
    for (HWND child = GetWindow(wnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        InvalidateTree(child, erase);
}

BOOL RealizeSkinPalette(HWND wnd) {
    if (!g_palette) return FALSE;
    HDC dc = GetDC(wnd);
    HPALETTE old = SelectPalette(dc, g_palette, FALSE);
    UINT changed = RealizePalette(dc);
    if (old) SelectPalette(dc, old, TRUE);
    ReleaseDC(wnd, dc);
    InvalidateTree(wnd, TRUE);
    // TRUE only when realizing changed the mapping of at least one entry; the repaint above
    // happens either way.
    return changed != 0 && changed != GDI_ERROR;
}

void OnSkinPaletteChanged(HWND wnd, HWND changedBy) {
    // A window that answered its own palette change by realizing again could set off an endless
    // round of changes.
    if (wnd == changedBy || !g_palette) return;
    HDC dc = GetDC(wnd);
    // Selected as a background palette, it takes the nearest colours available and does not
    // displace those of the active window.
    HPALETTE old = SelectPalette(dc, g_palette, TRUE);
    RealizePalette(dc);
    if (old) SelectPalette(dc, old, TRUE);
    ReleaseDC(wnd, dc);
    InvalidateTree(wnd, TRUE);
}

BOOL IsSkinImageFile(LPCSTR name) {
    if (!name) return FALSE;
    const char* dot = std::strrchr(name, '.');
    // Only the last dot counts, and it may not be the first character: "skin.BMZ" passes, ".bmp"
    // and "skin.bmp.txt" do not.
    if (!dot || dot == name) return FALSE;
    return lstrcmpiA(dot + 1, "bmp") == 0 || lstrcmpiA(dot + 1, "bmz") == 0;
}
