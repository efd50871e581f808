// The Reverse Filter: gathers every frame of the stream it receives and, at the end of the
// stream, sends them out in reverse order, followed by the end of the stream. What passes a
// few megabytes is spilled to a temporary file that is deleted when it is closed, so an hour
// of audio is never held in memory. Seeking passes upstream, so the positioned range is what
// comes out reversed.
#include <initguid.h>
#include <streams.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "vreverse.h"

namespace {

// Collects the whole input before sending anything. Receive appends each sample to m_memory, and
// Spill moves what has gathered to a file when the next sample would pass the limit, so the file
// holds the older frames and memory the newest. EndOfStream then calls DeliverReversed, which
// passes memory and then the file's chunks, last chunk first, to ReverseOut; that fills downstream
// buffers and stamps them from m_outFrames. Discard returns all but that counter to empty at every
// start, stop, new segment and end of stream.
const AMOVIESETUP_MEDIATYPE kPinTypes = {&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM};
const AMOVIESETUP_PIN kPins[] = {
    {u"Input", FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &kPinTypes},
    {u"Output", FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &kPinTypes}};
// With this merit the graph does not pick the filter by itself when connecting pins; it has to be
// added explicitly.
const AMOVIESETUP_FILTER kSetup = {&CLSID_ReverseFilter, u"Reverse Filter", MERIT_DO_NOT_USE, 2,
                                   kPins};

// Data kept in memory before it goes to the spill file.
constexpr size_t kMemoryLimit = 4 << 20;
// Bytes per delivered sample (rounded down to whole frames).
constexpr LONG kOutputBytes = 64 << 10;

// Receive is replaced as a whole, so the base class's scheme of one output sample for each input
// sample does not come into play.
class CReverseFilter final : public CTransformFilter {
  public:
    CReverseFilter(LPUNKNOWN pUnk, HRESULT*)
        : CTransformFilter(NAME("Reverse Filter"), pUnk, CLSID_ReverseFilter) {}
    ~CReverseFilter() override { Discard(); }

    const AMOVIESETUP_FILTER* GetSetupData() override { return &kSetup; }

    HRESULT CheckInputType(const CMediaType* mt) override {
        // The length is checked before the cast: PCMWAVEFORMAT reaches as far as wBitsPerSample,
        // the last field read here.
        if (*mt->Type() != MEDIATYPE_Audio || *mt->FormatType() != FORMAT_WaveFormatEx ||
            mt->FormatLength() < sizeof(PCMWAVEFORMAT))
            return VFW_E_TYPE_NOT_ACCEPTED;
        auto* w = reinterpret_cast<const WAVEFORMATEX*>(mt->Format());
        // A frame must be its channels times whole bytes, so 24-bit stereo needs 2 * 3 = 6. This
        // also rules out a block align of 0, by which later code divides.
        if (w->wFormatTag != WAVE_FORMAT_PCM || w->nChannels == 0 || w->nSamplesPerSec == 0 ||
            w->wBitsPerSample < 8 || w->nBlockAlign != w->nChannels * ((w->wBitsPerSample + 7) / 8))
            return VFW_E_TYPE_NOT_ACCEPTED;
        return S_OK;
    }
    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override {
        // Frames are moved but not altered, so both sides must have the same type.
        return *in == *out ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT GetMediaType(int position, CMediaType* mt) override {
        if (!m_pInput->IsConnected()) return E_UNEXPECTED;
        if (position < 0) return E_INVALIDARG;
        if (position > 0) return VFW_S_NO_MORE_ITEMS;
        *mt = m_pInput->CurrentMediaType();
        return S_OK;
    }
    HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* request) override {
        ALLOCATOR_PROPERTIES want = *request, actual{};
        want.cBuffers = std::max<LONG>(want.cBuffers, 2);
        want.cbBuffer = std::max<LONG>(want.cbBuffer, kOutputBytes);
        if (want.cbAlign < 1) want.cbAlign = 1;
        HRESULT hr = alloc->SetProperties(&want, &actual);
        if (FAILED(hr)) return hr;
        // At least one frame must fit in a buffer, or ReverseOut would copy nothing per pass and
        // never finish.
        return actual.cbBuffer < Align() ? E_FAIL : S_OK;
    }

    HRESULT StartStreaming() override {
        Discard();
        return S_OK;
    }
    HRESULT StopStreaming() override {
        // A stop before the end of the stream also has to free the memory and close the spill
        // file.
        Discard();
        return S_OK;
    }
    // A new segment (a run or a seek) starts the gathering over.
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override {
        // Frames from before a seek must not mix with those of the new range.
        Discard();
        return CTransformFilter::NewSegment(start, stop, rate);
    }

    HRESULT Receive(IMediaSample* sample) override {
        BYTE* p = nullptr;
        if (FAILED(sample->GetPointer(&p))) return E_POINTER;
        LONG bytes = sample->GetActualDataLength();
        if (bytes <= 0) return S_OK;
        // Tested before appending, so what is held goes to disk first and the new sample then
        // starts in nearly empty memory.
        if (m_memory.size() + size_t(bytes) > kMemoryLimit) {
            HRESULT hr = Spill();
            if (FAILED(hr)) {
                // The event tells the application; the returned code tells the upstream filter to
                // stop sending.
                NotifyEvent(EC_ERRORABORT, hr, 0);
                return hr;
            }
        }
        try {
            m_memory.insert(m_memory.end(), p, p + bytes);
        } catch (const std::bad_alloc&) {
            NotifyEvent(EC_ERRORABORT, E_OUTOFMEMORY, 0);
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }

    HRESULT EndOfStream() override {
        HRESULT hr;
        try {
            hr = DeliverReversed();
        } catch (const std::bad_alloc&) {
            hr = E_OUTOFMEMORY;
        }
        // Done on success and failure alike. S_FALSE, a delivery that was cut short, is not a
        // failure, so the end of the stream is still passed on.
        Discard();
        if (FAILED(hr)) {
            NotifyEvent(EC_ERRORABORT, hr, 0);
            return hr;
        }
        return CTransformFilter::EndOfStream();
    }

  private:
    const WAVEFORMATEX& Format() {
        return *reinterpret_cast<const WAVEFORMATEX*>(m_pInput->CurrentMediaType().Format());
    }
    // Unconnected, this gives 1, so a remainder or division by it stays defined. Format itself
    // needs a connected input.
    LONG Align() { return m_pInput->IsConnected() ? Format().nBlockAlign : 1; }

    void Discard() {
        // clear alone would keep the capacity, which can be several megabytes.
        m_memory.clear();
        m_memory.shrink_to_fit();
        // The file was opened to be deleted on close, so this also removes it. Resetting the
        // handle makes repeated calls harmless.
        if (m_spill != INVALID_HANDLE_VALUE) CloseHandle(m_spill);
        m_spill = INVALID_HANDLE_VALUE;
        m_spilled = 0;
    }

    // Moves the whole frames held in memory to the end of the spill file.
    HRESULT Spill() {
        if (m_spill == INVALID_HANDLE_VALUE) {
            char folder[MAX_PATH], name[MAX_PATH];
            // When the buffer is too small the call returns the size it needs, hence the second
            // test. GetTempFileNameA with 0 creates an empty file to reserve the name, which is
            // why a failed open below deletes it by hand.
            DWORD n = GetTempPathA(sizeof folder, folder);
            if (n == 0 || n >= sizeof folder || !GetTempFileNameA(folder, "rev", 0, name))
                return HRESULT_FROM_WIN32(GetLastError());
            m_spill = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
            if (m_spill == INVALID_HANDLE_VALUE) {
                HRESULT hr = HRESULT_FROM_WIN32(GetLastError());
                DeleteFileA(name);
                return hr;
            }
        }
        // A frame may be cut between samples. With 4-byte frames, 1003 bytes held write 1000 and
        // leave 3 to be completed by the next sample, so the file always holds whole frames.
        size_t whole = m_memory.size() - m_memory.size() % size_t(Align());
        DWORD written = 0;
        // A short write can succeed without setting an error, so a full disk is reported then.
        if (!WriteFile(m_spill, m_memory.data(), DWORD(whole), &written, nullptr) ||
            written != whole)
            return HRESULT_FROM_WIN32(GetLastError() ? GetLastError() : ERROR_DISK_FULL);
        m_spilled += whole;
        m_memory.erase(m_memory.begin(), m_memory.begin() + long(whole));
        return S_OK;
    }

    // Sends the frames gathered, last first: those in memory, then the spill file from its end.
    HRESULT DeliverReversed() {
        if (!m_pOutput->IsConnected()) return S_OK;
        const LONG align = Align();
        // Drops an incomplete last frame, which would shift every frame boundary counted from the
        // end.
        m_memory.resize(m_memory.size() - m_memory.size() % size_t(align));
        m_outFrames = 0;
        // Memory holds the latest frames, so it goes out before the file.
        HRESULT hr = ReverseOut(m_memory.data(), m_memory.size());
        std::vector<BYTE> chunk;
        ULONGLONG end = m_spilled;
        // Whole frames per chunk: 6-byte frames give 4194300. With 4-byte frames, 10,000,000
        // spilled bytes are read from 5,805,696, then 1,611,392, then 0.
        const size_t chunkBytes = kMemoryLimit - kMemoryLimit % size_t(align);
        while (hr == S_OK && end > 0) {
            ULONGLONG begin = end > chunkBytes ? end - chunkBytes : 0;
            chunk.resize(size_t(end - begin));
            LARGE_INTEGER at;
            at.QuadPart = LONGLONG(begin);
            DWORD read = 0;
            if (!SetFilePointerEx(m_spill, at, nullptr, FILE_BEGIN) ||
                !ReadFile(m_spill, chunk.data(), DWORD(chunk.size()), &read, nullptr) ||
                read != chunk.size())
                return HRESULT_FROM_WIN32(GetLastError() ? GetLastError() : ERROR_HANDLE_EOF);
            hr = ReverseOut(chunk.data(), chunk.size());
            end = begin;
        }
        return hr;
    }

    // Delivers the frames of `data` from the last to the first, in output-sized samples.
    HRESULT ReverseOut(const BYTE* data, size_t bytes) {
        const LONG align = Align();
        const DWORD rate = Format().nSamplesPerSec;
        size_t frames = bytes / size_t(align);
        while (frames > 0) {
            IMediaSample* out = nullptr;
            HRESULT hr = m_pOutput->GetDeliveryBuffer(&out, nullptr, nullptr, 0);
            // An uncommitted allocator means the graph is stopping, so delivery ends with S_FALSE
            // and no error event is raised.
            if (FAILED(hr)) return hr == VFW_E_NOT_COMMITTED ? S_FALSE : hr;
            BYTE* dst = nullptr;
            out->GetPointer(&dst);
            size_t n = std::min(frames, size_t(out->GetSize() / align));
            // The frames still to be sent are always the first `frames` of `data`. With 5 left and
            // room for 2, frames 4 and 3 are copied and 3 remain.
            for (size_t i = 0; i < n; ++i)
                memcpy(dst + i * size_t(align), data + (frames - 1 - i) * size_t(align),
                       size_t(align));
            out->SetActualDataLength(LONG(n * size_t(align)));
            // Times come from the running frame total, so rounding does not build up and each
            // sample starts where the previous one stopped, also from one chunk to the next.
            REFERENCE_TIME start = llMulDiv(m_outFrames, UNITS, rate, 0);
            REFERENCE_TIME stop = llMulDiv(m_outFrames + LONGLONG(n), UNITS, rate, 0);
            out->SetTime(&start, &stop);
            out->SetSyncPoint(TRUE);
            out->SetDiscontinuity(m_outFrames == 0);
            m_outFrames += LONGLONG(n);
            hr = m_pOutput->Deliver(out);
            out->Release();
            // A downstream S_FALSE also ends delivery; only real failures are passed on as errors.
            if (hr != S_OK) return FAILED(hr) ? hr : S_FALSE;
            frames -= n;
        }
        return S_OK;
    }

    // Always begins on a frame boundary, since Spill takes away whole frames only.
    std::vector<BYTE> m_memory;
    HANDLE m_spill = INVALID_HANDLE_VALUE;
    ULONGLONG m_spilled = 0;
    LONGLONG m_outFrames = 0;
};

CUnknown* CALLBACK CreateReverse(LPUNKNOWN pUnk, HRESULT* phr) {
    auto* f = new (std::nothrow) CReverseFilter(pUnk, phr);
    if (!f) *phr = E_OUTOFMEMORY;
    return f;
}

}  // namespace

// The DirectShow base classes look up these two names for the class factory and for registration,
// so the count must match the table.
CFactoryTemplate g_Templates[] = {
    {u"Reverse Filter", &CLSID_ReverseFilter, CreateReverse, nullptr, &kSetup}};
int g_cTemplates = 1;

STDAPI DllRegisterServer() {
    return AMovieDllRegisterServer();
}
STDAPI DllUnregisterServer() {
    return AMovieDllUnregisterServer();
}
