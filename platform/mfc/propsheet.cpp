// Property sheets and pages: the pages' dialog templates come from the current resource module,
// each page's window is attached to its object when it is first shown, and the sheet's
// notifications become the page's OnSetActive, OnKillActive, OnApply and OnReset.
#include <afxdlgs.h>

#include "zel/afx_app.h"

// Wraps the Win32 PropertySheetA call in page and sheet objects. Pages gather in m_pages,
// BuildHeader copies their records into m_records, and DoModal or Create passes the header on.
// During that call t_sheetInit and the window-creation hook name the sheet object, and both are
// cleared once it returns. Windows calls PageDlgProc for a page, which finds its object through
// the record's lParam. Before the window exists the sheet's methods work on the list and
// m_nStartPage; afterwards they send PSM_ messages.
IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)
IMPLEMENT_DYNAMIC(CPropertySheet, CWnd)

namespace {

// The sheet being made on this thread, whose template takes its style before creation.
thread_local CPropertySheet* t_sheetInit = nullptr;

// At WM_INITDIALOG lParam points to the page's record, whose own lParam the page constructor
// filled with the object's address. FALSE for other messages leaves them to the default dialog
// handling.
INT_PTR CALLBACK PageDlgProc(HWND hWnd, UINT message, WPARAM, LPARAM lParam) {
    if (message != WM_INITDIALOG) return FALSE;
    auto* record = reinterpret_cast<const PROPSHEETPAGEA*>(lParam);
    auto* page = record ? reinterpret_cast<CPropertyPage*>(record->lParam) : nullptr;
    if (!page) return TRUE;
    try {
        // A page that still holds a window handle is not attached again, which is why DoModal and
        // RemovePage detach pages whose window is gone.
        if (!page->m_hWnd && !page->SubclassWindow(hWnd)) return TRUE;
        return page->OnInitDialog();
    } catch (CException* e) {
        // Exceptions must not unwind through the Windows code that called this procedure, so they
        // end here.
        MSG msg{hWnd, WM_INITDIALOG, 0, 0, 0, {}};
        AfxProcessWndProcException(e, &msg);
    } catch (...) {
    }
    return FALSE;
}

int CALLBACK SheetCallback(HWND, UINT message, LPARAM lParam) {
    CPropertySheet* sheet = t_sheetInit;
    if (message == PSCB_PRECREATE && sheet && lParam) {
        // The requested window style and extended style replace the template's.
        auto* tmpl = reinterpret_cast<BYTE*>(lParam);
        // An extended dialog template has 0xFFFF in its second word, with the extended style at
        // byte 8 and the style at byte 12. A plain one has the style at 0 and the extended style
        // at 4.
        bool extended = tmpl[2] == 0xFF && tmpl[3] == 0xFF;
        DWORD style, ex;
        memcpy(&style, tmpl + (extended ? 12 : 0), 4);
        memcpy(&ex, tmpl + (extended ? 8 : 4), 4);
        // A style of -1, as DoModal sets, keeps the template's own. WS_CHILD cannot be combined
        // with WS_POPUP, so a child sheet loses the popup and frame bits.
        if (sheet->m_dwStyle != static_cast<DWORD>(-1)) {
            style = sheet->m_dwStyle;
            if (style & WS_CHILD) style &= ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME);
        }
        // The extended bits are added, so those already in the template stay.
        ex |= sheet->m_dwExStyle;
        memcpy(tmpl + (extended ? 12 : 0), &style, 4);
        memcpy(tmpl + (extended ? 8 : 4), &ex, 4);
    }
    return 0;
}

}  // namespace

// ---- Pages ----

CPropertyPage::CPropertyPage(UINT templateId, UINT captionId) : CPropertyPage(MAKEINTRESOURCEA(templateId), captionId) {
    m_nIDHelp = templateId;
}

// The resource module is the one current at construction, not at display. pszTitle points into
// m_strCaption, which must therefore stay unchanged while the record is in use. Without a loaded
// caption the title comes from the dialog template.
CPropertyPage::CPropertyPage(LPCSTR templateName, UINT captionId) : CDialog(templateName, nullptr) {
    m_psp = PROPSHEETPAGEA{};
    m_psp.dwSize = sizeof m_psp;
    m_psp.dwFlags = PSP_DEFAULT;
    m_psp.hInstance = AfxGetResourceHandle();
    m_psp.pszTemplate = templateName;
    m_psp.pfnDlgProc = PageDlgProc;
    m_psp.lParam = reinterpret_cast<LPARAM>(this);
    if (captionId && m_strCaption.LoadString(captionId)) {
        m_psp.pszTitle = m_strCaption;
        m_psp.dwFlags |= PSP_USETITLE;
    }
}

CPropertyPage::~CPropertyPage() = default;

// The first activation only clears the flag; later ones copy the members to the controls again, so
// changes made meanwhile show up.
BOOL CPropertyPage::OnSetActive() {
    if (m_bFirstSetActive)
        m_bFirstSetActive = FALSE;
    else
        UpdateData(FALSE);
    return TRUE;
}

// If the controls' values cannot be copied to the members, the result is FALSE and OnNotify keeps
// the user on this page.
BOOL CPropertyPage::OnKillActive() { return UpdateData(TRUE); }
BOOL CPropertyPage::OnApply() {
    OnOK();
    return TRUE;
}
void CPropertyPage::OnReset() { OnCancel(); }
BOOL CPropertyPage::OnQueryCancel() { return TRUE; }
void CPropertyPage::OnOK() {}
void CPropertyPage::OnCancel() {}

void CPropertyPage::SetModified(BOOL changed) {
    if (HWND sheet = ::GetParent(m_hWnd))
        ::SendMessageA(sheet, changed ? PSM_CHANGED : PSM_UNCHANGED, reinterpret_cast<WPARAM>(m_hWnd), 0);
}

void CPropertyPage::CancelToClose() {
    if (HWND sheet = ::GetParent(m_hWnd)) ::SendMessageA(sheet, PSM_CANCELTOCLOSE, 0, 0);
}

LRESULT CPropertyPage::QuerySiblings(WPARAM wParam, LPARAM lParam) {
    HWND sheet = ::GetParent(m_hWnd);
    return sheet ? ::SendMessageA(sheet, PSM_QUERYSIBLINGS, wParam, lParam) : 0;
}

BOOL CPropertyPage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    if (hdr->hwndFrom != ::GetParent(m_hWnd)) return CDialog::OnNotify(wParam, lParam, pResult);
    // The sheet reads a page's answer from DWLP_MSGRESULT, not from the return value, so the
    // handled cases leave it in *pResult to be stored there below.
    switch (hdr->code) {
        case PSN_SETACTIVE:
            *pResult = OnSetActive() ? 0 : -1;
            break;
        case PSN_KILLACTIVE:
            *pResult = OnKillActive() ? FALSE : TRUE;  // TRUE keeps the page
            break;
        // A refused apply keeps the sheet open and the focus where it is.
        case PSN_APPLY:
            *pResult = OnApply() ? PSNRET_NOERROR : PSNRET_INVALID_NOCHANGEPAGE;
            break;
        case PSN_RESET:
            OnReset();
            *pResult = 0;
            break;
        case PSN_QUERYCANCEL:
            *pResult = OnQueryCancel() ? FALSE : TRUE;
            break;
        default:
            return CDialog::OnNotify(wParam, lParam, pResult);
    }
    ::SetWindowLongPtrA(m_hWnd, DWLP_MSGRESULT, *pResult);
    return TRUE;
}

// ---- Sheets ----

BEGIN_MESSAGE_MAP(CPropertySheet, CWnd)
    ON_MESSAGE(WM_INITDIALOG, HandleInitDialog)
END_MESSAGE_MAP()

CPropertySheet::CPropertySheet() { m_psh = PROPSHEETHEADERA{}; }

CPropertySheet::CPropertySheet(UINT captionId, CWnd* parent, UINT selectPage)
    : m_pParentWnd(parent), m_nStartPage(selectPage) {
    m_psh = PROPSHEETHEADERA{};
    m_strCaption.LoadString(captionId);
}

CPropertySheet::CPropertySheet(LPCSTR caption, CWnd* parent, UINT selectPage)
    : m_strCaption(caption), m_pParentWnd(parent), m_nStartPage(selectPage) {
    m_psh = PROPSHEETHEADERA{};
}

// The pages are not deleted: m_pages holds plain pointers, and their owner must free them.
CPropertySheet::~CPropertySheet() {
    if (m_hWnd) DestroyWindow();
}

// Rebuilt before each showing, so pages added or removed meanwhile are taken in. ppsp points into
// m_records, which must not be resized while PropertySheetA reads it.
void CPropertySheet::BuildHeader(bool modeless) {
    m_records.clear();
    for (CPropertyPage* p : m_pages) m_records.push_back(p->m_psp);
    m_psh.dwSize = sizeof m_psh;
    // Other flags, such as PSH_WIZARD, survive; the modeless bit is cleared first so that a header
    // used by Create can serve DoModal.
    m_psh.dwFlags = (m_psh.dwFlags & ~(PSH_MODELESS | PSH_USECALLBACK)) | PSH_PROPSHEETPAGE | PSH_USECALLBACK |
                    (modeless ? PSH_MODELESS : 0);
    m_psh.hInstance = AfxGetResourceHandle();
    m_psh.pszCaption = m_strCaption;
    m_psh.nPages = static_cast<UINT>(m_records.size());
    // A start page past the end falls back to the first: with 3 pages, 5 becomes 0.
    m_psh.nStartPage = m_nStartPage < m_psh.nPages ? m_nStartPage : 0;
    m_psh.ppsp = m_records.data();
    m_psh.pfnCallback = SheetCallback;
}

INT_PTR CPropertySheet::DoModal() {
    if (m_pages.empty()) return -1;
    HWND top = nullptr;
    CWnd* owner = GetSafeOwner(m_pParentWnd, &top);
    m_dwStyle = static_cast<DWORD>(-1);
    BuildHeader(false);
    m_psh.hwndParent = owner ? owner->m_hWnd : nullptr;
    m_bModeless = FALSE;
    for (CPropertyPage* p : m_pages) p->m_bFirstSetActive = TRUE;
    t_sheetInit = this;
    zel::afx::HookWindowCreate(this);
    INT_PTR result = ::PropertySheetA(&m_psh);
    zel::afx::UnhookWindowCreate();
    t_sheetInit = nullptr;
    // The window is gone when the modal call returns, so the object just lets go of the handle.
    if (m_hWnd) Detach();
    // A stale handle left here would make PageDlgProc skip attaching the page at the next showing.
    for (CPropertyPage* p : m_pages)
        if (p->m_hWnd && !::IsWindow(p->m_hWnd)) p->Detach();
    if (result < 0) return -1;
    return result > 0 ? IDOK : IDCANCEL;
}

BOOL CPropertySheet::Create(CWnd* parent, DWORD style, DWORD exStyle) {
    if (!parent) parent = m_pParentWnd;
    m_dwStyle = style == static_cast<DWORD>(-1) ? static_cast<DWORD>(-1) : style;
    m_dwExStyle = exStyle;
    BuildHeader(true);
    m_psh.hwndParent = parent ? parent->m_hWnd : nullptr;
    m_bModeless = TRUE;
    t_sheetInit = this;
    zel::afx::HookWindowCreate(this);
    INT_PTR result = ::PropertySheetA(&m_psh);
    zel::afx::UnhookWindowCreate();
    t_sheetInit = nullptr;
    // Both values count as failure; any handle the object took during the attempt is dropped
    // without destroying a window.
    if (result == -1 || result == 0) {
        if (m_hWnd) Detach();
        return FALSE;
    }
    return TRUE;
}

// The sheet's own initialisation (tab control, buttons, first page) is the common controls'.
BOOL CPropertySheet::OnInitDialog() {
    // The common controls must build the sheet first, or the buttons looked up below would not
    // exist yet.
    BOOL result = static_cast<BOOL>(Default());
    if (m_bModeless && !(m_psh.dwFlags & PSH_WIZARD)) {
        // A modeless sheet has no OK, Cancel, Apply or Help: they are hidden and disabled and
        // the sheet ends where they began.
        const int buttons[] = {IDOK, IDCANCEL, 0x3021, IDHELP};
        RECT first{};
        bool found = false;
        for (int id : buttons) {
            HWND button = ::GetDlgItem(m_hWnd, id);
            if (!button) continue;
            if (!found) ::GetWindowRect(button, &first);
            found = true;
            ::ShowWindow(button, SW_HIDE);
            ::EnableWindow(button, FALSE);
        }
        if (found) {
            RECT sheet{};
            ::GetWindowRect(m_hWnd, &sheet);
            // Both rectangles are in screen coordinates, so the difference is the new height: a
            // sheet at 100 with its button at 460 becomes 360 high.
            SetWindowPos(nullptr, 0, 0, sheet.right - sheet.left, first.top - sheet.top,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    return result;
}

LRESULT CPropertySheet::HandleInitDialog(WPARAM, LPARAM) {
    BOOL result = OnInitDialog();
    // The tab control exists once the common controls have set the sheet up.
    if (!m_bStacked)
        if (CWnd* tabs = GetTabControl()) tabs->ModifyStyle(TCS_MULTILINE, 0);
    return result;
}

int CPropertySheet::GetPageIndex(CPropertyPage* page) const {
    for (size_t i = 0; i < m_pages.size(); ++i)
        if (m_pages[i] == page) return static_cast<int>(i);
    return -1;
}

// Without a window the page is only listed, and BuildHeader picks it up later. On a live sheet a
// failed insertion destroys the page handle and takes the page off the list before throwing, so
// list and window agree.
void CPropertySheet::AddPage(CPropertyPage* page) {
    if (!page) return;
    m_pages.push_back(page);
    if (m_hWnd) {
        HPROPSHEETPAGE h = ::CreatePropertySheetPageA(&page->m_psp);
        if (!h || !SendMessage(PSM_ADDPAGE, 0, reinterpret_cast<LPARAM>(h))) {
            if (h) ::DestroyPropertySheetPage(h);
            m_pages.pop_back();
            AfxThrowMemoryException();
        }
    }
}

// A page that is not in the list gives index -1, which the overload below ignores.
void CPropertySheet::RemovePage(CPropertyPage* page) { RemovePage(GetPageIndex(page)); }

void CPropertySheet::RemovePage(int index) {
    if (index < 0 || index >= GetPageCount()) return;
    CPropertyPage* page = m_pages[static_cast<size_t>(index)];
    if (m_hWnd) SendMessage(PSM_REMOVEPAGE, static_cast<WPARAM>(index), 0);
    m_pages.erase(m_pages.begin() + index);
    if (page->m_hWnd && !::IsWindow(page->m_hWnd)) page->Detach();
}

// Pages that have not been shown have no handle and are passed over; the result is null if none
// matches.
CPropertyPage* CPropertySheet::GetActivePage() const {
    if (!m_hWnd) return GetPage(static_cast<int>(m_nStartPage));
    HWND h = reinterpret_cast<HWND>(SendMessage(PSM_GETCURRENTPAGEHWND));
    for (CPropertyPage* p : m_pages)
        if (p->m_hWnd && p->m_hWnd == h) return p;
    return nullptr;
}

int CPropertySheet::GetActiveIndex() const {
    if (!m_hWnd) return static_cast<int>(m_nStartPage);
    CPropertyPage* p = GetActivePage();
    return p ? GetPageIndex(p) : -1;
}

// Before creation this chooses the start page, which BuildHeader reads.
BOOL CPropertySheet::SetActivePage(int index) {
    if (index < 0 || index >= GetPageCount()) return FALSE;
    if (!m_hWnd) {
        m_nStartPage = static_cast<UINT>(index);
        return TRUE;
    }
    return static_cast<BOOL>(SendMessage(PSM_SETCURSEL, static_cast<WPARAM>(index), 0));
}

void CPropertySheet::SetTitle(LPCSTR title, UINT style) {
    m_strCaption = title;
    if (m_hWnd) SendMessage(PSM_SETTITLEA, style, reinterpret_cast<LPARAM>(m_strCaption.GetString()));
}

CWnd* CPropertySheet::GetTabControl() const { return FromHandle(reinterpret_cast<HWND>(SendMessage(PSM_GETTABCONTROL))); }

void CPropertySheet::EndDialog(int result) { ::EndDialog(m_hWnd, result); }
