// Reading a DIB from outside data: the header, colour table and rows are checked against the
// bytes that hold them before anything is read.
#pragma once
#include <windows.h>

namespace spot {

struct DibView {
    const BITMAPINFOHEADER* header;
    const BITMAPINFO* info;
    const RGBQUAD* table;
    const BYTE* bits;
    DWORD colors;
    LONG width, height;  // height positive
    WORD bitCount;
    bool bottomUp;
    DWORD stride;
    // Row y counted from the image's top.
    const BYTE* Row(LONG y) const { return bits + size_t(bottomUp ? height - 1 - y : y) * stride; }
};

// Largest side accepted, far beyond any skin image.
constexpr LONG kMaxSide = 16384;

// True when the DIB is one a skin image may be: 1, 4 or 8 bits, uncompressed, at most 256
// colours and no more than its bit count allows, with its colour table and rows inside size.
inline bool ParseDib(const BYTE* dib, DWORD size, DibView& v) {
    if (!dib || size < sizeof(BITMAPINFOHEADER)) return false;
    auto* h = reinterpret_cast<const BITMAPINFOHEADER*>(dib);
    if (h->biSize < sizeof(BITMAPINFOHEADER) || h->biSize > size) return false;
    if (h->biPlanes != 1 || h->biCompression != BI_RGB) return false;
    if (h->biBitCount != 1 && h->biBitCount != 4 && h->biBitCount != 8) return false;
    if (h->biWidth <= 0 || h->biWidth > kMaxSide || h->biHeight == 0 || h->biHeight < -kMaxSide ||
        h->biHeight > kMaxSide)
        return false;
    DWORD maxColors = 1u << h->biBitCount;
    DWORD colors = h->biClrUsed ? h->biClrUsed : maxColors;
    if (colors > maxColors || colors > 256) return false;
    unsigned long long tableEnd = (unsigned long long)h->biSize + colors * sizeof(RGBQUAD);
    DWORD stride = (DWORD(h->biWidth) * h->biBitCount + 31) / 32 * 4;
    LONG height = h->biHeight < 0 ? -h->biHeight : h->biHeight;
    if (tableEnd + (unsigned long long)stride * DWORD(height) > size) return false;
    v.header = h;
    v.info = reinterpret_cast<const BITMAPINFO*>(dib);
    v.table = reinterpret_cast<const RGBQUAD*>(dib + h->biSize);
    v.bits = dib + tableEnd;
    v.colors = colors;
    v.width = h->biWidth;
    v.height = height;
    v.bitCount = h->biBitCount;
    v.bottomUp = h->biHeight > 0;
    v.stride = stride;
    return true;
}

}  // namespace spot
