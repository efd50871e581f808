// gdi32's own objects: the GDI handle table, the object kinds and the device context.
#pragma once
#include <windows.h>

#include <atomic>
#include <initializer_list>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "zel/gdi.h"
#include "zel/region.h"
#include "zel/surface.h"

namespace zel::gdi {

struct GdiObject {
    explicit GdiObject(DWORD t) : type(t) {}
    virtual ~GdiObject() = default;
    DWORD type;
    HGDIOBJ handle = nullptr;
    bool stock = false;
    std::atomic<int> selections{0};  // DC states (current or saved) that hold the object
    std::atomic<bool> deletePending{false};
};

struct Pen : GdiObject {
    Pen() : GdiObject(OBJ_PEN) {}
    DWORD style = PS_SOLID;  // full style with type, end cap and join bits
    int width = 0;
    COLORREF color = 0;
    bool ext = false;
    bool dcPen = false;
    LOGBRUSH brush{};
    std::vector<DWORD> user;
    int Style() const { return int(style & PS_STYLE_MASK); }
};

struct Brush : GdiObject {
    Brush() : GdiObject(OBJ_BRUSH) {}
    UINT style = BS_SOLID;
    COLORREF color = 0;
    ULONG_PTR hatch = 0;
    bool dcBrush = false;
    std::shared_ptr<Surface> pattern;  // a copy of the pattern bitmap's pixels
};

struct Font : GdiObject {
    Font() : GdiObject(OBJ_FONT) {}
    LOGFONTW lf{};
};

struct Palette : GdiObject {
    Palette() : GdiObject(OBJ_PAL) {}
    std::vector<PALETTEENTRY> entries;
};

struct Bitmap : GdiObject {
    Bitmap() : GdiObject(OBJ_BITMAP) {}
    std::shared_ptr<Surface> surface;
    bool dibSection = false;
    BITMAPINFOHEADER dib{};
    std::vector<uint8_t> dibMemory;  // the bits a DIB section hands out
    SIZE dimension{0, 0};
};

struct RegionObject : GdiObject {
    RegionObject() : GdiObject(OBJ_REGION) {}
    Region rgn;
};

struct MetaFile : GdiObject {
    MetaFile() : GdiObject(OBJ_METAFILE) {}
    std::vector<uint8_t> data;
};

// The GDI handle table. Handle values are index | kind << 16 | generation << 24, so they
// fit in 32 bits and a stale handle (its slot reused) never names the new object.
class GdiTable {
  public:
    static GdiTable& Get();
    HGDIOBJ Insert(std::shared_ptr<GdiObject> object, bool stock = false);
    std::shared_ptr<GdiObject> Lookup(HGDIOBJ handle);
    template <class T>
    std::shared_ptr<T> LookupAs(HGDIOBJ handle, DWORD type) {
        auto o = Lookup(handle);
        if (!o || o->type != type) return nullptr;
        return std::static_pointer_cast<T>(o);
    }
    void Remove(HGDIOBJ handle);
    bool SetStock(HGDIOBJ handle, bool stock);
    size_t LiveCount();

  private:
    struct Slot {
        std::shared_ptr<GdiObject> object;
        uint8_t generation = 0;
    };
    std::recursive_mutex mutex_;
    std::vector<Slot> slots_;  // slot i is index i + 1
    std::vector<size_t> free_;
};

// A reference from a DC state to a selected object; it keeps the object's selection count
// so that a deleted-while-selected object goes away when the last DC lets go of it.
template <class T>
class Selected {
  public:
    Selected() = default;
    explicit Selected(std::shared_ptr<T> p) : p_(std::move(p)) { Acquire(); }
    Selected(const Selected& o) : p_(o.p_) { Acquire(); }
    Selected& operator=(const Selected& o) {
        if (this != &o) {
            auto old = p_;
            p_ = o.p_;
            Acquire();
            Release(old);
        }
        return *this;
    }
    ~Selected() { Release(p_); }
    T* operator->() const { return p_.get(); }
    T* get() const { return p_.get(); }
    const std::shared_ptr<T>& ptr() const { return p_; }
    explicit operator bool() const { return bool(p_); }

  private:
    void Acquire() {
        if (p_) ++p_->selections;
    }
    static void Release(const std::shared_ptr<T>& p) {
        if (p && --p->selections == 0 && p->deletePending) GdiTable::Get().Remove(p->handle);
    }
    std::shared_ptr<T> p_;
};

struct DCState {
    Selected<Pen> pen;
    Selected<Brush> brush;
    Selected<Font> font;
    Selected<Palette> palette;
    Selected<Bitmap> bitmap;
    COLORREF text = RGB(0, 0, 0), bk = RGB(255, 255, 255);
    COLORREF dcBrush = RGB(255, 255, 255), dcPen = RGB(0, 0, 0);
    int bkMode = OPAQUE, rop2 = R2_COPYPEN, polyFill = ALTERNATE, stretch = BLACKONWHITE;
    int mapMode = MM_TEXT;
    UINT textAlign = 0;
    POINT wOrg{0, 0}, vOrg{0, 0};
    SIZE wExt{1, 1}, vExt{1, 1};
    POINT cur{0, 0}, brushOrg{0, 0};
    std::optional<Region> clip;  // device coordinates
    int styleAcc = 0;            // position in a styled pen's pattern
    int arcDir = AD_COUNTERCLOCKWISE;
    int charExtra = 0;                   // SetTextCharacterExtra
    int breakExtra = 0, breakCount = 0;  // SetTextJustification
};

struct DC : GdiObject {
    enum class Kind { Memory, Display, Surface, Info, Meta };
    explicit DC(Kind k)
        : GdiObject(k == Kind::Memory ? OBJ_MEMDC
                    : k == Kind::Meta ? OBJ_METADC
                                      : OBJ_DC),
          kind(k) {}
    Kind kind;
    DCState s;
    std::vector<DCState> saved;
    std::shared_ptr<Surface> surface;  // a memory DC's comes from its bitmap
    POINT origin{0, 0};                // device (0,0) in surface pixels
    std::optional<Region> vis;         // device coordinates; none = whole surface
    std::shared_ptr<MetaFile> meta;
    std::string metaPath;
    // A metafile DC's records so far (16-bit words) and the objects its records created, by
    // table slot.
    std::vector<WORD> metaWords;
    std::vector<HGDIOBJ> metaObjects;
    DWORD metaMaxRecord = 0;

    Surface* Target() const;
    // Where drawing may land, in surface pixels.
    Region Clip() const;
    // Logical -> device (relative to the DC origin) and back, rounded as the device does.
    POINT LtoD(LONG x, LONG y) const;
    POINT DtoL(LONG x, LONG y) const;
    // Logical -> surface pixels.
    POINT LtoS(LONG x, LONG y) const {
        POINT p = LtoD(x, y);
        return {p.x + origin.x, p.y + origin.y};
    }
    double ScaleX() const { return double(s.vExt.cx) / s.wExt.cx; }
    double ScaleY() const { return double(s.vExt.cy) / s.wExt.cy; }
    COLORREF Resolve(COLORREF c) const;
    uint32_t Raw(COLORREF c) const;
};

std::shared_ptr<DC> GetDC(HDC hdc);

// Metafile recording: a record of a function with its 16-bit parameters, in the order they
// are stored; a polyline-style record of points; the creation (once) and selection of a pen
// or brush.
enum : WORD {
    kMetaSaveDC = 0x001E, kMetaSetBkMode = 0x0102, kMetaSetMapMode = 0x0103, kMetaSetROP2 = 0x0104,
    kMetaRestoreDC = 0x0127, kMetaSelectObject = 0x012D, kMetaDeleteObject = 0x01F0, kMetaSetBkColor = 0x0201,
    kMetaSetTextColor = 0x0209, kMetaSetWindowOrg = 0x020B, kMetaSetWindowExt = 0x020C,
    kMetaSetViewportOrg = 0x020D, kMetaSetViewportExt = 0x020E, kMetaLineTo = 0x0213, kMetaMoveTo = 0x0214,
    kMetaCreatePen = 0x02FA, kMetaCreateBrush = 0x02FC, kMetaPolygon = 0x0324, kMetaPolyline = 0x0325,
    kMetaEllipse = 0x0418, kMetaRectangle = 0x041B, kMetaPatBlt = 0x061D, kMetaStretchDib = 0x0F43
};
void MetaRecord(DC& dc, WORD func, std::initializer_list<int> params);
void MetaRecordPoints(DC& dc, WORD func, const POINT* pts, int n);
void MetaSelect(DC& dc, const GdiObject& object);
// A block transfer onto a metafile DC: the source's pixels go into the record as a DIB.
void MetaRecordBlt(DC& dc, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc, int wSrc,
                   int hSrc, DWORD rop);
std::shared_ptr<RegionObject> GetRegion(HRGN h);
HGDIOBJ StockObject(int i);
std::shared_ptr<Bitmap> DefaultBitmap();
int ScreenBpp();

// Raster operations on raw pixels. rop3 is the operation index (bits 16..23 of the code):
// bit (P << 2 | S << 1 | D) of it is the result for those input bits.
inline uint32_t Rop3(uint32_t idx, uint32_t d, uint32_t s, uint32_t p) {
    switch (idx) {
        case 0xCC:
            return s;
        case 0xF0:
            return p;
        case 0xAA:
            return d;
        case 0x00:
            return 0;
        case 0xFF:
            return ~0u;
    }
    uint32_t r = 0;
    for (int i = 0; i < 8; ++i) {
        if (!((idx >> i) & 1)) continue;
        r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    }
    return r;
}
// R2_* codes: bit (P << 1 | D) of (code - 1) is the result.
inline uint32_t Rop2(int rop2, uint32_t p, uint32_t d) {
    uint32_t idx = uint32_t(rop2 - 1) & 15;
    uint32_t r = 0;
    for (int i = 0; i < 4; ++i) {
        if (!((idx >> i) & 1)) continue;
        r |= ((i & 2) ? p : ~p) & ((i & 1) ? d : ~d);
    }
    return r;
}
inline bool RopUsesSource(uint32_t idx) {
    return ((idx >> 2) ^ idx) & 0x33;
}
inline bool RopUsesPattern(uint32_t idx) {
    return ((idx >> 4) ^ idx) & 0x0F;
}

// A brush realised for one DC's surface: raw pixels on a tile anchored at the brush origin.
struct Pattern {
    bool null = true;
    int w = 1, h = 1;
    std::vector<uint32_t> raw;
    std::vector<uint8_t> draw;  // 0 where a transparent hatch leaves the pixel alone
    int ox = 0, oy = 0;         // surface pixel where the tile's (0,0) lies
    size_t Index(int x, int y) const {
        int px = ((x - ox) % w + w) % w, py = ((y - oy) % h + h) % h;
        return size_t(py) * w + px;
    }
};
Pattern RealizeBrush(const DC& dc, const Brush* brush);

// A 32-bit pixel read or written in place in a surface's rows of bytes.
typedef uint32_t __attribute__((may_alias)) Pixel32;
// d[i] = rop3(d[i], s[i], p[i]) & mask for n pixels. Without a source s is null; with a solid
// pattern p is null and pc is its pixel.
void Rop3Row(uint32_t idx, Pixel32* d, const Pixel32* s, const Pixel32* p, uint32_t pc, size_t n,
             uint32_t mask);
// Sets n pixels to v.
void Fill32(Pixel32* d, size_t n, uint32_t v);
// The pattern's pixels for n pixels of row y from x on (surface pixels).
void PatternRow(const Pattern& pat, LONG x, LONG y, size_t n, std::vector<uint32_t>* row);
inline bool DrawsEverywhere(const Pattern& pat) {
    for (uint8_t d : pat.draw)
        if (!d) return false;
    return true;
}

// Applies a per-pixel function to every pixel of area that the DC's clip lets through.
template <class F>
void ForEachPixel(DC& dc, const Region& area, F&& f) {
    Region r = Region::Combine(area, dc.Clip(), RGN_AND);
    for (const auto& b : r.Bands())
        for (LONG y = b.top; y < b.bottom; ++y)
            for (const auto& s : b.spans)
                for (LONG x = s.left; x < s.right; ++x) f(int(x), int(y));
}

// Fills area (surface pixels) with the brush through a ternary raster operation.
void PatFill(DC& dc, const Region& area, const Brush* brush, uint32_t rop3);
// Fills area with the brush through the DC's binary raster operation (shape interiors).
void BrushFill(DC& dc, const Region& area, const Brush* brush);

inline LONG Round(double v) {
    return static_cast<LONG>(std::lround(v));
}

}  // namespace zel::gdi
