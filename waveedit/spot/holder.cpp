// Spot holders: routing, focus, painting through an off-screen buffer, and the control bar
// that joins them to a framework window.
#include "holder.h"

namespace {

// The keys whose press the holder must have seen before a release counts: Space only.
struct KeyState {
    int key;
    int state;
};
// The entry with key -1 ends the table for the loops below. The states are shared by all holders.
KeyState g_keyStates[] = {{VK_SPACE, 0}, {-1, 0}};

}  // namespace

// Returns the state from before this event, or 2 for a key not in the table. A Space press returns
// 0 and records 1; its release returns 1 and records 0. Auto-repeats leave the state as it is.
int TrackKey(UINT key, BOOL down, BOOL first) {
    for (KeyState* k = g_keyStates; k->key != -1; ++k) {
        if (UINT(k->key) != key) continue;
        int recorded = k->state;
        if (first) k->state = down ? 1 : 0;
        return recorded;
    }
    return 2;
}

void ResetTrackedKeys() {
    for (KeyState* k = g_keyStates; k->key != -1; ++k) k->state = 0;
}

// ---- CSpotHolder ----

CSpotHolder::~CSpotHolder() {
    // The holder owns its spots, so one passed to AddSpot must not be deleted elsewhere while it
    // is still listed.
    for (INT_PTR i = 0; i < m_spots.GetSize(); ++i) delete m_spots[i];
    m_spots.RemoveAll();
    m_background.Delete();
}

BOOL CSpotHolder::WantsInitialFocus() {
    return TRUE;
}

// A captured spot gets the mouse wherever the point lies, unless it ignores the mouse. Otherwise
// the search runs from the last spot to the first, because later spots are painted on top.
CSpot* CSpotHolder::SpotFromPoint(CPoint pt, int flag) {
    if (m_captured && !m_captured->IsMouseIgnored()) return m_captured;
    for (INT_PTR i = m_spots.GetSize(); i-- > 0;)
        if (CSpot* hit = m_spots[i]->HitTest(pt, flag)) return hit;
    return nullptr;
}

// An unknown id gives (0, 0), which can't be told from a spot at the origin.
void CSpotHolder::GetSpotPosition(CPoint& pt, WORD id) {
    CSpot* spot = FindSpot(id);
    pt = spot ? CPoint(spot->m_x, spot->m_y) : CPoint(0, 0);
}

UINT CSpotHolder::GetBackgroundImageId() {
    return 0;
}
BOOL CSpotHolder::UseDesktopBackground() {
    return FALSE;
}
void CSpotHolder::OnUnhandledKey(UINT, BOOL, UINT, UINT) {}
void CSpotHolder::OnUnhandledChar(UINT, UINT, UINT) {}

void CSpotHolder::AddSpot(CSpot* spot) {
    m_spots.Add(spot);
}

// Sets both the spot that SpotFromPoint prefers and the window's mouse capture, which keeps moves
// and releases coming from outside the window. Without a window only the first is set.
void CSpotHolder::CaptureSpot(CHotSpot* spot) {
    m_captured = spot;
    if (HWND wnd = GetWindowHandle()) SetCapture(wnd);
}

void CSpotHolder::ReleaseSpotCapture() {
    m_captured = nullptr;
    // Capture held by another window is left alone. The null test matters because a holder without
    // a window would otherwise match when nothing has capture.
    if (GetCapture() && GetCapture() == GetWindowHandle()) ReleaseCapture();
}

// When ids repeat, the spot added first is found.
CSpot* CSpotHolder::FindSpot(WORD id) {
    for (INT_PTR i = 0; i < m_spots.GetSize(); ++i)
        if (m_spots[i]->m_id == id) return m_spots[i];
    return nullptr;
}

CSpot* CSpotHolder::FirstFocusable() {
    for (INT_PTR i = 0; i < m_spots.GetSize(); ++i)
        if (m_spots[i]->m_flags & SPOT_FOCUSABLE) return m_spots[i];
    return nullptr;
}

// Goes on from the focus spot in list order and wraps to the start. A focus spot not in the list
// also leads to the first focusable one, and a lone focusable spot is returned as its own
// successor.
CSpot* CSpotHolder::NextFocusable() {
    if (!m_focus) return FirstFocusable();
    INT_PTR at = 0;
    while (at < m_spots.GetSize() && m_spots[at] != m_focus) ++at;
    for (INT_PTR i = at + 1; i < m_spots.GetSize(); ++i)
        if (m_spots[i]->m_flags & SPOT_FOCUSABLE) return m_spots[i];
    return FirstFocusable();
}

// Searches down from the focus spot, then wraps from the end of the list. With no focus spot it
// gives the first focusable one, as NextFocusable does.
CSpot* CSpotHolder::PrevFocusable() {
    if (!m_focus) return FirstFocusable();
    INT_PTR at = 0;
    while (at < m_spots.GetSize() && m_spots[at] != m_focus) ++at;
    for (INT_PTR i = at; i-- > 0;)
        if (m_spots[i]->m_flags & SPOT_FOCUSABLE) return m_spots[i];
    for (INT_PTR i = m_spots.GetSize(); i-- > 0;)
        if (m_spots[i]->m_flags & SPOT_FOCUSABLE) return m_spots[i];
    return nullptr;
}

// Both focus fields change before any callback, so handlers already see the new state. A null spot
// clears the focus. The return value is the spot that had it before.
CSpot* CSpotHolder::SetFocusSpot(CSpot* spot) {
    m_prevFocus = m_focus;
    m_focus = spot;
    if (m_prevFocus) {
        m_prevFocus->OnKillFocus(this, spot);
        // When the focused spot is set again it still gets OnKillFocus and OnSetFocus, but the
        // holder is sent no notifications.
        if (m_prevFocus != spot) OnSpotNotify(m_prevFocus, SPN_KILLFOCUS, 0, 0);
    }
    if (spot) {
        HWND w = spot->GetFocusWindow(this);
        // ::SetFocus sends WM_SETFOCUS before it returns, and in the control bar that runs
        // SetFocusStep. If the window already has the focus no message comes, so the step is
        // called directly.
        if (GetFocus() != w)
            ::SetFocus(w);
        else
            SetFocusStep(nullptr);
    }
    return m_prevFocus;
}

// Also runs when the window gets the focus from elsewhere, in which case a holder with no focus
// spot picks its first focusable one.
void CSpotHolder::SetFocusStep(HWND) {
    if (!m_focus) m_focus = FirstFocusable();
    if (!m_focus) return;
    m_focus->OnSetFocus(this, m_prevFocus);
    if (m_focus != m_prevFocus) {
        OnSpotNotify(m_focus, SPN_SETFOCUS, 0, 0);
        // A Space press made before the focus moved must not make its release count for the new
        // spot.
        ResetTrackedKeys();
    }
}

// m_focus is kept, so the same spot is focused again when the window regains the focus.
void CSpotHolder::KillFocusStep() {
    if (!m_focus) return;
    m_focus->OnKillFocus(this, nullptr);
    OnSpotNotify(m_focus, SPN_KILLFOCUS, 0, 0);
}

// A caller may name the spot; otherwise it is found from the point. The focus moves before the
// spot sees the press, and it moves to whatever spot was hit, without a test for SPOT_FOCUSABLE.
void CSpotHolder::ButtonDown(UINT keys, CPoint pt, CSpot* spot) {
    if (!spot) spot = SpotFromPoint(pt, 0);
    if (!spot) return;
    SetFocusSpot(spot);
    spot->OnLButtonDown(this, FALSE, keys, pt);
}

void CSpotHolder::DoubleClick(UINT keys, CPoint pt, CSpot* spot) {
    if (!spot) spot = SpotFromPoint(pt, 0);
    if (!spot) return;
    SetFocusSpot(spot);
    spot->OnLButtonDblClk(this, TRUE, keys, pt);
}

void CSpotHolder::RightButtonDown(UINT keys, CPoint pt, CSpot* spot) {
    if (!spot) spot = SpotFromPoint(pt, 0);
    if (!spot) return;
    SetFocusSpot(spot);
    spot->OnRButtonDown(this, FALSE, keys, pt);
}

// Unlike a press, a release leaves the focus alone. A captured spot gets it even when the mouse is
// no longer over it.
void CSpotHolder::ButtonUp(UINT keys, CPoint pt, CSpot* spot) {
    if (!spot) spot = SpotFromPoint(pt, 0);
    if (spot) spot->OnLButtonUp(this, keys, pt);
}

void CSpotHolder::RightButtonUp(UINT keys, CPoint pt, CSpot* spot) {
    if (!spot) spot = SpotFromPoint(pt, 0);
    if (spot) spot->OnRButtonUp(this, keys, pt);
}

void CSpotHolder::MouseMove(UINT keys, CPoint pt, CSpot* spot) {
    if (!spot) spot = SpotFromPoint(pt, 0);
    if (spot) spot->OnMouseMove(this, keys, pt);
}

void CSpotHolder::DroppedFiles(HDROP drop, CSpot* spot) {
    if (!spot) {
        POINT pt{};
        RECT client{};
        HWND wnd = GetWindowHandle();
        // Files dropped outside the client area, or with no window to measure against, are
        // ignored.
        if (!wnd || !DragQueryPoint(drop, &pt) || !GetClientRect(wnd, &client) ||
            !PtInRect(&client, pt))
            return;
        spot = SpotFromPoint(pt, 0);
    }
    if (spot) spot->OnDropFiles(this, drop);
}

void CSpotHolder::KeyEntry(UINT key, BOOL down, UINT repeat, UINT flags) {
    // Bit 0x4000 of the flags says the key was already down, so a press with it is an auto-repeat.
    // A release always counts as first.
    BOOL first = down && (flags & 0x4000) ? FALSE : TRUE;
    int recorded = TrackKey(key, down, first);
    BOOL handled = FALSE;
    // A release whose press this holder never saw is not the focus spot's.
    if (m_focus && !(recorded == 0 && !down))
        handled = m_focus->OnKey(this, key, down, repeat, flags, first);
    // Tab moves the focus only when the focus spot did not use the key itself. If there is no
    // other spot to go to, Tab ends up in OnUnhandledKey.
    if (!handled && key == VK_TAB && down) {
        CSpot* target = (GetKeyState(VK_SHIFT) & 0x8000) ? PrevFocusable() : NextFocusable();
        if (target && target != m_focus) {
            SetFocusSpot(target);
            handled = TRUE;
        }
    }
    if (!handled) OnUnhandledKey(key, down, repeat, flags);
}

void CSpotHolder::CharEntry(UINT ch, UINT repeat, UINT flags) {
    if (!m_focus || !m_focus->OnChar(this, ch, repeat, flags)) OnUnhandledChar(ch, repeat, flags);
}

// Spots draw through paint->hdc, so pointing it at a memory DC buffers them without their knowing.
// If the bitmap or DC can't be made, the same code paints straight to the window.
void CSpotHolder::PaintStep(PAINTSTRUCT* paint) {
    HWND wnd = GetWindowHandle();
    HDC windowDc = paint->hdc;
    RECT rc = paint->rcPaint;
    int width = rc.right - rc.left, height = rc.bottom - rc.top;
    HBITMAP buffer =
        width > 0 && height > 0 ? CreateCompatibleBitmap(windowDc, width, height) : nullptr;
    HDC mem = buffer ? CreateCompatibleDC(windowDc) : nullptr;
    HGDIOBJ oldBuffer = nullptr;
    if (mem) {
        oldBuffer = SelectObject(mem, buffer);
        // Keeps window coordinates valid in a buffer only as large as the update area: with rc
        // starting at (40, 10), that point lands on the buffer's pixel (0, 0).
        SetWindowOrgEx(mem, rc.left, rc.top, nullptr);
        paint->hdc = mem;
    }
    HDC dc = paint->hdc;
    HPALETTE palette = GetSkinPalette();
    HPALETTE oldPalette = palette ? SelectPalette(dc, palette, FALSE) : nullptr;
    if (palette) RealizePalette(dc);

    // Background: the bitmap at the same coordinates; the button face where it does not reach.
    FillRect(dc, &rc, GetSysColorBrush(COLOR_BTNFACE));
    if (m_background.m_hBitmap) {
        HDC bg = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(bg, m_background.m_hBitmap);
        BitBlt(dc, rc.left, rc.top, width, height, bg, rc.left, rc.top, SRCCOPY);
        SelectObject(bg, old);
        DeleteDC(bg);
    }
    // First to last, so later spots cover earlier ones, the reverse of the order in SpotFromPoint.
    // The focus mark is drawn right after its own spot and can be covered too.
    for (INT_PTR i = 0; i < m_spots.GetSize(); ++i) {
        CSpot* spot = m_spots[i];
        if (!spot->OverlapsPaint(rc)) continue;
        spot->Paint(this, paint);
        if (spot == m_focus && (spot->m_flags & SPOT_FOCUSABLE)) spot->DrawFocus(this, paint);
    }

    if (oldPalette) SelectPalette(dc, oldPalette, TRUE);
    if (mem) {
        // The window DC needs the palette as well, or the copy from the buffer could show wrong
        // colours on a palette display.
        HPALETTE oldWindowPalette = palette ? SelectPalette(windowDc, palette, FALSE) : nullptr;
        if (palette) RealizePalette(windowDc);
        BitBlt(windowDc, rc.left, rc.top, width, height, mem, rc.left, rc.top, SRCCOPY);
        if (oldWindowPalette) SelectPalette(windowDc, oldWindowPalette, TRUE);
        // The buffer must be out of the DC before it is deleted, because GDI will not delete a
        // selected bitmap.
        SelectObject(mem, oldBuffer);
        DeleteDC(mem);
        // The caller gets back the DC that BeginPaint supplied.
        paint->hdc = windowDc;
    }
    // Outside the block above because the bitmap may exist even when its DC could not be made.
    if (buffer) DeleteObject(buffer);
    (void)wnd;
}

// Sizes the window to the background first, then makes the spots, tells each it is created and
// picks the focus. FALSE means there are no spots, which makes the control bar's OnCreate fail the
// window.
BOOL CSpotHolder::CreationStep() {
    if (UINT id = GetBackgroundImageId()) {
        m_background.LoadFromResource(id);
        LONG w = 0, h = 0;
        m_background.GetSize(w, h);
        if (HWND wnd = GetWindowHandle())
            SetWindowPos(wnd, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (CreateSpots()) {
        // Runs from the end, so spots that an OnCreate appends are not visited by this loop.
        for (INT_PTR i = m_spots.GetSize(); i-- > 0;) m_spots[i]->OnCreate(this);
        // A focus spot already chosen while the spots were being made is kept.
        if (WantsInitialFocus() && !m_focus)
            if (CSpot* first = FirstFocusable()) SetFocusSpot(first);
    }
    return m_spots.GetSize() > 0;
}

void CSpotHolder::BlinkStep(WPARAM blinker) {
    auto* b = reinterpret_cast<CBlinker*>(blinker);
    // The message carries a bare pointer and may arrive after its blinker is gone, so IsLive must
    // come before the owner is read. Blinkers of other holders are ignored.
    if (CBlinker::IsLive(b) && b->m_owner == this) b->ShowValue();
}

// ---- CControlBarSpotHolder ----

// Registered when the first bar is made (the map reads it at dispatch time), not while the
// program's statics are set up.
static UINT g_blinkMessage = 0;

IMPLEMENT_DYNAMIC(CControlBarSpotHolder, CControlBar)

BEGIN_MESSAGE_MAP(CControlBarSpotHolder, CControlBar)
ON_WM_CREATE()
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
ON_WM_MOUSEMOVE()
ON_WM_SETCURSOR()
ON_WM_KEYDOWN()
ON_WM_KEYUP()
ON_WM_CHAR()
ON_WM_SETFOCUS()
ON_WM_KILLFOCUS()
ON_WM_ACTIVATE()
ON_WM_ERASEBKGND()
ON_REGISTERED_MESSAGE(g_blinkMessage, OnBlink)
END_MESSAGE_MAP()

CControlBarSpotHolder::CControlBarSpotHolder() = default;
CControlBarSpotHolder::~CControlBarSpotHolder() = default;

BOOL CControlBarSpotHolder::CreateBar(CWnd* parent, DWORD style, UINT id, const RECT& rect) {
    // Must be set before the window exists, since the message map matches blink messages against
    // this variable.
    g_blinkMessage = CBlinker::Message();
    // Without CS_DBLCLKS Windows would send no WM_LBUTTONDBLCLK, and OnLButtonDblClk would never
    // run.
    LPCSTR cls = AfxRegisterWndClass(CS_DBLCLKS, LoadCursorA(nullptr, MAKEINTRESOURCEA(32512)));
    return CreateEx(0, cls, "", style, rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr,
                    reinterpret_cast<HMENU>(UINT_PTR(id)));
}

int CControlBarSpotHolder::OnCreate(LPCREATESTRUCT cs) {
    if (CControlBar::OnCreate(cs) == -1) return -1;
    // Returning -1 makes Windows destroy the window and CreateEx fail.
    return CreationStep() ? 0 : -1;
}

void CControlBarSpotHolder::OnPaint() {
    PAINTSTRUCT ps;
    BeginPaint(&ps);
    PaintStep(&ps);
    EndPaint(&ps);
}

BOOL CControlBarSpotHolder::OnEraseBkgnd(CDC*) {
    return TRUE;
}  // painting covers everything

void CControlBarSpotHolder::OnLButtonDown(UINT keys, CPoint pt) {
    ButtonDown(keys, pt);
}
void CControlBarSpotHolder::OnLButtonUp(UINT keys, CPoint pt) {
    ButtonUp(keys, pt);
}
void CControlBarSpotHolder::OnLButtonDblClk(UINT keys, CPoint pt) {
    DoubleClick(keys, pt);
}
void CControlBarSpotHolder::OnMouseMove(UINT keys, CPoint pt) {
    MouseMove(keys, pt);
}

BOOL CControlBarSpotHolder::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) {
    // Goes straight to the default procedure, past any cursor handling in CControlBar, with the
    // message's parameters packed again from the handler's arguments.
    return BOOL(::DefWindowProcA(m_hWnd, WM_SETCURSOR,
                                 reinterpret_cast<WPARAM>(wnd ? wnd->m_hWnd : nullptr),
                                 MAKELPARAM(hitTest, message)));
}

void CControlBarSpotHolder::OnKeyDown(UINT key, UINT repeat, UINT flags) {
    KeyEntry(key, TRUE, repeat, flags);
}
void CControlBarSpotHolder::OnKeyUp(UINT key, UINT repeat, UINT flags) {
    KeyEntry(key, FALSE, repeat, flags);
}
void CControlBarSpotHolder::OnChar(UINT ch, UINT repeat, UINT flags) {
    CharEntry(ch, repeat, flags);
}
void CControlBarSpotHolder::OnSetFocus(CWnd* lost) {
    SetFocusStep(lost ? lost->m_hWnd : nullptr);
}
void CControlBarSpotHolder::OnKillFocus(CWnd*) {
    KillFocusStep();
}

void CControlBarSpotHolder::OnActivate(UINT state, CWnd*, BOOL) {
    // Activation passes the keyboard focus to the bar, which leads to SetFocusStep through
    // OnSetFocus.
    if (state != WA_INACTIVE) ::SetFocus(m_hWnd);
}

LRESULT CControlBarSpotHolder::OnBlink(WPARAM wParam, LPARAM) {
    BlinkStep(wParam);
    return 0;
}

BOOL CControlBarSpotHolder::EnableToolTips(BOOL enable) {
    BOOL ok = CControlBar::EnableToolTips(enable);
    // Changed only when the base class succeeds, as OnToolHitTest relies on it before offering
    // spots.
    if (ok) m_toolTips = enable;
    return ok;
}

// Child windows and other tools of the base class come first. Only when it finds none, and tool
// tips are on, are the spots tried.
INT_PTR CControlBarSpotHolder::OnToolHitTest(CPoint point, TOOLINFOA* toolInfo) const {
    INT_PTR result = CControlBar::OnToolHitTest(point, toolInfo);
    if (result != -1 || !m_toolTips) return result;
    auto* self = const_cast<CControlBarSpotHolder*>(this);
    // Flag 1 lets pictures, slide shows and meters have tips, though the mouse routing's flag 0
    // passes them by.
    CSpot* spot = self->SpotFromPoint(point, 1);
    if (!spot) return -1;
    if (toolInfo) {
        toolInfo->hwnd = m_hWnd;
        toolInfo->uId = spot->m_id;
        toolInfo->rect = spot->GetRect();
        toolInfo->uFlags |= TTF_CENTERTIP | TTF_NOTBUTTON;
        // The text is not supplied here; the tip control asks for it by notification when it is
        // about to show.
        toolInfo->lpszText = LPSTR_TEXTCALLBACKA;
    }
    return spot->m_id;
}
