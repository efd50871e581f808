// The base view both panes share: range and zoom, selection by mouse, mapping between pixel
// columns and samples, the cursor, and flicker-free painting through an off-screen bitmap.
#include "wavview.h"

#include <algorithm>

#include "audiostream.h"
#include "transport.h"
#include "vcmd32779.h"
#include "vdelay.h"
#include "vgrapheq.h"
#include "vreverse.h"
#include "vutil.h"
#include "vvolume.h"
#include "loopbar.h"
#include "prefs.h"
#include "vsettings.h"

// Mouse input, menu commands and document hints end in a few setters that change the range,
// selection or cursor and touch the screen directly where they can. Columns and samples are
// related by firstVisible and samplesPerPixel, which OnInitialUpdate sets first. SetSelection
// inverts just the strips that changed, while OnDraw rebuilds the clip box in a bitmap and leaves
// the waveform and cursor to the virtual DrawChannel and DrawCursor. Cursor moves and the cursor
// part of painting share paintLock, because playback moves the cursor from another thread. Edits
// are passed to the document with the current selection.
IMPLEMENT_DYNAMIC(CWavorin32View, CView)

// One command id to the shared edit handler, one to the selection-dependent enabling.
#define ON_COMMAND_EX_EDIT(id) ON_COMMAND_RANGE(id, id, OnEditCommand)
#define ON_UPDATE_SELECTION(id) ON_UPDATE_COMMAND_UI(id, OnUpdateSelectionCommand)

BEGIN_MESSAGE_MAP(CWavorin32View, CView)
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
ON_WM_ERASEBKGND()
ON_WM_SIZE()
ON_WM_KILLFOCUS()
ON_WM_CLOSE()
ON_WM_SETFOCUS()
ON_WM_DESTROY()
ON_COMMAND(32824, OnLoopToSelection)
ON_UPDATE_COMMAND_UI(32824, OnUpdateSelectionCommand)
ON_COMMAND_EX_EDIT(57634)
ON_COMMAND_EX_EDIT(57635) ON_COMMAND_EX_EDIT(57637) ON_COMMAND_EX_EDIT(32809) ON_COMMAND_EX_EDIT(
    32772) ON_COMMAND_EX_EDIT(32794) ON_COMMAND_EX_EDIT(32789) ON_COMMAND_EX_EDIT(32793)
    ON_COMMAND_EX_EDIT(32788) ON_COMMAND_EX_EDIT(32786) ON_COMMAND_EX_EDIT(
        32802) ON_COMMAND_EX_EDIT(32795) ON_COMMAND_EX_EDIT(32779) ON_COMMAND_EX_EDIT(32801)
        ON_COMMAND_EX_EDIT(32785) ON_COMMAND_EX_EDIT(32790) ON_COMMAND_EX_EDIT(32792)
            ON_COMMAND_EX_EDIT(57643) ON_COMMAND_EX_EDIT(57644) ON_COMMAND_EX_EDIT(32769)
                ON_UPDATE_SELECTION(57634) ON_UPDATE_SELECTION(57635) ON_UPDATE_SELECTION(32809)
                    ON_UPDATE_SELECTION(32772) ON_UPDATE_SELECTION(32794) ON_UPDATE_SELECTION(32789)
                        ON_UPDATE_SELECTION(32793) ON_UPDATE_SELECTION(32788)
                            ON_UPDATE_SELECTION(32802) ON_UPDATE_SELECTION(32801)
                                ON_UPDATE_SELECTION(32790) ON_UPDATE_SELECTION(32792)
                                    ON_UPDATE_SELECTION(32785) ON_UPDATE_SELECTION(32795)
                                        ON_UPDATE_COMMAND_UI(57637, OnUpdatePaste)
                                            ON_UPDATE_COMMAND_UI(57643, OnUpdateUndo)
                                                ON_UPDATE_COMMAND_UI(57644, OnUpdateRedo)
                                                    ON_UPDATE_COMMAND_UI(57603, OnUpdateSave)
                                                        ON_COMMAND_RANGE(32782, 32784, OnRulers)
                                                            ON_UPDATE_COMMAND_UI_RANGE(
                                                                32782, 32784, OnUpdateRulers)
                                                                END_MESSAGE_MAP()

                                                                    namespace {
    // A memory device context over the clip box, drawn in client coordinates and copied to the
    // screen when it goes.
    class OffscreenCanvas {
      public:
        OffscreenCanvas(CDC* screen, const CRect& clip, COLORREF background)
            : screen_(screen), clip_(clip) {
            // If this or the bitmap fails, the exception leaves the constructor, so the destructor
            // does not run and nothing is copied to the screen.
            if (!dc_.CreateCompatibleDC(screen)) AfxThrowResourceException();
            if (!bitmap_.CreateCompatibleBitmap(screen, clip.Width() + 1, clip.Height()))
                AfxThrowResourceException();
            old_ = dc_.SelectObject(&bitmap_);
            // Client point (clip.left, clip.top) becomes bitmap pixel (0, 0): with a clip starting
            // at column 300, drawing at column 300 lands in bitmap column 0.
            dc_.SetWindowOrg(clip.left, clip.top);
            CBrush brush(background);
            dc_.FillRect(clip, &brush);
        }
        // The screen context must outlive this object. The old bitmap is selected back because
        // members are destroyed in reverse order, bitmap_ before dc_, and GDI does not delete a
        // bitmap that is still selected.
        ~OffscreenCanvas() {
            screen_->BitBlt(clip_.left, clip_.top, clip_.Width() + 1, clip_.Height(), &dc_,
                            clip_.left, clip_.top, SRCCOPY);
            dc_.SelectObject(old_);
        }
        CDC* dc() { return &dc_; }

      private:
        CDC* screen_;
        CRect clip_;
        CDC dc_;
        CBitmap bitmap_;
        CBitmap* old_ = nullptr;
    };

    // Rectangles that merely touch do not meet: columns 0 to 100 and 100 to 200 share no pixel, as
    // right and bottom edges are exclusive.
    bool Meets(const CRect& a, const CRect& b) {
        CRect r;
        return r.IntersectRect(a, b) != 0;
    }

}  // namespace

CWavorin32View::CWavorin32View() {
    ReadViewColors();
    rulerFormat = ReadRulerPreference();
}

CWavorin32View::~CWavorin32View() {
    // The main window can be gone before the last view, so both the object and its handle are
    // tested.
    if (CWnd* main = AfxGetMainWnd(); main && main->m_hWnd) main->SendMessage(WM_KM_VIEWCLOSED);
    delete ruler;
}

void CWavorin32View::ReadViewColors() {
    VSectionDefault section;
    peakColor = section.GetPeakColor();
    waveColor = section.GetForegroundColor();
    backgroundColor = section.GetBackgroundColor();
    loopColor = section.GetLoopBoundaryColor();
    centreLineColor = 0;
}

int CWavorin32View::ReadRulerPreference() {
    VUserViewPrefs page;
    return page.GetRulerFormat();
}

// Null without a document or without a stream; callers have to test it.
VAudioStream* CWavorin32View::GetStream() const {
    return GetDocument() ? GetDocument()->GetStream() : nullptr;
}

// A missing stream counts as length 0, so callers treat it like an empty sound.
DWORD CWavorin32View::GetLength() const {
    VAudioStream* stream = GetStream();
    return stream ? stream->GetLength() : 0;
}

int CWavorin32View::ClientWidth() {
    CRect client;
    GetClientRect(client);
    return client.Width();
}

LONG CWavorin32View::SetVisibleRange(DWORD, DWORD, DWORD, DWORD) {
    return 0;
}
void CWavorin32View::SetRulerFormat(int) {}
void CWavorin32View::DrawChannel(CDC*, const CRect&, const CRect&, BOOL) {}
void CWavorin32View::DrawCursor(CDC*) {}

// Truncates to the first whole sample at the column: at 10 samples per pixel from sample 1000,
// column 25 gives 1250. With clamp the result can equal the length, one past the last sample, so a
// caller that needs a valid index must step back itself.
DWORD CWavorin32View::PixelToSample(int x, BOOL clamp) {
    // Mouse coordinates are signed 16-bit values; this turns 65496 back into -40, so a drag past
    // the left edge does not jump to the right one.
    x = static_cast<SHORT>(LOWORD(x));
    CRect client;
    GetClientRect(client);
    // The right edge itself is allowed, which lets a drag out of the pane reach the end of the
    // visible range. The inner max keeps the bounds in the order std::clamp requires.
    x = std::clamp(x, int(client.left), int(std::max(client.left, client.right)));
    DWORD s = static_cast<DWORD>(static_cast<long long>(x * samplesPerPixel + firstVisible));
    if (clamp && s != 0) {
        DWORD length = GetLength();
        if (s >= length) s = length;
    }
    return s;
}

// Samples outside the visible range are pinned to the pane's edges, so a selection that runs out
// of view still yields usable columns. Both mappings truncate, so a round trip can fall one column
// short: at 2.5 samples per pixel, column 1 gives sample 2, and sample 2 gives column 0.
int CWavorin32View::SampleToPixel(DWORD s) {
    if (s < firstVisible) return 0;
    if (s > lastVisible) {
        int w = ClientWidth();
        return w > 0 ? w : 0;
    }
    // Zero marks a view without a scale and must not be divided by.
    if (samplesPerPixel == 0.0) return 0;
    return static_cast<int>((s - firstVisible) / samplesPerPixel);
}

// The caller owns the result, which is null for an unknown format. The ruler gets two pixels less
// than the band: 14 for a band of 16.
VRulerBase* CWavorin32View::CreateRuler(int format, int height, int top, int leftMargin,
                                        int rightMargin, CWnd* target, int originX, int originY) {
    switch (format) {
        case 0:
            return new VRulerSamples(this, target, height - 2, top, leftMargin, rightMargin,
                                     originX, originY);
        case 1:
            return new VRulerTime(this, target, height - 2, top, leftMargin, rightMargin, originX,
                                  originY);
        case 2:
            return new VRulerSeconds(this, target, height - 2, top, leftMargin, rightMargin,
                                     originX, originY);
        default:
            return nullptr;
    }
}

// Takes ownership of newRuler; null removes the ruler. The early return keeps the current ruler
// from being deleted and then used when it is passed in again.
void CWavorin32View::AttachRuler(VRulerBase* newRuler) {
    if (newRuler == ruler) return;
    delete ruler;
    ruler = newRuler;
    if (ruler) ruler->Refresh(0);
}

void CWavorin32View::OnInitialUpdate() {
    CView::OnInitialUpdate();
    DWORD length = GetLength();
    firstVisible = 0;
    // lastVisible is inclusive, hence the subtraction, which must be skipped for an empty sound or
    // it would wrap.
    lastVisible = length ? length - 1 : 0;
    int w = ClientWidth();
    // Zero or one sample, or a pane without width, gets no scale. Otherwise a column holds at
    // least one sample: 80000 samples in 800 columns give 100 per pixel, but 300 samples give 1.0
    // and fill just 300 columns.
    if (firstVisible == lastVisible || w <= 0)
        samplesPerPixel = 0.0;
    else
        samplesPerPixel = std::max(1.0, double(lastVisible - firstVisible + 1) / w);
    Invalidate();
    // Comes after the range is set, because a ruler's step depends on samplesPerPixel.
    SetRulerFormat(rulerFormat);
}

// A view without a document counts as stopped.
BOOL CWavorin32View::IsStopped() const {
    CWavorin32Doc* doc = GetDocument();
    return !doc || doc->GetTransportState() == Stopped;
}

// Draws at once instead of waiting for a paint message. Inverting the same strip twice restores
// it, so callers must pass just the columns whose state changes.
void CWavorin32View::InvertAndValidate(CDC* dc, const CRect& rect) {
    InvalidateRect(rect, FALSE);
    dc->InvertRect(rect);
    ValidateRect(rect);
}

// Both ends are inclusive sample indexes. The mode says which ends may snap to a zero crossing: 0
// both, 1 the start, 2 the end.
void CWavorin32View::SetSelection(DWORD first, DWORD last, int mode, DWORD, DWORD) {
    DWORD length = GetLength();
    // An empty stream selects 0..0 rather than wrapping to the largest sample.
    DWORD lastIndex = length ? length - 1 : 0;
    // The end is limited first and then pulls the start with it: in a sound of 100 samples, 120 to
    // 150 becomes the point 99.
    if (last > lastIndex) last = lastIndex;
    if (first > last) first = last;
    VUserEditPrefs edit;
    if (edit.IsSnapToZero() && GetDocument()) {
        // Noted before the start moves: a point takes the snapped start for both ends, or a plain
        // click could turn into a short range. For a range the two ends snap differently: on a
        // wave rising every 20 frames the start lands on a multiple of 20 and the end one frame
        // before one.
        BOOL point = first == last;
        if (mode == 0 || mode == 1) first = GetDocument()->SnapToZeroCrossing(first, 1);
        if (point)
            last = first;
        else if (mode == 0 || mode == 2)
            last = GetDocument()->SnapToZeroCrossing(last, 0);
    }
    // The old columns have to be taken before selStart and selEnd are overwritten, since they tell
    // what is inverted on screen now.
    int oldLeft = SampleToPixel(selStart), oldRight = SampleToPixel(std::min(selEnd, lastIndex));
    int newLeft = SampleToPixel(first), newRight = SampleToPixel(std::min(last, lastIndex));
    // A range that reaches the last sample covers that sample's column too. Old and new edges
    // follow the same rule, or the strips would not cancel out.
    if (selEnd >= lastIndex && selStart != selEnd) ++oldRight;
    if (last >= lastIndex && first != last) ++newRight;
    selStart = first, selEnd = last;
    if (m_hWnd) {
        CClientDC dc(this);
        CRect client;
        GetClientRect(client);
        auto strip = [&](int a, int b) {
            InvertAndValidate(&dc,
                              CRect(std::min(a, b), client.top, std::max(a, b), client.bottom));
        };
        // An empty new selection clears the whole old strip, and an empty old one shows the whole
        // new strip.
        if (newLeft == newRight)
            strip(oldLeft, oldRight);
        else if (oldLeft == oldRight)
            strip(newLeft, newRight);
        else {
            // Only the columns between old and new edges are inverted. Going from 100-200 to
            // 300-400 inverts 200-400 and 100-300; 200-300 is hit twice and stays as it was, which
            // leaves just the new range inverted.
            if (oldRight != newRight) strip(oldRight, newRight);
            if (oldLeft != newLeft) strip(oldLeft, newLeft);
        }
    }
    // During playback the start position and the cursor are left alone, so selecting does not
    // disturb the moving cursor.
    if (IsStopped()) {
        SetStartPosition(selStart);
        if (VToolBarSite* tools = CWavorin32Doc::GetToolBarSite()) {
            tools->ShowTime(selStart, nullptr);
            CWavorin32Doc* active = CWavorin32Doc::GetActiveWaveDoc();
            tools->UpdateSelectionButtons(active);
            tools->UpdateEffectButtons(active);
        }
    }
}

void CWavorin32View::SetStartPosition(DWORD pos) {
    startPosition = pos;
    SetPlayPosition(pos);
}

// Called during playback as well as from the window's own thread. The lock is held through the
// drawing, so the cursor state cannot change while OnDraw is using it.
void CWavorin32View::SetPlayPosition(DWORD pos) {
    CSingleLock lock(&paintLock, TRUE);
    playPosition = pos;
    SetCursorPosition(pos);
}

// Takes no lock itself; SetPlayPosition holds it around this call.
void CWavorin32View::SetCursorPosition(DWORD pos) {
    cursorPosition = pos;
    RedrawCursor();
}

void CWavorin32View::RedrawCursor() {
    // Before the window exists the position is just stored.
    if (!m_hWnd) return;
    CClientDC dc(this);
    DrawCursor(&dc);
}

void CWavorin32View::OnDraw(CDC* dc) {
    // The mouse handlers ignore input until this is set, so it comes before the early returns.
    painted = TRUE;
    CRect clip;
    dc->GetClipBox(clip);
    if (clip.IsRectEmpty()) return;
    VAudioStream* stream = GetStream();
    if (!stream || !stream->GetFile()) return;
    VWaveFormat format;
    stream->GetFile()->GetFormat(format);
    // Lives to the end of the function, so the finished picture is copied to the screen after the
    // cursor has been drawn into it.
    OffscreenCanvas canvas(dc, clip, backgroundColor);
    CDC* mem = canvas.dc();
    CPen pen(PS_SOLID, 1, centreLineColor);
    CRect client;
    GetClientRect(client);
    // Rounds up: a client height of 200 gives 100, so the upper band has rows 0 to 99, the
    // separator row 100 and the lower band rows 101 to 199.
    int midY = (client.bottom - client.top + 1) / 2 + client.top;
    CRect band;
    if (format->nChannels == 2) {
        CRect separator(client.left, midY, client.right, midY + 1);
        if (Meets(separator, clip)) mem->InvertRect(separator);
        CRect upper(client.left, client.top, client.right, midY),
            lower(client.left, midY + 1, client.right, client.bottom);
        // DrawChannel gets the full band, which sets its vertical scale, and the part of it that
        // needs painting. The last argument is 1 for the upper or single channel and 0 for the
        // lower.
        if (band.IntersectRect(upper, clip)) DrawChannel(mem, upper, band, 1);
        if (band.IntersectRect(lower, clip)) DrawChannel(mem, lower, band, 0);
    } else if (format->nChannels == 1) {
        if (band.IntersectRect(client, clip)) {
            CPen* old = mem->SelectObject(&pen);
            mem->MoveTo(band.left, midY);
            mem->LineTo(band.right, midY);
            mem->SelectObject(old);
            DrawChannel(mem, client, band, 1);
        }
    }
    CSingleLock lock(&paintLock, TRUE);
    int column = SampleToPixel(drawnCursorPosition);
    // The cursor is drawn by inversion. If its old column has just been repainted, it is no longer
    // there to undo, and inverting it again would leave a trail; outside the clip box it is still
    // on screen, so the flag stays.
    if (column >= clip.left && column < clip.right) cursorShown = FALSE;
    if (stream->GetLength()) DrawCursor(mem);
}

// The sender has already changed itself and is skipped. The ruler preference is checked on every
// update, with or without a hint; an update without one repaints the whole pane.
void CWavorin32View::OnUpdate(CView* sender, LPARAM, CObject* hintObject) {
    if (sender == this) return;
    int format = ReadRulerPreference();
    if (format != rulerFormat) {
        rulerFormat = format;
        SetRulerFormat(format);
    }
    if (!hintObject) {
        Invalidate();
        return;
    }
    if (auto* start = dynamic_cast<VUpdateStartPos*>(hintObject)) SetStartPosition(start->position);
    if (auto* selected = dynamic_cast<VUpdateSelectedRange*>(hintObject))
        SetSelection(selected->first, selected->last, 0);
    if (auto* visible = dynamic_cast<VUpdateVisibleRange*>(hintObject))
        SetVisibleRange(visible->first, visible->last);
}

void CWavorin32View::OnActivateView(BOOL activate, CView* activateView, CView* deactiveView) {
    // Setting the selection again brings the start position and the toolbar in line with the pane
    // that became active.
    if (activate && (selStart || selEnd)) SetSelection(selStart, selEnd, 0);
    CView::OnActivateView(activate, activateView, deactiveView);
}

void CWavorin32View::OnLButtonDown(UINT flags, CPoint point) {
    if (!painted) return;
    // Set by a double click, whose trailing button-up would otherwise count as a click.
    if (ignoreNextClick) {
        ignoreNextClick = FALSE;
        return;
    }
    // Keeps the moves coming when the pointer leaves the pane, so a drag can select up to the
    // edge.
    SetCapture();
    DWORD length = GetLength();
    if (flags & MK_SHIFT) {
        DWORD s = PixelToSample(point.x, TRUE);
        // Written as an offset from the start so the sum cannot overflow. With 1000 to 2000
        // selected, a shift-click at 1500 moves the end and one at 1499 the start; the anchor goes
        // to the end that stays, and a following drag turns around it.
        DWORD middle = (selEnd - selStart) / 2 + selStart;
        if (s >= middle) {
            anchorPoint.x = SampleToPixel(selStart);
            SetSelection(selStart, s, 2);
        } else {
            anchorPoint.x = SampleToPixel(selEnd);
            SetSelection(s, selEnd, 1);
        }
        dragging = TRUE;
    } else {
        anchorPoint = point;
        DWORD s = PixelToSample(point.x, TRUE);
        // The clamped sample may be one past the last, so it steps back to a valid index.
        if (s != 0 && s >= length) --s;
        SetSelection(s, s, 0);
    }
    Default();
}

void CWavorin32View::OnMouseMove(UINT flags, CPoint point) {
    if (!painted) return;
    // The capture test leaves out drags that began in another window.
    if ((flags & MK_LBUTTON) && GetCapture() == this) {
        dragging = TRUE;
        // Ordering the two columns makes leftward drags work: from 200 back to 120 selects the
        // samples from column 120 to column 200.
        SetSelection(PixelToSample(std::min(anchorPoint.x, point.x), TRUE),
                     PixelToSample(std::max(anchorPoint.x, point.x), TRUE), 0);
    }
}

void CWavorin32View::OnLButtonUp(UINT, CPoint point) {
    if (!painted) return;
    if (ignoreNextClick) {
        ignoreNextClick = FALSE;
        return;
    }
    if (!dragging) {
        DWORD s = PixelToSample(point.x, TRUE);
        if (s > selStart && s < selEnd) SetSelection(s, s, 0);
    } else {
        dragging = FALSE;
    }
    Default();
    if (GetCapture() == this) ReleaseCapture();
}

void CWavorin32View::OnLButtonDblClk(UINT, CPoint) {
    if (GetDocument()) GetDocument()->SelectAll();
    ignoreNextClick = TRUE;
}

// Reports the background as done. OnDraw fills it in the bitmap, and erasing the screen first
// would flicker.
BOOL CWavorin32View::OnEraseBkgnd(CDC*) {
    return TRUE;
}
void CWavorin32View::OnSize(UINT, int, int) {}
void CWavorin32View::OnKillFocus(CWnd*) {}
// Without a call to the default handling, WM_CLOSE sent to the view does not destroy it.
void CWavorin32View::OnClose() {}

void CWavorin32View::OnSetFocus(CWnd*) {
    CWavorin32Doc* doc = GetDocument();
    // The focused pane binds the shared loop bar to its own document, with the bar disabled for an
    // empty sound. The document's updating flag is raised for the rebinding and refilling, and
    // must come down again on every path.
    if (CLoopBar* bar = GetLoopBar(); bar && doc) {
        if (GetLength())
            bar->EnableLoopBar();
        else
            bar->DisableLoopBar();
        doc->m_loopBarUpdating = TRUE;
        bar->loopDocument = doc;
        if (bar->loopBarShown && bar->loopBarEnabled) doc->RefreshLoopBar();
        doc->m_loopBarUpdating = FALSE;
    }
    if (VToolBarSite* tools = CWavorin32Doc::GetToolBarSite()) tools->ShowTime(selStart, nullptr);
    UpdateWindow();
    UpdateCompanionPane();
    Default();
}

void CWavorin32View::OnDestroy() {
    // The transport's timer thread moves the panes' cursors: it stops before a pane goes.
    if (CWavorin32Doc* doc = GetDocument();
        doc && doc->GetTransport() && doc->GetTransport()->GetState() != 0)
        doc->GetTransport()->Stop();
    // The loop bar lets go of a document whose window closes: leaving one of its fields later
    // must not reach the document after it is gone. The next focused pane binds it again.
    if (CLoopBar* bar = GetLoopBar(); bar && bar->loopDocument == GetDocument())
        bar->loopDocument = nullptr;
    CView::OnDestroy();
    // Climbs four levels of parents and tells the window found there; if the chain is shorter,
    // nothing is sent.
    CWnd* up = this;
    for (int i = 0; i < 4 && up; ++i) up = up->GetParent();
    if (up) up->SendMessage(WM_KM_VIEWCLOSED);
}

// The edit commands pass the selection to the document; a failed edit says so once.
void CWavorin32View::OnEditCommand(UINT id) {
    CWavorin32Doc* doc = GetDocument();
    if (!doc) return;
    DWORD first = 0, last = 0;
    // The indexes go out as they are. A cut of 1000 to 1999 removes 999 frames, because the
    // document leaves out the end sample.
    GetSelection(first, last);
    HRESULT hr = S_OK;
    // Cases that break have their result checked below; those that return show no box from here.
    switch (id) {
        case 57634:
            hr = doc->CopyRange(first, last);
            break;
        case 57635:
            hr = doc->CutRange(first, last);
            break;
        case 57637:
            hr = doc->PasteRange(first, last);
            break;
        case 32809:
            hr = doc->MixPasteRange(first, last);
            break;
        case 32772:
            hr = doc->DeleteRange(first, last);
            break;
        case 32794:
            hr = doc->CropRange(first, last);
            break;
        case 32789:
            hr = doc->InsertSilence(first, last);
            break;
        case 32793:
            hr = doc->EraseRange(first, last);
            break;
        case 32788:
            hr = doc->ApplyEffect(first, last, CLSID_VolumeControl, CLSID_VolumeControlPage);
            break;
        case 32786:
            hr = doc->ApplyEffect(first, last, CLSID_GraphicEq, CLSID_GraphicEqPage);
            break;
        case 32802:
            hr = doc->ApplyEffect(first, last, CLSID_Delay, CLSID_DelayPage);
            break;
        case 32795:
            // No page class is passed, unlike for the other effects.
            hr = doc->ApplyEffect(first, last, CLSID_ReverseFilter, GUID_NULL);
            break;
        case 32779:
            hr = doc->ApplyEffect(first, last, CLSID_Command32779Effect, CLSID_Command32779Page);
            break;
        case 32801:
            hr = doc->NormalizeRange(first, last);
            break;
        case 32785:
            hr = doc->RemoveDcOffset(first, last);
            break;
        case 32790:
        case 32792:
            // The fades show no box of their own.
            if (GetLength()) doc->FadeRange(first, last, id == 32790);
            return;
        case 57643:
            doc->UndoEdit();
            return;
        case 57644:
            doc->RedoEdit();
            return;
        case 32769:
            doc->OnDeactivateUI(FALSE);
            return;
        default:
            return;
    }
    // FAILED is true for error codes alone, so a success code such as S_FALSE shows no box.
    if (FAILED(hr)) AfxMessageBox(KmLoadString(123), MB_OK);
}

// A point is not enough: these commands need two different ends and a stopped transport.
void CWavorin32View::OnUpdateSelectionCommand(CCmdUI* ui) {
    ui->Enable(IsStopped() && selStart != selEnd);
}
// Needs no selection, just wave data on the clipboard.
void CWavorin32View::OnUpdatePaste(CCmdUI* ui) {
    ui->Enable(IsStopped() && ::IsClipboardFormatAvailable(CF_WAVE));
}
void CWavorin32View::OnUpdateUndo(CCmdUI* ui) {
    ui->Enable(IsStopped() && GetDocument() && GetDocument()->CanUndo());
}
void CWavorin32View::OnUpdateRedo(CCmdUI* ui) {
    ui->Enable(IsStopped() && GetDocument() && GetDocument()->CanRedo());
}
void CWavorin32View::OnUpdateSave(CCmdUI* ui) {
    // Saving stays available during playback, unlike the edits.
    ui->Enable(GetDocument() && GetDocument()->IsModified());
}

void CWavorin32View::OnUpdateRulers(CCmdUI* ui) {
    ui->Enable(TRUE);
    // The ids do not follow the format numbers: 32783 is format 2, seconds, and 32784 is format 1,
    // time.
    int format = ui->m_nID == 32782 ? 0 : ui->m_nID == 32783 ? 2 : 1;
    // The check mark follows the type of the ruler actually attached, so a pane without one shows
    // none.
    BOOL checked = FALSE;
    if (format == 0) checked = dynamic_cast<VRulerSamples*>(ruler) != nullptr;
    if (format == 2) checked = dynamic_cast<VRulerSeconds*>(ruler) != nullptr;
    if (format == 1) checked = dynamic_cast<VRulerTime*>(ruler) != nullptr;
    ui->SetCheck(checked);
}

// The Rulers menu switches this pane's ruler: Samples, Seconds, Time.
void CWavorin32View::OnRulers(UINT id) {
    int format = id == 32782 ? 0 : id == 32783 ? 2 : 1;
    rulerFormat = format;
    SetRulerFormat(format);
}

void CWavorin32View::OnLoopToSelection() {
    CLoopBar* bar = GetLoopBar();
    if (!bar) return;
    // Read before the field is overwritten, since the order of the two steps below depends on it.
    LONG previousStart = bar->GetFieldNumber(1061);
    bar->SetFieldNumber(1061, LONG(selStart));
    bar->SetFieldNumber(1069, LONG(selEnd));
    CWavorin32Doc* doc = GetDocument();
    // Taking them in this order keeps start <= end at every step.
    if (!doc) return;
    // With a loop of 5000 to 8000, a selection of 9000 to 9500 sets the end first, passing through
    // 5000 to 9500. A selection of 1000 to 2000 sets the start first, passing through 1000 to
    // 8000.
    if (LONG(selEnd) > previousStart) {
        doc->ApplyLoopEnd();
        doc->ApplyLoopStart();
    } else {
        doc->ApplyLoopStart();
        doc->ApplyLoopEnd();
    }
}

// Null while there is no MDI main window, child window or active view. When the overview is
// active, the waveform pane it belongs to is returned, so callers need not care which of the two
// has the focus.
VMainWaveView* GetActiveWaveView() {
    auto* main = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd());
    if (!main) return nullptr;
    CMDIChildWnd* child = main->MDIGetActive();
    if (!child) return nullptr;
    CView* view = child->GetActiveView();
    if (!view) return nullptr;
    if (auto* pane = dynamic_cast<VMainWaveView*>(view)) return pane;
    if (auto* over = dynamic_cast<VOverView*>(view)) return over->mainView;
    return nullptr;
}
