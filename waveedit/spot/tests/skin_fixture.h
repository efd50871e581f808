// Test helpers for the skin library: small DIBs drawn from a pixel function, bitmap files, BMZ
// containers packed with the implode kit, and the test program's own resources made of them.
#pragma once
#include <gtest/gtest.h>
#include <implode.h>
#include <windows.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "resource_builder.h"

namespace skintest {

using Bytes = std::vector<unsigned char>;

// Colour table: 0 black, 1 red, 2 green, 3 olive (the transparent index), 4 blue, 5 white.
inline const RGBQUAD kColors[] = {{0, 0, 0, 0},     {0, 0, 255, 0}, {0, 255, 0, 0},
                                  {0, 128, 128, 0}, {255, 0, 0, 0}, {255, 255, 255, 0}};
constexpr COLORREF kRed = RGB(255, 0, 0), kGreen = RGB(0, 255, 0), kBlue = RGB(0, 0, 255),
                   kBlack = RGB(0, 0, 0), kWhite = RGB(255, 255, 255), kOlive = RGB(128, 128, 0);

// A bottom-up DIB (header, colour table of `colors` entries, rows) with pixel(x, y) as index,
// y counted from the top.
inline Bytes MakeDib(int width, int height, int bits, const std::function<int(int, int)>& pixel,
                     DWORD colors = 6, DWORD clrUsed = 6) {
    Bytes v;
    zeltest::Put32(v, 40);
    zeltest::Put32(v, DWORD(width));
    zeltest::Put32(v, DWORD(height));
    zeltest::Put16(v, 1);
    zeltest::Put16(v, DWORD(bits));
    zeltest::Put32(v, BI_RGB);
    zeltest::Put32(v, 0);
    zeltest::Put32(v, 0);
    zeltest::Put32(v, 0);
    zeltest::Put32(v, clrUsed);
    zeltest::Put32(v, 0);
    for (DWORD i = 0; i < colors; ++i) {
        const RGBQUAD& q = kColors[i % 6];
        v.insert(v.end(), {q.rgbBlue, q.rgbGreen, q.rgbRed, 0});
    }
    size_t stride = (size_t(width) * bits + 31) / 32 * 4;
    for (int y = height - 1; y >= 0; --y) {
        Bytes row(stride, 0);
        for (int x = 0; x < width; ++x) {
            int p = pixel(x, y);
            if (bits == 8)
                row[x] = BYTE(p);
            else if (bits == 4)
                row[x / 2] |= BYTE(x & 1 ? p : p << 4);
            else if (bits == 1 && p)
                row[x / 8] |= BYTE(0x80 >> (x % 8));
        }
        v.insert(v.end(), row.begin(), row.end());
    }
    return v;
}

inline Bytes MakeBmpFile(const Bytes& dib) {
    Bytes v{'B', 'M'};
    zeltest::Put32(v, DWORD(14 + dib.size()));
    zeltest::Put32(v, 0);
    zeltest::Put32(v, 14 + 40 + 6 * 4);
    v.insert(v.end(), dib.begin(), dib.end());
    return v;
}

inline Bytes Implode(const Bytes& in, unsigned type, unsigned dict) {
    struct Io {
        const Bytes* in;
        size_t pos;
        Bytes out;
    } io{&in, 0, {}};
    auto read = [](char* buf, unsigned* size, void* p) -> unsigned {
        auto* io = static_cast<Io*>(p);
        size_t n = std::min(size_t(*size), io->in->size() - io->pos);
        std::copy_n(io->in->begin() + long(io->pos), n, buf);
        io->pos += n;
        return unsigned(n);
    };
    auto write = [](char* buf, unsigned* size, void* p) {
        auto* io = static_cast<Io*>(p);
        io->out.insert(io->out.end(), buf, buf + *size);
    };
    std::vector<char> work(CMP_BUFFER_SIZE);
    EXPECT_EQ(implode(read, write, work.data(), &io, &type, &dict), unsigned(CMP_NO_ERROR));
    return io.out;
}

inline void PutChunk(Bytes& v, const Bytes& packed, DWORD plainSize) {
    v.insert(v.end(), {'v', 'c', 'm', '0'});
    zeltest::Put32(v, DWORD(packed.size()));
    zeltest::Put32(v, plainSize);
    zeltest::Put32(v, 0);  // the checksum is not read
    v.insert(v.end(), packed.begin(), packed.end());
}

// A BMZ container of the file in `chunks` pieces.
inline Bytes MakeBmz(const Bytes& file, int chunks = 1, unsigned type = CMP_BINARY,
                     unsigned dict = 4096) {
    Bytes body;
    DWORD total = 0;
    size_t piece = (file.size() + chunks - 1) / chunks;
    for (size_t at = 0; at < file.size(); at += piece) {
        Bytes plain(file.begin() + long(at),
                    file.begin() + long(std::min(file.size(), at + piece)));
        Bytes packed = Implode(plain, type, dict);
        total += DWORD(packed.size());
        PutChunk(body, packed, DWORD(plain.size()));
    }
    Bytes v{'v', 'c', 'm', 'p'};
    zeltest::Put32(v, total);
    zeltest::Put32(v, DWORD(file.size()));
    v.insert(v.end(), body.begin(), body.end());
    return v;
}

// The test program's resources: BMZ resources and bitmap resources by id.
struct Resource {
    bool bmz;
    WORD id;
    Bytes data;
};

inline void Anchor() {}

inline void RegisterProgramResources(const std::vector<Resource>& resources) {
    static Bytes image;
    std::vector<zeltest::Item> items;
    for (const auto& r : resources) {
        if (r.bmz)
            items.push_back({0, u"BMZ", r.id, {}, 0x0409, r.data});
        else
            items.push_back({2, {}, r.id, {}, 0x0409, r.data});
    }
    image = zeltest::BuildImage(items);
    ZelRegisterModule("spottest.exe", reinterpret_cast<const void*>(&Anchor), nullptr, image.data(),
                      image.size());
}

// A memory DC of the screen's kind with a bitmap filled with one colour.
struct Canvas {
    HDC dc;
    HBITMAP bmp;
    HGDIOBJ old;
    Canvas(int w, int h, COLORREF fill) {
        HDC screen = GetDC(nullptr);
        dc = CreateCompatibleDC(screen);
        bmp = CreateCompatibleBitmap(screen, w, h);
        ReleaseDC(nullptr, screen);
        old = SelectObject(dc, bmp);
        HBRUSH b = CreateSolidBrush(fill);
        RECT rc{0, 0, w, h};
        FillRect(dc, &rc, b);
        DeleteObject(b);
    }
    ~Canvas() {
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
    }
    COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
};

}  // namespace skintest
