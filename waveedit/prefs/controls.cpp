// The pages' controls: a colour well and an edit with a browse button.
#include <commdlg.h>
#include <shlobj.h>

#include "prefs.h"

// ---- KitWellButton ----

BEGIN_MESSAGE_MAP(KitWellButton, CButton)
ON_CONTROL_REFLECT_EX(BN_CLICKED, OnClicked)
END_MESSAGE_MAP()

KitWellButton::~KitWellButton() = default;

BOOL KitWellButton::Attach(CWnd* parent, UINT id) {
    if (!SubclassDlgItem(id, parent)) return FALSE;
    // The low four bits hold the button type as one number, so the old type is cleared before
    // BS_OWNERDRAW goes in.
    ModifyStyle(0x0F, BS_OWNERDRAW);
    return TRUE;
}

// Sends no kColorChanged, so a page can set its starting colours without being marked as modified.
void KitWellButton::SetColor(COLORREF color) {
    m_color = color;
    if (m_hWnd) Invalidate();
}

DWORD KitWellButton::GetColorDialogFlags() {
    return CC_RGBINIT | CC_FULLOPEN;
}

// TRUE means the user pressed OK, even on the same colour; the parent is told just when the colour
// differs.
BOOL KitWellButton::ChooseNewColor() {
    CHOOSECOLORA cc{};
    cc.lStructSize = sizeof cc;
    cc.hwndOwner = m_hWnd;
    cc.rgbResult = m_color;
    cc.lpCustColors = m_custom;
    cc.Flags = GetColorDialogFlags();
    if (!ChooseColorA(&cc)) return FALSE;
    if (cc.rgbResult != m_color) {
        SetColor(cc.rgbResult);
        if (CWnd* parent = GetParent())
            parent->SendMessage(kColorChanged, GetDlgCtrlID(), LPARAM(m_color));
    }
    return TRUE;
}

// TRUE ends the reflected click here, so the parent does not handle it as well.
BOOL KitWellButton::OnClicked() {
    ChooseNewColor();
    return TRUE;
}

void KitWellButton::DrawItem(LPDRAWITEMSTRUCT item) {
    HDC dc = item->hDC;
    RECT rc = item->rcItem;
    // BF_ADJUST shrinks rc to the inside of the edge, which keeps the fill below from covering it.
    DrawEdge(dc, &rc, (item->itemState & ODS_SELECTED) ? EDGE_SUNKEN : EDGE_RAISED,
             BF_RECT | BF_ADJUST);
    InflateRect(&rc, -2, -2);
    HBRUSH brush = CreateSolidBrush(m_color);
    FillRect(dc, &rc, brush);
    DeleteObject(brush);
    FrameRect(dc, &rc, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}

// ---- VBrowseEdit ----

BOOL VBrowseEdit::Attach(CWnd* parent, UINT id) {
    if (!SubclassDlgItem(id, parent)) return FALSE;
    CRect rc;
    GetWindowRect(rc);
    // MoveWindow and Create below take the parent's client coordinates.
    parent->ScreenToClient(rc);
    // The browse button takes the right end of the edit's place.
    int side = rc.Height();
    // A place 200 wide and 20 high becomes an edit of 178, a gap of 2 and a square button of 20.
    MoveWindow(rc.left, rc.top, rc.Width() - side - 2, rc.Height());
    // Edit 1106 gets button 0x7F52. Two edits on one parent must not have ids a multiple of 256
    // apart, or their buttons would share an id.
    m_buttonId = 0x7F00 + id % 0x100;
    return m_button.Create("...", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                           CRect(rc.right - side, rc.top, rc.right, rc.bottom), parent, m_buttonId);
}

void VBrowseEdit::Show(BOOL show) {
    ShowWindow(show ? SW_SHOW : SW_HIDE);
    if (m_button.m_hWnd) m_button.ShowWindow(show ? SW_SHOW : SW_HIDE);
}

BOOL VBrowseEdit::Browse() {
    CString current;
    GetWindowText(current);
    char path[MAX_PATH] = {};
    if (m_kind == Folder) {
        BROWSEINFOA bi{};
        bi.hwndOwner = GetParent()->m_hWnd;
        bi.pszDisplayName = path;
        bi.ulFlags = BIF_RETURNONLYFSDIRS;
        LPITEMIDLIST pidl = SHBrowseForFolderA(&bi);
        if (!pidl) return FALSE;
        BOOL ok = SHGetPathFromIDListA(pidl, path);
        // Freed before the result is tested, so a failed conversion does not leak the list.
        CoTaskMemFree(pidl);
        if (!ok) return FALSE;
    } else {
        // "Description|pattern||" becomes the dialog's NUL-separated filter.
        CString filter = m_filter;
        std::string pairs(filter.GetString());
        for (char& c : pairs)
            if (c == '|') c = '\0';
        // The filter must end in two NULs; this one and the string's own terminator supply them
        // even when the text lacks its closing bars.
        pairs.push_back('\0');
        // The dialog opens on the file already named in the edit.
        lstrcpynA(path, current, MAX_PATH);
        OPENFILENAMEA ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.hwndOwner = GetParent()->m_hWnd;
        ofn.lpstrFilter = pairs.c_str();
        ofn.lpstrFile = path;
        ofn.nMaxFile = MAX_PATH;
        ofn.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
        if (!GetOpenFileNameA(&ofn)) return FALSE;
    }
    SetWindowText(path);
    return TRUE;
}
