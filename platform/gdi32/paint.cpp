// Brushes realised on a DC's surface, and filling areas with them.
#include "internal.h"

namespace zel::gdi {

namespace {

// 8x8 hatch tiles, one byte per row, bit 7 the leftmost pixel.
const uint8_t kHatch[6][8] = {
    {0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00},  // horizontal
    {0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08},  // vertical
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},  // forward diagonal, "\"
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // backward diagonal, "/"
    {0x08, 0x08, 0x08, 0x08, 0xFF, 0x08, 0x08, 0x08},  // cross
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  // diagonal cross
};

}  // namespace

// Turns a brush into a tile of pixel values in the target's own format, with a draw flag for each
// pixel, both stored row by row. The pattern stays null, meaning nothing to paint, for a missing
// brush, a BS_NULL brush or a DC without a surface. Callers must test that before using raw.
Pattern RealizeBrush(const DC& dc, const Brush* brush) {
    Pattern p;
    Surface* t = dc.Target();
    if (!brush || !t || brush->style == BS_NULL) return p;
    p.null = false;
    // The tile is anchored to the DC's origin plus its brush origin, so neighbouring fills on one
    // DC line up whatever area each covers.
    p.ox = dc.origin.x + dc.s.brushOrg.x;
    p.oy = dc.origin.y + dc.s.brushOrg.y;
    switch (brush->style) {
        case BS_HATCHED: {
            p.w = p.h = 8;
            uint32_t fg = dc.Raw(brush->color), bg = dc.Raw(dc.s.bk);
            bool opaque = dc.s.bkMode == OPAQUE;
            // A hatch value outside the table falls back to the horizontal tile.
            const uint8_t* rows = kHatch[brush->hatch <= HS_DIAGCROSS ? brush->hatch : 0];
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) {
                    // Bit 7 is the leftmost pixel, so a row of 0x80 sets only x = 0.
                    bool on = (rows[y] >> (7 - x)) & 1;
                    p.raw.push_back(on ? fg : bg);
                    // In transparent mode the gaps between hatch lines get a 0 flag, and the fill
                    // leaves those destination pixels alone.
                    p.draw.push_back(on || opaque);
                }
            return p;
        }
        case BS_PATTERN:
        case BS_PATTERN8X8:
        case BS_DIBPATTERN:
        case BS_DIBPATTERNPT:
        case BS_DIBPATTERN8X8: {
            const Surface& pat = *brush->pattern;
            p.w = pat.Width();
            p.h = pat.Height();
            // A monochrome pattern takes the DC's text colour for 0 and background for 1.
            uint32_t fg = dc.Raw(dc.s.text), bg = dc.Raw(dc.s.bk);
            for (int y = 0; y < p.h; ++y)
                for (int x = 0; x < p.w; ++x) {
                    // Patterns that are not monochrome go from raw value to colour and then to the
                    // target's format, because the two surfaces can differ in depth or colour
                    // table.
                    uint32_t v = pat.Get(x, y);
                    if (pat.IsMonoDevice())
                        p.raw.push_back(v ? bg : fg);
                    else
                        p.raw.push_back(t->FromColor(pat.ToColor(v)));
                    p.draw.push_back(1);
                }
            return p;
        }
        default:
            // The DC brush is resolved here, at fill time, so each fill sees the colour the DC has
            // at that moment.
            p.raw.push_back(dc.Raw(brush->dcBrush ? dc.s.dcBrush : brush->color));
            p.draw.push_back(1);
            return p;
    }
}

// Fills with a ternary raster operation, using the fastest of three paths that fits: plain spans,
// whole rows at 32 bits, or pixel by pixel. The source operand is passed as zero or null. All
// paths stay within the DC's clip.
void PatFill(DC& dc, const Region& area, const Brush* brush, uint32_t rop3) {
    Surface* t = dc.Target();
    if (!t) return;
    // Bits 16-23 hold the operation's truth table: PATCOPY, 0x00F00021, gives 0xF0.
    uint32_t idx = (rop3 >> 16) & 0xFF;
    Pattern p;
    // Operations that ignore the pattern, such as DSTINVERT, must work even with a null brush, so
    // they get a one-pixel dummy.
    if (RopUsesPattern(idx)) {
        p = RealizeBrush(dc, brush);
        if (p.null) return;
    } else {
        p.raw = {0};
        p.draw = {1};
    }
    uint32_t mask = t->RawMask();
    // Copy pattern, black and white do not read the destination, so one value computed with a
    // destination of 0 holds for the whole area.
    if (p.raw.size() == 1 && (idx == 0xF0 || idx == 0x00 || idx == 0xFF)) {
        // Solid fills are the common case (every FillRect); write whole spans.
        uint32_t v = Rop3(idx, 0, 0, p.raw[0]) & mask;
        Region r = Region::Combine(area, dc.Clip(), RGN_AND);
        for (const auto& b : r.Bands()) {
            // Needs rows stored top-down and a span as wide as the stride, since only then is
            // there no gap between rows. A span of 100 pixels matches a stride of 400.
            if (t->Bpp() == 32 && !t->BottomUp() && b.spans.size() == 1 &&
                size_t(b.spans[0].right - b.spans[0].left) * 4 == size_t(t->Stride())) {
                // Whole rows, one after the other in memory: one block.
                Fill32(reinterpret_cast<Pixel32*>(t->Row(int(b.top))) + b.spans[0].left,
                       size_t(t->Width()) * size_t(b.bottom - b.top), v);
                continue;
            }
            for (LONG y = b.top; y < b.bottom; ++y)
                for (const auto& s : b.spans) t->FillSpan(int(y), int(s.left), int(s.right), v);
        }
        return;
    }
    // Requires a pattern without gaps, because the row operations take no draw flags.
    if (t->Bpp() == 32 && DrawsEverywhere(p)) {
        // Whole spans through the row operations.
        bool solid = p.raw.size() == 1;
        std::vector<uint32_t> row;
        Region r = Region::Combine(area, dc.Clip(), RGN_AND);
        for (const auto& b : r.Bands())
            for (LONG y = b.top; y < b.bottom; ++y)
                for (const auto& s : b.spans) {
                    size_t n = size_t(s.right - s.left);
                    // The row is built from s.left and y, so the tile keeps its phase wherever
                    // clipping starts the span.
                    if (!solid) PatternRow(p, s.left, y, n, &row);
                    Rop3Row(idx, reinterpret_cast<Pixel32*>(t->Row(int(y))) + s.left, nullptr,
                            solid ? nullptr : row.data(), p.raw[0], n, mask);
                }
        return;
    }
    // Handles what is left: other depths and hatches with gaps. The mask keeps bits that the pixel
    // format does not use out of the surface.
    ForEachPixel(dc, area, [&](int x, int y) {
        size_t i = p.Index(x, y);
        if (!p.draw[i]) return;
        uint32_t d = t->Get(x, y);
        t->Set(x, y, Rop3(idx, d, 0, p.raw[i]) & mask);
    });
}

// Like PatFill, but combines with the DC's current binary mode instead of a ternary operation
// passed in. A null pattern paints nothing, whatever the mode.
void BrushFill(DC& dc, const Region& area, const Brush* brush) {
    Surface* t = dc.Target();
    if (!t) return;
    Pattern p = RealizeBrush(dc, brush);
    if (p.null) return;
    uint32_t mask = t->RawMask();
    int rop2 = dc.s.rop2;
    if (p.raw.size() == 1 &&
        (rop2 == R2_COPYPEN || rop2 == R2_BLACK || rop2 == R2_WHITE || rop2 == R2_NOTCOPYPEN)) {
        // These do not read the destination: whole spans at once.
        uint32_t v = Rop2(rop2, p.raw[0], 0) & mask;
        Region r = Region::Combine(area, dc.Clip(), RGN_AND);
        for (const auto& b : r.Bands())
            for (LONG y = b.top; y < b.bottom; ++y)
                for (const auto& s : b.spans) t->FillSpan(int(y), int(s.left), int(s.right), v);
        return;
    }
    ForEachPixel(dc, area, [&](int x, int y) {
        size_t i = p.Index(x, y);
        if (!p.draw[i]) return;
        t->Set(x, y, Rop2(rop2, p.raw[i], t->Get(x, y)) & mask);
    });
}

// Copies the font's description out. For an invalid handle or a null lf it returns FALSE and sets
// no error.
BOOL FontOf(HGDIOBJ hfont, LOGFONTW* lf) {
    auto f = GdiTable::Get().LookupAs<Font>(hfont, OBJ_FONT);
    if (!f || !lf) return FALSE;
    *lf = f->lf;
    return TRUE;
}

// Paints one colour wherever the mask byte is 128 or more; lower values leave the pixel alone, so
// there is no blending. The mask has one byte per pixel, with pitch bytes from row to row. A
// metafile DC has no surface and reports success without drawing.
BOOL PaintMask(HDC hdc, int x, int y, const uint8_t* mask, int width, int height, int pitch,
               COLORREF color) {
    auto dc = GetDC(hdc);
    if (!dc || !mask || width < 0 || height < 0) return FALSE;
    Surface* t = dc->Target();
    if (!t) return dc->kind == DC::Kind::Meta;
    // Only the corner is converted to surface coordinates; width and height are taken as surface
    // pixels and are not scaled.
    POINT o = dc->LtoS(x, y);
    uint32_t raw = dc->Raw(color);
    Region r = Region::Combine(Region(o.x, o.y, o.x + width, o.y + height), dc->Clip(), RGN_AND);
    for (const auto& b : r.Bands())
        for (LONG py = b.top; py < b.bottom; ++py)
            for (const auto& sp : b.spans) {
                // Goes back from clipped surface coordinates to the mask: with the corner at x =
                // 10 and a span starting at 13, reading starts in column 3.
                const uint8_t* m = mask + size_t(py - o.y) * size_t(pitch) + size_t(sp.left - o.x);
                size_t n = size_t(sp.right - sp.left);
                if (t->Bpp() == 32) {
                    // Written unconditionally so that the loop becomes a vector blend.
                    Pixel32* d = reinterpret_cast<Pixel32*>(t->Row(int(py))) + sp.left;
                    for (size_t i = 0; i < n; ++i) d[i] = (m[i] & 0x80) ? raw : d[i];
                } else {
                    for (size_t i = 0; i < n; ++i)
                        if (m[i] >= 128) t->Set(int(sp.left + LONG(i)), int(py), raw);
                }
            }
    return TRUE;
}

// Gives the area the DC can draw on before any clip region of its own: the surface bounds, cut
// down by the visible region if one is set. Without a DC or surface it is empty.
Region SystemRegion(HDC hdc) {
    auto dc = GetDC(hdc);
    Surface* t = dc ? dc->Target() : nullptr;
    if (!t) return {};
    Region r(0, 0, t->Width(), t->Height());
    if (dc->vis) {
        // Offsets a copy, because vis is relative to the DC's origin and must itself stay
        // unchanged.
        Region v = *dc->vis;
        v.Offset(dc->origin.x, dc->origin.y);
        r = r.Intersect(v);
    }
    return r;
}

}  // namespace zel::gdi
