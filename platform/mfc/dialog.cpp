// Dialogs: modal through the window system's own dialog loop and modeless, both from templates
// in the current resource module, with the object attached from the dialog's first message.
#include <afxwin.h>

#include "zel/afx_app.h"

// Runs CDialog objects on the window system's dialog calls, from a template found by name or one
// in memory. DoModal, Create and CreateIndirect set the creation hook just before the system call
// and remove it right after, so that the new window is tied to its object. AfxDlgProc then passes
// WM_INITDIALOG to OnInitDialog, which loads the controls through UpdateData. OnOK stores them
// back and ends the dialog only if that succeeds, while OnCancel ends it without storing.
IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, OnOK)
    ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

namespace {

// Sets instance even on failure. Null covers a missing resource as well as one that does not load.
LPCDLGTEMPLATE FindTemplate(LPCSTR name, HINSTANCE& instance) {
    instance = AfxGetResourceHandle();
    HRSRC res = ::FindResourceA(instance, name, reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(5)));
    if (!res) return nullptr;
    HGLOBAL mem = ::LoadResource(instance, res);
    return mem ? static_cast<LPCDLGTEMPLATE>(::LockResource(mem)) : nullptr;
}

}  // namespace

INT_PTR CALLBACK AfxDlgProc(HWND hWnd, UINT message, WPARAM, LPARAM) {
    // FALSE leaves the other messages to the system's default dialog handling.
    if (message != WM_INITDIALOG) return FALSE;
    auto* dlg = dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(hWnd));
    if (!dlg) return TRUE;
    try {
        // The result goes back to the system: TRUE lets it set the initial focus, FALSE means the
        // handler has already set it.
        return dlg->OnInitDialog();
    } catch (CException* e) {
        // An exception must not pass through the window system's own frames, so it is handled
        // here, with a message rebuilt from what is known.
        MSG msg{hWnd, WM_INITDIALOG, 0, 0, 0, {}};
        AfxProcessWndProcException(e, &msg);
    } catch (...) {
    }
    return FALSE;
}

CDialog::CDialog() : m_lpszTemplateName(nullptr), m_nIDHelp(0), m_pParentWnd(nullptr) {}
CDialog::CDialog(LPCSTR templateName, CWnd* parent)
    : m_lpszTemplateName(templateName), m_nIDHelp(0), m_pParentWnd(parent) {
    // A numeric template id doubles as the help id; for a text name the help id stays 0.
    if (IS_INTRESOURCE(templateName)) m_nIDHelp = LOWORD(reinterpret_cast<ULONG_PTR>(templateName));
}
CDialog::CDialog(UINT templateId, CWnd* parent)
    : m_lpszTemplateName(MAKEINTRESOURCEA(templateId)), m_nIDHelp(templateId), m_pParentWnd(parent) {}
CDialog::~CDialog() {
    if (m_hWnd) {
        TRACE("a dialog object was deleted before its window; destroying the window\n");
        DestroyWindow();
    }
}

void CDialog::SetTemplateName(LPCWSTR templateName) {
    if (IS_INTRESOURCE(templateName)) {
        UINT id = LOWORD(reinterpret_cast<ULONG_PTR>(templateName));
        m_lpszTemplateName = MAKEINTRESOURCEA(id);
        if (m_nIDHelp == 0) m_nIDHelp = id;
    } else {
        // m_lpszTemplateName is only a pointer, so the text is copied into a member that lives as
        // long as the dialog.
        m_strTemplateName = templateName;
        m_lpszTemplateName = m_strTemplateName;
    }
}

INT_PTR CDialog::DoModal() {
    HINSTANCE instance = AfxGetResourceHandle();
    LPCDLGTEMPLATE tmpl = m_lpDialogTemplate;
    // A template given to InitModalIndirect wins over the name, and no resource is searched for
    // then.
    if (!tmpl && !(tmpl = FindTemplate(m_lpszTemplateName, instance))) {
        TRACE("DoModal: the dialog template is missing\n");
        return -1;
    }
    HWND top = nullptr;
    CWnd* owner = GetSafeOwner(m_pParentWnd, &top);
    HWND parent = owner ? owner->m_hWnd : nullptr;
    m_bModal = TRUE;
    AfxDoWaitCursor(0);
    zel::afx::HookWindowCreate(this);
    INT_PTR result = ::DialogBoxIndirectParamA(instance, tmpl, parent, AfxDlgProc, reinterpret_cast<LPARAM>(this));
    zel::afx::UnhookWindowCreate();
    m_bModal = FALSE;
    if (m_hWnd) Detach();  // the window is gone; never leave the object pointing at it
    return result;
}

BOOL CDialog::InitModalIndirect(LPCDLGTEMPLATE tmpl, CWnd* parent) {
    // Only the pointer is kept, so the template must stay valid until DoModal has used it.
    m_lpDialogTemplate = tmpl;
    m_pParentWnd = parent;
    return tmpl != nullptr;
}

BOOL CDialog::Create(LPCSTR templateName, CWnd* parent) {
    // Compares addresses, not text: the stored name is emptied unless the caller passed that very
    // buffer, which emptying would invalidate.
    if (templateName != m_strTemplateName.GetString()) m_strTemplateName.Empty();
    m_lpszTemplateName = templateName;
    if (IS_INTRESOURCE(templateName) && m_nIDHelp == 0) m_nIDHelp = LOWORD(reinterpret_cast<ULONG_PTR>(templateName));
    HINSTANCE instance;
    LPCDLGTEMPLATE tmpl = FindTemplate(templateName, instance);
    if (!tmpl) {
        TRACE("Create: the dialog template is missing\n");
        return FALSE;
    }
    if (!m_pParentWnd) m_pParentWnd = parent;
    zel::afx::HookWindowCreate(this);
    HWND h = ::CreateDialogIndirectParamA(instance, tmpl, parent ? parent->m_hWnd : nullptr, AfxDlgProc,
                                          reinterpret_cast<LPARAM>(this));
    zel::afx::UnhookWindowCreate();
    // The hook may have attached the object before creation failed, so the dead handle is dropped.
    if (!h && m_hWnd) Detach();
    return h != nullptr;
}

BOOL CDialog::CreateIndirect(LPCDLGTEMPLATE tmpl, CWnd* parent) {
    if (!tmpl) return FALSE;
    if (!m_pParentWnd) m_pParentWnd = parent;
    zel::afx::HookWindowCreate(this);
    HWND h = ::CreateDialogIndirectParamA(AfxGetResourceHandle(), tmpl, parent ? parent->m_hWnd : nullptr, AfxDlgProc,
                                          reinterpret_cast<LPARAM>(this));
    zel::afx::UnhookWindowCreate();
    if (!h && m_hWnd) Detach();
    return h != nullptr;
}

// For a modal dialog the result becomes the return value of DoModal.
void CDialog::EndDialog(int result) {
    m_nModalResult = result;
    ::EndDialog(m_hWnd, result);
}

BOOL CDialog::OnInitDialog() {
    // A value the exchange refuses was reported by it; the dialog still opens.
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnSetFont(CFont*) {}

void CDialog::OnOK() {
    // A refused value keeps the dialog open, so the user can correct the field.
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

LRESULT CDialog::HandleInitDialog(WPARAM, LPARAM) { return Default(); }
LRESULT CDialog::OnCommandHelp(WPARAM, LPARAM lParam) {
    // Without a topic from the caller the dialog's own help id is used; if that is 0 too, the
    // request counts as unhandled.
    if (lParam == 0 && m_nIDHelp != 0) lParam = m_nIDHelp;
    if (lParam) {
        if (CWinApp* app = AfxGetApp()) app->WinHelp(static_cast<DWORD_PTR>(lParam));
        return TRUE;
    }
    return FALSE;
}
LRESULT CDialog::HandleSetFont(WPARAM wParam, LPARAM) {
    OnSetFont(CFont::FromHandle(reinterpret_cast<HFONT>(wParam)));
    return Default();
}

// Commands nobody in the dialog handles go to the application last.
BOOL CDialog::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* info) {
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, info)) return TRUE;
    // Only plain commands and update requests with ids from 1 to 0xEFFF go on to the application;
    // other notification codes stop at the dialog.
    if ((nCode != CN_COMMAND && nCode != static_cast<int>(CN_UPDATE_COMMAND_UI)) || nID == 0 || nID >= 0xF000)
        return FALSE;
    CWinApp* app = AfxGetApp();
    return app && app->OnCmdMsg(nID, nCode, pExtra, info);
}

// A modeless dialog gets its keyboard navigation here; a modal one from the dialog loop,
// which also runs the message filter that calls this (and must not be entered twice).
BOOL CDialog::PreTranslateMessage(MSG* pMsg) {
    if (zel::afx::Thread().inMsgFilter) return FALSE;
    // Only keys meant for the dialog or a window inside it are offered to IsDialogMessageA; the
    // rest are not consumed here.
    if (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST && m_hWnd &&
        (pMsg->hwnd == m_hWnd || ::IsChild(m_hWnd, pMsg->hwnd)))
        return ::IsDialogMessageA(m_hWnd, pMsg);
    return FALSE;
}
