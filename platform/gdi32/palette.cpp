// Logical palettes. The display is true colour, so a palette only resolves PALETTEINDEX
// colours; the system palette is kept as state that RealizePalette writes into.
#include <algorithm>

#include "internal.h"

namespace zel::gdi {
namespace {

// Guards g_system, including its first fill.
std::mutex g_sysMutex;
std::vector<PALETTEENTRY> g_system;
UINT g_sysUse = SYSPAL_STATIC;

// Fills the palette on first use. The caller must hold g_sysMutex, and keep holding it while using
// the returned reference.
std::vector<PALETTEENTRY>& SystemPalette() {
    if (g_system.empty()) {
        for (const RGBQUAD& q : Surface::DefaultColors(8))
            g_system.push_back({q.rgbRed, q.rgbGreen, q.rgbBlue, 0});
    }
    return g_system;
}

// Sets the error for a bad handle, so callers only need to return their own failure value.
std::shared_ptr<Palette> CheckPalette(HPALETTE h) {
    auto p = GdiTable::Get().LookupAs<Palette>(h, OBJ_PAL);
    if (!p) SetLastError(ERROR_INVALID_HANDLE);
    return p;
}

}  // namespace
}  // namespace zel::gdi

using namespace zel::gdi;

extern "C" {

ZEL_API HPALETTE WINAPI CreatePalette(const LOGPALETTE* plpal) {
    // Called only to make sure the stock objects exist before this palette takes a slot.
    StockObject(0);
    if (!plpal || plpal->palVersion != 0x300 || plpal->palNumEntries == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto p = std::make_shared<Palette>();
    // LOGPALETTE declares one entry, but palNumEntries of them follow in memory; the caller must
    // supply that many.
    p->entries.assign(plpal->palPalEntry, plpal->palPalEntry + plpal->palNumEntries);
    return static_cast<HPALETTE>(GdiTable::Get().Insert(p));
}

ZEL_API HPALETTE WINAPI CreateHalftonePalette(HDC) {
    // LOGPALETTE already contains one entry, so this leaves room for one more than needed.
    // CreatePalette copies the entries, so the buffer can go afterwards.
    std::vector<uint8_t> buf(sizeof(LOGPALETTE) + 256 * sizeof(PALETTEENTRY));
    auto* lp = reinterpret_cast<LOGPALETTE*>(buf.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = 256;
    auto colors = Surface::DefaultColors(8);
    for (int i = 0; i < 256; ++i)
        lp->palPalEntry[i] = {colors[i].rgbRed, colors[i].rgbGreen, colors[i].rgbBlue, 0};
    return CreatePalette(lp);
}

ZEL_API HPALETTE WINAPI SelectPalette(HDC hdc, HPALETTE hPal, BOOL) {
    auto dc = GetDC(hdc);
    auto p = GdiTable::Get().LookupAs<Palette>(hPal, OBJ_PAL);
    if (!dc || !p || p->deletePending) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Read before the assignment, which ends the DC's hold on the old palette.
    HPALETTE prev = static_cast<HPALETTE>(dc->s.palette->handle);
    dc->s.palette = Selected<Palette>(p);
    return prev;
}

// Copies the DC's palette into the system palette and returns how many entries went in. A stock
// palette writes nothing and gives 0; an invalid DC gives GDI_ERROR.
ZEL_API UINT WINAPI RealizePalette(HDC hdc) {
    auto dc = GetDC(hdc);
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return GDI_ERROR;
    }
    if (dc->s.palette->stock) return 0;
    // Entries go into the free middle of the system palette; the statics stay.
    std::lock_guard<std::mutex> lock(g_sysMutex);
    auto& sys = SystemPalette();
    const auto& e = dc->s.palette->entries;
    UINT n = 0;
    // Slots 10 to 245 are available. A 3-entry palette fills 10 to 12 and returns 3; one with 256
    // entries stops after 236.
    for (size_t i = 0; i < e.size() && 10 + i < 246; ++i, ++n)
        sys[10 + i] = {e[i].peRed, e[i].peGreen, e[i].peBlue, 0};
    return n;
}

// A null buffer asks for the total count. Otherwise the range is cut at the end of the palette: 10
// entries from index 15 of 20 give 5.
ZEL_API UINT WINAPI GetPaletteEntries(HPALETTE hpal, UINT iStart, UINT cEntries,
                                      LPPALETTEENTRY out) {
    auto p = CheckPalette(hpal);
    if (!p) return 0;
    UINT size = UINT(p->entries.size());
    if (!out) return size;
    if (iStart >= size) return 0;
    // The start was checked above, so this subtraction cannot wrap.
    UINT n = std::min(cEntries, size - iStart);
    std::copy_n(p->entries.begin() + iStart, n, out);
    return n;
}

// Stock palettes are shared and stay unchanged. Changes reach the system palette only at the next
// RealizePalette.
ZEL_API UINT WINAPI SetPaletteEntries(HPALETTE hpal, UINT iStart, UINT cEntries,
                                      const PALETTEENTRY* in) {
    auto p = CheckPalette(hpal);
    if (!p || !in || p->stock) return 0;
    UINT size = UINT(p->entries.size());
    if (iStart >= size) return 0;
    UINT n = std::min(cEntries, size - iStart);
    std::copy_n(in, n, p->entries.begin() + iStart);
    return n;
}

// Replaces only entries flagged PC_RESERVED; others are skipped, but their place in ppe is still
// used up. The new entry brings its own flags, so one without PC_RESERVED cannot be animated
// again. Returns TRUE even if nothing changed.
ZEL_API BOOL WINAPI AnimatePalette(HPALETTE hPal, UINT iStart, UINT cEntries,
                                   const PALETTEENTRY* ppe) {
    auto p = CheckPalette(hPal);
    if (!p || !ppe) return FALSE;
    for (UINT i = 0; i < cEntries && iStart + i < p->entries.size(); ++i)
        if (p->entries[iStart + i].peFlags & PC_RESERVED) p->entries[iStart + i] = ppe[i];
    return TRUE;
}

ZEL_API BOOL WINAPI ResizePalette(HPALETTE hpal, UINT n) {
    auto p = CheckPalette(hpal);
    if (!p || p->stock || n == 0) return FALSE;
    // Growing adds black entries; shrinking drops those at the end.
    p->entries.resize(n, PALETTEENTRY{0, 0, 0, 0});
    return TRUE;
}

// Picks the smallest squared RGB distance. On a tie the lower index wins, because only a strictly
// smaller distance replaces the best.
ZEL_API UINT WINAPI GetNearestPaletteIndex(HPALETTE h, COLORREF color) {
    auto p = CheckPalette(h);
    if (!p) return CLR_INVALID;
    UINT best = 0;
    // Above any possible distance, which is at most 3 * 255 * 255 = 195075, so the first entry is
    // always taken.
    int bestDist = 1 << 30;
    for (size_t i = 0; i < p->entries.size(); ++i) {
        int dr = p->entries[i].peRed - GetRValue(color),
            dg = p->entries[i].peGreen - GetGValue(color),
            db = p->entries[i].peBlue - GetBValue(color);
        int d = dr * dr + dg * dg + db * db;
        if (d < bestDist) bestDist = d, best = UINT(i);
    }
    return best;
}

ZEL_API UINT WINAPI GetSystemPaletteEntries(HDC hdc, UINT iStart, UINT cEntries,
                                            LPPALETTEENTRY out) {
    // The DC is only checked for validity; there is one system palette for all of them.
    if (!GetDC(hdc)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    std::lock_guard<std::mutex> lock(g_sysMutex);
    auto& sys = SystemPalette();
    if (!out) return UINT(sys.size());
    if (iStart >= sys.size()) return 0;
    UINT n = std::min<UINT>(cEntries, UINT(sys.size()) - iStart);
    std::copy_n(sys.begin() + iStart, n, out);
    return n;
}

ZEL_API UINT WINAPI GetSystemPaletteUse(HDC hdc) {
    return GetDC(hdc) ? g_sysUse : SYSPAL_ERROR;
}

// Stores the mode and returns the previous one. An invalid DC or an unknown mode changes nothing
// and gives SYSPAL_ERROR. RealizePalette uses the same slots in every mode.
ZEL_API UINT WINAPI SetSystemPaletteUse(HDC hdc, UINT use) {
    if (!GetDC(hdc) || use < SYSPAL_STATIC || use > SYSPAL_NOSTATIC256) return SYSPAL_ERROR;
    UINT prev = g_sysUse;
    g_sysUse = use;
    return prev;
}

}  // extern "C"
