// The asynchronous file reader (File Source (Async.)): a file opened by IFileSourceFilter and
// offered as a byte stream through IAsyncReader on its output pin. Requests are served as
// they come, so WaitForNext hands back completed samples in order.
#include <deque>
#include <string>

#include "quartz.h"

namespace {

// Declared ahead because the pin keeps a pointer to the filter while the filter contains the pin.
// Pin methods that use the filter's members are defined after both classes.
class CAsyncReader;

class CAsyncOutputPin final : public CBasePin, public IAsyncReader {
  public:
    CAsyncOutputPin(CAsyncReader* filter, CCritSec* lock, HRESULT* phr);
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IAsyncReader) return GetInterface(static_cast<IAsyncReader*>(this), ppv);
        return CBasePin::NonDelegatingQueryInterface(riid, ppv);
    }
    HRESULT CheckMediaType(const CMediaType* pmt) override {
        // Only the major type is compared; the subtype is left to the downstream filter.
        return *pmt->Type() == MEDIATYPE_Stream ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;

    // IAsyncReader (its flush calls serve the pin's too).
    STDMETHODIMP RequestAllocator(IMemAllocator* pPreferred, ALLOCATOR_PROPERTIES* pProps,
                                  IMemAllocator** ppActual) override {
        CheckPointer(pProps, E_POINTER);
        CheckPointer(ppActual, E_POINTER);
        *ppActual = nullptr;
        // The caller's allocator is used if there is one, otherwise a new one is made. Either way
        // one reference is held from here on, which goes to the caller through ppActual or is
        // released when SetProperties fails.
        IMemAllocator* allocator = pPreferred;
        if (allocator) {
            allocator->AddRef();
        } else {
            HRESULT hr = S_OK;
            auto* a = new (std::nothrow) CMemAllocator(TEXT("Reader allocator"), nullptr, &hr);
            if (!a) return E_OUTOFMEMORY;
            a->NonDelegatingQueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(&allocator));
        }
        ALLOCATOR_PROPERTIES request = *pProps, actual{};
        // An alignment of zero or less is raised to 1, meaning no special alignment. The change is
        // made in a local copy, so the caller's pProps stays as it was.
        if (request.cbAlign < 1) request.cbAlign = 1;
        HRESULT hr = allocator->SetProperties(&request, &actual);
        if (FAILED(hr)) {
            allocator->Release();
            return hr;
        }
        *ppActual = allocator;
        return S_OK;
    }
    STDMETHODIMP Request(IMediaSample* pSample, DWORD_PTR dwUser) override {
        CheckPointer(pSample, E_POINTER);
        // The read happens here, on the calling thread and before the queue is locked, so a slow
        // disk does not hold up WaitForNext or a flush. Its result travels with the sample:
        // Request itself returns S_OK even for a failed or short read, and WaitForNext reports the
        // outcome.
        HRESULT hr = SyncReadAligned(pSample);
        CAutoLock lock(&m_queueLock);
        // A flush that began during the read drops the request before a reference is taken, so the
        // caller still has just its own.
        if (m_flushing) return VFW_E_WRONG_STATE;
        // The queue holds its own reference, which WaitForNext passes on to its caller along with
        // the sample.
        pSample->AddRef();
        m_done.push_back({pSample, dwUser, hr});
        m_ready.Set();
        return S_OK;
    }
    STDMETHODIMP WaitForNext(DWORD dwTimeout, IMediaSample** ppSample,
                             DWORD_PTR* pdwUser) override {
        CheckPointer(ppSample, E_POINTER);
        CheckPointer(pdwUser, E_POINTER);
        *ppSample = nullptr;
        *pdwUser = 0;
        // The event says that there is something to collect or that a flush is on. It stays set
        // until it is reset by hand, so several waiters can pass it together.
        if (!m_ready.Wait(dwTimeout)) return VFW_E_TIMEOUT;
        CAutoLock lock(&m_queueLock);
        // Another thread may have taken the last sample between the wait and the lock. During a
        // flush, samples still queued are handed out first, and only an empty queue gives
        // VFW_E_WRONG_STATE.
        if (m_done.empty()) return m_flushing ? VFW_E_WRONG_STATE : VFW_E_TIMEOUT;
        Done d = m_done.front();
        m_done.pop_front();
        // The event is reset only with the lock held, when the queue is empty and no flush is on;
        // otherwise a later wait would block although it has something to return.
        if (m_done.empty() && !m_flushing) m_ready.Reset();
        *ppSample = d.sample;
        *pdwUser = d.user;
        return d.hr;
    }
    STDMETHODIMP SyncReadAligned(IMediaSample* pSample) override {
        CheckPointer(pSample, E_POINTER);
        REFERENCE_TIME start, stop;
        HRESULT hr = pSample->GetTime(&start, &stop);
        if (FAILED(hr)) return hr;
        // The sample's times carry byte positions multiplied by UNITS (10,000,000). A start of
        // 5,120,000,000 and a stop of 10,240,000,000 mean position 512 and length 512.
        LONGLONG position = start / UNITS;
        LONGLONG length = stop / UNITS - position;
        // The length is held against the sample's buffer size, which also ensures that it fits the
        // LONG passed to Read.
        if (position < 0 || length < 0 || length > pSample->GetSize()) return E_INVALIDARG;
        BYTE* buffer = nullptr;
        pSample->GetPointer(&buffer);
        LONG got = 0;
        hr = Read(position, LONG(length), buffer, &got);
        // Records the bytes actually read, so a sample that runs past the end of the file is
        // marked as shorter; after a failure the count is 0.
        pSample->SetActualDataLength(got);
        return hr;
    }
    STDMETHODIMP SyncRead(LONGLONG llPosition, LONG lLength, BYTE* pBuffer) override {
        CheckPointer(pBuffer, E_POINTER);
        if (llPosition < 0 || lLength < 0) return E_INVALIDARG;
        LONG got = 0;
        return Read(llPosition, lLength, pBuffer, &got);
    }
    STDMETHODIMP Length(LONGLONG* pTotal, LONGLONG* pAvailable) override;
    STDMETHODIMP BeginFlush() override {
        CAutoLock lock(&m_queueLock);
        m_flushing = true;
        // Wakes threads blocked in WaitForNext even with nothing queued, so that they can return.
        m_ready.Set();
        return S_OK;
    }
    STDMETHODIMP EndFlush() override {
        CAutoLock lock(&m_queueLock);
        m_flushing = false;
        // With samples still queued the event stays set, since they can be collected after the
        // flush.
        if (m_done.empty()) m_ready.Reset();
        return S_OK;
    }

  private:
    HRESULT Read(LONGLONG position, LONG length, BYTE* buffer, LONG* got);
    struct Done {
        IMediaSample* sample;
        DWORD_PTR user;
        HRESULT hr;
    };
    CAsyncReader* m_reader;
    CCritSec m_queueLock;
    std::deque<Done> m_done;
    // TRUE makes this a manual-reset event. Its state is changed with m_queueLock held, which
    // keeps it in step with m_done and m_flushing.
    CAMEvent m_ready{TRUE};
    bool m_flushing = false;
};

class CAsyncReader final : public CBaseFilter, public IFileSourceFilter {
  public:
    explicit CAsyncReader(LPUNKNOWN pUnk, HRESULT* phr)
        : CBaseFilter(TEXT("File Source (Async.)"), pUnk, &m_lock, CLSID_AsyncReader),
          m_pin(this, &m_lock, phr) {}
    ~CAsyncReader() override {
        if (m_file != INVALID_HANDLE_VALUE) CloseHandle(m_file);
    }
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IFileSourceFilter)
            return GetInterface(static_cast<IFileSourceFilter*>(this), ppv);
        return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
    }
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? &m_pin : nullptr; }

    STDMETHODIMP Load(LPCOLESTR pszFileName, const AM_MEDIA_TYPE* pmt) override {
        CheckPointer(pszFileName, E_POINTER);
        CAutoLock lock(&m_lock);
        // A filter loads one file in its lifetime; a second call fails and leaves the first file
        // open.
        if (m_file != INVALID_HANDLE_VALUE) return E_UNEXPECTED;
        HANDLE file = CreateFileW(pszFileName, GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) return HRESULT_FROM_WIN32(GetLastError());
        LARGE_INTEGER size{};
        GetFileSizeEx(file, &size);
        // The handle and length must be in place before the type is worked out, because ReadLocked
        // depends on both.
        m_file = file;
        m_length = size.QuadPart;
        m_name = pszFileName;
        m_mt.InitMediaType();
        m_mt.SetType(&MEDIATYPE_Stream);
        if (pmt) {
            // Only the subtype is taken from the caller; the major type remains a byte stream
            // whatever pmt says.
            m_mt.SetSubtype(&pmt->subtype);
        } else {
            // Check bytes first, so a wave file of any name is one; then the extension.
            BYTE head[12] = {};
            LONG got = 0;
            ReadLocked(0, 12, head, &got);
            // A RIFF file has its tag at byte 0, a four-byte size, and the form name at byte 8. A
            // file shorter than 12 bytes fails the count and is judged by its extension alone.
            bool wave =
                got == 12 && memcmp(head, "RIFF", 4) == 0 && memcmp(head + 8, "WAVE", 4) == 0;
            auto dot = m_name.rfind(u'.');
            std::u16string ext = dot == std::u16string::npos ? u"" : m_name.substr(dot);
            for (auto& c : ext) c = char16_t(c >= u'a' && c <= u'z' ? c - 32 : c);
            m_mt.SetSubtype(wave || ext == u".WAV" ? &MEDIASUBTYPE_WAVE : &MEDIASUBTYPE_NULL);
        }
        m_mt.SetFormatType(&FORMAT_None);
        // Tells existing media type enumerators that their list is out of date, as the pin had no
        // type to offer before the load.
        m_pin.IncrementTypeVersion();
        return S_OK;
    }
    STDMETHODIMP GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) override {
        CheckPointer(ppszFileName, E_POINTER);
        CAutoLock lock(&m_lock);
        *ppszFileName = nullptr;
        if (m_file == INVALID_HANDLE_VALUE) return E_FAIL;
        *ppszFileName =
            static_cast<LPOLESTR>(CoTaskMemAlloc((m_name.size() + 1) * sizeof(OLECHAR)));
        if (!*ppszFileName) return E_OUTOFMEMORY;
        std::copy(m_name.begin(), m_name.end(), *ppszFileName);
        (*ppszFileName)[m_name.size()] = 0;
        if (pmt) CopyMediaType(pmt, &m_mt);
        return S_OK;
    }

    HRESULT ReadLocked(LONGLONG position, LONG length, BYTE* buffer, LONG* got) {
        *got = 0;
        if (m_file == INVALID_HANDLE_VALUE) return E_UNEXPECTED;
        if (position >= m_length) return S_FALSE;
        // Cuts the request at the end of the file. With 1000 bytes in the file, 200 bytes from
        // position 900 become 100, and the result is S_FALSE with got at 100. A start at or past
        // the end gives S_FALSE and 0 bytes.
        LONG want = LONG(std::min<LONGLONG>(length, m_length - position));
        LARGE_INTEGER at;
        at.QuadPart = position;
        DWORD read = 0;
        if (!SetFilePointerEx(m_file, at, nullptr, FILE_BEGIN) ||
            !ReadFile(m_file, buffer, DWORD(want), &read, nullptr))
            return HRESULT_FROM_WIN32(GetLastError());
        *got = LONG(read);
        return *got == length ? S_OK : S_FALSE;
    }

    // The locks are declared before the pin because members are constructed in this order and the
    // pin's constructor is given m_lock.
    CCritSec m_lock;
    CCritSec m_fileLock;
    CAsyncOutputPin m_pin;
    HANDLE m_file = INVALID_HANDLE_VALUE;
    LONGLONG m_length = 0;
    std::u16string m_name;
    CMediaType m_mt;
};

CAsyncOutputPin::CAsyncOutputPin(CAsyncReader* filter, CCritSec* lock, HRESULT* phr)
    : CBasePin(TEXT("Async output pin"), filter, lock, phr, u"Output", PINDIR_OUTPUT),
      m_reader(filter) {}

HRESULT CAsyncOutputPin::GetMediaType(int iPosition, CMediaType* pmt) {
    if (iPosition < 0) return E_INVALIDARG;
    // There is one type, at index 0, and only once a file is loaded.
    if (iPosition > 0 || m_reader->m_file == INVALID_HANDLE_VALUE) return VFW_S_NO_MORE_ITEMS;
    *pmt = m_reader->m_mt;
    return S_OK;
}

STDMETHODIMP CAsyncOutputPin::Length(LONGLONG* pTotal, LONGLONG* pAvailable) {
    CheckPointer(pTotal, E_POINTER);
    CheckPointer(pAvailable, E_POINTER);
    *pTotal = *pAvailable = m_reader->m_length;
    return S_OK;
}

HRESULT CAsyncOutputPin::Read(LONGLONG position, LONG length, BYTE* buffer, LONG* got) {
    // The seek and the read share the file pointer of one handle, so the lock must cover both;
    // otherwise two callers could read from each other's positions.
    CAutoLock lock(&m_reader->m_fileLock);
    return m_reader->ReadLocked(position, length, buffer, got);
}

}  // namespace

CUnknown* CALLBACK CreateAsyncReader(LPUNKNOWN pUnk, HRESULT* phr) {
    auto* p = new (std::nothrow) CAsyncReader(pUnk, phr);
    // phr is written here only when allocation fails. The base constructors report through it as
    // well, so a non-null pointer alone does not prove success.
    if (!p) *phr = E_OUTOFMEMORY;
    return p;
}
