// Wave-out and wave-in devices: one record and one worker thread per device, which moves the
// client's buffers to and from the kernel device in chunks with completion routines.
#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "driver.h"

namespace {

// Turns the client's wave headers into overlapped reads and writes of limited size and hands the
// headers back in order. Client calls enter through wodMessage or widMessage; those that touch the
// queue are passed to the device's worker by waveThreadCall, which blocks until the worker
// answers. The worker issues transfers in waveStart, its completion routines mark headers, and
// waveCompleteBuffers returns marked ones from the front of the queue and starts more. As queue
// and completions belong to that one thread, they need no lock. A record and its thread outlive
// waveClose and are reused by the next waveOpen, until TerminateWave ends them.
constexpr DWORD kChunk = 8192;
// With full chunks this allows 5 * 8,192 = 40,960 bytes in flight: enough to bridge a delay of the
// worker, yet also the amount that still plays after a loop break.
constexpr DWORD kChunksInFlight = 5;
// Marks of our own in a header's flags: written or read completely, or handed back without
// (the rest of) its transfer.
constexpr DWORD kTransferred = 0x80000000;
// Both marks lie outside the client-visible flags, which fill 0x1F. waveQueue masks them off on
// entry and waveCompleteBuffers clears them before the header goes back.
constexpr DWORD kReturned = 0x80;

// Values for AuxFunction. Zero is left free, as the worker stores it there once a request is done.
enum WaveRequest : DWORD {
    WaveThreadAddBuffer = 1,
    WaveThreadSetState = 2,
    WaveThreadSetData = 3,
    WaveThreadGetData = 4,
    WaveThreadBreakLoop = 5,
    WaveThreadClose = 6,
    WaveThreadTerminate = 7,
};

// State of one opened device. The client thread fills the Aux fields and waits; the queue, loop
// and transfer fields belong to the worker while the device is open.
struct WAVEALLOC {
    WAVEALLOC* Next;
    UINT DeviceNumber;
    SoundDeviceKind DeviceType;
    DWORD_PTR dwCallback;
    DWORD_PTR dwInstance;
    HWAVE hWave;
    // The open flags as given; waveCallback takes the kind of callback from their upper half.
    DWORD dwFlags;
    // While set, waveOpen passes over this record, so another client can open the same device with
    // a record of its own.
    BOOL LowPriority;
    // INVALID_HANDLE_VALUE marks a closed record that can be reused, even if its thread is still
    // running.
    HANDLE hDev;
    LPWAVEHDR DeviceQueue;  // client headers in arrival order
    LPWAVEHDR NextBuffer;   // the header being transferred
    DWORD BufferPosition;   // offset reached in it
    // Bytes requested but not yet completed. It counts requested sizes, not bytes moved, so a
    // short or failed transfer still brings it back to zero.
    DWORD BytesOutstanding;
    // First header of the loop being written, or null outside a loop and for a loop of a single
    // pass.
    LPWAVEHDR LoopHead;
    // Passes still to be written after the current one.
    DWORD LoopCount;
    DWORD FrameSize;
    DWORD ChunkSize;
    // This field and the four after it hold a single request and its answer, so two calls on one
    // record must not overlap.
    DWORD AuxFunction;
    DWORD_PTR AuxParam;
    PVOID AuxBuffer;
    DWORD AuxSize;
    MMRESULT AuxReturnCode;
    HANDLE AuxEvent1;  // request
    HANDLE AuxEvent2;  // ready
    HANDLE Event;      // control requests on the handle
    HANDLE ThreadHandle;
    // Kept in the record because the zero-length write that ends a loop is still pending after
    // waveStart has returned.
    OVERLAPPED BreakOverlapped;
};

// One record per transfer, allocated in waveStart and freed by its completion routine, or by
// waveStart itself if the transfer could not be issued.
struct WAVEOVL {
    OVERLAPPED Ovl;  // first: the completion routine gets its address
    LPWAVEHDR WaveHdr;
    WAVEALLOC* Wave;
};

// Closed records stay in this list for reuse; only TerminateWave takes them out.
WAVEALLOC* WaveHandleList;

// The callback kind sits in bits 16 and up of the open flags: CALLBACK_FUNCTION, 0x30000, becomes
// 3, which is DCB_FUNCTION.
void waveCallback(WAVEALLOC* w, UINT msg, DWORD_PTR p1) {
    DriverCallback(w->dwCallback, (w->dwFlags >> 16) & DCB_TYPEMASK,
                   reinterpret_cast<HDRVR>(w->hWave), msg, w->dwInstance, p1, 0);
}

// Size of a header's final transfer, recomputed so that it need not be stored. For 20,000 bytes
// and chunks of 8,192 it is 19,999 % 8,192 + 1 = 3,616; for exactly 8,192 it is a full chunk and
// not 0.
DWORD LastChunk(WAVEALLOC* w, LPWAVEHDR hdr) {
    return hdr->dwBufferLength ? (hdr->dwBufferLength - 1) % w->ChunkSize + 1 : 0;
}

void MarkAll(WAVEALLOC* w, DWORD mark) {
    for (LPWAVEHDR h = w->DeviceQueue; h; h = h->lpNext) h->dwFlags |= mark;
}

// Completes a chunk that is not the header's last. Such a chunk is always full size, so ChunkSize
// is what waveStart had added.
void CALLBACK wavePartialOvl(DWORD, DWORD bytes, LPOVERLAPPED ovl) {
    auto* t = reinterpret_cast<WAVEOVL*>(ovl);
    WAVEALLOC* w = t->Wave;
    w->BytesOutstanding -= w->ChunkSize;
    if (w->DeviceType == WaveInDevice) t->WaveHdr->dwBytesRecorded += bytes;
    HeapFree(hHeap, 0, t);
}

// Shared end of a header's last chunk. The mark lets waveCompleteBuffers return the header;
// without it the header stays queued for another pass.
void waveFinished(WAVEOVL* t, DWORD bytes, bool mark) {
    WAVEALLOC* w = t->Wave;
    LPWAVEHDR hdr = t->WaveHdr;
    if (mark) {
        hdr->dwFlags |= kTransferred;
        // A loop's first header finishing finishes the passes queued before it too.
        if (hdr->dwFlags & WHDR_BEGINLOOP)
            for (LPWAVEHDR h = w->DeviceQueue; h && h != hdr; h = h->lpNext)
                h->dwFlags |= kTransferred;
    }
    w->BytesOutstanding -= LastChunk(w, hdr);
    if (w->DeviceType == WaveInDevice) hdr->dwBytesRecorded += bytes;
    HeapFree(hHeap, 0, t);
}

void CALLBACK waveOvl(DWORD, DWORD bytes, LPOVERLAPPED ovl) {
    waveFinished(reinterpret_cast<WAVEOVL*>(ovl), bytes, true);
}

void CALLBACK waveLoopOvl(DWORD, DWORD bytes, LPOVERLAPPED ovl) {
    waveFinished(reinterpret_cast<WAVEOVL*>(ovl), bytes, false);
}

// Ends a loop whose first header was last written as a repeating pass. No waveOvl marks it after a
// break in mid-pass, and unmarked it would hold up the whole queue.
void CALLBACK waveBreakOvl(DWORD, DWORD, LPOVERLAPPED ovl) {
    if (ovl->Pointer) static_cast<LPWAVEHDR>(ovl->Pointer)->dwFlags |= kReturned;
}

// Issues transfers from NextBuffer on until the queue is used up or the limit in flight is
// reached. It can be called at any time: it carries on from NextBuffer and BufferPosition, and
// every later completion leads back here.
MMRESULT waveStart(WAVEALLOC* w) {
    while (LPWAVEHDR hdr = w->NextBuffer) {
        // An empty buffer moves nothing: a zero-length write would end a loop in the kernel
        // driver instead. It is finished as soon as the buffers before it are.
        if (hdr->dwBufferLength == 0 && !(hdr->dwFlags & (WHDR_BEGINLOOP | WHDR_ENDLOOP))) {
            hdr->dwFlags |= kTransferred;
            w->NextBuffer = hdr->lpNext;
            w->BufferPosition = 0;
            continue;
        }
        DWORD chunk = std::min(hdr->dwBufferLength - w->BufferPosition, w->ChunkSize);
        // Stopping here is no error. The check precedes any change of state, so the same chunk is
        // tried again once a completion has made room.
        if (chunk + w->BytesOutstanding > kChunksInFlight * w->ChunkSize) return MMSYSERR_NOERROR;
        // Loop setup happens once, at the first byte of the first pass. Later passes come back to
        // the same header, and the test against LoopHead keeps them from restarting the count.
        if (w->BufferPosition == 0 && (hdr->dwFlags & WHDR_BEGINLOOP) && hdr != w->LoopHead) {
            w->LoopHead = hdr;
            // Three loops give 2 passes after the first. One or zero gives none, and the headers
            // are then treated like ordinary buffers.
            w->LoopCount = hdr->dwLoops ? hdr->dwLoops - 1 : 0;
            if (w->LoopCount == 0) w->LoopHead = nullptr;
        }
        auto* t = static_cast<WAVEOVL*>(HeapAlloc(hHeap, HEAP_ZERO_MEMORY, sizeof(WAVEOVL)));
        if (!t) return MMSYSERR_NOMEM;
        t->WaveHdr = hdr;
        t->Wave = w;
        bool ends = w->BufferPosition + chunk >= hdr->dwBufferLength;
        // Only a pass that is played again keeps its headers; the last pass returns them.
        LPOVERLAPPED_COMPLETION_ROUTINE routine =
            !ends ? wavePartialOvl : (w->LoopHead && w->LoopCount ? waveLoopOvl : waveOvl);
        BYTE* data = reinterpret_cast<BYTE*>(hdr->lpData) + w->BufferPosition;
        BOOL ok = w->DeviceType == WaveOutDevice
                      ? WriteFileEx(w->hDev, data, chunk, &t->Ovl, routine)
                      : ReadFileEx(w->hDev, data, chunk, &t->Ovl, routine);
        // A false result with ERROR_IO_PENDING still means the transfer is under way and its
        // routine will run, so the record must not be freed then.
        if (!ok && GetLastError() != ERROR_IO_PENDING) {
            MMRESULT rc = sndTranslateStatus();
            HeapFree(hHeap, 0, t);
            // With nothing in flight no completion would come to try again, so all headers are
            // handed back. Otherwise the next completion calls waveStart once more.
            if (w->BytesOutstanding == 0) {
                MarkAll(w, kReturned);
                w->NextBuffer = nullptr;
                w->BufferPosition = 0;
            }
            return rc;
        }
        w->BufferPosition += chunk;
        w->BytesOutstanding += chunk;
        if (w->BufferPosition < hdr->dwBufferLength) continue;
        w->BufferPosition = 0;
        if (w->LoopHead && (hdr->dwFlags & WHDR_ENDLOOP)) {
            // For two buffers and three loops the count goes 2, 1, 0 at the end of the passes. The
            // third pass starts with 0, so its headers get waveOvl and are returned.
            if (w->LoopCount) {
                --w->LoopCount;
                w->NextBuffer = w->LoopHead;
                continue;
            }
            w->BreakOverlapped = OVERLAPPED{};
            w->BreakOverlapped.Pointer = w->LoopHead;
            w->LoopHead = nullptr;
            // The kernel driver takes a write of length zero as the end of the loop. It is queued
            // behind the last pass, so its completion comes after the data before it.
            WriteFileEx(w->hDev, hdr->lpData, 0, &w->BreakOverlapped, waveBreakOvl);
        }
        w->NextBuffer = hdr->lpNext;
    }
    return MMSYSERR_NOERROR;
}

// Returns finished headers strictly from the front: one that finished early waits until those
// before it are done, which keeps the client's messages in order.
void waveCompleteBuffers(WAVEALLOC* w) {
    while (LPWAVEHDR hdr = w->DeviceQueue) {
        if (!(hdr->dwFlags & (kTransferred | kReturned))) break;
        w->DeviceQueue = hdr->lpNext;
        // A header can be handed back before it was fully transferred; transfers must then go on
        // with the next one, as this memory belongs to the client again.
        if (w->NextBuffer == hdr) {
            w->NextBuffer = hdr->lpNext;
            w->BufferPosition = 0;
        }
        if (w->LoopHead == hdr) w->LoopHead = nullptr;
        // All changes to the header come before the callback, because the client may reuse or free
        // it as soon as it is told.
        hdr->dwFlags &= ~(kTransferred | kReturned | WHDR_DONE | WHDR_INQUEUE);
        hdr->dwFlags |= WHDR_DONE;
        hdr->lpNext = nullptr;
        waveCallback(w, w->DeviceType == WaveOutDevice ? WOM_DONE : WIM_DATA,
                     reinterpret_cast<DWORD_PTR>(hdr));
    }
    waveStart(w);
}

MMRESULT waveSetState(WAVEALLOC* w, DWORD state) {
    return sndSetHandleData(w->hDev, sizeof state, &state, IOCTL_WAVE_SET_STATE, w->Event);
}

// Carries out one request on the worker thread. Its result becomes the return value of the
// client's call.
MMRESULT waveThreadRequest(WAVEALLOC* w) {
    switch (w->AuxFunction) {
        case WaveThreadAddBuffer: {
            auto* hdr = reinterpret_cast<LPWAVEHDR>(w->AuxParam);
            if (w->DeviceType == WaveInDevice) hdr->dwBytesRecorded = 0;
            LPWAVEHDR* tail = &w->DeviceQueue;
            while (*tail) tail = &(*tail)->lpNext;
            *tail = hdr;
            // NextBuffer is null when all earlier headers are already issued. If it is set, the
            // new header is reached through the links in its turn.
            if (!w->NextBuffer) {
                w->NextBuffer = hdr;
                w->BufferPosition = 0;
            }
            return waveStart(w);
        }
        case WaveThreadSetState: {
            DWORD state = static_cast<DWORD>(w->AuxParam);
            MMRESULT rc = waveSetState(w, state);
            if (state == WAVE_DD_RESET) {
                // The positions are dropped whatever the state call returned, so a reset always
                // gives the client its buffers back. BytesOutstanding stays, since each pending
                // completion still subtracts its own share.
                w->LoopHead = nullptr;
                w->NextBuffer = nullptr;
                w->BufferPosition = 0;
                MarkAll(w, kReturned);
            } else if (w->DeviceType == WaveInDevice && state == WAVE_DD_STOP && rc == 0) {
                // Each stop hands over the partly filled buffer.
                while (w->DeviceQueue && !(w->DeviceQueue->dwFlags & kTransferred) &&
                       w->BytesOutstanding) {
                    if (waveSetState(w, WAVE_DD_RECORD) || waveSetState(w, WAVE_DD_STOP)) break;
                }
                if (LPWAVEHDR first = w->DeviceQueue) {
                    // The front header goes back even if it is only partly filled, with
                    // dwBytesRecorded telling how much is valid. The headers behind it stay queued
                    // for the next start.
                    first->dwFlags |= kReturned;
                    if (w->NextBuffer == first) {
                        w->NextBuffer = first->lpNext;
                        w->BufferPosition = 0;
                    }
                }
            } else if (w->DeviceType == WaveInDevice && state == WAVE_DD_RECORD && rc == 0) {
                return waveStart(w);
            }
            return rc;
        }
        case WaveThreadSetData:
            return sndSetHandleData(w->hDev, w->AuxSize, w->AuxBuffer,
                                    static_cast<ULONG>(w->AuxParam), w->Event);
        case WaveThreadGetData:
            return sndGetHandleData(w->hDev, w->AuxSize, w->AuxBuffer,
                                    static_cast<ULONG>(w->AuxParam), w->Event);
        case WaveThreadBreakLoop:
            // The pass being written becomes the last. LoopHead stays set, so that waveStart still
            // sends the loop's end to the kernel driver.
            if (w->LoopHead) w->LoopCount = 0;
            return MMSYSERR_NOERROR;
        case WaveThreadClose:
            // The device may be closed only when no client header is left in the queue; a client
            // with buffers outstanding has to reset first.
            return w->DeviceQueue ? WAVERR_STILLPLAYING : MMSYSERR_NOERROR;
        case WaveThreadTerminate:
            // Transfers still pending belong to this thread: cancel them and let their
            // completion routines free their records before the thread ends.
            if (w->hDev != INVALID_HANDLE_VALUE) {
                // CancelIo reaches only transfers issued by the calling thread, which is why this
                // is done here and not in TerminateWave.
                CancelIo(w->hDev);
                while (SleepEx(0, TRUE) == WAIT_IO_COMPLETION) {
                }
            }
            return MMSYSERR_NOERROR;
        default:
            return MMSYSERR_NOERROR;
    }
}

// The worker's loop. Completion routines run only while it waits alertably, so they never
// interrupt waveStart or waveCompleteBuffers in the middle of a change.
void CALLBACK waveThread(DWORD_PTR instance) {
    auto* w = reinterpret_cast<WAVEALLOC*>(instance);
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
    // Tells waveOpen that the thread is running.
    SetEvent(w->AuxEvent2);
    for (;;) {
        while (WaitForSingleObjectEx(w->AuxEvent1, INFINITE, TRUE) == WAIT_IO_COMPLETION)
            waveCompleteBuffers(w);
        // Copied now, because the field is cleared below and the record may be freed once a
        // terminate request has been answered.
        DWORD function = w->AuxFunction;
        w->AuxReturnCode = waveThreadRequest(w);
        w->AuxFunction = 0;
        // Done before the answer, so that after a reset the client has all its buffers back by the
        // time the call returns.
        waveCompleteBuffers(w);
        SetEvent(w->AuxEvent2);
        if (function == WaveThreadTerminate) return;
    }
}

// Passes one request to the worker and waits for its result. It must not be called on the worker
// itself, for instance from a client's callback function, since the thread would wait for its own
// answer.
MMRESULT waveThreadCall(WAVEALLOC* w, DWORD function, DWORD_PTR param = 0) {
    w->AuxFunction = function;
    w->AuxParam = param;
    SetEvent(w->AuxEvent1);
    WaitForSingleObject(w->AuxEvent2, INFINITE);
    return w->AuxReturnCode;
}

// For a get request value is the address to fill, for a set request it is the value itself. The
// local copy can be shared with the worker because the call does not return before the worker is
// done.
MMRESULT waveThreadData(WAVEALLOC* w, DWORD function, ULONG code, DWORD_PTR value) {
    DWORD data = static_cast<DWORD>(value);
    w->AuxBuffer = &data;
    w->AuxSize = sizeof data;
    MMRESULT rc = waveThreadCall(w, function, code);
    if (rc == MMSYSERR_NOERROR && function == WaveThreadGetData)
        *reinterpret_cast<PDWORD>(value) = data;
    return rc;
}

// Has to be called right after the failed request, while the thread's last error is still its own.
MMRESULT waveFormatError() {
    return GetLastError() == ERROR_NOT_SUPPORTED ? WAVERR_BADFORMAT : sndTranslateStatus();
}

DWORD FormatSize(LPWAVEFORMATEX format) {
    // A PCM caller may pass the older 16-byte structure that has no cbSize, so that field is read
    // only for other formats, where it counts the bytes after the first 18.
    return format->wFormatTag == WAVE_FORMAT_PCM ? 16 : 18 + format->cbSize;
}

// Also used for a half-finished setup, so some handles may be null. Clearing them makes the next
// waveOpen create a new thread.
void CloseRecordThread(WAVEALLOC* w) {
    for (HANDLE* h : {&w->AuxEvent1, &w->AuxEvent2, &w->Event, &w->ThreadHandle}) {
        if (*h) CloseHandle(*h);
        *h = nullptr;
    }
}

// Answers a format query, or opens the device and ties it to a record. The kernel device is opened
// and its format set before the thread is created, so a refused format costs no thread.
MMRESULT waveOpen(SoundDeviceKind kind, UINT device, DWORD_PTR user, LPWAVEOPENDESC desc,
                  DWORD flags) {
    // A query uses a short-lived handle and no record, so it works while the device is open for
    // someone else.
    if (flags & WAVE_FORMAT_QUERY) {
        HANDLE handle;
        MMRESULT rc = sndOpenDev(kind, device, &handle, GENERIC_READ);
        if (rc) return rc;
        DWORD returned;
        BOOL ok = DeviceIoControl(handle, IOCTL_WAVE_QUERY_FORMAT, desc->lpFormat,
                                  FormatSize(desc->lpFormat), nullptr, 0, &returned, nullptr);
        rc = ok ? MMSYSERR_NOERROR : waveFormatError();
        CloseHandle(handle);
        return rc;
    }
    EnterCriticalSection(&mmDrvCritSec);
    WAVEALLOC* w = WaveHandleList;
    // A record that gave way with low priority is skipped, so one device can have more than one
    // record in the list.
    for (; w; w = w->Next)
        if (w->DeviceNumber == device && w->DeviceType == kind && !w->LowPriority) break;
    // The lock is held from this test until the handle is stored, so two clients cannot both find
    // the device free.
    if (w && w->hDev != INVALID_HANDLE_VALUE) {
        LeaveCriticalSection(&mmDrvCritSec);
        return MMSYSERR_ALLOCATED;
    }
    if (!w) {
        w = static_cast<WAVEALLOC*>(HeapAlloc(hHeap, HEAP_ZERO_MEMORY, sizeof(WAVEALLOC)));
        if (!w) {
            LeaveCriticalSection(&mmDrvCritSec);
            return MMSYSERR_NOMEM;
        }
        w->hDev = INVALID_HANDLE_VALUE;
        w->DeviceNumber = device;
        w->DeviceType = kind;
        w->Next = WaveHandleList;
        WaveHandleList = w;
    }
    w->dwCallback = desc->dwCallback;
    w->dwInstance = desc->dwInstance;
    w->hWave = desc->hWave;
    w->dwFlags = flags;
    w->DeviceQueue = w->NextBuffer = w->LoopHead = nullptr;
    w->BufferPosition = w->BytesOutstanding = w->LoopCount = 0;
    // At least 1, because formats with less than a byte per frame, such as mono with 4 bits, would
    // give 0 and the remainder below would divide by it.
    w->FrameSize =
        std::max<DWORD>(1, desc->lpFormat->nChannels * desc->lpFormat->wBitsPerSample / 8);
    // Keeps whole frames in each chunk: 4-byte frames leave 8,192 as it is, 6-byte frames give
    // 8,190.
    w->ChunkSize = kChunk - kChunk % w->FrameSize;
    MMRESULT rc = sndOpenDev(kind, device, &w->hDev, GENERIC_READ | GENERIC_WRITE);
    if (rc) {
        LeaveCriticalSection(&mmDrvCritSec);
        return rc;
    }
    DWORD returned;
    OVERLAPPED ovl{};
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ovl.hEvent = event;
    BOOL ok = DeviceIoControl(w->hDev, IOCTL_WAVE_SET_FORMAT, desc->lpFormat,
                              FormatSize(desc->lpFormat), nullptr, 0, &returned, &ovl);
    // The request may be answered later; waiting here makes sure that the format is set before any
    // data is sent.
    if (!ok && GetLastError() == ERROR_IO_PENDING)
        ok = GetOverlappedResult(w->hDev, &ovl, &returned, TRUE);
    // Translated before the event is closed, as CloseHandle could change the last error.
    if (!ok) rc = waveFormatError();
    if (event) CloseHandle(event);
    if (rc) {
        CloseHandle(w->hDev);
        w->hDev = INVALID_HANDLE_VALUE;
        LeaveCriticalSection(&mmDrvCritSec);
        return rc;
    }
    LeaveCriticalSection(&mmDrvCritSec);

    // Only the first open of a record creates the thread; later ones find it waiting for requests.
    if (!w->ThreadHandle) {
        w->AuxEvent1 = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        w->AuxEvent2 = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        w->Event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (!w->AuxEvent1 || !w->AuxEvent2 || !w->Event ||
            mmTaskCreate(waveThread, &w->ThreadHandle, reinterpret_cast<DWORD_PTR>(w)) != 0) {
            CloseRecordThread(w);
            CloseHandle(w->hDev);
            w->hDev = INVALID_HANDLE_VALUE;
            return MMSYSERR_NOMEM;
        }
        // Uses up the thread's start signal. Left set, it would let the first waveThreadCall
        // return before its request had been handled.
        WaitForSingleObject(w->AuxEvent2, INFINITE);
    }
    *reinterpret_cast<WAVEALLOC**>(user) = w;
    waveCallback(w, kind == WaveOutDevice ? WOM_OPEN : WIM_OPEN, 0);
    return MMSYSERR_NOERROR;
}

// The worker is asked first, since only it knows whether headers are still queued. On refusal
// nothing has changed and the device stays open.
MMRESULT waveClose(WAVEALLOC* w) {
    MMRESULT rc = waveThreadCall(w, WaveThreadClose);
    if (rc) return rc;
    waveCallback(w, w->DeviceType == WaveOutDevice ? WOM_CLOSE : WIM_CLOSE, 0);
    EnterCriticalSection(&mmDrvCritSec);
    CloseHandle(w->hDev);
    w->hDev = INVALID_HANDLE_VALUE;
    // Makes the record available again to the search in waveOpen.
    w->LowPriority = FALSE;
    LeaveCriticalSection(&mmDrvCritSec);
    return MMSYSERR_NOERROR;
}

// Checks a header and passes it to the worker. The keep mask lists the flags a client may bring
// along; all other bits, including the driver's own marks, are dropped.
MMRESULT waveQueue(WAVEALLOC* w, LPWAVEHDR hdr, DWORD keep) {
    hdr->dwFlags &= keep;
    if (!(hdr->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
    if (hdr->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    // The worker appends the header and follows the links to find the tail, so an old link would
    // draw foreign headers into the queue.
    hdr->lpNext = nullptr;
    hdr->dwFlags &= ~WHDR_DONE;
    hdr->dwFlags |= WHDR_INQUEUE;
    return waveThreadCall(w, WaveThreadAddBuffer, reinterpret_cast<DWORD_PTR>(hdr));
}

MMRESULT waveGetPos(WAVEALLOC* w, LPMMTIME time, DWORD size) {
    // An MMTIME takes 12 bytes: the type and a union of 8.
    if (size < 12) return MMSYSERR_ERROR;
    WAVE_DD_POSITION position{};
    MMRESULT rc =
        sndGetHandleData(w->hDev, sizeof position, &position, IOCTL_WAVE_GET_POSITION, w->Event);
    if (rc) return rc;
    if (time->wType == TIME_BYTES) {
        time->u.cb = position.ByteCount;
    } else {
        // Every other time format is answered in samples, and the changed type tells the caller
        // so.
        time->wType = TIME_SAMPLES;
        time->u.sample = position.SampleCount;
    }
    return MMSYSERR_NOERROR;
}

// Always fetches the full wide record and leaves it to sndCopyCaps to fit it to the caller's size.
// One name offset serves both kinds, since the fields before the name are the same.
MMRESULT waveGetDevCaps(SoundDeviceKind kind, UINT device, PVOID caps, DWORD size) {
    WAVEOUTCAPSW outCaps{};
    WAVEINCAPSW inCaps{};
    bool out = kind == WaveOutDevice;
    PVOID record = out ? static_cast<PVOID>(&outCaps) : static_cast<PVOID>(&inCaps);
    DWORD recordSize = out ? sizeof outCaps : sizeof inCaps;
    MMRESULT rc = sndGetData(kind, device, recordSize, record, IOCTL_WAVE_GET_CAPABILITIES);
    if (rc) return rc;
    sndCopyCaps(record, recordSize, offsetof(WAVEOUTCAPSW, szPname), caps, size);
    return MMSYSERR_NOERROR;
}

// WinMM packs left into the low and right into the high 16 bits, while the kernel record has a
// 32-bit level for each with the value in its upper half. Left 0xFFFF0000 and right 0x80000000
// become 0x8000FFFF.
DWORD VolumeFromRecord(const WAVE_DD_VOLUME& v) {
    return (v.Left >> 16) | (v.Right & 0xFFFF0000);
}
WAVE_DD_VOLUME RecordFromVolume(DWORD v) {
    return {(v & 0xFFFF) << 16, v & 0xFFFF0000};
}

}  // namespace

MMRESULT sndGetVolume(SoundDeviceKind kind, UINT device, ULONG code, PDWORD volume) {
    WAVE_DD_VOLUME record{};
    MMRESULT rc = sndGetData(kind, device, sizeof record, &record, code);
    if (rc == MMSYSERR_NOERROR) *volume = VolumeFromRecord(record);
    return rc;
}

// Works by device number and needs no open record, so the volume can be set while nothing is
// playing.
MMRESULT sndSetVolume(SoundDeviceKind kind, UINT device, ULONG code, DWORD volume) {
    WAVE_DD_VOLUME record = RecordFromVolume(volume);
    return sndSetData(kind, device, sizeof record, &record, code);
}

// Ends every worker thread and frees the records, so that no thread runs in this library once
// it is unloaded.
extern "C" VOID TerminateWave(void) {
    while (WAVEALLOC* w = WaveHandleList) {
        WaveHandleList = w->Next;
        if (w->ThreadHandle) {
            // The answer comes before the thread has ended, so the wait on its handle below is
            // needed before the record can be freed.
            waveThreadCall(w, WaveThreadTerminate);
            WaitForSingleObject(w->ThreadHandle, INFINITE);
        }
        if (w->hDev != INVALID_HANDLE_VALUE) CloseHandle(w->hDev);
        CloseRecordThread(w);
        HeapFree(hHeap, 0, w);
    }
}

// Entry point for wave-out messages. The user value is the record that waveOpen stored, so it
// means something only for messages on an opened device; the others go by the device number.
extern "C" ZEL_API DWORD APIENTRY wodMessage(UINT id, UINT msg, DWORD_PTR user, DWORD_PTR p1,
                                             DWORD_PTR p2) {
    auto* w = reinterpret_cast<WAVEALLOC*>(user);
    switch (msg) {
        case WODM_GETNUMDEVS:
            return sndGetNumDevs(WaveOutDevice);
        case WODM_GETDEVCAPS:
            return waveGetDevCaps(WaveOutDevice, id, reinterpret_cast<PVOID>(p1),
                                  static_cast<DWORD>(p2));
        case WODM_OPEN:
            return waveOpen(WaveOutDevice, id, user, reinterpret_cast<LPWAVEOPENDESC>(p1),
                            static_cast<DWORD>(p2));
        case WODM_CLOSE:
            return waveClose(w);
        case WODM_WRITE:
            // Keeps all five client flags, including the two loop flags.
            return waveQueue(w, reinterpret_cast<LPWAVEHDR>(p1), 0x1F);
        case WODM_PAUSE:
            return waveThreadCall(w, WaveThreadSetState, WAVE_DD_STOP);
        case WODM_RESTART:
            return waveThreadCall(w, WaveThreadSetState, WAVE_DD_PLAY);
        case WODM_RESET:
            return waveThreadCall(w, WaveThreadSetState, WAVE_DD_RESET);
        case WODM_GETPOS:
            return waveGetPos(w, reinterpret_cast<LPMMTIME>(p1), static_cast<DWORD>(p2));
        case WODM_GETPITCH:
            return waveThreadData(w, WaveThreadGetData, IOCTL_WAVE_GET_PITCH, p1);
        case WODM_SETPITCH:
            return waveThreadData(w, WaveThreadSetData, IOCTL_WAVE_SET_PITCH, p1);
        case WODM_GETPLAYBACKRATE:
            return waveThreadData(w, WaveThreadGetData, IOCTL_WAVE_GET_PLAYBACK_RATE, p1);
        case WODM_SETPLAYBACKRATE:
            return waveThreadData(w, WaveThreadSetData, IOCTL_WAVE_SET_PLAYBACK_RATE, p1);
        case WODM_GETVOLUME:
            return sndGetVolume(WaveOutDevice, id, IOCTL_WAVE_GET_VOLUME,
                                reinterpret_cast<PDWORD>(p1));
        case WODM_SETVOLUME:
            return sndSetVolume(WaveOutDevice, id, IOCTL_WAVE_SET_VOLUME, static_cast<DWORD>(p1));
        case WODM_BREAKLOOP:
            return waveThreadCall(w, WaveThreadBreakLoop);
        default:
            return MMSYSERR_NOTSUPPORTED;
    }
}

// Entry point for wave-in messages, built like wodMessage, with the same records and worker but
// recording states.
extern "C" ZEL_API DWORD APIENTRY widMessage(UINT id, UINT msg, DWORD_PTR user, DWORD_PTR p1,
                                             DWORD_PTR p2) {
    auto* w = reinterpret_cast<WAVEALLOC*>(user);
    switch (msg) {
        case WIDM_GETNUMDEVS:
            return sndGetNumDevs(WaveInDevice);
        case WIDM_GETDEVCAPS:
            return waveGetDevCaps(WaveInDevice, id, reinterpret_cast<PVOID>(p1),
                                  static_cast<DWORD>(p2));
        case WIDM_OPEN:
            return waveOpen(WaveInDevice, id, user, reinterpret_cast<LPWAVEOPENDESC>(p1),
                            static_cast<DWORD>(p2));
        case WIDM_CLOSE:
            return waveClose(w);
        case WIDM_ADDBUFFER:
            // Unlike the mask for writing, this one removes the loop flags, so waveStart never
            // sees a loop on an input device.
            return waveQueue(w, reinterpret_cast<LPWAVEHDR>(p1), 0x13);
        case WIDM_START:
            return waveThreadCall(w, WaveThreadSetState, WAVE_DD_RECORD);
        case WIDM_STOP:
            return waveThreadCall(w, WaveThreadSetState, WAVE_DD_STOP);
        case WIDM_RESET:
            return waveThreadCall(w, WaveThreadSetState, WAVE_DD_RESET);
        case WIDM_GETPOS:
            return waveGetPos(w, reinterpret_cast<LPMMTIME>(p1), static_cast<DWORD>(p2));
        case 0x4093:
        case 0xFFFF4093:
            // From here on waveOpen no longer finds this record and can give the device to another
            // client; waveClose takes the mark back.
            w->LowPriority = TRUE;
            return sndSetHandleData(w->hDev, 0, nullptr, IOCTL_WAVE_SET_LOW_PRIORITY, w->Event);
        default:
            return MMSYSERR_NOTSUPPORTED;
    }
}
