// The waveform pane: the visible range drawn from per-column peaks, zoom and scroll, the loop
// markers and their drags, and the pane's context menu.
#include <algorithm>
#include <cmath>

#include "audiostream.h"
#include "loopbar.h"
#include "splitfrm.h"
#include "wavview.h"

// The framework can create the pane from its runtime class, for which it needs the default
// constructor.
IMPLEMENT_DYNCREATE(VMainWaveView, CWavorin32View)

BEGIN_MESSAGE_MAP(VMainWaveView, CWavorin32View)
ON_WM_HSCROLL()
ON_WM_SIZE()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
ON_WM_RBUTTONUP()
ON_WM_SETCURSOR()
END_MESSAGE_MAP()

namespace {
// These controls are children of the pane's parent, not of the pane, so ScrollBar and
// SplitterButton look for them there.
constexpr UINT kScrollBarId = 59904;
constexpr UINT kZoomIn = 1020, kZoomOut = 1021;
// Height and width of a loop flag. Drawing and mouse hits share it, so the clickable area follows
// the drawn one.
constexpr int kFlagHeight = 10;

// Embedded documents edited in place have an in-place frame, not the editor's frame, as main
// window.
BOOL InPlaceMain() {
    return AfxGetMainWnd() && !AfxGetMainWnd()->IsKindOf(RUNTIME_CLASS(CMDIFrameWnd));
}
}  // namespace

VMainWaveView::VMainWaveView() = default;
VMainWaveView::~VMainWaveView() = default;

BOOL VMainWaveView::PreCreateWindow(CREATESTRUCTA& cs) {
    // The class registered below asks for CS_DBLCLKS, without which Windows sends no double clicks
    // and OnLButtonDblClk would not run.
    if (!CWavorin32View::PreCreateWindow(cs)) return FALSE;
    // The pane chooses its cursor itself: the class carries none.
    cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS, nullptr, HBRUSH(COLOR_WINDOW + 1), nullptr);
    return TRUE;
}

// Null when the pane has no parent or the parent has no such bar, so callers must check.
CScrollBar* VMainWaveView::ScrollBar() {
    CWnd* parent = GetParent();
    return parent ? static_cast<CScrollBar*>(parent->GetDlgItem(kScrollBarId)) : nullptr;
}

CWnd* VMainWaveView::SplitterButton(UINT id) {
    CWnd* parent = GetParent();
    return parent ? parent->GetDlgItem(id) : nullptr;
}

void VMainWaveView::OnInitialUpdate() {
    CWavorin32View::OnInitialUpdate();
    markerCursor = ::LoadCursorA(KmResourceModule(), MAKEINTRESOURCEA(276));
    arrowCursor = ::LoadCursorA(nullptr, IDC_ARROW);
    // If the editor's module lacks the marker cursor, the system's two-way arrow stands in, and
    // the markers still show that they can be dragged.
    if (!markerCursor) markerCursor = ::LoadCursorA(nullptr, IDC_SIZEWE);
    if (CWnd* in = SplitterButton(kZoomIn)) in->EnableWindow(samplesPerPixel >= 1.0);
    DWORD length = GetLength();
    if (CScrollBar* bar = ScrollBar()) {
        // The bar counts pixel columns, not samples: 10000 samples at 10 per pixel give n = 1000
        // and a range of 0 to 999. A page is about half the pane's width.
        DWORD n = samplesPerPixel > 0.0 ? DWORD(length / samplesPerPixel) : 0;
        SCROLLINFO info{sizeof info,
                        SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL,
                        0,
                        int(n ? n - 1 : 0),
                        UINT((ClientWidth() + 4) >> 1),
                        0,
                        0};
        bar->SetScrollInfo(&info, TRUE);
        // A page larger than the whole range leaves nothing to scroll, which disables the bar and
        // the zoom-out button. Zero is tested first because nPage is unsigned and nPage - 1 would
        // wrap.
        BOOL enabled = !(info.nPage == 0 || info.nPage - 1 > n);
        bar->EnableWindow(enabled);
        if (CWnd* out = SplitterButton(kZoomOut)) out->EnableWindow(enabled);
    }
    SetVisibleRange(firstVisible, lastVisible);  // unchanged: only the box below follows
    if (!InPlaceMain() && overview) overview->SetVisibleBox(firstVisible, lastVisible);
    DWORD loopStart = 0, loopEnd = length ? length - 1 : 0;
    if (GetDocument()) GetDocument()->GetLoopPoints(loopStart, loopEnd);
    // The columns are remembered so that a later call with `useStored` can repaint the place where
    // a marker stood.
    loopStartColumn = SampleToPixel(loopStart);
    loopEndColumn = SampleToPixel(loopEnd);
}

void VMainWaveView::UpdateScrollBar(DWORD first) {
    CScrollBar* bar = ScrollBar();
    if (!bar) return;
    DWORD length = GetLength();
    DWORD n = samplesPerPixel > 0.0 ? DWORD(length / samplesPerPixel) : 0;
    // The bar holds whole positions, so the rest is kept in scrollFraction and added again by
    // OnHScroll. With 10000 samples, n = 1000 and first = 1234, p is 123.52: position 123,
    // fraction 0.52.
    double p = length ? double(first) / length * (n + 1) : 0.0;
    double whole = std::floor(p);
    scrollFraction = p - whole;
    SCROLLINFO info{sizeof info,
                    SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL,
                    0,
                    int(n ? n - 1 : 0),
                    UINT((ClientWidth() + 4) >> 1),
                    int(whole),
                    0};
    bar->SetScrollInfo(&info, TRUE);
    if (CWnd* out = SplitterButton(kZoomOut)) out->EnableWindow(bar->IsWindowEnabled());
}

LONG VMainWaveView::SetVisibleRange(DWORD first, DWORD last, DWORD, DWORD) {
    // An unchanged range returns before any repaint, which makes repeated calls cheap.
    if (first == firstVisible && last == lastVisible) return 0;
    int w = ClientWidth();
    CWnd* zoomIn = SplitterButton(kZoomIn);
    if (w > 0) {
        // Both ends belong to the range, and `last` must not lie before `first`, or the unsigned
        // count would wrap.
        DWORD c = last - first + 1;
        if (double(c) / w < 1.0) {
            // Fewer samples than columns: widened to one more sample than columns around it.
            DWORD d = DWORD(w) - c + 1;
            // With 800 columns and samples 100 to 149, d is 751, split into 376 after and 375
            // before. Just 100 samples lie before the range, so the other 275 move behind it: the
            // result is 0 to 800, or 801 samples.
            DWORD after = (d + 1) / 2, before = d - after;
            if (first > before)
                first -= before;
            else {
                after += before - first;
                first = 0;
            }
            last += after;
            // At this scale there is nothing further to enlarge; the branch below enables the
            // button again once the range has enough samples.
            if (zoomIn) zoomIn->EnableWindow(FALSE);
        } else if (zoomIn && !zoomIn->IsWindowEnabled()) {
            zoomIn->EnableWindow(TRUE);
        }
    }
    firstVisible = first, lastVisible = last;
    // Zero stands for "no scale", when there is a single sample or no width, and code that divides
    // by it must test for that. Otherwise a column covers at least one sample.
    samplesPerPixel = (first == last || w <= 0) ? 0.0 : std::max(1.0, double(last - first + 1) / w);
    Invalidate();
    UpdateWindow();
    if (!InPlaceMain()) {
        // While OnHScroll runs, the bar already has its position; writing it here would disturb
        // the thumb being dragged.
        if (!scrolling) UpdateScrollBar(first);
        if (overview) overview->SetVisibleBox(first, last);
    }
    if (ruler) ruler->Refresh(0);
    return 0;
}

void VMainWaveView::SetRulerFormat(int format) {
    auto* split = dynamic_cast<VSplitter*>(GetParent());
    if (!split) {
        AttachRuler(nullptr);
        return;
    }
    CRect bar, client;
    split->GetSplitterBarRect(0, bar);
    GetClientRect(client);
    // The splitter's bar area is wider than the pane by the same margin on both sides: 820 against
    // 800 pixels gives 10.
    int margin = (bar.Width() - client.Width()) / 2;
    AttachRuler(CreateRuler(format, bar.Height(), bar.top, margin, margin, split, margin, 0));
}

void VMainWaveView::UpdateCompanionPane() {
    if (overview && overview->m_hWnd) overview->UpdateWindow();
}

void VMainWaveView::OnUpdate(CView* sender, LPARAM hint, CObject* hintObject) {
    // The colours are read before the base class handles the hint, so that a repaint it causes
    // uses the current ones.
    ReadViewColors();
    CWavorin32View::OnUpdate(sender, hint, hintObject);
}

void VMainWaveView::ZoomIn() {
    // A selection takes precedence and fills the pane.
    if (selStart != selEnd) {
        SetVisibleRange(selStart, selEnd);
        return;
    }
    DWORD length = GetLength();
    // h is half the number of visible samples. From 1000 to 1999 it is 500, and cutting a quarter
    // from both sides leaves 1250 to 1749, around the same middle. At the start of the stream the
    // left edge stays at 0.
    double h = (double(lastVisible) - firstVisible + 1) * 0.5;
    if (length <= h)
        SetVisibleRange(0, length ? length - 1 : 0);
    else if (firstVisible == 0)
        SetVisibleRange(0, DWORD(lastVisible - h + 1));
    else {
        double q = h * 0.5;
        SetVisibleRange(DWORD(firstVisible + q), DWORD(lastVisible - q));
    }
}

void VMainWaveView::ZoomOut() {
    // The span doubles around its middle: 1000 to 1999 becomes 500 to 2499. Too near the start,
    // what is missing on the left is added on the right: 100 to 1099 becomes 0 to 1999. The end
    // may lie past the stream; DrawChannel fills those columns with the button colour.
    double h = (double(lastVisible) - firstVisible + 1) * 0.5;
    if (firstVisible > h)
        SetVisibleRange(DWORD(firstVisible - h), DWORD(lastVisible + h));
    else
        SetVisibleRange(0, DWORD(lastVisible + 2 * h - firstVisible));
}

void VMainWaveView::OnHScroll(UINT code, UINT, CScrollBar* bar) {
    // The message can arrive without a control, in which case the parent's bar is used.
    if (!bar) bar = ScrollBar();
    if (!bar) return;
    scrolling = TRUE;
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    bar->GetScrollInfo(&info, SIF_ALL);
    int pos = info.nPos;
    bool write = true;
    switch (code) {
        case SB_LINELEFT:
            pos -= int(info.nPage >> 2);
            break;
        case SB_LINERIGHT:
            pos += int(info.nPage >> 2);
            break;
        case SB_PAGELEFT:
            pos -= int(info.nPage);
            break;
        case SB_PAGERIGHT:
            pos += int(info.nPage);
            break;
        case SB_THUMBTRACK:
            pos = info.nTrackPos;
            break;
        // The thumb was let go: its position is taken for the range, but not written to the bar.
        case SB_THUMBPOSITION:
            pos = info.nTrackPos, write = false;
            break;
        case SB_LEFT:
            pos = info.nMin;
            break;
        case SB_RIGHT:
            pos = info.nMax;
            break;
        default:
            write = false;
            break;
    }
    if (pos < 0) pos = 0;
    if (write) bar->SetScrollPos(pos, TRUE);
    // Windows limits a position to the bar's range, so the position is read back instead of using
    // `pos`, which may lie beyond the end.
    bar->GetScrollInfo(&info, SIF_ALL);
    // The read above fetched the bar's own position, so the one the thumb was dropped at is put
    // back.
    if (code == SB_THUMBPOSITION) info.nPos = pos;
    DWORD length = GetLength();
    // Turns a column into a sample: 10000 samples with nMax 999 are 10 per step, so position 100
    // with fraction 0.5 starts at 1005. The span is carried over unchanged, so scrolling does not
    // alter the zoom.
    DWORD start = DWORD(double(length) / (info.nMax + 1) * (info.nPos + scrollFraction));
    SetVisibleRange(start, start + (lastVisible - firstVisible));
    scrolling = FALSE;
    if (ruler) ruler->OnViewScroll(code, UINT(info.nPos), bar);
}

void VMainWaveView::OnSize(UINT type, int cx, int cy) {
    Default();
    // A new width keeps the zoom and the first sample and moves the end: 400 columns at 10 samples
    // each end 4000 samples further on.
    if (cx == 0)
        SetVisibleRange(0, 0);
    else
        SetVisibleRange(firstVisible, firstVisible + DWORD(std::ceil(cx * samplesPerPixel)));
    if (ruler) ruler->OnViewSize(type, cx, cy);
}

void VMainWaveView::DrawChannel(CDC* dc, const CRect& band, const CRect& clip, BOOL firstChannel) {
    // The pen lives on the stack, so each way out of the method must first select the old one back
    // into the device context.
    CPen pen(PS_SOLID, 1, waveColor);
    CPen* oldPen = dc->SelectObject(&pen);
    VAudioStream* stream = GetStream();
    if (band.Width() == 0 || band.Height() == 0 || !stream) {
        dc->SelectObject(oldPen);
        return;
    }
    // The row under the band returns to the background under the selection.
    dc->InvertRect(
        CRect(SampleToPixel(selStart), band.bottom, SampleToPixel(selEnd), band.bottom + 1));
    int x0 = clip.left;
    DWORD s0 = PixelToSample(x0, TRUE);
    DWORD length = stream->GetLength();
    // The visible range may reach past the stream. The peaks stop at its last sample, and `atEnd`
    // tells the end of the method to fill what follows.
    DWORD lastShown = std::min(lastVisible, length ? length - 1 : 0);
    BOOL atEnd = length && lastShown == length - 1;
    double spp = samplesPerPixel == 0.0 ? 1.0 : samplesPerPixel;
    DWORD columns = DWORD(std::ceil((double(lastShown) - firstVisible) / spp));
    stream->PrepareViewPeaks(firstVisible, lastShown, columns);
    int h = band.bottom - band.top;
    int midY = (band.bottom - band.top) / 2 + band.top;
    // Scales a 16-bit sample to the band's height around its middle, with loud values at the top.
    // In a band of 200 rows from 0, 32767 lands on row 0 and -32768 on row 199.
    auto row = [&](int v) { return midY - (v * h + 32767) / 65535; };
    auto peak = [&](DWORD s, SHORT& lo, SHORT& hi) {
        // A peak that cannot be read is drawn as silence on the middle line.
        if (FAILED(stream->GetPeak(s, samplesPerPixel, lo, hi, firstChannel))) lo = hi = 0;
    };
    int prevY = midY;
    // When the repaint starts inside the pane, the column before it is worked out as well, so the
    // joining line meets what is already on screen.
    if (x0 > 0) {
        SHORT lo, hi;
        peak(PixelToSample(x0 - 1, TRUE), lo, hi);
        prevY = row(lo) + 1;
    }
    DWORD s = s0;
    for (int x = x0; x < clip.right;) {
        SHORT lo, hi;
        peak(s, lo, hi);
        int yMin = row(lo), yMax = row(hi);
        dc->MoveTo(x > 0 ? x - 1 : 0, prevY);
        dc->SetPixel(x > 0 ? x - 1 : 0, prevY, peakColor);
        dc->LineTo(x, yMin + 1);
        dc->LineTo(x, yMax + 1);
        // LineTo leaves out its end pixel, so the tip at yMax + 1 is still free for the peak
        // colour; the lower tip goes one row below the line.
        if (yMax != yMin) {
            dc->SetPixel(x, yMax + 1, peakColor);
            dc->SetPixel(x, yMin + 2, peakColor);
        }
        prevY = yMin + 1;
        ++x;
        // Computed from the start, not by adding up, so rounding does not accumulate: at 2.5
        // samples per pixel the columns read s0, s0 + 2, s0 + 5, s0 + 7.
        s = DWORD((x - x0) * samplesPerPixel + s0);
    }
    CRect client;
    GetClientRect(client);
    if (LoopMarkersOn()) {
        LONG loopStart = 0, loopEnd = 0;
        if (LoopFields(loopStart, loopEnd)) {
            CPen loopPen(PS_SOLID, 1, loopColor);
            CBrush loopBrush(loopColor);
            CPen* before = dc->SelectObject(&loopPen);
            CBrush* oldBrush = dc->SelectObject(&loopBrush);
            // `dir` turns the flag towards the inside of the loop: right for the start, left for
            // the end. A negative field becomes a huge DWORD and is skipped as out of view.
            auto marker = [&](DWORD sample, int dir) {
                if (sample < firstVisible || sample > lastShown) return;
                int X = SampleToPixel(sample);
                dc->MoveTo(X, client.top);
                dc->LineTo(X, client.bottom);
                POINT flag[3] = {{X, kFlagHeight}, {X, 0}, {X + dir * kFlagHeight, 0}};
                dc->Polygon(flag, 3);
            };
            // The start comes second, so it lies on top where the two flags overlap.
            marker(DWORD(loopEnd), -1);
            marker(DWORD(loopStart), 1);
            dc->SelectObject(oldBrush);
            dc->SelectObject(before);
        }
    }
    // Inverting comes after the wave and markers, so they show inverted too. It is limited to the
    // clip, because a second inversion of pixels not redrawn would undo the first. A selection
    // reaching the last shown sample gets one more column, so that this sample is covered.
    if (selStart != selEnd) {
        CRect sel(SampleToPixel(selStart), band.top,
                  SampleToPixel(selEnd) + (selEnd >= lastShown ? 1 : 0), band.bottom);
        CRect part;
        if (part.IntersectRect(sel, clip) && dc->GetDeviceCaps(TECHNOLOGY) != DT_METAFILE)
            dc->InvertRect(part);
    }
    if (atEnd) {
        int endColumn = SampleToPixel(length - 1);
        if (endColumn < clip.right) {
            CRect past(std::max(endColumn + 1, int(clip.left)), clip.top, clip.right, clip.bottom);
            CBrush face(::GetSysColor(COLOR_BTNFACE));
            if (!past.IsRectEmpty()) dc->FillRect(past, &face);
        }
    }
    dc->SelectObject(oldPen);
}

void VMainWaveView::DrawCursor(CDC* dc) {
    CPen navy(PS_SOLID, 1, RGB(0, 0, 0x80));
    // With this mode, drawing the same line twice restores the pixels. The old line is therefore
    // removed at drawnCursorPosition before the new one is drawn, and cursorShown must be false
    // after a repaint that wiped the line, or the removal would draw it.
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

BOOL VMainWaveView::LoopMarkersOn() {
    CLoopBar* bar = GetLoopBar();
    return bar && bar->loopBarShown && bar->loopBarEnabled;
}

// The numbers come from the loop bar's fields, not from the document, so drawing and dragging
// follow what the bar shows. Without a bar the outputs stay as they were.
BOOL VMainWaveView::LoopFields(LONG& start, LONG& end) {
    CLoopBar* bar = GetLoopBar();
    if (!bar) return FALSE;
    start = bar->GetFieldNumber(1061);
    end = bar->GetFieldNumber(1069);
    return TRUE;
}

BOOL VMainWaveView::OnSetCursor(CWnd* wnd, UINT hit, UINT message) {
    // TRUE tells Windows that the cursor is set; otherwise it would go on to its default handling.
    if (hit == HTCLIENT && currentCursor) {
        ::SetCursor(currentCursor);
        return TRUE;
    }
    return CWavorin32View::OnSetCursor(wnd, hit, message);
}

void VMainWaveView::OnMouseMove(UINT flags, CPoint point) {
    if (!painted) return;
    BOOL markers = LoopMarkersOn();
    LONG loopStart = 0, loopEnd = 0;
    int S = 0, E = 0;
    if (markers) {
        LoopFields(loopStart, loopEnd);
        S = SampleToPixel(DWORD(loopStart));
        E = SampleToPixel(DWORD(loopEnd));
    }
    UINT ux = UINT(point.x);
    // The flag's edges do not count: a start at column 100 is hit from 101 to 109, an end at 300
    // from 291 to 299.
    BOOL overStart = markers && point.y < kFlagHeight && UINT(S) < ux && ux < UINT(S + kFlagHeight);
    BOOL overEnd = markers && point.y < kFlagHeight && UINT(E - kFlagHeight) < ux && ux < UINT(E);
    if (markers) {
        // A running drag keeps the marker cursor even when the mouse leaves the flag, and dragging
        // one marker shuts out the other.
        BOOL marker = ((overStart || draggingLoopStart) && !draggingLoopEnd) ||
                      ((overEnd || draggingLoopEnd) && !draggingLoopStart);
        currentCursor = marker ? markerCursor : arrowCursor;
        ::SetCursor(currentCursor);
    }
    // Without the button and the capture, a move changes nothing but the cursor.
    if (!(flags & MK_LBUTTON) || GetCapture() != this) return;
    dragging = TRUE;
    DWORD length = GetLength();
    CLoopBar* bar = GetLoopBar();
    if (markers) {
        // Near the left edge E - kFlagHeight would be negative and wrap as unsigned; with E = 6
        // the zone is columns 1 to 5.
        UINT endFrom = E <= kFlagHeight ? 0 : UINT(E - kFlagHeight);
        BOOL overEndDrag = point.y < kFlagHeight && endFrom < ux && ux < UINT(E);
        if ((overEndDrag || draggingLoopEnd) && !draggingLoopStart) {
            draggingLoopEnd = TRUE;
            DWORD s = PixelToSample(point.x, TRUE);
            // The end stays behind the start and within the stream: with a start of 500, a drag to
            // 300 gives 501.
            if (LONG(s) <= loopStart) s = DWORD(loopStart + 1);
            if (s >= length) s = length - 1;
            bar->SetFieldNumber(1069, LONG(s));
            // Painted at once, since WM_PAINT would wait while mouse messages keep arriving.
            bar->GetDlgItem(1069)->UpdateWindow();
            bar->TakeLoopEnd();
            return;
        }
        if ((overStart || draggingLoopStart) && !draggingLoopEnd) {
            draggingLoopStart = TRUE;
            DWORD s = PixelToSample(point.x, TRUE);
            // The start in turn stays at least one sample before the end.
            if (LONG(s) >= loopEnd) s = DWORD(loopEnd - 1);
            bar->SetFieldNumber(1061, LONG(s));
            bar->GetDlgItem(1061)->UpdateWindow();
            bar->TakeLoopStart();
            return;
        }
    }
    int endColumn = SampleToPixel(length);
    // A drag that lies wholly past the stream's end has no samples to select.
    if (point.x >= endColumn && anchorPoint.x >= endColumn) return;
    // Ordering the two points lets the user drag either way: from 300 back to 120 selects the
    // samples of columns 120 to 300.
    DWORD first = PixelToSample(std::min(anchorPoint.x, point.x), TRUE);
    DWORD last = PixelToSample(std::max(anchorPoint.x, point.x), TRUE);
    SetSelection(first, last, 0);
    if (overview) overview->SetSelection(first, last, 0);
}

void VMainWaveView::OnLButtonDown(UINT flags, CPoint point) {
    CWavorin32View::OnLButtonDown(flags, point);
    // The base class has set the selection by now, so the overview receives the new one.
    if (overview && painted) overview->SetSelection(selStart, selEnd, 0);
}

void VMainWaveView::OnLButtonUp(UINT flags, CPoint point) {
    if (LoopMarkersOn() && (draggingLoopStart || draggingLoopEnd)) {
        // A repeat-loop play restarts so that the new loop takes effect.
        CWavorin32Doc* doc = GetDocument();
        if (doc && doc->GetTransportState() == LoopPlaying) {
            doc->OnStop();
            doc->OnLoopPlayRepeat();
        }
    }
    // Cleared after the check above, which needs them to know that a marker was being dragged.
    draggingLoopStart = draggingLoopEnd = FALSE;
    CWavorin32View::OnLButtonUp(flags, point);
}

void VMainWaveView::OnLButtonDblClk(UINT, CPoint point) {
    CLoopBar* bar = GetLoopBar();
    LONG loopStart = 0, loopEnd = 0;
    // A double click between the markers selects the loop, provided that the bar is visible;
    // elsewhere it selects everything.
    if (bar && bar->IsWindowVisible() && LoopFields(loopStart, loopEnd) &&
        point.x >= SampleToPixel(DWORD(loopStart)) && point.x <= SampleToPixel(DWORD(loopEnd))) {
        SetSelection(DWORD(loopStart), DWORD(loopEnd), 0);
        if (overview) overview->SetSelection(DWORD(loopStart), DWORD(loopEnd), 0);
    } else {
        if (GetDocument()) GetDocument()->SelectAll();
    }
    ignoreNextClick = TRUE;
}

void VMainWaveView::OnRButtonUp(UINT, CPoint point) {
    ClientToScreen(&point);
    KmShowPopupMenu(288, point, 0);
    Default();
}

// With `useStored` the strip at the remembered column is repainted, where the marker was; without
// it the column is first taken from the field. A marker that moves needs both, the stored one
// first. The strip reaches 15 pixels to the right to cover the flag.
void VMainWaveView::InvalidateLoopStartMarker(BOOL useStored) {
    CRect client;
    GetClientRect(client);
    if (!useStored) {
        if (CLoopBar* bar = GetLoopBar())
            loopStartColumn = SampleToPixel(DWORD(bar->GetFieldNumber(1061)));
    }
    InvalidateRect(CRect(loopStartColumn - 5, client.top, loopStartColumn + 15, client.bottom),
                   FALSE);
}

// Mirrors the start marker: this flag points left, so the wide side of the strip is on the left.
void VMainWaveView::InvalidateLoopEndMarker(BOOL useStored) {
    CRect client;
    GetClientRect(client);
    if (!useStored) {
        if (CLoopBar* bar = GetLoopBar())
            loopEndColumn = SampleToPixel(DWORD(bar->GetFieldNumber(1069)));
    }
    InvalidateRect(CRect(loopEndColumn - 15, client.top, loopEndColumn + 5, client.bottom), FALSE);
}
