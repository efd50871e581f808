// Device contexts: creation, attributes, object selection, saving and restoring, mapping
// modes and device capabilities; the screen and the window system's surface DCs.
#include <algorithm>
#include <cstring>

#include "internal.h"

namespace zel::gdi {

namespace {

// Guards the lazy creation and the replacement of g_screen.
std::mutex g_screenMutex;
// Created by the first call of Screen() unless SetScreenSize has set it before.
std::shared_ptr<Surface> g_screen;
// The depth reported to applications. The screen surface is created with 32 whatever this says.
int g_screenBpp = 32;

// Replaces the whole state, which drops the previous selections, and selects the stock objects.
// SelectObject and GetCurrentObject dereference pen, brush and font without a test, so this has to
// run before a DC is used. The kind must be set by then. Surface, origin, visible region and saved
// levels are not touched.
void InitState(DC& dc) {
    dc.s = DCState{};
    dc.s.pen = Selected<Pen>(GdiTable::Get().LookupAs<Pen>(StockObject(BLACK_PEN), OBJ_PEN));
    dc.s.brush =
        Selected<Brush>(GdiTable::Get().LookupAs<Brush>(StockObject(WHITE_BRUSH), OBJ_BRUSH));
    dc.s.font = Selected<Font>(GdiTable::Get().LookupAs<Font>(StockObject(SYSTEM_FONT), OBJ_FONT));
    dc.s.palette =
        Selected<Palette>(GdiTable::Get().LookupAs<Palette>(StockObject(DEFAULT_PALETTE), OBJ_PAL));
    // Other kinds draw on their own surface and keep an empty bitmap slot.
    if (dc.kind == DC::Kind::Memory) dc.s.bitmap = Selected<Bitmap>(DefaultBitmap());
}

// The state is filled before the DC enters the table, so its handle does not exist until the stock
// objects are selected.
HDC NewDC(DC::Kind kind, std::shared_ptr<Surface> surface) {
    auto dc = std::make_shared<DC>(kind);
    dc->surface = std::move(surface);
    InitState(*dc);
    return static_cast<HDC>(GdiTable::Get().Insert(dc));
}

// Zero counts as positive, so the result can be used as a factor.
int Sign(LONG v) {
    return v < 0 ? -1 : 1;
}

// In isotropic mode one logical unit is as long on both axes: the axis with the larger scale
// gets its viewport extent reduced.
void FixIsotropic(DCState& s) {
    // Compares pixels per logical unit on the two axes, ignoring direction. With window extent
    // 100x100 and viewport extent 200x100, xs is 2 and ys is 1, so the viewport width becomes 100
    // * 1 = 100 and both scales are 1.
    double xs = std::fabs(double(s.vExt.cx) / s.wExt.cx);
    double ys = std::fabs(double(s.vExt.cy) / s.wExt.cy);
    if (xs > ys) {
        LONG v = Round(std::fabs(double(s.wExt.cx)) * ys);
        // The sign is kept because it holds the direction of the axis. The minimum of 1 keeps the
        // extent from rounding to zero, by which DtoL would then divide.
        s.vExt.cx = Sign(s.vExt.cx) * std::max<LONG>(v, 1);
    } else if (ys > xs) {
        LONG v = Round(std::fabs(double(s.wExt.cy)) * xs);
        s.vExt.cy = Sign(s.vExt.cy) * std::max<LONG>(v, 1);
    }
}

// Converts at 96 pixels per inch, the value GetDeviceCaps gives for LOGPIXELSX and LOGPIXELSY:
// 1024 pixels make 271 mm, 768 make 203 mm.
int SizeMM(int pixels) {
    return int(std::lround(pixels * 25.4 / 96.0));
}

std::shared_ptr<DC> CheckDC(HDC hdc) {
    auto dc = GetDC(hdc);
    if (!dc) SetLastError(ERROR_INVALID_HANDLE);
    return dc;
}

}  // namespace

// The type test is what makes the static cast valid. A handle of another object type yields null,
// and the last error is left to the caller.
std::shared_ptr<DC> GetDC(HDC hdc) {
    auto o = GdiTable::Get().Lookup(hdc);
    if (!o || (o->type != OBJ_DC && o->type != OBJ_MEMDC && o->type != OBJ_METADC)) return nullptr;
    return std::static_pointer_cast<DC>(o);
}

// The caller gets shared ownership, so its surface outlives a later SetScreenSize.
std::shared_ptr<Surface> Screen() {
    std::lock_guard<std::mutex> lock(g_screenMutex);
    if (!g_screen) g_screen = std::make_shared<Surface>(1024, 768, 32, 4);
    return g_screen;
}

// Puts a new surface in place of the old one instead of resizing it. A DC created earlier goes on
// holding the surface it was given; later calls of Screen() return the new one.
void SetScreenSize(int width, int height, int bitsPerPixel) {
    std::lock_guard<std::mutex> lock(g_screenMutex);
    g_screen = std::make_shared<Surface>(width, height, 32, 4);
    g_screenBpp = bitsPerPixel;
}

int ScreenBpp() {
    return g_screenBpp;
}

std::shared_ptr<Surface> CreateSurface(int width, int height) {
    return std::make_shared<Surface>(width, height, 32, 4);
}

// The surface drawing goes to. It is null for an information context, whose surface has been
// dropped, so callers have to test it.
Surface* DC::Target() const {
    // A memory DC draws into its selected bitmap and has no surface of its own.
    if (kind == Kind::Memory) return s.bitmap ? s.bitmap->surface.get() : nullptr;
    return surface.get();
}

// Intersects three areas in surface coordinates: the surface bounds, the visible region and the
// application's clip. The last two are stored in device coordinates and moved by the origin first.
// With origin (100, 50), a clip of (0, 0, 200, 100) becomes (100, 50, 300, 150). Without a surface
// the result is empty.
Region DC::Clip() const {
    Surface* t = Target();
    if (!t) return {};
    Region r(0, 0, t->Width(), t->Height());
    // An unset visible region does not limit anything, whereas an empty one hides everything.
    if (vis) {
        Region v = *vis;
        v.Offset(origin.x, origin.y);
        r = r.Intersect(v);
    }
    if (s.clip) {
        Region c = *s.clip;
        c.Offset(origin.x, origin.y);
        r = r.Intersect(c);
    }
    return r;
}

// MM_TEXT maps one to one and uses just the origins: with window origin 10 and viewport origin 5,
// x = 30 gives 25. The result is in device coordinates, without the DC's origin on the surface.
POINT DC::LtoD(LONG x, LONG y) const {
    if (s.mapMode == MM_TEXT) return {x - s.wOrg.x + s.vOrg.x, y - s.wOrg.y + s.vOrg.y};
    // Computed in double, since the product of coordinate and extent may not fit in a LONG. In
    // MM_LOMETRIC on a 1024x768 screen the extents are 2710x2030 and 1024x-768, so (100, 100)
    // gives (38, -38): y grows upwards.
    return {Round(double(x - s.wOrg.x) * s.vExt.cx / s.wExt.cx) + s.vOrg.x,
            Round(double(y - s.wOrg.y) * s.vExt.cy / s.wExt.cy) + s.vOrg.y};
}

// The inverse of LtoD, with the extents changing places, so the viewport extent must not be zero.
// Rounding makes a round trip inexact: in the MM_LOMETRIC case above, 100 goes to 38 and comes
// back as 101.
POINT DC::DtoL(LONG x, LONG y) const {
    if (s.mapMode == MM_TEXT) return {x - s.vOrg.x + s.wOrg.x, y - s.vOrg.y + s.wOrg.y};
    return {Round(double(x - s.vOrg.x) * s.wExt.cx / s.vExt.cx) + s.wOrg.x,
            Round(double(y - s.vOrg.y) * s.wExt.cy / s.vExt.cy) + s.wOrg.y};
}

// Turns a COLORREF into plain RGB, with the high byte choosing how the rest is read. Values that
// are neither a palette index nor a colour table index lose their high byte and are taken as RGB.
COLORREF DC::Resolve(COLORREF c) const {
    switch (c >> 24) {
        case 0x01: {
            // PALETTEINDEX: an entry of the selected logical palette.
            WORD i = WORD(c & 0xFFFF);
            // The conditional yields a temporary vector, which the reference keeps alive until the
            // end of this case.
            const auto& e = s.palette ? s.palette->entries : std::vector<PALETTEENTRY>{};
            // An index past the end falls back to entry 0. With no entries at all the next line
            // returns black before anything is read.
            if (i >= e.size()) i = 0;
            if (e.empty()) return 0;
            return RGB(e[i].peRed, e[i].peGreen, e[i].peBlue);
        }
        case 0x10:
            // The low word is an index into the colour table of the target. That has a meaning up
            // to 8 bits per pixel; on deeper surfaces, or with no surface, the colour is black.
            if ((c & 0xFFFF0000) == 0x10FF0000) {
                Surface* t = Target();
                if (t && t->Bpp() <= 8) return t->ToColor(c & 0xFFFF);
                return 0;
            }
            // A high byte of 0x10 without 0xFF after it is treated as plain RGB.
            break;
    }
    return c & 0x00FFFFFF;
}

// Gives the pixel value to store for a colour. A colour table index is used directly, because
// going through RGB and back could end at another entry of the same colour. The mask keeps it
// within the pixel size.
uint32_t DC::Raw(COLORREF c) const {
    Surface* t = Target();
    if (!t) return 0;
    if ((c & 0xFFFF0000) == 0x10FF0000 && t->Bpp() <= 8) return (c & 0xFFFF) & t->RawMask();
    return t->FromColor(Resolve(c));
}

// Origin is where device (0, 0) lies on the surface; the visible region is in device coordinates,
// relative to that point. The new handle takes its table entry through NewDC.
HDC CreateSurfaceDC(std::shared_ptr<Surface> surface, POINT origin, const Region& visible) {
    if (!surface) return nullptr;
    HDC h = NewDC(DC::Kind::Surface, std::move(surface));
    auto dc = GetDC(h);
    dc->origin = origin;
    dc->vis = visible;
    return h;
}

// Moves or re-clips a live DC without touching its state. The application's clip is kept in device
// coordinates, so it follows the new origin. Memory and metafile DCs are refused.
BOOL SetSurfaceDCVisible(HDC hdc, POINT origin, const Region& visible) {
    auto dc = GetDC(hdc);
    if (!dc || dc->kind == DC::Kind::Memory || dc->kind == DC::Kind::Meta) return FALSE;
    dc->origin = origin;
    dc->vis = visible;
    return TRUE;
}

// Brings the attributes back to those of a new DC and drops the saved levels, whose states also
// hold selections. Origin, surface and visible region stay. A memory DC gets the default bitmap
// again.
BOOL ResetDCState(HDC hdc) {
    auto dc = GetDC(hdc);
    if (!dc) return FALSE;
    dc->saved.clear();
    InitState(*dc);
    return TRUE;
}

// Chooses the surface as Target() does, but returns shared ownership, so it stays alive if the DC
// is deleted or another bitmap is selected.
std::shared_ptr<Surface> SurfaceOf(HDC hdc) {
    auto dc = GetDC(hdc);
    if (!dc) return nullptr;
    if (dc->kind == DC::Kind::Memory) return dc->s.bitmap ? dc->s.bitmap->surface : nullptr;
    return dc->surface;
}

}  // namespace zel::gdi

using namespace zel::gdi;

extern "C" {

// The given DC is merely checked: a null handle is accepted, and nothing is taken over from a
// valid one. The new DC starts with the default bitmap until another is selected.
ZEL_API HDC WINAPI CreateCompatibleDC(HDC hdc) {
    StockObject(0);
    if (hdc && !GetDC(hdc)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return NewDC(DC::Kind::Memory, nullptr);
}

ZEL_API HDC WINAPI CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR, const DEVMODEW*) {
    StockObject(0);
    // Compares without regard to ASCII case by raising s to upper case, so the wanted text has to
    // be in upper case itself. Both must end together: "display" matches "DISPLAY", but "DISPLAY1"
    // does not. A null string matches nothing.
    auto is = [](LPCWSTR s, const char* want) {
        if (!s) return false;
        size_t i = 0;
        for (; s[i] && want[i]; ++i) {
            char16_t c = s[i];
            if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
            if (c != char16_t(want[i])) return false;
        }
        return s[i] == 0 && want[i] == 0;
    };
    // "DISPLAY" as the driver, or the display device name "\\.\DISPLAY1".
    if (is(driver, "DISPLAY") || (!driver && is(device, "\\\\.\\DISPLAY1")))
        return NewDC(DC::Kind::Display, Screen());
    // Other drivers are refused, and so is a device name given together with a driver that is not
    // the display.
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
}

ZEL_API HDC WINAPI CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR port, const DEVMODEA*) {
    // Each byte becomes one character. The cast to unsigned char prevents sign extension: byte
    // 0xE9 becomes 0x00E9 rather than 0xFFE9.
    auto widen = [](LPCSTR s) {
        std::u16string w;
        if (s)
            for (; *s; ++s) w.push_back(char16_t(static_cast<unsigned char>(*s)));
        return w;
    };
    std::u16string a = widen(driver), b = widen(device), c = widen(port);
    // Null arguments are passed on as null, because CreateDCW looks at the device name just when
    // the driver is null; an empty string would count as a driver. The DEVMODE is dropped, since
    // CreateDCW does not use it.
    return CreateDCW(driver ? a.c_str() : nullptr, device ? b.c_str() : nullptr,
                     port ? c.c_str() : nullptr, nullptr);
}

// An information context answers questions about the device but draws nothing.
static HDC MakeInfoContext(HDC h) {
    // When the creation failed, h is null and goes back unchanged, with the error already set.
    if (auto dc = GetDC(h)) {
        dc->kind = DC::Kind::Info;
        // With no surface, Target() is null and Clip() is empty, so there is nothing to draw on.
        // GetDeviceCaps still works, as it asks the screen.
        dc->surface.reset();
    }
    return h;
}

ZEL_API HDC WINAPI CreateICA(LPCSTR a, LPCSTR b, LPCSTR c, const DEVMODEA* d) {
    return MakeInfoContext(CreateDCA(a, b, c, d));
}

ZEL_API HDC WINAPI CreateICW(LPCWSTR a, LPCWSTR b, LPCWSTR c, const DEVMODEW* d) {
    return MakeInfoContext(CreateDCW(a, b, c, d));
}

ZEL_API BOOL WINAPI DeleteDC(HDC hdc) {
    auto dc = GetDC(hdc);
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The handle leaves the table first so that it can no longer be looked up. The local pointer
    // keeps the DC alive for the steps below.
    GdiTable::Get().Remove(hdc);
    // Let go of the selected objects now, so that deferred deletions happen.
    dc->saved.clear();
    dc->s = DCState{};
    return TRUE;
}

// Describes the screen whatever the kind of DC, so a memory DC reports the screen's size and depth
// and not those of its bitmap. An unknown index gives 0.
ZEL_API int WINAPI GetDeviceCaps(HDC hdc, int index) {
    auto dc = CheckDC(hdc);
    if (!dc) return 0;
    auto screen = Screen();
    // The depth is the one given to SetScreenSize, which decides below whether the device claims
    // to have a palette.
    int w = screen->Width(), h = screen->Height(), bpp = ScreenBpp();
    if (dc->kind == DC::Kind::Meta) {
        // Just the technology differs for a metafile DC; its other values come from the switch
        // below.
        if (index == TECHNOLOGY) return DT_METAFILE;
    }
    switch (index) {
        case DRIVERVERSION:
            return 0x4000;
        case TECHNOLOGY:
            return DT_RASDISPLAY;
        case HORZSIZE:
            return SizeMM(w);
        case VERTSIZE:
            return SizeMM(h);
        case HORZRES:
        case DESKTOPHORZRES:
            return w;
        case VERTRES:
        case DESKTOPVERTRES:
            return h;
        case BITSPIXEL:
            return bpp;
        case PLANES:
            return 1;
        case NUMBRUSHES:
        case NUMPENS:
            return -1;
        case NUMMARKERS:
            return 0;
        case NUMFONTS:
            return 0;
        case NUMCOLORS:
            // 8 bits per pixel give 256 colours; above that depth the count is reported as -1.
            return bpp <= 8 ? (1 << bpp) : -1;
        case PDEVICESIZE:
            return 0;
        case CURVECAPS:
            return CC_CIRCLES | CC_PIE | CC_CHORD | CC_ELLIPSES | CC_WIDE | CC_STYLED |
                   CC_WIDESTYLED | CC_INTERIORS | CC_ROUNDRECT;
        case LINECAPS:
            return LC_POLYLINE | LC_MARKER | LC_POLYMARKER | LC_WIDE | LC_STYLED | LC_WIDESTYLED |
                   LC_INTERIORS;
        case POLYGONALCAPS:
            return PC_POLYGON | PC_RECTANGLE | PC_WINDPOLYGON | PC_SCANLINE | PC_WIDE | PC_STYLED |
                   PC_WIDESTYLED | PC_INTERIORS;
        case TEXTCAPS:
            return 0x7FFF;
        case CLIPCAPS:
            return CP_RECTANGLE | CP_REGION;
        case RASTERCAPS:
            return RC_BITBLT | RC_BITMAP64 | RC_GDI20_OUTPUT | RC_DI_BITMAP | RC_DIBTODEV |
                   RC_BIGFONT | RC_STRETCHBLT | RC_FLOODFILL | RC_STRETCHDIB | RC_OP_DX_OUTPUT |
                   (bpp <= 8 ? RC_PALETTE : 0);
        case ASPECTX:
        case ASPECTY:
            return 36;
        // The diagonal of the 36x36 aspect above: the square root of 2592 is about 51.
        case ASPECTXY:
            return 51;
        case LOGPIXELSX:
        case LOGPIXELSY:
            return 96;
        case SIZEPALETTE:
            return bpp <= 8 ? (1 << bpp) : 0;
        case NUMRESERVED:
            return bpp <= 8 ? 20 : 0;
        case COLORRES:
            return bpp <= 8 ? 18 : 24;
        case VREFRESH:
            return 60;
        case BLTALIGNMENT:
            return 0;
    }
    return 0;
}

// Pushes a copy of the whole state, including clip, mapping and selected objects, and returns its
// level. The first save returns 1, so 0 is free to mean failure.
ZEL_API int WINAPI SaveDC(HDC hdc) {
    auto dc = CheckDC(hdc);
    if (!dc) return 0;
    if (dc->kind == DC::Kind::Meta) MetaRecord(*dc, kMetaSaveDC, {});
    dc->saved.push_back(dc->s);
    return int(dc->saved.size());
}

ZEL_API BOOL WINAPI RestoreDC(HDC hdc, int n) {
    auto dc = CheckDC(hdc);
    if (!dc) return FALSE;
    int levels = int(dc->saved.size());
    // A negative n counts back from the newest level: with three saved, -1 is level 3 and -3 is
    // level 1. With -4 the target is 0, which the next test rejects.
    int target = n < 0 ? levels + n + 1 : n;  // the level to return to, 1-based
    if (n == 0 || target < 1 || target > levels) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // n is recorded as given, not the computed level, so a relative restore is still relative on
    // playback.
    if (dc->kind == DC::Kind::Meta) MetaRecord(*dc, kMetaRestoreDC, {n});
    // Copied out before the resize destroys that level. The level returned to is dropped as well:
    // with three saved, restoring 2 leaves one.
    DCState restored = dc->saved[size_t(target - 1)];
    dc->saved.resize(size_t(target - 1));
    dc->s = restored;
    return TRUE;
}

// Returns the handle that was selected before, so the caller can put it back later. A region is
// the exception: it becomes the clip, and the result is its complexity.
ZEL_API HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h) {
    auto dc = CheckDC(hdc);
    if (!dc) return nullptr;
    auto o = GdiTable::Get().Lookup(h);
    // An object whose deletion is waiting for its last deselection cannot be selected again.
    if (!o || o->deletePending) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    switch (o->type) {
        case OBJ_PEN:
        case OBJ_EXTPEN: {
            if (dc->kind == DC::Kind::Meta) MetaSelect(*dc, *o);
            // Read before the assignment, which lets go of the previous object.
            HGDIOBJ prev = dc->s.pen->handle;
            dc->s.pen = Selected<Pen>(std::static_pointer_cast<Pen>(o));
            return prev;
        }
        case OBJ_BRUSH: {
            if (dc->kind == DC::Kind::Meta) MetaSelect(*dc, *o);
            HGDIOBJ prev = dc->s.brush->handle;
            dc->s.brush = Selected<Brush>(std::static_pointer_cast<Brush>(o));
            return prev;
        }
        case OBJ_FONT: {
            HGDIOBJ prev = dc->s.font->handle;
            dc->s.font = Selected<Font>(std::static_pointer_cast<Font>(o));
            return prev;
        }
        case OBJ_BITMAP: {
            // This also ensures that the bitmap slot read below is filled, as InitState fills it
            // for memory DCs alone.
            if (dc->kind != DC::Kind::Memory) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return nullptr;
            }
            auto bmp = std::static_pointer_cast<Bitmap>(o);
            HGDIOBJ prev = dc->s.bitmap->handle;
            // Has to come before the selection count is tested: the bitmap is already selected
            // here, so it would be refused as being in use.
            if (bmp == dc->s.bitmap.ptr()) return prev;
            int bpp = bmp->surface->Bpp();
            // A DIB section may have any depth, a plain bitmap 1 or 32 bits per pixel. A plain
            // 8-bit bitmap is therefore refused.
            bool compatible = bmp->dibSection || bpp == 1 || bpp == 32;
            // An ordinary bitmap can be in one DC at a time. Stock bitmaps are exempt, since the
            // default one is selected into every new memory DC.
            if (!compatible || (!bmp->stock && bmp->selections > 0)) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return nullptr;
            }
            dc->s.bitmap = Selected<Bitmap>(bmp);
            return prev;
        }
        case OBJ_REGION: {
            // The region kind travels in the handle value. ERROR becomes HGDI_ERROR, because null
            // already reports a bad handle or object type.
            int r = ExtSelectClipRgn(hdc, static_cast<HRGN>(h), RGN_COPY);
            return r == ERROR ? HGDI_ERROR : reinterpret_cast<HGDIOBJ>(intptr_t(r));
        }
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
}

// Pens of both types share one slot, so either constant returns the same handle. The bitmap is
// tested for null because DCs other than memory DCs have none; InitState fills the other slots.
ZEL_API HGDIOBJ WINAPI GetCurrentObject(HDC hdc, UINT type) {
    auto dc = CheckDC(hdc);
    if (!dc) return nullptr;
    switch (type) {
        case OBJ_PEN:
        case OBJ_EXTPEN:
            return dc->s.pen->handle;
        case OBJ_BRUSH:
            return dc->s.brush->handle;
        case OBJ_FONT:
            return dc->s.font->handle;
        case OBJ_PAL:
            return dc->s.palette->handle;
        case OBJ_BITMAP:
            return dc->s.bitmap ? dc->s.bitmap->handle : nullptr;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
}

// metaFunc: the metafile record of the setting (0: not recorded), with a colour as two words.
#define DC_ATTR_META(SetName, GetName, field, type, invalid, check, metaFunc) \
    ZEL_API type WINAPI SetName(HDC hdc, type value) {         \
        auto dc = CheckDC(hdc);                                \
        if (!dc) return invalid;                               \
        if (!(check)) {                                        \
            SetLastError(ERROR_INVALID_PARAMETER);             \
            return invalid;                                    \
        }                                                      \
        if (int(metaFunc) != 0 && dc->kind == DC::Kind::Meta) { \
            DWORD v = DWORD(value);                            \
            if (sizeof(type) == 4 && (int(metaFunc) & 0x0F00) == 0x0200) \
                MetaRecord(*dc, WORD(metaFunc), {int(v & 0xFFFF), int(v >> 16)}); \
            else                                               \
                MetaRecord(*dc, WORD(metaFunc), {int(v & 0xFFFF)}); \
        }                                                      \
        type prev = type(dc->s.field);                         \
        dc->s.field = value;                                   \
        return prev;                                           \
    }                                                          \
    ZEL_API type WINAPI GetName(HDC hdc) {                     \
        auto dc = CheckDC(hdc);                                \
        return dc ? type(dc->s.field) : invalid;               \
    }

#define DC_ATTR(SetName, GetName, field, type, invalid, check) \
    DC_ATTR_META(SetName, GetName, field, type, invalid, check, 0)

// Each use defines a setter and a getter. The check is an expression over the setter's parameter
// "value"; if it fails, the field keeps its old setting and nothing is recorded. A 4-byte value is
// split when the record number has 2 in bits 8 to 11: colour 0x00332211 is recorded as 0x2211 and
// 0x0033. Otherwise the low word alone is written.
DC_ATTR_META(SetTextColor, GetTextColor, text, COLORREF, CLR_INVALID, true, kMetaSetTextColor)
DC_ATTR_META(SetBkColor, GetBkColor, bk, COLORREF, CLR_INVALID, true, kMetaSetBkColor)
DC_ATTR(SetDCBrushColor, GetDCBrushColor, dcBrush, COLORREF, CLR_INVALID, true)
DC_ATTR(SetDCPenColor, GetDCPenColor, dcPen, COLORREF, CLR_INVALID, true)
DC_ATTR_META(SetBkMode, GetBkMode, bkMode, int, 0, value == OPAQUE || value == TRANSPARENT, kMetaSetBkMode)
DC_ATTR_META(SetROP2, GetROP2, rop2, int, 0, value >= R2_BLACK && value <= R2_WHITE, kMetaSetROP2)
DC_ATTR(SetPolyFillMode, GetPolyFillMode, polyFill, int, 0, value == ALTERNATE || value == WINDING)
DC_ATTR(SetStretchBltMode, GetStretchBltMode, stretch, int, 0,
        value >= BLACKONWHITE && value <= HALFTONE)
DC_ATTR(SetTextAlign, GetTextAlign, textAlign, UINT, GDI_ERROR, true)

ZEL_API BOOL WINAPI SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT lppt) {
    auto dc = CheckDC(hdc);
    if (!dc) return FALSE;
    // The old origin is handed out before it is overwritten; the pointer may be null here, unlike
    // in the getter.
    if (lppt) *lppt = dc->s.brushOrg;
    dc->s.brushOrg = {x, y};
    return TRUE;
}

ZEL_API BOOL WINAPI GetBrushOrgEx(HDC hdc, LPPOINT lppt) {
    auto dc = CheckDC(hdc);
    if (!dc || !lppt) return FALSE;
    *lppt = dc->s.brushOrg;
    return TRUE;
}

ZEL_API BOOL WINAPI GetCurrentPositionEx(HDC hdc, LPPOINT lppt) {
    auto dc = CheckDC(hdc);
    if (!dc || !lppt) return FALSE;
    *lppt = dc->s.cur;
    return TRUE;
}

// This is the DC's place on its surface, not the window or viewport origin of the mapping.
ZEL_API BOOL WINAPI GetDCOrgEx(HDC hdc, LPPOINT lppt) {
    auto dc = CheckDC(hdc);
    if (!dc || !lppt) return FALSE;
    *lppt = dc->origin;
    return TRUE;
}

ZEL_API COLORREF WINAPI GetNearestColor(HDC hdc, COLORREF color) {
    auto dc = CheckDC(hdc);
    if (!dc) return CLR_INVALID;
    Surface* t = dc->Target();
    COLORREF c = dc->Resolve(color);
    if (!t) return c;
    // The trip through the pixel format gives the colour the surface can really hold. A DC without
    // a surface returns the resolved colour as it is.
    return t->ToColor(t->FromColor(c));
}

// Sets the extents that go with the mode and leaves both origins alone. Returns the previous mode,
// or 0 on failure.
ZEL_API int WINAPI SetMapMode(HDC hdc, int mode) {
    auto dc = CheckDC(hdc);
    if (!dc) return 0;
    if (mode < MM_MIN || mode > MM_MAX) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Recorded before the early return below, so setting the same mode again still appears in the
    // metafile.
    if (dc->kind == DC::Kind::Meta) MetaRecord(*dc, kMetaSetMapMode, {mode});
    DCState& s = dc->s;
    int prev = s.mapMode;
    // Choosing the current mode again changes nothing, which keeps extents set in MM_ANISOTROPIC.
    // MM_ISOTROPIC is let through and gets its starting extents back.
    if (mode == prev && mode != MM_ISOTROPIC) return prev;
    auto screen = Screen();
    LONG hres = screen->Width(), vres = screen->Height();
    LONG hmm = SizeMM(hres), vmm = SizeMM(vres);
    // perMM is the number of logical units in a millimetre. The window extent is the screen size
    // in those units and the viewport extent its size in pixels, negative in y so that y grows
    // upwards. For 1024x768 and 10 units, that is 2710x2030 against 1024x-768.
    auto metric = [&](double perMM) {
        s.wExt = {Round(hmm * perMM), Round(vmm * perMM)};
        s.vExt = {hres, -vres};
    };
    switch (mode) {
        case MM_TEXT:
            // LtoD and DtoL ignore the extents in this mode, but the extent getters return them
            // and a later switch to MM_ANISOTROPIC starts from them.
            s.wExt = s.vExt = {1, 1};
            break;
        case MM_LOMETRIC:
        // MM_ISOTROPIC starts out as MM_LOMETRIC; SetExt can change the extents afterwards.
        case MM_ISOTROPIC:
            metric(10);
            break;
        case MM_HIMETRIC:
            metric(100);
            break;
        case MM_LOENGLISH:
            // Units of a hundredth of an inch, so 100 of them per 25.4 mm. The two modes below
            // follow the same pattern with 1000 and 1440 to the inch.
            metric(100 / 25.4);
            break;
        case MM_HIENGLISH:
            metric(1000 / 25.4);
            break;
        case MM_TWIPS:
            metric(1440 / 25.4);
            break;
        // Keeps the extents of the mode before, so coming from MM_TEXT the scale is still one to
        // one.
        case MM_ANISOTROPIC:
            break;
    }
    s.mapMode = mode;
    return prev;
}

ZEL_API int WINAPI GetMapMode(HDC hdc) {
    auto dc = CheckDC(hdc);
    return dc ? dc->s.mapMode : 0;
}

// Defines setter, getter and offset function for one origin. The setter records y before x, the
// parameter order of the metafile record. The old origin is handed out before the change, and the
// pointer for it may be null except in the getter.
#define ORG_FUNCS(SetName, GetName, OffsetName, field, metaFunc)          \
    ZEL_API BOOL WINAPI SetName(HDC hdc, int x, int y, LPPOINT lppt) {    \
        auto dc = CheckDC(hdc);                                           \
        if (!dc) return FALSE;                                            \
        if (dc->kind == DC::Kind::Meta) MetaRecord(*dc, metaFunc, {y, x}); \
        if (lppt) *lppt = dc->s.field;                                    \
        dc->s.field = {x, y};                                             \
        return TRUE;                                                      \
    }                                                                     \
    ZEL_API BOOL WINAPI GetName(HDC hdc, LPPOINT lppt) {                  \
        auto dc = CheckDC(hdc);                                           \
        if (!dc || !lppt) return FALSE;                                   \
        *lppt = dc->s.field;                                              \
        return TRUE;                                                      \
    }                                                                     \
    ZEL_API BOOL WINAPI OffsetName(HDC hdc, int x, int y, LPPOINT lppt) { \
        auto dc = CheckDC(hdc);                                           \
        if (!dc) return FALSE;                                            \
        if (lppt) *lppt = dc->s.field;                                    \
        dc->s.field.x += x;                                               \
        dc->s.field.y += y;                                               \
        return TRUE;                                                      \
    }

ORG_FUNCS(SetWindowOrgEx, GetWindowOrgEx, OffsetWindowOrgEx, wOrg, kMetaSetWindowOrg)
ORG_FUNCS(SetViewportOrgEx, GetViewportOrgEx, OffsetViewportOrgEx, vOrg, kMetaSetViewportOrg)

static BOOL SetExt(HDC hdc, int x, int y, LPSIZE old, bool window) {
    auto dc = CheckDC(hdc);
    if (!dc) return FALSE;
    // A metafile keeps the extent for the DC it is played into, whatever the mode here.
    if (dc->kind == DC::Kind::Meta && x != 0 && y != 0)
        MetaRecord(*dc, window ? kMetaSetWindowExt : kMetaSetViewportExt, {y, x});
    SIZE& ext = window ? dc->s.wExt : dc->s.vExt;
    // The old extent is reported even if the mode then ignores the new one or a zero is refused.
    if (old) *old = ext;
    // Only the two scalable modes let the extents be chosen.
    if (dc->s.mapMode != MM_ISOTROPIC && dc->s.mapMode != MM_ANISOTROPIC) return TRUE;
    // The extents are divisors: LtoD divides by the window extent and DtoL by the viewport extent.
    if (x == 0 || y == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ext = {x, y};
    // The viewport is what gets adjusted, even if the window extent was set. With both at 100x100,
    // a window extent of 200x100 turns the viewport into 100x50. As it is reduced and not enlarged
    // again, set the window extent before the viewport extent.
    if (dc->s.mapMode == MM_ISOTROPIC) FixIsotropic(dc->s);
    return TRUE;
}

ZEL_API BOOL WINAPI SetWindowExtEx(HDC hdc, int x, int y, LPSIZE lpsz) {
    return SetExt(hdc, x, y, lpsz, true);
}

ZEL_API BOOL WINAPI SetViewportExtEx(HDC hdc, int x, int y, LPSIZE lpsz) {
    return SetExt(hdc, x, y, lpsz, false);
}

ZEL_API BOOL WINAPI GetWindowExtEx(HDC hdc, LPSIZE lpsz) {
    auto dc = CheckDC(hdc);
    if (!dc || !lpsz) return FALSE;
    *lpsz = dc->s.wExt;
    return TRUE;
}

ZEL_API BOOL WINAPI GetViewportExtEx(HDC hdc, LPSIZE lpsz) {
    auto dc = CheckDC(hdc);
    if (!dc || !lpsz) return FALSE;
    *lpsz = dc->s.vExt;
    return TRUE;
}

// Multiplies an extent by xn/xd and yn/yd and leaves storing, recording and the isotropic
// adjustment to SetExt. In the fixed modes it reports the old extent and succeeds without a
// change.
static BOOL ScaleExt(HDC hdc, int xn, int xd, int yn, int yd, LPSIZE old, bool window) {
    auto dc = CheckDC(hdc);
    if (!dc) return FALSE;
    SIZE ext = window ? dc->s.wExt : dc->s.vExt;
    // Handed out here, which is why SetExt gets a null pointer for it below.
    if (old) *old = ext;
    if (dc->s.mapMode != MM_ISOTROPIC && dc->s.mapMode != MM_ANISOTROPIC) return TRUE;
    if (xd == 0 || yd == 0) return FALSE;
    // Multiplying first keeps precision, and the integer division drops the fraction: 1024 * 1 / 3
    // gives 341. A result of zero, such as 1 * 1 / 2, is refused by SetExt.
    return SetExt(hdc, ext.cx * xn / xd, ext.cy * yn / yd, nullptr, window);
}

ZEL_API BOOL WINAPI ScaleViewportExtEx(HDC hdc, int xn, int xd, int yn, int yd, LPSIZE lpsz) {
    return ScaleExt(hdc, xn, xd, yn, yd, lpsz, false);
}

ZEL_API BOOL WINAPI ScaleWindowExtEx(HDC hdc, int xn, int xd, int yn, int yd, LPSIZE lpsz) {
    return ScaleExt(hdc, xn, xd, yn, yd, lpsz, true);
}

ZEL_API BOOL WINAPI LPtoDP(HDC hdc, LPPOINT lppt, int c) {
    auto dc = CheckDC(hdc);
    // A null array is accepted when there are no points to convert; a zero or negative count
    // succeeds without touching anything.
    if (!dc || (c > 0 && !lppt)) return FALSE;
    // Each point is replaced in place. The results are device coordinates, so the DC's origin on
    // the surface is not included.
    for (int i = 0; i < c; ++i) lppt[i] = dc->LtoD(lppt[i].x, lppt[i].y);
    return TRUE;
}

ZEL_API BOOL WINAPI DPtoLP(HDC hdc, LPPOINT lppt, int c) {
    auto dc = CheckDC(hdc);
    if (!dc || (c > 0 && !lppt)) return FALSE;
    // Uses the same rounding as DtoL, so points sent through LPtoDP and back may differ slightly
    // in a scaled mode.
    for (int i = 0; i < c; ++i) lppt[i] = dc->DtoL(lppt[i].x, lppt[i].y);
    return TRUE;
}

}  // extern "C"
