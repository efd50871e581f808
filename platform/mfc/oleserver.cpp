// Server documents kept in their container's storage, their embedded items, and the template
// server that lets OLE create documents of a class.
#include <afxole.h>

#include <algorithm>
#include <new>
#include <vector>

#include "zel/afx_app.h"

namespace {
// The list is made on first use, so a template server that is a global object finds it ready in
// its constructor, whatever the order in which the source files are initialised.
std::vector<COleTemplateServer*>& Servers() {
    static std::vector<COleTemplateServer*> servers;
    return servers;
}

// The one stream that holds the serialized document; Load and Save must agree on the name.
const OLECHAR kContents[] = u"Contents";

// The class a document's storage is written with: the one it was created with through OLE,
// else (a document opened from a file and dragged or copied) its template's server class.
CLSID StorageClass(const CLSID& own, CDocTemplate* tmpl) {
    // A document made through the class factory has its class set there. One with neither its own
    // class nor a matching template server keeps CLSID_NULL.
    if (!IsEqualCLSID(own, CLSID_NULL)) return own;
    for (COleTemplateServer* server : Servers())
        if (server->m_pDocTemplate == tmpl) return server->m_clsid;
    return own;
}
}  // namespace

// ---- COleServerItem ----------------------------------------------------------------------

IMPLEMENT_DYNAMIC(COleServerItem, CCmdTarget)

COleServerItem::COleServerItem(COleServerDoc* pServerDoc, BOOL bAutoDelete)
    : m_bAutoDelete(bAutoDelete), m_pDocument(pServerDoc) {}

// The document must not keep a pointer to a deleted item. When the document goes first, its
// destructor clears m_pDocument, and this does nothing.
COleServerItem::~COleServerItem() {
    if (m_pDocument && m_pDocument->m_pEmbeddedItem == this) m_pDocument->m_pEmbeddedItem = nullptr;
}

// An item counts as embedded only while its document names it as the embedded item. One without a
// document counts as linked, so a FALSE result also guarantees that m_pDocument is set.
BOOL COleServerItem::IsLinkedItem() const { return !m_pDocument || m_pDocument->m_pEmbeddedItem != this; }

// No size by default. Until a derived class gives one, GetExtent fails and GetMetafilePicture
// makes no picture.
BOOL COleServerItem::OnGetExtent(DVASPECT, CSize&) { return FALSE; }

// A change travels from UpdateAllItems to this method, on to NotifyChanged of the item and of the
// document, and from there to the containers' data advises.
void COleServerItem::OnUpdate(COleServerItem*, LPARAM, CObject*, DVASPECT nDrawAspect) { NotifyChanged(nDrawAspect); }

void COleServerItem::NotifyChanged(DVASPECT) {
    if (m_pDocument && !IsLinkedItem()) m_pDocument->NotifyChanged();
}

// The embedded item is the whole document, so its data is the document's. A linked item writes and
// reads nothing here.
void COleServerItem::Serialize(CArchive& ar) {
    if (!IsLinkedItem()) m_pDocument->Serialize(ar);
}

// The data of a dragged item: its document saved into a new storage in memory, made when a
// receiver asks for it.
class ItemDataSource : public COleDataSource {
  public:
    ItemDataSource(COleServerDoc* doc, CLIPFORMAT embedSource) : doc_(doc), embedSource_(embedSource) {}
    BOOL OnRenderData(LPFORMATETC fe, LPSTGMEDIUM medium) override {
        // FALSE leaves other formats and media to the caller. A storage that cannot be made is
        // thrown instead, so its status code is kept.
        if (fe->cfFormat != embedSource_ || !(fe->tymed & TYMED_ISTORAGE) || !doc_) return FALSE;
        HRESULT hr = doc_->RenderEmbedSource(medium);
        if (FAILED(hr)) AfxThrowOleException(hr);
        return TRUE;
    }

  private:
    COleServerDoc* doc_;
    CLIPFORMAT embedSource_;
};

namespace {
// Windows returns the same number each time the same name is registered, so the results can be
// compared with each other.
CLIPFORMAT EmbedSourceFormat() { return static_cast<CLIPFORMAT>(::RegisterClipboardFormatA("Embed Source")); }
}  // namespace

// Saves the document into a new storage in memory and hands it over in the medium. The medium is
// filled only after everything has succeeded, so a failure leaves nothing in it to release.
HRESULT COleServerDoc::RenderEmbedSource(STGMEDIUM* medium) {
    ILockBytes* bytes = nullptr;
    // TRUE ties the memory block to the lock bytes: it is freed with their last reference.
    HRESULT hr = ::CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes);
    if (FAILED(hr)) return hr;
    IStorage* storage = nullptr;
    hr = ::StgCreateDocfileOnILockBytes(bytes, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &storage);
    // The storage holds its own reference to the bytes, so this one can go whether or not the
    // storage was made.
    bytes->Release();
    if (FAILED(hr)) return hr;
    // Save writes only the contents. The class is written beside them, so a receiver knows which
    // server to start for the storage.
    hr = ::WriteClassStg(storage, StorageClass(m_clsid, GetDocTemplate()));
    if (SUCCEEDED(hr)) hr = Save(storage);
    if (SUCCEEDED(hr)) hr = storage->Commit(0);
    if (FAILED(hr)) {
        storage->Release();
        return hr;
    }
    medium->tymed = TYMED_ISTORAGE;
    medium->pstg = storage;
    // With no release object, ReleaseStgMedium releases the storage itself, so the reference made
    // here now belongs to the receiver.
    medium->pUnkForRelease = nullptr;
    return S_OK;
}

DROPEFFECT COleServerItem::DoDragDrop(LPCRECT, CPoint, BOOL, DWORD dwEffects, LPCRECT lpRectStartDrag) {
    if (!m_pDocument) return DROPEFFECT_NONE;
    CLIPFORMAT embedSource = EmbedSourceFormat();
    auto* source = new ItemDataSource(m_pDocument, embedSource);
    FORMATETC fe{embedSource, nullptr, DVASPECT_CONTENT, -1, TYMED_ISTORAGE};
    source->DelayRenderData(embedSource, &fe);
    // Links are not offered: a dragged item is always an embedding of the whole document.
    DROPEFFECT effect = source->DoDragDrop(dwEffects & ~DROPEFFECT_LINK, lpRectStartDrag);
    // Gives up the reference that came with creating the source; the source is not deleted
    // directly, because others may have counted references to it during the drag.
    source->InternalRelease();
    return effect;
}

// ---- COleServerDoc -----------------------------------------------------------------------

IMPLEMENT_DYNAMIC(COleServerDoc, CDocument)

COleServerDoc::COleServerDoc() {
    // Each interface object reaches the document through its self pointer, so all five must be set
    // before any interface is handed out.
    m_xPersistStorage.self = this;
    m_xOleObject.self = this;
    m_xDataObject.self = this;
    m_xOleInPlaceObject.self = this;
    m_xOleInPlaceActiveObject.self = this;
}

COleServerDoc::~COleServerDoc() {
    // Comes first, since leaving the in-place state still uses the template, the site and the
    // menus.
    OnDeactivate();
    if (m_pEmbeddedItem) {
        // Both pointers are cut before the delete, so the item's destructor does not reach into a
        // document that is being destroyed. An item that does not delete itself lives on without a
        // document.
        COleServerItem* item = m_pEmbeddedItem;
        m_pEmbeddedItem = nullptr;
        item->m_pDocument = nullptr;
        if (item->m_bAutoDelete) delete item;
    }
    if (m_lpRootStg) m_lpRootStg->Release();
    if (m_lpClientSite) m_lpClientSite->Release();
    if (m_lpOleAdviseHolder) m_lpOleAdviseHolder->Release();
    if (m_lpDataAdviseHolder) m_lpDataAdviseHolder->Release();
}

// The item is made when it is first needed and then kept. If OnGetEmbeddedItem gives null, the
// next call asks again.
COleServerItem* COleServerDoc::GetEmbeddedItem() {
    if (!m_pEmbeddedItem) m_pEmbeddedItem = OnGetEmbeddedItem();
    return m_pEmbeddedItem;
}

void COleServerDoc::UpdateAllItems(COleServerItem* pSender, LPARAM lHint, CObject* pHint, DVASPECT nDrawAspect) {
    // The sender is skipped because it made the change. With a null sender the embedded item is
    // told in each case.
    if (m_pEmbeddedItem && m_pEmbeddedItem != pSender) m_pEmbeddedItem->OnUpdate(pSender, lHint, pHint, nDrawAspect);
}

// Reaches the sinks registered through DAdvise. Without a holder nobody has asked, and nothing is
// sent.
void COleServerDoc::NotifyChanged() {
    if (m_lpDataAdviseHolder) m_lpDataAdviseHolder->SendOnDataChange(&m_xDataObject, 0, 0);
}
void COleServerDoc::NotifySaved() {
    if (m_lpOleAdviseHolder) m_lpOleAdviseHolder->SendOnSave();
}

// Shows or hides the document's own window, found through its first view. A document without a
// view has no frame: hiding then succeeds with nothing to do, and showing creates a frame from the
// template.
BOOL COleServerDoc::OnShowDocument(BOOL bShow) {
    POSITION pos = GetFirstViewPosition();
    CView* view = pos ? GetNextView(pos) : nullptr;
    CFrameWnd* frame = view ? static_cast<CFrameWnd*>(view->GetParentFrame()) : nullptr;
    if (!bShow) {
        if (frame) frame->ShowWindow(SW_HIDE);
        return TRUE;
    }
    if (!frame) {
        if (!m_pDocTemplate) return FALSE;
        frame = m_pDocTemplate->CreateNewFrame(this, nullptr);
        if (!frame) return FALSE;
        m_pDocTemplate->InitialUpdateFrame(frame, this, TRUE);
        return TRUE;
    }
    frame->ShowWindow(SW_SHOW);
    frame->ActivateFrame();
    return TRUE;
}

// Ends the in-place state, saves as the option asks, hides the window and tells the advise sinks.
// The document is not deleted here; that waits for the last reference. If the save fails or is
// cancelled, the method returns before the hiding and the notice.
HRESULT COleServerDoc::OnClose(OLECLOSE dwCloseOption) {
    OnDeactivate();
    if (dwCloseOption != OLECLOSE_NOSAVE && IsModified()) {
        // The user is asked only for this option. Otherwise the container does the saving:
        // SaveObject comes back through the document's IPersistStorage.
        if (dwCloseOption == OLECLOSE_PROMPTSAVE) {
            if (!SaveModified()) return OLE_E_PROMPTSAVECANCELLED;
        } else if (m_lpClientSite) {
            HRESULT hr = m_lpClientSite->SaveObject();
            if (FAILED(hr)) return hr;
        }
    }
    OnShowDocument(FALSE);
    if (m_lpOleAdviseHolder) m_lpOleAdviseHolder->SendOnClose();
    return S_OK;
}

void COleServerDoc::OnCloseDocument() {
    // Containers still holding the object learn that it is closed.
    if (m_bEmbedded && !m_bClosed && m_lpOleAdviseHolder) m_lpOleAdviseHolder->SendOnClose();
    // An embedded document can pass here twice, once when its window is closed and again at the
    // container's last release. The flag keeps the close notice from being sent the second time.
    m_bClosed = TRUE;
    OnDeactivate();
    if (m_dwRef > 0) {
        // The user closed the document's window while a container still holds the object: the
        // windows go, the object stays until the container's last release deletes it, so the
        // container never calls into a deleted document.
        BOOL autoDelete = m_bAutoDelete;
        m_bAutoDelete = FALSE;
        CDocument::OnCloseDocument();
        // Restored for the last release, whose call here finds m_dwRef at 0 and lets the document
        // delete itself.
        m_bAutoDelete = autoDelete;
        return;
    }
    CDocument::OnCloseDocument();
}
void COleServerDoc::DeleteContents() { CDocument::DeleteContents(); }

// The returned pointer is already counted; the caller must release it.
IPersistStorage* COleServerDoc::GetPersistStorage() {
    InternalAddRef();
    return &m_xPersistStorage;
}

// One count serves all interfaces of the document, so it lives until the last of them is released.
DWORD COleServerDoc::InternalAddRef() { return ++m_dwRef; }

DWORD COleServerDoc::InternalRelease() {
    // A release too many is ignored; the unsigned count would otherwise wrap to a huge value.
    if (m_dwRef == 0) return 0;
    DWORD left = --m_dwRef;
    // The container let go of an embedded document: it closes (and deletes itself when it
    // deletes itself on closing). A document that the user opened stays.
    if (left == 0 && m_bEmbedded) OnCloseDocument();
    // The count was copied to a local because the document may already be deleted at this point.
    return left;
}

// Copies the whole stream into memory and reads the document from there. If the stream cannot be
// opened, the present contents stay as they are.
HRESULT COleServerDoc::Load(IStorage* storage) {
    IStream* stream = nullptr;
    HRESULT hr = storage->OpenStream(kContents, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream);
    if (FAILED(hr)) return hr;
    try {
        CMemFile file;
        BYTE buffer[4096];
        for (;;) {
            ULONG got = 0;
            hr = stream->Read(buffer, sizeof buffer, &got);
            // Thrown, not returned, so that one handler below releases the stream; the code comes
            // back out of the exception as the result.
            if (FAILED(hr)) AfxThrowOleException(hr);
            if (got == 0) break;
            file.Write(buffer, got);
        }
        stream->Release();
        // Null tells the handler that the stream has already been released, should Serialize
        // throw.
        stream = nullptr;
        file.SeekToBegin();
        // The old contents go only when the stream has been read to its end, and before Serialize
        // fills the document again.
        DeleteContents();
        CArchive ar(&file, CArchive::load);
        ar.m_pDocument = this;
        Serialize(ar);
        ar.Close();
    } catch (CException* e) {
        if (stream) stream->Release();
        // What was read so far is no document: the contents go.
        DeleteContents();
        hr = zel::afx::TakeOleException(e);
        return FAILED(hr) ? hr : E_FAIL;
    }
    // A freshly loaded document equals its storage, whatever the loading did to the flag.
    SetModifiedFlag(FALSE);
    return S_OK;
}

// Serializes into memory first and touches the storage afterwards, so an exception from Serialize
// leaves the stored contents as they were. Neither the class nor a commit belongs to it:
// RenderEmbedSource does both around this call, GetDataHere writes the class.
HRESULT COleServerDoc::Save(IStorage* storage) {
    std::vector<BYTE> bytes;
    try {
        CMemFile file;
        CArchive ar(&file, CArchive::store);
        ar.m_pDocument = this;
        Serialize(ar);
        // Closing flushes the archive's buffer into the file; the length taken before that could
        // be too short.
        ar.Close();
        bytes.resize(file.GetLength());
        file.SeekToBegin();
        if (!bytes.empty()) file.Read(bytes.data(), static_cast<UINT>(bytes.size()));
    } catch (CException* e) {
        HRESULT hr = zel::afx::TakeOleException(e);
        return FAILED(hr) ? hr : E_FAIL;
    }
    IStream* stream = nullptr;
    HRESULT hr = storage->CreateStream(kContents, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                                       &stream);
    if (FAILED(hr)) return hr;
    ULONG written = 0;
    // An empty document skips the write, since an empty vector may have no data pointer. Both
    // written and the size are then 0, and the check below passes.
    hr = bytes.empty() ? S_OK : stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
    // A stream can report success and still take fewer bytes than asked, so the count decides:
    // 3000 written out of 4096 is a full medium, not a saved document.
    if (SUCCEEDED(hr) && written != bytes.size()) hr = STG_E_MEDIUMFULL;
    if (SUCCEEDED(hr)) {
        ULARGE_INTEGER size;
        size.QuadPart = bytes.size();
        hr = stream->SetSize(size);  // an older, longer content must not leave a tail
    }
    stream->Release();
    return hr;
}

// The one place that maps an interface id to an interface object. IUnknown is answered with the
// same pointer each time, as COM requires for comparing identities, and each pointer given out
// adds a reference.
HRESULT COleServerDoc::QueryDocInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPersist) || IsEqualIID(riid, IID_IPersistStorage)) {
        *ppv = static_cast<IPersistStorage*>(&m_xPersistStorage);
    } else if (IsEqualIID(riid, IID_IOleObject)) {
        *ppv = static_cast<IOleObject*>(&m_xOleObject);
    } else if (IsEqualIID(riid, IID_IDataObject)) {
        *ppv = static_cast<IDataObject*>(&m_xDataObject);
    } else if (IsEqualIID(riid, IID_IOleInPlaceObject) || IsEqualIID(riid, IID_IOleWindow)) {
        *ppv = static_cast<IOleInPlaceObject*>(&m_xOleInPlaceObject);
    } else if (IsEqualIID(riid, IID_IOleInPlaceActiveObject)) {
        *ppv = static_cast<IOleInPlaceActiveObject*>(&m_xOleInPlaceActiveObject);
    } else {
        *ppv = nullptr;
        // The pointer has been set to null, as COM asks of a failed query, and no reference is
        // counted.
        return E_NOINTERFACE;
    }
    InternalAddRef();
    return S_OK;
}

STDMETHODIMP COleServerDoc::XPersistStorage::QueryInterface(REFIID riid, void** ppv) {
    return self->QueryDocInterface(riid, ppv);
}
STDMETHODIMP_(ULONG) COleServerDoc::XPersistStorage::AddRef() { return self->InternalAddRef(); }
STDMETHODIMP_(ULONG) COleServerDoc::XPersistStorage::Release() { return self->InternalRelease(); }

STDMETHODIMP COleServerDoc::XPersistStorage::GetClassID(CLSID* pClassID) {
    if (!pClassID) return E_POINTER;
    *pClassID = self->m_clsid;
    return S_OK;
}

STDMETHODIMP COleServerDoc::XPersistStorage::IsDirty() {
    try {
        return self->IsModified() ? S_OK : S_FALSE;
    } catch (CException* e) {
        e->Delete();
        return S_OK;  // unknown: saving is the safe answer
    }
}

// Gives a new document its storage. Nothing is written yet. From here on the document counts as
// embedded, so the container's last release closes it.
STDMETHODIMP COleServerDoc::XPersistStorage::InitNew(IStorage* pStg) {
    if (!pStg) return E_POINTER;
    // A document takes its first storage once, by InitNew or by Load; later changes go through
    // HandsOffStorage and SaveCompleted.
    if (self->m_lpRootStg) return CO_E_ALREADYINITIALIZED;
    pStg->AddRef();
    self->m_lpRootStg = pStg;
    self->m_bEmbedded = TRUE;
    return S_OK;
}

STDMETHODIMP COleServerDoc::XPersistStorage::Load(IStorage* pStg) {
    if (!pStg) return E_POINTER;
    if (self->m_lpRootStg) return CO_E_ALREADYINITIALIZED;
    HRESULT hr = self->Load(pStg);
    if (FAILED(hr)) return hr;
    // The storage is kept only after a successful load, so after a failure the container may call
    // Load or InitNew again.
    pStg->AddRef();
    self->m_lpRootStg = pStg;
    self->m_bEmbedded = TRUE;
    return S_OK;
}

STDMETHODIMP COleServerDoc::XPersistStorage::Save(IStorage* pStgSave, BOOL fSameAsLoad) {
    // A null storage is accepted with fSameAsLoad and then means the one the document already
    // holds. After HandsOffStorage there is none, and the call fails. The modified flag is left
    // alone until SaveCompleted.
    IStorage* target = pStgSave ? pStgSave : (fSameAsLoad ? self->m_lpRootStg : nullptr);
    if (!target) return E_POINTER;
    return self->Save(target);
}

STDMETHODIMP COleServerDoc::XPersistStorage::SaveCompleted(IStorage* pStgNew) {
    if (pStgNew) {
        // The new storage is counted before the old one is released, because both may be the same
        // object. A null argument keeps the current storage.
        pStgNew->AddRef();
        if (self->m_lpRootStg) self->m_lpRootStg->Release();
        self->m_lpRootStg = pStgNew;
    }
    self->SetModifiedFlag(FALSE);
    self->NotifySaved();
    return S_OK;
}

// The container needs the storage free, for instance to rename it. The document holds none until
// SaveCompleted brings one.
STDMETHODIMP COleServerDoc::XPersistStorage::HandsOffStorage() {
    if (self->m_lpRootStg) {
        self->m_lpRootStg->Release();
        self->m_lpRootStg = nullptr;
    }
    return S_OK;
}

// The document as an OLE object. Framework code runs inside calls from the container: its
// exceptions become the call's failure.
#define DOC_TRY try {
// A caught exception whose code is not a failure still gives E_FAIL, so a call that was broken off
// cannot look successful.
#define DOC_CATCH                                  \
    }                                              \
    catch (CException * e) {                       \
        HRESULT hr = zel::afx::TakeOleException(e); \
        return FAILED(hr) ? hr : E_FAIL;           \
    }

STDMETHODIMP COleServerDoc::XOleObject::QueryInterface(REFIID riid, void** ppv) {
    return self->QueryDocInterface(riid, ppv);
}
STDMETHODIMP_(ULONG) COleServerDoc::XOleObject::AddRef() { return self->InternalAddRef(); }
STDMETHODIMP_(ULONG) COleServerDoc::XOleObject::Release() { return self->InternalRelease(); }

STDMETHODIMP COleServerDoc::XOleObject::SetClientSite(IOleClientSite* pClientSite) {
    // Counted before the old site is released, which keeps a site alive that is set a second time.
    // Null is allowed and just lets go of the current one.
    if (pClientSite) pClientSite->AddRef();
    if (self->m_lpClientSite) self->m_lpClientSite->Release();
    self->m_lpClientSite = pClientSite;
    return S_OK;
}
STDMETHODIMP COleServerDoc::XOleObject::GetClientSite(IOleClientSite** ppClientSite) {
    if (!ppClientSite) return E_POINTER;
    *ppClientSite = self->m_lpClientSite;
    // The caller gets a reference of its own and must release it.
    if (*ppClientSite) (*ppClientSite)->AddRef();
    return S_OK;
}
STDMETHODIMP COleServerDoc::XOleObject::SetHostNames(LPCOLESTR, LPCOLESTR) { return S_OK; }
STDMETHODIMP COleServerDoc::XOleObject::Close(DWORD dwSaveOption) {
    // The options run from 0 to OLECLOSE_PROMPTSAVE, so a value that passes is one that OnClose
    // knows.
    if (dwSaveOption > OLECLOSE_PROMPTSAVE) return E_INVALIDARG;
    DOC_TRY
    return self->OnClose(static_cast<OLECLOSE>(dwSaveOption));
    DOC_CATCH
}
STDMETHODIMP COleServerDoc::XOleObject::SetMoniker(DWORD, IMoniker*) { return S_OK; }
STDMETHODIMP COleServerDoc::XOleObject::GetMoniker(DWORD, DWORD, IMoniker** ppmk) {
    // The out pointer is cleared although the call fails, so a caller that releases it without
    // looking at the result does no harm.
    if (ppmk) *ppmk = nullptr;
    return E_NOTIMPL;
}
STDMETHODIMP COleServerDoc::XOleObject::InitFromData(IDataObject*, BOOL, DWORD) { return E_NOTIMPL; }
STDMETHODIMP COleServerDoc::XOleObject::GetClipboardData(DWORD, IDataObject** ppDataObject) {
    if (ppDataObject) *ppDataObject = nullptr;
    return E_NOTIMPL;
}
// Chooses between editing in place and a window of the document's own. The showing verbs try in
// place first and fall back to a window; OLEIVERB_OPEN goes straight to the window.
STDMETHODIMP COleServerDoc::XOleObject::DoVerb(LONG iVerb, LPMSG, IOleClientSite* site, LONG, HWND, LPCRECT) {
    // A site passed with the verb serves a document that has none; one that was set before is not
    // replaced.
    if (site && !self->m_lpClientSite) SetClientSite(site);
    DOC_TRY
    switch (iVerb) {
        case OLEIVERB_HIDE:
            self->OnShowDocument(FALSE);
            if (self->m_lpClientSite) self->m_lpClientSite->OnShowWindow(FALSE);
            return S_OK;
        case OLEIVERB_DISCARDUNDOSTATE:
            return S_OK;
        case OLEIVERB_INPLACEACTIVATE:
        case OLEIVERB_UIACTIVATE:
        case OLEIVERB_PRIMARY:
        case OLEIVERB_SHOW: {
            // Edited in place when the site can hold the document: in-place activation alone
            // leaves the user interface to a later verb.
            bool ui = iVerb != OLEIVERB_INPLACEACTIVATE;
            // Already in place: the verb can only add the user interface. Activating again would
            // ask the site a second time.
            if (self->m_pInPlaceFrame) {
                if (ui && !self->ActivateUI()) return E_FAIL;
                return S_OK;
            }
            if (self->ActivateInPlace()) {
                if (self->m_lpClientSite) self->m_lpClientSite->ShowObject();
                // If the user interface cannot come up the verb fails, but the document stays in
                // place and a later verb can try again.
                if (ui && !self->ActivateUI()) return E_FAIL;
                return S_OK;
            }
            // Otherwise the document opens in a window of its own, as for every showing verb.
        }
            [[fallthrough]];
        case OLEIVERB_OPEN:
            // The document opens in a window of its own.
            self->OnDeactivate();
            // The site is asked to make the object visible before the window opens. OnShowWindow
            // follows only when the window is really there, so the container does not mark an
            // object as open that is not.
            if (self->m_lpClientSite) self->m_lpClientSite->ShowObject();
            if (!self->OnShowDocument(TRUE)) return E_FAIL;
            if (self->m_lpClientSite) self->m_lpClientSite->OnShowWindow(TRUE);
            return S_OK;
        default:
            // Negative numbers are reserved for verbs that OLE defines, positive ones belong to
            // the object. OLEIVERB_PROPERTIES, -7, therefore gives E_NOTIMPL, and verb 1 gives
            // OLEOBJ_E_INVALIDVERB.
            return iVerb < 0 ? E_NOTIMPL : OLEOBJ_E_INVALIDVERB;
    }
    DOC_CATCH
}
// The verbs come from the class's entries in the registry, not from the document.
STDMETHODIMP COleServerDoc::XOleObject::EnumVerbs(IEnumOLEVERB** ppEnumOleVerb) {
    return ::OleRegEnumVerbs(self->m_clsid, ppEnumOleVerb);
}
STDMETHODIMP COleServerDoc::XOleObject::Update() { return S_OK; }
STDMETHODIMP COleServerDoc::XOleObject::IsUpToDate() { return S_OK; }
STDMETHODIMP COleServerDoc::XOleObject::GetUserClassID(CLSID* pClsid) {
    if (!pClsid) return E_POINTER;
    *pClsid = self->m_clsid;
    return S_OK;
}
STDMETHODIMP COleServerDoc::XOleObject::GetUserType(DWORD form, LPOLESTR* pszUserType) {
    return ::OleRegGetUserType(self->m_clsid, form, pszUserType);
}
// The size is the item's to decide; a container cannot set it.
STDMETHODIMP COleServerDoc::XOleObject::SetExtent(DWORD, SIZEL*) { return E_FAIL; }
STDMETHODIMP COleServerDoc::XOleObject::GetExtent(DWORD aspect, SIZEL* psizel) {
    if (!psizel) return E_POINTER;
    DOC_TRY
    COleServerItem* item = self->GetEmbeddedItem();
    CSize size;
    // The item's size is passed on unchanged. IOleObject counts extents in hundredths of a
    // millimetre, so OnGetExtent must answer in that unit: 10 cm wide is 10000.
    if (!item || !item->OnGetExtent(static_cast<DVASPECT>(aspect), size)) return E_FAIL;
    psizel->cx = size.cx;
    psizel->cy = size.cy;
    return S_OK;
    DOC_CATCH
}
STDMETHODIMP COleServerDoc::XOleObject::Advise(IAdviseSink* sink, DWORD* connection) {
    if (!connection) return E_POINTER;
    *connection = 0;
    // The holder is made for the first sink and serves all later ones; the destructor releases it.
    if (!self->m_lpOleAdviseHolder) {
        HRESULT hr = ::CreateOleAdviseHolder(&self->m_lpOleAdviseHolder);
        if (FAILED(hr)) return hr;
    }
    return self->m_lpOleAdviseHolder->Advise(sink, connection);
}
STDMETHODIMP COleServerDoc::XOleObject::Unadvise(DWORD connection) {
    if (!self->m_lpOleAdviseHolder) return OLE_E_NOCONNECTION;
    return self->m_lpOleAdviseHolder->Unadvise(connection);
}
STDMETHODIMP COleServerDoc::XOleObject::EnumAdvise(IEnumSTATDATA** ppenumAdvise) {
    if (!ppenumAdvise) return E_POINTER;
    *ppenumAdvise = nullptr;
    // No holder means that no sink was ever registered: success with a null enumerator.
    if (!self->m_lpOleAdviseHolder) return S_OK;
    return self->m_lpOleAdviseHolder->EnumAdvise(ppenumAdvise);
}
STDMETHODIMP COleServerDoc::XOleObject::GetMiscStatus(DWORD, DWORD* status) {
    if (!status) return E_POINTER;
    *status = 0;
    return S_OK;
}
STDMETHODIMP COleServerDoc::XOleObject::SetColorScheme(LOGPALETTE*) { return E_NOTIMPL; }

STDMETHODIMP COleServerDoc::XDataObject::QueryInterface(REFIID riid, void** ppv) {
    return self->QueryDocInterface(riid, ppv);
}
STDMETHODIMP_(ULONG) COleServerDoc::XDataObject::AddRef() { return self->InternalAddRef(); }
STDMETHODIMP_(ULONG) COleServerDoc::XDataObject::Release() { return self->InternalRelease(); }
// Decides what GetData and GetDataHere accept, so a new format must be added here as well as in
// EnumFormatEtc. Content is the only aspect offered.
STDMETHODIMP COleServerDoc::XDataObject::QueryGetData(FORMATETC* fe) {
    if (!fe) return E_INVALIDARG;
    if (fe->dwAspect != DVASPECT_CONTENT) return DV_E_FORMATETC;
    // The document's storage, and its item's picture.
    if (fe->cfFormat == CF_METAFILEPICT) return (fe->tymed & TYMED_MFPICT) ? S_OK : DV_E_TYMED;
    if (fe->cfFormat != EmbedSourceFormat()) return DV_E_FORMATETC;
    // tymed is a set of bits: a caller that accepts a storage among other media passes.
    return (fe->tymed & TYMED_ISTORAGE) ? S_OK : DV_E_TYMED;
}
STDMETHODIMP COleServerDoc::XDataObject::GetData(FORMATETC* fe, STGMEDIUM* medium) {
    if (!medium) return E_INVALIDARG;
    // A null format is turned away by this call too, so fe can be used freely below it.
    HRESULT hr = QueryGetData(fe);
    if (hr != S_OK) return hr;
    *medium = STGMEDIUM{};
    DOC_TRY
    if (fe->cfFormat == CF_METAFILEPICT) {
        HGLOBAL picture = self->GetMetafilePicture(static_cast<DVASPECT>(fe->dwAspect));
        // The item gave no size, drew nothing or the picture could not be made. The medium was
        // cleared and stays empty.
        if (!picture) return E_FAIL;
        medium->tymed = TYMED_MFPICT;
        medium->hMetaFilePict = picture;
        return S_OK;
    }
    return self->RenderEmbedSource(medium);
    DOC_CATCH
}
STDMETHODIMP COleServerDoc::XDataObject::GetDataHere(FORMATETC* fe, STGMEDIUM* medium) {
    if (!medium) return E_INVALIDARG;
    HRESULT hr = QueryGetData(fe);
    if (hr != S_OK) return hr;
    // Only the storage format can be written into something the caller supplies; the picture
    // passes QueryGetData but is refused here.
    if (fe->cfFormat != EmbedSourceFormat() || medium->tymed != TYMED_ISTORAGE || !medium->pstg) return DV_E_TYMED;
    DOC_TRY
    hr = ::WriteClassStg(medium->pstg, StorageClass(self->m_clsid, self->GetDocTemplate()));
    return SUCCEEDED(hr) ? self->Save(medium->pstg) : hr;
    DOC_CATCH
}
// Lets the embedded item draw into a metafile in memory and packs that into a METAFILEPICT block.
// Returns null on failure, with the handles made so far freed.
HGLOBAL COleServerDoc::GetMetafilePicture(DVASPECT aspect) {
    COleServerItem* item = GetEmbeddedItem();
    CSize size;
    if (!item || !item->OnGetExtent(aspect, size)) return nullptr;
    HDC meta = ::CreateMetaFileA(nullptr);
    if (!meta) return nullptr;
    BOOL drawn = FALSE;
    {
        // The item draws on the metafile alone: measurements use the screen's resolution.
        CDC dc;
        dc.Attach(meta);
        dc.m_hAttribDC = nullptr;
        try {
            drawn = item->OnDraw(&dc, size);
        } catch (...) {
            // The metafile's context must be out of the CDC before the CDC is destroyed, since
            // closing the metafile is what ends that context. The half-drawn metafile is then
            // deleted and the exception goes on to the caller.
            dc.Detach();
            ::DeleteMetaFile(::CloseMetaFile(meta));
            throw;
        }
        dc.Detach();
    }
    HMETAFILE hmf = ::CloseMetaFile(meta);
    if (!hmf) return nullptr;
    // The metafile was closed first, as that is the way to get a handle to delete. If nothing was
    // drawn no block is made, and the branch below frees the metafile.
    HGLOBAL block = drawn ? ::GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, sizeof(METAFILEPICT)) : nullptr;
    auto* pict = block ? static_cast<METAFILEPICT*>(::GlobalLock(block)) : nullptr;
    if (!pict) {
        if (block) ::GlobalFree(block);
        ::DeleteMetaFile(hmf);
        return nullptr;
    }
    // In this mode the picture scales freely to the receiver's rectangle, and the extents only
    // suggest a size.
    pict->mm = MM_ANISOTROPIC;
    pict->xExt = size.cx;
    pict->yExt = size.cy;
    pict->hMF = hmf;
    ::GlobalUnlock(block);
    // The block and the metafile in it now belong to the caller; ReleaseStgMedium frees both for
    // TYMED_MFPICT.
    return block;
}

STDMETHODIMP COleServerDoc::XDataObject::GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) {
    if (!out) return E_INVALIDARG;
    // The picture and the storage do not depend on a target device, so the canonical format has
    // none and is otherwise the same as the one asked about.
    out->ptd = nullptr;
    return DATA_S_SAMEFORMATETC;
}
STDMETHODIMP COleServerDoc::XDataObject::SetData(FORMATETC*, STGMEDIUM*, BOOL) { return E_NOTIMPL; }
STDMETHODIMP COleServerDoc::XDataObject::EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (direction != DATADIR_GET) return E_NOTIMPL;
    // The formats as a data source offering the same data lists them.
    DOC_TRY
    COleDataSource* list = new COleDataSource;
    FORMATETC fe{EmbedSourceFormat(), nullptr, DVASPECT_CONTENT, -1, TYMED_ISTORAGE};
    list->DelayRenderData(fe.cfFormat, &fe);
    FORMATETC picture{CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT};
    list->DelayRenderData(picture.cfFormat, &picture);
    IDataObject* data = list->GetDataObject();
    HRESULT hr = data->EnumFormatEtc(DATADIR_GET, out);
    data->Release();
    list->InternalRelease();
    return hr;
    DOC_CATCH
}
STDMETHODIMP COleServerDoc::XDataObject::DAdvise(FORMATETC* fe, DWORD advf, IAdviseSink* sink, DWORD* connection) {
    if (!connection) return E_POINTER;
    *connection = 0;
    if (!self->m_lpDataAdviseHolder) {
        HRESULT hr = ::CreateDataAdviseHolder(&self->m_lpDataAdviseHolder);
        if (FAILED(hr)) return hr;
    }
    // The document's data object is passed along because the holder may have to fetch data from it
    // for the new sink.
    return self->m_lpDataAdviseHolder->Advise(this, fe, advf, sink, connection);
}
STDMETHODIMP COleServerDoc::XDataObject::DUnadvise(DWORD connection) {
    if (!self->m_lpDataAdviseHolder) return OLE_E_NOCONNECTION;
    return self->m_lpDataAdviseHolder->Unadvise(connection);
}
STDMETHODIMP COleServerDoc::XDataObject::EnumDAdvise(IEnumSTATDATA** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!self->m_lpDataAdviseHolder) return S_OK;
    return self->m_lpDataAdviseHolder->EnumAdvise(out);
}

// ---- COleTemplateServer ------------------------------------------------------------------

COleTemplateServer::COleTemplateServer() {
    m_xClassFactory.self = this;
    // Being in this list is what lets RegisterAll, RevokeAll, UpdateRegistryAll and StorageClass
    // find the server.
    Servers().push_back(this);
}

COleTemplateServer::~COleTemplateServer() {
    // OLE holds a pointer to the class factory inside this object, so the registration must end
    // before the object does.
    Revoke();
    auto& all = Servers();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

// Only stores the connection. It must come before Register, which fails without a template.
void COleTemplateServer::ConnectTemplate(REFCLSID clsid, CDocTemplate* pDocTemplate, BOOL bMultiInstance) {
    m_clsid = clsid;
    m_pDocTemplate = pDocTemplate;
    m_bMultiInstance = bMultiInstance;
}

BOOL COleTemplateServer::Register() {
    // A cookie that is not 0 marks a registered class, so a second call does not register it
    // twice.
    if (m_dwRegister) return TRUE;
    if (!m_pDocTemplate) return FALSE;
    // A single-use class object serves one creation, so OLE starts another process for the next
    // document. Otherwise one running process makes them all.
    DWORD flags = m_bMultiInstance ? REGCLS_SINGLEUSE : REGCLS_MULTIPLEUSE;
    DWORD cookie = 0;
    if (FAILED(::CoRegisterClassObject(m_clsid, &m_xClassFactory, CLSCTX_LOCAL_SERVER, flags, &cookie))) return FALSE;
    m_dwRegister = cookie;
    return TRUE;
}

void COleTemplateServer::Revoke() {
    if (!m_dwRegister) return;
    ::CoRevokeClassObject(m_dwRegister);
    m_dwRegister = 0;
}

BOOL COleTemplateServer::RegisterAll() {
    BOOL all = TRUE;
    // A failure does not stop the loop: the other servers are still registered, and the result
    // tells that one failed. A server without a template is passed over and does not count as a
    // failure.
    for (auto* s : Servers())
        if (s->m_pDocTemplate && !s->Register()) all = FALSE;
    return all;
}

void COleTemplateServer::RevokeAll() {
    for (auto* s : Servers()) s->Revoke();
}

// Writes the keys by which OLE finds the class and starts this program for it. The work needs a
// ProgID in the template's document string; without one nothing is written.
void COleTemplateServer::UpdateRegistry(OLE_APPTYPE, LPCSTR*, LPCSTR*) {
    if (!m_pDocTemplate) return;
    CStringA progId, typeName;
    if (!m_pDocTemplate->GetDocString(progId, CDocTemplate::regFileTypeId) || progId.IsEmpty()) return;
    // Without a readable type name the ProgID stands in for it.
    if (!m_pDocTemplate->GetDocString(typeName, CDocTemplate::regFileTypeName)) typeName = progId;
    // A class id in braces is 38 characters long, 39 with its terminator, so it fits.
    OLECHAR wide[40];
    if (!::StringFromGUID2(m_clsid, wide, 40)) return;
    CStringA clsid(CStringW(reinterpret_cast<LPCWSTR>(wide)));
    char path[MAX_PATH];
    DWORD n = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A length equal to the buffer size means that the path was cut off; a broken path must not be
    // registered as the server.
    if (n == 0 || n >= MAX_PATH) return;
    // RegSetValue sets the default value of a key and creates the key if needed. The ProgID leads
    // to the class id and the class id back to the ProgID, so a lookup works from either side.
    auto set = [](const CStringA& key, const CStringA& value) {
        ::RegSetValueA(HKEY_CLASSES_ROOT, key.GetString(), REG_SZ, value.GetString(),
                       static_cast<DWORD>(value.GetLength()));
    };
    set(progId, typeName);
    set(progId + "\\CLSID", clsid);
    set("CLSID\\" + clsid, typeName);
    set("CLSID\\" + clsid + "\\ProgID", progId);
    set("CLSID\\" + clsid + "\\LocalServer32", CStringA(path));
}

void COleTemplateServer::UpdateRegistryAll() {
    for (auto* s : Servers()) s->UpdateRegistry();
}

STDMETHODIMP COleTemplateServer::XClassFactory::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
        *ppv = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}
// The class object lives as long as its template server, which revokes it before it goes.
STDMETHODIMP_(ULONG) COleTemplateServer::XClassFactory::AddRef() { return 2; }
STDMETHODIMP_(ULONG) COleTemplateServer::XClassFactory::Release() { return 1; }

// Makes a document from the template and returns the interface asked for. The one reference
// counted by QueryDocInterface is the caller's, and its last release closes the document.
STDMETHODIMP COleTemplateServer::XClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // The document cannot be part of another object: its interfaces answer with its own identity,
    // never with an outer one.
    if (outer) return CLASS_E_NOAGGREGATION;
    if (!self->m_pDocTemplate) return E_UNEXPECTED;
    try {
        CDocument* created = self->m_pDocTemplate->CreateNewDocument();
        auto* doc = dynamic_cast<COleServerDoc*>(created);
        if (!doc) {
            // The template made a document that is no server document; it was never handed out, so
            // it is deleted here. Deleting null does nothing.
            delete created;
            return E_UNEXPECTED;
        }
        // Set before OnNewDocument, so code run from there already sees an embedded document with
        // its class.
        doc->m_bEmbedded = TRUE;
        doc->m_clsid = self->m_clsid;
        if (!doc->OnNewDocument()) {
            // Cleared before the delete, so a reference released during the teardown cannot start
            // OnCloseDocument on a document already being deleted.
            doc->m_bEmbedded = FALSE;
            delete doc;
            return E_FAIL;
        }
        HRESULT hr = doc->QueryDocInterface(riid, ppv);
        // A failed query counted no reference, so nobody else would ever delete the document.
        if (FAILED(hr)) delete doc;
        return hr;
    } catch (CException* e) {
        HRESULT hr = zel::afx::TakeOleException(e);
        return FAILED(hr) ? hr : E_FAIL;
    }
}

STDMETHODIMP COleTemplateServer::XClassFactory::LockServer(BOOL lock) {
    // The lock keeps the program running while a container holds on to the class object without
    // having a document.
    if (lock)
        AfxOleLockApp();
    else
        AfxOleUnlockApp();
    return S_OK;
}
