// PNG snapshots of surfaces, for window snapshots and for looking at test output.
#include <png.h>

#include <cstdio>

#include "internal.h"

namespace zel::gdi {

// Writes part of a surface to a PNG file with 8-bit RGB pixels. SnapshotDC turns a rectangle
// relative to the DC origin, or a default area when none is given, into surface coordinates and
// passes it on to WritePng. WritePng clips that to the surface and converts one row at a time. An
// empty area, a file that cannot be opened or a libpng error gives false.
bool WritePng(const Surface& s, const RECT* rc, const std::string& hostPath) {
    RECT r{0, 0, s.Width(), s.Height()};
    if (rc) {
        r.left = std::max<LONG>(rc->left, 0);
        r.top = std::max<LONG>(rc->top, 0);
        r.right = std::min<LONG>(rc->right, s.Width());
        r.bottom = std::min<LONG>(rc->bottom, s.Height());
    }
    int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return false;
    FILE* f = std::fopen(hostPath.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<png_byte> row(size_t(w) * 3);
    bool ok = false;
    // libpng reports errors by jumping back here, which then skips to the cleanup with ok still
    // false. The row buffer is created before this point so that a jump does not bypass its
    // destructor.
    if (png && info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, f);
        png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (LONG y = r.top; y < r.bottom; ++y) {
            for (LONG x = r.left; x < r.right; ++x) {
                COLORREF c = s.ToColor(s.Get(x, y));
                png_byte* p = &row[size_t(x - r.left) * 3];
                p[0] = GetRValue(c), p[1] = GetGValue(c), p[2] = GetBValue(c);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return ok;
}

BOOL SnapshotDC(HDC hdc, const RECT* rc, const std::string& hostPath) {
    auto dc = GetDC(hdc);
    if (!dc || !dc->Target()) return FALSE;
    RECT r;
    if (rc) {
        r = *rc;
    } else {
        RECT box = dc->Clip().Box();
        // The clip box is in surface coordinates, so the origin is taken off here and added again
        // below.
        r = {box.left - dc->origin.x, box.top - dc->origin.y, box.right - dc->origin.x,
             box.bottom - dc->origin.y};
        if (!dc->vis)
            r = {-dc->origin.x, -dc->origin.y, dc->Target()->Width(), dc->Target()->Height()};
    }
    // With the origin at 10,20, a rectangle 0,0,50,30 becomes 10,20,60,50.
    RECT s{r.left + dc->origin.x, r.top + dc->origin.y, r.right + dc->origin.x,
           r.bottom + dc->origin.y};
    return WritePng(*dc->Target(), &s, hostPath);
}

}  // namespace zel::gdi
