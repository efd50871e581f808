// Pixel storage and the conversions between raw pixels and colours.
#include "zel/surface.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

namespace zel::gdi {

namespace {

// Stores the pixels of a bitmap and converts between packed raw values and colours. A surface
// either owns zeroed rows or draws into memory handed to it; both constructors fix the stride and
// the bits pointer, then call Init to settle the colour table, or the masks, shifts and widths,
// that ToColor and FromColor read. Get and Set move raw values to and from the rows without
// checking x themselves, so coordinates must lie inside the surface. Fill goes through FillSpan,
// which writes 32-bit pixels directly and leaves other depths to Set.
RGBQUAD Q(BYTE r, BYTE g, BYTE b) {
    return RGBQUAD{b, g, r, 0};
}

// The twenty static colours of the display palette, first ten then last ten.
const RGBQUAD kStatic[20] = {
    Q(0, 0, 0),          Q(0x80, 0, 0),       Q(0, 0x80, 0),       Q(0x80, 0x80, 0),
    Q(0, 0, 0x80),       Q(0x80, 0, 0x80),    Q(0, 0x80, 0x80),    Q(0xC0, 0xC0, 0xC0),
    Q(0xC0, 0xDC, 0xC0), Q(0xA6, 0xCA, 0xF0), Q(0xFF, 0xFB, 0xF0), Q(0xA0, 0xA0, 0xA4),
    Q(0x80, 0x80, 0x80), Q(0xFF, 0, 0),       Q(0, 0xFF, 0),       Q(0xFF, 0xFF, 0),
    Q(0, 0, 0xFF),       Q(0xFF, 0, 0xFF),    Q(0, 0xFF, 0xFF),    Q(0xFF, 0xFF, 0xFF)};

}  // namespace

std::vector<RGBQUAD> Surface::DefaultColors(int bpp) {
    switch (bpp) {
        case 1:
            return {Q(0, 0, 0), Q(0xFF, 0xFF, 0xFF)};
        case 4:
            return {Q(0, 0, 0),          Q(0x80, 0, 0),    Q(0, 0x80, 0),    Q(0x80, 0x80, 0),
                    Q(0, 0, 0x80),       Q(0x80, 0, 0x80), Q(0, 0x80, 0x80), Q(0x80, 0x80, 0x80),
                    Q(0xC0, 0xC0, 0xC0), Q(0xFF, 0, 0),    Q(0, 0xFF, 0),    Q(0xFF, 0xFF, 0),
                    Q(0, 0, 0xFF),       Q(0xFF, 0, 0xFF), Q(0, 0xFF, 0xFF), Q(0xFF, 0xFF, 0xFF)};
        case 8: {
            std::vector<RGBQUAD> c(kStatic, kStatic + 10);
            // Six levels 51 apart reach exactly 255. Blue varies fastest, so a cube colour sits at
            // 10 + 36r + 6g + b: pure red (5, 0, 0) is entry 190.
            for (int r = 0; r < 6; ++r)
                for (int g = 0; g < 6; ++g)
                    for (int b = 0; b < 6; ++b) c.push_back(Q(r * 51, g * 51, b * 51));
            // The table holds 10 + 216 = 226 entries here, so twenty greys from 12 to 240 fill it
            // to 246 and leave room for the last ten statics.
            for (int i = 1; c.size() < 246; ++i) c.push_back(Q(i * 12, i * 12, i * 12));
            c.insert(c.end(), kStatic + 10, kStatic + 20);
            return c;
        }
    }
    return {};
}

Surface::Surface(int width, int height, int bpp, int rowAlign, std::vector<RGBQUAD> colors)
    : width_(width), height_(height), bpp_(bpp), colors_(std::move(colors)) {
    int bitsPerRow = width * bpp;
    int alignBits = rowAlign * 8;
    // Rounds up to whole alignment units: 13 pixels of 24 bits are 312 bits, which with rowAlign 2
    // make 20 units, or 40 bytes.
    stride_ = (bitsPerRow + alignBits - 1) / alignBits * rowAlign;
    // The cast comes before the multiplication so that the product is not computed in int. bits_
    // then points into own_, which must not be reallocated afterwards.
    own_.assign(static_cast<size_t>(stride_) * height, 0);
    bits_ = own_.data();
    Init(nullptr);
}

Surface::Surface(int width, int height, int bpp, uint8_t* bits, bool bottomUp,
                 std::vector<RGBQUAD> colors, const DWORD* masks)
    : width_(width),
      height_(height),
      bpp_(bpp),
      bottomUp_(bottomUp),
      dib_(true),
      bits_(bits),
      colors_(std::move(colors)) {
    stride_ = (width * bpp + 31) / 32 * 4;
    Init(masks);
}

void Surface::Init(const DWORD* masks) {
    if (bpp_ <= 8) {
        if (colors_.empty()) colors_ = DefaultColors(bpp_);
        // Padding with black to 2^bpp entries, or cutting a longer table, keeps every masked index
        // in ToColor inside the table.
        colors_.resize(size_t(1) << bpp_, RGBQUAD{0, 0, 0, 0});
        rawMask_ = (1u << bpp_) - 1;
        return;
    }
    colors_.clear();
    if (masks && (masks[0] | masks[1] | masks[2])) {
        std::copy(masks, masks + 3, masks_);
    } else if (bpp_ == 16) {
        masks_[0] = 0x7C00, masks_[1] = 0x03E0, masks_[2] = 0x001F;
    } else {
        masks_[0] = 0xFF0000, masks_[1] = 0x00FF00, masks_[2] = 0x0000FF;
    }
    for (int i = 0; i < 3; ++i) {
        // A zero mask would count 32 zeros, an undefined shift for a 32-bit value, so it gets 0.
        // The mask 0x07E0 gives shift 5 and width 6; the set bits must be contiguous for the pair
        // to describe the channel.
        shift_[i] = masks_[i] ? std::countr_zero(masks_[i]) : 0;
        width3_[i] = std::popcount(masks_[i]);
    }
    rawMask_ = bpp_ == 16 ? 0xFFFF : bpp_ == 24 ? 0xFFFFFF : (masks_[0] | masks_[1] | masks_[2]);
}

uint32_t Surface::Get(int x, int y) const {
    const uint8_t* row = Row(y);
    switch (bpp_) {
        case 1:
            // The leftmost pixel is the top bit: x = 10 reads byte 1 shifted right by 5.
            return (row[x >> 3] >> (7 - (x & 7))) & 1;
        case 4:
            return (x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4;
        case 8:
            return row[x];
        case 16:
            return row[2 * x] | (row[2 * x + 1] << 8);
        case 24:
            return row[3 * x] | (row[3 * x + 1] << 8) | (row[3 * x + 2] << 16);
        default: {
            const uint8_t* p = row + 4 * x;
            return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
                   (uint32_t(p[3]) << 24);
        }
    }
}

void Surface::Set(int x, int y, uint32_t raw) {
    uint8_t* row = Row(y);
    switch (bpp_) {
        case 1: {
            uint8_t bit = uint8_t(0x80 >> (x & 7));
            if (raw & 1)
                row[x >> 3] |= bit;
            else
                row[x >> 3] &= uint8_t(~bit);
            break;
        }
        case 4:
            if (x & 1)
                row[x >> 1] = uint8_t((row[x >> 1] & 0xF0) | (raw & 0x0F));
            else
                row[x >> 1] = uint8_t((row[x >> 1] & 0x0F) | ((raw & 0x0F) << 4));
            break;
        case 8:
            row[x] = uint8_t(raw);
            break;
        case 16:
            row[2 * x] = uint8_t(raw);
            row[2 * x + 1] = uint8_t(raw >> 8);
            break;
        case 24:
            row[3 * x] = uint8_t(raw);
            row[3 * x + 1] = uint8_t(raw >> 8);
            row[3 * x + 2] = uint8_t(raw >> 16);
            break;
        default: {
            uint8_t* p = row + 4 * x;
            p[0] = uint8_t(raw), p[1] = uint8_t(raw >> 8), p[2] = uint8_t(raw >> 16);
            p[3] = uint8_t(raw >> 24);
        }
    }
}

COLORREF Surface::ToColor(uint32_t raw) const {
    if (bpp_ <= 8) {
        const RGBQUAD& q = colors_[raw & rawMask_];
        return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
    }
    BYTE c[3];
    for (int i = 0; i < 3; ++i) {
        uint32_t v = (raw & masks_[i]) >> shift_[i];
        int n = width3_[i];
        if (n == 0)
            c[i] = 0;
        else if (n >= 8)
            c[i] = BYTE(v >> (n - 8));
        else {
            // Replicate the top bits into the low ones so that full scale stays 255.
            uint32_t out = 0;
            // With n = 5 and v = 16, two rounds build the ten-bit value 528, and the shift by 2
            // below keeps its top eight bits, 132.
            for (int filled = 0; filled < 8; filled += n) out = (out << n) | v;
            c[i] = BYTE(out >> (((8 + n - 1) / n) * n - 8));
        }
    }
    return RGB(c[0], c[1], c[2]);
}

uint32_t Surface::FromColor(COLORREF rgb) const {
    int r = GetRValue(rgb), g = GetGValue(rgb), b = GetBValue(rgb);
    if (bpp_ <= 8) {
        uint32_t best = 0;
        int bestDist = INT_MAX;
        // The strict comparison leaves a tie with the lowest index, and an exact match ends the
        // search.
        for (size_t i = 0; i < colors_.size(); ++i) {
            int dr = colors_[i].rgbRed - r, dg = colors_[i].rgbGreen - g,
                db = colors_[i].rgbBlue - b;
            int d = dr * dr + dg * dg + db * db;
            if (d < bestDist) bestDist = d, best = uint32_t(i);
            if (d == 0) break;
        }
        return best;
    }
    int c[3] = {r, g, b};
    uint32_t raw = 0;
    for (int i = 0; i < 3; ++i) {
        int n = width3_[i];
        // Low bits are dropped: 200 in a 5-bit channel becomes 25, which ToColor reads back as
        // 206. A zero-width channel shifts by 8 and yields 0.
        uint32_t v = n >= 8 ? uint32_t(c[i]) << (n - 8) : uint32_t(c[i]) >> (8 - n);
        raw |= (v << shift_[i]) & masks_[i];
    }
    return raw;
}

void Surface::Fill(uint32_t raw) {
    for (int y = 0; y < height_; ++y) FillSpan(y, 0, width_, raw);
}

void Surface::FillSpan(int y, int x0, int x1, uint32_t raw) {
    if (bpp_ == 32) {
        typedef uint32_t __attribute__((may_alias)) Pixel;  // written in place in the byte rows
        if (x1 > x0) std::fill_n(reinterpret_cast<Pixel*>(Row(y)) + x0, x1 - x0, raw);
        return;
    }
    for (int x = x0; x < x1; ++x) Set(x, y, raw);
}

// Entries past the end are ignored, so surfaces above 8 bits, whose table is empty, are
// unaffected. Stored indices stay as they are; their colours change at the next ToColor.
void Surface::SetColors(size_t start, const RGBQUAD* colors, size_t count) {
    for (size_t i = 0; i < count && start + i < colors_.size(); ++i) colors_[start + i] = colors[i];
}

}  // namespace zel::gdi
