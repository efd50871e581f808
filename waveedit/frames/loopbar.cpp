// The loop bar: the first loop's start and end sample and the root key of the active sound,
// with up-downs, zero-crossing snap buttons and two ways to play the loop.
#include "loopbar.h"

#include <cstdio>
#include <cstdlib>

#include "kmres.h"
#include "vutil.h"
#include "splitfrm.h"

IMPLEMENT_DYNAMIC(CLoopBar, CDialogBar)

BEGIN_MESSAGE_MAP(CLoopBar, CDialogBar)
ON_WM_DRAWITEM()
ON_WM_MOUSEACTIVATE()
ON_WM_RBUTTONDOWN()
ON_WM_DESTROY()
END_MESSAGE_MAP()

namespace {

constexpr UINT kBarDialog = 5001;
constexpr UINT kStartField = 1061, kEndField = 1069, kRootField = 1010;
constexpr UINT kStartSpin = 1068, kEndSpin = 1073, kRootSpin = 1009;

constexpr UINT kControls[16] = {1062, 1063, 1066, 1064, 1061, 1068, 1065, 1067,
                                1070, 1069, 1073, 1071, 1075, 1010, 1009, 1076};
constexpr POINT kFloating[16] = {{55, 10},  {110, 10}, {15, 43},   {45, 40},  {75, 40},  {135, 40},
                                 {155, 40}, {15, 73},  {45, 70},   {75, 70},  {135, 70}, {155, 70},
                                 {15, 103}, {75, 100}, {105, 100}, {125, 103}};
constexpr POINT kDocked[16] = {{3, 6},    {56, 6},   {116, 10}, {142, 6}, {174, 6}, {234, 6},
                               {254, 6},  {298, 10}, {323, 6},  {355, 6}, {415, 6}, {435, 6},
                               {475, 10}, {524, 6},  {554, 6},  {577, 10}};

// Which image list an owner-drawn button takes its pictures from.
int ListOf(UINT id) {
    switch (id) {
        case 1062:
            return 0;
        case 1063:
            return 1;
        case 1064:
        case 1070:
            return 2;
        case 1065:
        case 1071:
            return 3;
        default:
            return -1;
    }
}

CLoopBar* g_loopBar = nullptr;

}  // namespace

CLoopBar* GetLoopBar() {
    if (!g_loopBar || !g_loopBar->m_hWnd) return nullptr;
    // Only while the frame that owns the bar is the main window (not while an in-place frame is).
    CWnd* main = AfxGetMainWnd();
    CWnd* owner = g_loopBar->GetParentFrame();
    while (owner && owner->IsKindOf(RUNTIME_CLASS(CMiniFrameWnd))) owner = owner->GetParentFrame();
    if (!main || owner != main) return nullptr;
    return g_loopBar;
}

CLoopBar::CLoopBar() = default;

CLoopBar::~CLoopBar() {
    if (g_loopBar == this) g_loopBar = nullptr;
    if (CWavorin32Doc::GetLoopBarSite() == this) CWavorin32Doc::SetLoopBarSite(nullptr);
}

BOOL CLoopBar::Create(CWnd* parent, UINT style, UINT id) {
    KmResourceScope resources(MAKEINTRESOURCEA(kBarDialog), RT_DIALOG);
    if (!CDialogBar::Create(parent, kBarDialog, style, id)) return FALSE;
    const UINT bitmaps[4] = {275, 271, 274, 269};
    const int widths[4] = {50, 50, 30, 30};
    for (int i = 0; i < 4; ++i)
        imageLists[i].Attach(::ImageList_LoadImageA(AfxGetResourceHandle(),
                                                    MAKEINTRESOURCEA(bitmaps[i]), widths[i], 0,
                                                    RGB(0xC0, 0xC0, 0xC0), IMAGE_BITMAP, 0));
    EnableToolTips(TRUE);
    if (auto* spin = static_cast<CSpinButtonCtrl*>(GetDlgItem(kRootSpin))) spin->SetRange(0, 128);
    g_loopBar = this;
    CWavorin32Doc::SetLoopBarSite(this);
    return TRUE;
}

void CLoopBar::OnDestroy() {
    if (g_loopBar == this) g_loopBar = nullptr;
    if (CWavorin32Doc::GetLoopBarSite() == this) CWavorin32Doc::SetLoopBarSite(nullptr);
    CDialogBar::OnDestroy();
}

void CLoopBar::EnableLoopBar() {
    loopBarEnabled = TRUE;
    for (UINT id : kControls)
        if (CWnd* c = GetDlgItem(id)) c->EnableWindow(TRUE);
}

void CLoopBar::DisableLoopBar() {
    loopBarEnabled = FALSE;
    for (UINT id : kControls)
        if (CWnd* c = GetDlgItem(id)) c->EnableWindow(FALSE);
    for (UINT id : {kStartField, kEndField, kRootField}) SetDlgItemText(id, "");
}

LONG CLoopBar::GetFieldNumber(UINT id) {
    char text[256] = {};
    GetDlgItemText(id, text, 255);
    return std::strtol(text, nullptr, 10);
}

void CLoopBar::SetFieldNumber(UINT id, LONG value) {
    char text[32];
    std::snprintf(text, sizeof text, "%ld", long(value));
    SetDlgItemText(id, text);
}

void CLoopBar::TakeLoopStart() {
    if (loopDocument) loopDocument->ApplyLoopStart();
}
void CLoopBar::TakeLoopEnd() {
    if (loopDocument) loopDocument->ApplyLoopEnd();
}

void CLoopBar::FormatNoteName(int note, CString& text) {
    static const char* const names[12] = {"C ", "C#", "D ", "D#", "E ", "F ",
                                          "F#", "G ", "G#", "A ", "A#", "B "};
    text.Format("%s %d", names[((note % 12) + 12) % 12], note / 12 - 2);
}

BOOL CLoopBar::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (header->code == UDN_DELTAPOS &&
        (header->idFrom == kStartSpin || header->idFrom == kEndSpin)) {
        auto* change = reinterpret_cast<NMUPDOWN*>(lParam);
        UINT field = header->idFrom == kStartSpin ? kStartField : kEndField;
        SetFieldNumber(field, GetFieldNumber(field) - change->iDelta);
        if (field == kStartField)
            TakeLoopStart();
        else
            TakeLoopEnd();
        // The up-down does not move itself: the field holds the value.
        *result = 1;
        return TRUE;
    }
    if (header->code == TTN_NEEDTEXTA) {
        auto* info = reinterpret_cast<NMTTDISPINFOA*>(lParam);
        UINT id = UINT(header->idFrom);
        if (info->uFlags & TTF_IDISHWND)
            id = UINT(::GetDlgCtrlID(reinterpret_cast<HWND>(header->idFrom)));
        if (id == 0) return FALSE;
        static CString tip;
        tip = KmLoadString(id);
        if (tip.IsEmpty()) return FALSE;
        info->lpszText = const_cast<LPSTR>(tip.GetString());
        *result = 0;
        return TRUE;
    }
    return CDialogBar::OnNotify(wParam, lParam, result);
}

BOOL CLoopBar::OnCommand(WPARAM wParam, LPARAM lParam) {
    UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (code == EN_KILLFOCUS && (id == kStartField || id == kEndField)) {
        if (id == kStartField)
            TakeLoopStart();
        else
            TakeLoopEnd();
        return TRUE;
    }
    return CDialogBar::OnCommand(wParam, lParam);
}

INT_PTR CLoopBar::OnToolHitTest(CPoint point, TOOLINFOA* info) const {
    HWND child = ::ChildWindowFromPoint(m_hWnd, point);
    if (!child || child == m_hWnd) return -1;
    int id = ::GetDlgCtrlID(child);
    if (!info) return id;
    info->hwnd = m_hWnd;
    info->uId = reinterpret_cast<UINT_PTR>(child);
    info->uFlags = TTF_IDISHWND;
    info->lpszText = LPSTR_TEXTCALLBACKA;
    return id;
}

void CLoopBar::OnDrawItem(int id, LPDRAWITEMSTRUCT dis) {
    int list = ListOf(UINT(id));
    if (list < 0) {
        Default();
        return;
    }
    CDC* dc = CDC::FromHandle(dis->hDC);
    CBrush face(::GetSysColor(COLOR_BTNFACE));
    dc->FillRect(&dis->rcItem, &face);
    int image = (dis->itemState & ODS_SELECTED) ? 1 : (dis->itemState & ODS_DISABLED) ? 2 : 0;
    if (imageLists[list].m_hImageList)
        ::ImageList_Draw(imageLists[list], image, dis->hDC, dis->rcItem.left, dis->rcItem.top,
                         ILD_TRANSPARENT);
}

CSize CLoopBar::CalcDynamicLayout(int, DWORD mode) {
    BOOL floating = (m_dwStyle & CBRS_FLOATING) != 0;
    const POINT* places = floating ? kFloating : kDocked;
    for (int i = 0; i < 16; ++i)
        if (CWnd* c = GetDlgItem(kControls[i]))
            c->SetWindowPos(nullptr, places[i].x, places[i].y, 0, 0,
                            SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (auto* spin = static_cast<CSpinButtonCtrl*>(GetDlgItem(kRootSpin))) spin->SetRange(0, 128);
    AfxGetApp()->WriteProfileInt("Settings", "Float", floating ? 1 : 0);
    if (floating) return CSize(200, 140);
    return CDialogBar::CalcFixedLayout((mode & LM_STRETCH) != 0, (mode & LM_VERTDOCK) == 0);
}

// A docked bar is laid out the same way whichever layout the dock asks for.
CSize CLoopBar::CalcFixedLayout(BOOL stretch, BOOL horizontal) {
    return CalcDynamicLayout(-1,
                             (horizontal ? LM_HORZDOCK : LM_VERTDOCK) | (stretch ? LM_STRETCH : 0));
}

int CLoopBar::OnMouseActivate(CWnd* top, UINT hit, UINT message) {
    if (message == WM_RBUTTONDOWN) {
        CPoint screen;
        ::GetCursorPos(&screen);
        ShowContextMenu(screen);
        return MA_NOACTIVATEANDEAT;
    }
    return CDialogBar::OnMouseActivate(top, hit, message);
}

void CLoopBar::OnRButtonDown(UINT, CPoint point) {
    ClientToScreen(&point);
    ShowContextMenu(point);
}

void CLoopBar::ShowContextMenu(CPoint screen) {
    CPoint local = screen;
    ScreenToClient(&local);
    UINT help = kBarDialog;
    HWND child = ::ChildWindowFromPoint(m_hWnd, local);
    if (child && child != m_hWnd) {
        UINT id = UINT(::GetDlgCtrlID(child));
        if (id == 1010 || (id >= 1061 && id <= 1065) || (id >= 1069 && id <= 1071)) help = id;
    }
    KmShowPopupMenu(285, screen, help);
}
