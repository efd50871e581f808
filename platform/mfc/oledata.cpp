// OLE start-up and the program's object lock, data sources, data objects and drop targets.
#include <afxole.h>

#include <cstring>
#include <new>

#include "zel/afx_app.h"

namespace {
// Moves data between programs through the OLE clipboard and drag and drop, and counts the objects
// that keep the program running. A data source holds entries that are either cached memory blocks
// or promises, and a promise is rendered through overridable methods when a receiver asks for it.
// A data object wraps the receiving side, and a drop target feeds one to its handlers while a drag
// is over its window. The embedded COM objects forward to their owners and turn framework
// exceptions into result codes. AfxOleInit must succeed before the clipboard or drag calls are
// used, and OleTerm undoes it at the end.
bool g_oleStarted = false;
// Counts the locks taken with AfxOleLockApp; the unlock that brings it to zero may end the
// program.
LONG g_objectCount = 0;
BOOL g_userCtrl = TRUE;
// A plain pointer without a reference. SetClipboard sets it, and the source's destructor or a
// check that finds another owner clears it.
COleDataSource* g_clipboardOwner = nullptr;

// A copy of a memory block (GMEM_MOVEABLE | GMEM_SHARE), null when memory runs out.
HGLOBAL CopyGlobal(HGLOBAL from) {
    // GlobalSize reports the allocated size, which may be rounded up, so the copy can carry a few
    // bytes past the data proper.
    SIZE_T size = ::GlobalSize(from);
    HGLOBAL to = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, size);
    if (!to) return nullptr;
    void* src = ::GlobalLock(from);
    void* dst = ::GlobalLock(to);
    if (!src || !dst) {
        // Just the lock that succeeded is undone before the new block is freed; the source block
        // stays with its owner.
        if (src) ::GlobalUnlock(from);
        if (dst) ::GlobalUnlock(to);
        ::GlobalFree(to);
        return nullptr;
    }
    std::memcpy(dst, src, size);
    ::GlobalUnlock(from);
    ::GlobalUnlock(to);
    return to;
}

// A memory block holding the bytes of a memory file.
HGLOBAL GlobalFromFile(CMemFile& file) {
    DWORD length = file.GetLength();
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, length);
    if (!block) return nullptr;
    void* p = ::GlobalLock(block);
    if (!p) {
        ::GlobalFree(block);
        return nullptr;
    }
    // Writing left the file position at the end, so without the rewind the read would return
    // nothing.
    file.SeekToBegin();
    UINT got = file.Read(p, length);
    ::GlobalUnlock(block);
    // A short read would leave the tail of the block uninitialized, so it counts as failure.
    if (got != length) {
        ::GlobalFree(block);
        return nullptr;
    }
    return block;
}

// The formats of a data source, enumerated over a copy taken when the enumerator was made.
class FormatEnum final : public IEnumFORMATETC {
  public:
    explicit FormatEnum(std::vector<FORMATETC> formats) : formats_(std::move(formats)) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IEnumFORMATETC)) {
            *ppv = static_cast<IEnumFORMATETC*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(::InterlockedIncrement(&refs_)); }
    STDMETHODIMP_(ULONG) Release() override {
        LONG left = ::InterlockedDecrement(&refs_);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }
    // COM lets the caller omit the fetched count just when asking for one item. With three formats
    // left, asking for five stores three, reports three and returns S_FALSE.
    STDMETHODIMP Next(ULONG count, FORMATETC* out, ULONG* fetched) override {
        if (!out || (count != 1 && !fetched)) return E_POINTER;
        ULONG n = 0;
        while (n < count && next_ < formats_.size()) out[n++] = formats_[next_++];
        if (fetched) *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG count) override {
        size_t left = formats_.size() - next_;
        // Comparing with what is left, rather than adding first, keeps a huge count from wrapping
        // the position.
        if (count > left) {
            next_ = formats_.size();
            return S_FALSE;
        }
        next_ += count;
        return S_OK;
    }
    STDMETHODIMP Reset() override {
        next_ = 0;
        return S_OK;
    }
    STDMETHODIMP Clone(IEnumFORMATETC** out) override {
        if (!out) return E_POINTER;
        auto* copy = new (std::nothrow) FormatEnum(formats_);
        if (!copy) return E_OUTOFMEMORY;
        // The clone continues from the same position but moves on its own afterwards.
        copy->next_ = next_;
        *out = copy;
        return S_OK;
    }

  private:
    std::vector<FORMATETC> formats_;
    size_t next_ = 0;
    // Starts at one for the creator; Enum passes that reference to its caller without a further
    // AddRef.
    LONG refs_ = 1;
};

// The drag source used when the caller gives none: the left button let go drops, Escape or the
// right button cancels.
struct DefaultDropSource final : IDropSource {
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDropSource)) {
            *ppv = static_cast<IDropSource*>(this);
            // No reference is taken because the counts are constants: the object lives until
            // DoDragDrop returns, whatever OLE adds or releases.
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }  // lives on the caller's stack
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP QueryContinueDrag(BOOL escape, DWORD keys) override {
        // Cancelling is tested first, so Escape wins even when the left button has been let go at
        // the same moment.
        if (escape || (keys & MK_RBUTTON)) return DRAGDROP_S_CANCEL;
        return (keys & MK_LBUTTON) ? S_OK : DRAGDROP_S_DROP;
    }
    STDMETHODIMP GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }
};

// Builds the format used for storing and asking. A given format keeps its own aspect, index and
// media, and just its clipboard format is replaced; otherwise it means the whole content (index
// -1) in the default media. The copy is shallow, so a target device pointer still refers to the
// caller's structure.
FORMATETC MakeFormat(CLIPFORMAT cf, const FORMATETC* given, DWORD defaultTymed) {
    if (given) {
        FORMATETC fe = *given;
        fe.cfFormat = cf;
        return fe;
    }
    return FORMATETC{cf, nullptr, DVASPECT_CONTENT, -1, defaultTymed};
}
}  // namespace

namespace zel::afx {
// Ends OLE when the program ends, when AfxOleInit started it.
void OleTerm() {
    if (!g_oleStarted) return;
    g_oleStarted = false;
    // Flushing must come before OleUninitialize: promised formats are rendered now, while the
    // source and OLE still exist, and so stay on the clipboard after the program ends.
    if (g_clipboardOwner) COleDataSource::FlushClipboard();
    ::OleUninitialize();
}
}  // namespace zel::afx

BOOL AfxOleInit() {
    // Repeated calls add no further OleInitialize, so the single OleUninitialize in OleTerm
    // balances it.
    if (g_oleStarted) return TRUE;
    // S_FALSE, meaning that COM was already initialized on this thread, passes as success and
    // still needs the matching uninitialize.
    if (FAILED(::OleInitialize(nullptr))) return FALSE;
    g_oleStarted = true;
    return TRUE;
}

void AfxOleLockApp() { ::InterlockedIncrement(&g_objectCount); }

void AfxOleUnlockApp() {
    // An unbalanced unlock is ignored rather than driving the count below zero.
    LONG now = ::InterlockedDecrement(&g_objectCount);
    // From 1 an unlock gives 0 and announces the release; from 0 it gives -1, which is put back to
    // 0 with no announcement.
    if (now < 0) {
        ::InterlockedIncrement(&g_objectCount);
        return;
    }
    if (now == 0) AfxOleOnReleaseAllObjects();
}

BOOL AfxOleCanExitApp() { return g_objectCount == 0; }
void AfxOleSetUserCtrl(BOOL userCtrl) { g_userCtrl = userCtrl; }
BOOL AfxOleGetUserCtrl() { return g_userCtrl; }

void AfxOleOnReleaseAllObjects() {
    // A program that the user works with stays; one started only to serve objects ends when
    // the last object is let go.
    if (g_userCtrl) return;
    // Both ways out are posted, so the releasing call returns before shutdown begins. WM_CLOSE
    // lets the main window run its usual closing steps.
    CWnd* main = AfxGetMainWnd();
    if (main && main->m_hWnd)
        main->PostMessage(WM_CLOSE);
    else
        ::PostQuitMessage(0);
}

// ---- COleDataSource ----------------------------------------------------------------------

IMPLEMENT_DYNAMIC(COleDataSource, CCmdTarget)

COleDataSource::COleDataSource() { m_xDataObject.self = this; }

COleDataSource::~COleDataSource() {
    // Clearing the pointer keeps FlushClipboard and OleTerm from using a source that is gone.
    if (g_clipboardOwner == this) g_clipboardOwner = nullptr;
    Empty();
}

void COleDataSource::Empty() {
    // A TYMED_NULL medium marks a promised format, which holds nothing to release.
    for (auto& e : m_entries)
        if (e.medium.tymed != TYMED_NULL) ::ReleaseStgMedium(&e.medium);
    m_entries.clear();
}

// Takes ownership of the block: it is freed when the entry is replaced or the source is emptied,
// so the caller must not free it afterwards. Whatever medium a given format names, the entry is
// stored as global memory.
void COleDataSource::CacheGlobalData(CLIPFORMAT cf, HGLOBAL hGlobal, LPFORMATETC lpFormatEtc) {
    FORMATETC fe = MakeFormat(cf, lpFormatEtc, TYMED_HGLOBAL);
    fe.tymed = TYMED_HGLOBAL;
    // A format offered again replaces the earlier offer.
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
        if (it->fe.cfFormat == cf && it->fe.dwAspect == fe.dwAspect && it->fe.lindex == fe.lindex) {
            if (it->medium.tymed != TYMED_NULL) ::ReleaseStgMedium(&it->medium);
            m_entries.erase(it);
            break;
        }
    STGMEDIUM m{};
    m.tymed = TYMED_HGLOBAL;
    m.hGlobal = hGlobal;
    m.pUnkForRelease = nullptr;
    m_entries.push_back(Entry{fe, m});
}

// Records a promise: the format is listed for receivers, but its empty medium makes GetData call
// OnRenderData when somebody asks. A promise also replaces data cached earlier for the same
// format, aspect and index.
void COleDataSource::DelayRenderData(CLIPFORMAT cf, LPFORMATETC lpFormatEtc) {
    FORMATETC fe = MakeFormat(cf, lpFormatEtc, TYMED_HGLOBAL);
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
        if (it->fe.cfFormat == cf && it->fe.dwAspect == fe.dwAspect && it->fe.lindex == fe.lindex) {
            if (it->medium.tymed != TYMED_NULL) ::ReleaseStgMedium(&it->medium);
            m_entries.erase(it);
            break;
        }
    STGMEDIUM m{};
    m.tymed = TYMED_NULL;
    m_entries.push_back(Entry{fe, m});
}

void COleDataSource::DelayRenderFileData(CLIPFORMAT cf, LPFORMATETC lpFormatEtc) {
    // File data can be delivered as a stream or as a memory block, so both are offered unless the
    // caller's format narrows the choice.
    FORMATETC fe = MakeFormat(cf, lpFormatEtc, TYMED_ISTREAM | TYMED_HGLOBAL);
    DelayRenderData(cf, &fe);
}

// Returns the first entry that fits, or null with the reason. A requested index of -1 accepts any
// entry's index. The pointer goes into m_entries, so adding or removing entries makes it invalid.
COleDataSource::Entry* COleDataSource::Find(const FORMATETC* fe, HRESULT* why) {
    *why = DV_E_FORMATETC;
    for (auto& e : m_entries) {
        if (e.fe.cfFormat != fe->cfFormat) continue;
        if (e.fe.dwAspect != fe->dwAspect) continue;
        if (e.fe.lindex != fe->lindex && fe->lindex != -1) continue;
        // Media are bit flags that need one in common. An offer of memory or stream (1 | 4 = 5)
        // meets a request for memory (1), while a memory-only offer fails a stream request: 1 & 4
        // is 0. The reason then becomes DV_E_TYMED, which tells the receiver that the format
        // exists in another medium.
        if (!(e.fe.tymed & fe->tymed)) {
            *why = DV_E_TYMED;
            continue;
        }
        return &e;
    }
    return nullptr;
}

HRESULT COleDataSource::GetData(FORMATETC* fe, STGMEDIUM* medium) {
    if (!fe || !medium) return E_INVALIDARG;
    HRESULT why;
    Entry* e = Find(fe, &why);
    if (!e) return why;
    *medium = STGMEDIUM{};
    if (e->medium.tymed == TYMED_HGLOBAL) {
        // The receiver releases what it gets: it gets a copy and the cached block stays.
        medium->hGlobal = CopyGlobal(e->medium.hGlobal);
        if (!medium->hGlobal) return E_OUTOFMEMORY;
        medium->tymed = TYMED_HGLOBAL;
        return S_OK;
    }
    FORMATETC ask = *fe;
    // The renderer sees just the media both sides accept: an offer of 5 (memory, stream) and a
    // request of 3 (memory, file) leave 1, memory.
    ask.tymed &= e->fe.tymed;
    try {
        // Success needs both TRUE and a filled medium; an override that returns TRUE but stores
        // nothing is treated as a refusal.
        if (OnRenderData(&ask, medium) && medium->tymed != TYMED_NULL) return S_OK;
    } catch (CException* ex) {
        // A rendering failure never crosses back into the receiver's call as an exception.
        SCODE sc = zel::afx::TakeOleException(ex);
        *medium = STGMEDIUM{};
        return sc;
    }
    *medium = STGMEDIUM{};
    return DV_E_FORMATETC;
}

// Fills a block that the receiver allocated, so global memory is the one medium accepted and
// ownership does not change.
HRESULT COleDataSource::GetDataHere(FORMATETC* fe, STGMEDIUM* medium) {
    if (!fe || !medium) return E_INVALIDARG;
    if (medium->tymed != TYMED_HGLOBAL || !medium->hGlobal) return DV_E_TYMED;
    FORMATETC ask = *fe;
    ask.tymed = TYMED_HGLOBAL;
    HRESULT why;
    Entry* e = Find(&ask, &why);
    if (!e) return why;
    HGLOBAL block = medium->hGlobal;
    try {
        if (e->medium.tymed == TYMED_HGLOBAL) {
            SIZE_T size = ::GlobalSize(e->medium.hGlobal);
            // The size is checked before anything is written, so a block that is too small is left
            // untouched.
            if (::GlobalSize(block) < size) return STG_E_MEDIUMFULL;
            void* src = ::GlobalLock(e->medium.hGlobal);
            void* dst = ::GlobalLock(block);
            if (src && dst) std::memcpy(dst, src, size);
            if (src) ::GlobalUnlock(e->medium.hGlobal);
            if (dst) ::GlobalUnlock(block);
            return src && dst ? S_OK : E_OUTOFMEMORY;
        }
        // The override must write into the block it is given. The handle is passed as a local
        // copy, and a changed handle means the receiver's own block was not filled.
        if (OnRenderGlobalData(&ask, &block) && block == medium->hGlobal) return S_OK;
    } catch (CException* ex) {
        SCODE sc = zel::afx::TakeOleException(ex);
        return sc;
    }
    return DV_E_FORMATETC;
}

HRESULT COleDataSource::Enum(IEnumFORMATETC** out) {
    std::vector<FORMATETC> formats;
    // Promised formats are listed beside cached ones, so a receiver cannot tell them apart until
    // it asks for data.
    for (auto& e : m_entries) formats.push_back(e.fe);
    auto* en = new (std::nothrow) FormatEnum(std::move(formats));
    if (!en) return E_OUTOFMEMORY;
    *out = en;
    return S_OK;
}

// Renders a promise for GetData. A global block is tried first when memory is acceptable; if that
// is refused, the data is written to a memory file and handed over as a stream or a block. FALSE
// means that neither override supplied the format.
BOOL COleDataSource::OnRenderData(LPFORMATETC lpFormatEtc, LPSTGMEDIUM lpStgMedium) {
    if (lpFormatEtc->tymed & TYMED_HGLOBAL) {
        HGLOBAL block = nullptr;
        if (OnRenderGlobalData(lpFormatEtc, &block) && block) {
            lpStgMedium->tymed = TYMED_HGLOBAL;
            lpStgMedium->hGlobal = block;
            lpStgMedium->pUnkForRelease = nullptr;
            return TRUE;
        }
    }
    if (lpFormatEtc->tymed & (TYMED_ISTREAM | TYMED_HGLOBAL)) {
        CMemFile file;
        if (OnRenderFileData(lpFormatEtc, &file)) {
            HGLOBAL block = GlobalFromFile(file);
            // The exception is caught in GetData, which returns it to the receiver as a result
            // code.
            if (!block) AfxThrowMemoryException();
            // A stream is preferred when the receiver accepts both media.
            if (lpFormatEtc->tymed & TYMED_ISTREAM) {
                IStream* stream = nullptr;
                // TRUE makes the stream own the block and free it with its last release, so it is
                // freed by hand just when no stream was made.
                if (FAILED(::CreateStreamOnHGlobal(block, TRUE, &stream))) {
                    ::GlobalFree(block);
                    AfxThrowMemoryException();
                }
                // The receiver reads from the start of the data.
                lpStgMedium->tymed = TYMED_ISTREAM;
                lpStgMedium->pstm = stream;
            } else {
                lpStgMedium->tymed = TYMED_HGLOBAL;
                lpStgMedium->hGlobal = block;
            }
            // With no release object, ReleaseStgMedium frees the medium itself, so ownership
            // passes to the receiver.
            lpStgMedium->pUnkForRelease = nullptr;
            return TRUE;
        }
    }
    return FALSE;
}

// The defaults supply nothing, so a promised format that no override renders ends as
// DV_E_FORMATETC in GetData.
BOOL COleDataSource::OnRenderGlobalData(LPFORMATETC, HGLOBAL*) { return FALSE; }
BOOL COleDataSource::OnRenderFileData(LPFORMATETC, CFile*) { return FALSE; }
// FALSE reaches the caller of SetData as E_NOTIMPL.
BOOL COleDataSource::OnSetData(LPFORMATETC, LPSTGMEDIUM, BOOL) { return FALSE; }

// The count is not interlocked; it relies on calls arriving on one thread, as they do in the
// apartment OleInitialize sets up.
DWORD COleDataSource::InternalAddRef() { return ++m_dwRef; }

DWORD COleDataSource::InternalRelease() {
    if (m_dwRef == 0) return 0;
    DWORD left = --m_dwRef;
    // The final release deletes the source, so the result is kept in a local and no member is
    // touched afterwards.
    if (left == 0) OnFinalRelease();
    return left;
}

void COleDataSource::OnFinalRelease() { delete this; }

// The returned pointer carries a reference, which the caller must release.
IDataObject* COleDataSource::GetDataObject() {
    InternalAddRef();
    return &m_xDataObject;
}

void COleDataSource::SetClipboard() {
    // The clipboard takes its own reference; the creator's reference goes to the clipboard, so
    // the source lives exactly as long as the clipboard holds it.
    HRESULT hr = ::OleSetClipboard(&m_xDataObject);
    if (SUCCEEDED(hr)) g_clipboardOwner = this;
    // If the clipboard refused the source, this may be its last reference and destroy it, so the
    // throw below uses the local result alone. In either case the caller must not rely on the
    // source afterwards.
    InternalRelease();
    if (FAILED(hr)) AfxThrowOleException(hr);
}

void COleDataSource::FlushClipboard() {
    // OLE renders every promised format and then lets go of the source, which may destroy it; the
    // destructor then clears g_clipboardOwner.
    if (g_clipboardOwner) ::OleFlushClipboard();
}

COleDataSource* COleDataSource::GetClipboardOwner() {
    // Another program may have taken the clipboard since, so ownership is confirmed with OLE
    // before the pointer is handed out.
    if (g_clipboardOwner && ::OleIsCurrentClipboard(&g_clipboardOwner->m_xDataObject) != S_OK)
        g_clipboardOwner = nullptr;
    return g_clipboardOwner;
}

DROPEFFECT COleDataSource::DoDragDrop(DWORD dwEffects, LPCRECT, IDropSource* pDropSource) {
    DefaultDropSource fallback;
    IDropSource* source = pDropSource ? pDropSource : &fallback;
    DWORD effect = DROPEFFECT_NONE;
    InternalAddRef();  // the drag may release the last outside reference
    HRESULT hr = ::DoDragDrop(&m_xDataObject, source, dwEffects, &effect);
    // This may delete the source, so just locals are used from here on.
    InternalRelease();
    // Any ending other than a drop, such as a cancel or an error, reports no effect, whatever
    // value was left in the variable.
    return hr == DRAGDROP_S_DROP ? effect : DROPEFFECT_NONE;
}

COleDataSource* COleDataSource::XDataObject::owner() { return self; }

STDMETHODIMP COleDataSource::XDataObject::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDataObject)) {
        *ppv = static_cast<IDataObject*>(this);
        // References on the embedded interface count on the owning source, so an outside holder
        // keeps the whole source alive.
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}
STDMETHODIMP_(ULONG) COleDataSource::XDataObject::AddRef() { return owner()->InternalAddRef(); }
STDMETHODIMP_(ULONG) COleDataSource::XDataObject::Release() { return owner()->InternalRelease(); }
STDMETHODIMP COleDataSource::XDataObject::GetData(FORMATETC* fe, STGMEDIUM* m) { return owner()->GetData(fe, m); }
STDMETHODIMP COleDataSource::XDataObject::GetDataHere(FORMATETC* fe, STGMEDIUM* m) {
    return owner()->GetDataHere(fe, m);
}
STDMETHODIMP COleDataSource::XDataObject::QueryGetData(FORMATETC* fe) {
    if (!fe) return E_INVALIDARG;
    HRESULT why;
    // The same search as GetData, but nothing is rendered: S_OK says the format is offered, and a
    // promise can still fail later.
    return owner()->Find(fe, &why) ? S_OK : why;
}
STDMETHODIMP COleDataSource::XDataObject::GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) {
    if (!out) return E_INVALIDARG;
    // A null target device with DATA_S_SAMEFORMATETC says that the rendering does not vary by
    // device.
    out->ptd = nullptr;
    return DATA_S_SAMEFORMATETC;
}
STDMETHODIMP COleDataSource::XDataObject::SetData(FORMATETC* fe, STGMEDIUM* m, BOOL release) {
    if (!fe || !m) return E_INVALIDARG;
    try {
        return owner()->OnSetData(fe, m, release) ? S_OK : E_NOTIMPL;
    } catch (CException* ex) {
        SCODE sc = zel::afx::TakeOleException(ex);
        return sc;
    }
}
STDMETHODIMP COleDataSource::XDataObject::EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    // Just the formats that can be read are listed; the output is already null for the direction
    // that is refused.
    if (direction != DATADIR_GET) return E_NOTIMPL;
    return owner()->Enum(out);
}
STDMETHODIMP COleDataSource::XDataObject::DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) {
    // Change notifications are not offered; receivers have to ask for the data again.
    return OLE_E_ADVISENOTSUPPORTED;
}
STDMETHODIMP COleDataSource::XDataObject::DUnadvise(DWORD) { return OLE_E_ADVISENOTSUPPORTED; }
STDMETHODIMP COleDataSource::XDataObject::EnumDAdvise(IEnumSTATDATA**) { return OLE_E_ADVISENOTSUPPORTED; }

// ---- COleDataObject ----------------------------------------------------------------------

COleDataObject::COleDataObject() = default;
COleDataObject::~COleDataObject() { Release(); }

// Adds no reference of its own. With bAutoRelease TRUE the caller's reference is taken over and
// released later; with FALSE the pointer is borrowed and must outlive its use here.
void COleDataObject::Attach(IDataObject* lpDataObject, BOOL bAutoRelease) {
    Release();
    m_lpDataObject = lpDataObject;
    m_bAutoRelease = bAutoRelease;
}

IDataObject* COleDataObject::Detach() {
    // The enumerator belongs to the object being detached, so it goes too; the data object's
    // reference passes to the caller.
    if (m_lpEnumerator) {
        m_lpEnumerator->Release();
        m_lpEnumerator = nullptr;
    }
    IDataObject* was = m_lpDataObject;
    m_lpDataObject = nullptr;
    return was;
}

void COleDataObject::Release() {
    // The members are cleared before the foreign Release runs, so code it triggers does not find
    // the old pointer here.
    IDataObject* was = Detach();
    if (was && m_bAutoRelease) was->Release();
}

BOOL COleDataObject::AttachClipboard() {
    Release();
    IDataObject* clip = nullptr;
    if (FAILED(::OleGetClipboard(&clip)) || !clip) return FALSE;
    // OleGetClipboard returned a reference, which automatic release now gives back.
    Attach(clip, TRUE);
    return TRUE;
}

// Starts again from the first format, and has to run before GetNextFormat; without an enumerator
// that method reports the end at once.
void COleDataObject::BeginEnumFormats() {
    if (m_lpEnumerator) {
        m_lpEnumerator->Release();
        m_lpEnumerator = nullptr;
    }
    if (m_lpDataObject && FAILED(m_lpDataObject->EnumFormatEtc(DATADIR_GET, &m_lpEnumerator)))
        m_lpEnumerator = nullptr;
}

BOOL COleDataObject::GetNextFormat(LPFORMATETC lpFormatEtc) {
    if (!m_lpEnumerator || !lpFormatEtc) return FALSE;
    ULONG got = 0;
    // At the end of the list Next returns S_FALSE, which is a success code, so the test is for
    // S_OK itself.
    if (m_lpEnumerator->Next(1, lpFormatEtc, &got) != S_OK || got != 1) return FALSE;
    if (lpFormatEtc->ptd) {
        // The caller gets no target device: it would have to free it.
        ::CoTaskMemFree(lpFormatEtc->ptd);
        lpFormatEtc->ptd = nullptr;
    }
    return TRUE;
}

BOOL COleDataObject::IsDataAvailable(CLIPFORMAT cf, LPFORMATETC lpFormatEtc) {
    if (!m_lpDataObject) return FALSE;
    FORMATETC fe = MakeFormat(cf, lpFormatEtc, TYMED_HGLOBAL | TYMED_ISTREAM | TYMED_FILE);
    // Compared with S_OK because a source may answer S_FALSE, which counts as not available here.
    return m_lpDataObject->QueryGetData(&fe) == S_OK;
}

// On success the caller owns the medium and must release it with ReleaseStgMedium. On failure it
// is cleared, so anything a failing source left in it is not mistaken for data.
BOOL COleDataObject::GetData(CLIPFORMAT cf, LPSTGMEDIUM lpStgMedium, LPFORMATETC lpFormatEtc) {
    if (!m_lpDataObject || !lpStgMedium) return FALSE;
    FORMATETC fe = MakeFormat(cf, lpFormatEtc, TYMED_HGLOBAL | TYMED_ISTREAM | TYMED_FILE);
    *lpStgMedium = STGMEDIUM{};
    if (FAILED(m_lpDataObject->GetData(&fe, lpStgMedium))) {
        *lpStgMedium = STGMEDIUM{};
        return FALSE;
    }
    return TRUE;
}

HGLOBAL COleDataObject::GetGlobalData(CLIPFORMAT cf, LPFORMATETC lpFormatEtc) {
    FORMATETC fe = MakeFormat(cf, lpFormatEtc, TYMED_HGLOBAL);
    fe.tymed = TYMED_HGLOBAL;
    STGMEDIUM m{};
    if (!GetData(cf, &m, &fe)) return nullptr;
    // A source may answer with a medium other than the one asked for; that is released rather than
    // read as a memory handle.
    if (m.tymed != TYMED_HGLOBAL) {
        ::ReleaseStgMedium(&m);
        return nullptr;
    }
    if (!m.pUnkForRelease) return m.hGlobal;  // the block is ours now
    // The block still belongs to the source: the caller gets a copy of its own.
    HGLOBAL copy = CopyGlobal(m.hGlobal);
    ::ReleaseStgMedium(&m);
    // Null if the copy could not be made; otherwise the caller frees the block, just as on the
    // direct path.
    return copy;
}

// Returns the data as a memory file that the caller must delete, positioned at the start and
// independent of the source. Null covers a missing format, an unsupported medium and a failed read
// alike.
CFile* COleDataObject::GetFileData(CLIPFORMAT cf, LPFORMATETC lpFormatEtc) {
    FORMATETC fe = MakeFormat(cf, lpFormatEtc, TYMED_HGLOBAL | TYMED_ISTREAM | TYMED_FILE);
    // A given format may name media that cannot be read as bytes. The mask is 1 | 2 | 4 = 7, so a
    // bitmap request (16) is left with 0, no medium at all.
    fe.tymed &= TYMED_HGLOBAL | TYMED_ISTREAM | TYMED_FILE;
    STGMEDIUM m{};
    if (!GetData(cf, &m, &fe)) return nullptr;
    CMemFile* file = nullptr;
    try {
        file = new CMemFile;
        if (m.tymed == TYMED_FILE) {
            // A file medium names the source's file; its bytes are copied so that the caller's
            // file stays valid when the source deletes its own.
            CFile named(m.lpszFileName, CFile::modeRead | CFile::shareDenyWrite);
            BYTE buffer[4096];
            while (UINT got = named.Read(buffer, sizeof buffer)) file->Write(buffer, got);
        } else if (m.tymed == TYMED_HGLOBAL) {
            // This is the allocated size, so a few bytes may follow the source's real data.
            SIZE_T size = ::GlobalSize(m.hGlobal);
            void* p = ::GlobalLock(m.hGlobal);
            if (!p) AfxThrowMemoryException();
            file->Write(p, static_cast<UINT>(size));
            ::GlobalUnlock(m.hGlobal);
        } else if (m.tymed == TYMED_ISTREAM) {
            BYTE buffer[4096];
            for (;;) {
                ULONG got = 0;
                HRESULT hr = m.pstm->Read(buffer, sizeof buffer, &got);
                if (FAILED(hr)) AfxThrowOleException(hr);
                // A short read is not the end of the stream; the loop runs until a read brings no
                // bytes.
                if (got == 0) break;
                file->Write(buffer, got);
            }
        } else {
            delete file;
            file = nullptr;
        }
    } catch (CException* ex) {
        // Failures while copying end here, including those thrown above. The partial file is
        // dropped, and the medium is still released below.
        ex->Delete();
        delete file;
        file = nullptr;
    }
    if (m.tymed != TYMED_NULL) ::ReleaseStgMedium(&m);
    if (file) file->SeekToBegin();
    return file;
}

// ---- COleDropTarget ----------------------------------------------------------------------

IMPLEMENT_DYNAMIC(COleDropTarget, CCmdTarget)

COleDropTarget::COleDropTarget() { m_xDropTarget.self = this; }
// Revoking makes OLE let go of the embedded interface before its memory disappears.
COleDropTarget::~COleDropTarget() { Revoke(); }

BOOL COleDropTarget::Register(CWnd* pWnd) {
    // One target serves one window at a time: a second registration is refused until Revoke.
    if (!pWnd || !pWnd->m_hWnd || m_hWnd) return FALSE;
    if (FAILED(::RegisterDragDrop(pWnd->m_hWnd, &m_xDropTarget))) return FALSE;
    // Stored after OLE accepts the window, so a failed attempt leaves nothing to revoke and can be
    // tried again.
    m_hWnd = pWnd->m_hWnd;
    return TRUE;
}

void COleDropTarget::Revoke() {
    // Repeated calls do nothing, so the destructor may follow an explicit revoke.
    if (!m_hWnd) return;
    ::RevokeDragDrop(m_hWnd);
    m_hWnd = nullptr;
    // Lets go of a data object still held if the target is revoked in the middle of a drag.
    m_dataObject.Release();
}

// The defaults refuse everything; a target accepts data when a derived class overrides them.
DROPEFFECT COleDropTarget::OnDragEnter(CWnd*, COleDataObject*, DWORD, CPoint) { return DROPEFFECT_NONE; }
DROPEFFECT COleDropTarget::OnDragOver(CWnd*, COleDataObject*, DWORD, CPoint) { return DROPEFFECT_NONE; }
void COleDropTarget::OnDragLeave(CWnd*) {}
BOOL COleDropTarget::OnDrop(CWnd*, COleDataObject*, DROPEFFECT, CPoint) { return FALSE; }
DROPEFFECT COleDropTarget::OnDropEx(CWnd*, COleDataObject*, DROPEFFECT, DROPEFFECT, CPoint) {
    // -1 means not handled and sends Drop on to OnDrop; it is distinct from DROPEFFECT_NONE, which
    // is a final answer.
    return static_cast<DROPEFFECT>(-1);
}

// OLE gives screen coordinates, while the handlers expect points relative to the registered
// window.
CPoint COleDropTarget::ClientPoint(POINTL pt) const {
    POINT p{pt.x, pt.y};
    ::ScreenToClient(m_hWnd, &p);
    return CPoint(p.x, p.y);
}

COleDropTarget* COleDropTarget::XDropTarget::owner() { return self; }

STDMETHODIMP COleDropTarget::XDropTarget::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDropTarget)) {
        *ppv = static_cast<IDropTarget*>(this);
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}
// The drop target belongs to its owner object, which revokes the registration before it goes.
STDMETHODIMP_(ULONG) COleDropTarget::XDropTarget::AddRef() { return 2; }
STDMETHODIMP_(ULONG) COleDropTarget::XDropTarget::Release() { return 1; }

// Each handler runs framework code inside a call from OLE: its exceptions are reported there
// and the drag is told nothing may be dropped.
STDMETHODIMP COleDropTarget::XDropTarget::DragEnter(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) {
    if (!effect) return E_INVALIDARG;
    COleDropTarget* t = owner();
    // On entry the value holds the effects the source permits. It is saved, then set to none so
    // that an early return permits no drop.
    DWORD allowed = *effect;
    *effect = DROPEFFECT_NONE;
    if (!data) return E_INVALIDARG;
    CWnd* wnd = CWnd::FromHandle(t->m_hWnd);
    try {
        // Attach adds no reference but later releases one, so it is taken here. The object is kept
        // until the drag leaves or drops, because DragOver receives none.
        data->AddRef();
        t->m_dataObject.Attach(data, TRUE);
        // The handler's answer is cut to what the source permits: with copy or move allowed (1 | 2
        // = 3), an answer of link (4) becomes 0, none.
        t->m_lastEffect = t->OnDragEnter(wnd, &t->m_dataObject, keys, t->ClientPoint(pt)) & allowed;
        *effect = t->m_lastEffect;
    } catch (CException* ex) {
        t->m_lastEffect = DROPEFFECT_NONE;
        SCODE sc = zel::afx::TakeOleException(ex);
        return sc;
    }
    return S_OK;
}

STDMETHODIMP COleDropTarget::XDropTarget::DragOver(DWORD keys, POINTL pt, DWORD* effect) {
    if (!effect) return E_INVALIDARG;
    COleDropTarget* t = owner();
    DWORD allowed = *effect;
    *effect = DROPEFFECT_NONE;
    // Without an object from DragEnter there is nothing to offer the handler, so the answer is no
    // drop but not an error.
    if (!t->m_dataObject.m_lpDataObject) return S_OK;
    CWnd* wnd = CWnd::FromHandle(t->m_hWnd);
    try {
        t->m_lastEffect = t->OnDragOver(wnd, &t->m_dataObject, keys, t->ClientPoint(pt)) & allowed;
        *effect = t->m_lastEffect;
    } catch (CException* ex) {
        t->m_lastEffect = DROPEFFECT_NONE;
        SCODE sc = zel::afx::TakeOleException(ex);
        return sc;
    }
    return S_OK;
}

STDMETHODIMP COleDropTarget::XDropTarget::DragLeave() {
    COleDropTarget* t = owner();
    CWnd* wnd = CWnd::FromHandle(t->m_hWnd);
    HRESULT result = S_OK;
    try {
        t->OnDragLeave(wnd);
    } catch (CException* ex) {
        result = zel::afx::TakeOleException(ex);
    }
    // Runs even when the handler threw, so the source's object is not held after the drag has
    // gone.
    t->m_dataObject.Release();
    t->m_lastEffect = DROPEFFECT_NONE;
    return result;
}

STDMETHODIMP COleDropTarget::XDropTarget::Drop(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) {
    if (!effect) return E_INVALIDARG;
    COleDropTarget* t = owner();
    DWORD allowed = *effect;
    *effect = DROPEFFECT_NONE;
    if (!data) return E_INVALIDARG;
    CWnd* wnd = CWnd::FromHandle(t->m_hWnd);
    HRESULT result = S_OK;
    try {
        // Attach first releases the reference held since DragEnter. Adding the new one beforehand
        // keeps the count above zero when both are the same object.
        data->AddRef();
        t->m_dataObject.Attach(data, TRUE);
        CPoint point = t->ClientPoint(pt);
        // The effect chosen over the window: the last drag-over answer for these keys.
        DROPEFFECT chosen = t->OnDragOver(wnd, &t->m_dataObject, keys, point) & allowed;
        // OnDropEx is called even when the chosen effect is none, and it also sees all the
        // permitted effects, so it can choose for itself.
        DROPEFFECT done = t->OnDropEx(wnd, &t->m_dataObject, chosen, allowed, point);
        // With copy (1) chosen and -1 returned, OnDrop decides: TRUE gives 1 and FALSE gives 0.
        // When the chosen effect is none, OnDrop is not called.
        if (done == static_cast<DROPEFFECT>(-1)) {
            done = chosen != DROPEFFECT_NONE && t->OnDrop(wnd, &t->m_dataObject, chosen, point) ? chosen
                                                                                                   : DROPEFFECT_NONE;
        }
        *effect = done & allowed;
    } catch (CException* ex) {
        result = zel::afx::TakeOleException(ex);
    }
    // The handlers may use the data object just until they return; to keep the data they must copy
    // it.
    t->m_dataObject.Release();
    t->m_lastEffect = DROPEFFECT_NONE;
    return result;
}
