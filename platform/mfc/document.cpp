// Documents: reading and writing through an archive with the framework's error reports, the
// save prompt, and the views and frames that show them. A document is saved into a new file
// beside the old one, which it replaces only once everything was written: a failed save leaves
// the file as it was.
#include <afxwin.h>

// A document holds the data, its path and title, and the list of views that show it. Menu commands
// lead to SaveModified, DoFileSave and DoSave, which settle whether and under what name to save,
// and then to OnSaveDocument, which writes through Serialize. The view list also governs lifetime:
// when the last view leaves and m_bAutoDelete is set, the document closes and deletes itself. Code
// that removes views or closes the document must therefore not touch it afterwards unless it has
// cleared that flag first.
IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)

BEGIN_MESSAGE_MAP(CDocument, CCmdTarget)
    ON_COMMAND(ID_FILE_CLOSE, OnFileClose)
    ON_COMMAND(ID_FILE_SAVE, OnFileSave)
    ON_COMMAND(ID_FILE_SAVE_AS, OnFileSaveAs)
END_MESSAGE_MAP()

CDocument::CDocument() = default;

CDocument::~CDocument() {
    // Views still pointing here would outlive the document: let them go first.
    while (!m_viewList.IsEmpty()) {
        // The views are only detached, not deleted. Clearing the list directly, without
        // RemoveView, keeps OnChangedViewList from starting a second close during destruction.
        auto* view = static_cast<CView*>(m_viewList.RemoveHead());
        view->m_pDocument = nullptr;
    }
    if (m_pDocTemplate) m_pDocTemplate->RemoveDocument(this);
}

void CDocument::SetTitle(LPCSTR title) {
    m_strTitle = title;
    UpdateFrameCounts();
}

void CDocument::SetPathName(LPCSTR path, BOOL addToMRU) {
    char full[MAX_PATH];
    LPSTR part = nullptr;
    DWORD n = ::GetFullPathNameA(path, MAX_PATH, full, &part);
    // GetFullPathNameA returns 0 on failure and the needed size when the buffer is too small. In
    // both cases the path is kept as it was given.
    m_strPathName = (n > 0 && n < MAX_PATH) ? full : path;
    // The title is what follows the last separator of either kind. In "C:\work\a.txt" the last one
    // is at 7, so the title starts at 8 and is "a.txt". With no separator both searches give -1,
    // and the whole name is taken from 0.
    CStringA title = m_strPathName.Mid(std::max(m_strPathName.ReverseFind('\\'), m_strPathName.ReverseFind('/')) + 1);
    SetTitle(title);
    if (addToMRU)
        if (CWinApp* app = AfxGetApp()) app->AddToRecentFileList(m_strPathName);
}

void CDocument::AddView(CView* view) {
    m_viewList.AddTail(view);
    view->m_pDocument = this;
    OnChangedViewList();
}

void CDocument::RemoveView(CView* view) {
    POSITION pos = m_viewList.Find(view);
    // A view that is not listed changes nothing. Going on would let a document that has no views
    // yet close itself.
    if (!pos) return;
    m_viewList.RemoveAt(pos);
    view->m_pDocument = nullptr;
    // Must stay the last statement, since this call may delete the document.
    OnChangedViewList();
}

void CDocument::OnChangedViewList() {
    // The last view gone takes an automatic document with it.
    if (m_viewList.IsEmpty() && m_bAutoDelete) {
        // The document may be gone after this call, so the method returns without reading another
        // member.
        OnCloseDocument();
        return;
    }
    UpdateFrameCounts();
}

// Passes a change on to the views except the sender, which has normally shown it already. A null
// sender updates them all.
void CDocument::UpdateAllViews(CView* sender, LPARAM hint, CObject* hintObject) {
    for (POSITION pos = GetFirstViewPosition(); pos;) {
        CView* view = GetNextView(pos);
        if (view != sender) view->OnUpdate(sender, hint, hintObject);
    }
}

void CDocument::UpdateFrameCounts() {
    for (POSITION pos = GetFirstViewPosition(); pos;) {
        CView* view = GetNextView(pos);
        // Views without a window or not visible are skipped, so a title set while the frame is
        // still being built does not reach for that frame.
        if (!view->m_hWnd || !view->IsWindowVisible()) continue;
        if (auto* frame = static_cast<CFrameWnd*>(view->GetParentFrame())) frame->OnUpdateFrameTitle(TRUE);
    }
}

// Hook for emptying the data. It is called before a new or opened document, after a failed read
// and on closing, so an override must cope with a document that is already empty.
void CDocument::DeleteContents() {}
void CDocument::Serialize(CArchive&) {}

// Emptying the path makes the next save ask for a name. The modified flag is cleared last, in case
// DeleteContents set it.
BOOL CDocument::OnNewDocument() {
    DeleteContents();
    m_strPathName.Empty();
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnOpenDocument(LPCSTR path) {
    CFile file;
    CFileException fe;
    // The old contents are still intact here: a file that cannot be opened costs the user nothing,
    // because DeleteContents runs only after this test.
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite, &fe)) {
        ReportSaveLoadException(path, &fe, FALSE, AFX_IDP_FAILED_TO_OPEN_DOC);
        return FALSE;
    }
    DeleteContents();
    SetModifiedFlag(TRUE);  // dirty while it is half read
    try {
        CArchive ar(&file, CArchive::load | CArchive::bNoFlushOnDelete);
        ar.m_pDocument = this;
        CWaitCursor wait;
        Serialize(ar);
        ar.Close();
    } catch (CException* e) {
        // Abort closes the file without throwing, which matters inside a handler. The half-read
        // data is then thrown away before the message is shown.
        file.Abort();
        DeleteContents();
        ReportSaveLoadException(path, e, FALSE, AFX_IDP_FAILED_TO_OPEN_DOC);
        e->Delete();
        return FALSE;
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnSaveDocument(LPCSTR path) {
    CStringA target(path);
    // For "plan.sht" this is "plan.sht.~sv" in the same directory, so the later move is a plain
    // rename. modeCreate empties a leftover of that name.
    CStringA temporary = target + ".~sv";
    CFile file;
    CFileException fe;
    if (!file.Open(temporary, CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive, &fe)) {
        // The exception is made to name the file the user chose, not the temporary one.
        fe.m_strFileName = path;
        ReportSaveLoadException(path, &fe, TRUE, AFX_IDP_INVALID_FILENAME);
        return FALSE;
    }
    try {
        // With bNoFlushOnDelete the archive's destructor writes nothing while an exception
        // unwinds. The data is flushed by the explicit Close below.
        CArchive ar(&file, CArchive::store | CArchive::bNoFlushOnDelete);
        ar.m_pDocument = this;
        CWaitCursor wait;
        Serialize(ar);
        // Both closes belong inside the try: buffered data is written here, so a full disk may
        // show only now. The file must also be closed before it can be moved, as it was opened for
        // exclusive use.
        ar.Close();
        file.Close();
    } catch (CException* e) {
        // The file has to be closed before the temporary can be deleted.
        file.Abort();
        ::DeleteFileA(temporary);
        if (auto* f = dynamic_cast<CFileException*>(e)) f->m_strFileName = path;
        ReportSaveLoadException(path, e, TRUE, AFX_IDP_FAILED_TO_SAVE_DOC);
        e->Delete();
        return FALSE;
    }
    // Everything is written: the new file takes the old one's place.
    DWORD attributes = ::GetFileAttributesA(target);
    // INVALID_FILE_ATTRIBUTES means there is no old file to remove, as on a first save. An
    // existing one has to go first, because MoveFileA does not overwrite. If it cannot be deleted,
    // it stays and the temporary is removed.
    if (attributes != INVALID_FILE_ATTRIBUTES && !::DeleteFileA(target)) {
        CFileException e(CFileException::OsErrorToException(static_cast<LONG>(::GetLastError())),
                         static_cast<LONG>(::GetLastError()), path);
        ::DeleteFileA(temporary);
        ReportSaveLoadException(path, &e, TRUE, AFX_IDP_FAILED_TO_SAVE_DOC);
        return FALSE;
    }
    if (!::MoveFileA(temporary, target)) {
        // The temporary is left in place here, since the old file may already be gone and the
        // temporary holds the complete data.
        CFileException e(CFileException::OsErrorToException(static_cast<LONG>(::GetLastError())),
                         static_cast<LONG>(::GetLastError()), path);
        ReportSaveLoadException(path, &e, TRUE, AFX_IDP_FAILED_TO_SAVE_DOC);
        return FALSE;
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}

// The framework's message for a file that could not be read or written, by the cause.
void CDocument::ReportSaveLoadException(LPCSTR path, CException* e, BOOL saving, UINT defaultPrompt) {
    if (e && e->IsKindOf(RUNTIME_CLASS(CUserException))) return;  // already told
    UINT prompt = defaultPrompt;
    // A null exception fails each of these casts and tests, so the default prompt is shown.
    if (auto* fe = dynamic_cast<CFileException*>(e)) {
        switch (fe->m_cause) {
            case CFileException::fileNotFound:
            case CFileException::badPath:
                prompt = AFX_IDP_FAILED_INVALID_PATH;
                break;
            case CFileException::diskFull:
                prompt = AFX_IDP_FAILED_DISK_FULL;
                break;
            case CFileException::accessDenied:
            case CFileException::sharingViolation:
                prompt = saving ? AFX_IDP_FAILED_ACCESS_WRITE : AFX_IDP_FAILED_ACCESS_READ;
                break;
            case CFileException::generic:
            case CFileException::tooManyOpenFiles:
            case CFileException::invalidFile:
            case CFileException::removeCurrentDir:
            case CFileException::directoryFull:
            case CFileException::badSeek:
            case CFileException::hardIO:
                prompt = saving ? AFX_IDP_FAILED_IO_ERROR_WRITE : AFX_IDP_FAILED_IO_ERROR_READ;
                break;
            // Causes not listed, such as lockViolation and endOfFile, keep the caller's prompt.
            default:
                break;
        }
    } else if (auto* ae = dynamic_cast<CArchiveException*>(e)) {
        switch (ae->m_cause) {
            case CArchiveException::endOfFile:
            case CArchiveException::badIndex:
            case CArchiveException::badClass:
            case CArchiveException::badSchema:
                prompt = AFX_IDP_FAILED_INVALID_FORMAT;
                break;
            default:
                break;
        }
    } else if (e && e->IsKindOf(RUNTIME_CLASS(CMemoryException))) {
        prompt = AFX_IDP_FAILED_MEMORY_ALLOC;
    }
    CStringA text;
    AfxFormatString1(text, prompt, path ? path : "");
    AfxMessageBox(text.GetString(), MB_ICONEXCLAMATION, prompt);
}

// TRUE means the caller may go on: nothing was changed, the save succeeded, or the user chose to
// drop the changes. Cancelling and a failed save both return FALSE.
BOOL CDocument::SaveModified() {
    if (!IsModified()) return TRUE;
    CStringA name = m_strPathName.IsEmpty() ? m_strTitle : m_strPathName;
    if (name.IsEmpty()) name.LoadString(AFX_IDS_UNTITLED);
    CStringA prompt;
    AfxFormatString1(prompt, AFX_IDP_ASK_TO_SAVE, name.GetString());
    switch (AfxMessageBox(prompt.GetString(), MB_YESNOCANCEL, AFX_IDP_ASK_TO_SAVE)) {
        case IDCANCEL:
            return FALSE;
        case IDYES:
            return DoFileSave();
        default:
            return TRUE;
    }
}

BOOL CDocument::DoFileSave() {
    DWORD attributes = m_strPathName.IsEmpty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesA(m_strPathName);
    // A document without a path, or whose file is read-only, is sent to the name prompt. A file
    // that has vanished since is simply written again under its old path.
    if (m_strPathName.IsEmpty() || (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)))
        return DoSave(nullptr);
    return DoSave(m_strPathName);
}

// Saves under the given path, or asks for one when it is null or empty. With replace FALSE a copy
// is written and the document keeps its own path.
BOOL CDocument::DoSave(LPCSTR path, BOOL replace) {
    CStringA name(path);
    if (name.IsEmpty()) {
        name = m_strPathName;
        if (replace && name.IsEmpty()) {
            // The suggested name is built from the title. "Sheet3" with the extension ".sht"
            // becomes "Sheet3.sht", while a title that already has a dot is left alone.
            name = m_strTitle;
            CString ext;
            if (m_pDocTemplate && m_pDocTemplate->GetDocString(ext, CDocTemplate::filterExt) && !ext.IsEmpty() &&
                name.Find('.') < 0)
                name += CStringA(ext);
        }
        CWinApp* app = AfxGetApp();
        if (!app || !app->DoPromptFileName(name, replace ? AFX_IDS_SAVEFILE : AFX_IDS_SAVEFILECOPY,
                                           OFN_HIDEREADONLY | OFN_PATHMUSTEXIST, FALSE, m_pDocTemplate))
            return FALSE;
    }
    if (!OnSaveDocument(name)) return FALSE;
    // The new path is adopted only after a successful save, so a failed "save as" leaves the
    // document tied to its old file.
    if (replace) SetPathName(name);
    return TRUE;
}

void CDocument::PreCloseFrame(CFrameWnd*) {}

// A frame may close when it is not the document's last one, or when the user agrees.
BOOL CDocument::CanCloseFrame(CFrameWnd* frame) {
    for (POSITION pos = GetFirstViewPosition(); pos;) {
        CView* view = GetNextView(pos);
        CFrameWnd* other = static_cast<CFrameWnd*>(view->GetParentFrame());
        // A view in another frame keeps the document open, so there is no need to ask yet.
        if (other && other != frame) return TRUE;
    }
    return SaveModified();
}

void CDocument::OnCloseDocument() {
    BOOL autoDelete = m_bAutoDelete;
    m_bAutoDelete = FALSE;  // the frames' views must not delete the document under us
    // The head is taken afresh each time, because destroying one frame may remove several views
    // from the list.
    while (!m_viewList.IsEmpty()) {
        auto* view = static_cast<CView*>(m_viewList.GetHead());
        CFrameWnd* frame = static_cast<CFrameWnd*>(view->GetParentFrame());
        if (frame) {
            PreCloseFrame(frame);
            frame->DestroyWindow();
        } else {
            view->DestroyWindow();
        }
        // A view that is still listed did not go with its window: drop it from the list.
        if (!m_viewList.IsEmpty() && m_viewList.GetHead() == view) m_viewList.RemoveHead(), view->m_pDocument = nullptr;
    }
    m_bAutoDelete = autoDelete;
    DeleteContents();
    // Must be the last act, and callers must not use the document afterwards. One that does not
    // delete itself remains, emptied, for reuse.
    if (m_bAutoDelete) delete this;
}

void CDocument::OnFileClose() {
    if (!SaveModified()) return;
    OnCloseDocument();
}

// The result is dropped, as OnSaveDocument has already reported a failure to the user.
void CDocument::OnFileSave() { DoFileSave(); }
// The null path forces the prompt, which suggests the current path if there is one.
void CDocument::OnFileSaveAs() { DoSave(nullptr); }
