// The layer fader: its class, columns, trackbars, drags and the layer menu.
#include "layerfader.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "ctlhost.h"

namespace {

// Keeps volume, pan and name for 32 layers in arrays indexed by layer, and shows them through a
// smaller set of columns that starts at m_firstVisible. OnCreate makes one pan and one volume
// trackbar per column, and OnPaint loads them from the arrays, so scrolling only changes
// m_firstVisible and repaints. A moved trackbar comes back through OnHScroll or OnVScroll, which
// store the value and then tell the parent by WM_COMMAND. The setters for volume, pan and name
// store without repainting, so the caller must invalidate the strip to show new values. Mouse
// presses, captured drags and the menu work on layer numbers found from the column under the
// pointer.
const COLORREF kGroove = RGB(0x80, 0x80, 0x80);
const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kRed = RGB(255, 0, 0);
// Column width in the horizontal units that DlgUnitX turns into pixels; the trackbar and text
// offsets below are laid out within these 68 units.
const int kColumn = 68;

// Registered before the editor's main function runs, so that the Patch page's template can
// name the class.
const bool g_registered =
    RegisterControlClass(VLAYERFADER_CLASS, FrameworkControlProc<VLayerFader>, LTGRAY_BRUSH);

// The face name must fit lfFaceName with its terminator, because the copy has no length limit. A
// positive height asks for the cell height, not the character height.
void MakeFont(CFont& font, int height, int weight, BYTE family, LPCSTR face) {
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfPitchAndFamily = family;
    lstrcpyA(lf.lfFaceName, face);
    font.CreateFontIndirect(&lf);
}

// Does nothing for a trackbar that was never made or has no window, so OnPaint can call it without
// its own check.
void SetStyleBits(CWnd* w, DWORD remove, DWORD add) {
    if (w && w->m_hWnd) w->ModifyStyle(remove, add);
}

}  // namespace

BEGIN_MESSAGE_MAP(VLayerFader, CWnd)
ON_WM_CREATE()
ON_WM_PAINT()
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_RBUTTONDOWN()
ON_WM_PARENTNOTIFY()
ON_WM_DESTROY()
END_MESSAGE_MAP()

VLayerFader::VLayerFader() {
    (void)g_registered;
    // The fonts and the default names are ready before the window exists, so setters may be called
    // ahead of creation.
    MakeFont(m_nameFont, 10, 0, 0, "Small Fonts");
    MakeFont(m_emptyFont, 5, 400, FF_SWISS, "Helv");
    MakeFont(m_layerFont, 5, 800, FF_SWISS, "Helv");
    ResetLayers();
}

// Columns that were never created hold null pointers, which delete accepts.
VLayerFader::~VLayerFader() {
    for (int c = 0; c < FADER_COLUMNS; ++c) {
        delete m_volumeBars[c];
        delete m_panBars[c];
    }
}

// The last call the framework makes for the window; the object must therefore come from new, and
// nothing may touch it afterwards.
void VLayerFader::PostNcDestroy() {
    delete this;
}

void VLayerFader::OnDestroy() {
    // The trackbars go with their windows; their objects are released with the control.
    CWnd::OnDestroy();
}

void VLayerFader::ResetLayers() {
    char none[17] = {};
    LoadEditorString(IDS_FADER_NONE, none, sizeof none);
    for (int i = 0; i < FADER_LAYERS; ++i) {
        m_pan[i] = 15;
        // The lowest volume; OnPaint turns it into trackbar position 64 - (-64) = 128, the bottom
        // end.
        m_volume[i] = -64;
        memset(m_names[i], 0, sizeof m_names[i]);
        lstrcpynA(m_names[i], none, sizeof m_names[i]);
    }
}

void VLayerFader::SetLayerCount(int count, BOOL redraw) {
    // Only the count changes: the stored values and the selection stay, and the next paint enables
    // or disables the trackbars to match.
    m_layerCount = std::clamp(count, 0, FADER_LAYERS);
    if (redraw && m_hWnd) Invalidate(TRUE);
}

// Layers from 32 on do not exist in the strip's tables and are ignored.
void VLayerFader::SetLayerVolume(UINT layer, int value) {
    if (layer >= FADER_LAYERS) return;
    // The range -64 to 64 also lets GetLayerVolume return the value as a signed char without loss.
    m_volume[layer] = std::clamp(value, -64, 64);
}

signed char VLayerFader::GetLayerVolume(UINT layer) const {
    return layer < FADER_LAYERS ? static_cast<signed char>(m_volume[layer]) : 0;
}

// One number carries a mode and a position, 32 positions to a mode. 40 is stored as mode 1,
// position 8, and GetLayerPan rebuilds 1 * 32 + 8 = 40. Values above 95 are limited to 95, which
// is mode 2, position 31.
void VLayerFader::SetLayerPan(UINT layer, UINT pan) {
    if (layer >= FADER_LAYERS) return;
    if (pan <= 31) {
        m_panMode[layer] = 0;
        m_pan[layer] = static_cast<BYTE>(pan);
    } else if (pan <= 63) {
        m_panMode[layer] = 1;
        m_pan[layer] = static_cast<BYTE>(pan - 32);
    } else {
        m_panMode[layer] = 2;
        m_pan[layer] = static_cast<BYTE>(std::min<UINT>(pan, 95) - 64);
    }
}

BYTE VLayerFader::GetLayerPan(UINT layer) const {
    if (layer >= FADER_LAYERS) return 0;
    return static_cast<BYTE>(m_panMode[layer] * 32 + m_pan[layer]);
}

void VLayerFader::SetLayerName(UINT layer, LPCSTR text) {
    if (layer >= FADER_LAYERS) return;
    memset(m_names[layer], 0, sizeof m_names[layer]);
    // A null or empty name is kept as one space; longer text is cut to 16 characters and the
    // terminator.
    if (!text || !*text)
        m_names[layer][0] = ' ';
    else
        lstrcpynA(m_names[layer], text, sizeof m_names[layer]);
}

// The column counts from the left edge of the view, not from layer 0, and may lie outside the
// view. Without a window the bottom is 0.
RECT VLayerFader::ColumnRect(int column, int top) const {
    RECT client{};
    if (m_hWnd) GetClientRect(&client);
    return {DlgUnitX(kColumn * column), top, DlgUnitX(kColumn * (column + 1)), client.bottom};
}

// Does not tell the parent; the mouse and trackbar handlers send LFN_SELCHANGED themselves, so a
// call from the parent causes no echo.
void VLayerFader::SelectLayer(int layer, BOOL redraw) {
    if (layer == m_selected) return;
    // Both rectangles are worked out while m_selected still holds the old layer, so that the old
    // frame is erased as well as the new one drawn.
    RECT oldRect = ColumnRect(m_selected - m_firstVisible, 0);
    RECT newRect = ColumnRect(layer - m_firstVisible, 0);
    m_selected = layer;
    if (redraw && m_hWnd) {
        InvalidateRect(&oldRect, TRUE);
        InvalidateRect(&newRect, TRUE);
    }
    // A layer that is scrolled out of view is selected without moving the focus; otherwise the
    // keyboard goes to its volume trackbar.
    int column = layer - m_firstVisible;
    if (column >= 0 && column < m_visibleColumns && m_volumeBars[column] &&
        m_volumeBars[column]->m_hWnd)
        m_volumeBars[column]->SetFocus();
}

int VLayerFader::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1) return -1;
    RECT client;
    GetClientRect(&client);
    int width = client.right - client.left;
    int column = DlgUnitX(kColumn);
    // Rounded up, so a partly visible last column gets trackbars too, while full counts whole
    // columns for the scroll range. With 136-pixel columns in a width of 900, visible is 7 and
    // full is 6.
    int visible = column > 0 ? (width + column - 1) / column : 0;
    int full = column > 0 ? width / column : 0;
    m_visibleColumns = std::min(FADER_COLUMNS, visible);
    full = std::min(FADER_COLUMNS, full);
    for (int c = 0; c < m_visibleColumns; ++c) {
        int left = DlgUnitX(4 + kColumn * c);
        RECT pan = {left, DlgUnitY(32), left + DlgUnitX(60), DlgUnitY(50)};
        m_panBars[c] = new CSliderCtrl;
        if (m_panBars[c]->Create(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | TBS_HORZ, pan, this,
                                 IDC_FADER_PAN_FIRST + c)) {
            m_panBars[c]->SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
            m_panBars[c]->SetRange(0, 31);
            // The pan trackbar has no TBS_AUTOTICKS, so its ticks at the ends and at 15 are set
            // one by one.
            m_panBars[c]->SendMessage(TBM_SETTIC, 0, 0);
            m_panBars[c]->SendMessage(TBM_SETTIC, 0, 15);
            m_panBars[c]->SendMessage(TBM_SETTIC, 0, 31);
            m_panBars[c]->SetPageSize(2);
            m_panBars[c]->SetLineSize(1);
        }
        left = DlgUnitX(13 + kColumn * c);
        RECT volume = {left, DlgUnitY(56), left + DlgUnitX(42), DlgUnitY(138)};
        m_volumeBars[c] = new CSliderCtrl;
        if (m_volumeBars[c]->Create(
                WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | TBS_VERT | TBS_AUTOTICKS | TBS_BOTH,
                volume, this, IDC_FADER_VOLUME_FIRST + c)) {
            m_volumeBars[c]->SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
            // A vertical trackbar has position 0 at the top, so volume and position run in
            // opposite directions: position = 64 - volume.
            m_volumeBars[c]->SetRange(0, 128);
            m_volumeBars[c]->SetTicFreq(4);
            m_volumeBars[c]->SetPos(128);
            m_volumeBars[c]->SetPageSize(2);
            m_volumeBars[c]->SetLineSize(1);
        }
    }
    // The last scroll position brings layer 32 into the last whole column. With 6 whole columns it
    // is 26, and a partly visible seventh column then stands for index 32, which has no layer.
    m_scrollMax = FADER_LAYERS - full;
    SetScrollRange(SB_HORZ, 0, m_scrollMax, FALSE);
    return 0;
}

// Painting also updates the trackbars: position, ticks and enabled state are set here from the
// arrays, which is how a column takes on another layer after scrolling.
void VLayerFader::OnPaint() {
    CPaintDC paint(this);
    HDC dc = paint.m_hDC;
    RECT client;
    GetClientRect(&client);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    HGDIOBJ oldFont = SelectObject(dc, m_layerFont.m_hObject);
    SetBkMode(dc, TRANSPARENT);
    HPEN grey = CreatePen(PS_SOLID, 1, kGroove);
    HPEN white = CreatePen(PS_SOLID, 1, kWhite);
    HPEN red = CreatePen(PS_SOLID, 1, kRed);
    char word[10] = {};
    LoadEditorString(IDS_FADER_LAYER, word, sizeof word);
    for (int c = 0; c < m_visibleColumns; ++c) {
        int layer = m_firstVisible + c;
        CSliderCtrl* pan = m_panBars[c];
        CSliderCtrl* volume = m_volumeBars[c];
        bool panOk = pan && pan->m_hWnd, volumeOk = volume && volume->m_hWnd;
        // A partly visible column past the last layer has no array entry, so its trackbars are
        // disabled and nothing is read or drawn for it.
        if (layer >= FADER_LAYERS) {
            if (panOk) pan->EnableWindow(FALSE);
            if (volumeOk) volume->EnableWindow(FALSE);
            continue;
        }
        bool exists = layer < m_layerCount;
        char label[24];
        // word has a 10-byte buffer, so the label cannot be cut off and n is its true length for
        // TextOutA.
        int n = snprintf(label, sizeof label, "%s %d", word, layer + 1);
        // Two-digit numbers start 3 units further left and empty slots 2 units further right: an
        // existing layer 10 starts at unit 11 of its column, layer 9 at 14.
        int left =
            DlgUnitX(kColumn * c + 14 - (layer + 1 >= 10 ? 3 : 0)) + (exists ? 0 : DlgUnitX(2));
        SelectObject(dc, exists ? m_layerFont.m_hObject : m_emptyFont.m_hObject);
        TextOutA(dc, left, DlgUnitY(2), label, n);
        SelectObject(dc, m_nameFont.m_hObject);
        int length = lstrlenA(m_names[layer]);
        // Roughly centres the name by moving it 2 units left per character: 6 characters start at
        // unit 22, 16 characters at unit 2.
        TextOutA(dc, DlgUnitX(kColumn * c - 2 * (length - 6) + 22), DlgUnitY(16), m_names[layer],
                 length);
        // A grey and a white line two pixels apart form the groove between columns; none follows
        // the last layer.
        if (layer + 1 < FADER_LAYERS) {
            int x = DlgUnitX(kColumn * (c + 1));
            SelectObject(dc, grey);
            MoveToEx(dc, x - 1, 2, nullptr);
            LineTo(dc, x - 1, client.bottom - 2);
            SelectObject(dc, white);
            MoveToEx(dc, x + 1, 2, nullptr);
            LineTo(dc, x + 1, client.bottom - 2);
        }
        // Existing layers get live trackbars with ticks; empty slots show theirs bare and
        // disabled.
        if (exists) {
            SetStyleBits(volume, TBS_NOTICKS, TBS_AUTOTICKS | TBS_BOTH);
            if (volumeOk) volume->SetTicFreq(32);
            SetStyleBits(pan, TBS_NOTICKS, 0);
            if (panOk) {
                // Each paint sets the ticks again, so the old ones are cleared first.
                pan->SendMessage(TBM_CLEARTICS, FALSE, 0);
                pan->SendMessage(TBM_SETTIC, 0, 0);
                pan->SendMessage(TBM_SETTIC, 0, 15);
                pan->SendMessage(TBM_SETTIC, 0, 31);
            }
        } else {
            SetStyleBits(pan, 0, TBS_NOTICKS);
            // A tick step beyond the range of 128 leaves no ticks between the ends.
            if (volumeOk) volume->SetTicFreq(500);
        }
        if (panOk) {
            pan->SetPos(m_pan[layer]);
            pan->EnableWindow(exists);
        }
        if (volumeOk) {
            // Inverse of the conversion in OnVScroll: volume 20 gives position 44, and 64 - 44
            // gives 20 again.
            volume->SetPos(64 - m_volume[layer]);
            volume->EnableWindow(exists);
        }
        // The null brush keeps the frame from covering the label and name already drawn; with no
        // layers, no frame appears.
        if (layer == m_selected && m_layerCount > 0) {
            SelectObject(dc, red);
            SelectObject(dc, GetStockObject(NULL_BRUSH));
            Rectangle(dc, DlgUnitX(kColumn * c + 1), DlgUnitY(2), DlgUnitX(kColumn * c + 67),
                      client.bottom - 1);
        }
    }
    // The old objects go back into the device context first, because a pen that is still selected
    // must not be deleted.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldFont);
    DeleteObject(grey);
    DeleteObject(white);
    DeleteObject(red);
}

// Compares window handles, as the scroll handlers receive the trackbar typed as a CScrollBar.
// Returns -1 for a window that is not in the given array.
int VLayerFader::ColumnOf(HWND trackbar, CSliderCtrl* const* bars) const {
    for (int c = 0; c < m_visibleColumns; ++c)
        if (bars[c] && bars[c]->m_hWnd == trackbar) return c;
    return -1;
}

// SendMessage returns only after the parent has handled the message, so values must be stored
// before this call. The low word is the fixed id, or layer numbers for drags and the menu.
void VLayerFader::Notify(WORD low, WORD code) {
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_COMMAND, MAKEWPARAM(low, code), reinterpret_cast<LPARAM>(m_hWnd));
}

// The string resource serves as the format and must take two ints: the layer number counted from
// 1, then the value. The layer is the selected one, since a press on a trackbar has already
// selected its layer through OnParentNotify.
void VLayerFader::TrackStatus(UINT string, int value) {
    char format[80] = {}, text[120];
    LoadEditorString(string, format, sizeof format);
    snprintf(text, sizeof text, format, m_selected + 1, value);
    ShowMainStatus(text);
}

// Serves two sources: a non-null bar is a pan trackbar, a null one is the strip's own scroll bar.
void VLayerFader::OnHScroll(UINT code, UINT pos, CScrollBar* bar) {
    if (bar) {
        int c = ColumnOf(bar->m_hWnd, m_panBars);
        if (c < 0) return;
        int layer = m_firstVisible + c;
        if (layer >= FADER_LAYERS) return;
        int position = m_panBars[c]->GetPos();
        // Codes up to TB_THUMBPOSITION store the value; TB_THUMBTRACK, sent while the thumb is
        // being dragged, only shows it in the status line.
        if (code <= TB_THUMBPOSITION) {
            m_pan[layer] = static_cast<BYTE>(std::clamp(position, 0, 31));
            // The selection is reported before the pan change, so a parent that asks for the
            // selected layer then gets this one.
            if (layer != m_selected) {
                SelectLayer(layer, TRUE);
                Notify(VLAYERFADER_ID, LFN_SELCHANGED);
            }
            Notify(VLAYERFADER_ID, LFN_PANCHANGED);
            RefreshMainStatus();
        } else if (code <= TB_BOTTOM) {
            TrackStatus(IDS_FADER_PAN_STATUS, position - 15);
        }
        return;
    }
    int position = m_firstVisible;
    switch (code) {
        case SB_LINELEFT:
            position -= 1;
            break;
        case SB_LINERIGHT:
            position += 1;
            break;
        case SB_PAGELEFT:
            position -= 2;
            break;
        case SB_PAGERIGHT:
            position += 2;
            break;
        // Only the final thumb position scrolls the view; tracking codes reach the default case
        // and leave it where it is.
        case SB_THUMBPOSITION:
            position = static_cast<int>(pos);
            break;
        default:
            break;
    }
    position = std::clamp(position, 0, std::max(0, m_scrollMax));
    if (position != m_firstVisible) {
        SetScrollPos(SB_HORZ, position, TRUE);
        m_firstVisible = position;
        // The trackbars stay in place; the repaint gives them the values of the layers now in
        // view.
        Invalidate(TRUE);
    }
}

void VLayerFader::OnVScroll(UINT code, UINT pos, CScrollBar* bar) {
    if (!bar) return CWnd::OnVScroll(code, pos, bar);
    int c = ColumnOf(bar->m_hWnd, m_volumeBars);
    if (c < 0) return;
    int layer = m_firstVisible + c;
    if (layer >= FADER_LAYERS) return;
    int position = m_volumeBars[c]->GetPos();
    if (code <= TB_THUMBPOSITION) {
        m_volume[layer] = std::clamp(64 - position, -64, 64);
        Notify(VLAYERFADER_ID, LFN_VOLUMECHANGED);
        RefreshMainStatus();
        if (layer != m_selected) {
            SelectLayer(layer, TRUE);
            Notify(VLAYERFADER_ID, LFN_SELCHANGED);
        }
    } else if (code <= TB_BOTTOM) {
        // The status counts from 0 at the bottom to 128 at the top: position 44 shows 84, although
        // the stored volume is 20.
        TrackStatus(IDS_FADER_VOLUME_STATUS, 128 - position);
    }
}

// Finds existing layers only, unlike DropHit, which also finds empty slots.
int VLayerFader::SelectionHit(CPoint point) const {
    for (int c = 0; c < m_visibleColumns; ++c) {
        int layer = m_firstVisible + c;
        if (layer >= m_layerCount) break;
        if (Inside(ColumnRect(c, DlgUnitY(1)), point)) return layer;
    }
    return -1;
}

// Columns past the 32nd layer (a partly visible last column) are no drop target.
int VLayerFader::DropHit(CPoint point) const {
    for (int c = 0; c < m_visibleColumns; ++c) {
        int layer = m_firstVisible + c;
        if (layer >= FADER_LAYERS) break;
        if (Inside(ColumnRect(c, DlgUnitY(1)), point)) return layer;
    }
    return -1;
}

void VLayerFader::OnLButtonDown(UINT flags, CPoint point) {
    int layer = SelectionHit(point);
    if (layer >= 0) {
        SelectLayer(layer, TRUE);
        Notify(VLAYERFADER_ID, LFN_SELCHANGED);
    }
    // The capture keeps moves and the release coming when the pointer leaves the strip, which
    // dragging a layer out depends on.
    SetCapture();
    // FADER_NO_SOURCE is 100, above any layer count, so the test in OnMouseMove never starts a
    // drag from an empty spot.
    m_dragSource = layer >= 0 ? layer : FADER_NO_SOURCE;
    m_pressed = true;
    m_dragging = false;
    m_cursorState = 0;
    CWnd::OnLButtonDown(flags, point);
}

void VLayerFader::OnMouseMove(UINT flags, CPoint point) {
    // There is no minimum distance: the first move message with the button down starts the drag.
    if (m_pressed && m_dragSource < m_layerCount) m_dragging = true;
    if (m_dragging) {
        int target = DropHit(point);
        // The first empty slot is a target as well: with 3 layers, indexes 0 to 3 accept a drop.
        if (target >= 0 && target <= m_layerCount) {
            // m_cursorState remembers the cursor in use, 1 for drop and 2 for no drop, so a cursor
            // is loaded only when the state changes.
            if (m_cursorState != 1) {
                ::SetCursor(LoadCursorA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDC_DROP_CURSOR)));
                m_cursorState = 1;
            }
        } else if (m_cursorState != 2) {
            ::SetCursor(LoadCursorA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDC_NODROP_CURSOR)));
            m_cursorState = 2;
        }
    }
    CWnd::OnMouseMove(flags, point);
}

void VLayerFader::OnLButtonUp(UINT flags, CPoint point) {
    ::SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    m_cursorState = 0;
    // The drag state is copied and then cleared, so the strip is already idle when the parent
    // handles the drop.
    bool dragging = m_dragging;
    int source = m_dragSource;
    ReleaseCapture();
    m_pressed = false;
    m_dragging = false;
    if (dragging) {
        // Outside every column the low word is the source alone. A drop packs source and target:
        // layer index 2 onto 5 sends 2 * 256 + 5 = 517. Releasing on the source itself or beyond
        // the first empty slot sends nothing.
        int target = DropHit(point);
        if (target < 0)
            Notify(static_cast<WORD>(source), LFN_LAYERDRAGGEDOUT);
        else if (target != source && target <= m_layerCount)
            Notify(static_cast<WORD>(source * 256 + target), LFN_LAYERDROPPED);
    }
    CWnd::OnLButtonUp(flags, point);
}

void VLayerFader::ContextMenu(int layer, CPoint point) {
    HMENU menu = LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDR_FADER_MENU));
    if (!menu) return;
    // The parent learns the layer before the menu opens, because the menu command carries no layer
    // and goes to the main window.
    Notify(static_cast<WORD>(layer), LFN_CONTEXTMENU);
    HMENU popup = GetSubMenu(menu, 0);
    // The first item is available only for an existing layer.
    EnableMenuItem(popup, 0, MF_BYPOSITION | (layer < m_layerCount ? MF_ENABLED : MF_GRAYED));
    RECT window;
    GetWindowRect(&window);
    CWnd* main = AfxGetMainWnd();
    TrackPopupMenu(popup, TPM_RIGHTBUTTON, window.left + point.x, window.top + point.y, 0,
                   main ? main->m_hWnd : m_hWnd, nullptr);
    // Destroying the loaded menu also frees its popup.
    DestroyMenu(menu);
}

void VLayerFader::OnRButtonDown(UINT flags, CPoint point) {
    // DropHit lets empty slots open the menu too.
    int layer = DropHit(point);
    if (layer >= 0) ContextMenu(layer, point);
    CWnd::OnRButtonDown(flags, point);
}

// Presses on the trackbars go to those child windows, and this message is how the strip hears of
// them. The point is in the strip's client coordinates, and the short casts keep negative values.
// No capture is taken, so a trackbar press never starts a layer drag.
void VLayerFader::OnParentNotify(UINT message, LPARAM lParam) {
    CWnd::OnParentNotify(message, lParam);
    CPoint point(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
    if (LOWORD(message) == WM_LBUTTONDOWN) {
        int layer = SelectionHit(point);
        if (layer >= 0) {
            SelectLayer(layer, TRUE);
            Notify(VLAYERFADER_ID, LFN_SELCHANGED);
        }
    } else if (LOWORD(message) == WM_RBUTTONDOWN) {
        int layer = DropHit(point);
        if (layer >= 0) ContextMenu(layer, point);
    }
}
