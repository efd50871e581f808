// Streams and lock bytes over a global memory block (CreateStreamOnHGlobal,
// CreateILockBytesOnHGlobal): the block grows as data is written past its end; clones share
// it; the block is freed with the last user when asked to.
#include <objidl.h>
#include <string.h>

#include <atomic>
#include <new>

#include "apartment.h"
#include "comobject.h"

namespace {

using zel::ole32::ComObject;

// Private identities by which the functions below recognise their own objects.
constexpr GUID kHGlobalStream = {
    0x7A1E93C0, 0x41D2, 0x4B6E, {0x9C, 0x05, 0x3E, 0x11, 0x52, 0x8A, 0x60, 0x01}};
constexpr GUID kHGlobalLockBytes = {
    0x7A1E93C1, 0x41D2, 0x4B6E, {0x9C, 0x05, 0x3E, 0x11, 0x52, 0x8A, 0x60, 0x01}};

// The block and its logical size, shared by a stream and its clones.
class Block {
  public:
    Block(HGLOBAL h, bool deleteOnRelease, ULONGLONG size)
        : m_h(h), m_delete(deleteOnRelease), m_size(size) {}
    ~Block() {
        if (m_delete) GlobalFree(m_h);
    }
    void AddRef() { ++m_refs; }
    void Release() {
        if (--m_refs == 0) delete this;
    }
    HGLOBAL Handle() const { return m_h; }
    ULONGLONG Size() const { return m_size; }
    HRESULT SetSize(ULONGLONG size) {
        if (size > 0x7FFFFFFF) return STG_E_MEDIUMFULL;
        if (size > GlobalSize(m_h)) {
            HGLOBAL grown = GlobalReAlloc(m_h, SIZE_T(size), GMEM_MOVEABLE);
            if (!grown) return E_OUTOFMEMORY;
            m_h = grown;
        }
        m_size = size;
        return S_OK;
    }
    HRESULT ReadAt(ULONGLONG at, void* pv, ULONG cb, ULONG* read) {
        ULONG n = at >= m_size ? 0 : ULONG(std::min<ULONGLONG>(cb, m_size - at));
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
        if (cb == 0) return S_OK;
        if (at + cb > m_size) {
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
    memset(s, 0, sizeof *s);
    s->type = type;
    s->cbSize.QuadPart = size;
    s->grfMode = STGM_READWRITE;
}

class HGlobalStream final
    : public ComObject<HGlobalStream, IStream, IID_ISequentialStream, IID_IStream, kHGlobalStream> {
  public:
    explicit HGlobalStream(Block* block) : m_block(block) {}
    ~HGlobalStream() { m_block->Release(); }
    STDMETHODIMP Read(void* pv, ULONG cb, ULONG* pcbRead) override {
        if (!pv) return STG_E_INVALIDPOINTER;
        ULONG n = 0;
        HRESULT hr = m_block->ReadAt(m_pos, pv, cb, &n);
        m_pos += n;
        if (pcbRead) *pcbRead = n;
        return hr;
    }
    STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
        if (!pv) return STG_E_INVALIDPOINTER;
        ULONG n = 0;
        HRESULT hr = m_block->WriteAt(m_pos, pv, cb, &n);
        m_pos += n;
        if (pcbWritten) *pcbWritten = n;
        return hr;
    }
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
    STDMETHODIMP SetSize(ULARGE_INTEGER size) override { return m_block->SetSize(size.QuadPart); }
    STDMETHODIMP CopyTo(IStream* to, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                        ULARGE_INTEGER* pcbWritten) override {
        if (!to) return STG_E_INVALIDPOINTER;
        ULONGLONG left = cb.QuadPart, read = 0, written = 0;
        BYTE buffer[4096];
        HRESULT hr = S_OK;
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
    STDMETHODIMP Commit(DWORD) override { return S_OK; }
    STDMETHODIMP Revert() override { return S_OK; }
    STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return STG_E_INVALIDFUNCTION;
    }
    STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return STG_E_INVALIDFUNCTION;
    }
    STDMETHODIMP Stat(STATSTG* s, DWORD) override {
        if (!s) return STG_E_INVALIDPOINTER;
        ::Stat(s, STGTY_STREAM, m_block->Size());
        return S_OK;
    }
    STDMETHODIMP Clone(IStream** ppstm) override {
        if (!ppstm) return STG_E_INVALIDPOINTER;
        m_block->AddRef();
        auto* clone = new (std::nothrow) HGlobalStream(m_block);
        if (!clone) {
            m_block->Release();
            return E_OUTOFMEMORY;
        }
        clone->m_pos = m_pos;
        *ppstm = clone;
        return S_OK;
    }
    HGLOBAL Handle() const { return m_block->Handle(); }

  private:
    Block* m_block;
    ULONGLONG m_pos = 0;
};

class HGlobalLockBytes final
    : public ComObject<HGlobalLockBytes, ILockBytes, IID_ILockBytes, kHGlobalLockBytes> {
  public:
    explicit HGlobalLockBytes(Block* block) : m_block(block) {}
    ~HGlobalLockBytes() { m_block->Release(); }
    STDMETHODIMP ReadAt(ULARGE_INTEGER at, void* pv, ULONG cb, ULONG* pcbRead) override {
        if (!pv) return STG_E_INVALIDPOINTER;
        return m_block->ReadAt(at.QuadPart, pv, cb, pcbRead);
    }
    STDMETHODIMP WriteAt(ULARGE_INTEGER at, const void* pv, ULONG cb, ULONG* pcbWritten) override {
        if (!pv) return STG_E_INVALIDPOINTER;
        return m_block->WriteAt(at.QuadPart, pv, cb, pcbWritten);
    }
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
    Block* m_block;
};

// A new block, or the caller's with its whole size as the data.
HRESULT MakeBlock(HGLOBAL h, BOOL deleteOnRelease, Block** out) {
    ULONGLONG size = 0;
    if (!h) {
        h = GlobalAlloc(GMEM_MOVEABLE | GMEM_NODISCARD, 0);
        if (!h) return E_OUTOFMEMORY;
    } else {
        size = GlobalSize(h);
    }
    *out = new (std::nothrow) Block(h, deleteOnRelease != FALSE, size);
    return *out ? S_OK : E_OUTOFMEMORY;
}

// Wraps a global memory block (a new one when hGlobal is null) in one of the
// objects above; the object holds the block's only reference.
template <class Wrapper, class Interface>
HRESULT WrapHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, Interface** out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    Block* block = nullptr;
    HRESULT hr = MakeBlock(hGlobal, fDeleteOnRelease, &block);
    if (FAILED(hr)) return hr;
    auto* w = new (std::nothrow) Wrapper(block);
    if (!w) {
        block->Release();
        return E_OUTOFMEMORY;
    }
    *out = w;
    return S_OK;
}

// The block under an object made by WrapHGlobal; any other object is refused.
template <class Wrapper, class Interface>
HRESULT HandleOfWrapper(Interface* object, const GUID& self, HGLOBAL* phglobal) {
    if (!object || !phglobal) return E_INVALIDARG;
    Interface* ours = nullptr;
    if (FAILED(object->QueryInterface(self, reinterpret_cast<void**>(&ours)))) return E_INVALIDARG;
    *phglobal = static_cast<Wrapper*>(ours)->Handle();
    ours->Release();
    return S_OK;
}

}  // namespace

STDAPI CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, LPSTREAM* ppstm) {
    return WrapHGlobal<HGlobalStream>(hGlobal, fDeleteOnRelease, ppstm);
}

STDAPI GetHGlobalFromStream(LPSTREAM pstm, HGLOBAL* phglobal) {
    return HandleOfWrapper<HGlobalStream>(pstm, kHGlobalStream, phglobal);
}

STDAPI CreateILockBytesOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, LPLOCKBYTES* pplkbyt) {
    return WrapHGlobal<HGlobalLockBytes>(hGlobal, fDeleteOnRelease, pplkbyt);
}

STDAPI GetHGlobalFromILockBytes(LPLOCKBYTES plkbyt, HGLOBAL* phglobal) {
    return HandleOfWrapper<HGlobalLockBytes>(plkbyt, kHGlobalLockBytes, phglobal);
}
