// Small helpers shared by the gdi32 tests: a memory DC on a 32-bit top-down DIB section
// whose pixels the test reads directly, and a monochrome bitmap's rows as bytes.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <vector>

#include "zel/gdi.h"

struct Dib32 {
    HDC dc = nullptr;
    HBITMAP bmp = nullptr;
    HGDIOBJ old = nullptr;
    uint32_t* bits = nullptr;
    int w, h;

    Dib32(int width, int height, HDC compatible = nullptr) : w(width), h(height) {
        BITMAPINFO bmi{};
        bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        dc = CreateCompatibleDC(compatible);
        bmp =
            CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
        old = SelectObject(dc, bmp);
    }
    ~Dib32() {
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
    }
    uint32_t& at(int x, int y) { return bits[y * w + x]; }
    void Fill(uint32_t v) { std::fill(bits, bits + w * h, v); }
    // Pixels set to something other than the background, as a bounding box.
    RECT Bounds(uint32_t background) {
        RECT r{w, h, -1, -1};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (at(x, y) != background) {
                    r.left = std::min<LONG>(r.left, x), r.top = std::min<LONG>(r.top, y);
                    r.right = std::max<LONG>(r.right, x + 1),
                    r.bottom = std::max<LONG>(r.bottom, y + 1);
                }
        return r;
    }
};

// A monochrome device bitmap selected into its own memory DC.
struct Mono {
    HDC dc = nullptr;
    HBITMAP bmp = nullptr;
    HGDIOBJ old = nullptr;
    int w, h;
    Mono(int width, int height, const void* bits = nullptr) : w(width), h(height) {
        dc = CreateCompatibleDC(nullptr);
        bmp = CreateBitmap(w, h, 1, 1, bits);
        old = SelectObject(dc, bmp);
    }
    ~Mono() {
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
    }
    std::vector<uint8_t> Bytes() {
        std::vector<uint8_t> out(size_t(GetBitmapBits(bmp, 0, nullptr)));
        GetBitmapBits(bmp, LONG(out.size()), out.data());
        return out;
    }
    bool Bit(int x, int y) { return GetPixel(dc, x, y) == RGB(255, 255, 255); }
};
