// The framework's OLE data transfer: starting OLE for the program, keeping the program alive
// while outside objects use it, data sources for the clipboard and drags, the data object a
// receiver reads, and drop targets on windows.
#pragma once
#include <afxdisp.h>
#include <afxframe.h>
#include <afxwin.h>
#include <ole2.h>

#include <vector>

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
    // Tells the container that the document changed or was saved (nothing without one).
    void NotifyChanged();
    void NotifySaved();
    virtual void OnSetItemRects(LPCRECT lpPosRect, LPCRECT lpClipRect);
    virtual void OnDeactivateUI(BOOL bUndoable);
    COleServerItem* GetInPlaceActiveItem() { return nullptr; }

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
