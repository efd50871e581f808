// File dialogs over the common dialogs, and the framework's file prompt that uses them with the
// document templates' file types.
#include <afxdlgs.h>

// Runs the system's open and save dialogs and turns their result buffer into a list of paths. The
// constructor fills m_ofn with pointers into the object's own buffers, DoModal adds the hook and
// shows the dialog, and Collect splits the buffer after an OK. While the dialog is up, the hook
// ties its child window to the object, so that notifications reach OnNotify and the name queries
// ask the live dialog; afterwards they use the stored path.
IMPLEMENT_DYNAMIC(CFileDialog, CDialog)

namespace {

// The dialog's hook: its child dialog (the template's, or an empty one) belongs to the object.
UINT_PTR CALLBACK FileDialogHook(HWND hWnd, UINT message, WPARAM, LPARAM lParam) {
    if (message != WM_INITDIALOG) return 0;
    // With WM_INITDIALOG the system passes the OPENFILENAME structure, whose lCustData carries the
    // object that DoModal put there.
    auto* ofn = reinterpret_cast<OPENFILENAMEA*>(lParam);
    auto* dlg = ofn ? reinterpret_cast<CFileDialog*>(ofn->lCustData) : nullptr;
    if (!dlg) return TRUE;
    try {
        if (!dlg->m_hWnd && !dlg->SubclassWindow(hWnd)) return TRUE;
        return static_cast<UINT_PTR>(dlg->OnInitDialog());
    } catch (CException* e) {
        // An exception must not travel through the system's dialog code, so it ends here; the
        // made-up message tells the handler what was being processed.
        MSG msg{hWnd, WM_INITDIALOG, 0, 0, 0, {}};
        AfxProcessWndProcException(e, &msg);
    } catch (...) {
    }
    return FALSE;
}

}  // namespace

CFileDialog::CFileDialog(BOOL open, LPCSTR defaultExt, LPCSTR fileName, DWORD flags, LPCSTR filter, CWnd* parent)
    : CDialog(static_cast<UINT>(0), parent), m_bOpenFileDialog(open), m_file(32768, '\0') {
    m_ofn = OPENFILENAMEA{};
    m_ofn.lStructSize = sizeof m_ofn;
    m_ofn.Flags = flags | OFN_EXPLORER | OFN_ENABLESIZING;
    // The structure keeps only pointers, so m_file must not be resized, nor the extension and
    // filter strings changed, while m_ofn is in use.
    m_ofn.lpstrFile = m_file.data();
    m_ofn.nMaxFile = static_cast<DWORD>(m_file.size());
    if (fileName) lstrcpynA(m_file.data(), fileName, static_cast<int>(m_file.size()));
    if (defaultExt) {
        m_strDefExt = defaultExt;
        m_ofn.lpstrDefExt = m_strDefExt;
    }
    if (filter) {
        m_strFilter = filter;
        // The system wants pairs of strings ended by an empty one. "Text|*.txt" gains a bar and
        // becomes "Text", NUL, "*.txt", NUL, and the string's own terminator supplies the second
        // NUL at the end.
        m_strFilter += '|';
        for (int i = 0; i < m_strFilter.GetLength(); ++i)
            if (m_strFilter[i] == '|') m_strFilter.SetAt(i, '\0');
        m_ofn.lpstrFilter = m_strFilter;
    }
}

CFileDialog::~CFileDialog() = default;

INT_PTR CFileDialog::DoModal() {
    CWnd* owner = GetSafeOwner(m_pParentWnd);
    m_ofn.hwndOwner = owner ? owner->m_hWnd : nullptr;
    m_ofn.hInstance = AfxGetResourceHandle();
    m_ofn.Flags |= OFN_ENABLEHOOK;
    m_ofn.lpfnHook = FileDialogHook;
    m_ofn.lCustData = reinterpret_cast<LPARAM>(this);
    AfxDoWaitCursor(0);
    BOOL ok = m_bOpenFileDialog ? ::GetOpenFileNameA(&m_ofn) : ::GetSaveFileNameA(&m_ofn);
    // The window is gone by now; a handle left in the object would make PathName ask a dead dialog
    // instead of using m_strPath.
    if (m_hWnd) Detach();
    // A cancelled dialog reports no extended error; any other code means that the dialog failed,
    // which gives -1.
    if (!ok) return ::CommDlgExtendedError() ? -1 : IDCANCEL;
    Collect();
    return IDOK;
}

// One full path, or with a multiple selection the folder followed by the names.
void CFileDialog::Collect() {
    m_paths.clear();
    const char* p = m_file.data();
    CStringA first(p);
    const char* next = p + first.GetLength() + 1;
    // With "C:\docs", NUL, "a.txt", NUL, "b.txt", NUL, NUL the list becomes "C:\docs\a.txt" and
    // "C:\docs\b.txt". A single choice leaves an empty string after the first, so the first is
    // taken as a full path.
    if ((m_ofn.Flags & OFN_ALLOWMULTISELECT) && *next) {
        CStringA folder = first;
        if (!folder.IsEmpty() && folder[folder.GetLength() - 1] != '\\') folder += '\\';
        for (; *next; next += strlen(next) + 1) m_paths.push_back(folder + next);
    } else {
        m_paths.push_back(first);
    }
    m_strPath = m_paths.empty() ? CStringA() : m_paths.front();
}

// FALSE accepts the name; a nonzero result keeps the dialog open.
BOOL CFileDialog::OnFileNameOK() { return FALSE; }
void CFileDialog::OnTypeChange() {}
void CFileDialog::OnFileNameChange() {}
void CFileDialog::OnFolderChange() {}
void CFileDialog::OnInitDone() {}

BOOL CFileDialog::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    // A dialog procedure hands its result back through DWLP_MSGRESULT, so each handled case leaves
    // it in *pResult for the call after the switch.
    switch (hdr->code) {
        case CDN_FILEOK:
            *pResult = OnFileNameOK();
            break;
        case CDN_TYPECHANGE:
            OnTypeChange();
            *pResult = 0;
            break;
        case CDN_SELCHANGE:
            OnFileNameChange();
            *pResult = 0;
            break;
        case CDN_FOLDERCHANGE:
            OnFolderChange();
            *pResult = 0;
            break;
        case CDN_INITDONE:
            OnInitDone();
            *pResult = 0;
            break;
        case CDN_HELP:
            // The Help button is the framework's help command, routed like any other command
            // (the dialog, then the application).
            SendMessage(WM_COMMAND, ID_HELP);
            *pResult = 0;
            break;
        default:
            return CDialog::OnNotify(wParam, lParam, pResult);
    }
    ::SetWindowLongPtrA(m_hWnd, DWLP_MSGRESULT, *pResult);
    return TRUE;
}

CStringA CFileDialog::PathName() const {
    if (m_hWnd) {
        char path[MAX_PATH] = {};
        // The hooked window is a child of the real dialog, and only the parent answers
        // CDM_GETFILEPATH.
        HWND dialog = ::GetParent(m_hWnd);
        if (::SendMessageA(dialog, CDM_GETFILEPATH, MAX_PATH, reinterpret_cast<LPARAM>(path)) > 0) return path;
    }
    return m_strPath;
}

CString CFileDialog::GetFileName() const {
    CStringA path = PathName();
    // Without a separator both searches give -1, and Mid(0) returns the whole name.
    int slash = std::max(path.ReverseFind('\\'), path.ReverseFind('/'));
    return CString(path.Mid(slash + 1));
}

CString CFileDialog::GetFileExt() const {
    CStringA name(GetFileName());
    int dot = name.ReverseFind('.');
    return CString(dot >= 0 ? name.Mid(dot + 1) : CStringA());
}

CString CFileDialog::GetFileTitle() const {
    CStringA name(GetFileName());
    int dot = name.ReverseFind('.');
    return CString(dot >= 0 ? name.Left(dot) : name);
}

POSITION CFileDialog::GetStartPosition() const {
    return m_paths.empty() ? nullptr : reinterpret_cast<POSITION>(static_cast<uintptr_t>(1));
}

CString CFileDialog::GetNextPathName(POSITION& pos) const {
    // A position is the index plus one, which keeps null free to mean the end. With two paths,
    // position 1 returns the first and becomes 2, and position 2 returns the second and becomes
    // null.
    auto index = reinterpret_cast<uintptr_t>(pos) - 1;
    if (!pos || index >= m_paths.size()) {
        pos = nullptr;
        return CString();
    }
    pos = index + 1 < m_paths.size() ? reinterpret_cast<POSITION>(index + 2) : nullptr;
    return CString(m_paths[index]);
}

// The file prompt: the templates' types ("label", "*" + extension), every file last; the title
// from the given string; the first template's extension as the default.
BOOL AfxPromptFileName(CStringA& name, UINT titleId, DWORD flags, BOOL open, CDocTemplate* tmpl) {
    CStringA filter, defaultExt;
    auto addTemplate = [&](CDocTemplate* t, bool first) {
        CString label, ext;
        if (t->GetDocString(label, CDocTemplate::filterName) && t->GetDocString(ext, CDocTemplate::filterExt)) {
            filter += CStringA(label) + "|*" + CStringA(ext) + "|";
            // The system expects the default extension without its dot, so ".txt" is stored as
            // "txt" while the filter gets "*.txt".
            if (first && defaultExt.IsEmpty()) defaultExt = CStringA(ext).Mid(CStringA(ext)[0] == '.' ? 1 : 0);
        }
    };
    if (tmpl) {
        addTemplate(tmpl, true);
    } else if (CWinApp* app = AfxGetApp()) {
        bool first = true;
        for (POSITION pos = app->GetFirstDocTemplatePosition(); pos; first = false) addTemplate(app->GetNextDocTemplate(pos), first);
    }
    CStringA all;
    all.LoadString(AFX_IDS_ALLFILTER);
    filter += all + "|*.*||";
    CStringA title;
    title.LoadString(titleId);
    CFileDialog dlg(open, defaultExt.IsEmpty() ? nullptr : defaultExt.GetString(), name, flags, filter);
    dlg.m_ofn.lpstrTitle = title;
    if (dlg.DoModal() != IDOK) return FALSE;
    // The caller's name changes only after an OK; a cancelled or failed dialog leaves it as it
    // was.
    name = CStringA(dlg.GetPathName());
    return TRUE;
}
