// GDI objects, device contexts and menus owned by their framework objects.
#include <afxwin.h>

// Ties the lifetime of GDI handles, device contexts and menus to C++ objects: a handle enters
// through Attach, leaves through Detach, and the destructors free what is still held. Contexts
// obtained from a window are the exception: they go back through EndPaint or ReleaseDC and must be
// detached before ~CDC would delete them.
IMPLEMENT_DYNCREATE(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CPen, CGdiObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC(CFont, CGdiObject)
IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)
IMPLEMENT_DYNAMIC(CPalette, CGdiObject)
IMPLEMENT_DYNAMIC(CRgn, CGdiObject)
IMPLEMENT_DYNCREATE(CDC, CObject)
IMPLEMENT_DYNAMIC(CPaintDC, CDC)
IMPLEMENT_DYNAMIC(CClientDC, CDC)
IMPLEMENT_DYNAMIC(CWindowDC, CDC)
IMPLEMENT_DYNCREATE(CMenu, CObject)

CGdiObject::~CGdiObject() { DeleteObject(); }

// Detach runs first, so the map entry is gone before the system can give the same handle value to
// a new object.
BOOL CGdiObject::DeleteObject() {
    if (!m_hObject) return FALSE;
    return ::DeleteObject(Detach());
}

BOOL CBrush::CreatePatternBrush(CBitmap* bitmap) {
    return bitmap && Attach(::CreatePatternBrush(static_cast<HBITMAP>(bitmap->m_hObject)));
}

// The size is in tenths of a point: 120 at 96 dots per inch gives MulDiv(96, 120, 720) = 16
// pixels, so lfHeight becomes -16 in a text-mapped context.
BOOL CFont::CreatePointFont(int pointSize10, LPCSTR face, CDC* dc) {
    LOGFONTA lf{};
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfHeight = pointSize10;
    lstrcpynA(lf.lfFaceName, face ? face : "", LF_FACESIZE);
    HDC h = dc ? dc->m_hDC : ::GetDC(nullptr);
    POINT p{0, ::MulDiv(::GetDeviceCaps(h, LOGPIXELSY), lf.lfHeight, 720)};
    // Subtracting the converted origin leaves a pure length, free of the context's origin offsets.
    POINT origin{0, 0};
    ::DPtoLP(h, &p, 1);
    ::DPtoLP(h, &origin, 1);
    lf.lfHeight = -std::abs(p.y - origin.y);
    if (!dc) ::ReleaseDC(nullptr, h);
    return CreateFontIndirect(&lf);
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int w, int h) {
    return Attach(::CreateCompatibleBitmap(dc ? dc->m_hDC : nullptr, w, h));
}

BOOL CPalette::CreateHalftonePalette(CDC* dc) { return Attach(::CreateHalftonePalette(dc ? dc->m_hDC : nullptr)); }

CDC::~CDC() {
    if (m_hDC) DeleteDC();
}

BOOL CDC::DeleteDC() {
    if (!m_hDC) return FALSE;
    return ::DeleteDC(Detach());
}

CWnd* CDC::GetWindow() const { return CWnd::FromHandle(::WindowFromDC(m_hDC)); }

// A window that cannot give a device context fails the drawing as the framework does.
CPaintDC::CPaintDC(CWnd* wnd) : m_hWnd(wnd->m_hWnd) {
    // A throw here skips ~CPaintDC, so EndPaint is not called for a paint that never began.
    if (!Attach(::BeginPaint(m_hWnd, &m_ps))) AfxThrowResourceException();
}
CPaintDC::~CPaintDC() {
    ::EndPaint(m_hWnd, &m_ps);
    Detach();
}

CClientDC::CClientDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr) {
    if (!Attach(::GetDC(m_hWnd))) AfxThrowResourceException();
}
CClientDC::~CClientDC() { ::ReleaseDC(m_hWnd, Detach()); }

CWindowDC::CWindowDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr) {
    if (!Attach(::GetWindowDC(m_hWnd))) AfxThrowResourceException();
}
CWindowDC::~CWindowDC() { ::ReleaseDC(m_hWnd, Detach()); }

CMenu::~CMenu() { DestroyMenu(); }

BOOL CMenu::DestroyMenu() {
    if (!m_hMenu) return FALSE;
    return ::DestroyMenu(Detach());
}

BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* wnd, LPCRECT rect) {
    return ::TrackPopupMenu(m_hMenu, flags, x, y, 0, wnd ? wnd->m_hWnd : nullptr, rect);
}
