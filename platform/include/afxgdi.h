// The framework's geometry and drawing classes: points, sizes and rectangles, GDI objects
// and device contexts. Objects made for handles the program did not create through them are
// temporary and go away when the application is next idle.
#pragma once
#include <afx.h>

// Wraps the Win32 geometry structures and GDI handles in thin classes whose methods largely
// forward to the API function of the same name. The geometry classes add functions but no data to
// SIZE, POINT and RECT, so they can be passed wherever the API expects those. A GDI object holds
// one handle, which the creating methods pass to Attach. A device context draws through one
// handle, keeps a second for attributes, and returns the previously selected object so that the
// caller can put it back. The window contexts at the end tie a context to one window for the
// lifetime of the C++ object.
class CSize : public tagSIZE {
  public:
    CSize() { cx = cy = 0; }
    CSize(int x, int y) { cx = x, cy = y; }
    CSize(SIZE s) { cx = s.cx, cy = s.cy; }
    CSize(POINT p) { cx = p.x, cy = p.y; }
    // Unpacks two signed 16-bit values, cx from the low word and cy from the high one. The casts
    // to short keep the sign: 0xFFFE0005 gives cx 5 and cy -2, not 65534.
    explicit CSize(DWORD d) { cx = static_cast<short>(LOWORD(d)), cy = static_cast<short>(HIWORD(d)); }
    bool operator==(SIZE s) const { return cx == s.cx && cy == s.cy; }
    bool operator!=(SIZE s) const { return !(*this == s); }
    void operator+=(SIZE s) { cx += s.cx, cy += s.cy; }
    void operator-=(SIZE s) { cx -= s.cx, cy -= s.cy; }
    CSize operator+(SIZE s) const { return CSize(cx + s.cx, cy + s.cy); }
    CSize operator-(SIZE s) const { return CSize(cx - s.cx, cy - s.cy); }
    CSize operator-() const { return CSize(-cx, -cy); }
};

class CPoint : public tagPOINT {
  public:
    CPoint() { x = y = 0; }
    CPoint(int ix, int iy) { x = ix, y = iy; }
    CPoint(POINT p) { x = p.x, y = p.y; }
    CPoint(SIZE s) { x = s.cx, y = s.cy; }
    // Meant for the packed position in a mouse message, which is negative on a monitor to the left
    // of or above the main one. 0x0064FFF6 gives x -10 and y 100; without the casts to short, x
    // would be 65526.
    explicit CPoint(LPARAM l) { x = static_cast<short>(LOWORD(l)), y = static_cast<short>(HIWORD(l)); }
    void Offset(int dx, int dy) { x += dx, y += dy; }
    void Offset(POINT p) { Offset(p.x, p.y); }
    void Offset(SIZE s) { Offset(s.cx, s.cy); }
    bool operator==(POINT p) const { return x == p.x && y == p.y; }
    bool operator!=(POINT p) const { return !(*this == p); }
    void operator+=(SIZE s) { x += s.cx, y += s.cy; }
    void operator-=(SIZE s) { x -= s.cx, y -= s.cy; }
    void operator+=(POINT p) { x += p.x, y += p.y; }
    void operator-=(POINT p) { x -= p.x, y -= p.y; }
    CPoint operator+(SIZE s) const { return CPoint(x + s.cx, y + s.cy); }
    CPoint operator-(SIZE s) const { return CPoint(x - s.cx, y - s.cy); }
    CPoint operator+(POINT p) const { return CPoint(x + p.x, y + p.y); }
    // The distance between two points is a size, while taking a size from a point gives another
    // point. (10,20) minus the point (4,5) is the size 6 by 15.
    CSize operator-(POINT p) const { return CSize(x - p.x, y - p.y); }
    CPoint operator-() const { return CPoint(-x, -y); }
};

class CRect : public tagRECT {
  public:
    CRect() { left = top = right = bottom = 0; }
    CRect(int l, int t, int r, int b) { left = l, top = t, right = r, bottom = b; }
    CRect(const RECT& r) { CopyRect(&r); }
    CRect(const RECT* r) { CopyRect(r); }
    // The right and bottom edges lie just past the area, so they are plain sums. Point (10,20)
    // with size 30 by 40 gives 10,20,40,60.
    CRect(POINT p, SIZE s) { left = p.x, top = p.y, right = p.x + s.cx, bottom = p.y + s.cy; }
    CRect(POINT tl, POINT br) { left = tl.x, top = tl.y, right = br.x, bottom = br.y; }
    // Negative when the edges are reversed; call NormalizeRect first where that can happen.
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    CSize Size() const { return CSize(Width(), Height()); }
    // RECT stores left, top, right, bottom in the order of two POINTs, and CPoint adds no data, so
    // the first half can be viewed as a point. The result is a live reference: writing to it moves
    // the rectangle's corner. A data member or virtual function in CPoint would break this.
    CPoint& TopLeft() { return *reinterpret_cast<CPoint*>(this); }
    // Stepping on by one CPoint skips left and top and lands on right and bottom.
    CPoint& BottomRight() { return *(reinterpret_cast<CPoint*>(this) + 1); }
    const CPoint& TopLeft() const { return *reinterpret_cast<const CPoint*>(this); }
    const CPoint& BottomRight() const { return *(reinterpret_cast<const CPoint*>(this) + 1); }
    // Integer division rounds towards zero, so edges 0 and 3 give 1, and edges -3 and 0 give -1.
    CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }
    // Lets a CRect be passed without & where the API takes a RECT pointer. The pointer leads to
    // this object, so the API writes straight into it.
    operator LPRECT() { return this; }
    operator LPCRECT() const { return this; }
    BOOL IsRectEmpty() const { return ::IsRectEmpty(this); }
    // Stricter than IsRectEmpty, which is true whenever width or height is zero or negative.
    // 5,5,5,9 is empty but not null.
    BOOL IsRectNull() const { return left == 0 && right == 0 && top == 0 && bottom == 0; }
    // The left and top edges count as inside, the right and bottom ones do not: in 0,0,10,10 the
    // point (0,0) is a hit and (10,10) is not. A rectangle with reversed edges contains no point.
    BOOL PtInRect(POINT p) const { return ::PtInRect(this, p); }
    void SetRect(int l, int t, int r, int b) { ::SetRect(this, l, t, r, b); }
    void SetRectEmpty() { ::SetRectEmpty(this); }
    void CopyRect(LPCRECT r) { ::CopyRect(this, r); }
    BOOL EqualRect(LPCRECT r) const { return ::EqualRect(this, r); }
    // Moves both opposite edges outwards, so the width grows by twice x and the height by twice y.
    void InflateRect(int x, int y) { ::InflateRect(this, x, y); }
    void InflateRect(SIZE s) { InflateRect(s.cx, s.cy); }
    // Moves each edge by its own amount. Positive values grow the rectangle, also for left and
    // top, which is why those two are subtracted.
    void InflateRect(int l, int t, int r, int b) { left -= l, top -= t, right += r, bottom += b; }
    void DeflateRect(int x, int y) { ::InflateRect(this, -x, -y); }
    void DeflateRect(SIZE s) { DeflateRect(s.cx, s.cy); }
    void DeflateRect(int l, int t, int r, int b) { left += l, top += t, right -= r, bottom -= b; }
    void OffsetRect(int x, int y) { ::OffsetRect(this, x, y); }
    void OffsetRect(POINT p) { OffsetRect(p.x, p.y); }
    void OffsetRect(SIZE s) { OffsetRect(s.cx, s.cy); }
    // Puts reversed edges in order, as after a drag up and to the left: 50,40,10,5 becomes
    // 10,5,50,40. Hit tests and intersections need the ordered form.
    void NormalizeRect() {
        if (left > right) std::swap(left, right);
        if (top > bottom) std::swap(top, bottom);
    }
    // Stores the overlap in this object and not in the arguments. Without an overlap the result is
    // false and this rectangle becomes empty.
    BOOL IntersectRect(LPCRECT a, LPCRECT b) { return ::IntersectRect(this, a, b); }
    BOOL UnionRect(LPCRECT a, LPCRECT b) { return ::UnionRect(this, a, b); }
    // Trims a only where b covers its full width or full height, since the remainder must itself
    // be a rectangle. In other cases the result is a unchanged.
    BOOL SubtractRect(LPCRECT a, LPCRECT b) { return ::SubtractRect(this, a, b); }
    void operator=(const RECT& r) { CopyRect(&r); }
    bool operator==(const RECT& r) const { return ::EqualRect(this, &r); }
    bool operator!=(const RECT& r) const { return !::EqualRect(this, &r); }
    void operator+=(POINT p) { OffsetRect(p); }
    void operator-=(POINT p) { OffsetRect(-p.x, -p.y); }
    void operator&=(const RECT& r) { ::IntersectRect(this, this, &r); }
    void operator|=(const RECT& r) { ::UnionRect(this, this, &r); }
    CRect operator+(POINT p) const {
        CRect r(*this);
        r.OffsetRect(p);
        return r;
    }
    // Leaves both operands alone and returns an empty rectangle when they do not meet.
    CRect operator&(const RECT& o) const {
        CRect r;
        ::IntersectRect(&r, this, &o);
        return r;
    }
    CRect operator|(const RECT& o) const {
        CRect r;
        ::UnionRect(&r, this, &o);
        return r;
    }
};

// ---- GDI objects ----

class AFX_API CGdiObject : public CObject {
    DECLARE_DYNCREATE(CGdiObject)
  public:
    CGdiObject() = default;
    ~CGdiObject() override;
    HGDIOBJ m_hObject = nullptr;
    operator HGDIOBJ() const { return m_hObject; }
    HGDIOBJ GetSafeHandle() const { return m_hObject; }

    // The result may be one of the temporary objects cleared at idle time, so use it at once and
    // do not store it in a member.
    static CGdiObject* PASCAL FromHandle(HGDIOBJ h);
    static void PASCAL DeleteTempMap();
    // The creating methods return this answer as their own, and the constructors of CPen and
    // CBrush throw when it is false. A null handle from a failed GDI call therefore has to be
    // refused here.
    BOOL Attach(HGDIOBJ h);
    // Passes the handle back to the caller, who is then responsible for deleting it.
    HGDIOBJ Detach();
    BOOL DeleteObject();
    // Uses the narrow API in every build. For a font the buffer must therefore be a LOGFONTA;
    // CFont's GetLogFont covers the wide form.
    int GetObject(int size, void* buffer) const { return ::GetObjectA(m_hObject, size, buffer); }
    UINT GetObjectType() const { return ::GetObjectType(m_hObject); }
    // A stock object belongs to the system and DeleteObject leaves it in place, so it can go
    // through Attach like a created one.
    BOOL CreateStockObject(int index) { return Attach(::GetStockObject(index)); }
    BOOL UnrealizeObject() { return TRUE; }
};

class AFX_API CPen : public CGdiObject {
    DECLARE_DYNAMIC(CPen)
  public:
    CPen() = default;
    // A constructor has no return value to report failure with, so it throws. To test for failure
    // instead, use the default constructor followed by CreatePen.
    CPen(int style, int width, COLORREF color) {
        if (!Attach(::CreatePen(style, width, color))) AfxThrowResourceException();
    }
    // The cast checks nothing, so the handle must be known to be a pen. The same holds for the
    // FromHandle of the other object classes.
    static CPen* PASCAL FromHandle(HPEN h) { return static_cast<CPen*>(CGdiObject::FromHandle(h)); }
    operator HPEN() const { return static_cast<HPEN>(GetSafeHandle()); }
    // The :: is needed here and in the similar methods below: without it the name would find this
    // member again and the call would recurse without end.
    BOOL CreatePen(int style, int width, COLORREF color) { return Attach(::CreatePen(style, width, color)); }
    BOOL CreatePenIndirect(LPLOGPEN lp) { return Attach(::CreatePenIndirect(lp)); }
};

class AFX_API CBrush : public CGdiObject {
    DECLARE_DYNAMIC(CBrush)
  public:
    CBrush() = default;
    // Explicit, so that a plain number or colour is not silently turned into a brush when passed
    // to a function that takes one.
    explicit CBrush(COLORREF color) {
        if (!Attach(::CreateSolidBrush(color))) AfxThrowResourceException();
    }
    CBrush(int hatch, COLORREF color) {
        if (!Attach(::CreateHatchBrush(hatch, color))) AfxThrowResourceException();
    }
    static CBrush* PASCAL FromHandle(HBRUSH h) { return static_cast<CBrush*>(CGdiObject::FromHandle(h)); }
    operator HBRUSH() const { return static_cast<HBRUSH>(GetSafeHandle()); }
    BOOL CreateSolidBrush(COLORREF color) { return Attach(::CreateSolidBrush(color)); }
    BOOL CreateHatchBrush(int hatch, COLORREF color) { return Attach(::CreateHatchBrush(hatch, color)); }
    BOOL CreateBrushIndirect(const LOGBRUSH* lb) { return Attach(::CreateBrushIndirect(lb)); }
    // Naming the class in the parameter declares it ahead of its definition further down. The body
    // has to be elsewhere because CBitmap's members are not yet known at this point.
    BOOL CreatePatternBrush(class CBitmap* bitmap);
    // Creates nothing: the handle is the system's shared brush for that colour index.
    BOOL CreateSysColorBrush(int index) { return Attach(::GetSysColorBrush(index)); }
};

class AFX_API CFont : public CGdiObject {
    DECLARE_DYNAMIC(CFont)
  public:
    static CFont* PASCAL FromHandle(HFONT h) { return static_cast<CFont*>(CGdiObject::FromHandle(h)); }
    operator HFONT() const { return static_cast<HFONT>(GetSafeHandle()); }
    BOOL CreateFontIndirect(const LOGFONTA* lf) { return Attach(::CreateFontIndirectA(lf)); }
    BOOL CreateFontIndirect(const LOGFONTW* lf) { return Attach(::CreateFontIndirectW(lf)); }
    BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                    BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision,
                    BYTE quality, BYTE pitchAndFamily, LPCSTR face) {
        return Attach(::CreateFontA(height, width, escapement, orientation, weight, italic, underline, strikeOut,
                                    charSet, outPrecision, clipPrecision, quality, pitchAndFamily, face));
    }
    // The size is in tenths of a point, so 120 means 12 point. Turning points into a height needs
    // a device resolution, which is what the optional context supplies.
    BOOL CreatePointFont(int pointSize10, LPCSTR face, class CDC* dc = nullptr);
    // The structure, its size and the API function must all be of the same width, so the type of
    // the argument picks the matching set. The result is the number of bytes copied, 0 on failure.
    int GetLogFont(LOGFONTA* lf) { return ::GetObjectA(m_hObject, sizeof(LOGFONTA), lf); }
    int GetLogFont(LOGFONTW* lf) { return ::GetObjectW(m_hObject, sizeof(LOGFONTW), lf); }
};

class AFX_API CBitmap : public CGdiObject {
    DECLARE_DYNAMIC(CBitmap)
  public:
    static CBitmap* PASCAL FromHandle(HBITMAP h) { return static_cast<CBitmap*>(CGdiObject::FromHandle(h)); }
    operator HBITMAP() const { return static_cast<HBITMAP>(GetSafeHandle()); }
    // From the current resource module.
    BOOL LoadBitmap(LPCSTR name) { return Attach(::LoadBitmapA(AfxGetResourceHandle(), name)); }
    BOOL LoadBitmap(LPCWSTR name) { return Attach(::LoadBitmapW(AfxGetResourceHandle(), name)); }
    // Packs the number into a pointer that the API recognises as a resource id and not as text.
    // Just the low 16 bits can be used for the id.
    BOOL LoadBitmap(UINT id) { return LoadBitmap(MAKEINTRESOURCEA(id)); }
    // A null module makes Windows look among its own predefined bitmaps instead of the program's
    // resources.
    BOOL LoadOEMBitmap(UINT id) { return Attach(::LoadBitmapA(nullptr, MAKEINTRESOURCEA(id))); }
    // With null data the bitmap is created with undefined contents, so draw on it before showing
    // it.
    BOOL CreateBitmap(int w, int h, UINT planes, UINT bits, const void* data) {
        return Attach(::CreateBitmap(w, h, planes, bits, data));
    }
    BOOL CreateBitmapIndirect(LPBITMAP bm) { return Attach(::CreateBitmapIndirect(bm)); }
    BOOL CreateCompatibleBitmap(class CDC* dc, int w, int h);
    int GetBitmap(BITMAP* bm) { return ::GetObjectA(m_hObject, sizeof(BITMAP), bm); }
    DWORD SetBitmapBits(DWORD count, const void* bits) { return ::SetBitmapBits(static_cast<HBITMAP>(m_hObject), count, bits); }
    DWORD GetBitmapBits(DWORD count, void* bits) const { return ::GetBitmapBits(static_cast<HBITMAP>(m_hObject), count, bits); }
};

class AFX_API CPalette : public CGdiObject {
    DECLARE_DYNAMIC(CPalette)
  public:
    static CPalette* PASCAL FromHandle(HPALETTE h) { return static_cast<CPalette*>(CGdiObject::FromHandle(h)); }
    operator HPALETTE() const { return static_cast<HPALETTE>(GetSafeHandle()); }
    BOOL CreatePalette(LPLOGPALETTE lp) { return Attach(::CreatePalette(lp)); }
    BOOL CreateHalftonePalette(class CDC* dc);
    UINT GetPaletteEntries(UINT start, UINT n, LPPALETTEENTRY e) const {
        return ::GetPaletteEntries(static_cast<HPALETTE>(m_hObject), start, n, e);
    }
    UINT SetPaletteEntries(UINT start, UINT n, LPPALETTEENTRY e) {
        return ::SetPaletteEntries(static_cast<HPALETTE>(m_hObject), start, n, e);
    }
    int GetEntryCount() {
        // For a palette the API writes just a 16-bit entry count, hence a WORD and its size.
        // Starting from 0 gives the answer 0 when the call fails.
        WORD n = 0;
        ::GetObjectA(m_hObject, sizeof n, &n);
        return n;
    }
};

class AFX_API CRgn : public CGdiObject {
    DECLARE_DYNAMIC(CRgn)
  public:
    static CRgn* PASCAL FromHandle(HRGN h) { return static_cast<CRgn*>(CGdiObject::FromHandle(h)); }
    operator HRGN() const { return static_cast<HRGN>(GetSafeHandle()); }
    BOOL CreateRectRgn(int l, int t, int r, int b) { return Attach(::CreateRectRgn(l, t, r, b)); }
    BOOL CreateRectRgnIndirect(LPCRECT r) { return Attach(::CreateRectRgnIndirect(r)); }
    BOOL CreateEllipticRgn(int l, int t, int r, int b) { return Attach(::CreateEllipticRgn(l, t, r, b)); }
    BOOL CreatePolygonRgn(LPPOINT p, int n, int mode) { return Attach(::CreatePolygonRgn(p, n, mode)); }
    // GDI replaces the contents of an existing region, so this object must already hold one, for
    // example an empty CreateRectRgn(0, 0, 0, 0). The second source may be null for RGN_COPY,
    // which does not read it. The result tells the kind of region, with 0 for an error.
    int CombineRgn(CRgn* a, CRgn* b, int mode) {
        return ::CombineRgn(static_cast<HRGN>(m_hObject), a ? HRGN(*a) : nullptr, b ? HRGN(*b) : nullptr, mode);
    }
    int OffsetRgn(int x, int y) { return ::OffsetRgn(static_cast<HRGN>(m_hObject), x, y); }
    BOOL PtInRegion(int x, int y) const { return ::PtInRegion(static_cast<HRGN>(m_hObject), x, y); }
    void SetRectRgn(int l, int t, int r, int b) { ::SetRectRgn(static_cast<HRGN>(m_hObject), l, t, r, b); }
    int GetRgnBox(LPRECT r) const { return ::GetRgnBox(static_cast<HRGN>(m_hObject), r); }
};

// ---- Device contexts ----

class CWnd;

class AFX_API CDC : public CObject {
    DECLARE_DYNCREATE(CDC)
  public:
    CDC() = default;
    ~CDC() override;
    HDC m_hDC = nullptr;
    // A separate handle for asking about the device, which can be null while m_hDC is set. The
    // HIMETRIC conversions below use it; the other inline queries in this class ask m_hDC.
    HDC m_hAttribDC = nullptr;
    operator HDC() const { return m_hDC; }
    HDC GetSafeHdc() const { return m_hDC; }

    static CDC* PASCAL FromHandle(HDC h);
    static void PASCAL DeleteTempMap();
    BOOL Attach(HDC h);
    HDC Detach();
    // A null argument gives a memory context that matches the screen. A new one holds a bitmap of
    // a single monochrome pixel, so select a real bitmap before drawing.
    BOOL CreateCompatibleDC(CDC* dc) { return Attach(::CreateCompatibleDC(dc ? dc->m_hDC : nullptr)); }
    BOOL DeleteDC();
    CWnd* GetWindow() const;

    int SaveDC() { return ::SaveDC(m_hDC); }
    // Takes the number that SaveDC returned, or -1 for the latest save. Restoring an older level
    // also discards the ones saved after it.
    BOOL RestoreDC(int saved) { return ::RestoreDC(m_hDC, saved); }
    int GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hDC, index); }

    // GDI returns the previous object of the same kind, which justifies the cast here and in the
    // three overloads below. Keep the result and select it again before the new pen is deleted,
    // because an object must not be deleted while a context uses it.
    CPen* SelectObject(CPen* pen) { return static_cast<CPen*>(Select(pen)); }
    CBrush* SelectObject(CBrush* brush) { return static_cast<CBrush*>(Select(brush)); }
    CFont* SelectObject(CFont* font) { return static_cast<CFont*>(Select(font)); }
    CBitmap* SelectObject(CBitmap* bitmap) { return static_cast<CBitmap*>(Select(bitmap)); }
    // For a region GDI returns a code for its shape and not the old object, so the handle-typed
    // result is turned into a number. GDI clips by a copy, so the region may be deleted
    // afterwards. Unlike the other overloads this one needs a non-null argument.
    int SelectObject(CRgn* rgn) { return static_cast<int>(reinterpret_cast<INT_PTR>(::SelectObject(m_hDC, rgn->m_hObject))); }
    // Returns the base type, since the kind of object replaced depends on the index.
    CGdiObject* SelectStockObject(int index) { return CGdiObject::FromHandle(::SelectObject(m_hDC, ::GetStockObject(index))); }
    // Palettes have an API call of their own and cannot go through SelectObject. The new colours
    // take effect with RealizePalette.
    CPalette* SelectPalette(CPalette* pal, BOOL background) {
        return CPalette::FromHandle(::SelectPalette(m_hDC, pal ? HPALETTE(*pal) : nullptr, background));
    }
    UINT RealizePalette() { return ::RealizePalette(m_hDC); }

    COLORREF SetTextColor(COLORREF c) { return ::SetTextColor(m_hDC, c); }
    COLORREF GetTextColor() const { return ::GetTextColor(m_hDC); }
    COLORREF SetBkColor(COLORREF c) { return ::SetBkColor(m_hDC, c); }
    COLORREF GetBkColor() const { return ::GetBkColor(m_hDC); }
    int SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
    int SetROP2(int mode) { return ::SetROP2(m_hDC, mode); }
    int SetMapMode(int mode) { return ::SetMapMode(m_hDC, mode); }
    UINT SetTextAlign(UINT flags) { return ::SetTextAlign(m_hDC, flags); }
    // Returns the previous origin so that the caller can restore it. The zeroed point makes a
    // failed call return 0,0 instead of random values, a pattern repeated in the methods below.
    CPoint SetViewportOrg(int x, int y) {
        POINT p{};
        ::SetViewportOrgEx(m_hDC, x, y, &p);
        return p;
    }
    CPoint SetWindowOrg(int x, int y) {
        POINT p{};
        ::SetWindowOrgEx(m_hDC, x, y, &p);
        return p;
    }
    // Extents take effect in the MM_ISOTROPIC and MM_ANISOTROPIC map modes; the fixed modes ignore
    // them. For MM_ISOTROPIC set the window extent before the viewport extent, as GDI adjusts the
    // latter to keep the scales equal.
    CSize SetWindowExt(int cx, int cy) {
        SIZE s{};
        ::SetWindowExtEx(m_hDC, cx, cy, &s);
        return s;
    }
    CSize SetViewportExt(int cx, int cy) {
        SIZE s{};
        ::SetViewportExtEx(m_hDC, cx, cy, &s);
        return s;
    }
    int GetMapMode() const { return ::GetMapMode(m_hDC); }
    // HIMETRIC (0.01 mm) to device pixels at the resolution of the attribute DC (the screen's
    // when there is none, as for a metafile), and on to logical units of a mapped DC.
    void HIMETRICtoDP(LPSIZE s) const {
        // Borrows the screen's context when there is no attribute handle.
        HDC ref = m_hAttribDC ? m_hAttribDC : ::GetDC(nullptr);
        int dx = ::GetDeviceCaps(ref, LOGPIXELSX), dy = ::GetDeviceCaps(ref, LOGPIXELSY);
        // Releases just the borrowed context, so this test must match the one above. It comes
        // after the resolution has been read, while the handle was still valid.
        if (!m_hAttribDC) ::ReleaseDC(nullptr, ref);
        // An inch is 2540 units of 0.01 mm. MulDiv rounds and avoids overflow in the product: at
        // 96 dots per inch, 1000 units give 37.8 and so 38 pixels.
        s->cx = ::MulDiv(s->cx, dx, 2540);
        s->cy = ::MulDiv(s->cy, dy, 2540);
    }
    void HIMETRICtoLP(LPSIZE s) const {
        HIMETRICtoDP(s);
        // In MM_TEXT one logical unit is one pixel, so the pixel size is already the answer. The
        // same size is left in place when there is no attribute handle to ask for a mapping.
        if (m_hAttribDC && ::GetMapMode(m_hAttribDC) != MM_TEXT) {
            // A size has no position, but DPtoLP converts points and applies the origins.
            // Converting both ends and subtracting cancels the offset: with a viewport origin of
            // 10 and two pixels to a unit, 0 and 100 become -5 and 45, which gives 50.
            POINT p[2] = {{0, 0}, {s->cx, s->cy}};
            ::DPtoLP(m_hAttribDC, p, 2);
            s->cx = p[1].x - p[0].x;
            s->cy = p[1].y - p[0].y;
        }
    }
    CPoint GetViewportOrg() const {
        POINT p{};
        ::GetViewportOrgEx(m_hDC, &p);
        return p;
    }
    CPoint SetBrushOrg(int x, int y) {
        POINT p{};
        ::SetBrushOrgEx(m_hDC, x, y, &p);
        return p;
    }
    void LPtoDP(LPPOINT p, int n = 1) const { ::LPtoDP(m_hDC, p, n); }
    void DPtoLP(LPPOINT p, int n = 1) const { ::DPtoLP(m_hDC, p, n); }
    // Converts the rectangle as two points, its top left and bottom right corners. In a map mode
    // where y grows upwards the edges can come out reversed, so normalize before hit tests.
    void LPtoDP(LPRECT r) const { ::LPtoDP(m_hDC, reinterpret_cast<LPPOINT>(r), 2); }
    void DPtoLP(LPRECT r) const { ::DPtoLP(m_hDC, reinterpret_cast<LPPOINT>(r), 2); }

    // Draws nothing; it sets the start for the next LineTo and returns the previous position.
    CPoint MoveTo(int x, int y) {
        POINT p{};
        ::MoveToEx(m_hDC, x, y, &p);
        return p;
    }
    CPoint MoveTo(POINT p) { return MoveTo(p.x, p.y); }
    // Draws up to the end point but not the point itself, and then makes it the current position.
    // With a pen one pixel wide, a line from 0,0 to 5,0 covers x 0 to 4.
    BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
    BOOL LineTo(POINT p) { return LineTo(p.x, p.y); }
    // Leaves the figure open and unfilled, while Polygon joins the last point to the first and
    // fills with the current brush.
    BOOL Polyline(const POINT* p, int n) { return ::Polyline(m_hDC, p, n); }
    BOOL Polygon(const POINT* p, int n) { return ::Polygon(m_hDC, p, n); }
    // Outlines with the current pen and fills with the current brush; select a null brush for an
    // outline alone. The right and bottom edges are excluded.
    BOOL Rectangle(int l, int t, int r, int b) { return ::Rectangle(m_hDC, l, t, r, b); }
    BOOL Rectangle(LPCRECT r) { return Rectangle(r->left, r->top, r->right, r->bottom); }
    BOOL Ellipse(int l, int t, int r, int b) { return ::Ellipse(m_hDC, l, t, r, b); }
    BOOL Ellipse(LPCRECT r) { return Ellipse(r->left, r->top, r->right, r->bottom); }
    BOOL RoundRect(int l, int t, int r, int b, int w, int h) { return ::RoundRect(m_hDC, l, t, r, b, w, h); }
    COLORREF SetPixel(int x, int y, COLORREF c) { return ::SetPixel(m_hDC, x, y, c); }
    COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }
    void FillRect(LPCRECT r, CBrush* b) { ::FillRect(m_hDC, r, b ? HBRUSH(*b) : nullptr); }
    void FrameRect(LPCRECT r, CBrush* b) { ::FrameRect(m_hDC, r, b ? HBRUSH(*b) : nullptr); }
    void InvertRect(LPCRECT r) { ::InvertRect(m_hDC, r); }
    // Drawn by XOR, so a second call with the same rectangle removes it. Calls must come in pairs,
    // or a stray frame stays on the screen.
    void DrawFocusRect(LPCRECT r) { ::DrawFocusRect(m_hDC, r); }
    // Not const, because the BF_ADJUST flag makes GDI shrink the rectangle to the area inside the
    // edge.
    BOOL DrawEdge(LPRECT r, UINT edge, UINT flags) { return ::DrawEdge(m_hDC, r, edge, flags); }
    void FillSolidRect(LPCRECT r, COLORREF c) {
        // Fills without creating a brush: writing an empty text with ETO_OPAQUE paints the
        // rectangle in the background colour. That colour is part of the context's state, so the
        // old one is put back afterwards.
        COLORREF old = ::SetBkColor(m_hDC, c);
        ::ExtTextOutA(m_hDC, 0, 0, ETO_OPAQUE, r, nullptr, 0, nullptr);
        ::SetBkColor(m_hDC, old);
    }
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF c) {
        RECT r{x, y, x + cx, y + cy};
        FillSolidRect(&r, c);
    }
    void Draw3dRect(LPCRECT r, COLORREF topLeft, COLORREF bottomRight) {
        Draw3dRect(r->left, r->top, r->right - r->left, r->bottom - r->top, topLeft, bottomRight);
    }
    void Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight) {
        // Stops one pixel short, as does the left edge below, leaving the top right and bottom
        // left corners to the other colour.
        FillSolidRect(x, y, cx - 1, 1, topLeft);
        FillSolidRect(x, y, 1, cy - 1, topLeft);
        // The width of -1 reaches back from the outer edge: with x 10 and cx 20 the edges are 30
        // and 29, which means column 29, the last one inside. The bottom edge works in the same
        // way with its height.
        FillSolidRect(x + cx, y, -1, cy, bottomRight);
        FillSolidRect(x, y + cy, cx, -1, bottomRight);
    }
    BOOL PatBlt(int x, int y, int w, int h, DWORD rop) { return ::PatBlt(m_hDC, x, y, w, h, rop); }
    // The source may be null for operations that read none, such as BLACKNESS. Otherwise its
    // position is in the source context's own logical units.
    BOOL BitBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, DWORD rop) {
        return ::BitBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, sx, sy, rop);
    }
    BOOL StretchBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, int sw, int sh, DWORD rop) {
        return ::StretchBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, sx, sy, sw, sh, rop);
    }

    // The length counts characters without a terminator, so part of a longer string can be drawn.
    // The string overloads pass their stored length.
    BOOL TextOut(int x, int y, LPCSTR s, int n) { return ::TextOutA(m_hDC, x, y, s, n); }
    BOOL TextOut(int x, int y, LPCWSTR s, int n) { return ::TextOutW(m_hDC, x, y, s, n); }
    BOOL TextOut(int x, int y, const CStringA& s) { return TextOut(x, y, s.GetString(), s.GetLength()); }
    BOOL TextOut(int x, int y, const CStringW& s) { return TextOut(x, y, s.GetString(), s.GetLength()); }
    BOOL ExtTextOut(int x, int y, UINT options, LPCRECT r, LPCSTR s, UINT n, LPINT dx) {
        return ::ExtTextOutA(m_hDC, x, y, options, r, s, n, dx);
    }
    // A length of -1 means that the text ends with a zero. The rectangle is not const because
    // DT_CALCRECT writes the needed size into it and draws nothing.
    int DrawText(LPCSTR s, int n, LPRECT r, UINT format) { return ::DrawTextA(m_hDC, s, n, r, format); }
    int DrawText(LPCWSTR s, int n, LPRECT r, UINT format) { return ::DrawTextW(m_hDC, s, n, r, format); }
    int DrawText(const CStringA& s, LPRECT r, UINT format) { return DrawText(s.GetString(), s.GetLength(), r, format); }
    int DrawText(const CStringW& s, LPRECT r, UINT format) { return DrawText(s.GetString(), s.GetLength(), r, format); }
    // Measures one line in logical units with the font now selected, so select the font first. A
    // failed call gives a size of zero.
    CSize GetTextExtent(LPCSTR s, int n) const {
        SIZE sz{};
        ::GetTextExtentPoint32A(m_hDC, s, n, &sz);
        return sz;
    }
    CSize GetTextExtent(LPCWSTR s, int n) const {
        SIZE sz{};
        ::GetTextExtentPoint32W(m_hDC, s, n, &sz);
        return sz;
    }
    CSize GetTextExtent(const CStringA& s) const { return GetTextExtent(s.GetString(), s.GetLength()); }
    CSize GetTextExtent(const CStringW& s) const { return GetTextExtent(s.GetString(), s.GetLength()); }
    BOOL GetTextMetrics(LPTEXTMETRICA tm) const { return ::GetTextMetricsA(m_hDC, tm); }
    BOOL GetTextMetrics(LPTEXTMETRICW tm) const { return ::GetTextMetricsW(m_hDC, tm); }

    int GetClipBox(LPRECT r) const { return ::GetClipBox(m_hDC, r); }
    // Can only make the clip area smaller. To widen it again, restore a saved state or select a
    // new clip region.
    int IntersectClipRect(int l, int t, int r, int b) { return ::IntersectClipRect(m_hDC, l, t, r, b); }
    int IntersectClipRect(LPCRECT r) { return IntersectClipRect(r->left, r->top, r->right, r->bottom); }
    int ExcludeClipRect(int l, int t, int r, int b) { return ::ExcludeClipRect(m_hDC, l, t, r, b); }
    int ExcludeClipRect(LPCRECT r) { return ExcludeClipRect(r->left, r->top, r->right, r->bottom); }
    // Null removes the clip region, so drawing is no longer limited by it.
    int SelectClipRgn(CRgn* rgn) { return ::SelectClipRgn(m_hDC, rgn ? HRGN(*rgn) : nullptr); }
    BOOL RectVisible(LPCRECT r) const { return ::RectVisible(m_hDC, r); }

  protected:
    // The shared path of the pen, brush, font and bitmap overloads. The previous object may come
    // back as a temporary wrapper, so keep it for the current drawing and not across idle time.
    CGdiObject* Select(CGdiObject* object) {
        return CGdiObject::FromHandle(::SelectObject(m_hDC, object ? object->m_hObject : nullptr));
    }
};

// The painting device context of a window, for one WM_PAINT.
class AFX_API CPaintDC : public CDC {
    DECLARE_DYNAMIC(CPaintDC)
  public:
    explicit CPaintDC(CWnd* wnd);
    ~CPaintDC() override;
    // Public so that paint code can read rcPaint, the part that needs redrawing. Windows needs the
    // same structure again to end the painting, so leave its contents alone.
    PAINTSTRUCT m_ps;

  protected:
    // Kept because ending the paint takes the window as well as the structure.
    HWND m_hWnd;
};

// Covers the client area, with 0,0 at its top left corner, for drawing outside WM_PAINT. Such a
// context is borrowed from the window and must be released, not deleted, so keep the object local
// and short-lived.
class AFX_API CClientDC : public CDC {
    DECLARE_DYNAMIC(CClientDC)
  public:
    explicit CClientDC(CWnd* wnd);
    ~CClientDC() override;

  protected:
    HWND m_hWnd;
};

// Covers the whole window with its caption and borders, so 0,0 is the window's corner and not that
// of the client area.
class AFX_API CWindowDC : public CDC {
    DECLARE_DYNAMIC(CWindowDC)
  public:
    explicit CWindowDC(CWnd* wnd);
    ~CWindowDC() override;

  protected:
    // Releasing a window's context takes the window's handle too, so it is remembered for the
    // lifetime of the object.
    HWND m_hWnd;
};
