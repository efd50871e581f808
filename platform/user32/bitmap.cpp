// Bitmaps from a module's resources and from .bmp files: LoadBitmap and LoadImage's
// IMAGE_BITMAP. A resource holds a packed DIB (header, colour table, bits); a file has a
// BITMAPFILEHEADER in front of the same thing.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bitmap.h"
#include "wm.h"

namespace zel::user {

namespace {

constexpr WORD kBitmapMagic = 0x4D42;  // "BM"

// The packed DIB's parts, checked against the data's size.
struct PackedDib {
    const BITMAPINFO* info = nullptr;
    const uint8_t* bits = nullptr;
};

bool Parse(const uint8_t* data, size_t size, PackedDib& out) {
    if (!data || size < sizeof(BITMAPINFOHEADER)) return false;
    const auto* h = reinterpret_cast<const BITMAPINFOHEADER*>(data);
    if (h->biSize < sizeof(BITMAPINFOHEADER) || h->biSize > size || h->biWidth <= 0 ||
        h->biHeight == 0 || h->biPlanes != 1)
        return false;
    WORD bpp = h->biBitCount;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
    size_t colors = h->biClrUsed ? h->biClrUsed : (bpp <= 8 ? size_t(1) << bpp : 0);
    if (bpp <= 8 && colors > (size_t(1) << bpp)) return false;
    size_t masks = h->biCompression == BI_BITFIELDS ? 3 : 0;
    size_t offset = h->biSize + (colors + masks) * sizeof(RGBQUAD);
    if (offset > size) return false;
    if (h->biCompression == BI_RGB || h->biCompression == BI_BITFIELDS) {
        size_t stride = ((size_t(h->biWidth) * bpp + 31) / 32) * 4;
        size_t rows = h->biHeight < 0 ? size_t(-int64_t(h->biHeight)) : size_t(h->biHeight);
        if (stride * rows > size - offset) return false;
    } else {
        return false;  // run-length resources are not used by anything here
    }
    out.info = reinterpret_cast<const BITMAPINFO*>(data);
    out.bits = data + offset;
    return true;
}

// A two-colour image whose colours are black then white becomes a monochrome bitmap, as
// Windows loads such resources; everything else a bitmap of the display's format.
bool BlackAndWhite(const BITMAPINFO* info) {
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biBitCount != 1) return false;
    const RGBQUAD* c = info->bmiColors;
    return c[0].rgbRed == 0 && c[0].rgbGreen == 0 && c[0].rgbBlue == 0 && c[1].rgbRed == 255 &&
           c[1].rgbGreen == 255 && c[1].rgbBlue == 255;
}

HBITMAP Create(const PackedDib& dib, int cx, int cy, UINT flags) {
    const BITMAPINFOHEADER& h = dib.info->bmiHeader;
    int width = h.biWidth;
    int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    int w = cx > 0 ? cx : width;
    int hgt = cy > 0 ? cy : height;
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bitmap = nullptr;
    if (flags & LR_CREATEDIBSECTION) {
        // Keeps the image's own format (and colour table), at the size asked for.
        std::vector<uint8_t> header(reinterpret_cast<const uint8_t*>(dib.info), dib.bits);
        auto* info = reinterpret_cast<BITMAPINFO*>(header.data());
        info->bmiHeader.biWidth = w;
        info->bmiHeader.biHeight = h.biHeight < 0 ? -hgt : hgt;
        info->bmiHeader.biSizeImage = 0;
        void* bits = nullptr;
        bitmap = CreateDIBSection(screen, info, DIB_RGB_COLORS, &bits, nullptr, 0);
    } else if ((flags & LR_MONOCHROME) || BlackAndWhite(dib.info)) {
        bitmap = CreateBitmap(w, hgt, 1, 1, nullptr);
    } else {
        bitmap = CreateCompatibleBitmap(screen, w, hgt);
    }
    if (bitmap) {
        HGDIOBJ old = SelectObject(mem, bitmap);
        SetStretchBltMode(mem, COLORONCOLOR);
        StretchDIBits(mem, 0, 0, w, hgt, 0, 0, width, height, dib.bits, dib.info, DIB_RGB_COLORS,
                      SRCCOPY);
        SelectObject(mem, old);
    }
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    if (!bitmap) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return bitmap;
}

HBITMAP FromResource(HINSTANCE instance, LPCWSTR name, int cx, int cy, UINT flags) {
    if (!instance) {
        // The system's own bitmaps (OBM_...) are not drawn by this window system.
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    HRSRC res = FindResourceW(instance, name, MAKEINTRESOURCEW(2));
    if (!res) return nullptr;  // FindResource set the error
    const auto* data = static_cast<const uint8_t*>(LockResource(LoadResource(instance, res)));
    // A resource may lie at any offset of its module's image: the packed DIB is read from a
    // buffer of its own, so its header is aligned.
    std::vector<uint8_t> packed;
    if (data) packed.assign(data, data + SizeofResource(instance, res));
    PackedDib dib;
    if (!Parse(packed.data(), packed.size(), dib)) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    return Create(dib, cx, cy, flags);
}

HBITMAP FromFile(LPCWSTR path, int cx, int cy, UINT flags) {
    HANDLE file =
        CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;  // CreateFile set the error
    DWORD size = GetFileSize(file, nullptr);
    std::vector<uint8_t> data(size == INVALID_FILE_SIZE ? 0 : size);
    DWORD read = 0;
    BOOL ok = !data.empty() && ReadFile(file, data.data(), size, &read, nullptr) && read == size;
    CloseHandle(file);
    BITMAPFILEHEADER fh{};
    if (ok && size >= sizeof fh) memcpy(&fh, data.data(), sizeof fh);
    if (!ok || size < sizeof fh || fh.bfType != kBitmapMagic) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    // The packed DIB after the file header, in a buffer of its own so its header is aligned.
    std::vector<uint8_t> packed(data.begin() + sizeof fh, data.end());
    PackedDib dib;
    if (!Parse(packed.data(), packed.size(), dib)) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    // A file may place its bits further on than the header implies: its own offset wins.
    size_t offBits = fh.bfOffBits >= sizeof fh ? fh.bfOffBits - sizeof fh : 0;
    if (offBits > size_t(dib.bits - packed.data())) {
        const BITMAPINFOHEADER& h = dib.info->bmiHeader;
        size_t stride = ((size_t(h.biWidth) * h.biBitCount + 31) / 32) * 4;
        size_t rows = size_t(std::abs(h.biHeight));
        if (offBits > packed.size() || stride * rows > packed.size() - offBits) {
            SetLastError(ERROR_INVALID_DATA);
            return nullptr;
        }
        dib.bits = packed.data() + offBits;
    }
    return Create(dib, cx, cy, flags);
}

}  // namespace

HBITMAP LoadBitmapImage(HINSTANCE instance, LPCWSTR name, int cx, int cy, UINT flags) {
    if (flags & LR_LOADFROMFILE) {
        if (!name || IS_INTRESOURCE(name)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        return FromFile(name, cx, cy, flags);
    }
    return FromResource(instance, name, cx, cy, flags);
}

}  // namespace zel::user

using namespace zel::user;

extern "C" {

HBITMAP WINAPI LoadBitmapW(HINSTANCE instance, LPCWSTR name) {
    return LoadBitmapImage(instance, name, 0, 0, 0);
}

HBITMAP WINAPI LoadBitmapA(HINSTANCE instance, LPCSTR name) {
    if (IS_INTRESOURCE(name))
        return LoadBitmapImage(instance, reinterpret_cast<LPCWSTR>(name), 0, 0, 0);
    std::u16string wide = Wide(name);
    return LoadBitmapImage(instance, wide.c_str(), 0, 0, 0);
}

}  // extern "C"
