// The file source filter and its output pin.
#include "filesrc.h"

#include "audiotype.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

HINSTANCE RiffStringModule() {
    return StrmbaseModule();
}

namespace {

// Others may read the file while it is open here, but not write to it, so the frame count taken at
// load stays usable during a run.
constexpr UINT kOpenShared = CFile::typeBinary | CFile::shareDenyWrite;  // 0x8020
// Reference time counts units of 100 nanoseconds, so this many make one second.
constexpr LONGLONG kUnits = 10000000;
constexpr LONGLONG kMaxTime = 0x7FFFFFFFFFFFFFFFLL;
constexpr DWORD kSeekingCaps = 0x3F;

const AMOVIESETUP_MEDIATYPE kAudio = {&MEDIATYPE_Audio, &MEDIASUBTYPE_NULL};
const AMOVIESETUP_PIN kPins[] = {
    {const_cast<LPWSTR>(u"Output"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL,
     const_cast<LPWSTR>(u"Input"), 1, &kAudio},
};
const AMOVIESETUP_FILTER kSetup = {&CLSID_QuorvelFileSource, u"Quorvel File Source", 0x400000, 1,
                                   kPins};

// The pointer leads into the media type's own format block and dies when that block is replaced. A
// block shorter than the structure gives null, which callers must test unless an earlier step has
// proved the format.
const WAVEFORMATEX* Wave(const CMediaType& mt) {
    return mt.FormatLength() >= sizeof(WAVEFORMATEX)
               ? reinterpret_cast<const WAVEFORMATEX*>(mt.Format())
               : nullptr;
}

// Runs a file operation that may throw the framework's exceptions; any of them is E_FAIL.
template <class Body>
HRESULT FileGuard(Body&& body) {
    // Exceptions other than the two kinds caught here pass through to the caller. The body's own
    // HRESULT is returned unchanged, so S_FALSE from FillBuffer survives the guard.
    try {
        return body();
    } catch (CException* e) {
        // The framework throws by pointer. Delete frees the object if it came from the heap and
        // leaves a static one alone.
        e->Delete();
        return E_FAIL;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace

// ---- Output pin ----

CFileSourceStream::CFileSourceStream(HRESULT* phr, CFileSourceFilter* filter)
    : CSourceStream(TEXT("File Output"), phr, filter, u"Output"), m_source(filter) {
    // Fixed-size samples of one byte mark a type whose buffer size is still to be chosen.
    m_mt.SetSampleSize(1);
}

CFileSourceStream::~CFileSourceStream() = default;

// Seeking state lives in the filter, so the pin hands out the filter's interface when a downstream
// filter asks it for IMediaSeeking.
STDMETHODIMP CFileSourceStream::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    CheckPointer(ppv, E_POINTER);
    if (riid == IID_IMediaSeeking) return m_source->NonDelegatingQueryInterface(riid, ppv);
    return CSourceStream::NonDelegatingQueryInterface(riid, ppv);
}

// Before a file is loaded every type is refused, since there is nothing to compare with.
// Afterwards the proposal is matched against the type that SetFile built from the file.
HRESULT CFileSourceStream::CheckMediaType(const CMediaType* pmt) {
    if (!m_file || !pmt || *pmt->Type() != MEDIATYPE_Audio ||
        *pmt->FormatType() != FORMAT_WaveFormatEx)
        return E_FAIL;
    return MatchAudioType(&m_mt, const_cast<CMediaType*>(pmt));
}

// The pin offers exactly one type, the file's own. The position is judged before the file, so
// position 1 ends the enumeration even when nothing is loaded.
HRESULT CFileSourceStream::GetMediaType(int position, CMediaType* pmt) {
    CheckPointer(pmt, E_POINTER);
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    if (!m_file) return E_FAIL;
    *pmt = m_mt;
    return S_OK;
}

// The agreed type is deliberately not stored, as the base class would do. m_mt keeps the file's
// format and the chosen sample size, which the timing and buffer arithmetic rely on.
HRESULT CFileSourceStream::SetMediaType(const CMediaType*) {
    return m_file ? S_OK : E_FAIL;
}

// The pin borrows the pointer; the filter owns the file and has to outlive the pin's use of it.
// The new type is built in a local and assigned to m_mt at the end, so a file without a format
// leaves the old type in place.
HRESULT CFileSourceStream::SetFile(CRiffWaveFile* file) {
    m_file = file;
    const WAVEFORMATEX* wfx = file ? file->Format() : nullptr;
    if (!wfx) return E_FAIL;
    CMediaType mt;
    mt.SetType(&MEDIATYPE_Audio);
    mt.SetSubtype(&GUID_NULL);
    mt.SetFormatType(&FORMAT_WaveFormatEx);
    // Formats other than plain PCM may carry cbSize extra bytes behind the structure, and they
    // have to travel with it.
    mt.SetFormat(reinterpret_cast<BYTE*>(const_cast<WAVEFORMATEX*>(wfx)),
                 sizeof(WAVEFORMATEX) + wfx->cbSize);
    // A sample size chosen before the file was loaded is carried over. Only the constructor's
    // marker of 1 is replaced below. At 44100 Hz in 16-bit stereo, 176400 bytes a second give
    // 44100 / 4 * 4 = 44100 bytes.
    mt.bFixedSizeSamples = m_mt.bFixedSizeSamples;
    mt.lSampleSize = m_mt.lSampleSize;
    if (mt.bFixedSizeSamples && mt.lSampleSize == 1) {
        // A quarter second, in whole frames.
        ULONG quarter = wfx->nAvgBytesPerSec / 4 / wfx->nBlockAlign * wfx->nBlockAlign;
        // The result is zero when a quarter second of the stated byte rate is less than one frame.
        // The size is then taken from the sample rate, with one frame as the minimum.
        if (quarter == 0) quarter = std::max<ULONG>(1, wfx->nSamplesPerSec / 4) * wfx->nBlockAlign;
        mt.SetSampleSize(quarter);
    }
    m_mt = mt;
    return S_OK;
}

// Turns the sample size kept in m_mt into an allocator request. It runs again on a reconnection,
// which is how a size given to SetBufferSize reaches the allocator.
HRESULT CFileSourceStream::DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* request) {
    CAutoLock lock(m_pFilter->pStateLock());
    CheckPointer(alloc, E_POINTER);
    CheckPointer(request, E_POINTER);
    const WAVEFORMATEX* wfx = Wave(m_mt);
    if (!m_file || !wfx) return E_FAIL;
    // Variable-sized samples take a quarter second; a buffer holds at least one frame.
    ULONG size = m_mt.GetSampleSize();
    if (size == 0) size = std::max<ULONG>(1, wfx->nSamplesPerSec / 4) * wfx->nBlockAlign;
    size = std::max<ULONG>(size, wfx->nBlockAlign);
    // This aims at about half a second of audio in all. At 44100 Hz in 16-bit stereo, 4096-byte
    // buffers give 44100 / 4096 = 10, times 2 * 2 / 2, so 20 buffers. A size above the sample rate
    // makes the division zero, and the minimum of two below takes over.
    ULONG count = wfx->nSamplesPerSec / size * (wfx->wBitsPerSample / 8) * wfx->nChannels / 2;
    request->cbBuffer = LONG(size);
    request->cBuffers = LONG(std::max<ULONG>(count, 2));
    if (request->cbAlign == 0) request->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual{};
    HRESULT hr = alloc->SetProperties(request, &actual);
    if (FAILED(hr)) return hr;
    // An allocator may succeed and still grant less than was asked. Smaller buffers are refused
    // here, while a smaller count is accepted.
    return actual.cbBuffer < request->cbBuffer ? E_FAIL : S_OK;
}

HRESULT CFileSourceStream::OnThreadCreate() {
    return m_file ? S_OK : E_FAIL;
}

// Converts a count of samples to 100-nanosecond units, rounding down: 44100 samples at 44100 Hz
// give 10000000, and one sample gives 226. The product is unsigned to double the usable range, so
// callers must not pass a negative count; they clamp first.
LONGLONG CFileSourceStream::ToTime(LONGLONG samples) const {
    const WAVEFORMATEX* wfx = Wave(m_mt);
    return wfx ? LONGLONG(ULONGLONG(samples) * kUnits / wfx->nSamplesPerSec) : 0;
}

// Prepares a run: reopens the file, picks the start and stop, seeks, and resets the pass
// bookkeeping. All of this must be finished before the base class starts the worker thread, which
// reads the same fields.
HRESULT CFileSourceStream::Active() {
    if (!m_file) return E_FAIL;
    {
        CAutoLock lock(&m_streamLock);
        CFileSourceFilter* f = m_source;
        const LONGLONG frames = LONGLONG(m_file->GetFrameCount(FALSE));
        // Load and Inactive leave the file closed, so each run opens and parses it anew.
        HRESULT hr = FileGuard([&] {
            m_file->Reopen(kOpenShared);
            m_file->Parse();
            return S_OK;
        });
        if (FAILED(hr)) return hr;
        // Positions and ranges are used only inside the file and never reversed.
        auto clamp = [&](LONGLONG v) { return std::clamp<LONGLONG>(v, 0, frames); };
        LONGLONG start, stop;
        // A repeating run plays the range set through IVPlayRange; a single run plays the
        // positions set through IMediaSeeking. The two pairs are kept apart and do not affect each
        // other.
        if (f->m_repeat) {
            start = clamp(f->m_rangeStart);
            stop = std::max(start, clamp(f->m_rangeStop));
            f->m_passBaseSample = start;
        } else {
            start = clamp(f->m_seekCurrent);
            stop = std::max(start, clamp(f->m_seekStop));
        }
        const DWORD block = Wave(m_mt)->nBlockAlign;
        hr = FileGuard([&] {
            // With a lead-in the first pass plays from the beginning of the file to the range's
            // stop, and later ones play just the range. For a range of 1000 to 3000, the first
            // pass has 3000 samples and ends at that time, while m_loopLength covers 2000.
            if (f->m_repeat && f->m_leadIn) {
                m_current = 0;
                m_remaining = stop;
                m_file->SeekDataStart();
                m_loopLength = ToTime(stop - start);
                m_passEnd = ToTime(stop);
            } else {
                m_file->SeekData(DWORD(block * start));
                m_current = start;
                m_remaining = stop - start;
                m_loopLength = m_passEnd = ToTime(stop - start);
            }
            return S_OK;
        });
        if (FAILED(hr)) return hr;
        // Bytes buffered before the seek belong to another position and must not reach the first
        // sample.
        DropReadAhead();
        // The time lock is taken inside the stream lock, here and in the Adjust methods. Taking
        // them in the opposite order elsewhere could deadlock.
        CAutoLock timeLock(&m_timeLock);
        m_nextTime = 0;
        m_passBase = 0;
        // TRUE says that m_passEnd still follows from the planned length of the pass. The Adjust
        // methods clear it once a change of range has cut the pass at the read position.
        m_passEndFromLength = TRUE;
        f->m_lastPassOffset = 0;
    }
    return CSourceStream::Active();
}

HRESULT CFileSourceStream::Inactive() {
    if (!m_file) return E_FAIL;
    // The base class stops the worker and waits for it. The stream lock must not be held yet,
    // because the worker needs it to finish its current piece and the wait would never end. The
    // file may be closed only after that.
    HRESULT hr = CSourceStream::Inactive();
    CAutoLock lock(&m_streamLock);
    m_file->Close();
    DropReadAhead();
    return hr;
}

// Fills one sample for the single-threaded loop. The stream lock is held for the whole piece, so a
// change of range falls between pieces. S_FALSE tells the base class that the stream has ended.
HRESULT CFileSourceStream::FillBuffer(IMediaSample* sample) {
    CAutoLock lock(&m_streamLock);
    if (!m_file) return E_FAIL;
    const WAVEFORMATEX* wfx = Wave(m_mt);
    const LONGLONG block = wfx->nBlockAlign;
    CFileSourceFilter* f = m_source;
    return FileGuard([&]() -> HRESULT {
        if (m_remaining <= 0) {
            // The play mode is looked at only when a pass runs out, so switching repeat off lets
            // the current pass finish first.
            if (!f->m_repeat) return S_FALSE;
            const LONGLONG frames = LONGLONG(m_file->GetFrameCount(FALSE));
            // The range is read afresh for every pass, and that is how a start set behind the read
            // position takes effect.
            LONGLONG start = std::clamp<LONGLONG>(f->m_rangeStart, 0, frames);
            LONGLONG stop = std::clamp<LONGLONG>(f->m_rangeStop, start, frames);
            m_file->SeekData(DWORD(block * start));
            DropReadAhead();
            m_current = start;
            m_remaining = stop - start;
        }
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        LONGLONG n = PieceBytes(sample->GetSize());
        UINT read = n > 0 ? ReadAhead(data, UINT(n)) : 0;
        REFERENCE_TIME start = m_nextTime;
        // The end time comes from the bytes planned, not from those actually read, and the next
        // sample starts where this one ends. Times therefore run on without gaps, also from one
        // pass to the next.
        REFERENCE_TIME end = TimeAfter(start, n);
        sample->SetTime(&start, &end);
        m_nextTime = end;
        LONG actual;
        if (read == 0) {
            // No bytes means that the data ended early or nothing was left to play. Clearing the
            // remainder makes the next call repeat or end the stream, and this sample goes out
            // empty.
            m_remaining = 0;
            actual = 0;
        } else if (m_remaining <= LONGLONG(read) / block) {
            actual = LONG(block * m_remaining);
            m_remaining = 0;
        } else {
            m_remaining -= read / block;
            // A trailing part of a frame is cut off: with 4-byte frames, 10 bytes read count as 2
            // frames and 8 bytes.
            actual = LONG(read / block * block);
        }
        sample->SetActualDataLength(actual);
        m_current += actual / block;
        return S_OK;
    });
}

// ---- Two readers ----

namespace {

// A run that does not repeat and reads pieces at least this large reads them with two threads
// at once (CTwoReaders).
constexpr LONG kParallelPiece = 256 * 1024;
// How often a reader checks for its turn before it sleeps on its event: a turn usually comes
// within the time one piece takes downstream, far less than a sleep and a wake cost.
constexpr int kTurnChecks = 4000;

void CpuPause() {
#if defined(__SSE2__)
    // Tells the processor that this is a spin loop, which saves power and gives way to a sibling
    // thread. Without SSE2 the function is empty and the loop just checks again.
    _mm_pause();
#endif
}

}  // namespace

// Two threads read a run's pieces: each claims the next piece of the file, reads it straight
// into a sample and delivers it when the pieces before it have gone, so one thread reads while
// the other's piece goes downstream. Samples still leave one at a time and in order, with the
// times and lengths one thread would give them. A piece is read and delivered by the same
// thread, so a downstream filter that works on the bytes at once finds them in that
// processor's cache. Each thread reads through a file object of its own.
class CTwoReaders {
  public:
    explicit CTwoReaders(CFileSourceStream* stream) : m_stream(stream) {}
    CTwoReaders(const CTwoReaders&) = delete;
    CTwoReaders& operator=(const CTwoReaders&) = delete;

    // The stream thread's loop, as the base class's: S_FALSE when a stop ended it. `started`
    // is false when the second reader could not be set up; nothing was delivered then.
    HRESULT Run(bool* started);

  private:
    // One claimed stretch of the file with everything needed to deliver it, so that after the
    // claim a reader no longer needs the stream's shared position.
    struct Piece {
        LONGLONG seq = 0;
        DWORD offset = 0;  // bytes into the data
        LONG bytes = 0;
        REFERENCE_TIME start = 0, end = 0;
    };
    // With `piece` there are bytes to read; with `end` the caller must deliver the end of stream
    // in its turn; with `none` the end has been claimed already and the caller just leaves.
    enum class Claim { piece, end, none };

    Claim ClaimPiece(LONG size, Piece* piece);
    bool WaitTurn(int self, LONGLONG seq);
    void PassTurn(int self, LONGLONG next);
    void Quit();
    // One reader; the stream thread (0) also answers the thread's commands.
    HRESULT Read(int self);
    static DWORD WINAPI HelperProc(LPVOID readers);

    CFileSourceStream* m_stream;
    // Reader 0 or 1 uses the file of its own index, so seeking and reading need no lock.
    std::unique_ptr<CRiffWaveFile> m_files[2];
    // The sequence number of the piece that may go downstream now. Only the reader whose turn it
    // is moves it on.
    std::atomic<LONGLONG> m_turn{0};
    // Set once and never cleared, since an object serves a single run.
    std::atomic<bool> m_quit{false};
    LONGLONG m_nextSeq = 0;  // the next claim's place in the order, under the stream lock
    bool m_ended = false;    // the end of the stream claimed, under the stream lock
    // One event per reader, resetting itself after a wait. A signal that comes before the wait is
    // kept, so no wake is lost between the check of the turn and the sleep.
    CAMEvent m_wake[2];
};

HRESULT CTwoReaders::Run(bool* started) {
    *started = false;
    const std::string name = m_stream->m_file->Name();
    if (FAILED(FileGuard([&] {
            // Both files are opened before anything is claimed. If either fails, the stream's
            // position is untouched and the caller can fall back to the single-threaded loop.
            for (auto& file : m_files) file.reset(new CRiffWaveFile(name.c_str(), kOpenShared));
            return S_OK;
        })))
        return E_FAIL;
    // The helper works on this object, which lives on the stream thread's stack; the wait below
    // keeps it alive until the helper has gone.
    HANDLE helper = CreateThread(nullptr, 0, &CTwoReaders::HelperProc, this, 0, nullptr);
    if (!helper) return E_FAIL;
    *started = true;
    HRESULT hr = Read(0);
    // After an end of the stream the helper finishes its pieces and the end; after a stop or
    // a refusal it was told to quit.
    WaitForSingleObject(helper, INFINITE);
    CloseHandle(helper);
    return hr;
}

DWORD WINAPI CTwoReaders::HelperProc(LPVOID readers) {
    // The result can be dropped because a read error is reported to the graph inside Read.
    static_cast<CTwoReaders*>(readers)->Read(1);
    return 0;
}

// Number, file position and times advance together under the stream lock, so the order of the
// numbers is also the order of the file and of the clock. The position moves on at the claim,
// before the bytes are read, and a change of range takes effect with the next claim.
CTwoReaders::Claim CTwoReaders::ClaimPiece(LONG size, Piece* piece) {
    CFileSourceStream* s = m_stream;
    CAutoLock lock(&s->m_streamLock);
    if (m_ended) return Claim::none;
    // The end of the stream takes a number as well, which places it behind every piece claimed
    // before it.
    piece->seq = m_nextSeq++;
    if (s->m_remaining <= 0) {
        m_ended = true;
        return Claim::end;
    }
    const LONGLONG block = Wave(s->m_mt)->nBlockAlign;
    const LONGLONG n = s->PieceBytes(size);
    // With 4-byte frames and 262144-byte samples, a claim covers 65536 frames, so the second claim
    // of a run from the start has the offset 4 * 65536 = 262144.
    piece->offset = DWORD(block * s->m_current);
    piece->bytes = LONG(n);
    piece->start = s->m_nextTime;
    piece->end = s->TimeAfter(piece->start, n);
    s->m_nextTime = piece->end;
    s->m_remaining -= n / block;
    s->m_current += n / block;
    return Claim::piece;
}

// Returns true when the piece may go out and false when the run is over. It spins first and then
// sleeps; a leftover signal costs one extra check, because the turn is tested again after each
// wake.
bool CTwoReaders::WaitTurn(int self, LONGLONG seq) {
    for (int checks = 0;; ++checks) {
        if (m_turn.load(std::memory_order_acquire) == seq) return true;
        if (m_quit.load(std::memory_order_acquire)) return false;
        if (checks < kTurnChecks)
            CpuPause();
        else
            m_wake[self].Wait();
    }
}

void CTwoReaders::PassTurn(int self, LONGLONG next) {
    // The turn is stored before the event is set, so the woken reader finds the new value. Release
    // here pairs with acquire in WaitTurn.
    m_turn.store(next, std::memory_order_release);
    m_wake[1 - self].Set();
}

// Both events are set because either reader may be asleep, and a sleeper would otherwise not see
// the flag.
void CTwoReaders::Quit() {
    m_quit.store(true, std::memory_order_release);
    m_wake[0].Set();
    m_wake[1].Set();
}

HRESULT CTwoReaders::Read(int self) {
    CFileSourceStream* s = m_stream;
    CRiffWaveFile* file = m_files[self].get();
    const LONG block = Wave(s->m_mt)->nBlockAlign;
    for (;;) {
        CSourceStream::Command command;
        // Only the stream thread may look at commands, since the base class expects the replies
        // from it.
        if (self == 0 && s->CheckRequest(&command)) {
            // A stop gets no reply here: the request stays pending and the base class's thread
            // procedure answers it after the loop has returned.
            if (command == CSourceStream::CMD_STOP) {
                Quit();
                return S_FALSE;
            }
            // A run or pause while streaming needs only a reply.
            s->Reply(command == CSourceStream::CMD_RUN || command == CSourceStream::CMD_PAUSE
                         ? S_OK
                         : DWORD(E_UNEXPECTED));
            continue;
        }
        if (m_quit.load(std::memory_order_acquire)) return S_OK;
        IMediaSample* sample = nullptr;
        if (FAILED(s->GetDeliveryBuffer(&sample, nullptr, nullptr, 0))) {
            // Decommitted: a stop is on its way. The stream thread waits for it.
            if (self != 0) return S_OK;
            // The request's event stays signalled until it is answered, so this wait does not
            // consume the command; the next round finds it. Without the wait the loop would spin
            // on the failing call.
            WaitForSingleObject(s->GetRequestHandle(), INFINITE);
            continue;
        }
        // The buffer is obtained before the piece is claimed. If a reader claimed first and then
        // waited for a buffer, the other could hold one while waiting for that very piece, and
        // neither would move.
        Piece piece;
        const Claim claim = ClaimPiece(sample->GetSize(), &piece);
        if (claim != Claim::piece) {
            sample->Release();
            // Pieces claimed earlier may still be on their way in the other reader, so the end of
            // stream waits for its turn too.
            if (claim == Claim::end && WaitTurn(self, piece.seq)) {
                s->DeliverEndOfStream();
                PassTurn(self, piece.seq + 1);
            }
            return S_OK;
        }
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        UINT read = 0;
        // The read runs outside the stream lock, and this is what lets both threads work at once.
        // A failure is kept until the piece's turn, so the good pieces before it still go out.
        HRESULT hr = FileGuard([&] {
            file->SeekData(piece.offset);
            read = file->Read(data, UINT(piece.bytes));
            return S_OK;
        });
        sample->SetTime(&piece.start, &piece.end);
        // A short read is cut to whole frames, while the times keep the planned length, as in
        // FillBuffer.
        sample->SetActualDataLength(LONG(read) / block * block);
        if (!WaitTurn(self, piece.seq)) {
            sample->Release();
            return S_OK;
        }
        if (FAILED(hr)) {
            // The error is reported before the end of stream goes out, so that nobody takes
            // the stream for complete.
            sample->Release();
            s->m_pFilter->NotifyEvent(EC_ERRORABORT, hr, 0);
            s->DeliverEndOfStream();
            // The turn is not passed on, so the other reader cannot deliver a later piece behind
            // the end of stream; it wakes, sees the flag and leaves.
            Quit();
            return hr;
        }
        // No lock of the stream is held during delivery, so range and position calls are not
        // blocked while downstream works.
        hr = s->Deliver(sample);
        sample->Release();
        PassTurn(self, piece.seq + 1);
        // Downstream refused the sample (S_FALSE to stop, or an error it reports).
        if (hr != S_OK) {
            Quit();
            return S_OK;
        }
    }
}

// Two readers pay off for large buffers and need at least two of them, plus more than one buffer's
// worth of data. With 262144-byte buffers and 4-byte frames, at least 65537 frames must be left.
// The default of a quarter second at 44100 Hz in 16-bit stereo, 44100 bytes, stays with one
// thread.
bool CFileSourceStream::ReadsInParallel() {
    ALLOCATOR_PROPERTIES props{};
    if (!m_pAllocator || FAILED(m_pAllocator->GetProperties(&props))) return false;
    CAutoLock lock(&m_streamLock);
    const WAVEFORMATEX* wfx = Wave(m_mt);
    return m_file && wfx && !m_source->m_repeat && props.cbBuffer >= kParallelPiece &&
           props.cBuffers >= 2 && m_remaining > LONGLONG(props.cbBuffer / wfx->nBlockAlign);
}

// When the second reader cannot be set up, nothing has been claimed or delivered yet, so the base
// class's loop can start from the same position.
HRESULT CFileSourceStream::DoBufferProcessingLoop() {
    if (ReadsInParallel()) {
        CTwoReaders readers(this);
        bool started = false;
        HRESULT hr = readers.Run(&started);
        if (started) return hr;
    }
    return CSourceStream::DoBufferProcessingLoop();
}

// Applies a new range start, in samples, to a run in progress. The caller holds the stream lock
// and has already stored the new value in m_rangeStart. A stopped filter needs nothing, because
// Active works everything out again.
void CFileSourceStream::AdjustStart(LONGLONG s) {
    CAutoLock lock(&m_timeLock);
    const WAVEFORMATEX* wfx = Wave(m_mt);
    if (!wfx || !m_file || m_pFilter->IsStopped()) return;
    const LONGLONG rate = wfx->nSamplesPerSec;
    CFileSourceFilter* f = m_source;
    m_loopLength = ToTime(std::max<LONGLONG>(0, f->m_rangeStop - f->m_rangeStart));
    if (s <= m_current) return;  // at the next repeat
    const LONGLONG frames = LONGLONG(m_file->DataSize() / wfx->nBlockAlign);
    s = std::min(s, frames);
    if (m_passEndFromLength) {
        // Turns the planned end of the pass back into samples; the added half unit undoes the
        // rounding down in ToTime. The pass is then cut to what has been read: with a planned
        // 10000 samples, a stop of 10000 and 4000 as the read position, it ends at 10000 - 10000 +
        // 4000 = 4000.
        LONGLONG k = ((m_passEnd - m_passBase) * rate + kUnits / 2) / kUnits;
        m_passEnd = m_passBase + (k - f->m_rangeStop + m_current) * kUnits / rate;
        // Keeps a further change of start in the same pass from shortening it again.
        m_passEndFromLength = FALSE;
    }
    m_remaining = std::max<LONGLONG>(0, std::min(f->m_rangeStop, frames) - s);
    m_current = s;
    FileGuard([&] {
        m_file->SeekData(DWORD(wfx->nBlockAlign * s));
        return S_OK;
    });
    DropReadAhead();
}

// Gives the whole frames that fit the buffer, limited to what is left to play. With 4-byte frames,
// a 10-byte buffer holds 8 bytes, or 4 if one frame is left. Callers hold the stream lock.
LONGLONG CFileSourceStream::PieceBytes(LONG size) const {
    const LONGLONG block = Wave(m_mt)->nBlockAlign;
    return std::min<LONGLONG>(size / block * block, block * m_remaining);
}

// The arithmetic is done in double, so large pieces cannot overflow the product. At 44100 Hz with
// 4-byte frames, 44100 bytes last 2500000 units, a quarter second.
REFERENCE_TIME CFileSourceStream::TimeAfter(REFERENCE_TIME start, LONGLONG bytes) const {
    const WAVEFORMATEX* wfx = Wave(m_mt);
    return start + REFERENCE_TIME(double(bytes) * double(kUnits) /
                                  double(LONGLONG(wfx->nBlockAlign) * wfx->nSamplesPerSec));
}

// Serves small samples from a larger block, so the file sees fewer reads. With 44100-byte
// requests, one block of 262144 covers five; the sixth takes the last 41644 bytes and 2456 from
// the next block. The file thus stands ahead of m_current, and code that moves m_current must seek
// and drop the buffer.
UINT CFileSourceStream::ReadAhead(BYTE* to, UINT count) {
    constexpr size_t kAhead = 256 * 1024;
    UINT done = 0;
    while (done < count) {
        // The file is touched only when the buffer has been used up, also for a direct read;
        // otherwise bytes would be skipped or arrive out of order.
        if (m_aheadAt == m_aheadEnd) {
            // A request as large as the read-ahead goes straight into the sample.
            if (count - done >= kAhead) return done + m_file->Read(to + done, count - done);
            if (m_ahead.size() < kAhead) m_ahead.resize(kAhead);
            m_aheadAt = 0;
            m_aheadEnd = m_file->Read(m_ahead.data(), UINT(kAhead));
            if (m_aheadEnd == 0) break;  // the end of the data
        }
        const size_t n = std::min<size_t>(count - done, m_aheadEnd - m_aheadAt);
        memcpy(to + done, m_ahead.data() + m_aheadAt, n);
        m_aheadAt += n;
        done += UINT(n);
    }
    return done;
}

// Applies a new range stop to a run in progress, under the same conditions as AdjustStart. A stop
// at or before the read position leaves nothing to play, so the next piece begins a new pass or
// ends the stream.
void CFileSourceStream::AdjustStop(LONGLONG e) {
    CAutoLock lock(&m_timeLock);
    const WAVEFORMATEX* wfx = Wave(m_mt);
    if (!wfx || !m_file || m_pFilter->IsStopped()) return;
    CFileSourceFilter* f = m_source;
    const LONGLONG frames = LONGLONG(m_file->DataSize() / wfx->nBlockAlign);
    e = std::min(e, frames);
    m_remaining = e > m_current ? e - m_current : 0;
    m_loopLength = ToTime(std::max<LONGLONG>(0, f->m_rangeStop - f->m_rangeStart));
    if (e < m_current) {
        // More has been read than the new stop allows, and those samples will still be played.
        // With a start of 0 and 5000 samples read, a stop of 3000 puts the end of the pass 5000
        // samples after its base.
        m_passEnd = m_passBase + ToTime(std::max<LONGLONG>(0, m_current - f->m_rangeStart));
        m_passEndFromLength = FALSE;
    }
    if (m_passEndFromLength) m_passEnd = m_passBase + m_loopLength;
}

// ---- Filter ----

CUnknown* WINAPI CFileSourceFilter::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
    // The constructor reports its own failures through phr, so only a failed allocation of the
    // filter itself is recorded here.
    auto* filter = new (std::nothrow) CFileSourceFilter(outer, phr);
    if (!filter && phr) *phr = E_OUTOFMEMORY;
    return filter;
}

CFileSourceFilter::CFileSourceFilter(LPUNKNOWN outer, HRESULT* phr)
    : CSource(nullptr, outer, CLSID_QuorvelFileSource, phr), CPersistStream(outer, phr) {
    m_stream = new (std::nothrow) CFileSourceStream(phr, this);
    if (!m_stream && phr) *phr = E_OUTOFMEMORY;
}

// The pin goes first because it holds a plain pointer to the file that the filter owns.
CFileSourceFilter::~CFileSourceFilter() {
    delete m_stream;  // removes itself from the source's pins
    m_file.reset();
}

STDMETHODIMP CFileSourceFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    CheckPointer(ppv, E_POINTER);
    if (riid == IID_IVPlayRange) return GetInterface(static_cast<IVPlayRange*>(this), ppv);
    if (riid == IID_IVSampleReader) return GetInterface(static_cast<IVSampleReader*>(this), ppv);
    if (riid == IID_IFileSourceFilter)
        return GetInterface(static_cast<IFileSourceFilter*>(this), ppv);
    if (riid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
    if (riid == IID_ISpecifyPropertyPages)
        return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
    if (riid == IID_IPersistStream) return GetInterface(static_cast<IPersistStream*>(this), ppv);
    return CSource::NonDelegatingQueryInterface(riid, ppv);
}

const AMOVIESETUP_FILTER* CFileSourceFilter::GetSetupData() {
    return &kSetup;
}

// -- IVPlayRange

STDMETHODIMP CFileSourceFilter::SetPlayMode(LONG repeat, LONG leadIn, LONG reserved) {
    // The stream lock keeps the worker from seeing half of a change. The lead-in matters when a
    // run starts and when times are converted; the third value is merely stored, returned and
    // saved.
    CAutoLock lock(&m_stream->m_streamLock);
    m_repeat = repeat;
    m_leadIn = leadIn;
    m_reserved = reserved;
    return S_OK;
}

STDMETHODIMP CFileSourceFilter::GetPlayMode(LONG* repeat, LONG* leadIn, LONG* reserved) {
    if (!repeat || !leadIn || !reserved) return E_INVALIDARG;
    CAutoLock lock(&m_stream->m_streamLock);
    *repeat = m_repeat;
    *leadIn = m_leadIn;
    *reserved = m_reserved;
    return S_OK;
}

STDMETHODIMP CFileSourceFilter::SetStart(LONGLONG* start) {
    CheckPointer(start, E_POINTER);
    CAutoLock lock(&m_stream->m_streamLock);
    // The field is stored before the adjustment, which works out the loop's length from it. The
    // value is kept as given and limited to the file where it is used.
    m_rangeStart = *start;
    m_stream->AdjustStart(*start);
    return S_OK;
}

STDMETHODIMP CFileSourceFilter::SetStop(LONGLONG* stop) {
    CheckPointer(stop, E_POINTER);
    CAutoLock lock(&m_stream->m_streamLock);
    m_rangeStop = *stop;
    m_stream->AdjustStop(*stop);
    return S_OK;
}

STDMETHODIMP CFileSourceFilter::GetStart(LONGLONG* start) {
    CheckPointer(start, E_POINTER);
    CAutoLock lock(&m_stream->m_streamLock);
    *start = m_rangeStart;
    return S_OK;
}

STDMETHODIMP CFileSourceFilter::GetStop(LONGLONG* stop) {
    CheckPointer(stop, E_POINTER);
    CAutoLock lock(&m_stream->m_streamLock);
    *stop = m_rangeStop;
    return S_OK;
}

STDMETHODIMP CFileSourceFilter::SetRange(LONGLONG* start, LONGLONG* stop) {
    CheckPointer(start, E_POINTER);
    CheckPointer(stop, E_POINTER);
    CAutoLock lock(&m_stream->m_streamLock);
    // Both ends are stored before either adjustment, so that each works with the new pair. The
    // stop comes second because it counts the remainder from the read position, which the new
    // start may have moved.
    m_rangeStart = *start;
    m_rangeStop = *stop;
    m_stream->AdjustStart(*start);
    m_stream->AdjustStop(*stop);
    return S_OK;
}

STDMETHODIMP CFileSourceFilter::GetRange(LONGLONG* start, LONGLONG* stop) {
    CheckPointer(start, E_POINTER);
    CheckPointer(stop, E_POINTER);
    CAutoLock lock(&m_stream->m_streamLock);
    *start = m_rangeStart;
    *stop = m_rangeStop;
    return S_OK;
}

// Zero selects variable-sized samples, for which DecideBufferSize takes a quarter second. An
// unchanged size returns early and spares the graph a reconnection.
STDMETHODIMP CFileSourceFilter::SetBufferSize(DWORD bytes) {
    // An allocator counts buffer bytes in a LONG.
    if (bytes > 0x7FFFFFFF) return E_INVALIDARG;
    IPin* pin = nullptr;
    {
        CAutoLock lock(&m_stream->m_streamLock);
        CMediaType& mt = m_stream->m_mt;
        if (bytes == mt.GetSampleSize()) return S_OK;
        if (bytes == 0)
            mt.SetVariableSize();
        else
            mt.SetSampleSize(bytes);
        if (m_stream->IsConnected()) pin = m_stream;
    }
    // A connected pin must be reconnected for the allocator to be set up again. This calls into
    // the graph, so it is done after the stream lock has been released.
    if (pin) ReconnectPin(pin, nullptr);
    return S_OK;
}

STDMETHODIMP CFileSourceFilter::GetBufferSize(DWORD* bytes) {
    CheckPointer(bytes, E_POINTER);
    CAutoLock lock(&m_stream->m_streamLock);
    *bytes = m_stream->m_mt.GetSampleSize();
    return S_OK;
}

// -- IVSampleReader

STDMETHODIMP CFileSourceFilter::FindZeroCrossing(LONGLONG* position, LONGLONG* result,
                                                 LONG direction, LONG firstChannel, LONG mode,
                                                 LONGLONG* limit) {
    // Looks for a zero crossing within *limit frames of *position, forwards or backwards. The
    // result starts out as the position itself, so S_OK with an unchanged position means that
    // nothing was found.
    if (!position || !result || !limit || (direction != 0 && direction != 1) || mode < 0 ||
        mode > 2 || !m_file)
        return E_INVALIDARG;
    const LONGLONG p = *position;
    const WAVEFORMATEX* wfx = Wave(m_stream->m_mt);
    return FileGuard([&]() -> HRESULT {
        const LONGLONG frames = LONGLONG(m_file->GetFrameCount(FALSE));
        if (p < 0 || p >= frames) return E_INVALIDARG;
        if (!wfx || wfx->wFormatTag != WAVE_FORMAT_PCM) return E_UNEXPECTED;
        const LONGLONG want = std::max<LONGLONG>(0, *limit);
        LONGLONG first, count;
        // Neither direction includes the position itself. For position 100 and a limit of 10,
        // backwards reads frames 90 to 99 and forwards 101 to 110, cut at the ends of the file.
        if (direction == ZC_BACKWARD) {
            first = std::max<LONGLONG>(0, p - want);
            count = p - first;
        } else {
            first = p + 1;
            count = std::min(want, frames - first);
        }
        *result = p;
        if (count <= 0) return S_OK;
        const LONGLONG block = wfx->nBlockAlign;
        std::vector<BYTE> bytes(size_t(count * block));
        {
            // The file object is shared with the stream thread, so the seek, the read and the
            // return to the old position must not be interrupted by a piece.
            CAutoLock lock(&m_stream->m_streamLock);
            bool opened = false;
            // While the filter is stopped the file is closed. It is opened just for this read and
            // closed again, also when the read throws.
            if (!m_file->IsOpen()) {
                m_file->Reopen(kOpenShared);
                opened = true;
            }
            DWORD saved = m_file->GetPosition();
            try {
                m_file->SeekData(DWORD(first * block));
                bytes.resize(m_file->Read(bytes.data(), UINT(bytes.size())));
            } catch (...) {
                if (opened) m_file->Close();
                throw;
            }
            // A stream that is paused or running reads on from where it was.
            if (opened)
                m_file->Close();
            else
                m_file->Seek(saved);
        }
        const LONGLONG n = LONGLONG(bytes.size()) / block;
        const WORD bits = wfx->wBitsPerSample;
        if (bits != 8 && bits != 16) return S_OK;
        const int channel = (firstChannel || wfx->nChannels < 2) ? 0 : 1;
        // 8-bit PCM is unsigned and has its silence at 128; 16-bit samples are signed around 0.
        const int centre = bits == 8 ? 128 : 0;
        // s(k): the k-th sample in scan order.
        auto s = [&](LONGLONG k) -> int {
            // Backwards the buffer is read from its end, so k = 0 is the frame next to the
            // position in both directions.
            LONGLONG frame = direction == ZC_BACKWARD ? n - 1 - k : k;
            const BYTE* q = bytes.data() + frame * block + channel * (bits / 8);
            return bits == 8 ? int(q[0]) : int(int16_t(uint16_t(q[0] | (q[1] << 8))));
        };
        if (mode == ZC_NONE) return S_OK;
        // Direction as met by the scan: a slope that rises in time falls when read backwards. A
        // rising crossing sought forwards and a falling one sought backwards both rise here.
        const bool rising = (mode == ZC_RISING) == (direction == ZC_FORWARD);
        // s(i - 1) lies i frames from the position, so i names the current sample and i - 1 the
        // one before it. The first sample has no predecessor and is compared with itself.
        for (LONGLONG i = 1; i <= n; i++) {
            int cur = s(i - 1), prev = s(std::max<LONGLONG>(i - 2, 0));
            bool crossing =
                cur == centre || (prev < centre && cur > centre) || (prev > centre && cur < centre);
            if (!crossing) continue;
            LONGLONG offset;
            // Equal neighbours pass the crossing test only if both lie on the centre. The slope is
            // then judged by the next sample, where there is one to look at.
            if (prev == cur) {
                if (i < n - 1) {
                    int next = s(i);
                    if (rising ? next < cur : next > cur) continue;
                }
                offset = i;
            } else {
                if (rising ? !(prev < cur) : !(prev > cur)) continue;
                // The sample nearer to the centre wins, and a tie goes to the earlier one. In 16
                // bits at i = 5, going from -300 to 100 gives offset 5, and from -100 to 300 gives
                // offset 4.
                bool takeCurrent = std::abs(cur - centre) < std::abs(prev - centre);
                if (!takeCurrent && i == 1) continue;
                offset = takeCurrent ? i : i - 1;
            }
            *result = direction == ZC_BACKWARD ? p - offset : p + offset;
            return S_OK;
        }
        return S_OK;
    });
}

// -- IFileSourceFilter

STDMETHODIMP CFileSourceFilter::Load(LPCOLESTR fileName, const AM_MEDIA_TYPE*) {
    CheckPointer(fileName, E_POINTER);
    CAutoLock lock(&m_cStateLock);
    // A filter takes one file in its life; a second load is refused.
    if (m_file) return E_FAIL;
    int length = WideCharToMultiByte(CP_ACP, 0, fileName, -1, nullptr, 0, nullptr, nullptr);
    // The length includes the terminating zero, because the source length is given as -1. A failed
    // conversion returns 0 and leaves an empty name.
    std::string name(size_t(std::max(length, 1)), '\0');
    WideCharToMultiByte(CP_ACP, 0, fileName, -1, name.data(), length, nullptr, nullptr);
    // The reader's exceptions go to the caller, who reports them.
    auto file = std::make_unique<CRiffWaveFile>(name.c_str(), kOpenShared);
    // The constructor opened the file to read its format. It stays closed until a run starts, so
    // others can write to it meanwhile.
    file->Close();
    const LONGLONG frames = LONGLONG(file->GetFrameCount(FALSE));
    m_seekCurrent = 0;
    m_duration = m_seekStop = frames;
    m_rangeStart = 0;
    m_rangeStop = frames;
    // The file is taken over only after the steps that may throw, so a failed load leaves the
    // filter without a file and can be tried again.
    m_file = std::move(file);
    m_stream->SetFile(m_file.get());
    return S_OK;
}

// The caller frees the name with CoTaskMemFree. Without a file the name is null and the call still
// succeeds. The media type is zeroed and gets just its major type.
STDMETHODIMP CFileSourceFilter::GetCurFile(LPOLESTR* fileName, AM_MEDIA_TYPE* pmt) {
    CheckPointer(fileName, E_POINTER);
    *fileName = nullptr;
    if (m_file) {
        const std::string& name = m_file->Name();
        int length = MultiByteToWideChar(CP_ACP, 0, name.c_str(), -1, nullptr, 0);
        *fileName = static_cast<LPOLESTR>(CoTaskMemAlloc(size_t(length) * sizeof(WCHAR)));
        if (!*fileName) return E_OUTOFMEMORY;
        MultiByteToWideChar(CP_ACP, 0, name.c_str(), -1, *fileName, length);
    }
    if (pmt) {
        memset(pmt, 0, sizeof *pmt);
        pmt->majortype = MEDIATYPE_Audio;
    }
    return S_OK;
}

// -- IMediaSeeking

STDMETHODIMP CFileSourceFilter::GetCapabilities(DWORD* caps) {
    CheckPointer(caps, E_POINTER);
    *caps = kSeekingCaps;
    return S_OK;
}

STDMETHODIMP CFileSourceFilter::CheckCapabilities(DWORD* caps) {
    if (!caps) return E_INVALIDARG;
    // If all the bits asked for are present the answer is S_OK, if none is it is E_FAIL, and
    // otherwise the bits are cut to those present. 0x41 becomes 0x01 with S_FALSE, while 0x40
    // alone fails.
    if ((*caps & ~kSeekingCaps) == 0) return S_OK;
    if ((*caps & kSeekingCaps) == 0) return E_FAIL;
    *caps &= kSeekingCaps;
    return S_FALSE;
}

STDMETHODIMP CFileSourceFilter::IsFormatSupported(const GUID* format) {
    CheckPointer(format, E_POINTER);
    return (*format == TIME_FORMAT_SAMPLE || *format == TIME_FORMAT_MEDIA_TIME) ? S_OK : S_FALSE;
}

STDMETHODIMP CFileSourceFilter::QueryPreferredFormat(GUID* format) {
    CheckPointer(format, E_POINTER);
    *format = TIME_FORMAT_SAMPLE;
    return S_OK;
}

STDMETHODIMP CFileSourceFilter::GetTimeFormat(GUID* format) {
    CheckPointer(format, E_POINTER);
    *format = m_timeFormat;
    return S_OK;
}

STDMETHODIMP CFileSourceFilter::IsUsingTimeFormat(const GUID* format) {
    CheckPointer(format, E_POINTER);
    return *format == m_timeFormat ? S_OK : S_FALSE;
}

STDMETHODIMP CFileSourceFilter::SetTimeFormat(const GUID* format) {
    CheckPointer(format, E_POINTER);
    if (!IsStopped()) return VFW_E_WRONG_STATE;
    m_timeFormat = *format;
    return S_OK;
}

STDMETHODIMP CFileSourceFilter::GetDuration(LONGLONG* duration) {
    // A repeating run has no end of its own, so the largest value stands for it, here and in
    // GetStopPosition.
    CheckPointer(duration, E_POINTER);
    *duration = m_repeat ? kMaxTime : m_duration;
    return S_OK;
}

STDMETHODIMP CFileSourceFilter::GetStopPosition(LONGLONG* stop) {
    CheckPointer(stop, E_POINTER);
    *stop = m_repeat ? kMaxTime : m_seekStop;
    return S_OK;
}

// This is the position up to which samples have been read or claimed, which runs ahead of what is
// being heard.
STDMETHODIMP CFileSourceFilter::GetCurrentPosition(LONGLONG* current) {
    CheckPointer(current, E_POINTER);
    CAutoLock lock(&m_stream->m_streamLock);
    const WAVEFORMATEX* wfx = Wave(m_stream->m_mt);
    if (m_timeFormat == TIME_FORMAT_SAMPLE)
        *current = m_stream->m_current;
    else if (m_timeFormat == TIME_FORMAT_MEDIA_TIME && wfx)
        *current = m_stream->m_current * kUnits / wfx->nSamplesPerSec;
    return S_OK;
}

// Converts between samples and stream time; a null format stands for the current one. While
// repeating, the answer depends on the pass that is playing, and converting a time also moves the
// pass bookkeeping forward.
STDMETHODIMP CFileSourceFilter::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat,
                                                  LONGLONG source, const GUID* sourceFormat) {
    if (!target || (!targetFormat && !sourceFormat)) return E_INVALIDARG;
    const GUID to = targetFormat ? *targetFormat : m_timeFormat;
    const GUID from = sourceFormat ? *sourceFormat : m_timeFormat;
    auto known = [](const GUID& g) {
        return g == TIME_FORMAT_SAMPLE || g == TIME_FORMAT_MEDIA_TIME;
    };
    if (!known(to) || !known(from)) return S_FALSE;
    if (to == from) return S_OK;
    const WAVEFORMATEX* wfx = Wave(m_stream->m_mt);
    if (!wfx) return E_FAIL;
    const LONGLONG rate = wfx->nSamplesPerSec;
    CFileSourceStream* st = m_stream;
    if (from == TIME_FORMAT_SAMPLE) {
        if (!m_repeat) {
            *target = (m_seekCurrent + source) * kUnits / rate;
        } else {
            FILTER_STATE state = m_State;
            if (state == State_Paused) {
                *target = kMaxTime;
            } else {
                // The stream time at which the current pass plays that sample.
                CAutoLock lock(&st->m_timeLock);
                *target = st->m_passBase + (source - m_passBaseSample) * kUnits / rate;
            }
        }
        return S_OK;
    }
    // At 44100 Hz, a time of 5000000 gives 22050 samples; in a single run that began at 1000 the
    // result is 23050.
    const LONGLONG t = source, samples = t * rate / kUnits;
    if (!m_repeat) {
        *target = m_seekCurrent + samples;
        return S_OK;
    }
    // Passes are advanced here, by the question itself and not by the reading thread, which is
    // ahead of the clock. The lock protects them against the Adjust methods.
    CAutoLock lock(&st->m_timeLock);
    if (t > st->m_passEnd && st->m_loopLength > 0) {
        // Skips as many passes as the time has gone beyond. With passes of 2 s, the first ending
        // at 2 s, a time of 5 s gives 3 / 2 + 1 = 2 passes, so the base becomes 4 s and the end 6
        // s.
        LONGLONG passes = (t - st->m_passEnd) / st->m_loopLength + 1;
        st->m_passBase += passes * st->m_loopLength;
        st->m_passEnd = st->m_passBase + st->m_loopLength;
        st->m_passEndFromLength = TRUE;
        // One more than the offset computed below, so the comparison there is sure to see a new
        // pass and take over the current range start. Until then a changed start does not shift
        // the reported position.
        m_lastPassOffset = (t - st->m_passBase) * rate / kUnits + 1;
    }
    const LONGLONG offset = (t - st->m_passBase) * rate / kUnits;
    if (m_leadIn && samples <= m_rangeStop) {
        *target = samples;
    } else {
        if (offset < m_lastPassOffset) m_passBaseSample = m_rangeStart;
        *target = m_passBaseSample + offset;
    }
    m_lastPassOffset = offset;
    return S_OK;
}

// Both positions must be given as absolute ones. They are only stored, and Active picks them up at
// the next start; a run in progress is not moved.
STDMETHODIMP CFileSourceFilter::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                             DWORD stopFlags) {
    if (!(currentFlags & AM_SEEKING_AbsolutePositioning) ||
        !(stopFlags & AM_SEEKING_AbsolutePositioning))
        return E_NOTIMPL;
    CheckPointer(current, E_POINTER);
    CheckPointer(stop, E_POINTER);
    m_seekCurrent = *current;
    m_seekStop = *stop;
    return S_OK;
}

STDMETHODIMP CFileSourceFilter::GetPositions(LONGLONG* current, LONGLONG* stop) {
    CheckPointer(current, E_POINTER);
    CheckPointer(stop, E_POINTER);
    *current = m_seekCurrent;
    *stop = m_seekStop;
    return S_OK;
}

STDMETHODIMP CFileSourceFilter::GetAvailable(LONGLONG* earliest, LONGLONG* latest) {
    return GetPositions(earliest, latest);
}

STDMETHODIMP CFileSourceFilter::SetRate(double) {
    return E_NOTIMPL;
}
STDMETHODIMP CFileSourceFilter::GetRate(double*) {
    return E_NOTIMPL;
}
STDMETHODIMP CFileSourceFilter::GetPreroll(LONGLONG*) {
    return E_NOTIMPL;
}

// -- ISpecifyPropertyPages

STDMETHODIMP CFileSourceFilter::GetPages(CAUUID* pages) {
    CheckPointer(pages, E_POINTER);
    CAutoLock lock(&m_cStateLock);
    // The count stays zero until the memory is there, so a failure leaves an empty list. The
    // caller frees the array.
    pages->cElems = 0;
    pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
    if (!pages->pElems) return E_OUTOFMEMORY;
    pages->cElems = 1;
    pages->pElems[0] = CLSID_FileSourcePropertyPage;
    return S_OK;
}

// -- IPersistStream: positions, range and play mode, 44 bytes.

STDMETHODIMP CFileSourceFilter::GetClassID(CLSID* clsid) {
    return CSource::GetClassID(clsid);
}

namespace {
#pragma pack(push, 1)
// Four 8-byte and three 4-byte fields make 44 bytes; without packing, alignment would pad the
// record to 48. The order of the fields is the saved layout, so changing it would make saved
// graphs unreadable.
struct PersistRecord {
    LONGLONG current, stop, rangeStart, rangeStop;
    LONG repeat, leadIn, reserved;
};
#pragma pack(pop)
static_assert(sizeof(PersistRecord) == 44);
}  // namespace

// The bytes are written just as they lie in memory. The file's name is not among them.
HRESULT CFileSourceFilter::WriteToStream(IStream* stream) {
    PersistRecord r{m_seekCurrent, m_seekStop, m_rangeStart, m_rangeStop,
                    m_repeat,      m_leadIn,   m_reserved};
    return stream->Write(&r, sizeof r, nullptr);
}

HRESULT CFileSourceFilter::ReadFromStream(IStream* stream) {
    PersistRecord r{};
    ULONG read = 0;
    HRESULT hr = stream->Read(&r, sizeof r, &read);
    if (FAILED(hr)) return hr;
    // A stream that ends early may still report success, so the count is checked. Nothing has been
    // changed at this point.
    if (read != sizeof r) return E_FAIL;
    SetPositions(&r.current, AM_SEEKING_AbsolutePositioning, &r.stop,
                 AM_SEEKING_AbsolutePositioning);
    // The setters are used so that a run in progress adjusts itself. Load resets the positions and
    // the range, so restored values last only if the file was loaded before.
    SetRange(&r.rangeStart, &r.rangeStop);
    return SetPlayMode(r.repeat, r.leadIn, r.reserved);
}

int CFileSourceFilter::SizeMax() {
    return int(sizeof(PersistRecord));
}
