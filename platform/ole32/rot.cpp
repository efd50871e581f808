// File monikers and the running object table of this process: an object registered under a
// moniker is found again through any equal moniker until its registration is revoked.
#include <objidl.h>
#include <string.h>

#include <algorithm>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "apartment.h"
#include "zel/text.h"

namespace {

// Private interface id by which IsEqual recognises another CFileMoniker. No other class may answer
// it, because IsEqual casts the result and reads its path.
constexpr GUID kFileMonikerSelf = {
    0x7A1E93C2, 0x41D2, 0x4B6E, {0x9C, 0x05, 0x3E, 0x11, 0x52, 0x8A, 0x60, 0x01}};

// A moniker that holds nothing but a path, fixed at construction. Binding, running state and
// change time are all answered by looking this moniker up in the table below.
class CFileMoniker final : public IMoniker {
  public:
    explicit CFileMoniker(std::u16string path) : m_path(std::move(path)) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IPersist || riid == IID_IPersistStream ||
            riid == IID_IMoniker || riid == kFileMonikerSelf) {
            *ppv = static_cast<IMoniker*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
    STDMETHODIMP_(ULONG) Release() override {
        // The count is kept in a local because m_refs is gone once the object has deleted itself.
        ULONG n = --m_refs;
        if (n == 0) delete this;
        return n;
    }
    STDMETHODIMP GetClassID(CLSID* c) override {
        if (!c) return E_POINTER;
        *c = CLSID_FileMoniker;
        return S_OK;
    }
    // The path cannot change after construction, so there is never anything unsaved.
    STDMETHODIMP IsDirty() override { return S_FALSE; }
    STDMETHODIMP Load(IStream*) override { return E_NOTIMPL; }
    STDMETHODIMP Save(IStream*, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }
    STDMETHODIMP BindToObject(IBindCtx*, IMoniker*, REFIID riid, void** ppv) override;
    STDMETHODIMP BindToStorage(IBindCtx*, IMoniker*, REFIID, void** ppv) override {
        if (ppv) *ppv = nullptr;
        return MK_E_NOTBINDABLE;
    }
    // A file moniker is already in its simplest form, so it hands itself back with an extra
    // reference that the caller must release.
    STDMETHODIMP Reduce(IBindCtx*, DWORD, IMoniker**, IMoniker** reduced) override {
        if (!reduced) return E_POINTER;
        *reduced = this;
        AddRef();
        return MK_S_REDUCED_TO_SELF;
    }
    STDMETHODIMP ComposeWith(IMoniker*, BOOL, IMoniker** out) override {
        if (out) *out = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP Enum(BOOL, IEnumMoniker** e) override {
        if (!e) return E_POINTER;
        *e = nullptr;  // not a composite
        return S_OK;
    }
    // Compares the folded path text and does not look at the disk, so a relative and a full path
    // to the same file are different monikers. Another kind of moniker gives S_FALSE, which is a
    // success code: callers must compare with S_OK and not use SUCCEEDED.
    STDMETHODIMP IsEqual(IMoniker* other) override {
        if (!other) return E_INVALIDARG;
        IMoniker* file = nullptr;
        if (FAILED(other->QueryInterface(kFileMonikerSelf, reinterpret_cast<void**>(&file))))
            return S_FALSE;
        // The cast holds because QueryInterface answers the private id with the object's own
        // IMoniker pointer.
        bool same = zel::text::FoldUpper(static_cast<CFileMoniker*>(file)->m_path) ==
                    zel::text::FoldUpper(m_path);
        file->Release();
        return same ? S_OK : S_FALSE;
    }
    // Uses the same folding as IsEqual so that equal monikers hash alike; change both together.
    // Folded text "AB" gives 65, then 65 * 31 + 66 = 2081. Long paths wrap around in 32 bits,
    // which does no harm to a hash.
    STDMETHODIMP Hash(DWORD* h) override {
        if (!h) return E_POINTER;
        DWORD v = 0;
        for (char16_t c : zel::text::FoldUpper(m_path)) v = v * 31 + c;
        *h = v;
        return S_OK;
    }
    STDMETHODIMP IsRunning(IBindCtx*, IMoniker*, IMoniker*) override;
    STDMETHODIMP GetTimeOfLastChange(IBindCtx*, IMoniker*, FILETIME* t) override;
    STDMETHODIMP Inverse(IMoniker** out) override {
        if (out) *out = nullptr;
        return MK_E_NOINVERSE;
    }
    STDMETHODIMP CommonPrefixWith(IMoniker*, IMoniker** out) override {
        if (out) *out = nullptr;
        return MK_E_NOPREFIX;
    }
    STDMETHODIMP RelativePathTo(IMoniker*, IMoniker** out) override {
        if (out) *out = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetDisplayName(IBindCtx*, IMoniker*, LPOLESTR* name) override {
        if (!name) return E_POINTER;
        *name = static_cast<LPOLESTR>(CoTaskMemAlloc((m_path.size() + 1) * sizeof(OLECHAR)));
        if (!*name) return E_OUTOFMEMORY;
        // The extra element copies the terminator along with the text. The caller owns the block
        // and frees it with CoTaskMemFree.
        memcpy(*name, m_path.c_str(), (m_path.size() + 1) * sizeof(OLECHAR));
        return S_OK;
    }
    STDMETHODIMP ParseDisplayName(IBindCtx*, IMoniker*, LPOLESTR, ULONG*, IMoniker** out) override {
        if (out) *out = nullptr;
        return MK_E_SYNTAX;
    }
    STDMETHODIMP IsSystemMoniker(DWORD* kind) override {
        if (!kind) return E_POINTER;
        *kind = MKSYS_FILEMONIKER;
        return S_OK;
    }

  private:
    // Starts at 1: that first reference belongs to whoever created the object, and
    // CreateFileMoniker passes it to its caller.
    ULONG m_refs = 1;
    std::u16string m_path;
};

// One table row. It holds a reference on both object and name from Register to Revoke, but copying
// the struct does not touch the counts, so the releases are made by hand, once per row.
struct Registration {
    DWORD cookie;
    IUnknown* object;
    IMoniker* name;
    // Starts as the time of registration and is replaced by NoteChangeTime.
    FILETIME changed;
};

// The mutex covers the rows and the cookie counter. Methods that reach them take it first and then
// use Find for lookups by name.
class CRunningObjectTable final : public IRunningObjectTable {
  public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IRunningObjectTable) {
            *ppv = this;
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // One table for the process that is never destroyed.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    // The fixed counts mean that callers may balance their references as usual without ending the
    // table, and that QueryInterface need not call AddRef.
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    // A moniker that is already present gets a second row with its own cookie, and the result is a
    // success code that tells the caller so. Lookups return the oldest row: with cookies 1 and 2
    // under equal names, GetObject gives the object of 1 until that is revoked, then that of 2.
    STDMETHODIMP Register(DWORD, IUnknown* object, IMoniker* name, DWORD* cookie) override {
        if (!object || !name || !cookie) return E_INVALIDARG;
        std::lock_guard lock(m_mutex);
        // Must come before push_back, or the new row would find itself.
        HRESULT hr = Find(name) ? MK_S_MONIKERALREADYREGISTERED : S_OK;
        object->AddRef();
        name->AddRef();
        FILETIME now{};
        GetSystemTimeAsFileTime(&now);
        m_items.push_back({m_next, object, name, now});
        *cookie = m_next++;
        return hr;
    }
    STDMETHODIMP Revoke(DWORD cookie) override {
        // The row is copied out and released after the lock is dropped. A last Release can run the
        // object's destructor, and if that calls back into the table it would deadlock on the
        // non-recursive mutex.
        Registration gone{};
        {
            std::lock_guard lock(m_mutex);
            auto it = std::find_if(m_items.begin(), m_items.end(),
                                   [&](const Registration& r) { return r.cookie == cookie; });
            // Also the result of revoking the same cookie twice.
            if (it == m_items.end()) return E_INVALIDARG;
            gone = *it;
            m_items.erase(it);
        }
        gone.object->Release();
        gone.name->Release();
        return S_OK;
    }
    STDMETHODIMP IsRunning(IMoniker* name) override {
        if (!name) return E_INVALIDARG;
        std::lock_guard lock(m_mutex);
        return Find(name) ? S_OK : S_FALSE;
    }
    STDMETHODIMP GetObject(IMoniker* name, IUnknown** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (!name) return E_INVALIDARG;
        // The reference is added while the lock is held, so a Revoke on another thread cannot drop
        // the last one between the lookup and AddRef.
        std::lock_guard lock(m_mutex);
        const Registration* r = Find(name);
        if (!r) return MK_E_UNAVAILABLE;
        *object = r->object;
        (*object)->AddRef();
        return S_OK;
    }
    STDMETHODIMP NoteChangeTime(DWORD cookie, FILETIME* t) override {
        if (!t) return E_INVALIDARG;
        std::lock_guard lock(m_mutex);
        for (auto& r : m_items)
            if (r.cookie == cookie) {
                r.changed = *t;
                return S_OK;
            }
        return E_INVALIDARG;
    }
    STDMETHODIMP GetTimeOfLastChange(IMoniker* name, FILETIME* t) override {
        if (!name || !t) return E_INVALIDARG;
        std::lock_guard lock(m_mutex);
        const Registration* r = Find(name);
        if (!r) return MK_E_UNAVAILABLE;
        *t = r->changed;
        return S_OK;
    }
    STDMETHODIMP EnumRunning(IEnumMoniker** e) override {
        if (e) *e = nullptr;
        return E_NOTIMPL;
    }

  private:
    // The caller must hold m_mutex. The result points into the vector, so it must not be used
    // after the lock is released or a row is added or erased.
    const Registration* Find(IMoniker* name) {
        for (auto& r : m_items)
            if (r.name->IsEqual(name) == S_OK) return &r;
        return nullptr;
    }
    std::mutex m_mutex;
    std::vector<Registration> m_items;
    // Cookies count up and are not reused after Revoke; 0 would come up only after the counter
    // wraps.
    DWORD m_next = 1;
};

// Created on first use, which C++ makes thread-safe for a local static. As it is left on the heap,
// pointers to it stay valid while other static objects are being destroyed at exit.
CRunningObjectTable& Table() {
    static CRunningObjectTable* table = new CRunningObjectTable;
    return *table;
}

// The object found must also support riid; if not, the error of its QueryInterface is passed on.
// The reference from the table is temporary, and on success ppv carries its own.
STDMETHODIMP CFileMoniker::BindToObject(IBindCtx*, IMoniker*, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    IUnknown* running = nullptr;
    if (Table().GetObject(this, &running) != S_OK)
        return MK_E_UNAVAILABLE;  // nothing starts a server here
    HRESULT hr = running->QueryInterface(riid, ppv);
    running->Release();
    return hr;
}

STDMETHODIMP CFileMoniker::IsRunning(IBindCtx*, IMoniker*, IMoniker*) {
    return Table().IsRunning(this);
}

STDMETHODIMP CFileMoniker::GetTimeOfLastChange(IBindCtx*, IMoniker*, FILETIME* t) {
    if (!t) return E_POINTER;
    // A registered time wins over the time on disk, since a running object may have changes that
    // are not yet in the file.
    if (Table().GetTimeOfLastChange(this, t) == S_OK) return S_OK;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(m_path.c_str(), GetFileExInfoStandard, &data))
        return MK_E_UNAVAILABLE;
    *t = data.ftLastWriteTime;
    return S_OK;
}

}  // namespace

// The pointer is handed out without AddRef because the table's counts are fixed; the caller may
// still call Release on it.
STDAPI GetRunningObjectTable(DWORD reserved, LPRUNNINGOBJECTTABLE* pprot) {
    if (!pprot) return E_INVALIDARG;
    *pprot = nullptr;
    if (reserved) return E_INVALIDARG;
    *pprot = &Table();
    return S_OK;
}

STDAPI CreateFileMoniker(LPCOLESTR lpszPathName, LPMONIKER* ppmk) {
    if (!ppmk) return E_INVALIDARG;
    *ppmk = nullptr;
    if (!lpszPathName) return E_INVALIDARG;
    // The nothrow new covers the memory of the object, but copying the path into its string can
    // still throw, so both happen inside the guarded call.
    return zel::ole32::Guarded([&]() -> HRESULT {
        *ppmk = new (std::nothrow) CFileMoniker(lpszPathName);
        return *ppmk ? S_OK : E_OUTOFMEMORY;
    });
}
