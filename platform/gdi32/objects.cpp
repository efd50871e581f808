// The GDI handle table, stock objects and the object-generic calls (GetObjectType,
// GetObject, DeleteObject), plus pens, brushes and fonts.
#include <algorithm>
#include <cstring>

#include "internal.h"
#include "zel/text.h"

namespace zel::gdi {

namespace {
// Set in a handle's value when the object is inserted as stock. SetStock later changes only the
// object's flag and not the handle, so code must test GdiObject::stock and not this bit.
constexpr uintptr_t kStockBit = 0x00800000;

// Indexed by the GetStockObject constants. Indices without an object stay null, and StockObject
// turns them into a null handle. Written once inside CreateStock and only read after that, which
// is why readers take no lock.
std::shared_ptr<GdiObject> g_stock[STOCK_LAST + 1];
std::shared_ptr<Bitmap> g_defaultBitmap;

// Copies the name without its terminator, so the face must be shorter than LF_FACESIZE and the
// rest of lfFaceName has to be zero already.
std::shared_ptr<Font> MakeFont(const char16_t* face, LONG height, LONG weight, BYTE pitch) {
    auto f = std::make_shared<Font>();
    f->lf.lfHeight = height;
    f->lf.lfWeight = weight;
    f->lf.lfPitchAndFamily = pitch;
    std::u16string_view v(face);
    std::copy(v.begin(), v.end(), f->lf.lfFaceName);
    return f;
}

// Runs once, through EnsureStock. The objects are built first and registered together at the end,
// because a handle exists only after Insert. Nothing called from here may call EnsureStock, since
// re-entering the same call_once would deadlock.
void CreateStock() {
    auto brush = [](UINT style, COLORREF c) {
        auto b = std::make_shared<Brush>();
        b->style = style;
        b->color = c;
        return b;
    };
    auto pen = [](int style, COLORREF c) {
        auto p = std::make_shared<Pen>();
        p->style = DWORD(style);
        p->color = c;
        return p;
    };
    g_stock[WHITE_BRUSH] = brush(BS_SOLID, RGB(255, 255, 255));
    g_stock[LTGRAY_BRUSH] = brush(BS_SOLID, RGB(192, 192, 192));
    g_stock[GRAY_BRUSH] = brush(BS_SOLID, RGB(128, 128, 128));
    g_stock[DKGRAY_BRUSH] = brush(BS_SOLID, RGB(64, 64, 64));
    g_stock[BLACK_BRUSH] = brush(BS_SOLID, RGB(0, 0, 0));
    g_stock[NULL_BRUSH] = brush(BS_NULL, 0);
    g_stock[WHITE_PEN] = pen(PS_SOLID, RGB(255, 255, 255));
    g_stock[BLACK_PEN] = pen(PS_SOLID, RGB(0, 0, 0));
    g_stock[NULL_PEN] = pen(PS_NULL, 0);
    g_stock[OEM_FIXED_FONT] = MakeFont(u"Terminal", 12, FW_NORMAL, FIXED_PITCH | FF_MODERN);
    g_stock[ANSI_FIXED_FONT] = MakeFont(u"Courier", 12, FW_NORMAL, FIXED_PITCH | FF_MODERN);
    g_stock[ANSI_VAR_FONT] = MakeFont(u"MS Sans Serif", 12, FW_NORMAL, VARIABLE_PITCH | FF_SWISS);
    g_stock[SYSTEM_FONT] = MakeFont(u"System", 16, FW_BOLD, VARIABLE_PITCH | FF_SWISS);
    g_stock[DEVICE_DEFAULT_FONT] = MakeFont(u"System", 16, FW_BOLD, VARIABLE_PITCH | FF_SWISS);
    g_stock[SYSTEM_FIXED_FONT] = MakeFont(u"Fixedsys", 15, FW_NORMAL, FIXED_PITCH | FF_MODERN);
    // A negative height asks for the character height and a positive one for the cell height, so
    // -11 means 11 units without internal leading.
    g_stock[DEFAULT_GUI_FONT] =
        MakeFont(u"MS Shell Dlg", -11, FW_NORMAL, VARIABLE_PITCH | FF_SWISS);
    auto pal = std::make_shared<Palette>();
    {
        // Takes the first ten and last ten of the 256 default colours, giving a 20-entry palette.
        // RealizePalette leaves these same two ends of the system palette alone.
        auto all = Surface::DefaultColors(8);
        std::vector<RGBQUAD> statics(all.begin(), all.begin() + 10);
        statics.insert(statics.end(), all.end() - 10, all.end());
        for (const auto& q : statics) pal->entries.push_back({q.rgbRed, q.rgbGreen, q.rgbBlue, 0});
    }
    g_stock[DEFAULT_PALETTE] = pal;
    // The white here is only a placeholder for drawing: with dcBrush set, RealizeBrush takes the
    // colour from the DC's own state instead.
    auto dcb = brush(BS_SOLID, RGB(255, 255, 255));
    dcb->dcBrush = true;
    g_stock[DC_BRUSH] = dcb;
    auto dcp = pen(PS_SOLID, 0);
    dcp->dcPen = true;
    g_stock[DC_PEN] = dcp;
    // Insert gives each object its handle, so StockObject has nothing to return before this loop
    // has run. Unused indices are skipped.
    GdiTable& t = GdiTable::Get();
    for (auto& o : g_stock)
        if (o) t.Insert(o, true);
    // This bitmap has no GetStockObject index, so it is held apart from g_stock. Registering it as
    // stock makes DeleteObject leave it in place.
    g_defaultBitmap = std::make_shared<Bitmap>();
    g_defaultBitmap->surface = std::make_shared<Surface>(1, 1, 1, 2);
    t.Insert(g_defaultBitmap, true);
}

// Concurrent first callers wait here until the table is complete. Entry points that create or look
// up objects go through this first, so stock objects take the first slots.
void EnsureStock() {
    static std::once_flag once;
    std::call_once(once, CreateStock);
}

// Implements the GetObject size protocol: a null pv asks for the size, a large enough c gets the
// full record, and a shorter positive c gets just that many bytes. For the 92-byte LOGFONTW, c =
// 60 copies and returns 60, while c = 200 copies and returns 92.
template <class T>
int CopyOut(const T& value, int c, void* pv) {
    if (!pv) return int(sizeof(T));
    if (c < int(sizeof(T))) {
        // Records may be read partially only where Windows allows; callers here never do.
        if (c <= 0) return 0;
        std::memcpy(pv, &value, size_t(c));
        return c;
    }
    std::memcpy(pv, &value, sizeof(T));
    return int(sizeof(T));
}

// Looks the handle up once, then fills the record that matches the object's type. The wide flag
// matters only for fonts. A valid handle whose type has no case here, such as a DC, ends in
// ERROR_INVALID_PARAMETER, while an unknown handle gives ERROR_INVALID_HANDLE.
int GetObjectCommon(HANDLE h, int c, LPVOID pv, bool wide) {
    auto o = GdiTable::Get().Lookup(h);
    if (!o) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    switch (o->type) {
        case OBJ_PEN: {
            auto p = std::static_pointer_cast<Pen>(o);
            // LOGPEN keeps its width in a POINT of which only x counts, so y is filled with 0.
            LOGPEN lp{UINT(p->style), {p->width, 0}, p->color};
            return CopyOut(lp, c, pv);
        }
        case OBJ_EXTPEN: {
            auto p = std::static_pointer_cast<Pen>(o);
            size_t n = p->user.size();
            // EXTLOGPEN is variable in length: its last member is declared with one entry but
            // holds n. Three user entries give the offset of elpStyleEntry plus 12 bytes. With no
            // entries the plain structure size is reported.
            size_t size =
                offsetof(EXTLOGPEN, elpStyleEntry) + std::max<size_t>(n, 1) * sizeof(DWORD);
            if (n == 0) size = sizeof(EXTLOGPEN);
            if (!pv) return int(size);
            if (size_t(c) < size) return 0;
            // Built in a zeroed byte buffer because n entries can run past the one-element array
            // of a plain EXTLOGPEN.
            std::vector<uint8_t> buf(size);
            auto* e = reinterpret_cast<EXTLOGPEN*>(buf.data());
            e->elpPenStyle = p->style;
            e->elpWidth = DWORD(p->width);
            e->elpBrushStyle = p->brush.lbStyle;
            e->elpColor = p->color;
            e->elpHatch = p->brush.lbHatch;
            e->elpNumEntries = DWORD(n);
            for (size_t i = 0; i < n; ++i) e->elpStyleEntry[i] = p->user[i];
            std::memcpy(pv, buf.data(), size);
            return int(size);
        }
        case OBJ_BRUSH: {
            auto b = std::static_pointer_cast<Brush>(o);
            LOGBRUSH lb{b->style, b->color, b->hatch};
            if (b->style == BS_PATTERN) lb.lbColor = 0;
            return CopyOut(lb, c, pv);
        }
        case OBJ_FONT: {
            auto f = std::static_pointer_cast<Font>(o);
            if (wide) return CopyOut(f->lf, c, pv);
            LOGFONTA a;
            // LOGFONTA and LOGFONTW have the same layout up to lfFaceName, so that part is copied
            // as bytes and only the name needs converting.
            std::memcpy(&a, &f->lf, offsetof(LOGFONTA, lfFaceName));
            std::string face = text::WideToAnsi(f->lf.lfFaceName);
            // Clearing the whole field and copying at most 31 bytes keeps the name terminated,
            // however long the converted text is.
            std::memset(a.lfFaceName, 0, sizeof(a.lfFaceName));
            std::memcpy(a.lfFaceName, face.data(), std::min<size_t>(face.size(), LF_FACESIZE - 1));
            return CopyOut(a, c, pv);
        }
        // A palette answers with just its entry count as a WORD; the colours themselves come from
        // GetPaletteEntries.
        case OBJ_PAL: {
            auto p = std::static_pointer_cast<Palette>(o);
            WORD n = WORD(p->entries.size());
            if (!pv) return int(sizeof(WORD));
            if (c < int(sizeof(WORD))) return 0;
            std::memcpy(pv, &n, sizeof(WORD));
            return int(sizeof(WORD));
        }
        case OBJ_BITMAP: {
            auto b = std::static_pointer_cast<Bitmap>(o);
            const Surface& s = *b->surface;
            BITMAP bm{0, s.Width(), s.Height(), s.Stride(), 1, WORD(s.Bpp()), nullptr};
            // A DIB section can answer in two forms. A null pv or a buffer of at least
            // sizeof(DIBSECTION) gets the long form. A smaller buffer that still holds a BITMAP
            // falls through to the short form, with bmBits pointing at the pixels. For other
            // bitmaps bmBits stays null.
            if (b->dibSection) {
                bm.bmBits = b->dibMemory.data();
                if (!pv) return int(sizeof(DIBSECTION));
                if (c >= int(sizeof(DIBSECTION))) {
                    DIBSECTION ds{};
                    ds.dsBm = bm;
                    ds.dsBmih = b->dib;
                    // Computed from the surface and not taken from the stored header, which may
                    // hold 0 here. A stride of 32 bytes and 5 rows give 160.
                    ds.dsBmih.biSizeImage = DWORD(s.Stride() * s.Height());
                    // Colour masks have a meaning only at 16 and 32 bits per pixel; at other
                    // depths the fields keep the zeros from the initialiser.
                    if (s.Bpp() == 16 || s.Bpp() == 32)
                        std::copy(s.Masks(), s.Masks() + 3, ds.dsBitfields);
                    return CopyOut(ds, c, pv);
                }
            }
            // Unlike pens, brushes and fonts, a bitmap record is not handed out in part.
            if (pv && c < int(sizeof(BITMAP))) return 0;
            return CopyOut(bm, c, pv);
        }
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
}

// The result is not in the handle table yet. Callers can finish setting it up, as
// CreatePatternBrush does with the pattern, before Insert makes it reachable.
std::shared_ptr<Brush> NewBrush(UINT style, COLORREF c, ULONG_PTR hatch) {
    auto b = std::make_shared<Brush>();
    b->style = style;
    b->color = c;
    b->hatch = hatch;
    return b;
}

}  // namespace

// The table is allocated once and never freed, so it stays usable while other static objects are
// destroyed at exit.
GdiTable& GdiTable::Get() {
    static GdiTable* table = new GdiTable();
    return *table;
}

// Registers an object and gives it its handle. The slot freed longest ago is reused first, and a
// new slot is added only when none is free. Returns null when the table is full. The type must be
// final before this call, because it becomes part of the handle.
HGDIOBJ GdiTable::Insert(std::shared_ptr<GdiObject> object, bool stock) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    size_t index;
    if (!free_.empty()) {
        index = free_.front();
        free_.erase(free_.begin());
    } else {
        index = slots_.size();
        slots_.emplace_back();
        // The handle stores index + 1 in 16 bits, with 0 reserved for invalid. The last usable
        // index is therefore 0xFFFE, and the slot just added is taken back.
        if (index >= 0xFFFF) {
            slots_.pop_back();
            return nullptr;
        }
    }
    Slot& slot = slots_[index];
    // Runs from 1 to 127 and then back to 1: 0 becomes 1, 126 becomes 127, and 127 becomes 1.
    // Staying within seven bits leaves bit 31 of the handle clear.
    slot.generation = uint8_t(slot.generation % 0x7F + 1);
    // Slot number in bits 0-15, type in bits 16-20, the stock bit at 23 and the generation from
    // bit 24. A brush (type 2) in slot index 4 at generation 1 becomes 0x01020005, or 0x01820005
    // as stock.
    uintptr_t value = (index + 1) | (uintptr_t(object->type & 0x1F) << 16) |
                      (uintptr_t(slot.generation) << 24) | (stock ? kStockBit : 0);
    object->handle = reinterpret_cast<HGDIOBJ>(value);
    object->stock = stock;
    slot.object = std::move(object);
    return reinterpret_cast<HGDIOBJ>(value);
}

// Returns null for a null, malformed, freed or stale handle without setting an error; callers
// choose the error code. The returned shared_ptr keeps the object alive even if another thread
// removes the handle meanwhile.
std::shared_ptr<GdiObject> GdiTable::Lookup(HGDIOBJ handle) {
    uintptr_t value = reinterpret_cast<uintptr_t>(handle);
    if (value == 0 || value > 0xFFFFFFFFu) return nullptr;
    size_t index = (value & 0xFFFF);
    if (index == 0) return nullptr;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (index > slots_.size()) return nullptr;
    const Slot& slot = slots_[index - 1];
    // Comparing the full handle, and not just the slot, is what catches stale ones: after reuse,
    // the slot of 0x01020005 may hold 0x02020005, and the old value no longer matches.
    if (!slot.object || slot.object->handle != handle) return nullptr;
    return slot.object;
}

// Drops the table's reference; the object lives on while others still hold it. An unknown or
// already removed handle is ignored, so a slot cannot enter free_ twice. The released pointer must
// be declared before the lock, because locals are destroyed in reverse order. The slot keeps its
// generation for the next Insert.
void GdiTable::Remove(HGDIOBJ handle) {
    std::shared_ptr<GdiObject> released;  // destroyed outside the lock
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    size_t index = reinterpret_cast<uintptr_t>(handle) & 0xFFFF;
    if (index == 0 || index > slots_.size()) return;
    Slot& slot = slots_[index - 1];
    if (!slot.object || slot.object->handle != handle) return;
    released = std::move(slot.object);
    // Freed slots are reused in the order they were freed, so a stale handle stays stale long.
    free_.push_back(index - 1);
}

// Changes the flag without touching the handle, so handles already given out stay valid. The flag
// decides whether DeleteObject acts and whether LiveCount counts the object.
bool GdiTable::SetStock(HGDIOBJ handle, bool stock) {
    auto o = Lookup(handle);
    if (!o) return false;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    o->stock = stock;
    return true;
}

// Counts occupied slots whose object is not flagged as stock. Objects waiting for a deferred
// delete still occupy a slot and are counted.
size_t GdiTable::LiveCount() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return size_t(std::count_if(slots_.begin(), slots_.end(),
                                [](const Slot& s) { return s.object && !s.object->stock; }));
}

// Safe to call with any index: one that is out of range or unused gives null. It also creates the
// stock set on first use, and CreatePalette calls it just for that effect.
HGDIOBJ StockObject(int i) {
    EnsureStock();
    if (i < 0 || i > STOCK_LAST || !g_stock[i]) return nullptr;
    return g_stock[i]->handle;
}

std::shared_ptr<Bitmap> DefaultBitmap() {
    EnsureStock();
    return g_defaultBitmap;
}

// Once marked, an object survives DeleteObject, which then reports success without removing it.
// Clearing the mark makes it deletable again. Returns FALSE for an unknown handle.
BOOL MarkStockObject(HGDIOBJ handle, BOOL stock) {
    return GdiTable::Get().SetStock(handle, stock != FALSE);
}

size_t LiveObjectCount() {
    EnsureStock();
    return GdiTable::Get().LiveCount();
}

}  // namespace zel::gdi

using namespace zel::gdi;

extern "C" {

ZEL_API HGDIOBJ WINAPI GetStockObject(int i) {
    return StockObject(i);
}

ZEL_API DWORD WINAPI GetObjectType(HGDIOBJ h) {
    EnsureStock();
    auto o = GdiTable::Get().Lookup(h);
    if (!o) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // This is the object's own type, so a pen from ExtCreatePen reports OBJ_EXTPEN and not
    // OBJ_PEN.
    return o->type;
}

// What happens depends on the object: stock objects are left alone, DCs go to DeleteDC, a selected
// bitmap is refused, and other selected objects are only marked. The rest leave the table at once.
ZEL_API BOOL WINAPI DeleteObject(HGDIOBJ ho) {
    EnsureStock();
    auto o = GdiTable::Get().Lookup(ho);
    if (!o) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Reports success although nothing is deleted. CreatePen and CreateBrushIndirect can hand out
    // shared stock handles, and their callers may delete those like any other.
    if (o->stock) return TRUE;
    switch (o->type) {
        case OBJ_DC:
        case OBJ_MEMDC:
        case OBJ_METADC:
            return DeleteDC(static_cast<HDC>(ho));
        case OBJ_BITMAP:
            // A bitmap still selected into a DC cannot be deleted.
            if (o->selections > 0) return FALSE;
            break;
        default:
            // Pens, brushes, fonts and palettes selected somewhere go when deselected.
            if (o->selections > 0) {
                // The handle stays in the table and can still be looked up until then, though
                // SelectPalette refuses a palette in this state.
                o->deletePending = true;
                return TRUE;
            }
    }
    GdiTable::Get().Remove(ho);
    return TRUE;
}

ZEL_API int WINAPI GetObjectA(HANDLE h, int c, LPVOID pv) {
    EnsureStock();
    return GetObjectCommon(h, c, pv, false);
}

ZEL_API int WINAPI GetObjectW(HANDLE h, int c, LPVOID pv) {
    EnsureStock();
    return GetObjectCommon(h, c, pv, true);
}

ZEL_API BOOL WINAPI GdiFlush(void) {
    return TRUE;
}

// Accepts only the simple styles up to PS_INSIDEFRAME; any bit outside the style mask, such as
// PS_GEOMETRIC, is an error. A dashed pen of width 3 is stored as a solid pen of width 3.
ZEL_API HPEN WINAPI CreatePen(int iStyle, int cWidth, COLORREF color) {
    EnsureStock();
    int style = iStyle & PS_STYLE_MASK;
    if (style > PS_INSIDEFRAME || (iStyle & ~PS_STYLE_MASK)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Width and colour mean nothing for a null pen, so the shared stock pen is returned and no
    // table slot is used.
    if (style == PS_NULL) return static_cast<HPEN>(StockObject(NULL_PEN));
    auto p = std::make_shared<Pen>();
    p->style = DWORD(style);
    // A negative width counts by its size, so -3 gives 3; 0 is stored unchanged.
    p->width = std::abs(cWidth);
    p->color = color;
    // Cosmetic styles other than solid or inside-frame only exist one pixel wide.
    if (p->width > 1 && style != PS_SOLID && style != PS_INSIDEFRAME) p->style = PS_SOLID;
    return static_cast<HPEN>(GdiTable::Get().Insert(p));
}

ZEL_API HPEN WINAPI CreatePenIndirect(const LOGPEN* plpen) {
    if (!plpen) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return CreatePen(int(plpen->lopnStyle), plpen->lopnWidth.x, plpen->lopnColor);
}

// A cosmetic pen must be one unit wide with a solid brush, PS_ALTERNATE needs a cosmetic pen, and
// PS_USERSTYLE needs 1 to 16 entries. Every other style must come without a style array.
ZEL_API HPEN WINAPI ExtCreatePen(DWORD iPenStyle, DWORD cWidth, const LOGBRUSH* plbrush,
                                 DWORD cStyle, const DWORD* pstyle) {
    EnsureStock();
    DWORD type = iPenStyle & PS_TYPE_MASK;
    int style = int(iPenStyle & PS_STYLE_MASK);
    // The null test on plbrush has to come first, because the next check reads the brush and
    // relies on bad being set already.
    bool bad = !plbrush || style > PS_ALTERNATE || (type != PS_COSMETIC && type != PS_GEOMETRIC);
    if (!bad && type == PS_COSMETIC && (cWidth != 1 || plbrush->lbStyle != BS_SOLID)) bad = true;
    if (!bad && style == PS_ALTERNATE && type != PS_COSMETIC) bad = true;
    if (!bad && style == PS_USERSTYLE && (cStyle == 0 || cStyle > 16 || !pstyle)) bad = true;
    if (!bad && style != PS_USERSTYLE && (cStyle != 0 || pstyle)) bad = true;
    if (bad) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto p = std::make_shared<Pen>();
    // Must be set before Insert, which writes the type into the handle; GetObject also picks
    // EXTLOGPEN by it.
    p->type = OBJ_EXTPEN;
    p->ext = true;
    // Keeps the type and other high bits as well, whereas CreatePen stores the bare style number.
    p->style = iPenStyle;
    p->width = int(cWidth);
    p->color = plbrush->lbColor;
    p->brush = *plbrush;
    // The entries are copied, so the caller's array is not needed after the call.
    if (style == PS_USERSTYLE) p->user.assign(pstyle, pstyle + cStyle);
    return static_cast<HPEN>(GdiTable::Get().Insert(p));
}

ZEL_API HBRUSH WINAPI CreateSolidBrush(COLORREF color) {
    EnsureStock();
    return static_cast<HBRUSH>(GdiTable::Get().Insert(NewBrush(BS_SOLID, color, 0)));
}

ZEL_API HBRUSH WINAPI CreateHatchBrush(int iHatch, COLORREF color) {
    EnsureStock();
    // The accepted range matches the six tiles of kHatch in paint.cpp, which RealizeBrush indexes
    // by this value.
    if (iHatch < HS_HORIZONTAL || iHatch > HS_DIAGCROSS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return static_cast<HBRUSH>(
        GdiTable::Get().Insert(NewBrush(BS_HATCHED, color, ULONG_PTR(iHatch))));
}

ZEL_API HBRUSH WINAPI CreatePatternBrush(HBITMAP hbm) {
    EnsureStock();
    auto bmp = GdiTable::Get().LookupAs<Bitmap>(hbm, OBJ_BITMAP);
    if (!bmp) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // The bitmap handle is kept only so that GetObject can report it in lbHatch. Drawing reads the
    // copied pattern, so the handle may go stale.
    auto b = NewBrush(BS_PATTERN, 0, reinterpret_cast<ULONG_PTR>(hbm));
    // The brush keeps its own copy, so the bitmap may be deleted afterwards.
    const Surface& s = *bmp->surface;
    // Raw pixel values are copied, not colours, so the colour table has to come along for them to
    // keep their meaning. Going through Get and Set makes the copy independent of how either
    // surface lays out its rows.
    auto copy = std::make_shared<Surface>(s.Width(), s.Height(), s.Bpp(), 4, s.Colors());
    copy->SetDib(s.IsDib());
    for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width(); ++x) copy->Set(x, y, s.Get(x, y));
    b->pattern = copy;
    return static_cast<HBRUSH>(GdiTable::Get().Insert(b));
}

// The meaning of lbHatch depends on the style: a hatch number, a bitmap handle or a pointer to a
// packed DIB. For the DIB case lbColor carries the colour table usage and not a colour. Styles not
// listed end in ERROR_INVALID_PARAMETER.
ZEL_API HBRUSH WINAPI CreateBrushIndirect(const LOGBRUSH* plbrush) {
    if (!plbrush) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    switch (plbrush->lbStyle) {
        case BS_SOLID:
            return CreateSolidBrush(plbrush->lbColor);
        case BS_NULL:
            return static_cast<HBRUSH>(StockObject(NULL_BRUSH));
        case BS_HATCHED:
            return CreateHatchBrush(int(plbrush->lbHatch), plbrush->lbColor);
        case BS_PATTERN:
        case BS_PATTERN8X8:
            return CreatePatternBrush(reinterpret_cast<HBITMAP>(plbrush->lbHatch));
        case BS_DIBPATTERNPT:
            return CreateDIBPatternBrushPt(reinterpret_cast<const void*>(plbrush->lbHatch),
                                           plbrush->lbColor);
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
}

// Turns a packed DIB, meaning header, colour table and pixels in one block, into a temporary DIB
// section. CreatePatternBrush then copies it, and the brush is relabelled afterwards. Headers
// smaller than BITMAPINFOHEADER are refused.
ZEL_API HBRUSH WINAPI CreateDIBPatternBrushPt(const void* lpPackedDIB, UINT iUsage) {
    EnsureStock();
    auto* bmi = static_cast<const BITMAPINFO*>(lpPackedDIB);
    if (!bmi || bmi->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const BITMAPINFOHEADER& h = bmi->bmiHeader;
    // A biClrUsed of 0 means the full table for the depth. At 4 bits that is 16 entries: 64 bytes
    // as RGBQUAD, or 32 as WORD palette indices. With a 40-byte header and RGBQUADs the pixels
    // start at offset 104.
    UINT colors = h.biBitCount <= 8 ? (h.biClrUsed ? h.biClrUsed : 1u << h.biBitCount) : 0;
    size_t tableBytes = colors * (iUsage == DIB_PAL_COLORS ? sizeof(WORD) : sizeof(RGBQUAD));
    // With BI_BITFIELDS three DWORD masks follow the header instead, so after a 40-byte header the
    // pixels start at offset 52.
    if (h.biCompression == BI_BITFIELDS) tableBytes = 3 * sizeof(DWORD);
    const uint8_t* bits = reinterpret_cast<const uint8_t*>(lpPackedDIB) + h.biSize + tableBytes;
    void* dibBits = nullptr;
    HBITMAP bm = CreateDIBSection(nullptr, bmi, iUsage, &dibBits, nullptr, 0);
    if (!bm) return nullptr;
    // A negative biHeight marks a top-down DIB; the number of rows is its magnitude.
    LONG height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    // DIB rows are padded to four bytes: 10 pixels at 24 bits are 240 bits, which round up to 32
    // bytes. The section was made from the same header, so the rows need no reordering.
    std::memcpy(dibBits, bits, size_t((h.biWidth * h.biBitCount + 31) / 32 * 4) * size_t(height));
    HBRUSH br = CreatePatternBrush(bm);
    // The brush has its own copy by now, so the temporary bitmap goes whether or not the brush was
    // created.
    DeleteObject(bm);
    if (br) {
        auto b = GdiTable::Get().LookupAs<Brush>(br, OBJ_BRUSH);
        // Changing the style after Insert is fine because the handle holds only the object type.
        // The pointer in hatch is there for GetObject to report; RealizeBrush draws from the
        // copied pattern.
        b->style = BS_DIBPATTERNPT;
        b->hatch = reinterpret_cast<ULONG_PTR>(lpPackedDIB);
        // A DIB pattern keeps its own colours; it never takes the text and background colours.
        b->pattern->SetDib(true);
    }
    return br;
}

ZEL_API HFONT WINAPI CreateFontIndirectW(const LOGFONTW* lplf) {
    EnsureStock();
    if (!lplf) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto f = std::make_shared<Font>();
    f->lf = *lplf;
    // The caller's name may fill all 32 characters without a terminator; the last one is then
    // given up.
    f->lf.lfFaceName[LF_FACESIZE - 1] = 0;
    return static_cast<HFONT>(GdiTable::Get().Insert(f));
}

ZEL_API HFONT WINAPI CreateFontIndirectA(const LOGFONTA* lplf) {
    if (!lplf) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Left uninitialised because the next two statements cover it fully: the shared prefix first,
    // then the name field.
    LOGFONTW w;
    std::memcpy(&w, lplf, offsetof(LOGFONTA, lfFaceName));
    std::memset(w.lfFaceName, 0, sizeof(w.lfFaceName));
    // The length is bounded because a name that fills the whole field has no terminator.
    std::string face(lplf->lfFaceName, strnlen(lplf->lfFaceName, LF_FACESIZE));
    std::u16string wf = zel::text::AnsiToWide(face);
    std::copy_n(wf.begin(), std::min<size_t>(wf.size(), LF_FACESIZE - 1), w.lfFaceName);
    return CreateFontIndirectW(&w);
}

ZEL_API HFONT WINAPI CreateFontW(int cHeight, int cWidth, int cEscapement, int cOrientation,
                                 int cWeight, DWORD bItalic, DWORD bUnderline, DWORD bStrikeOut,
                                 DWORD iCharSet, DWORD iOutPrecision, DWORD iClipPrecision,
                                 DWORD iQuality, DWORD iPitchAndFamily, LPCWSTR pszFaceName) {
    // Zeroed so that the name stays terminated after at most 31 characters, and is empty when no
    // face is given.
    LOGFONTW lf{};
    lf.lfHeight = cHeight;
    lf.lfWidth = cWidth;
    lf.lfEscapement = cEscapement;
    lf.lfOrientation = cOrientation;
    lf.lfWeight = cWeight;
    lf.lfItalic = BYTE(bItalic);
    lf.lfUnderline = BYTE(bUnderline);
    lf.lfStrikeOut = BYTE(bStrikeOut);
    lf.lfCharSet = BYTE(iCharSet);
    lf.lfOutPrecision = BYTE(iOutPrecision);
    lf.lfClipPrecision = BYTE(iClipPrecision);
    lf.lfQuality = BYTE(iQuality);
    lf.lfPitchAndFamily = BYTE(iPitchAndFamily);
    if (pszFaceName)
        for (int i = 0; i < LF_FACESIZE - 1 && pszFaceName[i]; ++i)
            lf.lfFaceName[i] = pszFaceName[i];
    return CreateFontIndirectW(&lf);
}

ZEL_API HFONT WINAPI CreateFontA(int cHeight, int cWidth, int cEscapement, int cOrientation,
                                 int cWeight, DWORD bItalic, DWORD bUnderline, DWORD bStrikeOut,
                                 DWORD iCharSet, DWORD iOutPrecision, DWORD iClipPrecision,
                                 DWORD iQuality, DWORD iPitchAndFamily, LPCSTR pszFaceName) {
    // Held in a local so that the pointer passed on stays valid during the call. A null name stays
    // null.
    std::u16string face = pszFaceName ? zel::text::AnsiToWide(pszFaceName) : std::u16string();
    return CreateFontW(cHeight, cWidth, cEscapement, cOrientation, cWeight, bItalic, bUnderline,
                       bStrikeOut, iCharSet, iOutPrecision, iClipPrecision, iQuality,
                       iPitchAndFamily, pszFaceName ? face.c_str() : nullptr);
}

}  // extern "C"
