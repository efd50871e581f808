// The framework's documents, views, document templates and frame windows (single and
// multiple document). Included by afxwin.h.
#pragma once
#include <afxwin.h>
#include <commdlg.h>

// The framework's windows and controls declare Create with parameters of their own, hiding
// the base class's virtual Create, as the framework does on Windows.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Woverloaded-virtual"

// GetFileTitle is also a framework member (CFile, CFileDialog): a plain function, not a macro.
#undef GetFileTitle
// Declares a document/view framework in which documents, their views and the windows that show
// them are separate objects linked by plain pointers. A template holds the runtime classes of a
// document, a frame and a view together with a resource id, and a manager keeps the list of
// templates through which files are opened, saved and closed. A document lists its views and each
// view points back at its document, while a frame remembers which view is active. Methods with
// bodies here are short accessors, list walks and messages to the MDI client window; the rest are
// virtual hooks and message handlers for derived classes to build on.
inline short GetFileTitle(LPCTSTR path, LPTSTR title, WORD size) {
#ifdef UNICODE
    // The UNICODE setting that picks this branch also fixes the width of LPCTSTR and LPTSTR, so
    // the arguments fit the chosen function without a cast.
    return GetFileTitleW(path, title, size);
#else
    return GetFileTitleA(path, title, size);
#endif
}

class CDocument;
class CView;
class CFrameWnd;
class CDocTemplate;
class CControlBar;

#define AFX_WS_DEFAULT_VIEW (WS_CHILD | WS_VISIBLE | WS_BORDER)
// The FWS_ bits lie in the low 16 bits of the style, which Windows leaves to the window class.
// They can therefore be combined with WS_ styles, such as WS_OVERLAPPEDWINDOW (0x00CF0000),
// without a clash.
#define FWS_ADDTOTITLE 0x00008000L
#define FWS_PREFIXTITLE 0x00004000L
#define FWS_SNAPTOBARS 0x00002000L
#define AFX_IDM_FIRST_MDICHILD 0xFF00



// The layout request that a frame sends its control bars and panes: each bar takes its edge
// off the rectangle.
struct AFX_SIZEPARENTPARAMS {
    HANDLE hDWP;  // unused: bars are placed at once
    // What is left of the area as the request goes from bar to bar, so the order of the bars
    // decides the layout. From 0,0,400,300 a bar 30 high at the top leaves 0,30,400,300 for the
    // next one.
    RECT rect;
    SIZE sizeTotal;
    BOOL bStretch;
};

// ---- Documents ----

class AFX_API CDocument : public CCmdTarget {
    DECLARE_DYNAMIC(CDocument)
  public:
    CDocument();
    ~CDocument() override;

    // The title is stored narrow and a new CString is built on each call, converting when CString
    // is wide. The caller gets a copy that does not follow later title changes.
    const CString GetTitle() const { return CString(m_strTitle); }
    virtual void SetTitle(LPCSTR title);
    const CString GetPathName() const { return CString(m_strPathName); }
    virtual void SetPathName(LPCSTR path, BOOL addToMRU = TRUE);
    CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }
    // Virtual, as is the setter, so a derived document can answer from its own state. Code that
    // needs the answer should call this and not read m_bModified.
    virtual BOOL IsModified() { return m_bModified; }
    virtual void SetModifiedFlag(BOOL modified = TRUE) { m_bModified = modified; }

    void AddView(CView* view);
    void RemoveView(CView* view);
    POSITION GetFirstViewPosition() const { return m_viewList.GetHeadPosition(); }
    // Moves pos on to the following view, or to null after the last, so a loop must test pos
    // before each call. The list holds void pointers and the cast adjusts no address: what goes in
    // has to be a CView pointer, not a pointer to some other base of the view.
    CView* GetNextView(POSITION& pos) const { return static_cast<CView*>(m_viewList.GetNext(pos)); }
    // Tells every view but the sender of a change (the hint says what changed).
    void UpdateAllViews(CView* sender, LPARAM hint = 0, CObject* hintObject = nullptr);

    virtual void DeleteContents();
    virtual BOOL OnNewDocument();
    virtual BOOL OnOpenDocument(LPCSTR path);
    virtual BOOL OnSaveDocument(LPCSTR path);
    virtual void OnCloseDocument();
    virtual void ReportSaveLoadException(LPCSTR path, CException* e, BOOL saving, UINT defaultPrompt);
    virtual BOOL CanCloseFrame(CFrameWnd* frame);
    // Asks whether to save a modified document: Yes saves (false when that fails or is
    // cancelled), No drops the changes, Cancel answers false.
    virtual BOOL SaveModified();
    virtual void PreCloseFrame(CFrameWnd* frame);
    virtual void OnChangedViewList();
    virtual BOOL DoSave(LPCSTR path, BOOL replace = TRUE);
    virtual BOOL DoFileSave();
    virtual void UpdateFrameCounts();
    void Serialize(CArchive& ar) override;

    afx_msg void OnFileClose();
    afx_msg void OnFileSave();
    afx_msg void OnFileSaveAs();

    CStringA m_strTitle;
    CStringA m_strPathName;
    // Null until it is set, as the constructor takes no template. Callers of GetDocTemplate must
    // allow for a document that was created on its own.
    CDocTemplate* m_pDocTemplate = nullptr;
    CPtrList m_viewList;
    BOOL m_bModified = FALSE;
    BOOL m_bAutoDelete = TRUE;
    BOOL m_bEmbedded = FALSE;

    DECLARE_MESSAGE_MAP()
};

// ---- Views ----

class AFX_API CView : public CWnd {
    DECLARE_DYNAMIC(CView)
  public:
    CView();
    ~CView() override;
    CDocument* GetDocument() const { return m_pDocument; }

    // Being pure, this makes CView abstract, which is why the class has DECLARE_DYNAMIC and cannot
    // be created from its runtime class. A view named in a template has to be a concrete class
    // with DECLARE_DYNCREATE of its own.
    virtual void OnDraw(CDC* dc) = 0;
    virtual void OnPrepareDC(CDC* dc, void* info = nullptr);
    virtual void OnInitialUpdate();
    virtual void OnUpdate(CView* sender, LPARAM hint, CObject* hintObject);
    virtual void OnActivateView(BOOL activate, CView* activateView, CView* deactiveView);
    virtual void OnActivateFrame(UINT state, CFrameWnd* frame);
    BOOL PreCreateWindow(CREATESTRUCTA& cs) override;
    void PostNcDestroy() override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnDestroy();
    afx_msg void OnPaint();
    afx_msg int OnMouseActivate(CWnd* top, UINT hit, UINT message);
    afx_msg LRESULT OnInitialUpdateMessage(WPARAM, LPARAM);

    // The other half of the link kept in the document's m_viewList; the two must change together.
    // GetDocument returns it unchecked, so it is null for a view that belongs to no document.
    CDocument* m_pDocument = nullptr;

    DECLARE_MESSAGE_MAP()

    friend class CDocument;
};

// A view larger than its window, scrolled by its scroll bars.
class AFX_API CScrollView : public CView {
    DECLARE_DYNAMIC(CScrollView)
  public:
    CScrollView();
    // The total is in the units of the given map mode. Page and line steps may be left out, in
    // which case both refer to sizeDefault.
    void SetScrollSizes(int mapMode, SIZE total, const SIZE& page = sizeDefault, const SIZE& line = sizeDefault);
    CPoint GetScrollPosition() const;
    void ScrollToPosition(POINT p);
    CSize GetTotalSize() const { return m_totalLog; }
    void OnPrepareDC(CDC* dc, void* info = nullptr) override;

    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar);

    static const SIZE sizeDefault;

  protected:
    void UpdateBars();
    void ScrollBy(int bar, int delta);
    int m_nMapMode = MM_TEXT;
    // The three sizes start at zero through CSize's default constructor, next to a map mode of
    // MM_TEXT. GetTotalSize returns m_totalLog as stored, with no conversion to pixels.
    CSize m_totalLog, m_pageDev, m_lineDev;
    DECLARE_MESSAGE_MAP()
};

// ---- Document templates ----

class AFX_API CDocTemplate : public CCmdTarget {
    DECLARE_DYNAMIC(CDocTemplate)
  public:
    // The values count from 0 in the order of the parts in the template string, so the order must
    // not change. In "A\nB\nC", windowTitle (0) picks A and docName (1) picks B.
    enum DocStringIndex { windowTitle, docName, fileNewName, filterName, filterExt, regFileTypeId, regFileTypeName };
    // The values rise from noAttempt (0) to yesAlreadyOpen (5), so the better of two matches is
    // the greater one. A new value must be placed by its strength, not added at the end.
    enum Confidence { noAttempt, maybeAttemptForeign, maybeAttemptNative, yesAttemptForeign, yesAttemptNative, yesAlreadyOpen };

    ~CDocTemplate() override;
    virtual void LoadTemplate();
    // One of the template string's parts ("\n"-separated); false when it is empty.
    virtual BOOL GetDocString(CStringA& text, DocStringIndex index) const;
    // Asks the virtual narrow overload and widens its answer, so a derived class that overrides
    // the narrow one changes both. Such an override hides this overload for callers that use the
    // derived type, unless it is brought in with a using declaration.
    BOOL GetDocString(CStringW& text, DocStringIndex index) const {
        CStringA narrow;
        BOOL found = GetDocString(narrow, index);
        // Assigned even when nothing was found, so the caller's earlier text is lost also when the
        // answer is false.
        text = narrow;
        return found;
    }
    // With GetNextDoc, lets callers walk the open documents in the same way whether the template
    // keeps one document or a list of them.
    virtual POSITION GetFirstDocPosition() const = 0;
    virtual CDocument* GetNextDoc(POSITION& pos) const = 0;
    virtual void AddDocument(CDocument* doc);
    virtual void RemoveDocument(CDocument* doc);
    // Answers two things: how well the path fits, as the return value, and a document, through the
    // reference to the caller's pointer.
    virtual Confidence MatchDocType(LPCSTR path, CDocument*& match);
    virtual CDocument* CreateNewDocument();
    virtual CFrameWnd* CreateNewFrame(CDocument* doc, CFrameWnd* other);
    virtual void InitialUpdateFrame(CFrameWnd* frame, CDocument* doc, BOOL makeVisible = TRUE);
    virtual BOOL SaveAllModified();
    virtual void CloseAllDocuments(BOOL endSession);
    virtual CDocument* OpenDocumentFile(LPCSTR path, BOOL makeVisible = TRUE) = 0;
    virtual void SetDefaultTitle(CDocument* doc) = 0;

    // The resources of an OLE server document: the menu of a document opened from a container
    // (embedding) and, for in-place editing, the menu groups and accelerators that the
    // in-place frame of the given class offers inside the container.
    void SetServerInfo(UINT idOleEmbedding, UINT idOleInPlaceServer = 0, CRuntimeClass* oleFrameClass = nullptr,
                       CRuntimeClass* oleViewClass = nullptr);
    // The resources used while this program's documents hold embedded objects edited in place.
    void SetContainerInfo(UINT idOleInPlaceContainer) { m_nIDContainerResource = idOleInPlaceContainer; }
    // The in-place frame for a document, a child of the container's window, with a view when
    // asked. Null when the template has no in-place frame class or the frame fails.
    virtual CFrameWnd* CreateOleFrame(CWnd* parent, CDocument* doc, BOOL createView);

    // This id and the three classes below have no initial value here and match the four
    // constructor parameters. The handles, OLE classes and further ids start at null or zero,
    // which stands for not set.
    UINT m_nIDResource;
    CRuntimeClass* m_pDocClass;
    CRuntimeClass* m_pFrameClass;
    CRuntimeClass* m_pViewClass;
    CStringA m_strDocStrings;
    HMENU m_hMenuShared = nullptr;
    HACCEL m_hAccelTable = nullptr;
    UINT m_nIDEmbeddingResource = 0;
    UINT m_nIDServerResource = 0;
    UINT m_nIDContainerResource = 0;
    // Stays null unless an in-place frame class is supplied, as SetServerInfo's own default is
    // null too. CreateOleFrame then has no class to create and answers null.
    CRuntimeClass* m_pOleFrameClass = nullptr;
    CRuntimeClass* m_pOleViewClass = nullptr;
    HMENU m_hMenuInPlaceServer = nullptr;
    HACCEL m_hAccelInPlaceServer = nullptr;
    HMENU m_hMenuEmbedding = nullptr;
    HACCEL m_hAccelEmbedding = nullptr;

  protected:
    CDocTemplate(UINT idResource, CRuntimeClass* docClass, CRuntimeClass* frameClass, CRuntimeClass* viewClass);
};

class AFX_API CSingleDocTemplate : public CDocTemplate {
    DECLARE_DYNAMIC(CSingleDocTemplate)
  public:
    CSingleDocTemplate(UINT idResource, CRuntimeClass* docClass, CRuntimeClass* frameClass, CRuntimeClass* viewClass);
    ~CSingleDocTemplate() override;
    POSITION GetFirstDocPosition() const override;
    CDocument* GetNextDoc(POSITION& pos) const override;
    void AddDocument(CDocument* doc) override;
    void RemoveDocument(CDocument* doc) override;
    CDocument* OpenDocumentFile(LPCSTR path, BOOL makeVisible = TRUE) override;
    void SetDefaultTitle(CDocument* doc) override;

  protected:
    // One pointer takes the place of a list, null when no document is open. That is why the
    // position functions and AddDocument and RemoveDocument are all overridden here.
    CDocument* m_pOnlyDoc = nullptr;
};

class AFX_API CMultiDocTemplate : public CDocTemplate {
    DECLARE_DYNAMIC(CMultiDocTemplate)
  public:
    CMultiDocTemplate(UINT idResource, CRuntimeClass* docClass, CRuntimeClass* frameClass, CRuntimeClass* viewClass);
    ~CMultiDocTemplate() override;
    void LoadTemplate() override;
    // The position belongs to m_docList. GetNextDoc has already moved it on when it returns, so
    // the returned document may be removed during a walk, but removing the one after it leaves pos
    // pointing at a freed node.
    POSITION GetFirstDocPosition() const override { return m_docList.GetHeadPosition(); }
    CDocument* GetNextDoc(POSITION& pos) const override { return static_cast<CDocument*>(m_docList.GetNext(pos)); }
    void AddDocument(CDocument* doc) override;
    void RemoveDocument(CDocument* doc) override;
    CDocument* OpenDocumentFile(LPCSTR path, BOOL makeVisible = TRUE) override;
    void SetDefaultTitle(CDocument* doc) override;

    CPtrList m_docList;
    // One count for each template, starting at 0, not a number shared by the whole application.
    UINT m_nUntitledCount = 0;
};

// The application's document templates.
class AFX_API CDocManager {
  public:
    virtual ~CDocManager();
    virtual void AddDocTemplate(CDocTemplate* tmpl);
    POSITION GetFirstDocTemplatePosition() const { return m_templateList.GetHeadPosition(); }
    CDocTemplate* GetNextDocTemplate(POSITION& pos) const { return static_cast<CDocTemplate*>(m_templateList.GetNext(pos)); }
    virtual CDocument* OpenDocumentFile(LPCSTR path);
    virtual BOOL SaveAllModified();
    virtual void CloseAllDocuments(BOOL endSession);
    virtual void OnFileNew();
    virtual void OnFileOpen();
    int GetOpenDocumentCount();
    CPtrList m_templateList;
};

// ---- Frames ----

class AFX_API CFrameWnd : public CWnd {
    DECLARE_DYNCREATE(CFrameWnd)
  public:
    CFrameWnd();
    ~CFrameWnd() override;
    static const CRect rectDefault;

    // The default style includes FWS_ADDTOTITLE, while the default of Create does not. A caller
    // that switches from one to the other has to pass the flag itself to keep it.
    virtual BOOL LoadFrame(UINT idResource, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, CWnd* parent = nullptr,
                           CCreateContext* context = nullptr);
    BOOL Create(LPCSTR className, LPCSTR title, DWORD style = WS_OVERLAPPEDWINDOW, const RECT& r = rectDefault,
                CWnd* parent = nullptr, LPCSTR menuName = nullptr, DWORD exStyle = 0, CCreateContext* context = nullptr);
    virtual BOOL OnCreateClient(LPCREATESTRUCT cs, CCreateContext* context);
    CWnd* CreateView(CCreateContext* context, UINT id = AFX_IDW_PANE_FIRST);
    virtual void RecalcLayout(BOOL notify = TRUE);
    // The default of -1 is not an SW_ value, so it can be told apart from a show state that the
    // caller asks for.
    virtual void ActivateFrame(int cmdShow = -1);
    virtual void InitialUpdateFrame(CDocument* doc, BOOL makeVisible);
    virtual void OnUpdateFrameTitle(BOOL addToTitle);
    virtual CFrameWnd* GetActiveFrame();
    virtual CDocument* GetActiveDocument();
    CView* GetActiveView() const { return m_pViewActive; }
    void SetActiveView(CView* view, BOOL notify = TRUE);
    BOOL IsFrameWnd() const override;
    void SetMessageText(LPCSTR text);
    // A literal 0 converts equally well to a null LPCSTR and to a UINT, so SetMessageText(0) does
    // not compile. Write 0u to reach this overload.
    void SetMessageText(UINT id);
    CWnd* GetMessageBar();
    CControlBar* GetControlBar(UINT id);
    void ShowControlBar(CControlBar* bar, BOOL show, BOOL delay);
    void EnableDocking(DWORD dockStyle);
    void DockControlBar(CControlBar* bar, UINT dockBarId = 0, LPCRECT rect = nullptr);
    void FloatControlBar(CControlBar* bar, CPoint point, DWORD style = 0);
    void SaveBarState(LPCSTR profileName) const;
    void LoadBarState(LPCSTR profileName);
    // Stores the text and changes no window, so the caption stays as it is until the frame's title
    // is next rebuilt.
    void SetTitle(LPCSTR title) { m_strTitle = title; }
    CString GetTitle() const { return CString(m_strTitle); }

    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    BOOL PreCreateWindow(CREATESTRUCTA& cs) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void PostNcDestroy() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnDestroy();
    afx_msg void OnClose();
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnSetFocus(CWnd* old);
    afx_msg void OnInitMenuPopup(CMenu* popup, UINT index, BOOL sysMenu);
    afx_msg void OnMenuSelect(UINT item, UINT flags, HMENU menu);
    afx_msg LRESULT OnIdleUpdateCmdUI(WPARAM, LPARAM);
    afx_msg LRESULT OnSetMessageString(WPARAM, LPARAM);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnUpdateControlBarMenu(CCmdUI* ui);
    afx_msg BOOL OnBarCheck(UINT id);
    afx_msg void OnUpdateKeyIndicator(CCmdUI* ui);

    BOOL m_bAutoMenuEnable = TRUE;
    HACCEL m_hAccelTable = nullptr;
    HMENU m_hMenuDefault = nullptr;
    UINT m_nIDHelp = 0;
    CStringA m_strTitle;
    // A bare pointer that does not keep the view alive. It has to be cleared or changed before the
    // view is deleted, or GetActiveView would hand out a dangling pointer.
    CView* m_pViewActive = nullptr;
    CPtrList m_listControlBars;
    DWORD m_dwDockStyle = 0;
    UINT m_nIdleFlags = 0;

  protected:
    virtual BOOL LoadAccelTable(LPCSTR name);
    void UpdateFrameTitleForDocument(LPCSTR docName);
    UINT m_nIDLastMessage = 0;

    DECLARE_MESSAGE_MAP()
};

class CMDIChildWnd;

// Three levels of windows work together here: the frame, the MDI client inside it, and the child
// frames inside the client. The client window does the arranging, so the MDI commands are messages
// sent to it, with the child's handle in wParam where one child is meant.
class AFX_API CMDIFrameWnd : public CFrameWnd {
    DECLARE_DYNCREATE(CMDIFrameWnd)
  public:
    CMDIFrameWnd();
    BOOL LoadFrame(UINT idResource, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, CWnd* parent = nullptr,
                   CCreateContext* context = nullptr) override;
    BOOL OnCreateClient(LPCREATESTRUCT cs, CCreateContext* context) override;
    virtual BOOL CreateClient(LPCREATESTRUCT cs, CMenu* windowMenu);
    virtual HMENU GetWindowMenuPopup(HMENU menuBar);
    // The pointer is optional; the default null means that the caller does not ask whether the
    // child is maximized.
    CMDIChildWnd* MDIGetActive(BOOL* maximized = nullptr) const;
    // The child must not be null, as its handle is read without a test. SendMessage waits, so the
    // client has dealt with the change when this returns.
    void MDIActivate(CWnd* child) { ::SendMessageA(m_hWndMDIClient, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(child->m_hWnd), 0); }
    // A zero wParam starts from the active child and a zero lParam asks for the next one instead
    // of the previous.
    void MDINext() { ::SendMessageA(m_hWndMDIClient, WM_MDINEXT, 0, 0); }
    void MDIMaximize(CWnd* child) { ::SendMessageA(m_hWndMDIClient, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(child->m_hWnd), 0); }
    void MDIRestore(CWnd* child) { ::SendMessageA(m_hWndMDIClient, WM_MDIRESTORE, reinterpret_cast<WPARAM>(child->m_hWnd), 0); }
    void MDITile(int how = MDITILE_HORIZONTAL) { ::SendMessageA(m_hWndMDIClient, WM_MDITILE, static_cast<WPARAM>(how), 0); }
    void MDICascade() { ::SendMessageA(m_hWndMDIClient, WM_MDICASCADE, 0, 0); }
    void MDIIconArrange() { ::SendMessageA(m_hWndMDIClient, WM_MDIICONARRANGE, 0, 0); }
    CMenu* MDISetMenu(CMenu* frameMenu, CMenu* windowMenu);
    CFrameWnd* GetActiveFrame() override;
    void RecalcLayout(BOOL notify = TRUE) override;
    void OnUpdateFrameTitle(BOOL addToTitle) override;
    // Windows wants the unhandled messages of an MDI frame in DefFrameProc, which also needs the
    // client's handle, and not in the ordinary default procedure. Menu and sizing behaviour of
    // maximized children depends on this.
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    afx_msg BOOL OnMDIWindowCmd(UINT id);
    afx_msg void OnUpdateMDIWindowCmd(CCmdUI* ui);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnWindowNew();

    // Null until the client window exists. The MDI commands above do nothing before that, since a
    // message sent to a null handle fails.
    HWND m_hWndMDIClient = nullptr;

    DECLARE_MESSAGE_MAP()
};

class AFX_API CMDIChildWnd : public CFrameWnd {
    DECLARE_DYNCREATE(CMDIChildWnd)
  public:
    CMDIChildWnd();
    // A new virtual and not an override, because the parent is typed as an MDI frame. It hides the
    // frame's Create, so a call through a CFrameWnd pointer reaches the base version with its own
    // defaults.
    virtual BOOL Create(LPCSTR className, LPCSTR title, DWORD style = WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW,
                        const RECT& r = rectDefault, CMDIFrameWnd* parent = nullptr, CCreateContext* context = nullptr);
    // The parent stays a CWnd pointer, since an override must repeat the base signature. Default
    // arguments follow the static type: called through a CFrameWnd pointer without a style, this
    // receives WS_OVERLAPPEDWINDOW without WS_CHILD.
    BOOL LoadFrame(UINT idResource, DWORD style = WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                   CWnd* parent = nullptr, CCreateContext* context = nullptr) override;
    // The parent window of a child frame is the MDI client, so the frame sought here is one level
    // further up than the direct parent.
    CMDIFrameWnd* GetMDIFrame() const;
    void MDIDestroy();
    void MDIActivate();
    void MDIMaximize();
    void MDIRestore();
    void ActivateFrame(int cmdShow = -1) override;
    void OnUpdateFrameTitle(BOOL addToTitle) override;
    // An MDI child has to be removed by a WM_MDIDESTROY message to the client, which keeps the
    // active child and the window menu up to date. Destroying the window directly would bypass
    // that.
    BOOL DestroyWindow() override;
    // The counterpart of the frame's override: unhandled messages of an MDI child belong in
    // DefMDIChildProc.
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL PreCreateWindow(CREATESTRUCTA& cs) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnMDIActivate(BOOL activate, CWnd* activateWnd, CWnd* deactivateWnd);
    afx_msg LRESULT OnMDIActivateMessage(WPARAM, LPARAM);
    afx_msg void OnDestroy();

    HMENU m_hMenuShared = nullptr;

    DECLARE_MESSAGE_MAP()
};

// The framework's file prompt: an open or save dialog titled with the given string, filtered by
// the templates' file types; true when the user chose a name.
AFX_API BOOL AFXAPI AfxPromptFileName(CStringA& name, UINT titleId, DWORD flags, BOOL open, CDocTemplate* tmpl);

#pragma GCC diagnostic pop
