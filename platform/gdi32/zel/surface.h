// A rectangle of pixels that a DC draws on: a bitmap's pixels, a DIB section's memory or a
// window's backing store. Pixels are kept in their device format ("raw" values): 1 bit per
// pixel for monochrome (1 = white), 0x00RRGGBB for 32-bit colour, palette indices for 4 and 8
// bits, masked fields for 16 bits. Raster operations work on raw values, as on a device.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zel::gdi {

class ZEL_API Surface {
  public:
    // Pixels owned by the surface, top-down rows padded to rowAlign bytes (2 for device
    // bitmaps, 4 for DIBs). colors is the colour table for 1, 4 and 8 bits; empty gives the
    // default table of that depth.
    Surface(int width, int height, int bpp, int rowAlign, std::vector<RGBQUAD> colors = {});
    // Pixels in memory owned by someone else (a DIB section's bits), DWORD-aligned rows,
    // bottom-up when bottomUp.
    Surface(int width, int height, int bpp, uint8_t* bits, bool bottomUp,
            std::vector<RGBQUAD> colors, const DWORD* masks = nullptr);

    int Width() const { return width_; }
    int Height() const { return height_; }
    int Bpp() const { return bpp_; }
    int Stride() const { return stride_; }
    bool BottomUp() const { return bottomUp_; }
    uint8_t* Bits() { return bits_; }
    uint8_t* Row(int y) {
        return bottomUp_ ? bits_ + (height_ - 1 - y) * stride_ : bits_ + y * stride_;
    }
    const uint8_t* Row(int y) const { return const_cast<Surface*>(this)->Row(y); }
    // A device monochrome bitmap (not a 1-bit DIB with its own colour table).
    bool IsMonoDevice() const { return bpp_ == 1 && !dib_; }
    void SetDib(bool dib) { dib_ = dib; }
    bool IsDib() const { return dib_; }

    uint32_t Get(int x, int y) const;
    void Set(int x, int y, uint32_t raw);
    uint32_t RawMask() const { return rawMask_; }
    // Raw value <-> 0x00BBGGRR colour.
    COLORREF ToColor(uint32_t raw) const;
    uint32_t FromColor(COLORREF rgb) const;
    void Fill(uint32_t raw);
    // Sets pixels [x0, x1) of row y.
    void FillSpan(int y, int x0, int x1, uint32_t raw);

    const std::vector<RGBQUAD>& Colors() const { return colors_; }
    void SetColors(size_t start, const RGBQUAD* colors, size_t count);
    const DWORD* Masks() const { return masks_; }

    static std::vector<RGBQUAD> DefaultColors(int bpp);

  private:
    void Init(const DWORD* masks);
    int width_, height_, bpp_, stride_;
    bool bottomUp_ = false;
    bool dib_ = false;
    std::vector<uint8_t> own_;
    uint8_t* bits_ = nullptr;
    std::vector<RGBQUAD> colors_;
    DWORD masks_[3] = {0, 0, 0};
    int shift_[3] = {0, 0, 0}, width3_[3] = {0, 0, 0};
    uint32_t rawMask_ = 0;
};

inline bool SameColors(const std::vector<RGBQUAD>& a, const std::vector<RGBQUAD>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].rgbRed != b[i].rgbRed || a[i].rgbGreen != b[i].rgbGreen ||
            a[i].rgbBlue != b[i].rgbBlue)
            return false;
    return true;
}

// Writes the surface (or the part of it inside rc) as an 8-bit RGB PNG file at a host path.
ZEL_API bool WritePng(const Surface& surface, const RECT* rc, const std::string& hostPath);

}  // namespace zel::gdi
