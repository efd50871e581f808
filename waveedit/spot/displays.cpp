// Display spots: pictures, slide shows and level meters.
#include "holder.h"
#include "spots.h"

namespace {

// The cached image of that id, or none when it does not load.
CImage* TryGetImage(WORD id) {
    // A failed load becomes null here, which Adopt and AddFrame(WORD) answer with FALSE.
    // Exceptions not derived from CException still pass through.
    try {
        return GetImage(id);
    } catch (CException* e) {
        // MFC exceptions are caught by pointer, so the handler must free the object itself.
        e->Delete();
        return nullptr;
    }
}

}  // namespace

// ---- CVPicture ----

IMPLEMENT_DYNAMIC(CVPicture, CSpot)

CVPicture::CVPicture(WORD id, int x, int y, int width, int height, DWORD flags)
    : CSpot(id, x, y, width, height, flags) {}

CVPicture::~CVPicture() {
    ReleaseImage(m_image);
}

// Takes over the caller's claim on the image, which is released when the next one is adopted or
// the spot is destroyed. A null image changes nothing, so a failed load leaves the old picture in
// place.
BOOL CVPicture::Adopt(CImage* image) {
    if (!image) return FALSE;
    ReleaseImage(m_image);
    m_image = image;
    // Only a spot still 0 by 0 takes the image's size. Later images are then drawn with the size
    // the first one set.
    if (m_width == 0 && m_height == 0) {
        CSize s = image->GetSize();
        m_width = s.cx;
        m_height = s.cy;
    }
    return TRUE;
}

BOOL CVPicture::SetImage(WORD id) {
    return Adopt(TryGetImage(id));
}
BOOL CVPicture::SetImageFromFile(LPCSTR path) {
    return Adopt(GetImageFromFile(path));
}

// With flag 0, as the holder's mouse routing passes, a plain picture is never hit. Otherwise the
// point is made relative to the spot's corner, without scaling, and only an opaque pixel counts.
CSpot* CVPicture::HitShape(CPoint pt, int flag) {
    if (!flag || !m_image) return nullptr;
    return m_image->IsOpaqueAt(CPoint(pt.x - m_x, pt.y - m_y)) ? this : nullptr;
}

void CVPicture::Paint(CSpotHolder*, PAINTSTRUCT* paint) {
    if (m_image) m_image->Draw(paint->hdc, CPoint(m_x, m_y), CSize(m_width, m_height));
}

// ---- CVHotPicture ----

IMPLEMENT_DYNAMIC(CVHotPicture, CVPicture)

CVHotPicture::CVHotPicture(WORD id, int x, int y, int width, int height, DWORD flags)
    : CVPicture(id, x, y, width, height, flags) {}

// Replaces the caller's flag with 1, so mouse routing can reach a hot picture where a plain one
// gives no hit.
CSpot* CVHotPicture::HitTest(CPoint pt, int) {
    return CSpot::HitTest(pt, 1);
}

// The click is reported on the press; no release is awaited.
void CVHotPicture::OnLButtonDown(CSpotHolder* holder, BOOL, UINT, CPoint) {
    holder->OnSpotNotify(this, SPN_CLICK, 0, 0);
}

// ---- CVSlideShow ----

IMPLEMENT_DYNAMIC(CVSlideShow, CSpot)

CVSlideShow::CVSlideShow(WORD id, int x, int y, int width, int height, DWORD flags)
    : CSpot(id, x, y, width, height, flags), m_targetX(x), m_targetY(y) {
    // The range stays 0 to 0 until frames arrive. The target starts at the spot's own position, so
    // ticks change frames without moving it.
    m_min = m_max = 0;
}

CVSlideShow::~CVSlideShow() {
    for (INT_PTR i = 0; i < m_frames.GetSize(); ++i) ReleaseImage(m_frames[i]);
}

// The show keeps the image and releases it once per list entry in the destructor.
void CVSlideShow::AddFrame(CImage* image) {
    if (!image) return;
    m_frames.Add(image);
    // Values are frame indexes, so three frames give a maximum of 2.
    m_max = LONG(m_frames.GetSize() - 1);
    if (m_width == 0 && m_height == 0) {
        CSize s = image->GetSize();
        m_width = s.cx;
        m_height = s.cy;
    }
}

BOOL CVSlideShow::AddFrame(WORD id) {
    CImage* image = TryGetImage(id);
    if (!image) return FALSE;
    AddFrame(image);
    return TRUE;
}

// Past the last frame, play resumes at m_loopFrame if that is a valid index, else at 0. With four
// frames and a loop frame of 2, the order is 0, 1, 2, 3, 2, 3.
LONG CVSlideShow::NextFrame() {
    LONG next = m_value + 1;
    if (next < LONG(m_frames.GetSize())) return next;
    return m_loopFrame >= 0 && m_loopFrame < LONG(m_frames.GetSize()) ? m_loopFrame : 0;
}

CSpot* CVSlideShow::HitShape(CPoint, int flag) {
    return flag ? this : nullptr;
}

// The sign of step is ignored; the direction comes from the target. From 10 to 17 by 5 gives 15,
// then 17, since the 2 left is less than a step. A step of 0 jumps straight to the target.
static int StepToward(int at, int target, int step) {
    int remaining = target - at;
    int size = step < 0 ? -step : step;
    if ((remaining < 0 ? -remaining : remaining) < size || step == 0) return target;
    return at + (remaining < 0 ? -size : size);
}

void CVSlideShow::OnTick(CSpotHolder* holder) {
    ValueHolder::SetValue(NextFrame());
    if (m_x != m_targetX || m_y != m_targetY) {
        // Invalidated before the move to clear the old place; the call at the end of the tick
        // covers the new one.
        InvalidateSpot(holder);
        m_x = StepToward(m_x, m_targetX, m_stepX);
        m_y = StepToward(m_y, m_targetY, m_stepY);
        // Sent once, on the tick when both axes have arrived, and ahead of that tick's SPN_FRAME.
        if (m_x == m_targetX && m_y == m_targetY) holder->OnSpotNotify(this, SPN_RELEASED, 0, 0);
    }
    holder->OnSpotNotify(this, SPN_FRAME, 0, 0);
    InvalidateSpot(holder);
}

void CVSlideShow::Paint(CSpotHolder*, PAINTSTRUCT* paint) {
    if (m_value >= 0 && m_value < LONG(m_frames.GetSize()))
        m_frames[m_value]->Draw(paint->hdc, CPoint(m_x, m_y), CSize(m_width, m_height));
}

// ---- CVVu ----

IMPLEMENT_DYNAMIC(CVVu, CSpot)
IMPLEMENT_DYNAMIC(CVHorzVu, CVVu)

CVVu::CVVu(WORD id, int x, int y, int width, int height, DWORD flags)
    : CSpot(id, x, y, width, height, flags) {}

CVVu::~CVVu() {
    for (INT_PTR i = 0; i < m_segments.GetSize(); ++i) delete m_segments[i];
}

void CVVu::SetupSegments(int count, LONG minimum, LONG maximum, const WORD* onIds,
                         const WORD* offIds) {
    for (INT_PTR i = 0; i < m_segments.GetSize(); ++i) delete m_segments[i];
    m_count = count;
    ValueHolder::SetRange(minimum, maximum);
    m_onIds = onIds;
    m_offIds = offIds;
    m_segments.SetSize(count);
    // The old segments are already deleted, and SetSize can leave their pointers in the array.
    // Nulls let SetValue, Paint and the destructor run before new segments are stored.
    for (int i = 0; i < count; ++i) m_segments[i] = nullptr;
}

// Both id arrays must hold at least count entries. Without a cell, the current width and height
// are taken as the size of one segment.
void CVVu::CreateSegments(CSpotHolder* holder, LONG minimum, LONG maximum, int count,
                          const WORD* onIds, const WORD* offIds, const SIZE* cell) {
    if (count < 0) count = 0;
    if (cell) {
        m_width = cell->cx;
        m_height = cell->cy;
    }
    int cellWidth = m_width, cellHeight = m_height;
    SetupSegments(count, minimum, maximum, onIds, offIds);
    // The meter widens to cover the whole row: ten cells 6 wide at x 20 make it 60 wide, with
    // segment 3 at x 38.
    m_width = cellWidth * count;
    for (int i = 0; i < count; ++i) {
        auto* led = new CVLed(WORD(i), m_x + i * cellWidth, m_y, cellWidth, cellHeight, m_flags);
        m_segments[i] = led;
        led->SetImages(offIds[i], onIds[i]);
    }
    SetValue(holder, minimum, TRUE);
}

CSpot* CVVu::HitShape(CPoint, int flag) {
    return flag ? this : nullptr;
}

// The value is stored first, and the lit count is worked out from m_value as stored, not from the
// argument.
LONG CVVu::SetValue(CSpotHolder* holder, LONG value, BOOL redraw) {
    LONG old = ValueHolder::SetValue(value);
    // An empty range lights nothing.
    long long range = (long long)m_max - m_min, lit = 0;
    if (range > 0) {
        long long scaled = (long long)m_value * m_count;
        // Rounds up, so a partly reached segment is lit. With a range of 0 to 100 and ten
        // segments, 25 gives 250 / 100 = 2 with a remainder, hence 3 lit.
        lit = scaled / range + (scaled % range > 0 ? 1 : 0);
    }
    for (int i = 0; i < m_segments.GetSize(); ++i)
        if (m_segments[i]) m_segments[i]->SetValue(holder, i < lit, redraw);
    return old;
}

void CVVu::Paint(CSpotHolder* holder, PAINTSTRUCT* paint) {
    for (int i = 0; i < m_segments.GetSize(); ++i)
        if (m_segments[i] && m_segments[i]->OverlapsPaint(paint->rcPaint))
            m_segments[i]->Paint(holder, paint);
}
