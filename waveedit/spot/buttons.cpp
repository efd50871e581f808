// Clickable spots: presses tracked with the mouse capture, buttons, toggles, disable-able
// buttons and the lamps of the level meters.
#include "holder.h"
#include "spots.h"

// ---- CHotSpot ----

IMPLEMENT_DYNAMIC(CHotSpot, CSpot)

CHotSpot::CHotSpot(WORD id, int x, int y, int width, int height, DWORD flags)
    : CSpot(id, x, y, width, height, flags) {}

// The spot is armed only if the point hits its shape; a press elsewhere, such as a key press given
// at a transparent corner, is captured but not armed. Both are settled before the owner is told.
void CHotSpot::Press(CSpotHolder* holder, CPoint pt, BOOL notify) {
    holder->CaptureSpot(this);
    m_armed = HitTest(pt, 0) == this ? this : nullptr;
    m_outside = FALSE;
    if (notify) holder->OnSpotNotify(this, SPN_PRESSED, 0, 0);
}

void CHotSpot::Release(CSpotHolder* holder, BOOL notify) {
    if (holder->m_captured) holder->ReleaseSpotCapture();
    m_armed = nullptr;
    if (notify) holder->OnSpotNotify(this, SPN_RELEASED, 0, 0);
}

// Press and Release do the capture and the notification, then the virtual hook changes the state.
// The owner therefore gets SPN_PRESSED before the state changes, and SPN_RELEASED before a
// button's SPN_CLICK.
void CHotSpot::DoLButtonDown(CSpotHolder* holder, BOOL dbl, UINT keys, CPoint pt, BOOL notify) {
    Press(holder, pt, notify);
    OnPressed(holder, dbl, keys, pt);
}
void CHotSpot::DoLButtonUp(CSpotHolder* holder, UINT keys, CPoint pt, BOOL notify) {
    Release(holder, notify);
    OnReleased(holder, keys, pt);
}
void CHotSpot::DoRButtonDown(CSpotHolder* holder, BOOL dbl, UINT keys, CPoint pt, BOOL notify) {
    Press(holder, pt, notify);
    OnRPressed(holder, dbl, keys, pt);
}
void CHotSpot::DoRButtonUp(CSpotHolder* holder, UINT keys, CPoint pt, BOOL notify) {
    Release(holder, notify);
    OnRReleased(holder, keys, pt);
}
void CHotSpot::DoLButtonDblClk(CSpotHolder* holder, BOOL dbl, UINT keys, CPoint pt, BOOL notify) {
    Press(holder, pt, notify);
    OnDblPressed(holder, dbl, keys, pt);
}

void CHotSpot::OnPressed(CSpotHolder*, BOOL, UINT, CPoint) {}
void CHotSpot::OnReleased(CSpotHolder*, UINT, CPoint) {}
void CHotSpot::OnDblPressed(CSpotHolder*, BOOL, UINT, CPoint) {}
void CHotSpot::OnRPressed(CSpotHolder*, BOOL, UINT, CPoint) {}
void CHotSpot::OnRReleased(CSpotHolder*, UINT, CPoint) {}
void CHotSpot::OnCancel(CSpotHolder*) {}
void CHotSpot::OnDragMove(CSpotHolder*, UINT, CPoint) {}
BOOL CHotSpot::IsMouseIgnored() {
    return FALSE;
}

// Ends a press without a click. Giving up the capture is left to the caller, as OnMouseMove and
// OnKillFocus do right afterwards.
void CHotSpot::CancelPress(CSpotHolder* holder) {
    holder->OnSpotNotify(this, SPN_RELEASED, 0, 0);
    OnCancel(holder);
}

BOOL CHotSpot::ReleasesOnLeave(CSpot*) {
    return FALSE;
}
void CHotSpot::ShowPressed(CSpotHolder*, BOOL, CPoint) {}

// A plain hot spot has no shape, so HitTest finds nothing until a derived class overrides this.
CSpot* CHotSpot::HitShape(CPoint, int) {
    return nullptr;
}

CSpot* CHotSpot::HitTest(CPoint pt, int flag) {
    return ContainsPoint(pt) ? HitShape(pt, flag) : nullptr;
}

void CHotSpot::OnLButtonDown(CSpotHolder* holder, BOOL dbl, UINT keys, CPoint pt) {
    DoLButtonDown(holder, dbl, keys, pt, TRUE);
}
void CHotSpot::OnLButtonUp(CSpotHolder* holder, UINT keys, CPoint pt) {
    DoLButtonUp(holder, keys, pt, TRUE);
}
void CHotSpot::OnRButtonDown(CSpotHolder* holder, BOOL dbl, UINT keys, CPoint pt) {
    DoRButtonDown(holder, dbl, keys, pt, TRUE);
}
void CHotSpot::OnRButtonUp(CSpotHolder* holder, UINT keys, CPoint pt) {
    DoRButtonUp(holder, keys, pt, TRUE);
}
void CHotSpot::OnLButtonDblClk(CSpotHolder* holder, BOOL dbl, UINT keys, CPoint pt) {
    DoLButtonDblClk(holder, dbl, keys, pt, TRUE);
}

// m_outside remembers which side the pointer was on, so the owner hears of a crossing once and not
// of every move. Press, move out, move on and move back give SPN_PRESSED, SPN_LEFT, nothing and
// SPN_BACK.
void CHotSpot::OnMouseMove(CSpotHolder* holder, UINT keys, CPoint pt) {
    if (IsMouseIgnored() || !holder->m_captured) return;
    CHotSpot* captured = holder->m_captured;
    CSpot* hit = captured->HitTest(pt, 0);
    if (hit && hit == m_armed) {
        if (m_outside) {
            holder->OnSpotNotify(this, SPN_BACK, 0, 0);
            ShowPressed(holder, TRUE, pt);
            m_outside = FALSE;
        }
    } else {
        if (!m_outside) {
            if (ReleasesOnLeave(hit)) {
                captured->CancelPress(holder);
                m_armed = nullptr;
                holder->ReleaseSpotCapture();
            } else {
                holder->OnSpotNotify(this, SPN_LEFT, 0, 0);
                ShowPressed(holder, FALSE, pt);
            }
        }
        m_outside = TRUE;
    }
    // Drag moves are passed on outside the shape too, as long as the press is armed. The capture
    // is tested again because the branch above may have given it up.
    if (m_armed && holder->m_captured) holder->m_captured->OnDragMove(holder, keys, pt);
}

void CHotSpot::OnDropFiles(CSpotHolder* holder, HDROP drop) {
    holder->OnSpotNotify(this, SPN_DROPFILES, 0, reinterpret_cast<LPARAM>(drop));
}

// The captured spot may be another one than this, so the press is cancelled on the captured spot.
// Setting m_outside keeps later moves from reporting a leave.
void CHotSpot::OnKillFocus(CSpotHolder* holder, CSpot*) {
    if (CHotSpot* captured = holder->m_captured) {
        captured->CancelPress(holder);
        holder->ReleaseSpotCapture();
    }
    m_armed = nullptr;
    m_outside = TRUE;
    InvalidateSpot(holder);
}

// ---- CVBtn ----

IMPLEMENT_DYNAMIC(CVBtn, CHotSpot)

CVBtn::CVBtn(WORD id, int x, int y, int width, int height, DWORD flags)
    : CHotSpot(id, x, y, width, height, flags), m_btnFlags(flags) {}

CVBtn::~CVBtn() {
    ReleaseImages();
}

// An image that cannot be loaded becomes null instead of an exception. MFC throws by pointer, so
// the caught object has to be deleted here.
CImage* CVBtn::TryImage(WORD id) {
    try {
        return GetImage(id);
    } catch (CException* e) {
        e->Delete();
        return nullptr;
    }
}

void CVBtn::ReleaseImages() {
    ReleaseImage(m_normal);
    ReleaseImage(m_pressed);
    m_normal = m_pressed = nullptr;
}

BOOL CVBtn::SetImages(WORD normal, WORD pressed) {
    ReleaseImages();
    m_normal = TryImage(normal);
    m_pressed = TryImage(pressed);
    // A button created with zero width and height takes the size of its first normal image; later
    // images no longer change it.
    if (m_normal && m_width == 0 && m_height == 0) {
        CSize s = m_normal->GetSize();
        m_width = s.cx;
        m_height = s.cy;
    }
    return m_normal && m_pressed;
}

// For a plain button m_state is 0 when up and 1 when pressed; CVBtnToggle adds 2 for latched and 3
// for latched and pressed.
BOOL CVBtn::IsPressed() {
    return m_state == 1 || m_state == 3;
}

CImage* CVBtn::GetCurrentImage() {
    return m_state == 1 ? m_pressed : m_normal;
}

// The normal image decides even while the pressed one is shown, so the shape does not change under
// the pointer. For a button at (100, 50) the point (105, 52) tests pixel (5, 2).
CSpot* CVBtn::HitShape(CPoint pt, int) {
    if (m_flags & SPOT_HIT_RECT) return this;
    return m_normal && m_normal->IsOpaqueAt(CPoint(pt.x - m_x, pt.y - m_y)) ? this : nullptr;
}

void CVBtn::OnPressed(CSpotHolder* holder, BOOL, UINT, CPoint) {
    if (m_state != 0) return;
    m_state = 1;
    InvalidateSpot(holder);
}

// Dragging the pointer off has set the state back to 0 through ShowPressed, so letting go there
// gives no click. The state is reset before SPN_CLICK, so the handler finds the button up.
void CVBtn::OnReleased(CSpotHolder* holder, UINT, CPoint) {
    if (m_state != 1) return;
    m_state = 0;
    InvalidateSpot(holder);
    holder->OnSpotNotify(this, SPN_CLICK, 0, 0);
}

void CVBtn::OnCancel(CSpotHolder* holder) {
    if (m_state != 1) return;
    m_state = 0;
    InvalidateSpot(holder);
}

void CVBtn::ShowPressed(CSpotHolder* holder, BOOL inside, CPoint) {
    m_state = inside ? 1 : 0;
    InvalidateSpot(holder);
}

// The high bit is set while the key is down. OnMouseMove then does nothing, so moving the mouse
// cannot end a press made with the space bar.
BOOL CVBtn::IsMouseIgnored() {
    return (GetKeyState(VK_SPACE) & 0x8000) != 0;
}

// The space bar counts as handled even when first is not set, but it presses or releases the
// button only when it is.
BOOL CVBtn::OnKey(CSpotHolder* holder, UINT key, BOOL down, UINT, UINT, BOOL first) {
    if (key != VK_SPACE) return FALSE;
    if (first) {
        if (down)
            holder->ButtonDown(0, CPoint(m_x, m_y), this);
        else
            holder->ButtonUp(0, CPoint(m_x, m_y), this);
    }
    return TRUE;
}

void CVBtn::DrawFocus(CSpotHolder*, PAINTSTRUCT* paint) {
    if (!OverlapsPaint(paint->rcPaint)) return;
    HDC dc = paint->hdc;
    HPEN pen = CreatePen(PS_DOT, 1, RGB(0, 0, 0));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, m_x, m_y, m_x + m_width, m_y + m_height);
    // The old objects go back first because a pen must not be deleted while it is selected into a
    // device context.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
}

void CVBtn::Paint(CSpotHolder* holder, PAINTSTRUCT* paint) {
    if (CImage* image = GetCurrentImage())
        image->Draw(paint->hdc, CPoint(m_x, m_y), CSize(m_width, m_height));
    if (m_text.IsEmpty()) return;
    CRect rc = GetRect();
    if (IsPressed()) rc.OffsetRect(1, 1);
    DrawSpotText(holder, paint->hdc, rc);
}

// ---- CVBtnToggle ----

IMPLEMENT_DYNAMIC(CVBtnToggle, CVBtn)

CVBtnToggle::CVBtnToggle(WORD id, int x, int y, int width, int height, DWORD flags, LONG mode)
    : CVBtn(id, x, y, width, height, flags), m_mode(mode) {}

CVBtnToggle::~CVBtnToggle() {
    ReleaseImage(m_latched);
}

BOOL CVBtnToggle::SetImages(WORD normal, WORD pressed, WORD latched, CSpotHolder* holder) {
    ReleaseImage(m_latched);
    m_latched = nullptr;
    CVBtn::SetImages(normal, pressed);
    m_latched = TryImage(latched);
    if (holder) InvalidateSpot(holder);
    return m_latched != nullptr;
}

CImage* CVBtnToggle::GetCurrentImage() {
    if (m_state == 2) return m_latched;
    if (m_state == 3) return m_pressed;
    return CVBtn::GetCurrentImage();
}

LONG CVBtnToggle::GetValue() {
    return m_state == 2 || m_state == 3 ? 1 : 0;
}

// The pressed half of the state is kept: value 1 turns 1 into 3 while the button is held, and 0
// into 2 otherwise. No notification is sent, and the result is the former value.
LONG CVBtnToggle::SetValue(CSpotHolder* holder, LONG value, BOOL redraw) {
    LONG old = GetValue();
    m_prevState = m_state;
    if (m_state == 1 || m_state == 3)
        m_state = value ? 3 : 1;
    else
        m_state = value ? 2 : 0;
    if (redraw && GetValue() != old) InvalidateSpot(holder);
    return old;
}

// The previous state is recorded even when nothing changes, which leaves ShowPressed two equal
// states to swap. The owner is told only of a real change.
void CVBtnToggle::Change(CSpotHolder* holder, LONG state, UINT code) {
    m_prevState = m_state;
    if (state == m_state) return;
    m_state = state;
    InvalidateSpot(holder);
    holder->OnSpotNotify(this, code, 0, 0);
}

void CVBtnToggle::PressStep(CSpotHolder* holder, UINT code) {
    Change(holder, m_state == 0 ? 1 : m_state == 2 ? 3 : m_state, code);
}

// With a mode other than 0 each click toggles: 0, 1, 2 and then 2, 3, 0. With mode 0 the button
// springs back, 1 to 0 and 3 to 2, so a click leaves its value as it was.
void CVBtnToggle::ReleaseStep(CSpotHolder* holder, UINT code) {
    LONG next = m_state;
    if (m_mode) {
        if (m_state == 1) next = 2;
        if (m_state == 3) next = 0;
    } else {
        if (m_state == 1) next = 0;
        if (m_state == 3) next = 2;
    }
    Change(holder, next, code);
}

void CVBtnToggle::OnPressed(CSpotHolder* holder, BOOL, UINT, CPoint) {
    PressStep(holder, SPN_TOGGLED);
}
void CVBtnToggle::OnReleased(CSpotHolder* holder, UINT, CPoint) {
    ReleaseStep(holder, SPN_CLICK);
}
void CVBtnToggle::OnRPressed(CSpotHolder* holder, BOOL, UINT, CPoint) {
    PressStep(holder, SPN_RPRESSED_TOGGLED);
}
void CVBtnToggle::OnRReleased(CSpotHolder* holder, UINT, CPoint) {
    ReleaseStep(holder, SPN_RTOGGLED);
}

// PressStep has stored the state from before the press, so leaving and coming back only exchange
// the two. Pressed from 2, the pair is 3 and 2; outside it is 2 and 3, and a release there finds 2
// and changes nothing.
void CVBtnToggle::ShowPressed(CSpotHolder* holder, BOOL, CPoint) {
    std::swap(m_state, m_prevState);
    InvalidateSpot(holder);
}

void CVBtnToggle::OnCancel(CSpotHolder* holder) {
    m_prevState = m_state;
    m_state = m_state == 3 ? 2 : 0;
    InvalidateSpot(holder);
}

// ---- CVBtnDisabled ----

IMPLEMENT_DYNAMIC(CVBtnDisabled, CVBtn)

CVBtnDisabled::CVBtnDisabled(WORD id, int x, int y, int width, int height, DWORD flags)
    : CVBtn(id, x, y, width, height, flags) {}

CVBtnDisabled::~CVBtnDisabled() {
    ReleaseImage(m_disabled);
}

BOOL CVBtnDisabled::SetImages(WORD normal, WORD pressed, WORD disabled) {
    BOOL both = CVBtn::SetImages(normal, pressed);
    ReleaseImage(m_disabled);
    m_disabled = TryImage(disabled);
    return both && m_disabled;
}

// Without a disabled image this is null, and Paint then draws only the text.
CImage* CVBtnDisabled::GetCurrentImage() {
    return m_enabled ? CVBtn::GetCurrentImage() : m_disabled;
}
BOOL CVBtnDisabled::IsEnabled() {
    return m_enabled;
}

void CVBtnDisabled::Enable(CSpotHolder* holder, BOOL enable) {
    // Any nonzero argument becomes TRUE, so a value such as 5 is not taken for a change on an
    // enabled button.
    enable = enable ? TRUE : FALSE;
    if (enable == m_enabled) return;
    m_enabled = enable;
    InvalidateSpot(holder);
}

void CVBtnDisabled::OnPressed(CSpotHolder* holder, BOOL dbl, UINT keys, CPoint pt) {
    if (m_enabled) CVBtn::OnPressed(holder, dbl, keys, pt);
}
void CVBtnDisabled::OnReleased(CSpotHolder* holder, UINT keys, CPoint pt) {
    if (m_enabled) CVBtn::OnReleased(holder, keys, pt);
}
// A disabled button never shows pressed, so it cannot keep a pressed state into its enabling.
void CVBtnDisabled::ShowPressed(CSpotHolder* holder, BOOL inside, CPoint pt) {
    if (m_enabled) CVBtn::ShowPressed(holder, inside, pt);
}

// ---- CVLed ----

IMPLEMENT_DYNAMIC(CVLed, CVBtn)

CVLed::CVLed(WORD id, int x, int y, int width, int height, DWORD flags)
    : CVBtn(id, x, y, width, height, flags) {}

// Press and OnMouseMove test with flag 0, so the mouse cannot arm a lamp; it is found only by
// tests with another flag.
CSpot* CVLed::HitShape(CPoint, int flag) {
    return flag ? this : nullptr;
}

// A lit lamp has state 1, which CVBtn draws with the pressed image. Values 7 and then 3 both give
// 1, so the second causes no repaint.
LONG CVLed::SetValue(CSpotHolder* holder, LONG value, BOOL redraw) {
    LONG old = m_state;
    m_state = value ? 1 : 0;
    if (redraw && m_state != old) InvalidateSpot(holder);
    return old;
}
