// Streams and lock bytes over a global memory block (CreateStreamOnHGlobal,
// CreateILockBytesOnHGlobal): the block grows as data is written past its end; clones share
// it; the block is freed with the last user when asked to.
#include <objidl.h>
#include <string.h>

#include <atomic>
#include <new>

#include "apartment.h"

namespace {

// Private identities by which the functions below recognise their own objects.
constexpr GUID kHGlobalStream = {
    0x7A1E93C0, 0x41D2, 0x4B6E, {0x9C, 0x05, 0x3E, 0x11, 0x52, 0x8A, 0x60, 0x01}};
// Differs from the stream's identity in the first field, so neither kind of object answers for the
// other.
constexpr GUID kHGlobalLockBytes = {
    0x7A1E93C1, 0x41D2, 0x4B6E, {0x9C, 0x05, 0x3E, 0x11, 0x52, 0x8A, 0x60, 0x01}};

// The block and its logical size, shared by a stream and its clones.
class Block {
  public:
    // The count starts at one. That reference belongs to the creator and passes to the stream or
    // lock bytes built on the block.
    Block(HGLOBAL h, bool deleteOnRelease, ULONGLONG size)
        : m_h(h), m_delete(deleteOnRelease), m_size(size) {}
    ~Block() {
        // Without the flag the memory outlives the block, and freeing it is the business of
        // whoever holds the handle.
        if (m_delete) GlobalFree(m_h);
    }
    void AddRef() { ++m_refs; }
    void Release() {
        if (--m_refs == 0) delete this;
    }
    HGLOBAL Handle() const { return m_h; }
    ULONGLONG Size() const { return m_size; }
    // Sets the logical size and reallocates only when the memory is too small. Shrinking changes
    // m_size alone, so the allocation never gets smaller here.
    HRESULT SetSize(ULONGLONG size) {
        // The limit is 2 GB less one byte; checking it first also means the cast to SIZE_T below
        // loses nothing in a 32-bit process.
        if (size > 0x7FFFFFFF) return STG_E_MEDIUMFULL;
        if (size > GlobalSize(m_h)) {
            HGLOBAL grown = GlobalReAlloc(m_h, SIZE_T(size), GMEM_MOVEABLE);
            // A failed GlobalReAlloc leaves the old memory valid, so the handle and size stay as
            // they were.
            if (!grown) return E_OUTOFMEMORY;
            m_h = grown;
        }
        m_size = size;
        return S_OK;
    }
    HRESULT ReadAt(ULONGLONG at, void* pv, ULONG cb, ULONG* read) {
        // With 10 bytes of data, reading 5 at offset 8 gives 2, and at offset 12 gives 0. Testing
        // the offset first keeps the unsigned subtraction from wrapping. A short read is still
        // S_OK.
        ULONG n = at >= m_size ? 0 : ULONG(std::min<ULONGLONG>(cb, m_size - at));
        // Nothing is locked for an empty read; GlobalLock would fail on the zero-byte block
        // MakeBlock starts with.
        if (n) {
            auto* p = static_cast<BYTE*>(GlobalLock(m_h));
            if (!p) return E_OUTOFMEMORY;
            memcpy(pv, p + at, n);
            GlobalUnlock(m_h);
        }
        if (read) *read = n;
        return S_OK;
    }
    HRESULT WriteAt(ULONGLONG at, const void* pv, ULONG cb, ULONG* written) {
        if (written) *written = 0;
        // An empty write succeeds without growing the block, even at an offset past the end.
        if (cb == 0) return S_OK;
        if (at + cb > m_size) {
            // Growing comes before locking because reallocation may move the memory. Writing 5
            // bytes at offset 8 of 10 first sets the size to 13.
            HRESULT hr = SetSize(at + cb);
            if (FAILED(hr)) return hr;
        }
        auto* p = static_cast<BYTE*>(GlobalLock(m_h));
        if (!p) return E_OUTOFMEMORY;
        memcpy(p + at, pv, cb);
        GlobalUnlock(m_h);
        if (written) *written = cb;
        return S_OK;
    }

  private:
    std::atomic<LONG> m_refs{1};
    HGLOBAL m_h;
    bool m_delete;
    ULONGLONG m_size;
};

void Stat(STATSTG* s, DWORD type, ULONGLONG size) {
    // Zeroing leaves the name pointer null, so the caller has no string to free, and leaves the
    // times and class identifier empty.
    memset(s, 0, sizeof *s);
    s->type = type;
    s->cbSize.QuadPart = size;
    s->grfMode = STGM_READWRITE;
}

// A stream is a position of its own over a shared Block. Clones see each other's writes and size
// changes but seek independently.
class HGlobalStream final : public IStream {
  public:
    // Takes over the caller's reference to the block without an AddRef; the destructor gives it
    // back.
    explicit HGlobalStream(Block* block) : m_block(block) {}
    ~HGlobalStream() { m_block->Release(); }
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        // The private identity yields the same IStream pointer, which lets GetHGlobalFromStream
        // cast it back to this class.
        if (riid == IID_IUnknown || riid == IID_ISequentialStream || riid == IID_IStream ||
            riid == kHGlobalStream) {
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
        ULONG n = 0;
        HRESULT hr = m_block->ReadAt(m_pos, pv, cb, &n);
        // The position moves by what was really copied, so a failed read leaves it in place.
        m_pos += n;
        if (pcbRead) *pcbRead = n;
        return hr;
    }
    STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
        if (!pv) return STG_E_INVALIDPOINTER;
        // A local count is used because the caller's pointer may be null while the position still
        // has to advance.
        ULONG n = 0;
        HRESULT hr = m_block->WriteAt(m_pos, pv, cb, &n);
        m_pos += n;
        if (pcbWritten) *pcbWritten = n;
        return hr;
    }
    // Computes the new position from the chosen base: with 100 bytes, -20 from the end gives 80.
    // Positions past the end are accepted; a read there returns nothing and a write grows the
    // block. A negative result is refused and the old position kept.
    STDMETHODIMP Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override {
        LONGLONG base;
        switch (origin) {
            case STREAM_SEEK_SET:
                base = 0;
                break;
            case STREAM_SEEK_CUR:
                base = LONGLONG(m_pos);
                break;
            case STREAM_SEEK_END:
                base = LONGLONG(m_block->Size());
                break;
            default:
                return STG_E_INVALIDFUNCTION;
        }
        LONGLONG target = base + move.QuadPart;
        if (target < 0) return STG_E_INVALIDFUNCTION;
        m_pos = ULONGLONG(target);
        if (newPosition) newPosition->QuadPart = m_pos;
        return S_OK;
    }
    // The position is not adjusted, so after shrinking it may lie past the end.
    STDMETHODIMP SetSize(ULARGE_INTEGER size) override { return m_block->SetSize(size.QuadPart); }
    STDMETHODIMP CopyTo(IStream* to, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                        ULARGE_INTEGER* pcbWritten) override {
        if (!to) return STG_E_INVALIDPOINTER;
        ULONGLONG left = cb.QuadPart, read = 0, written = 0;
        BYTE buffer[4096];
        HRESULT hr = S_OK;
        // Copies through a fixed buffer from the current position: 10000 bytes go as 4096, 4096
        // and 1808. Reaching the end of the data early stops the loop with S_OK, and the counts
        // tell how much was moved.
        while (left) {
            ULONG n = 0;
            hr = Read(buffer, ULONG(std::min<ULONGLONG>(left, sizeof buffer)), &n);
            if (FAILED(hr) || n == 0) break;
            read += n;
            ULONG w = 0;
            hr = to->Write(buffer, n, &w);
            written += w;
            if (FAILED(hr)) break;
            left -= n;
        }
        if (pcbRead) pcbRead->QuadPart = read;
        if (pcbWritten) pcbWritten->QuadPart = written;
        return hr;
    }
    // Writes go straight to the shared block, so there is nothing to commit, and Revert undoes
    // nothing.
    STDMETHODIMP Commit(DWORD) override { return S_OK; }
    STDMETHODIMP Revert() override { return S_OK; }
    STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return STG_E_INVALIDFUNCTION;
    }
    STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return STG_E_INVALIDFUNCTION;
    }
    // This member hides the free function of the same name, hence the :: in the call. The flags
    // are ignored, as no name is ever returned.
    STDMETHODIMP Stat(STATSTG* s, DWORD) override {
        if (!s) return STG_E_INVALIDPOINTER;
        ::Stat(s, STGTY_STREAM, m_block->Size());
        return S_OK;
    }
    STDMETHODIMP Clone(IStream** ppstm) override {
        if (!ppstm) return STG_E_INVALIDPOINTER;
        // The clone's destructor will release the block, so its reference is taken first and given
        // back if the allocation fails.
        m_block->AddRef();
        auto* clone = new (std::nothrow) HGlobalStream(m_block);
        if (!clone) {
            m_block->Release();
            return E_OUTOFMEMORY;
        }
        // The clone starts where this stream stands; after that the two positions are separate.
        clone->m_pos = m_pos;
        *ppstm = clone;
        return S_OK;
    }
    // The handle as it is now; growing the block can replace it, so callers should not keep it
    // across writes.
    HGLOBAL Handle() const { return m_block->Handle(); }

  private:
    std::atomic<ULONG> m_refs{1};
    Block* m_block;
    ULONGLONG m_pos = 0;
};

// The same Block behind an interface that names the offset in each call, so no position is kept.
class HGlobalLockBytes final : public ILockBytes {
  public:
    explicit HGlobalLockBytes(Block* block) : m_block(block) {}
    ~HGlobalLockBytes() { m_block->Release(); }
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_ILockBytes || riid == kHGlobalLockBytes) {
            *ppv = static_cast<ILockBytes*>(this);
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
    STDMETHODIMP ReadAt(ULARGE_INTEGER at, void* pv, ULONG cb, ULONG* pcbRead) override {
        // A null buffer is refused even when no bytes are asked for.
        if (!pv) return STG_E_INVALIDPOINTER;
        return m_block->ReadAt(at.QuadPart, pv, cb, pcbRead);
    }
    STDMETHODIMP WriteAt(ULARGE_INTEGER at, const void* pv, ULONG cb, ULONG* pcbWritten) override {
        if (!pv) return STG_E_INVALIDPOINTER;
        return m_block->WriteAt(at.QuadPart, pv, cb, pcbWritten);
    }
    // Nothing is buffered between the caller and the block.
    STDMETHODIMP Flush() override { return S_OK; }
    STDMETHODIMP SetSize(ULARGE_INTEGER cb) override { return m_block->SetSize(cb.QuadPart); }
    STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return STG_E_INVALIDFUNCTION;
    }
    STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return STG_E_INVALIDFUNCTION;
    }
    STDMETHODIMP Stat(STATSTG* s, DWORD) override {
        if (!s) return STG_E_INVALIDPOINTER;
        ::Stat(s, STGTY_LOCKBYTES, m_block->Size());
        return S_OK;
    }
    HGLOBAL Handle() const { return m_block->Handle(); }

  private:
    std::atomic<ULONG> m_refs{1};
    Block* m_block;
};

// A new block, or the caller's with its whole size as the data.
HRESULT MakeBlock(HGLOBAL h, BOOL deleteOnRelease, Block** out) {
    ULONGLONG size = 0;
    if (!h) {
        // Allocated movable and empty; SetSize enlarges it on the first write.
        h = GlobalAlloc(GMEM_MOVEABLE | GMEM_NODISCARD, 0);
        if (!h) return E_OUTOFMEMORY;
    } else {
        // GlobalSize may be more than was asked for in GlobalAlloc, so the data can seem a few
        // bytes longer; SetSize corrects it.
        size = GlobalSize(h);
    }
    *out = new (std::nothrow) Block(h, deleteOnRelease != FALSE, size);
    return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

// With no handle given and fDeleteOnRelease false, the new memory outlives the stream, so the
// caller must fetch its handle with GetHGlobalFromStream and free it.
STDAPI CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, LPSTREAM* ppstm) {
    if (!ppstm) return E_INVALIDARG;
    *ppstm = nullptr;
    Block* block = nullptr;
    HRESULT hr = MakeBlock(hGlobal, fDeleteOnRelease, &block);
    if (FAILED(hr)) return hr;
    auto* s = new (std::nothrow) HGlobalStream(block);
    if (!s) {
        // No stream took over the block's one reference, so this release destroys it.
        block->Release();
        return E_OUTOFMEMORY;
    }
    *ppstm = s;
    return S_OK;
}

STDAPI GetHGlobalFromStream(LPSTREAM pstm, HGLOBAL* phglobal) {
    if (!pstm || !phglobal) return E_INVALIDARG;
    IStream* ours = nullptr;
    // Only this module's streams answer to the private identity. A foreign stream fails here,
    // before the cast below could misread it.
    if (FAILED(pstm->QueryInterface(kHGlobalStream, reinterpret_cast<void**>(&ours))))
        return E_INVALIDARG;
    *phglobal = static_cast<HGlobalStream*>(ours)->Handle();
    // Drops the reference QueryInterface added. The handle is neither copied nor transferred; the
    // block goes on using it.
    ours->Release();
    return S_OK;
}

// Follows the same ownership steps as CreateStreamOnHGlobal: the lock bytes take over the block's
// first reference.
STDAPI CreateILockBytesOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, LPLOCKBYTES* pplkbyt) {
    if (!pplkbyt) return E_INVALIDARG;
    *pplkbyt = nullptr;
    Block* block = nullptr;
    HRESULT hr = MakeBlock(hGlobal, fDeleteOnRelease, &block);
    if (FAILED(hr)) return hr;
    auto* l = new (std::nothrow) HGlobalLockBytes(block);
    if (!l) {
        block->Release();
        return E_OUTOFMEMORY;
    }
    *pplkbyt = l;
    return S_OK;
}

STDAPI GetHGlobalFromILockBytes(LPLOCKBYTES plkbyt, HGLOBAL* phglobal) {
    if (!plkbyt || !phglobal) return E_INVALIDARG;
    ILockBytes* ours = nullptr;
    // A stream made here is refused too, since it answers only to its own identity.
    if (FAILED(plkbyt->QueryInterface(kHGlobalLockBytes, reinterpret_cast<void**>(&ours))))
        return E_INVALIDARG;
    *phglobal = static_cast<HGlobalLockBytes*>(ours)->Handle();
    ours->Release();
    return S_OK;
}
