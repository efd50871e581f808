// Document templates and the application's list of them: new and opened documents get their
// frame and view from the template; a file already open is not opened twice.
#include <afxwin.h>

// Templates pair a document class with a frame class and a view class, and build the three at run
// time through CreateObject. A request enters at CWinApp, passes to CDocManager, which picks a
// template, and ends in that template's OpenDocumentFile. There the document is created and listed
// first, then its frame, then the data is read, and last the views get their initial update.
// Document and template point at each other, so whichever is destroyed first clears the link in
// the other. The multiple template keeps a list of documents, while the single one keeps one
// pointer and reuses its document.
IMPLEMENT_DYNAMIC(CDocTemplate, CCmdTarget)
IMPLEMENT_DYNAMIC(CSingleDocTemplate, CDocTemplate)
IMPLEMENT_DYNAMIC(CMultiDocTemplate, CDocTemplate)

CDocTemplate::CDocTemplate(UINT id, CRuntimeClass* doc, CRuntimeClass* frame, CRuntimeClass* view)
    : m_nIDResource(id), m_pDocClass(doc), m_pFrameClass(frame), m_pViewClass(view) {}

CDocTemplate::~CDocTemplate() {
    // The template owns these three menus. The accelerator tables need no such call, as the system
    // frees tables that came from LoadAccelerators.
    if (m_hMenuShared) ::DestroyMenu(m_hMenuShared);
    if (m_hMenuInPlaceServer) ::DestroyMenu(m_hMenuInPlaceServer);
    if (m_hMenuEmbedding) ::DestroyMenu(m_hMenuEmbedding);
}

// Records the resources and classes for embedded and in-place use, and loads their menus and
// accelerators at once from the current resource module. An id of 0 means that the mode has no
// resources.
void CDocTemplate::SetServerInfo(UINT idOleEmbedding, UINT idOleInPlaceServer, CRuntimeClass* oleFrameClass,
                                 CRuntimeClass* oleViewClass) {
    m_nIDEmbeddingResource = idOleEmbedding;
    m_nIDServerResource = idOleInPlaceServer;
    m_pOleFrameClass = oleFrameClass;
    m_pOleViewClass = oleViewClass;
    HINSTANCE instance = AfxGetResourceHandle();
    // A menu already loaded is kept, so a repeated call does not lose a handle that the destructor
    // has to destroy.
    if (idOleEmbedding && !m_hMenuEmbedding) {
        m_hMenuEmbedding = ::LoadMenuA(instance, MAKEINTRESOURCEA(idOleEmbedding));
        m_hAccelEmbedding = ::LoadAcceleratorsA(instance, MAKEINTRESOURCEA(idOleEmbedding));
    }
    if (idOleInPlaceServer && !m_hMenuInPlaceServer) {
        m_hMenuInPlaceServer = ::LoadMenuA(instance, MAKEINTRESOURCEA(idOleInPlaceServer));
        m_hAccelInPlaceServer = ::LoadAcceleratorsA(instance, MAKEINTRESOURCEA(idOleInPlaceServer));
    }
}

// Builds the in-place frame as a child of the given window. It returns null when SetServerInfo
// gave no frame class, when the object cannot be created or when its window fails.
CFrameWnd* CDocTemplate::CreateOleFrame(CWnd* parent, CDocument* doc, BOOL createView) {
    if (!m_pOleFrameClass) return nullptr;
    CCreateContext context;
    context.m_pCurrentDoc = doc;
    // A null view class in the context means a frame without a new view. When a view is wanted,
    // the OLE view class comes first and the ordinary one stands in for it.
    context.m_pNewViewClass = createView ? (m_pOleViewClass ? m_pOleViewClass : m_pViewClass) : nullptr;
    context.m_pNewDocTemplate = this;
    auto* frame = dynamic_cast<CFrameWnd*>(m_pOleFrameClass->CreateObject());
    if (!frame) return nullptr;
    if (!frame->LoadFrame(m_nIDServerResource, WS_CHILD | WS_CLIPSIBLINGS, parent, &context)) {
        // Deleted here only when no window was ever attached, since a frame that had a window is
        // left to its own window clean-up.
        if (!frame->m_hWnd) delete frame;
        return nullptr;
    }
    return frame;
}

// The strings are read once; a later call finds them filled and does nothing. Missing strings are
// only traced, and GetDocString then returns FALSE, so titles and extension matching fall back to
// their defaults.
void CDocTemplate::LoadTemplate() {
    if (m_strDocStrings.IsEmpty() && !m_strDocStrings.LoadString(m_nIDResource))
        TRACE("document template %u has no strings\n", m_nIDResource);
}

// Cuts one field out of the newline-separated resource string. With "Main\nSheet\nSheets" and
// index 1, the loop steps past the first newline and the text up to the second one is "Sheet";
// index 2 has no newline after it and takes the rest. A missing field and an empty one both return
// FALSE with empty text.
BOOL CDocTemplate::GetDocString(CStringA& text, DocStringIndex index) const {
    const char* p = m_strDocStrings;
    for (int i = 0; i < index && p; ++i) {
        p = strchr(p, '\n');
        if (p) ++p;
    }
    if (!p) {
        text.Empty();
        return FALSE;
    }
    const char* end = strchr(p, '\n');
    text = CStringA(p, end ? static_cast<int>(end - p) : static_cast<int>(strlen(p)));
    return !text.IsEmpty();
}

// The base class keeps only the back pointer. The derived templates extend both calls with their
// own bookkeeping and must still call these.
void CDocTemplate::AddDocument(CDocument* doc) { doc->m_pDocTemplate = this; }
void CDocTemplate::RemoveDocument(CDocument* doc) { doc->m_pDocTemplate = nullptr; }

// Rates how well this template suits a path. An open document with the same path wins at once and
// is handed back in match, which is null in the other cases.
CDocTemplate::Confidence CDocTemplate::MatchDocType(LPCSTR path, CDocument*& match) {
    match = nullptr;
    for (POSITION pos = GetFirstDocPosition(); pos;) {
        CDocument* doc = GetNextDoc(pos);
        if (doc->m_strPathName.CompareNoCase(path) == 0) {
            match = doc;
            return yesAlreadyOpen;
        }
    }
    CString ext;
    if (GetDocString(ext, filterExt) && !ext.IsEmpty()) {
        CStringA name(path), e(ext);
        // The extension is compared with the end of the name, ignoring case. For ".sht",
        // "PLAN.SHT" is native and "plan.txt" is foreign. The length test keeps a name shorter
        // than the extension out of the comparison.
        if (name.GetLength() >= e.GetLength() && name.Right(e.GetLength()).CompareNoCase(e) == 0) return yesAttemptNative;
    }
    // Any other file is still accepted as foreign, so a lone template opens files of every
    // extension.
    return yesAttemptForeign;
}

CDocument* CDocTemplate::CreateNewDocument() {
    if (!m_pDocClass) return nullptr;
    auto* doc = dynamic_cast<CDocument*>(m_pDocClass->CreateObject());
    if (!doc) return nullptr;
    // The document is listed before it has a frame or data. If a later step deletes it, its
    // destructor takes it off the list again through RemoveDocument.
    AddDocument(doc);
    return doc;
}

// The context carries the document and view class into LoadFrame, where the frame can create its
// view. The other frame, which may be null, is passed on as the current one.
CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* doc, CFrameWnd* other) {
    CCreateContext context;
    context.m_pCurrentFrame = other;
    context.m_pCurrentDoc = doc;
    context.m_pNewViewClass = m_pViewClass;
    context.m_pNewDocTemplate = this;
    auto* frame = m_pFrameClass ? dynamic_cast<CFrameWnd*>(m_pFrameClass->CreateObject()) : nullptr;
    if (!frame) return nullptr;
    if (!frame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, &context)) {
        // A frame whose window never came still exists as an object.
        if (!frame->m_hWnd) delete frame;
        return nullptr;
    }
    return frame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* frame, CDocument* doc, BOOL visible) {
    frame->InitialUpdateFrame(doc, visible);
}

BOOL CDocTemplate::SaveAllModified() {
    // The position moves on before the prompt is shown. The first refusal ends the walk, and
    // documents saved before it stay saved.
    for (POSITION pos = GetFirstDocPosition(); pos;)
        if (!GetNextDoc(pos)->SaveModified()) return FALSE;
    return TRUE;
}

// Starts again from the first document each time, because closing one may delete it and make a
// stored position invalid.
void CDocTemplate::CloseAllDocuments(BOOL) {
    while (POSITION pos = GetFirstDocPosition()) {
        CDocument* doc = GetNextDoc(pos);
        doc->OnCloseDocument();
        // After OnCloseDocument the pointer may be dead, so only its address is compared. An
        // auto-deleting document has already left the list through its destructor. One that
        // survives is still first and must be removed, or the loop would never end.
        if (GetFirstDocPosition() && GetNextDoc(pos = GetFirstDocPosition()) == doc) RemoveDocument(doc);  // not auto-deleting
    }
}

namespace {

// A new or opened document in a frame of its own; on failure nothing of it remains.
CDocument* OpenInNewFrame(CDocTemplate* tmpl, LPCSTR path, BOOL visible, CDocument* doc) {
    // The flag is put back straight after the frame attempt, since the later failure paths rely on
    // it to let the document go with its frame.
    BOOL autoDelete = doc->m_bAutoDelete;
    doc->m_bAutoDelete = FALSE;  // a failed frame must not take the document with it
    CFrameWnd* frame = tmpl->CreateNewFrame(doc, nullptr);
    doc->m_bAutoDelete = autoDelete;
    if (!frame) {
        AfxMessageBox(AFX_IDP_FAILED_TO_CREATE_DOC);
        // No view can be relied on to take the document along here, so it is deleted directly, and
        // its destructor unlinks it from the template.
        delete doc;
        return nullptr;
    }
    if (!path) {
        // The title is set before OnNewDocument, so an override of that method already finds it
        // and may replace it.
        tmpl->SetDefaultTitle(doc);
        if (!doc->OnNewDocument()) {
            frame->DestroyWindow();
            return nullptr;
        }
    } else {
        CWaitCursor wait;
        if (!doc->OnOpenDocument(path)) {
            frame->DestroyWindow();  // the document goes with its last view
            return nullptr;
        }
        // The path is adopted only after a successful read, so a failed open does not leave its
        // name behind.
        doc->SetPathName(path);
    }
    // This comes last so that the views' first update sees the finished document.
    tmpl->InitialUpdateFrame(frame, doc, visible);
    return doc;
}

}  // namespace

// ---- Multiple documents ----

CMultiDocTemplate::CMultiDocTemplate(UINT id, CRuntimeClass* doc, CRuntimeClass* frame, CRuntimeClass* view)
    : CDocTemplate(id, doc, frame, view) {}

CMultiDocTemplate::~CMultiDocTemplate() {
    // The documents are not deleted here. Their back pointers are cleared so that a document
    // destroyed later does not call RemoveDocument on a template that is gone.
    for (POSITION pos = m_docList.GetHeadPosition(); pos;) static_cast<CDocument*>(m_docList.GetNext(pos))->m_pDocTemplate = nullptr;
}

void CMultiDocTemplate::LoadTemplate() {
    CDocTemplate::LoadTemplate();
    HINSTANCE instance = AfxGetResourceHandle();
    // The menu and accelerators are loaded once for the template. The base destructor destroys the
    // menu.
    if (!m_hMenuShared) m_hMenuShared = ::LoadMenuA(instance, MAKEINTRESOURCEA(m_nIDResource));
    if (!m_hAccelTable) m_hAccelTable = ::LoadAcceleratorsA(instance, MAKEINTRESOURCEA(m_nIDResource));
}

void CMultiDocTemplate::AddDocument(CDocument* doc) {
    CDocTemplate::AddDocument(doc);
    m_docList.AddTail(doc);
}

void CMultiDocTemplate::RemoveDocument(CDocument* doc) {
    CDocTemplate::RemoveDocument(doc);
    // A document that is not listed is ignored, so removing it twice does no harm.
    if (POSITION pos = m_docList.Find(doc)) m_docList.RemoveAt(pos);
}

void CMultiDocTemplate::SetDefaultTitle(CDocument* doc) {
    CString name;
    if (!GetDocString(name, docName) || name.IsEmpty()) name.LoadString(AFX_IDS_UNTITLED);
    CStringA title;
    // The counter rises with each title and is not lowered when a document closes. With the name
    // "Sheet" and the counter at 2, the next title is "Sheet3".
    title.Format("%s%u", CStringA(name).GetString(), ++m_nUntitledCount);
    doc->SetTitle(title);
}

CDocument* CMultiDocTemplate::OpenDocumentFile(LPCSTR path, BOOL visible) {
    CDocument* doc = CreateNewDocument();
    if (!doc) {
        AfxMessageBox(AFX_IDP_FAILED_TO_CREATE_DOC);
        return nullptr;
    }
    return OpenInNewFrame(this, path, visible, doc);
}

// ---- A single document ----

CSingleDocTemplate::CSingleDocTemplate(UINT id, CRuntimeClass* doc, CRuntimeClass* frame, CRuntimeClass* view)
    : CDocTemplate(id, doc, frame, view) {}

CSingleDocTemplate::~CSingleDocTemplate() {
    if (m_pOnlyDoc) m_pOnlyDoc->m_pDocTemplate = nullptr;
}

// One document needs no real list: BEFORE_START_POSITION serves as a non-null mark for "the
// document is still to come", and GetNextDoc turns it into null, which ends the usual loop after
// one turn.
POSITION CSingleDocTemplate::GetFirstDocPosition() const { return m_pOnlyDoc ? BEFORE_START_POSITION : nullptr; }

CDocument* CSingleDocTemplate::GetNextDoc(POSITION& pos) const {
    CDocument* doc = pos == BEFORE_START_POSITION ? m_pOnlyDoc : nullptr;
    pos = nullptr;
    return doc;
}

// Overwrites the pointer without a check. OpenDocumentFile creates a document only when there is
// none, which keeps this to one at a time.
void CSingleDocTemplate::AddDocument(CDocument* doc) {
    CDocTemplate::AddDocument(doc);
    m_pOnlyDoc = doc;
}

void CSingleDocTemplate::RemoveDocument(CDocument* doc) {
    CDocTemplate::RemoveDocument(doc);
    // The comparison keeps the current document when some other one is removed.
    if (m_pOnlyDoc == doc) m_pOnlyDoc = nullptr;
}

void CSingleDocTemplate::SetDefaultTitle(CDocument* doc) {
    CString name;
    if (!GetDocString(name, docName) || name.IsEmpty()) name.LoadString(AFX_IDS_UNTITLED);
    doc->SetTitle(CStringA(name));
}

// The one document is reused: asked to save first, then emptied or read again.
CDocument* CSingleDocTemplate::OpenDocumentFile(LPCSTR path, BOOL visible) {
    if (!m_pOnlyDoc) {
        CDocument* doc = CreateNewDocument();
        if (!doc) {
            AfxMessageBox(AFX_IDP_FAILED_TO_CREATE_DOC);
            return nullptr;
        }
        return OpenInNewFrame(this, path, visible, doc);
    }
    CDocument* doc = m_pOnlyDoc;
    // FALSE means that the user cancelled or the save failed. The document then stays open as it
    // was, and null tells the caller that nothing was opened.
    if (!doc->SaveModified()) return nullptr;
    if (!path) {
        SetDefaultTitle(doc);
        if (!doc->OnNewDocument()) return nullptr;
    } else {
        if (!doc->OnOpenDocument(path)) return nullptr;
        doc->SetPathName(path);
    }
    // The existing frame is kept. The first view that has a parent frame leads to it, and one
    // update of that frame is enough.
    for (POSITION pos = doc->GetFirstViewPosition(); pos;) {
        CView* view = doc->GetNextView(pos);
        if (auto* frame = static_cast<CFrameWnd*>(view->GetParentFrame())) {
            InitialUpdateFrame(frame, doc, visible);
            break;
        }
    }
    return doc;
}

// ---- The application's templates ----

CDocManager::~CDocManager() {
    while (!m_templateList.IsEmpty()) delete static_cast<CDocTemplate*>(m_templateList.RemoveHead());
}

// The manager owns the template from here on and deletes it in its destructor. LoadTemplate runs
// first, so a listed template has its strings ready for MatchDocType.
void CDocManager::AddDocTemplate(CDocTemplate* tmpl) {
    tmpl->LoadTemplate();
    m_templateList.AddTail(tmpl);
}

// Asks the templates in the order they were added and opens the file with the best match.
CDocument* CDocManager::OpenDocumentFile(LPCSTR path) {
    CDocTemplate* best = nullptr;
    CDocTemplate::Confidence bestMatch = CDocTemplate::noAttempt;
    for (POSITION pos = GetFirstDocTemplatePosition(); pos;) {
        CDocTemplate* t = GetNextDocTemplate(pos);
        CDocument* open = nullptr;
        CDocTemplate::Confidence c = t->MatchDocType(path, open);
        if (c == CDocTemplate::yesAlreadyOpen) {
            // Already open: its frame comes to the front instead of a second copy.
            POSITION vp = open->GetFirstViewPosition();
            if (vp) {
                CView* view = open->GetNextView(vp);
                if (auto* frame = static_cast<CFrameWnd*>(view->GetParentFrame())) frame->ActivateFrame();
            }
            return open;
        }
        // Strictly greater, so on a tie the template added first wins. If two rate a file foreign
        // and a third rates it native, the third is chosen.
        if (c > bestMatch) bestMatch = c, best = t;
    }
    if (!best) {
        AfxMessageBox(AFX_IDP_FAILED_TO_OPEN_DOC);
        return nullptr;
    }
    return best->OpenDocumentFile(path);
}

BOOL CDocManager::SaveAllModified() {
    for (POSITION pos = GetFirstDocTemplatePosition(); pos;)
        if (!GetNextDocTemplate(pos)->SaveAllModified()) return FALSE;
    return TRUE;
}

void CDocManager::CloseAllDocuments(BOOL endSession) {
    // The position is advanced before the template closes its documents.
    for (POSITION pos = GetFirstDocTemplatePosition(); pos;) GetNextDocTemplate(pos)->CloseAllDocuments(endSession);
}

// With several templates the first one makes the new document.
void CDocManager::OnFileNew() {
    if (m_templateList.IsEmpty()) {
        TRACE("File New: no document template\n");
        return;
    }
    static_cast<CDocTemplate*>(m_templateList.GetHead())->OpenDocumentFile(nullptr);
}

void CDocManager::OnFileOpen() {
    CStringA name;
    if (!AfxGetApp()->DoPromptFileName(name, AFX_IDS_OPENFILE, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, TRUE, nullptr)) return;
    // The name goes through the application's OpenDocumentFile and not straight to this manager,
    // so a file picked in the dialog takes the same way as one opened by the program.
    AfxGetApp()->OpenDocumentFile(name);
}

int CDocManager::GetOpenDocumentCount() {
    int n = 0;
    for (POSITION pos = GetFirstDocTemplatePosition(); pos;) {
        CDocTemplate* t = GetNextDocTemplate(pos);
        // GetNextDoc serves only to advance the position; its result is dropped.
        for (POSITION dp = t->GetFirstDocPosition(); dp; t->GetNextDoc(dp)) ++n;
    }
    return n;
}

void CWinApp::AddDocTemplate(CDocTemplate* tmpl) {
    // The manager is created with the first template. An application without templates has none,
    // which is why the methods below test the pointer.
    if (!m_pDocManager) m_pDocManager = new CDocManager;
    m_pDocManager->AddDocTemplate(tmpl);
}

POSITION CWinApp::GetFirstDocTemplatePosition() const {
    return m_pDocManager ? m_pDocManager->GetFirstDocTemplatePosition() : nullptr;
}

// Needs a non-null position from GetFirstDocTemplatePosition. Such a position exists only when
// there is a manager, so the pointer is not tested here.
CDocTemplate* CWinApp::GetNextDocTemplate(POSITION& pos) const { return m_pDocManager->GetNextDocTemplate(pos); }

CDocument* CWinApp::OpenDocumentFile(LPCSTR fileName) {
    if (!m_pDocManager) {
        TRACE("OpenDocumentFile(%s): no document template\n", fileName ? fileName : "");
        return nullptr;
    }
    return m_pDocManager->OpenDocumentFile(fileName);
}

void CWinApp::OnFileNew() {
    if (m_pDocManager) m_pDocManager->OnFileNew();
}

void CWinApp::OnFileOpen() {
    if (m_pDocManager) m_pDocManager->OnFileOpen();
}

void CWinApp::CloseAllDocuments(BOOL endSession) {
    if (m_pDocManager) m_pDocManager->CloseAllDocuments(endSession);
}

// Without a manager there is nothing to save, and TRUE lets the caller go on.
BOOL CWinApp::SaveAllModified() { return m_pDocManager ? m_pDocManager->SaveAllModified() : TRUE; }

BOOL CWinApp::DoPromptFileName(CStringA& fileName, UINT titleId, DWORD flags, BOOL open, CDocTemplate* tmpl) {
    return AfxPromptFileName(fileName, titleId, flags, open, tmpl);
}

