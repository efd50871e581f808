// The ruler family: scale from the owning pane's mapping, ticks every few pixels, a label every
// tenth tick, in samples, time of day or seconds.
#include "ruler.h"

#include <algorithm>

#include "audiostream.h"
#include "spots.h"
#include "wavview.h"

namespace {

// The pen, origin, font and background mode of one drawing, restored at the end.
class RulerDrawScope {
  public:
    RulerDrawScope(CDC* dc, VRulerBase& ruler)
        : dc_(dc), pen_(PS_SOLID, 1, ::GetSysColor(COLOR_BTNTEXT)) {
        if (ruler.originX || ruler.originY) {
            ::GetWindowOrgEx(dc->m_hDC, &origin_);
            // Lowering the window origin shifts the output the other way: from origin 0, an
            // originX of 30 puts logical x = 0 at column 30. GetLocalRect subtracts the same
            // offset, so the two must change together.
            dc->SetWindowOrg(origin_.x - ruler.originX, origin_.y - ruler.originY);
            moved_ = true;
        }
        oldPen_ = dc->SelectObject(&pen_);
        if (ruler.font) oldFont_ = dc->SelectObject(ruler.font);
        oldMode_ = dc->SetBkMode(TRANSPARENT);
    }
    // Undoes the constructor in reverse. The old pen has to be back in the DC before pen_ is
    // destroyed, since a selected pen cannot be deleted.
    ~RulerDrawScope() {
        dc_->SetBkMode(oldMode_);
        if (oldFont_) dc_->SelectObject(oldFont_);
        dc_->SelectObject(oldPen_);
        if (moved_) dc_->SetWindowOrg(origin_.x, origin_.y);
    }

  private:
    CDC* dc_;
    CPen pen_;
    CPen* oldPen_ = nullptr;
    CFont* oldFont_ = nullptr;
    int oldMode_ = 0;
    CPoint origin_{0, 0};
    bool moved_ = false;
};

// Without a stream or file the caller gets a default-constructed format.
VWaveFormat StreamFormat(CWavorin32View* view) {
    VWaveFormat format;
    if (VAudioStream* stream = view->GetStream(); stream && stream->GetFile())
        stream->GetFile()->GetFormat(format);
    return format;
}

}  // namespace

VRulerBase::VRulerBase(CWavorin32View* view, CWnd* target, int originX, int originY)
    : originX(originX), originY(originY), view(view), target(target) {
    font = GetSkinFont(8, "SmallFont", 0, 0, TRUE);
}

VRulerBase::~VRulerBase() = default;

void VRulerBase::OnViewSize(UINT type, int, int) {
    if (type == SIZE_MINIMIZED) return;
    CRect r;
    GetRulerRect(r);
    InvalidateSpan(r.left, r.right, FALSE);
}

void VRulerBase::OnViewScroll(UINT, UINT, CScrollBar*) {
    CRect r;
    GetRulerRect(r);
    InvalidateSpan(r.left, r.right, FALSE);
}

// Does nothing in the base, so resize and scroll repaint only those rulers that override it.
void VRulerBase::InvalidateSpan(int, int, BOOL) {}

VRulerHorizontal::VRulerHorizontal(CWavorin32View* view, CWnd* target, int height, int top,
                                   int leftMargin, int rightMargin, int originX, int originY,
                                   int pixelsPerTick, int ticksPerLabel)
    : VRulerBase(view, target, originX, originY),
      height(height),
      top(top),
      leftMargin(leftMargin),
      rightMargin(rightMargin),
      pixelsPerTick(pixelsPerTick),
      ticksPerLabel(ticksPerLabel) {}

// Gives the band in the target window's coordinates. The clamps keep it from turning inside out:
// margins of 10 and 20 make 10 to 380 of a 400-pixel target, but an empty band at 5 when the
// target is 5 wide.
void VRulerHorizontal::GetRulerRect(CRect& rect) {
    rect.SetRectEmpty();
    if (target && target->m_hWnd) target->GetClientRect(rect);
    rect.left = std::min(LONG(leftMargin), rect.right);
    rect.top = std::min(LONG(top), rect.bottom);
    rect.right = std::max(rect.right - rightMargin, rect.left);
    rect.bottom = std::max(rect.top, LONG(height + top));
}

// The same band in the owning pane's columns, which is what ValueAt and ColumnOf work with.
void VRulerHorizontal::GetLocalRect(CRect& rect) {
    GetRulerRect(rect);
    rect.OffsetRect(-originX, -originY);
}

void VRulerHorizontal::InvalidateSpan(int x0, int x1, BOOL erase) {
    if (!target || !target->m_hWnd) return;
    CRect r;
    GetRulerRect(r);
    r.left = x0, r.right = x1;
    target->InvalidateRect(r, erase);
}

// ValueAt and ColumnOf must use the same unit, because Refresh and Draw combine them; the time
// rulers override both.
DWORD VRulerHorizontal::ValueAt(int x) {
    return view->PixelToSample(x, FALSE);
}
int VRulerHorizontal::ColumnOf(DWORD value) {
    return view->SampleToPixel(value);
}

// Rounds up to a multiple of 10, so 412 becomes 420. Zero becomes 10, because Draw divides by the
// step.
DWORD VRulerHorizontal::RoundStep(DWORD step) {
    step = (step + 9) / 10 * 10;
    return step ? step : 10;
}

CString VRulerHorizontal::Label(DWORD value) {
    CString text;
    text.Format("%ld", long(value));
    return text;
}

void VRulerHorizontal::Refresh(BOOL erase) {
    if (view->samplesPerPixel == 0.0) {
        // This value marks a ruler without a scale; Draw then puts plain ticks at a fixed spacing,
        // with no labels.
        unitsPerTick = 0xFFFFFFFF;
    } else {
        CRect r;
        GetLocalRect(r);
        int end = view->SampleToPixel(view->GetLength());
        // Columns past the end of the sound are left out, as they would distort the average units
        // per tick.
        if (end < r.right) r.right = end;
        if (r.right > r.left) {
            DWORD a = ValueAt(r.left), b = ValueAt(r.right);
            DWORD n = DWORD((r.right - r.left) / pixelsPerTick);
            // If the band is narrower than one tick, the previous step stays. Otherwise, 41234
            // units over 100 ticks give 412, rounded by the subclass's RoundStep.
            if (n) unitsPerTick = RoundStep((b - a) / n);
        }
    }
    CRect r;
    GetRulerRect(r);
    InvalidateSpan(r.left, r.right, erase);
}

void VRulerHorizontal::Draw(CDC* dc) {
    RulerDrawScope scope(dc, *this);
    CRect band;
    GetLocalRect(band);
    if (unitsPerTick == 0xFFFFFFFF) {
        for (int x = band.left; x <= band.right; x += pixelsPerTick) {
            dc->MoveTo(x, band.bottom - 4);
            dc->LineTo(x, band.bottom);
        }
        return;
    }
    UINT oldAlign = dc->SetTextAlign(TA_BASELINE | TA_LEFT);
    DWORD a = ValueAt(band.left), b = ValueAt(band.right);
    // 64-bit counting keeps v from wrapping when b is near the top of the DWORD range, which would
    // make the loop endless.
    unsigned long long step = unitsPerTick, longStep = step * ticksPerLabel;
    // Starts at the first multiple of the step not below a: for a = 1234 and step 420 that is
    // 1260. Ticks thus stay on the same values while the view scrolls.
    for (unsigned long long v = (a + step - 1) / step * step; v <= b; v += step) {
        int x = ColumnOf(DWORD(v));
        int length = 4;
        // Long, labelled ticks depend on the value and not on the position in the band, so labels
        // do not jump between ticks when scrolling.
        if (v == 0 || v % longStep == 0) {
            length = 8;
            CString text = Label(DWORD(v));
            dc->TextOut(x + 2, band.bottom - 5, text);
        }
        dc->MoveTo(x, band.bottom - length);
        dc->LineTo(x, band.bottom);
    }
    dc->SetTextAlign(oldAlign);
}

DWORD VRulerTimeBased::ValueAt(int x) {
    // The whole scale runs in milliseconds here, so steps come out round in time and not in
    // samples.
    return DWORD(StreamFormat(view).SamplesToMs(LONG(view->PixelToSample(x, FALSE))));
}

int VRulerTimeBased::ColumnOf(DWORD ms) {
    return view->SampleToPixel(DWORD(StreamFormat(view).MsToSamples(LONG(ms))));
}

DWORD VRulerTimeBased::RoundStep(DWORD step) {
    RoundTickStep(step % 5, step);
    return step;
}

// Rounds up to a multiple of 5: 412 has remainder 2 and becomes 415. Zero becomes 5, to keep Draw
// from dividing by zero.
void VRulerTimeBased::RoundTickStep(DWORD remainder, DWORD& step) {
    if (remainder) step += 5 - remainder;
    if (step == 0) step = 5;
}

CString VRulerTimeBased::Label(DWORD ms) {
    CString text;
    FormatLabel(text, ms);
    return text;
}

void VRulerTime::FormatLabel(CString& text, DWORD ms) {
    int hours = int(ms / 3600000), minutes = int(ms % 3600000 / 60000);
    int seconds = int(ms % 60000 / 1000), millis = int(ms % 1000);
    // Milliseconds appear only when labels are not whole seconds apart: a step of 100 with ten
    // ticks per label is 1000 and needs none, while 415 gives 4150 and does. In the long form
    // 3723004 reads 01:02:03.004.
    if (static_cast<unsigned long long>(unitsPerTick) * ticksPerLabel % 1000 != 0)
        text.Format("%02d:%02d:%02d.%03d", hours, minutes, seconds, millis);
    else
        text.Format("%02d:%02d:%02d", hours, minutes, seconds);
}

void VRulerSeconds::FormatLabel(CString& text, DWORD ms) {
    // Seconds are not split into minutes, and the part after the colon is milliseconds: 75045
    // reads 75:045.
    text.Format("%ld:%03ld", long(ms / 1000), long(ms % 1000));
}
