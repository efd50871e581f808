// The framework's OLE data transfer: starting OLE for the program, keeping the program alive
// while outside objects use it, data sources for the clipboard and drags, the data object a
// receiver reads, and drop targets on windows.
#pragma once
#include <afxdisp.h>
#include <afxext.h>
#include <afxframe.h>
#include <afxwin.h>
#include <ole2.h>

#include <vector>

// The framework's windows and controls declare Create with parameters of their own, hiding
// the base class's virtual Create, as the framework does on Windows.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Woverloaded-virtual"

// Starts OLE on the program's thread; it is ended when the program ends. FALSE when OLE could
// not be started.
AFX_API BOOL AFXAPI AfxOleInit();
// Outside objects holding the program: while any lock is held the program keeps running. The
// last unlock of a program that the user does not control (one started to serve an object)
// closes its main window.
AFX_API void AFXAPI AfxOleLockApp();
AFX_API void AFXAPI AfxOleUnlockApp();
AFX_API BOOL AFXAPI AfxOleCanExitApp();
AFX_API void AFXAPI AfxOleSetUserCtrl(BOOL userCtrl);
AFX_API BOOL AFXAPI AfxOleGetUserCtrl();
AFX_API void AFXAPI AfxOleOnReleaseAllObjects();

// Data offered to the clipboard or to a drag: blocks handed over now (cached) or formats that
// are rendered only when a receiver asks for them (delayed). The object is reference counted:
// the clipboard or the drag that takes it deletes it when it lets go.
class AFX_API COleDataSource : public CCmdTarget {
    DECLARE_DYNAMIC(COleDataSource)
  public:
    COleDataSource();
    ~COleDataSource() override;

    // The data source owns the block from now on and hands out copies.
    void CacheGlobalData(CLIPFORMAT cf, HGLOBAL hGlobal, LPFORMATETC lpFormatEtc = nullptr);
    void DelayRenderData(CLIPFORMAT cf, LPFORMATETC lpFormatEtc = nullptr);
    void DelayRenderFileData(CLIPFORMAT cf, LPFORMATETC lpFormatEtc = nullptr);
    void Empty();

    // Puts the data source on the clipboard, which owns it from then on.
    void SetClipboard();
    // Renders every format of the framework's data source on the clipboard so that the data
    // stays after the program ends.
    static void PASCAL FlushClipboard();
    static COleDataSource* PASCAL GetClipboardOwner();

    // A modal drag of this data: the left button let go drops, Escape cancels. The result is
    // the effect the drop target chose (DROPEFFECT_NONE when cancelled).
    DROPEFFECT DoDragDrop(DWORD dwEffects = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK,
                          LPCRECT lpRectStartDrag = nullptr, IDropSource* pDropSource = nullptr);

    // The data object this source offers (a new reference).
    IDataObject* GetDataObject();
    DWORD InternalAddRef();
    DWORD InternalRelease();

    // Rendering of a delayed format. The default serves memory through OnRenderGlobalData and
    // streams (and memory, when that fails) through OnRenderFileData.
    virtual BOOL OnRenderData(LPFORMATETC lpFormatEtc, LPSTGMEDIUM lpStgMedium);
    // *phGlobal null: a new block is allocated; else the block given must be filled.
    virtual BOOL OnRenderGlobalData(LPFORMATETC lpFormatEtc, HGLOBAL* phGlobal);
    virtual BOOL OnRenderFileData(LPFORMATETC lpFormatEtc, CFile* pFile);
    // A receiver setting data: refused unless overridden.
    virtual BOOL OnSetData(LPFORMATETC lpFormatEtc, LPSTGMEDIUM lpStgMedium, BOOL bRelease);

  protected:
    // The last reference is gone: the source deletes itself.
    virtual void OnFinalRelease();

  private:
    struct Entry {
        FORMATETC fe;
        STGMEDIUM medium;  // TYMED_NULL for delayed formats
    };
    Entry* Find(const FORMATETC* fe, HRESULT* why);
    HRESULT GetData(FORMATETC* fe, STGMEDIUM* medium);
    HRESULT GetDataHere(FORMATETC* fe, STGMEDIUM* medium);
    HRESULT Enum(IEnumFORMATETC** out);

    struct XDataObject : IDataObject {
        COleDataSource* self = nullptr;
        COleDataSource* owner();
        STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
        STDMETHODIMP_(ULONG) AddRef() override;
        STDMETHODIMP_(ULONG) Release() override;
        STDMETHODIMP GetData(FORMATETC* fe, STGMEDIUM* medium) override;
        STDMETHODIMP GetDataHere(FORMATETC* fe, STGMEDIUM* medium) override;
        STDMETHODIMP QueryGetData(FORMATETC* fe) override;
        STDMETHODIMP GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) override;
        STDMETHODIMP SetData(FORMATETC* fe, STGMEDIUM* medium, BOOL release) override;
        STDMETHODIMP EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override;
        STDMETHODIMP DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override;
        STDMETHODIMP DUnadvise(DWORD) override;
        STDMETHODIMP EnumDAdvise(IEnumSTATDATA**) override;
    } m_xDataObject;
    friend struct XDataObject;

    std::vector<Entry> m_entries;
    DWORD m_dwRef = 1;
};

// The receiving side: a data object (the clipboard's or a drop's) read through the framework.
class AFX_API COleDataObject {
  public:
    COleDataObject();
    ~COleDataObject();
    COleDataObject(const COleDataObject&) = delete;
    COleDataObject& operator=(const COleDataObject&) = delete;

    void Attach(IDataObject* lpDataObject, BOOL bAutoRelease = TRUE);
    IDataObject* Detach();
    void Release();
    // The clipboard's data object; FALSE when there is none or OLE is not started.
    BOOL AttachClipboard();

    // Enumeration of the offered formats.
    void BeginEnumFormats();
    BOOL GetNextFormat(LPFORMATETC lpFormatEtc);

    BOOL IsDataAvailable(CLIPFORMAT cf, LPFORMATETC lpFormatEtc = nullptr);
    BOOL GetData(CLIPFORMAT cf, LPSTGMEDIUM lpStgMedium, LPFORMATETC lpFormatEtc = nullptr);
    // A memory block the caller owns and frees, or null.
    HGLOBAL GetGlobalData(CLIPFORMAT cf, LPFORMATETC lpFormatEtc = nullptr);
    // A file the caller deletes, positioned at the data's start, or null.
    CFile* GetFileData(CLIPFORMAT cf, LPFORMATETC lpFormatEtc = nullptr);

    IDataObject* m_lpDataObject = nullptr;
    IEnumFORMATETC* m_lpEnumerator = nullptr;
    BOOL m_bAutoRelease = TRUE;
};

// Makes a window a drop target: OLE drags over the window reach the virtual handlers below with
// the drag's data and the point in the window's client coordinates.
class AFX_API COleDropTarget : public CCmdTarget {
    DECLARE_DYNAMIC(COleDropTarget)
  public:
    COleDropTarget();
    ~COleDropTarget() override;  // revokes the registration

    BOOL Register(CWnd* pWnd);
    virtual void Revoke();

    // The defaults accept nothing.
    virtual DROPEFFECT OnDragEnter(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState, CPoint point);
    virtual DROPEFFECT OnDragOver(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState, CPoint point);
    virtual void OnDragLeave(CWnd* pWnd);
    virtual BOOL OnDrop(CWnd* pWnd, COleDataObject* pDataObject, DROPEFFECT dropEffect, CPoint point);
    // -1: let OnDrop handle it with the effect OnDragOver chose.
    virtual DROPEFFECT OnDropEx(CWnd* pWnd, COleDataObject* pDataObject, DROPEFFECT dropDefault,
                                DROPEFFECT dropList, CPoint point);

    HWND m_hWnd = nullptr;

  private:
    CPoint ClientPoint(POINTL pt) const;
    struct XDropTarget : IDropTarget {
        COleDropTarget* self = nullptr;
        COleDropTarget* owner();
        STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
        STDMETHODIMP_(ULONG) AddRef() override;
        STDMETHODIMP_(ULONG) Release() override;
        STDMETHODIMP DragEnter(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) override;
        STDMETHODIMP DragOver(DWORD keys, POINTL pt, DWORD* effect) override;
        STDMETHODIMP DragLeave() override;
        STDMETHODIMP Drop(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) override;
    } m_xDropTarget;
    friend struct XDropTarget;
    COleDataObject m_dataObject;  // the data of the drag in progress
    DROPEFFECT m_lastEffect = DROPEFFECT_NONE;
};

class COleServerDoc;
class ItemDataSource;

// The hatched border around an object edited in place. It lies under the in-place frame's view
// and takes the frame's edges; dragging one of its edges or corners asks the container for a
// new object rectangle.
class AFX_API COleResizeBar : public CControlBar {
    DECLARE_DYNAMIC(COleResizeBar)
  public:
    COleResizeBar();
    ~COleResizeBar() override;
    BOOL Create(CWnd* pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE, UINT nID = AFX_IDW_RESIZE_BAR);
    void OnUpdateCmdUI(CFrameWnd*, BOOL) override {}
    // The width of the border in pixels.
    static constexpr int kBorder = 4;

    afx_msg LRESULT OnSizeParent(WPARAM, LPARAM);
    afx_msg void OnPaint();
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg void OnCancelMode();

  private:
    UINT HitEdges(CPoint point) const;  // the edges under a client point (bit 0 left, 1 top, 2 right, 3 bottom)
    UINT m_nDragEdges = 0;
    CPoint m_ptStart;
    DECLARE_MESSAGE_MAP()
};

// The frame that holds a server document's view inside a container's window while the
// document is edited in place. Its control bars live on the container's frame (or document)
// window, in the border space the container grants.
class AFX_API COleIPFrameWnd : public CFrameWnd {
    DECLARE_DYNCREATE(COleIPFrameWnd)
  public:
    COleIPFrameWnd();
    ~COleIPFrameWnd() override;

    // Creates the frame's tool bars on the container's frame window and, when the container has
    // one, its document window (null otherwise). FALSE fails the activation.
    virtual BOOL OnCreateControlBars(CFrameWnd* pWndFrame, CFrameWnd* pWndDoc);
    // Places the frame so that its view covers the object's rectangle (in the container
    // window's client coordinates), the resize border around it.
    virtual void RepositionFrame(LPCRECT lpPosRect, LPCRECT lpClipRect);
    BOOL LoadFrame(UINT idResource, DWORD style = WS_CHILD | WS_CLIPSIBLINGS, CWnd* parent = nullptr,
                   CCreateContext* context = nullptr) override;
    void PostNcDestroy() override;

    afx_msg void OnDestroy();
    afx_msg LRESULT OnIdleUpdateCmdUI(WPARAM, LPARAM);

    // The container's frame and document windows as framework frames (the document window is
    // null in a single-document container).
    CFrameWnd* m_pMainFrame = nullptr;
    CFrameWnd* m_pDocFrame = nullptr;
    // The window the bars created by OnCreateControlBars send their commands to: this frame.
    void AdoptBars(CFrameWnd* site, const std::vector<CControlBar*>& before);
    std::vector<CControlBar*> m_bars;

  private:
    friend class COleServerDoc;
    COleServerDoc* m_pServerDoc = nullptr;
    BOOL m_bGoing = FALSE;  // destroyed from outside (its container's window went)
    BOOL m_bOwnMainFrame = FALSE;
    BOOL m_bOwnDocFrame = FALSE;
    DECLARE_MESSAGE_MAP()
};

// What a server document shows to its container: the embedded item draws the document and
// says how large it is.
class AFX_API COleServerItem : public CCmdTarget {
    DECLARE_DYNAMIC(COleServerItem)
  public:
    // With auto-delete the document deletes the item when the document goes.
    COleServerItem(COleServerDoc* pServerDoc, BOOL bAutoDelete);
    ~COleServerItem() override;

    COleServerDoc* GetDocument() const { return m_pDocument; }
    // An item that is not its document's embedded item stands for a link to part of it.
    BOOL IsLinkedItem() const;

    virtual BOOL OnDraw(CDC* pDC, CSize& rSize) = 0;
    // The document changed: by default the containers holding the item are told, so that
    // they fetch its picture again.
    virtual void OnUpdate(COleServerItem* pSender, LPARAM lHint, CObject* pHint, DVASPECT nDrawAspect);
    void NotifyChanged(DVASPECT nDrawAspect = DVASPECT_CONTENT);
    // The default knows no extent.
    virtual BOOL OnGetExtent(DVASPECT nDrawAspect, CSize& rSize);
    // The embedded item stores its whole document; a linked item stores nothing by default.
    void Serialize(CArchive& ar) override;
    // Drags the item as an embedded object: receivers get the document's storage in the
    // "Embed Source" format. The result is the effect the drop target chose.
    DROPEFFECT DoDragDrop(LPCRECT lpItemRect, CPoint ptOffset, BOOL bIncludeLink = FALSE,
                          DWORD dwEffects = DROPEFFECT_COPY | DROPEFFECT_MOVE, LPCRECT lpRectStartDrag = nullptr);

    BOOL m_bAutoDelete;

  private:
    friend class COleServerDoc;
    COleServerDoc* m_pDocument;
};

// A document that OLE containers can embed: it keeps its data in the container's storage
// (a stream named "Contents" holding what Serialize writes) and hands out its embedded item.
class AFX_API COleServerDoc : public CDocument {
    DECLARE_DYNAMIC(COleServerDoc)
  public:
    COleServerDoc();
    ~COleServerDoc() override;

    // The item that stands for the whole document, made on first use by OnGetEmbeddedItem.
    COleServerItem* GetEmbeddedItem();
    BOOL IsEmbedded() const { return m_bEmbedded; }
    void EnableCompoundFile(BOOL bEnable = TRUE) { m_bCompoundFile = bEnable; }
    void EnableAutomation() {}
    // Tells the document's items that it changed (all but the sender); each tells its
    // containers through OnUpdate.
    void UpdateAllItems(COleServerItem* pSender, LPARAM lHint = 0L, CObject* pHint = nullptr,
                        DVASPECT nDrawAspect = DVASPECT_CONTENT);
    // Tells the container that the document changed or was saved (nothing without one).
    void NotifyChanged();
    void NotifySaved();
    virtual void OnSetItemRects(LPCRECT lpPosRect, LPCRECT lpClipRect);
    virtual void OnDeactivateUI(BOOL bUndoable);
    // The embedded item while the document is active in place; null otherwise.
    COleServerItem* GetInPlaceActiveItem() { return m_pInPlaceFrame ? GetEmbeddedItem() : nullptr; }
    BOOL IsInPlaceActive() const { return m_pInPlaceFrame != nullptr; }
    COleIPFrameWnd* GetInPlaceFrame() const { return m_pInPlaceFrame; }

    // In-place activation inside the client site's window: the in-place frame from the
    // template's server resources, the menus merged into the container's, the tool bars on the
    // container's frame. FALSE (and nothing changed) when the site cannot hold the document in
    // place; the caller then opens it in a window of its own.
    virtual BOOL ActivateInPlace();
    // In-place deactivation: the in-place frame goes and the site is told.
    virtual void OnDeactivate();
    // Shows or hides the in-place frame's tool bars on one of the container's windows.
    virtual void OnShowControlBars(CFrameWnd* pFrameWnd, BOOL bShow);
    // The container's frame or document window changed its border: the tool bars are placed
    // again inside it and their space asked for anew.
    virtual void OnResizeBorder(LPCRECT lpRectBorder, LPOLEINPLACEUIWINDOW lpUIWindow, BOOL bFrame);
    virtual void OnFrameWindowActivate(BOOL bActivate);
    virtual void OnDocWindowActivate(BOOL bActivate);
    // Asks the container to give the object a new rectangle (in the container window's
    // client coordinates). FALSE when not active in place or the container refuses.
    BOOL RequestPositionChange(LPCRECT lpPosRect);

    // The document's OLE identity: the class it was created as and its storage interface
    // (a new reference).
    IPersistStorage* GetPersistStorage();
    DWORD InternalAddRef();
    DWORD InternalRelease();
    CLSID m_clsid{};

    // Shows or hides the document's window for its container: the first show opens a frame
    // through the document's template. FALSE when no frame could be made.
    virtual BOOL OnShowDocument(BOOL bShow);
    // The container closes the object: it is saved through the site first when asked to.
    virtual HRESULT OnClose(OLECLOSE dwCloseOption);
    void OnCloseDocument() override;
    void OnChangedViewList() override;

    // The presentation of the embedded item: what its OnDraw draws, recorded in a metafile
    // picture (MM_ANISOTROPIC, extent in HIMETRIC). Null when the item cannot draw.
    HGLOBAL GetMetafilePicture(DVASPECT aspect);

  protected:
    virtual COleServerItem* OnGetEmbeddedItem() = 0;
    void DeleteContents() override;
    IOleClientSite* m_lpClientSite = nullptr;

  private:
    friend class ItemDataSource;
    HRESULT Load(IStorage* storage);
    HRESULT Save(IStorage* storage);
    struct XPersistStorage : IPersistStorage {
        COleServerDoc* self = nullptr;
        STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
        STDMETHODIMP_(ULONG) AddRef() override;
        STDMETHODIMP_(ULONG) Release() override;
        STDMETHODIMP GetClassID(CLSID* pClassID) override;
        STDMETHODIMP IsDirty() override;
        STDMETHODIMP InitNew(IStorage* pStg) override;
        STDMETHODIMP Load(IStorage* pStg) override;
        STDMETHODIMP Save(IStorage* pStgSave, BOOL fSameAsLoad) override;
        STDMETHODIMP SaveCompleted(IStorage* pStgNew) override;
        STDMETHODIMP HandsOffStorage() override;
    } m_xPersistStorage;
    struct XOleObject : IOleObject {
        COleServerDoc* self = nullptr;
        STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
        STDMETHODIMP_(ULONG) AddRef() override;
        STDMETHODIMP_(ULONG) Release() override;
        STDMETHODIMP SetClientSite(IOleClientSite* pClientSite) override;
        STDMETHODIMP GetClientSite(IOleClientSite** ppClientSite) override;
        STDMETHODIMP SetHostNames(LPCOLESTR app, LPCOLESTR obj) override;
        STDMETHODIMP Close(DWORD dwSaveOption) override;
        STDMETHODIMP SetMoniker(DWORD which, IMoniker* pmk) override;
        STDMETHODIMP GetMoniker(DWORD assign, DWORD which, IMoniker** ppmk) override;
        STDMETHODIMP InitFromData(IDataObject* data, BOOL creation, DWORD reserved) override;
        STDMETHODIMP GetClipboardData(DWORD reserved, IDataObject** ppDataObject) override;
        STDMETHODIMP DoVerb(LONG iVerb, LPMSG lpmsg, IOleClientSite* site, LONG lindex, HWND parent,
                            LPCRECT rect) override;
        STDMETHODIMP EnumVerbs(IEnumOLEVERB** ppEnumOleVerb) override;
        STDMETHODIMP Update() override;
        STDMETHODIMP IsUpToDate() override;
        STDMETHODIMP GetUserClassID(CLSID* pClsid) override;
        STDMETHODIMP GetUserType(DWORD form, LPOLESTR* pszUserType) override;
        STDMETHODIMP SetExtent(DWORD aspect, SIZEL* psizel) override;
        STDMETHODIMP GetExtent(DWORD aspect, SIZEL* psizel) override;
        STDMETHODIMP Advise(IAdviseSink* sink, DWORD* connection) override;
        STDMETHODIMP Unadvise(DWORD connection) override;
        STDMETHODIMP EnumAdvise(IEnumSTATDATA** ppenumAdvise) override;
        STDMETHODIMP GetMiscStatus(DWORD aspect, DWORD* status) override;
        STDMETHODIMP SetColorScheme(LOGPALETTE* pal) override;
    } m_xOleObject;
    // The document's data: its storage in the "Embed Source" format.
    struct XDataObject : IDataObject {
        COleServerDoc* self = nullptr;
        STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
        STDMETHODIMP_(ULONG) AddRef() override;
        STDMETHODIMP_(ULONG) Release() override;
        STDMETHODIMP GetData(FORMATETC* fe, STGMEDIUM* medium) override;
        STDMETHODIMP GetDataHere(FORMATETC* fe, STGMEDIUM* medium) override;
        STDMETHODIMP QueryGetData(FORMATETC* fe) override;
        STDMETHODIMP GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) override;
        STDMETHODIMP SetData(FORMATETC* fe, STGMEDIUM* medium, BOOL release) override;
        STDMETHODIMP EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override;
        STDMETHODIMP DAdvise(FORMATETC* fe, DWORD advf, IAdviseSink* sink, DWORD* connection) override;
        STDMETHODIMP DUnadvise(DWORD connection) override;
        STDMETHODIMP EnumDAdvise(IEnumSTATDATA** out) override;
    } m_xDataObject;
    HRESULT QueryDocInterface(REFIID riid, void** ppv);
    // A new storage in memory holding the document, for a receiver of its data.
    HRESULT RenderEmbedSource(STGMEDIUM* medium);
    IOleAdviseHolder* m_lpOleAdviseHolder = nullptr;
    IDataAdviseHolder* m_lpDataAdviseHolder = nullptr;
    friend struct XPersistStorage;
    friend struct XOleObject;
    friend struct XDataObject;
    friend class COleServerItem;
    friend class COleTemplateServer;
    friend class COleIPFrameWnd;

    // In-place state.
    struct XOleInPlaceObject : IOleInPlaceObject {
        COleServerDoc* self = nullptr;
        STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
        STDMETHODIMP_(ULONG) AddRef() override;
        STDMETHODIMP_(ULONG) Release() override;
        STDMETHODIMP GetWindow(HWND* phwnd) override;
        STDMETHODIMP ContextSensitiveHelp(BOOL fEnterMode) override;
        STDMETHODIMP InPlaceDeactivate() override;
        STDMETHODIMP UIDeactivate() override;
        STDMETHODIMP SetObjectRects(LPCRECT lprcPosRect, LPCRECT lprcClipRect) override;
        STDMETHODIMP ReactivateAndUndo() override;
    } m_xOleInPlaceObject;
    struct XOleInPlaceActiveObject : IOleInPlaceActiveObject {
        COleServerDoc* self = nullptr;
        STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
        STDMETHODIMP_(ULONG) AddRef() override;
        STDMETHODIMP_(ULONG) Release() override;
        STDMETHODIMP GetWindow(HWND* phwnd) override;
        STDMETHODIMP ContextSensitiveHelp(BOOL fEnterMode) override;
        STDMETHODIMP TranslateAccelerator(LPMSG lpmsg) override;
        STDMETHODIMP OnFrameWindowActivate(BOOL fActivate) override;
        STDMETHODIMP OnDocWindowActivate(BOOL fActivate) override;
        STDMETHODIMP ResizeBorder(LPCRECT prcBorder, IOleInPlaceUIWindow* pUIWindow, BOOL fFrameWindow) override;
        STDMETHODIMP EnableModeless(BOOL fEnable) override;
    } m_xOleInPlaceActiveObject;
    friend struct XOleInPlaceObject;
    friend struct XOleInPlaceActiveObject;
    BOOL ActivateUI();
    void NegotiateBorder(IOleInPlaceUIWindow* window, CFrameWnd* site, LPCRECT border);
    void BuildSharedMenu();
    void DestroySharedMenu();
    COleIPFrameWnd* m_pInPlaceFrame = nullptr;
    IOleInPlaceSite* m_lpInPlaceSite = nullptr;
    IOleInPlaceFrame* m_lpFrame = nullptr;
    IOleInPlaceUIWindow* m_lpDocFrame = nullptr;
    BOOL m_bUIActive = FALSE;
    BOOL m_bDeactivating = FALSE;
    HMENU m_hSharedMenu = nullptr;
    HOLEMENU m_hOleMenu = nullptr;
    CWnd* m_pSavedMainWnd = nullptr;

    COleServerItem* m_pEmbeddedItem = nullptr;
    IStorage* m_lpRootStg = nullptr;
    BOOL m_bCompoundFile = FALSE;
    BOOL m_bClosed = FALSE;
    DWORD m_dwRef = 0;
};

enum OLE_APPTYPE { OAT_UNKNOWN = -1, OAT_INPLACE_SERVER = 0, OAT_SERVER = 1, OAT_CONTAINER = 2,
                   OAT_DISPATCH_OBJECT = 3, OAT_DOC_OBJECT_SERVER = 4, OAT_DOC_OBJECT_CONTAINER = 5 };

// Connects a document template to an OLE class: while registered, OLE's requests for an object
// of the class create a new embedded document through the template.
class AFX_API COleTemplateServer {
  public:
    COleTemplateServer();
    ~COleTemplateServer();  // withdraws the registration
    COleTemplateServer(const COleTemplateServer&) = delete;
    COleTemplateServer& operator=(const COleTemplateServer&) = delete;

    // Multiple instance: every object needs a process of its own (the class object serves one
    // request); otherwise one process serves all.
    void ConnectTemplate(REFCLSID clsid, CDocTemplate* pDocTemplate, BOOL bMultiInstance);
    BOOL Register();
    void Revoke();
    BOOL IsRegistered() const { return m_dwRegister != 0; }
    // Registers the class objects of every connected template.
    static BOOL PASCAL RegisterAll();
    static void PASCAL RevokeAll();
    // Writes the class's registry entries (program id, class name, local server path).
    void UpdateRegistry(OLE_APPTYPE nAppType = OAT_INPLACE_SERVER, LPCSTR* rglpszRegister = nullptr,
                        LPCSTR* rglpszOverwrite = nullptr);
    static void PASCAL UpdateRegistryAll();

    CLSID m_clsid{};
    CDocTemplate* m_pDocTemplate = nullptr;
    BOOL m_bMultiInstance = FALSE;

  private:
    struct XClassFactory : IClassFactory {
        COleTemplateServer* self = nullptr;
        STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
        STDMETHODIMP_(ULONG) AddRef() override;
        STDMETHODIMP_(ULONG) Release() override;
        STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
        STDMETHODIMP LockServer(BOOL lock) override;
    } m_xClassFactory;
    DWORD m_dwRegister = 0;
};

#pragma GCC diagnostic pop
