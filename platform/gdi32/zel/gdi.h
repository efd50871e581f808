// The C++ interface of gdi32 for the window system and for tests: screen and window
// surfaces, DCs drawing on a surface at an origin through a visible region, snapshots and a
// count of live GDI objects.
#pragma once
#include <windows.h>

#include <memory>
#include <string>

#include "zel/region.h"
#include "zel/surface.h"

namespace zel::gdi {

// The screen: a 32-bit surface that CreateDC("DISPLAY") draws on. Tests may resize it (and
// choose its depth for GetDeviceCaps) before creating DCs.
ZEL_API std::shared_ptr<Surface> Screen();
ZEL_API void SetScreenSize(int width, int height, int bitsPerPixel = 32);

// A new 32-bit colour surface, e.g. a window's backing store.
ZEL_API std::shared_ptr<Surface> CreateSurface(int width, int height);

// A DC that draws on surface, with device point (0,0) at origin in surface pixels and
// drawing limited to visible (in device coordinates, i.e. relative to origin). It behaves as
// a display DC (OBJ_DC). Delete it with DeleteDC.
ZEL_API HDC CreateSurfaceDC(std::shared_ptr<Surface> surface, POINT origin, const Region& visible);
// Moves a surface DC or changes its visible region (when its window moves or is covered);
// the application's own clip region is kept.
ZEL_API BOOL SetSurfaceDCVisible(HDC hdc, POINT origin, const Region& visible);
// Resets a DC to its initial state (as GetDC hands out a clean DC).
ZEL_API BOOL ResetDCState(HDC hdc);
// The surface that a DC draws on (a memory DC's selected bitmap, a window's surface).
ZEL_API std::shared_ptr<Surface> SurfaceOf(HDC hdc);
// The region behind a region handle (null when the handle is not a region).
ZEL_API const Region* RegionOf(HRGN hrgn);
ZEL_API BOOL SetRegion(HRGN hrgn, const Region& region);

// For the text module: the description of a font handle, and painting a rendered glyph
// mask (one byte of coverage per pixel, row after row `pitch` bytes apart) with its top-left
// at logical point (x, y) in the given colour, through the DC's mapping origin and clip.
// Coverage of 128 and above takes the colour.
ZEL_API BOOL FontOf(HGDIOBJ hfont, LOGFONTW* lf);
ZEL_API BOOL PaintMask(HDC hdc, int x, int y, const uint8_t* mask, int width, int height, int pitch,
                       COLORREF color);

// The system region of a DC (what its window shows), in surface pixels.
ZEL_API Region SystemRegion(HDC hdc);

// Makes an object a stock object (or an ordinary one again): DeleteObject then succeeds
// without deleting it and LiveObjectCount leaves it out. For the objects the system keeps
// for the life of the process, like user32's system-colour brushes. FALSE for a bad handle.
ZEL_API BOOL MarkStockObject(HGDIOBJ handle, BOOL stock = TRUE);

// Live (non-stock) GDI objects of every kind, for leak tests.
ZEL_API size_t LiveObjectCount();

// Whether drawing may use the processor's 512-bit masked stores where it has them (the
// default). Tests turn them off to check the plain loops give the same pixels.
ZEL_API void AllowWideStores(bool allow);

// Writes what a DC draws on (or rc of it, in device coordinates) as a PNG file.
ZEL_API BOOL SnapshotDC(HDC hdc, const RECT* rc, const std::string& hostPath);

// The window system resolves FillRect's (COLOR_x + 1) brushes and DrawEdge's system
// colours through these; until it installs them the classic defaults are used.
using SysColorBrushResolver = HBRUSH (*)(int colorIndex);
using SysColorResolver = COLORREF (*)(int colorIndex);
ZEL_API void SetSysColorResolvers(SysColorBrushResolver brushes, SysColorResolver colors);

}  // namespace zel::gdi
