// The overview strip: the whole file squeezed into the pane's width, the waveform pane's range
// as a box that can be dragged, and the ruler strip above it whose drag zooms the waveform pane.
#include <algorithm>

#include "audiostream.h"
#include "kmres.h"
#include "splitfrm.h"
#include "wavview.h"

// Paints a whole sound as one strip of peaks, marks the main pane's visible range on it as a box,
// and turns mouse drags into new ranges for that pane. A drag on the pane moves the box through
// MoveVisibleBox, while a drag on the strip above marks a band that is converted to samples with
// the pane's own mapping. Both end in mainView->SetVisibleRange; the box drawn here changes only
// when SetVisibleBox is called. The scale in samplesPerPixel is shared by painting, hit testing
// and the ruler, so a change to it must also refresh the ruler. The container creates the strip
// first and the pane second, then sizes both.
IMPLEMENT_DYNCREATE(VOverView, CWavorin32View)
IMPLEMENT_DYNCREATE(VOverViewContainer, CView)

BEGIN_MESSAGE_MAP(VOverView, CWavorin32View)
ON_WM_SIZE()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_HSCROLL()
ON_WM_SETCURSOR()
ON_COMMAND(32768, OnCancelBoxDrag)
END_MESSAGE_MAP()

namespace {
constexpr UINT kOverviewId = 1077;
constexpr UINT kRulerStripId = 5002;
constexpr int kStripHeight = 15;
}  // namespace

// These muted colours serve the parts outside the box; inside it OnDraw borrows the main pane's
// colours.
VOverView::VOverView() {
    waveColor = centreLineColor = ::GetSysColor(COLOR_BTNSHADOW);
    backgroundColor = ::GetSysColor(COLOR_BTNFACE);
}

VOverView::~VOverView() {
    delete boxGrab;
}

BOOL VOverView::PreCreateWindow(CREATESTRUCTA& cs) {
    if (!CWavorin32View::PreCreateWindow(cs)) return FALSE;
    // For a child window hMenu carries the control id, which the container's OnContextMenu
    // compares later.
    cs.hMenu = reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kOverviewId));
    // The class has no cursor of its own, so Windows does not put one back over the cursor picked
    // in OnMouseMove.
    cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS, nullptr, HBRUSH(COLOR_WINDOW + 1), nullptr);
    return TRUE;
}

// The ruler belongs to this pane but is shown on the container's strip, so a pane with any other
// parent gets a null ruler.
void VOverView::SetRulerFormat(int format) {
    auto* container = dynamic_cast<VOverViewContainer*>(GetParent());
    AttachRuler(container ? CreateRuler(format, 14, 2, 0, 0, container->rulerStrip) : nullptr);
}

// Marks the whole pane, because both the old and the new box area change colour, and paints at
// once so that the box keeps up with a drag. Without a window the new box is not stored.
LONG VOverView::SetVisibleBox(DWORD first, DWORD last, DWORD, DWORD) {
    if (!m_hWnd) return 0;
    Invalidate(FALSE);
    boxFirst = first, boxLast = last;
    UpdateWindow();
    return 0;
}

LONG VOverView::SetMainRange(DWORD first, DWORD last, DWORD, DWORD) {
    return mainView ? mainView->SetVisibleRange(first, last) : 0;
}

LONG VOverView::SetVisibleRange(DWORD first, DWORD last, DWORD, DWORD) {
    if (first == firstVisible && last == lastVisible) return 0;
    firstVisible = first, lastVisible = last;
    Invalidate();
    // This has to come before UpdateWindow, which runs OnDraw immediately and asks the stream for
    // peaks of the new range. OnDraw also recomputes samplesPerPixel, so it is not set here.
    if (VAudioStream* stream = GetStream()) stream->InvalidateViewPeaks();
    UpdateWindow();
    return 0;
}

void VOverView::OnDraw(CDC* dc) {
    // A metafile (the picture an OLE container keeps of the sound) has no clip box: the whole
    // pane is recorded, drawn straight into it. A window is drawn through a bitmap.
    const BOOL metafile = dc->GetDeviceCaps(TECHNOLOGY) == DT_METAFILE;
    // OnMouseMove ignores the mouse until this is set, since the pixel mapping has no scale before
    // the first paint.
    if (!metafile) painted = TRUE;
    CRect clip;
    if (metafile)
        GetClientRect(clip);
    else
        dc->GetClipBox(clip);
    if (clip.IsRectEmpty()) return;
    VAudioStream* stream = GetStream();
    if (!stream || !stream->GetFile()) return;
    VWaveFormat format;
    stream->GetFile()->GetFormat(format);
    CDC mem;
    CBitmap bitmap;
    CBitmap* oldBitmap = nullptr;
    CDC* out = dc;
    if (!metafile) {
        if (!mem.CreateCompatibleDC(dc) ||
            !bitmap.CreateCompatibleBitmap(dc, clip.Width() + 1, clip.Height()))
            AfxThrowResourceException();
        oldBitmap = mem.SelectObject(&bitmap);
        // With this origin the drawing code can keep using client coordinates: for a clip starting
        // at x = 100, column 100 lands in column 0 of the bitmap.
        mem.SetWindowOrg(clip.left, clip.top);
        out = &mem;
    }
    CBrush own(backgroundColor);
    out->FillRect(clip, &own);
    CPen pen(PS_SOLID, 1, centreLineColor);
    CRect client;
    GetClientRect(client);
    int w = client.Width();
    // The range includes both ends, hence the + 1: samples 0 to 99999 across 500 pixels give 200
    // per pixel. A range with equal ends or a pane without width gives 0, which the ruler takes as
    // having no scale.
    double spp =
        (firstVisible == lastVisible || w <= 0) ? 0.0 : double(lastVisible - firstVisible + 1) / w;
    if (spp != samplesPerPixel) {
        samplesPerPixel = spp;
        if (ruler) ruler->Refresh(0);
    }
    // The box edges cut the pane into left, box and right. A region that is empty or outside the
    // clip is skipped by IntersectRect below.
    int a = SampleToPixel(boxFirst), b = SampleToPixel(boxLast);
    CRect regions[3] = {CRect(client.left, client.top, a, client.bottom),
                        CRect(a, client.top, b, client.bottom),
                        CRect(b, client.top, client.right, client.bottom)};
    int midY = (client.bottom - client.top + 1) / 2 + client.top;
    COLORREF ownWave = waveColor, ownBack = backgroundColor, ownCentre = centreLineColor;
    CPen* oldPen = out->SelectObject(&pen);
    for (int i = 0; i < 3; ++i) {
        CRect part;
        if (!part.IntersectRect(regions[i], clip)) continue;
        // DrawChannel reads its colour from the members, so the main pane's colours are put there
        // for the box region only. They are restored at the end of each pass, or the right-hand
        // region and later paints would keep them.
        if (i == 1 && mainView) {
            waveColor = mainView->waveColor;
            backgroundColor = mainView->backgroundColor;
            centreLineColor = mainView->centreLineColor;
            CBrush back(backgroundColor);
            out->FillRect(part, &back);
        }
        if (format->nChannels == 2) {
            out->MoveTo(part.left, midY);
            out->LineTo(part.right, midY);
            CRect upper(client.left, client.top, client.right, midY),
                lower(client.left, midY + 1, client.right, client.bottom);
            // The first channel goes in the upper half and the second in the lower, each with its
            // own middle line. The full band sets the vertical scale, while clipPart only limits
            // which columns are drawn.
            for (auto [bandRect, flag] : {std::pair<CRect, BOOL>{upper, 1}, {lower, 0}}) {
                int middle = (bandRect.top + bandRect.bottom) / 2;
                out->MoveTo(part.left, middle);
                out->LineTo(part.right, middle);
                CRect clipPart;
                if (clipPart.IntersectRect(bandRect, part))
                    DrawChannel(out, bandRect, clipPart, flag);
            }
        } else if (format->nChannels == 1) {
            out->MoveTo(part.left, midY);
            out->LineTo(part.right, midY);
            DrawChannel(out, client, part, 1);
        }
        waveColor = ownWave, backgroundColor = ownBack, centreLineColor = ownCentre;
    }
    out->SelectObject(oldPen);
    // The repaint wiped the cursor where it stood; it is drawn again like the waveform pane's.
    // A recorded picture shows no cursor, and the window's cursor state stays as it is.
    if (metafile) return;
    {
        // The cursor flag and its drawn position are read and changed under one lock, so they stay
        // consistent with each other.
        CSingleLock lock(&paintLock, TRUE);
        int column = SampleToPixel(drawnCursorPosition);
        // DrawCursor erases by drawing the old line a second time. The fresh bitmap holds no line
        // in this column, so erasing there would paint one; clearing the flag makes DrawCursor
        // skip that step.
        if (column >= clip.left && column < clip.right) cursorShown = FALSE;
        if (stream->GetLength()) DrawCursor(&mem);
    }
    dc->BitBlt(clip.left, clip.top, clip.Width() + 1, clip.Height(), &mem, clip.left, clip.top,
               SRCCOPY);
    // The bitmap is destroyed before mem, and GDI cannot delete a bitmap that is still selected,
    // so it is taken out first.
    mem.SelectObject(oldBitmap);
}

// Draws one vertical stroke per column between the lowest and highest sample that falls in it. A
// failed peak query counts as silence, so one bad column does not stop the rest.
void VOverView::DrawChannel(CDC* dc, const CRect& band, const CRect& clip, BOOL firstChannel) {
    CPen pen(PS_SOLID, 1, waveColor);
    VAudioStream* stream = GetStream();
    if (band.Width() == 0 || band.Height() == 0 || !stream) return;
    CPen* oldPen = dc->SelectObject(&pen);
    // Peaks are prepared for the full band width even when only a narrow clip is repainted, so
    // partial and full repaints use the same columns.
    stream->PrepareOverviewPeaks(firstVisible, lastVisible, DWORD(band.Width()));
    double pos = PixelToSample(clip.left, TRUE);
    int h = band.bottom - band.top;
    int midY = (band.bottom - band.top) / 2 + band.top;
    // The position stays fractional and is cut only for the query, so rounding does not add up: at
    // 2.5 samples per pixel starting from 0, the columns ask for samples 0, 2, 5 and 7.
    for (int x = clip.left; x < clip.right; ++x, pos += samplesPerPixel) {
        SHORT lo = 0, hi = 0;
        if (FAILED(stream->GetPeak(DWORD(pos), samplesPerPixel, lo, hi, firstChannel))) lo = hi = 0;
        // Maps the 16-bit span of 65535 onto the band height, with y growing downwards. For h =
        // 100 a peak of 32767 lies 50 pixels above the middle and -32768 lies 49 below.
        int yT = midY - (hi * h + 32767) / 65535, yB = midY - (lo * h + 32767) / 65535;
        // When both peaks lie on one side of the middle, the stroke is stretched back to it, so
        // the wave stays a filled shape.
        if (yT < midY && yB < midY) yB = midY;
        if (yT > midY && yB > midY) yT = midY;
        // LineTo leaves out its end point, so the stroke covers yT + 1 to yB.
        dc->MoveTo(x, yT + 1);
        dc->LineTo(x, yB + 1);
    }
    if (selStart != selEnd) {
        CRect sel(SampleToPixel(selStart), band.top, SampleToPixel(selEnd), band.bottom), part;
        // The selection is shown by inverting what is already drawn, so this must follow the
        // strokes. A recorded picture carries no selection.
        if (part.IntersectRect(sel, clip) && dc->GetDeviceCaps(TECHNOLOGY) != DT_METAFILE)
            dc->InvertRect(part);
    }
    dc->SelectObject(oldPen);
}

// Moves the cursor line without repainting the wave: with this raster mode a second line over the
// first restores the pixels. That works only while the old position still maps to the column it
// was drawn in, so a change of range needs a repaint. drawnCursorPosition is saved last for the
// next erase.
void VOverView::DrawCursor(CDC* dc) {
    CPen navy(PS_SOLID, 1, RGB(0, 0, 0x80));
    int oldRop = dc->SetROP2(R2_NOTXORPEN);
    CPen* oldPen = dc->SelectObject(&navy);
    CRect client;
    GetClientRect(client);
    if (cursorShown) {
        int x = SHORT(LOWORD(SampleToPixel(drawnCursorPosition)));
        dc->MoveTo(x, client.top);
        dc->LineTo(x, client.bottom);
        cursorShown = FALSE;
    }
    int x = SHORT(LOWORD(SampleToPixel(cursorPosition)));
    dc->MoveTo(x, client.top);
    dc->LineTo(x, client.bottom);
    cursorShown = TRUE;
    dc->SetROP2(oldRop);
    dc->SelectObject(oldPen);
    drawnCursorPosition = cursorPosition;
}

void VOverView::OnSize(UINT type, int cx, int cy) {
    Default();
    double before = samplesPerPixel;
    // Same formula as in OnDraw, so the next paint normally finds the scale unchanged and does not
    // refresh the ruler again.
    samplesPerPixel = (cx == 0 || firstVisible == lastVisible)
                          ? 0.0
                          : double(lastVisible - firstVisible + 1) / cx;
    if (ruler) {
        ruler->OnViewSize(type, cx, cy);
        if (samplesPerPixel != before) ruler->Refresh(0);
    }
}

void VOverView::OnLButtonDown(UINT, CPoint point) {
    Default();
    DWORD s = PixelToSample(point.x, TRUE);
    // Only a press inside the box, both ends included, starts a drag. The box start and the
    // grabbed sample are both kept, because every later move is measured from them. Capture keeps
    // the moves coming when the pointer leaves the pane.
    if (boxFirst <= s && s <= boxLast) {
        SetCapture();
        delete boxGrab;
        boxGrab = new BoxGrab{boxFirst, s};
    }
}

BOOL VOverView::OnSetCursor(CWnd* wnd, UINT hit, UINT message) {
    // Returning TRUE stops further handling from replacing the cursor that OnMouseMove chose.
    if (hit == HTCLIENT && currentCursor) {
        ::SetCursor(currentCursor);
        return TRUE;
    }
    return CWavorin32View::OnSetCursor(wnd, hit, message);
}

void VOverView::OnMouseMove(UINT flags, CPoint point) {
    if (!painted) return;
    if (!moveCursor) moveCursor = ::LoadCursorA(KmResourceModule(), MAKEINTRESOURCEA(276));
    // The system's sizing cursor stands in when the resource module does not supply its own.
    if (!moveCursor) moveCursor = ::LoadCursorA(nullptr, IDC_SIZEWE);
    if (!arrowCursor) arrowCursor = ::LoadCursorA(nullptr, IDC_ARROW);
    int a = SampleToPixel(boxFirst), b = SampleToPixel(boxLast);
    currentCursor = (point.x <= a || point.x > b) ? arrowCursor : moveCursor;
    ::SetCursor(currentCursor);
    if (flags & MK_LBUTTON) {
        dragging = TRUE;
        if (boxGrab) MoveVisibleBox(PixelToSample(point.x, TRUE));
    }
}

// Works from the state at the press and not from the previous move, so errors do not build up.
// With first = 1000 and grabbed = 1500, s = 1700 gives 1200, while s = 300 asks for 1200 back but
// is held to 1000 and gives 0. The two branches keep the unsigned subtraction from wrapping, and
// the box keeps its length.
void VOverView::MoveVisibleBox(DWORD s) {
    if (!boxGrab || !mainView) return;
    DWORD f0 = boxGrab->first, g = boxGrab->grabbed, first;
    if (s < g)
        first = f0 - std::min(g - s, f0);
    else
        first = f0 + (s - g);
    mainView->SetVisibleRange(first, first + (boxLast - boxFirst));
}

// A null boxGrab is what marks the drag as over. Capture is released only if this pane still holds
// it, so another window's capture is left alone.
void VOverView::EndBoxDrag() {
    delete boxGrab;
    boxGrab = nullptr;
    if (GetCapture() == this) ReleaseCapture();
}

void VOverView::OnLButtonUp(UINT, CPoint) {
    EndBoxDrag();
    dragging = FALSE;
    Default();
}

void VOverView::OnCancelBoxDrag() {
    if (!boxGrab) return;
    // Passing the grabbed sample gives an offset of zero, which puts the range back where the drag
    // began. It has to run before EndBoxDrag discards that start.
    MoveVisibleBox(boxGrab->grabbed);
    EndBoxDrag();
}

// ---- the ruler strip ----

BEGIN_MESSAGE_MAP(VOverViewRuler, CDialog)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_GETDLGCODE()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_KEYDOWN()
END_MESSAGE_MAP()

BOOL VOverViewRuler::Create(CWnd* parent) {
    KmResourceScope resources(MAKEINTRESOURCEA(kRulerStripId), RT_DIALOG);
    if (!CDialog::Create(MAKEINTRESOURCEA(kRulerStripId), parent)) return FALSE;
    SetDlgCtrlID(kRulerStripId);
    // Only the position is set here; the container's OnSize supplies the width and height.
    SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return TRUE;
}

// Null while the pane does not exist yet, as the strip is created before it, so callers test the
// result.
VOverView* VOverViewRuler::Overview() {
    auto* container = dynamic_cast<VOverViewContainer*>(GetParent());
    return container ? container->overviewPane : nullptr;
}

UINT VOverViewRuler::OnGetDlgCode() {
    // Asks for all keys, so that Escape reaches OnKeyDown during a drag instead of being used up
    // by dialog navigation.
    return UINT(Default()) | DLGC_WANTALLKEYS;
}

void VOverViewRuler::OnPaint() {
    CPaintDC paint(this);
    CRect client;
    GetClientRect(client);
    CDC mem;
    CBitmap bitmap;
    if (!mem.CreateCompatibleDC(&paint) ||
        !bitmap.CreateCompatibleBitmap(&paint, std::max(1, int(client.Width())),
                                       std::max(1, int(client.Height()))))
        return;
    CBitmap* old = mem.SelectObject(&bitmap);
    CBrush face(::GetSysColor(COLOR_BTNFACE));
    mem.FillRect(client, &face);
    CPen text(PS_SOLID, 1, ::GetSysColor(COLOR_WINDOWTEXT)),
        shadow(PS_SOLID, 1, ::GetSysColor(COLOR_BTNSHADOW));
    CPen* oldPen = mem.SelectObject(&text);
    mem.MoveTo(client.left, client.bottom - 1);
    mem.LineTo(client.right, client.bottom - 1);
    mem.SelectObject(&shadow);
    mem.MoveTo(client.left, client.bottom - 2);
    mem.LineTo(client.right, client.bottom - 2);
    mem.SelectObject(oldPen);
    if (VOverView* over = Overview(); over && over->ruler) over->ruler->Draw(&mem);
    // A start of -1 means no drag. The ends are sorted because the user may drag leftwards, and
    // the band stops above the two border lines at the bottom.
    if (bandStart != -1 && bandStart != bandEnd)
        mem.InvertRect(CRect(std::min(bandStart, bandEnd), client.top, std::max(bandStart, bandEnd),
                             client.bottom - 2));
    paint.BitBlt(0, 0, client.Width(), client.Height(), &mem, 0, 0, SRCCOPY);
    mem.SelectObject(old);
}

void VOverViewRuler::OnLButtonDown(UINT, CPoint point) {
    // A further press while a band is open only moves its end. Focus is taken so that Escape can
    // cancel the drag.
    if (bandStart == -1) {
        bandStart = bandEnd = point.x;
        SetCapture();
        SetFocus();
    } else {
        bandEnd = point.x;
    }
    Default();
}

void VOverViewRuler::OnMouseMove(UINT flags, CPoint point) {
    if (!(flags & MK_LBUTTON) || bandStart == -1) return;
    CRect client;
    GetClientRect(client);
    // Covers the old and the new band together: with start 50, old end 80 and pointer 60, columns
    // 50 to 80 are repainted, which also clears the part given up. bandEnd must therefore be
    // updated afterwards.
    int lo = std::min({bandStart, bandEnd, int(point.x)}),
        hi = std::max({bandStart, bandEnd, int(point.x)});
    InvalidateRect(CRect(lo, client.top, hi + 1, client.bottom - 2), FALSE);
    bandEnd = point.x;
}

void VOverViewRuler::OnLButtonUp(UINT, CPoint) {
    // The band ends at the last recorded move, and a plain click, with both ends equal, leaves the
    // main range alone. The range is sent before EndBandDrag resets the ends.
    if (bandStart != -1 && bandStart != bandEnd) {
        if (VOverView* over = Overview())
            over->SetMainRange(over->PixelToSample(std::min(bandStart, bandEnd), FALSE),
                               over->PixelToSample(std::max(bandStart, bandEnd), FALSE));
    }
    EndBandDrag();
}

void VOverViewRuler::EndBandDrag() {
    bandStart = bandEnd = -1;
    Invalidate(FALSE);
    if (GetCapture() == this) ReleaseCapture();
}

void VOverViewRuler::OnKeyDown(UINT key, UINT, UINT) {
    if (key == VK_ESCAPE && bandStart != -1) EndBandDrag();
}

// The base method is not called, because it would end the dialog and hide the strip.
void VOverViewRuler::OnCancel() {
    if (bandStart != -1) EndBandDrag();
}

// ---- the container ----

BEGIN_MESSAGE_MAP(VOverViewContainer, CView)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_CONTEXTMENU()
END_MESSAGE_MAP()

VOverViewContainer::~VOverViewContainer() {
    // Only the strip is deleted here: a CDialog does not delete itself, while the pane is a view
    // and goes with its window.
    delete rulerStrip;
}

BOOL VOverViewContainer::PreCreateWindow(CREATESTRUCTA& cs) {
    cs.style |= WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    return CView::PreCreateWindow(cs);
}

int VOverViewContainer::OnCreate(LPCREATESTRUCT cs) {
    if (CView::OnCreate(cs) == -1) return -1;
    // The strip comes first because the pane's SetRulerFormat reads rulerStrip. A return of -1
    // makes creation of the container fail.
    rulerStrip = new VOverViewRuler;
    if (!rulerStrip->Create(this)) return -1;
    auto* context = static_cast<CCreateContext*>(cs->lpCreateParams);
    CCreateContext own;
    own.m_pCurrentDoc = context ? context->m_pCurrentDoc : m_pDocument;
    overviewPane = new VOverView;
    // The pane starts with no size, just below the strip; OnSize gives it its extent.
    if (!overviewPane->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, kStripHeight, 0, 0),
                              this, kOverviewId, &own)) {
        overviewPane = nullptr;  // a view that failed to create deletes itself
        return -1;
    }
    return 0;
}

void VOverViewContainer::OnSize(UINT type, int cx, int cy) {
    CView::OnSize(type, cx, cy);
    if (type == SIZE_MINIMIZED) return;
    if (rulerStrip && rulerStrip->m_hWnd)
        rulerStrip->SetWindowPos(nullptr, 0, 0, cx + 1, kStripHeight,
                                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The height is held at 0 when the container is lower than the strip: cy = 10 would otherwise
    // give -5.
    if (overviewPane && overviewPane->m_hWnd)
        overviewPane->SetWindowPos(nullptr, 0, 0, cx + 1, std::max(cy - kStripHeight, 0),
                                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void VOverViewContainer::OnContextMenu(CWnd* wnd, CPoint point) {
    if (!wnd) return;
    UINT id = UINT(wnd->GetDlgCtrlID());
    // The menu opens only for the strip or the pane, and the id tells it which one was clicked.
    if (id == kOverviewId || id == kRulerStripId) KmShowPopupMenu(284, point, id);
}
