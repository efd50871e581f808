// Structured storage on compound files: the whole file is read into a tree when opened;
// changes go straight into the tree and the file is written again on Commit and when the
// last object of the file is released (direct mode). Files or lock bytes hold the image.
#include <string.h>

#include <algorithm>

#include <memory>
#include <new>
#include <vector>

#include "apartment.h"
#include "cfb.h"

namespace {

using zel::ole32::cfb::Entry;
namespace cfb = zel::ole32::cfb;

// The low two bits hold the access: 0 read, 1 write, 2 read and write. STGM_CREATE |
// STGM_READWRITE | STGM_SHARE_EXCLUSIVE is 0x1012, and 0x1012 & 3 is 2, so it is writable. The
// value 3 is not an access mode and counts as not writable.
bool Writable(DWORD mode) {
    return (mode & 3) == STGM_WRITE || (mode & 3) == STGM_READWRITE;
}

// One open compound file.
struct Doc {
    // Storages, streams and enumerators point straight into this tree and share ownership of the
    // Doc to keep it alive. Children are held by unique_ptr, so an Entry keeps its address when
    // its parent's list grows.
    Entry root;
    std::u16string path;          // the file, or
    // Holds one reference, taken by the function that sets it and released in the destructor. When
    // it is set, Flush writes here and not to path.
    ILockBytes* bytes = nullptr;  // the lock bytes that hold the image
    // Set from the mode of the root. While it is false, Flush reports success without writing.
    bool writable = false;
    bool dirty = false;
    // Open objects hold plain Entry pointers, so a destroyed element is parked here until the Doc
    // itself goes.
    std::vector<std::unique_ptr<Entry>> removed;  // destroyed elements still open somewhere

    // Runs when the last storage, stream or enumerator lets go of the Doc. The flush has to come
    // before the lock bytes are released. Nobody receives its result here, so a caller who needs
    // to know that the data was written calls Commit on a storage.
    ~Doc() {
        if (dirty) Flush();
        if (bytes) bytes->Release();
    }
    // Writes the whole image each time, whether or not dirty is set; that test is left to the
    // destructor.
    HRESULT Flush() {
        if (!writable) return S_OK;
        std::vector<BYTE> image;
        try {
            // The image is complete in memory before the target is touched, so running out of
            // memory here leaves the old contents as they were and dirty still set.
            image = cfb::Serialize(root);
        } catch (...) {
            return E_OUTOFMEMORY;
        }
        dirty = false;
        if (bytes) {
            ULARGE_INTEGER size{}, at{};
            size.QuadPart = image.size();
            // The size is set first so that a shorter image leaves no tail of the old one behind
            // it.
            HRESULT hr = bytes->SetSize(size);
            if (FAILED(hr)) return hr;
            ULONG written = 0;
            hr = bytes->WriteAt(at, image.data(), ULONG(image.size()), &written);
            return FAILED(hr) ? hr : written == image.size() ? S_OK : STG_E_MEDIUMFULL;
        }
        // CREATE_ALWAYS cuts an existing file to nothing, so afterwards it holds just the new
        // image. No sharing is allowed while it is being written.
        HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (f == INVALID_HANDLE_VALUE) return STG_E_ACCESSDENIED;
        DWORD written = 0;
        BOOL ok = WriteFile(f, image.data(), DWORD(image.size()), &written, nullptr);
        CloseHandle(f);
        return ok && written == image.size() ? S_OK : STG_E_MEDIUMFULL;
    }
};

// The caller frees the result with CoTaskMemFree. The size includes the terminator: "Root Entry"
// has 10 characters, so it needs 11 elements. On failure out is null.
HRESULT CoTaskName(const std::u16string& name, LPOLESTR* out) {
    *out = static_cast<LPOLESTR>(CoTaskMemAlloc((name.size() + 1) * sizeof(OLECHAR)));
    if (!*out) return E_OUTOFMEMORY;
    memcpy(*out, name.c_str(), (name.size() + 1) * sizeof(OLECHAR));
    return S_OK;
}

// Fills a STATSTG for a storage or a stream. Unless STATFLAG_NONAME is given, the caller then owns
// pwcsName; with the flag it stays null from the memset.
HRESULT Stat(const Entry* e, DWORD mode, DWORD flags, STATSTG* s) {
    memset(s, 0, sizeof *s);
    s->type = e->type == cfb::kStream ? STGTY_STREAM : STGTY_STORAGE;
    s->cbSize.QuadPart = e->data.size();
    s->mtime = e->modified;
    s->ctime = e->created;
    s->grfMode = mode;
    s->clsid = e->clsid;
    s->grfStateBits = e->stateBits;
    // The root is reported under a fixed name here; CStorage::Stat puts the file's path in its
    // place when there is one.
    if (!(flags & STATFLAG_NONAME))
        return CoTaskName(e->type == cfb::kRoot ? u"Root Entry" : e->name, &s->pwcsName);
    return S_OK;
}

// Element names have 1 to 31 characters, as a compound file stores 32 with the terminator. A name
// of 31 passes and one of 32 fails. The four refused characters are not allowed by the format
// either.
bool ValidName(const OLECHAR* name) {
    if (!name || !*name) return false;
    size_t n = 0;
    for (; name[n]; n++)
        if (name[n] == u'\\' || name[n] == u'/' || name[n] == u':' || name[n] == u'!') return false;
    return n <= 31;
}

// A position and an access mode over the bytes of one Entry. Streams opened on the same element
// share those bytes, so what one writes the others read at once, but each moves its own position.
class CStorageStream final : public IStream {
  public:
    CStorageStream(std::shared_ptr<Doc> doc, Entry* e, DWORD mode)
        : m_doc(std::move(doc)), m_e(e), m_mode(mode) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_ISequentialStream || riid == IID_IStream) {
            *ppv = static_cast<IStream*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
    STDMETHODIMP_(ULONG) Release() override {
        ULONG n = --m_refs;
        if (n == 0) delete this;
        return n;
    }
    STDMETHODIMP Read(void* pv, ULONG cb, ULONG* pcbRead) override {
        if (!pv) return STG_E_INVALIDPOINTER;
        size_t size = m_e->data.size();
        // The test for the end comes first because size - m_pos is unsigned and would wrap. With
        // 10 bytes, position 8 and cb 5, n is 2; at or past the end it is 0. Both cases return
        // S_OK, so callers must look at pcbRead.
        ULONG n = m_pos >= size ? 0 : ULONG(std::min<ULONGLONG>(cb, size - m_pos));
        if (n) memcpy(pv, m_e->data.data() + m_pos, n);
        m_pos += n;
        if (pcbRead) *pcbRead = n;
        return S_OK;
    }
    STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
        if (pcbWritten) *pcbWritten = 0;
        if (!pv) return STG_E_INVALIDPOINTER;
        if (!Writable(m_mode)) return STG_E_ACCESSDENIED;
        // Keeps a stream below 2 GB, so that its size fits the 32-bit counts used when it is
        // copied. The sum is made in 64 bits and does not wrap.
        if (m_pos + cb > 0x7FFFFFFF) return STG_E_MEDIUMFULL;
        try {
            // Writing past the end grows the data, and the gap is filled with zeros: with 4 bytes,
            // position 10 and cb 2, the size becomes 12 and bytes 4 to 9 are 0. If the resize
            // throws, data and position are unchanged.
            if (m_pos + cb > m_e->data.size()) m_e->data.resize(size_t(m_pos + cb));
        } catch (...) {
            return STG_E_INSUFFICIENTMEMORY;
        }
        memcpy(m_e->data.data() + m_pos, pv, cb);
        m_pos += cb;
        m_doc->dirty = true;
        if (pcbWritten) *pcbWritten = cb;
        return S_OK;
    }
    STDMETHODIMP Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPos) override {
        // An unknown origin gives -1 and is refused below together with targets before the start.
        // With 10 bytes, STREAM_SEEK_END and -3 give 7, while -11 fails and leaves the position
        // alone.
        LONGLONG base = origin == STREAM_SEEK_SET   ? 0
                        : origin == STREAM_SEEK_CUR ? LONGLONG(m_pos)
                        : origin == STREAM_SEEK_END ? LONGLONG(m_e->data.size())
                                                    : -1;
        if (base < 0 || base + move.QuadPart < 0) return STG_E_INVALIDFUNCTION;
        // A position past the end is allowed; the data grows only when something is written there.
        m_pos = ULONGLONG(base + move.QuadPart);
        if (newPos) newPos->QuadPart = m_pos;
        return S_OK;
    }
    STDMETHODIMP SetSize(ULARGE_INTEGER size) override {
        if (!Writable(m_mode)) return STG_E_ACCESSDENIED;
        if (size.QuadPart > 0x7FFFFFFF) return STG_E_MEDIUMFULL;
        try {
            // New bytes are zero. The position is not moved, so after shrinking it may lie past
            // the end, where Read returns 0 bytes.
            m_e->data.resize(size_t(size.QuadPart));
        } catch (...) {
            return STG_E_INSUFFICIENTMEMORY;
        }
        m_doc->dirty = true;
        return S_OK;
    }
    STDMETHODIMP CopyTo(IStream* to, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                        ULARGE_INTEGER* pcbWritten) override {
        if (!to) return STG_E_INVALIDPOINTER;
        size_t size = m_e->data.size();
        // Callers may pass a huge cb to copy the rest: it is cut to what lies after the position,
        // and then to a value that fits in a ULONG. With nothing left, the target is not called.
        ULONG n = m_pos >= size ? 0
                                : ULONG(std::min<ULONGLONG>(
                                      std::min<ULONGLONG>(cb.QuadPart, size - m_pos), 0x7FFFFFFF));
        ULONG written = 0;
        HRESULT hr = n ? to->Write(m_e->data.data() + m_pos, n, &written) : S_OK;
        m_pos += n;
        if (pcbRead) pcbRead->QuadPart = n;
        if (pcbWritten) pcbWritten->QuadPart = written;
        return hr;
    }
    // Writes are already in the shared tree, so there is nothing to do. They reach the file
    // through CStorage::Commit or when the Doc is destroyed.
    STDMETHODIMP Commit(DWORD) override { return S_OK; }
    STDMETHODIMP Revert() override { return S_OK; }
    STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return STG_E_INVALIDFUNCTION;
    }
    STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return STG_E_INVALIDFUNCTION;
    }
    STDMETHODIMP Stat(STATSTG* s, DWORD flags) override {
        // The leading :: picks the free function, which this member would otherwise hide.
        return s ? ::Stat(m_e, m_mode, flags, s) : STG_E_INVALIDPOINTER;
    }
    // The clone works on the same bytes and starts at the same position, after which the two move
    // apart.
    STDMETHODIMP Clone(IStream** ppstm) override {
        if (!ppstm) return STG_E_INVALIDPOINTER;
        auto* c = new (std::nothrow) CStorageStream(m_doc, m_e, m_mode);
        if (!c) return E_OUTOFMEMORY;
        c->m_pos = m_pos;
        *ppstm = c;
        return S_OK;
    }

  private:
    ULONG m_refs = 1;
    std::shared_ptr<Doc> m_doc;
    // Not owned. It stays valid through m_doc, which keeps the Entry either in the tree or in its
    // removed list.
    Entry* m_e;
    DWORD m_mode;
    ULONGLONG m_pos = 0;
};

// Walks the children of one storage by index. It reads the live list and not a copy, so an element
// that is created meanwhile is added at the end and can still be reached.
class CEnumElements final : public IEnumSTATSTG {
  public:
    CEnumElements(std::shared_ptr<Doc> doc, Entry* e) : m_doc(std::move(doc)), m_e(e) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IEnumSTATSTG) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
    STDMETHODIMP_(ULONG) Release() override {
        ULONG n = --m_refs;
        if (n == 0) delete this;
        return n;
    }
    // Returns S_FALSE when fewer than celt elements were filled: asking for 5 with 3 left sets
    // fetched to 3. The caller frees pwcsName of each filled element.
    STDMETHODIMP Next(ULONG celt, STATSTG* rgelt, ULONG* fetched) override {
        if (!rgelt) return STG_E_INVALIDPOINTER;
        ULONG n = 0;
        while (n < celt && m_pos < m_e->children.size()) {
            HRESULT hr = ::Stat(m_e->children[m_pos].get(), 0, STATFLAG_DEFAULT, &rgelt[n]);
            // The position has not moved yet, so the element that failed is tried again by the
            // next call.
            if (FAILED(hr)) break;
            n++;
            m_pos++;
        }
        if (fetched) *fetched = n;
        return n == celt ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG celt) override {
        m_pos = std::min(m_e->children.size(), m_pos + celt);
        return m_pos < m_e->children.size() ? S_OK : S_FALSE;
    }
    STDMETHODIMP Reset() override {
        m_pos = 0;
        return S_OK;
    }
    STDMETHODIMP Clone(IEnumSTATSTG** ppenum) override {
        if (!ppenum) return STG_E_INVALIDPOINTER;
        auto* e = new (std::nothrow) CEnumElements(m_doc, m_e);
        if (!e) return E_OUTOFMEMORY;
        e->m_pos = m_pos;
        *ppenum = e;
        return S_OK;
    }

  private:
    ULONG m_refs = 1;
    std::shared_ptr<Doc> m_doc;
    Entry* m_e;
    size_t m_pos = 0;
};

// One storage of the tree. Creating and opening elements both end in Wrap, which gives the new
// object its own share of the Doc, so a child stays usable after its parent is released.
class CStorage final : public IStorage {
  public:
    CStorage(std::shared_ptr<Doc> doc, Entry* e, DWORD mode)
        : m_doc(std::move(doc)), m_e(e), m_mode(mode) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IStorage) {
            *ppv = static_cast<IStorage*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
    STDMETHODIMP_(ULONG) Release() override {
        ULONG n = --m_refs;
        if (n == 0) delete this;
        return n;
    }

    STDMETHODIMP CreateStream(const OLECHAR* name, DWORD mode, DWORD, DWORD,
                              IStream** ppstm) override {
        return Create(name, mode, cfb::kStream, reinterpret_cast<void**>(ppstm));
    }
    STDMETHODIMP OpenStream(const OLECHAR* name, void*, DWORD mode, DWORD,
                            IStream** ppstm) override {
        return Open(name, mode, cfb::kStream, reinterpret_cast<void**>(ppstm));
    }
    STDMETHODIMP CreateStorage(const OLECHAR* name, DWORD mode, DWORD, DWORD,
                               IStorage** ppstg) override {
        return Create(name, mode, cfb::kStorage, reinterpret_cast<void**>(ppstg));
    }
    STDMETHODIMP OpenStorage(const OLECHAR* name, IStorage*, DWORD mode, SNB, DWORD,
                             IStorage** ppstg) override {
        return Open(name, mode, cfb::kStorage, reinterpret_cast<void**>(ppstg));
    }
    // Works through the IStorage interface of the target, which may therefore belong to another
    // file or another implementation.
    STDMETHODIMP CopyTo(DWORD, const IID*, SNB, IStorage* dest) override {
        if (!dest) return STG_E_INVALIDPOINTER;
        return CopyInto(m_e, dest);
    }
    STDMETHODIMP MoveElementTo(const OLECHAR*, IStorage*, const OLECHAR*, DWORD) override {
        return E_NOTIMPL;
    }
    // Writes the whole file even when called on an inner storage, since the image can only be
    // built from the root.
    STDMETHODIMP Commit(DWORD) override { return m_doc->Flush(); }
    STDMETHODIMP Revert() override { return S_OK; }  // direct mode: nothing to undo
    STDMETHODIMP EnumElements(DWORD, void*, DWORD, IEnumSTATSTG** ppenum) override {
        if (!ppenum) return STG_E_INVALIDPOINTER;
        *ppenum = new (std::nothrow) CEnumElements(m_doc, m_e);
        return *ppenum ? S_OK : E_OUTOFMEMORY;
    }
    // Takes the element out of the tree but does not free it, because open objects may still point
    // to it. They keep working on the parked Entry, which is no longer part of the image.
    STDMETHODIMP DestroyElement(const OLECHAR* name) override {
        if (!name) return STG_E_INVALIDPOINTER;
        if (!Writable(m_mode)) return STG_E_ACCESSDENIED;
        for (auto it = m_e->children.begin(); it != m_e->children.end(); ++it) {
            if (cfb::CompareNames((*it)->name, name) != 0) continue;
            m_doc->removed.push_back(std::move(*it));
            // Erasing invalidates the iterator, so the loop must be left right after this.
            m_e->children.erase(it);
            m_doc->dirty = true;
            return S_OK;
        }
        return STG_E_FILENOTFOUND;
    }
    STDMETHODIMP RenameElement(const OLECHAR* oldName, const OLECHAR* newName) override {
        if (!oldName || !ValidName(newName)) return STG_E_INVALIDNAME;
        if (!Writable(m_mode)) return STG_E_ACCESSDENIED;
        Entry* e = m_e->Find(oldName);
        if (!e) return STG_E_FILENOTFOUND;
        // Names must stay unique within a storage, as elements are looked up by name alone.
        if (m_e->Find(newName)) return STG_E_FILEALREADYEXISTS;
        // The Entry itself stays in place, so objects open on the element are not disturbed.
        e->name = newName;
        m_doc->dirty = true;
        return S_OK;
    }
    STDMETHODIMP SetElementTimes(const OLECHAR* name, const FILETIME* c, const FILETIME*,
                                 const FILETIME* m) override {
        // A null name means this storage itself. Null times are left as they are, and the access
        // time is not kept.
        Entry* e = name ? m_e->Find(name) : m_e;
        if (!e) return STG_E_FILENOTFOUND;
        if (c) e->created = *c;
        if (m) e->modified = *m;
        // A document that is not writable cannot be flushed, so it is not marked as changed.
        m_doc->dirty = m_doc->writable;
        return S_OK;
    }
    STDMETHODIMP SetClass(REFCLSID clsid) override {
        if (!Writable(m_mode)) return STG_E_ACCESSDENIED;
        m_e->clsid = clsid;
        m_doc->dirty = true;
        return S_OK;
    }
    STDMETHODIMP SetStateBits(DWORD bits, DWORD mask) override {
        if (!Writable(m_mode)) return STG_E_ACCESSDENIED;
        // Only bits set in mask change. With old bits 0x0F, bits 0x30 and mask 0x33, 0x0C is kept
        // and 0x30 is added, which gives 0x3C.
        m_e->stateBits = (m_e->stateBits & ~mask) | (bits & mask);
        m_doc->dirty = true;
        return S_OK;
    }
    STDMETHODIMP Stat(STATSTG* s, DWORD flags) override {
        if (!s) return STG_E_INVALIDPOINTER;
        HRESULT hr = ::Stat(m_e, m_mode, flags, s);
        // The root of a file is reported by its path. On lock bytes the path is empty and the
        // fixed root name stays. The first name is freed before its pointer is overwritten.
        if (SUCCEEDED(hr) && m_e->type == cfb::kRoot && !(flags & STATFLAG_NONAME) &&
            !m_doc->path.empty()) {
            CoTaskMemFree(s->pwcsName);
            hr = CoTaskName(m_doc->path, &s->pwcsName);
        }
        return hr;
    }

  private:
    // Adds an element to this storage and opens it. The storage itself must be writable, whatever
    // mode is asked for the element.
    HRESULT Create(const OLECHAR* name, DWORD mode, BYTE type, void** out) {
        if (!out) return STG_E_INVALIDPOINTER;
        *out = nullptr;
        if (!ValidName(name)) return STG_E_INVALIDNAME;
        if (!Writable(m_mode)) return STG_E_ACCESSDENIED;
        // With STGM_CREATE an existing element of either type is replaced, together with
        // everything below it. It has to leave the tree first, or there would be two elements with
        // one name.
        if (m_e->Find(name)) {
            if (!(mode & STGM_CREATE)) return STG_E_FILEALREADYEXISTS;
            DestroyElement(name);
        }
        try {
            auto e = std::make_unique<Entry>();
            e->name = name;
            e->type = type;
            // Taken before the move, which empties e but leaves the Entry at the same address.
            Entry* raw = e.get();
            m_e->children.push_back(std::move(e));
            m_doc->dirty = true;
            return Wrap(raw, mode, out);
        } catch (...) {
            return STG_E_INSUFFICIENTMEMORY;
        }
    }
    HRESULT Open(const OLECHAR* name, DWORD mode, BYTE type, void** out) {
        if (!out) return STG_E_INVALIDPOINTER;
        *out = nullptr;
        if (!name) return STG_E_INVALIDNAME;
        // An element cannot be opened with more access than its parent has; asking for less is
        // fine.
        if (Writable(mode) && !Writable(m_mode)) return STG_E_ACCESSDENIED;
        Entry* e = m_e->Find(name);
        // An element of the other type counts as missing, so a stream cannot be opened as a
        // storage.
        if (!e || e->type != type) return STG_E_FILENOTFOUND;
        return Wrap(e, mode, out);
    }
    // The callers pass an IStream** or IStorage** as void**, so the pointer has to be converted to
    // exactly that interface before it is stored. The new object's first reference goes to the
    // caller.
    HRESULT Wrap(Entry* e, DWORD mode, void** out) {
        if (e->type == cfb::kStream)
            *out = static_cast<IStream*>(new (std::nothrow) CStorageStream(m_doc, e, mode));
        else
            *out = static_cast<IStorage*>(new (std::nothrow) CStorage(m_doc, e, mode));
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    // Copies depth first. Elements of the same name in the target are replaced and others stay.
    // The first error ends the copy, and what has been copied until then remains.
    static HRESULT CopyInto(const Entry* from, IStorage* dest) {
        for (auto& c : from->children) {
            if (c->type == cfb::kStream) {
                IStream* s = nullptr;
                HRESULT hr = dest->CreateStream(
                    c->name.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &s);
                if (FAILED(hr)) return hr;
                // An empty vector may return a null data pointer, which Write refuses, so an empty
                // stream is only created.
                hr = c->data.empty() ? S_OK
                                     : s->Write(c->data.data(), ULONG(c->data.size()), nullptr);
                s->Release();
                if (FAILED(hr)) return hr;
            } else {
                IStorage* sub = nullptr;
                HRESULT hr = dest->CreateStorage(
                    c->name.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                    &sub);
                if (FAILED(hr)) return hr;
                sub->SetClass(c->clsid);
                hr = CopyInto(c.get(), sub);
                sub->Release();
                if (FAILED(hr)) return hr;
            }
        }
        return dest->SetClass(from->clsid);
    }

    ULONG m_refs = 1;
    std::shared_ptr<Doc> m_doc;
    Entry* m_e;
    // The access this object was opened with. It can be narrower than that of the document, which
    // is why changes test it and not just Doc::writable.
    DWORD m_mode;
};

HRESULT ReadAll(ILockBytes* bytes, std::vector<BYTE>* image) {
    STATSTG stat{};
    HRESULT hr = bytes->Stat(&stat, STATFLAG_NONAME);
    if (FAILED(hr)) return hr;
    // The limit keeps the size within the 32-bit count that ReadAt takes.
    if (stat.cbSize.QuadPart > 0x7FFFFFFF) return STG_E_DOCFILECORRUPT;
    image->resize(size_t(stat.cbSize.QuadPart));
    ULONG read = 0;
    ULARGE_INTEGER at{};
    hr = image->empty() ? S_OK : bytes->ReadAt(at, image->data(), ULONG(image->size()), &read);
    if (FAILED(hr)) return hr;
    // Fewer bytes may arrive than Stat promised; the image is cut to what was really read.
    image->resize(read);
    return S_OK;
}

HRESULT ReadFileImage(const OLECHAR* name, std::vector<BYTE>* image) {
    // Other readers are allowed, but opening fails while someone has the file open for writing.
    // The handle is closed before returning, so a later Flush can open the same path for itself
    // alone.
    HANDLE f = CreateFileW(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) {
        DWORD e = GetLastError();
        // A missing file and a missing folder give the same result; other failures are reported as
        // denied access.
        return e == ERROR_FILE_NOT_FOUND   ? STG_E_FILENOTFOUND
               : e == ERROR_PATH_NOT_FOUND ? STG_E_FILENOTFOUND
                                           : STG_E_ACCESSDENIED;
    }
    LARGE_INTEGER size{};
    GetFileSizeEx(f, &size);
    if (size.QuadPart > 0x7FFFFFFF) {
        CloseHandle(f);
        return STG_E_DOCFILECORRUPT;
    }
    image->resize(size_t(size.QuadPart));
    DWORD read = 0;
    // An empty file is not an error here: the read is skipped and the caller gets an empty image
    // to judge.
    BOOL ok = image->empty() || ReadFile(f, image->data(), DWORD(image->size()), &read, nullptr);
    CloseHandle(f);
    if (!ok) return STG_E_READFAULT;
    image->resize(read);
    return S_OK;
}

HRESULT OpenImage(std::shared_ptr<Doc> doc, const std::vector<BYTE>& image, DWORD mode,
                  IStorage** out) {
    HRESULT hr = cfb::Parse(image.data(), image.size(), &doc->root);
    if (FAILED(hr)) return hr;
    // Set only after the image has been parsed. When parsing fails, the Doc is destroyed with
    // writable and dirty both false, and the source is left untouched.
    doc->writable = Writable(mode);
    *out = new (std::nothrow) CStorage(doc, &doc->root, mode);
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT CreateNew(std::shared_ptr<Doc> doc, DWORD mode, IStorage** out) {
    doc->root.type = cfb::kRoot;
    // Must be set before Flush, which otherwise returns S_OK without writing.
    doc->writable = true;
    // Writes an empty container at once, so it exists before the caller adds anything and a bad
    // path or full disk shows up here.
    HRESULT hr = doc->Flush();
    if (FAILED(hr)) return hr;
    *out = new (std::nothrow) CStorage(doc, &doc->root, mode);
    return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

STDAPI StgCreateDocfile(const OLECHAR* pwcsName, DWORD grfMode, DWORD, IStorage** ppstgOpen) {
    if (!ppstgOpen) return STG_E_INVALIDPOINTER;
    *ppstgOpen = nullptr;
    if (!pwcsName) return STG_E_INVALIDNAME;
    // Creating a file means writing it, so a read-only mode is refused.
    if (!Writable(grfMode)) return STG_E_INVALIDFLAG;
    return zel::ole32::Guarded([&]() -> HRESULT {
        // Without STGM_CREATE an existing file is kept and reported; with it, the flush in
        // CreateNew overwrites the file.
        if (!(grfMode & STGM_CREATE) && GetFileAttributesW(pwcsName) != INVALID_FILE_ATTRIBUTES)
            return STG_E_FILEALREADYEXISTS;
        auto doc = std::make_shared<Doc>();
        doc->path = pwcsName;
        return CreateNew(doc, grfMode, ppstgOpen);
    });
}

STDAPI StgOpenStorage(const OLECHAR* pwcsName, IStorage*, DWORD grfMode, SNB, DWORD,
                      IStorage** ppstgOpen) {
    if (!ppstgOpen) return STG_E_INVALIDPOINTER;
    *ppstgOpen = nullptr;
    if (!pwcsName) return STG_E_INVALIDNAME;
    return zel::ole32::Guarded([&]() -> HRESULT {
        std::vector<BYTE> image;
        // The image is read before there is a Doc, so a missing or locked file ends here with its
        // own error.
        HRESULT hr = ReadFileImage(pwcsName, &image);
        if (FAILED(hr)) return hr;
        auto doc = std::make_shared<Doc>();
        doc->path = pwcsName;
        return OpenImage(doc, image, grfMode, ppstgOpen);
    });
}

STDAPI StgIsStorageFile(const OLECHAR* pwcsName) {
    if (!pwcsName) return STG_E_INVALIDNAME;
    return zel::ole32::Guarded([&]() -> HRESULT {
        std::vector<BYTE> image;
        HRESULT hr = ReadFileImage(pwcsName, &image);
        if (FAILED(hr)) return hr;
        static const BYTE kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
        // A readable file that is no compound file gives S_FALSE, and errors are kept for files
        // that cannot be read. The size is tested first, as a compound file starts with a header
        // of 512 bytes: a file of 511 bytes is refused before memcmp runs.
        return image.size() >= 512 && memcmp(image.data(), kSignature, 8) == 0 ? S_OK : S_FALSE;
    });
}

STDAPI StgCreateDocfileOnILockBytes(ILockBytes* plkbyt, DWORD grfMode, DWORD,
                                    IStorage** ppstgOpen) {
    if (!ppstgOpen || !plkbyt) return STG_E_INVALIDPOINTER;
    *ppstgOpen = nullptr;
    return zel::ole32::Guarded([&]() -> HRESULT {
        auto doc = std::make_shared<Doc>();
        // This reference now belongs to the Doc, whose destructor releases it, also when CreateNew
        // fails.
        plkbyt->AddRef();
        doc->bytes = plkbyt;
        return CreateNew(doc, grfMode, ppstgOpen);
    });
}

STDAPI StgOpenStorageOnILockBytes(ILockBytes* plkbyt, IStorage*, DWORD grfMode, SNB, DWORD,
                                  IStorage** ppstgOpen) {
    if (!ppstgOpen || !plkbyt) return STG_E_INVALIDPOINTER;
    *ppstgOpen = nullptr;
    return zel::ole32::Guarded([&]() -> HRESULT {
        std::vector<BYTE> image;
        // Runs before AddRef, so a failed read has no reference to give back.
        HRESULT hr = ReadAll(plkbyt, &image);
        if (FAILED(hr)) return hr;
        auto doc = std::make_shared<Doc>();
        plkbyt->AddRef();
        doc->bytes = plkbyt;
        return OpenImage(doc, image, grfMode, ppstgOpen);
    });
}

STDAPI StgIsStorageILockBytes(ILockBytes* plkbyt) {
    if (!plkbyt) return STG_E_INVALIDPOINTER;
    BYTE head[8] = {};
    ULONG read = 0;
    ULARGE_INTEGER at{};
    HRESULT hr = plkbyt->ReadAt(at, head, 8, &read);
    if (FAILED(hr)) return hr;
    static const BYTE kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    // The count is checked because ReadAt may succeed with fewer bytes when the object is short.
    return read == 8 && memcmp(head, kSignature, 8) == 0 ? S_OK : S_FALSE;
}

// On failure the class id is set to CLSID_NULL, so the caller does not see an old value.
// STATFLAG_NONAME saves having to free a name.
STDAPI ReadClassStg(IStorage* pStg, CLSID* pclsid) {
    if (!pStg || !pclsid) return E_INVALIDARG;
    STATSTG s{};
    HRESULT hr = pStg->Stat(&s, STATFLAG_NONAME);
    *pclsid = SUCCEEDED(hr) ? s.clsid : CLSID_NULL;
    return hr;
}

// For a CStorage this changes the tree in memory; the file follows on the next Commit or when the
// Doc is destroyed.
STDAPI WriteClassStg(IStorage* pStg, REFCLSID rclsid) {
    if (!pStg) return E_INVALIDARG;
    return pStg->SetClass(rclsid);
}
