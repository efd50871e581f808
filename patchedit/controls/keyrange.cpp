// The key-range control: its class, painting, hit tests, drags, auto-scroll, scrolling and
// the "Set Bar Range" dialog.
#include "keyrange.h"

#include <stdio.h>

#include <algorithm>

#include "ctlhost.h"
#include "helpers.h"

#define IDC_LEFTRIGHT_CURSOR 4703

namespace {

const COLORREF kLightGrey = RGB(0xC0, 0xC0, 0xC0);
const COLORREF kRed = RGB(255, 0, 0);
const UINT_PTR kScrollTimer = 1;
// When the view last stepped an octave during a drag, shared by every key-range control.
DWORD g_lastScrollStep = 0;
// Tells "no step yet" apart from a step at tick 0, so that the very first step is not held back by
// the time comparison.
bool g_scrolledOnce = false;

// Registered by a static initialiser; the flag keeps whether that worked.
const bool g_registered =
    RegisterControlClass(VKEYRANGE_CLASS, FrameworkControlProc<VKeyRange>, WHITE_BRUSH);

// The key is limited before the cast, because a value such as -1 would otherwise wrap to 255 as a
// BYTE.
void Note(LPSTR text, int key) {
    NoteName(text, static_cast<BYTE>(std::clamp(key, 0, 127)), true);
}

}  // namespace

// ---- Set Bar Range ------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CZelBarRangeDlg, CDialog)
ON_MESSAGE(WM_SPIN_FORMAT, OnSpinFormat)
ON_MESSAGE(WM_SPIN_CHANGED, OnSpinChanged)
END_MESSAGE_MAP()

CZelBarRangeDlg::CZelBarRangeDlg(CWnd* parent, BYTE low, BYTE high, BYTE lowLimit, BYTE highLimit)
    : CDialog(IDD_SET_BAR_RANGE, parent),
      m_low(low),
      m_high(high),
      m_lowLimit(lowLimit),
      m_highLimit(highLimit) {}

// The spins are attached first, then given their ranges, and only then their positions.
BOOL CZelBarRangeDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // Both spins show note names, asking the dialog for their texts.
    m_from.SubclassDlgItem(IDC_BAR_FROM_SPIN, this);
    m_to.SubclassDlgItem(IDC_BAR_TO_SPIN, this);
    // Each spin is bounded by the other's value, so the ends cannot cross. With a bar from 40 to
    // 60 and limits of 30 and 80, the low end may run from 30 to 60 and the high end from 40 to
    // 80.
    m_from.SetRange(m_lowLimit, m_high, false);
    m_to.SetRange(m_low, m_highLimit, false);
    m_from.SetPos(m_low, true);
    m_to.SetPos(m_high, true);
    return TRUE;
}

// Serves both directions: for SPIN_FORMAT a key number becomes a note name, otherwise typed text
// is parsed into a key. Either way the answer goes back through the SpinText that lParam points
// to.
LRESULT CZelBarRangeDlg::OnSpinFormat(WPARAM, LPARAM lParam) {
    SpinText* text = reinterpret_cast<SpinText*>(lParam);
    if (text->kind == SPIN_FORMAT) {
        char name[8];
        Note(name, text->value);
        text->text = name;
    } else {
        BYTE key = 0;
        if (ParseNoteName(text->text, &key)) text->value = key;
        // Text that is no key shows the current value again.
        char name[8];
        Note(name, text->value);
        text->text = name;
    }
    return 0;
}

// A change at one end moves the limit of the other, which keeps low at or below high while the
// dialog is open.
LRESULT CZelBarRangeDlg::OnSpinChanged(WPARAM, LPARAM) {
    m_from.SetRange(m_lowLimit, m_to.GetPos(), false);
    m_to.SetRange(m_from.GetPos(), m_highLimit, false);
    return 0;
}

void CZelBarRangeDlg::OnOK() {
    // Both spins are committed before either position is read, so the results come from after the
    // commits. The caller then finds them in m_low and m_high.
    if (m_from.m_buddy) m_from.Commit();
    if (m_to.m_buddy) m_to.Commit();
    m_low = static_cast<BYTE>(m_from.GetPos());
    m_high = static_cast<BYTE>(m_to.GetPos());
    CDialog::OnOK();
}

// ---- The control --------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(VKeyRange, CWnd)
ON_WM_CREATE()
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_RBUTTONDOWN()
ON_WM_RBUTTONUP()
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_WM_SETCURSOR()
ON_WM_TIMER()
END_MESSAGE_MAP()

VKeyRange::VKeyRange() {
    (void)g_registered;
    m_keyboard = new VPianoKeyboard(3, 1, 100, 0, nullptr, 45, 10, 1);
    // One pixel right of the line that OnPaint draws beside the number column. Bars and keyboard
    // both start here.
    m_margin = DlgUnitX(14) + 1;
    LOGFONTA font{};
    font.lfHeight = 10;
    lstrcpyA(font.lfFaceName, "Small Fonts");
    m_font.CreateFontIndirect(&font);
}

VKeyRange::~VKeyRange() {
    delete m_keyboard;
}

void VKeyRange::PostNcDestroy() {
    // The control frees itself once its window is gone, so it must be created with new and not be
    // used after the window is destroyed.
    delete this;
}

int VKeyRange::KeyboardHeight() const {
    return DlgUnitY(45);
}

// Counts only whole rows of 10 pixels below the height of the keyboard strip; a part of a row is
// dropped.
int VKeyRange::VisibleRows() const {
    RECT client;
    GetClientRect(&client);
    return (client.bottom - KeyboardHeight()) / 10;
}

// Returning -1 makes the window's creation fail, so the scroll set-up runs only for a window whose
// base set-up worked.
int VKeyRange::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1) return -1;
    RECT client;
    GetClientRect(&client);
    int octave = m_keyboard->m_octaveWidth;
    // The furthest octave the view may start at, out of 11. With octaves 70 pixels wide and 210
    // pixels of room, three fit and the limit is 8. A control wider than all the octaves gets 0
    // from the next line, not a negative limit.
    m_hMax = octave > 0 ? 11 - (client.right - DlgUnitX(14)) / octave : 0;
    m_hMax = std::max(0, m_hMax);
    SetScrollRange(SB_HORZ, 0, m_hMax, FALSE);
    SetScrollPos(SB_HORZ, static_cast<int>(m_keyboard->m_firstOctave), FALSE);
    return 0;
}

void VKeyRange::SetFirstOctave(UINT octave, BOOL repaint) {
    m_keyboard->SetFirstOctave(octave);
    // Before the window exists only the keyboard takes the new octave; OnCreate later sets the
    // scroll bar from it.
    if (repaint && m_hWnd) {
        SetScrollPos(SB_HORZ, static_cast<int>(octave), TRUE);
        Invalidate(TRUE);
    }
}

void VKeyRange::SelectBar(int index, BOOL repaint) {
    StoreSelection(index, repaint);
    // Scrolling needs the client area and the scroll bars, so it waits until there is a window.
    if (m_hWnd) ScrollIntoView();
}

// The keyboard counts its last key from the left of the view, so both results are made absolute
// here. From octave 3 with a last key of 35 the view runs from 36 to 71. Either pointer may be
// null.
void VKeyRange::GetVisibleKeys(int* first, int* last) const {
    int f = static_cast<int>(m_keyboard->m_firstOctave) * 12;
    if (first) *first = f;
    if (last) *last = f + static_cast<int>(m_keyboard->m_lastKey);
}

// Moves the view only when the selected bar lies off it; a bar that is partly in view leaves the
// octave as it is. It repaints once at the end, however many directions moved.
void VKeyRange::ScrollIntoView() {
    if (m_selected < 0 || m_selected >= m_count) return;
    const Bar& bar = m_bars[m_selected];
    int first, last;
    GetVisibleKeys(&first, &last);
    bool changed = false;
    // A bar left of the view brings the octave of its low key to the left edge, so low key 26
    // gives octave 2. A bar to the right moves the view by whole octaves, rounded up: with last
    // key 71 and high key 80, (80 - 71 + 11) / 12 = 1.
    UINT octave = m_keyboard->m_firstOctave;
    // Until the keyboard has been painted its last visible key is unknown: the view stays.
    if (m_keyboard->m_lastKey < 0)
        ;
    else if (bar.high <= first)
        octave = bar.low / 12;
    else if (bar.low >= last)
        octave += static_cast<UINT>((bar.high - last + 11) / 12);
    if (octave != m_keyboard->m_firstOctave) {
        m_keyboard->SetFirstOctave(octave);
        SetScrollPos(SB_HORZ, static_cast<int>(octave), FALSE);
        changed = true;
    }
    int rows = VisibleRows();
    // When all bars fit, the list needs no vertical move.
    if (rows > 0 && m_count > rows) {
        int row = m_firstVisible;
        if (m_selected < m_firstVisible)
            row = m_selected;
        else if (m_selected > m_firstVisible + rows)
            row = m_selected - rows + 1;
        if (row != m_firstVisible) {
            m_firstVisible = row;
            SetScrollPos(SB_VERT, row, FALSE);
            changed = true;
        }
    }
    if (changed) Invalidate(TRUE);
}

// Besides drawing, this records each drawn bar's rectangle and the right edge. The hit tests and
// drags work from these, so they follow what was last painted.
void VKeyRange::OnPaint() {
    CPaintDC paint(this);
    HDC dc = paint.m_hDC;
    RECT client;
    GetClientRect(&client);
    int strip = KeyboardHeight();
    m_barArea = {client.left, strip, m_rightEdge, client.bottom};
    int rows = (client.bottom - strip) / 10;
    if (m_count > rows) {
        m_vMax = m_count - rows;
        SetScrollRange(SB_VERT, 0, m_vMax, TRUE);
        ShowScrollBar(SB_VERT, TRUE);
    } else {
        ShowScrollBar(SB_VERT, FALSE);
    }
    // Showing or hiding the vertical scroll bar changes the client width, so the area is measured
    // again before anything is placed.
    GetClientRect(&client);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
    HGDIOBJ oldFont = SelectObject(dc, m_font.m_hObject);
    Rectangle(dc, 0, 0, client.right, client.bottom - strip);
    int column = DlgUnitX(14);
    MoveToEx(dc, column, 0, nullptr);
    LineTo(dc, column, client.bottom - strip);
    m_rightEdge = client.right - 1;
    // The keyboard comes before the bars, because painting it makes its last visible key known,
    // and the bars are placed by that key and by KeyPosition.
    m_keyboard->Paint(dc, m_margin, 0, client.right, strip);
    SetScrollPos(SB_HORZ, static_cast<int>(m_keyboard->m_firstOctave), TRUE);
    SetBkMode(dc, TRANSPARENT);

    int first, last;
    GetVisibleKeys(&first, &last);
    HPEN red = CreatePen(PS_SOLID, 1, kRed);
    HPEN grey = CreatePen(PS_SOLID, 1, kLightGrey);
    HBRUSH greyBrush = CreateSolidBrush(kLightGrey);
    // Bars scrolled off above are skipped and keep an old rectangle, which is why SelectByClick
    // starts at the same index.
    for (int i = m_firstVisible; i < m_count; ++i) {
        int row = i - m_firstVisible;
        Bar& bar = m_bars[i];
        RECT r;
        r.top = DlgUnitY(10 * row + 47);
        r.bottom = r.top + DlgUnitY(8);
        // Ends outside the view are pulled to its edge. With keys 36 to 71 shown, a bar from 20 to
        // 40 runs from the margin to key 40. Bars from 20 to 30 or from 80 to 90 get equal left
        // and right edges, and the test below then draws nothing but their number.
        if (bar.low <= first)
            r.left = m_margin;
        else if (bar.low <= last)
            m_keyboard->KeyPosition(bar.low - first, reinterpret_cast<int*>(&r.left), nullptr);
        else
            r.left = m_rightEdge;
        if (bar.high <= first)
            r.right = r.left;
        else if (bar.high <= last)
            m_keyboard->KeyPosition(bar.high - first, nullptr, reinterpret_cast<int*>(&r.right));
        else
            r.right = m_rightEdge;
        char number[8];
        int n = snprintf(number, sizeof number, "%d", i + 1);
        // A number of two or more digits starts 3 pixels further left, so bar 10 stays roughly
        // centred under bar 9.
        TextOutA(dc, DlgUnitX(4) - (n >= 2 ? 3 : 0), r.top - 1, number, n);
        bool selected = i == m_selected;
        if (r.left != r.right) {
            SelectObject(dc, selected ? red : GetStockObject(BLACK_PEN));
            SelectObject(dc, selected ? GetStockObject(BLACK_BRUSH) : greyBrush);
            Rectangle(dc, r.left, r.top, r.right, r.bottom);
            // A bar that runs on left of the view has no left border.
            if (bar.low < first && first < bar.high) {
                SelectObject(dc, selected ? GetStockObject(BLACK_PEN) : grey);
                MoveToEx(dc, r.left, r.bottom - 1, nullptr);
                LineTo(dc, r.left, r.top);
            }
        }
        bar.rect = r;
    }
    // The device context gets its own objects back first, since the pens and the brush made here
    // cannot be deleted while selected.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldFont);
    DeleteObject(red);
    DeleteObject(grey);
    DeleteObject(greyBrush);
}

// Gives an absolute key for any x. Points left of the first key count as the first, points past
// the left edge of the last key as the last, and between them each key is asked in turn. A drag
// that leaves the keys thus still ends on a visible key.
int VKeyRange::KeyAt(int x) const {
    int first, last;
    GetVisibleKeys(&first, &last);
    // An unpainted keyboard has no last key to measure against, so the first key stands in.
    if (m_keyboard->m_lastKey < 0) return first;
    int left = 0;
    m_keyboard->KeyPosition(0, &left, nullptr);
    if (x < left) return first;
    int lastLeft = 0;
    m_keyboard->KeyPosition(m_keyboard->m_lastKey, &lastLeft, nullptr);
    if (x > lastLeft) return last;
    for (int i = 0; i <= m_keyboard->m_lastKey; ++i)
        if (m_keyboard->KeyHitTest(i, x, 4)) return first + i;
    return first;
}

// 1: the low end of the selected bar, 2: its high end, 0: neither.
int VKeyRange::EndZone(CPoint point) const {
    if (m_selected < 0 || m_selected >= m_count) return 0;
    const Bar& bar = m_bars[m_selected];
    int first, last;
    GetVisibleKeys(&first, &last);
    // An end can be taken only while its key is in view; otherwise the drawn edge is merely where
    // the view cuts the bar. The low end is tested first, so it wins on a bar so narrow that both
    // zones overlap.
    RECT low = {bar.rect.left - 4, bar.rect.top, bar.rect.left + 4, bar.rect.bottom};
    if (bar.low >= first && Inside(low, point)) return 1;
    RECT high = {bar.rect.right - 2, bar.rect.top, bar.rect.right + 2, bar.rect.bottom};
    if (bar.high <= last && Inside(high, point)) return 2;
    return 0;
}

// The message carries the fixed VKEYRANGE_ID and is sent, not posted, so the parent has dealt with
// it before the caller goes on. Callers therefore store the new state first.
void VKeyRange::Notify(UINT code) {
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_COMMAND, MAKEWPARAM(VKEYRANGE_ID, code),
                            reinterpret_cast<LPARAM>(m_hWnd));
}

void VKeyRange::ShowDragStatus(int bar, int low, int high) {
    // The loaded text is used as the format, so it must take a number and then two strings, in
    // that order. The buffer starts zeroed, so a load that writes nothing gives an empty status.
    char format[64] = {}, lowName[8], highName[8], text[128];
    LoadEditorString(IDS_DRAGGING_BAR, format, sizeof format);
    Note(lowName, low);
    Note(highName, high);
    snprintf(text, sizeof text, format, bar + 1, lowName, highName);
    ShowMainStatus(text);
}

void VKeyRange::SetEdgeCursor(int edge) {
    HCURSOR cursor =
        edge ? LoadCursorA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDC_LEFTRIGHT_CURSOR))
             : nullptr;
    ::SetCursor(cursor ? cursor : LoadCursorA(nullptr, IDC_ARROW));
    m_edgeCursor = edge;
}

void VKeyRange::SelectByClick(CPoint point) {
    for (int i = m_firstVisible; i < m_count; ++i) {
        // The bar already selected is passed over, so clicking it again sends no second notice.
        if (i == m_selected || !Inside(m_bars[i].rect, point)) continue;
        m_selected = i;
        ShowDragStatus(i, m_bars[i].low, m_bars[i].high);
        InvalidateRect(&m_barArea, TRUE);
        Notify(VKRN_SELCHANGED);
        return;
    }
}

// The order decides what a press means: the keyboard first, then an end of the selected bar, then
// its body, and last a new selection. A bar that is not yet selected is only selected by the
// press; dragging it takes another one.
void VKeyRange::OnLButtonDown(UINT flags, CPoint point) {
    SetFocus();
    if (m_keyboard->Mouse(m_hWnd, point.x, point.y, WM_LBUTTONDOWN)) {
        m_keyboardDrag = 1;
        SetCapture();
    } else if (int zone = EndZone(point)) {
        m_barDrag = 1;
        m_dragLow = zone == 1;
        SetEdgeCursor(1);
        SetCapture();
    } else if (m_selected >= 0 && m_selected < m_count && Inside(m_bars[m_selected].rect, point)) {
        const RECT& r = m_bars[m_selected].rect;
        m_barDrag = 1;
        // A press inside the bar takes the nearer end. For a bar from 100 to 200, a press at 140
        // is 40 from the left and 60 from the right, so the low end moves.
        m_dragLow = point.x - r.left <= r.right - point.x;
        SetEdgeCursor(1);
        SetCapture();
        ShowDragStatus(m_selected, m_bars[m_selected].low, m_bars[m_selected].high);
    } else {
        SelectByClick(point);
    }
    CWnd::OnLButtonDown(flags, point);
}

void VKeyRange::OnMouseMove(UINT flags, CPoint point) {
    if (m_keyboardDrag) {
        m_keyboard->Mouse(m_hWnd, point.x, point.y, WM_MOUSEMOVE);
    } else if (m_barDrag && m_selected >= 0 && m_selected < m_count) {
        // The value 1 means pressed and 2 means moved. OnLButtonUp changes the range only at 2, so
        // a plain click leaves the bar as it was.
        m_barDrag = 2;
        const Bar& bar = m_bars[m_selected];
        // The drag works on copies: the bar's keys and stored rectangle stay as they were until
        // the button is released.
        RECT shown = bar.rect, blank = bar.rect;
        if (m_dragLow) {
            // The inner max keeps the upper limit from falling below the margin, which std::clamp
            // requires.
            shown.left =
                std::clamp<int>(point.x, m_margin, std::max<int>(m_margin, bar.rect.right));
            blank.left = m_margin;
            blank.right = shown.left;
        } else {
            shown.right =
                std::clamp<int>(point.x, std::min<int>(bar.rect.left, m_rightEdge), m_rightEdge);
            blank.left = shown.right;
            blank.right = m_rightEdge;
        }
        // Drawn straight to the window for immediate feedback. The strip between the moving end
        // and the edge of the bar area is whitened first, which wipes what a longer bar left
        // there.
        HDC dc = ::GetDC(m_hWnd);
        HGDIOBJ oldPen = SelectObject(dc, GetStockObject(WHITE_PEN));
        HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
        if (blank.right > blank.left)
            Rectangle(dc, blank.left, blank.top, blank.right, blank.bottom);
        HPEN red = CreatePen(PS_SOLID, 1, kRed);
        SelectObject(dc, red);
        SelectObject(dc, GetStockObject(BLACK_BRUSH));
        Rectangle(dc, shown.left, shown.top, shown.right, shown.bottom);
        SelectObject(dc, oldPen);
        SelectObject(dc, oldBrush);
        DeleteObject(red);
        ::ReleaseDC(m_hWnd, dc);
        int key = KeyAt(point.x);
        ShowDragStatus(m_selected, m_dragLow ? key : bar.low, m_dragLow ? bar.high : key);
        // Resting at an edge scrolls the view an octave at a time, on a timer so that the
        // steps keep their pace whatever the machine does meanwhile.
        int direction = 0;
        if (point.x >= m_rightEdge - 2)
            direction = 1;
        else if (point.x <= m_margin + 2 && m_keyboard->m_firstOctave > 0)
            direction = -1;
        // Only a change of direction restarts the timer; otherwise each small movement at the edge
        // would reset the wait.
        if (direction != m_scrollDirection) {
            StopAutoScroll();
            m_scrollDirection = direction;
            if (direction) {
                // The first step comes at once unless another was made less than
                // KEYRANGE_SCROLL_MS ago, so wiggling in and out of the edge cannot speed up the
                // scrolling. The unsigned difference stays right when the tick count wraps.
                if (!g_scrolledOnce || timeGetTime() - g_lastScrollStep >= KEYRANGE_SCROLL_MS)
                    AutoScrollStep();
                SetTimer(kScrollTimer, KEYRANGE_SCROLL_MS);
            }
        }
    } else {
        SetEdgeCursor(EndZone(point) ? 1 : 0);
    }
    CWnd::OnMouseMove(flags, point);
}

void VKeyRange::AutoScrollStep() {
    g_lastScrollStep = timeGetTime();
    g_scrolledOnce = true;
    if (m_scrollDirection == 0) return;
    // Going through the scroll message keeps the octave limits and the scroll bar in OnHScroll's
    // hands. The zero lParam marks it as the window's own bar.
    SendMessage(WM_HSCROLL, m_scrollDirection > 0 ? SB_LINERIGHT : SB_LINELEFT, 0);
    // Painting at once also renews the bar rectangles, which the next mouse movement measures
    // from.
    UpdateWindow();
}

void VKeyRange::StopAutoScroll() {
    // The direction doubles as the record of a running timer, so calling this with no scrolling
    // under way does nothing.
    if (m_scrollDirection) KillTimer(kScrollTimer);
    m_scrollDirection = 0;
}

void VKeyRange::OnTimer(UINT_PTR id) {
    if (id != kScrollTimer) return CWnd::OnTimer(id);
    // A tick that arrives after the drag has ended switches the timer off and does not scroll.
    if (!m_barDrag || m_scrollDirection == 0) {
        StopAutoScroll();
        return;
    }
    // At the first octave there is nothing further left, so the timer ends.
    if (m_scrollDirection < 0 && m_keyboard->m_firstOctave == 0) {
        StopAutoScroll();
        return;
    }
    AutoScrollStep();
}

void VKeyRange::OnLButtonUp(UINT flags, CPoint point) {
    // Scrolling stops first, so that the timer does not outlive the drag.
    StopAutoScroll();
    if (m_keyboardDrag) {
        m_keyboard->Mouse(m_hWnd, point.x, point.y, WM_LBUTTONUP);
    } else if (m_barDrag == 2 && m_selected >= 0 && m_selected < m_count) {
        Bar& bar = m_bars[m_selected];
        BYTE key = static_cast<BYTE>(KeyAt(point.x));
        // An end dragged past the other stops on it and does not swap with it: pulling the low end
        // of a bar from 40 to 60 up to 70 leaves 60 to 60.
        if (m_dragLow) {
            bar.low = key;
            bar.rect.left = point.x;
            if (bar.low > bar.high) bar.low = bar.high;
        } else {
            bar.high = key;
            bar.rect.right = point.x;
            if (bar.high < bar.low) bar.high = bar.low;
        }
        RECT row = {m_margin, bar.rect.top, m_rightEdge, bar.rect.bottom};
        InvalidateRect(&row, TRUE);
        // The parent is told after the keys are stored, but while the drag flags are still set.
        Notify(VKRN_RANGECHANGED);
    }
    // This also runs for a press without movement, which took the capture and the cursor too. The
    // status line is refreshed to replace the drag text.
    if (m_keyboardDrag || m_barDrag) {
        ReleaseCapture();
        m_keyboardDrag = 0;
        m_barDrag = 0;
        SetEdgeCursor(0);
        RefreshMainStatus();
    }
    CWnd::OnLButtonUp(flags, point);
}

void VKeyRange::OnRButtonDown(UINT flags, CPoint point) {
    SetFocus();
    // Selecting on the press makes the bar under the pointer the one whose dialog the release
    // opens.
    SelectByClick(point);
    CWnd::OnRButtonDown(flags, point);
}

void VKeyRange::OnRButtonUp(UINT flags, CPoint point) {
    if (m_selected >= 0 && m_selected < m_count && Inside(m_bars[m_selected].rect, point)) {
        Bar& bar = m_bars[m_selected];
        BYTE lowLimit = 0, highLimit = 127;
        // Bars that stand for neighbouring zones leave each neighbour at least one key.
        if (!m_freeRanges) {
            // With the bar before starting at 20 and the bar after ending at 90, this one may
            // range from 21 to 89. The first and last bars are open to 0 and 127 on their outer
            // side.
            lowLimit = m_selected > 0 ? static_cast<BYTE>(m_bars[m_selected - 1].low + 1) : 0;
            highLimit =
                m_selected + 1 < m_count ? static_cast<BYTE>(m_bars[m_selected + 1].high - 1) : 127;
        }
        CZelBarRangeDlg dialog(this, bar.low, bar.high, lowLimit, highLimit);
        // The dialog works on its own copies, so cancelling leaves the bar untouched and sends no
        // notice.
        if (dialog.DoModal() == IDOK) {
            bar.low = dialog.m_low;
            bar.high = dialog.m_high;
            InvalidateRect(&m_barArea, TRUE);
            Notify(VKRN_RANGECHANGED);
        }
        RefreshMainStatus();
    } else {
        RefreshMainStatus();
    }
    CWnd::OnRButtonUp(flags, point);
}

void VKeyRange::OnHScroll(UINT code, UINT pos, CScrollBar* bar) {
    // A non-null bar means a separate scroll bar control, which the base class handles.
    if (bar) return CWnd::OnHScroll(code, pos, bar);
    int position = static_cast<int>(m_keyboard->m_firstOctave);
    switch (code) {
        case SB_LINELEFT:
        case SB_PAGELEFT:
            position = std::max(0, position - 1);
            break;
        case SB_LINERIGHT:
        case SB_PAGERIGHT:
            position = std::min(m_hMax, position + 1);
            break;
        // The view follows the thumb when it is let go; tracking messages end in the default
        // branch.
        case SB_THUMBPOSITION:
            position = std::min(m_hMax, static_cast<int>(pos));
            break;
        default:
            return;
    }
    // At either limit the position stays the same, so nothing is repainted.
    if (position != static_cast<int>(m_keyboard->m_firstOctave)) {
        SetScrollPos(SB_HORZ, position, TRUE);
        m_keyboard->SetFirstOctave(static_cast<UINT>(position));
        Invalidate(FALSE);
    }
}

// Works like OnHScroll, one row per line or page step. The limit m_vMax comes from OnPaint: 20
// bars with 8 rows showing give 12.
void VKeyRange::OnVScroll(UINT code, UINT pos, CScrollBar* bar) {
    if (bar) return CWnd::OnVScroll(code, pos, bar);
    int position = m_firstVisible;
    switch (code) {
        case SB_LINEUP:
        case SB_PAGEUP:
            position = std::max(0, position - 1);
            break;
        case SB_LINEDOWN:
        case SB_PAGEDOWN:
            position = std::min(m_vMax, position + 1);
            break;
        case SB_THUMBPOSITION:
            position = std::min(m_vMax, static_cast<int>(pos));
            break;
        default:
            return;
    }
    if (position != m_firstVisible) {
        SetScrollPos(SB_VERT, position, TRUE);
        m_firstVisible = position;
        Invalidate(FALSE);
    }
}

// The cursor that the mouse handlers set stays.
BOOL VKeyRange::OnSetCursor(CWnd*, UINT, UINT) {
    // Returning TRUE ends the cursor handling here, so the window class's cursor does not replace
    // the one from SetEdgeCursor.
    return TRUE;
}
