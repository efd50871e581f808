// MIDI-out devices (synchronous: each message is one play request on the kernel device),
// MIDI-in devices (a worker thread keeps eight reads pending and parses the time-stamped
// bytes) and the aux device.
#include <cstring>
#include <initializer_list>

#include "driver.h"

// Handles the MIDI-out, MIDI-in and aux driver messages and turns them into requests on kernel
// devices. modMessage works on the calling thread and waits for each write. midMessage hands
// buffer, start, stop, reset and close requests through midiThreadCall to the open device's worker
// thread, which alone changes the read list, the buffer queue and the parser state. Finished reads
// go from midiInOvl to midiFlush and then byte by byte through midByteRec, which reports short
// messages or fills queued headers. Volume, capability and aux calls need only a device index.
MMRESULT sndGetVolume(SoundDeviceKind kind, UINT device, ULONG code, PDWORD volume);
MMRESULT sndSetVolume(SoundDeviceKind kind, UINT device, ULONG code, DWORD volume);

namespace {

constexpr int kReads = 8;
constexpr DWORD kReadSize = 32;

enum MidiRequest : DWORD {
    MidiThreadAddBuffer = 1,
    MidiThreadSetState = 2,
    MidiThreadSetData = 3,
    MidiThreadClose = 4,
};

struct MIDIALLOC;

// One read slot. The system writes to Ovl and Buffer while the read is pending, so the slot must
// stay allocated until its completion routine has run.
struct LOCALMIDIDATA {
    OVERLAPPED Ovl;  // first: the completion routine gets its address
    LOCALMIDIDATA* Next;
    DWORD BytesReturned;
    BOOL Completed;
    MIDIALLOC* Midi;
    BYTE Buffer[kReadSize];
};

struct MIDIPARSE {
    BOOL Started;
    // Set when a read cannot be posted or the start fails. Input is then ignored and further
    // starts do nothing until a successful reset clears it.
    BOOL Failed;
    BOOL SysEx;
    DWORD Message;  // short message being assembled, status in the low byte
    BYTE RunningStatus;
    BYTE Needed;        // data bytes expected
    // The status byte is counted as well: the value is 1 after a status and 0 when no message is
    // under way.
    BYTE Have;          // data bytes assembled
    DWORD CurrentTime;  // of the last read record
    DWORD MessageTime;
};

struct MIDIALLOC {
    SoundDeviceKind DeviceType;
    DWORD_PTR dwCallback;
    DWORD_PTR dwInstance;
    HMIDI hMidi;
    DWORD dwFlags;
    HANDLE hDev;
    HANDLE Event;
    DWORD LastLength;  // output running status
    // Inputs only.
    LPMIDIHDR lpMIQueue;
    // Auto-reset events of the handshake: AuxEvent1 tells the worker that a request is ready,
    // AuxEvent2 tells the caller that it is finished.
    HANDLE AuxEvent1;
    HANDLE AuxEvent2;
    HANDLE ThreadHandle;
    DWORD AuxFunction;
    DWORD_PTR AuxParam;
    MMRESULT AuxReturnCode;
    LOCALMIDIDATA* Posted;
    MIDIPARSE Parse;
    LOCALMIDIDATA Reads[kReads];
};

// The high word of the open flags carries the callback type: CALLBACK_FUNCTION, 0x00030000,
// becomes 3, which is DCB_FUNCTION.
void midiCallback(MIDIALLOC* m, UINT msg, DWORD_PTR p1, DWORD_PTR p2) {
    DriverCallback(m->dwCallback, (m->dwFlags >> 16) & DCB_TYPEMASK,
                   reinterpret_cast<HDRVR>(m->hMidi), msg, m->dwInstance, p1, p2);
}

MMRESULT midiSetState(MIDIALLOC* m, DWORD state);

// Length of a short message from its first byte; channel and common messages set the
// running status that data-byte starts go on with.
DWORD modMIDIlength(MIDIALLOC* m, BYTE status) {
    if (status >= 0xF8) return 1;
    // With running status the status byte is absent: after a three-byte note message, a start such
    // as 0x3C gives 2. Without an earlier status the result is 0 and modMessage sends nothing.
    if (status < 0x80) return m->LastLength ? m->LastLength - 1 : 0;
    DWORD length;
    if (status < 0xC0 || (status >= 0xE0 && status < 0xF0))
        length = 3;
    else if (status < 0xE0)
        length = 2;
    else if (status == 0xF2)
        return 3;
    else if (status == 0xF1 || status == 0xF3)
        return 2;
    else
        length = 1;
    m->LastLength = length;
    return length;
}

MMRESULT midiOutWrite(MIDIALLOC* m, const BYTE* data, DWORD length) {
    DWORD returned;
    OVERLAPPED ovl{};
    ovl.hEvent = m->Event;
    BOOL ok = DeviceIoControl(m->hDev, IOCTL_MIDI_PLAY, const_cast<BYTE*>(data), length, nullptr, 0,
                              &returned, &ovl);
    // The request uses the OVERLAPPED on this stack, so the function must not return before the
    // request has ended.
    if (!ok && GetLastError() == ERROR_IO_PENDING)
        ok = GetOverlappedResult(m->hDev, &ovl, &returned, TRUE);
    return ok ? MMSYSERR_NOERROR : sndTranslateStatus();
}

// --- input ---

void midBufferDone(MIDIALLOC* m, bool error) {
    // The queue must not be empty here. The header is unlinked and marked done before the
    // callback, so that the client gets it in its final state.
    LPMIDIHDR hdr = m->lpMIQueue;
    m->lpMIQueue = hdr->lpNext;
    hdr->dwFlags &= ~MHDR_INQUEUE;
    hdr->dwFlags |= MHDR_DONE;
    hdr->lpNext = nullptr;
    midiCallback(m, error ? MIM_LONGERROR : MIM_LONGDATA, reinterpret_cast<DWORD_PTR>(hdr),
                 m->Parse.MessageTime);
}

// Without a queued header the byte is dropped. A long SysEx goes on in the next header: seven
// bytes with four-byte headers fill the first and put three in the second.
void midBufferWrite(MIDIALLOC* m, BYTE byte) {
    // A header without room goes back before anything is stored in it.
    while (m->lpMIQueue && m->lpMIQueue->dwBytesRecorded >= m->lpMIQueue->dwBufferLength)
        midBufferDone(m, false);
    LPMIDIHDR hdr = m->lpMIQueue;
    if (!hdr) return;
    hdr->lpData[hdr->dwBytesRecorded++] = static_cast<char>(byte);
    if (byte == 0xF7 || hdr->dwBytesRecorded >= hdr->dwBufferLength) midBufferDone(m, false);
}

void midEndSysExWithError(MIDIALLOC* m) {
    m->Parse.SysEx = FALSE;
    if (m->lpMIQueue && m->lpMIQueue->dwBytesRecorded) midBufferDone(m, true);
}

void midSendPartBuffer(MIDIALLOC* m) {
    if (m->lpMIQueue && m->lpMIQueue->dwBytesRecorded) midBufferDone(m, true);
}

// Gives back each queued header with a length of 0; midBufferDone moves the queue head on, which
// ends the loop.
void midFreeQ(MIDIALLOC* m) {
    while (LPMIDIHDR hdr = m->lpMIQueue) {
        hdr->dwBytesRecorded = 0;
        midBufferDone(m, false);
    }
}

// An unfinished message is reported with the bytes it has: 0x90 0x3C cut off by a new status gives
// MIM_ERROR with 0x3C90.
void midReportPartial(MIDIALLOC* m) {
    MIDIPARSE& p = m->Parse;
    if (p.Have) midiCallback(m, MIM_ERROR, p.Message, p.MessageTime);
    p.Have = 0;
    p.Message = 0;
}

void midByteRec(MIDIALLOC* m, BYTE byte) {
    MIDIPARSE& p = m->Parse;
    if (!p.Started) return;
    // A real-time byte is passed on at once and leaves an open SysEx or a half-assembled message
    // as it was.
    if (byte >= 0xF8) {
        midiCallback(m, MIM_DATA, byte, p.CurrentTime);
        return;
    }
    if (byte >= 0xF0) {
        if (p.SysEx) {
            p.SysEx = FALSE;
            if (byte == 0xF7) {
                midBufferWrite(m, byte);
                return;
            }
            midEndSysExWithError(m);
        }
        midReportPartial(m);
        // System messages cancel running status, so a data byte that this message does not expect
        // is an error until a new status comes.
        p.RunningStatus = 0;
        p.MessageTime = p.CurrentTime;
        switch (byte) {
            case 0xF0:
                p.SysEx = TRUE;
                midBufferWrite(m, byte);
                break;
            case 0xF1:
            case 0xF3:
                p.Message = byte;
                p.Needed = 1;
                p.Have = 1;
                break;
            case 0xF2:
                p.Message = byte;
                p.Needed = 2;
                p.Have = 1;
                break;
            case 0xF7:
                midiCallback(m, MIM_ERROR, byte, p.CurrentTime);
                break;
            default:
                midiCallback(m, MIM_DATA, byte, p.CurrentTime);
                break;
        }
        return;
    }
    if (byte >= 0x80) {
        if (p.SysEx) midEndSysExWithError(m);
        midReportPartial(m);
        p.Message = byte;
        p.RunningStatus = byte;
        p.MessageTime = p.CurrentTime;
        // Program change and channel pressure, 0xC0 to 0xDF, take one data byte; the other channel
        // messages take two.
        p.Needed = (byte >= 0xC0 && byte < 0xE0) ? 1 : 2;
        p.Have = 1;
        return;
    }
    if (p.SysEx) {
        midBufferWrite(m, byte);
        return;
    }
    if (p.Have == 0) {
        if (!p.RunningStatus) {
            midiCallback(m, MIM_ERROR, byte, p.CurrentTime);
            return;
        }
        // The remembered status starts a new message, so 0x90 0x3C 0x40 0x3E 0x40 is reported as
        // two complete messages.
        p.Message = p.RunningStatus;
        p.Needed = (p.RunningStatus >= 0xC0 && p.RunningStatus < 0xE0) ? 1 : 2;
        p.Have = 1;
        p.MessageTime = p.CurrentTime;
    }
    p.Message |= static_cast<DWORD>(byte) << (8 * p.Have);
    // The value before the increment is compared, since it includes the status. For 0x90 0x3C 0x40
    // the word grows from 0x90 to 0x3C90; the last byte finds Have and Needed both 2, and 0x403C90
    // is sent.
    if (p.Have++ == p.Needed) {
        midiCallback(m, MIM_DATA, p.Message, p.MessageTime);
        p.Message = 0;
        p.Have = 0;
    }
}

// Runs on the worker thread during an alertable wait and only marks the read; parsing is left to
// midiFlush, which keeps to the posting order.
void CALLBACK midiInOvl(DWORD, DWORD bytes, LPOVERLAPPED ovl) {
    auto* r = reinterpret_cast<LOCALMIDIDATA*>(ovl);
    r->BytesReturned = bytes;
    r->Completed = TRUE;
}

// Must run on the worker thread, because ReadFileEx delivers the completion to the thread that
// issued the read. The slot joins the tail, so the list keeps the order of the reads.
MMRESULT midiInPutBuffer(LOCALMIDIDATA* r) {
    MIDIALLOC* m = r->Midi;
    r->Ovl = OVERLAPPED{};
    r->Completed = FALSE;
    r->Next = nullptr;
    if (!ReadFileEx(m->hDev, r->Buffer, kReadSize, &r->Ovl, midiInOvl) &&
        GetLastError() != ERROR_IO_PENDING)
        return sndTranslateStatus();
    LOCALMIDIDATA** tail = &m->Posted;
    while (*tail) tail = &(*tail)->Next;
    *tail = r;
    return MMSYSERR_NOERROR;
}

void midiFlush(MIDIALLOC* m) {
    if (m->DeviceType != MidiInDevice) return;
    while (LOCALMIDIDATA* r = m->Posted) {
        // An unfinished read holds back the later ones, so bytes are not parsed out of order.
        if (!r->Completed) break;
        m->Posted = r->Next;
        r->Completed = FALSE;
        DWORD timeLow;
        std::memcpy(&timeLow, r->Buffer, sizeof timeLow);
        m->Parse.CurrentTime = timeLow;
        if (!m->Parse.Failed)
            for (DWORD i = MIDI_DD_INPUT_HEADER_SIZE; i < r->BytesReturned && i < kReadSize; ++i)
                midByteRec(m, r->Buffer[i]);
        // The slot is posted again only after its bytes are parsed. Once input is stopped it stays
        // out of the list until the next start.
        if (m->Parse.Started && midiInPutBuffer(r)) m->Parse.Failed = TRUE;
    }
}

MMRESULT midiSetState(MIDIALLOC* m, DWORD state) {
    MMRESULT rc = sndSetHandleData(m->hDev, sizeof state, &state, IOCTL_MIDI_SET_STATE, m->Event);
    midiFlush(m);
    return rc;
}

MMRESULT midiThreadRequest(MIDIALLOC* m) {
    MIDIPARSE& p = m->Parse;
    switch (m->AuxFunction) {
        case MidiThreadAddBuffer: {
            auto* hdr = reinterpret_cast<LPMIDIHDR>(m->AuxParam);
            LPMIDIHDR* tail = &m->lpMIQueue;
            while (*tail) tail = &(*tail)->lpNext;
            *tail = hdr;
            return MMSYSERR_NOERROR;
        }
        case MidiThreadSetState: {
            DWORD state = static_cast<DWORD>(m->AuxParam);
            MMRESULT rc = MMSYSERR_NOERROR;
            if (state == MIDI_DD_RECORD) {
                if (p.Started || p.Failed) return MMSYSERR_NOERROR;
                // Started before the driver is: a read that completes while the start is under
                // way holds input of this start and must be posted again, not dropped.
                p.Started = TRUE;
                for (auto& r : m->Reads)
                    if (midiInPutBuffer(&r)) p.Failed = TRUE;
                rc = midiSetState(m, MIDI_DD_RECORD);
                if (rc) {
                    p.Failed = TRUE;
                    p.Started = FALSE;
                }
                return rc;
            }
            if (p.Started) {
                // Cleared before the driver call, so that the flush in midiSetState drops the
                // reads this ends instead of posting them again.
                p.Started = FALSE;
                // Stop and reset send the driver the same request; they differ afterwards, where
                // only a reset gives back all the queued headers.
                rc = midiSetState(m, MIDI_DD_RESET);
                // The partly filled header goes back with its bytes as MIM_LONGERROR. This must
                // precede midFreeQ, which would set its length to 0.
                if (rc == 0) midSendPartBuffer(m);
                // The driver's input restarts at the next start: a SysEx cut off here does not
                // go on there.
                p.SysEx = FALSE;
            }
            if (state == MIDI_DD_RESET) {
                if (rc == 0) p.Failed = FALSE;
                midFreeQ(m);
            }
            return rc;
        }
        case MidiThreadClose:
            return m->lpMIQueue ? MIDIERR_STILLPLAYING : MMSYSERR_NOERROR;
        default:
            return MMSYSERR_NOERROR;
    }
}

void CALLBACK midiThread(DWORD_PTR instance) {
    auto* m = reinterpret_cast<MIDIALLOC*>(instance);
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
    SetEvent(m->AuxEvent2);
    for (;;) {
        // Completion routines run inside this alertable wait, and their reads are flushed each
        // time until a request arrives.
        while (WaitForSingleObjectEx(m->AuxEvent1, INFINITE, TRUE) == WAIT_IO_COMPLETION)
            midiFlush(m);
        DWORD function = m->AuxFunction;
        m->AuxReturnCode = midiThreadRequest(m);
        m->AuxFunction = 0;
        midiFlush(m);
        bool closing = function == MidiThreadClose && m->AuxReturnCode == MMSYSERR_NOERROR;
        // This has to happen on the worker thread, since CancelIo cancels only the requests that
        // the calling thread issued.
        if (closing) {
            // Reads still pending end with the handle; let their routines run first.
            CancelIo(m->hDev);
            while (SleepEx(0, TRUE) == WAIT_IO_COMPLETION) {
            }
        }
        SetEvent(m->AuxEvent2);
        if (closing) return;
    }
}

// Blocks until the worker has finished the request. There is one slot for function and parameter,
// so calls for one device must not overlap.
MMRESULT midiThreadCall(MIDIALLOC* m, DWORD function, DWORD_PTR param = 0) {
    m->AuxFunction = function;
    m->AuxParam = param;
    SetEvent(m->AuxEvent1);
    WaitForSingleObject(m->AuxEvent2, INFINITE);
    return m->AuxReturnCode;
}

// Accepts a partly opened device, whose missing handles are null. A worker that was started must
// have ended before, because it uses this memory.
void midiFree(MIDIALLOC* m) {
    for (HANDLE h : {m->AuxEvent1, m->AuxEvent2, m->Event, m->ThreadHandle})
        if (h) CloseHandle(h);
    if (m->hDev && m->hDev != INVALID_HANDLE_VALUE) CloseHandle(m->hDev);
    HeapFree(hHeap, 0, m);
}

MMRESULT midiOpen(SoundDeviceKind kind, UINT device, DWORD_PTR user, LPMIDIOPENDESC desc,
                  DWORD flags) {
    auto* m = static_cast<MIDIALLOC*>(HeapAlloc(hHeap, HEAP_ZERO_MEMORY, sizeof(MIDIALLOC)));
    if (!m) return MMSYSERR_NOMEM;
    if (kind == MidiInDevice)
        for (auto& r : m->Reads) r.Midi = m;
    m->DeviceType = kind;
    m->dwCallback = desc->dwCallback;
    m->dwInstance = desc->dwInstance;
    m->hMidi = desc->hMidi;
    m->dwFlags = flags;
    MMRESULT rc = sndOpenDev(kind, device, &m->hDev, GENERIC_READ | GENERIC_WRITE);
    if (rc) {
        m->hDev = nullptr;
        midiFree(m);
        return rc;
    }
    m->Event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    bool ok = m->Event != nullptr;
    if (ok && kind == MidiInDevice) {
        m->AuxEvent1 = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        m->AuxEvent2 = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        ok = m->AuxEvent1 && m->AuxEvent2 &&
             mmTaskCreate(midiThread, &m->ThreadHandle, reinterpret_cast<DWORD_PTR>(m)) == 0;
        // Takes the worker's start signal. Left pending, it would end the wait of the first
        // midiThreadCall before that request was done.
        if (ok) WaitForSingleObject(m->AuxEvent2, INFINITE);
    }
    if (!ok) {
        midiFree(m);
        return MMSYSERR_NOMEM;
    }
    *reinterpret_cast<MIDIALLOC**>(user) = m;
    midiCallback(m, kind == MidiOutDevice ? MOM_OPEN : MIM_OPEN, 0, 0);
    return MMSYSERR_NOERROR;
}

MMRESULT midiGetDevCaps(SoundDeviceKind kind, UINT device, PVOID caps, DWORD size) {
    MIDIOUTCAPSW outCaps{};
    MIDIINCAPSW inCaps{};
    bool out = kind == MidiOutDevice;
    PVOID record = out ? static_cast<PVOID>(&outCaps) : static_cast<PVOID>(&inCaps);
    DWORD recordSize = out ? sizeof outCaps : sizeof inCaps;
    MMRESULT rc = sndGetData(kind, device, recordSize, record, IOCTL_MIDI_GET_CAPABILITIES);
    if (rc) return rc;
    // szPname lies at offset 8 in both records, after two words and a four-byte version, so the
    // output layout serves for inputs too.
    sndCopyCaps(record, recordSize, offsetof(MIDIOUTCAPSW, szPname), caps, size);
    return MMSYSERR_NOERROR;
}

// A second parameter of 0x00020001 means bank 2 with flags 1. A null patch pointer sends a
// zero-filled array; otherwise it must cover the whole array.
MMRESULT midiCachePatches(MIDIALLOC* m, ULONG code, DWORD_PTR p1, DWORD_PTR p2) {
    MIDI_DD_CACHE_PATCHES record{};
    record.Bank = HIWORD(p2);
    record.Flags = LOWORD(p2);
    if (p1) std::memcpy(record.Patches, reinterpret_cast<const void*>(p1), sizeof record.Patches);
    return sndSetHandleData(m->hDev, sizeof record, &record, code, m->Event);
}

}  // namespace

extern "C" ZEL_API DWORD APIENTRY modMessage(UINT id, UINT msg, DWORD_PTR user, DWORD_PTR p1,
                                             DWORD_PTR p2) {
    auto* m = reinterpret_cast<MIDIALLOC*>(user);
    switch (msg) {
        case MODM_GETNUMDEVS:
            return sndGetNumDevs(MidiOutDevice);
        case MODM_GETDEVCAPS:
            return midiGetDevCaps(MidiOutDevice, id, reinterpret_cast<PVOID>(p1),
                                  static_cast<DWORD>(p2));
        case MODM_OPEN:
            return midiOpen(MidiOutDevice, id, user, reinterpret_cast<LPMIDIOPENDESC>(p1),
                            static_cast<DWORD>(p2));
        case MODM_CLOSE:
            midiCallback(m, MOM_CLOSE, 0, 0);
            midiFree(m);
            return MMSYSERR_NOERROR;
        case MODM_DATA: {
            BYTE bytes[4];
            DWORD word = static_cast<DWORD>(p1);
            // The low byte comes first: 0x00403C90 becomes 90 3C 40 00, and a length of 3 leaves
            // out the last byte.
            std::memcpy(bytes, &word, sizeof bytes);
            DWORD length = modMIDIlength(m, bytes[0]);
            if (length == 0) return MMSYSERR_NOERROR;
            return midiOutWrite(m, bytes, length);
        }
        case MODM_LONGDATA: {
            auto* hdr = reinterpret_cast<LPMIDIHDR>(p1);
            if (!(hdr->dwFlags & MHDR_PREPARED)) return MIDIERR_UNPREPARED;
            MMRESULT rc =
                midiOutWrite(m, reinterpret_cast<const BYTE*>(hdr->lpData), hdr->dwBufferLength);
            // The write has ended by now, so the header is done on failure too; MOM_DONE is sent
            // only after success.
            hdr->dwFlags |= MHDR_DONE;
            if (rc == MMSYSERR_NOERROR) midiCallback(m, MOM_DONE, p1, 0);
            return rc;
        }
        case MODM_RESET:
            return midiSetState(m, MIDI_DD_RESET);
        case MODM_GETVOLUME:
            return sndGetVolume(MidiOutDevice, id, IOCTL_MIDI_GET_VOLUME,
                                reinterpret_cast<PDWORD>(p1));
        case MODM_SETVOLUME:
            return sndSetVolume(MidiOutDevice, id, IOCTL_MIDI_SET_VOLUME, static_cast<DWORD>(p1));
        case MODM_CACHEPATCHES:
            return midiCachePatches(m, IOCTL_MIDI_CACHE_PATCHES, p1, p2);
        case MODM_CACHEDRUMPATCHES:
            return midiCachePatches(m, IOCTL_MIDI_CACHE_DRUM_PATCHES, p1, p2);
        default:
            return MMSYSERR_NOTSUPPORTED;
    }
}

extern "C" ZEL_API DWORD APIENTRY midMessage(UINT id, UINT msg, DWORD_PTR user, DWORD_PTR p1,
                                             DWORD_PTR p2) {
    auto* m = reinterpret_cast<MIDIALLOC*>(user);
    switch (msg) {
        case MIDM_GETNUMDEVS:
            return sndGetNumDevs(MidiInDevice);
        case MIDM_GETDEVCAPS:
            return midiGetDevCaps(MidiInDevice, id, reinterpret_cast<PVOID>(p1),
                                  static_cast<DWORD>(p2));
        case MIDM_OPEN:
            return midiOpen(MidiInDevice, id, user, reinterpret_cast<LPMIDIOPENDESC>(p1),
                            static_cast<DWORD>(p2));
        case MIDM_CLOSE: {
            MMRESULT rc = midiThreadCall(m, MidiThreadClose);
            if (rc) return rc;
            // The worker signals the caller before it returns, so its end is awaited before the
            // memory and handles go.
            WaitForSingleObject(m->ThreadHandle, INFINITE);
            midiCallback(m, MIM_CLOSE, 0, 0);
            midiFree(m);
            return MMSYSERR_NOERROR;
        }
        case MIDM_ADDBUFFER: {
            auto* hdr = reinterpret_cast<LPMIDIHDR>(p1);
            if (!(hdr->dwFlags & MHDR_PREPARED)) return MIDIERR_UNPREPARED;
            if (hdr->dwFlags & MHDR_INQUEUE) return MIDIERR_STILLPLAYING;
            // A buffer that can hold nothing is refused rather than queued.
            if (!hdr->lpData || hdr->dwBufferLength == 0) return MMSYSERR_INVALPARAM;
            hdr->lpNext = nullptr;
            hdr->dwBytesRecorded = 0;
            hdr->dwFlags &= ~MHDR_DONE;
            // Set before the hand-over, since the worker may fill and give back the header before
            // this call returns.
            hdr->dwFlags |= MHDR_INQUEUE;
            return midiThreadCall(m, MidiThreadAddBuffer, p1);
        }
        case MIDM_START:
            return midiThreadCall(m, MidiThreadSetState, MIDI_DD_RECORD);
        case MIDM_STOP:
            return midiThreadCall(m, MidiThreadSetState, MIDI_DD_STOP);
        case MIDM_RESET:
            return midiThreadCall(m, MidiThreadSetState, MIDI_DD_RESET);
        default:
            return MMSYSERR_NOTSUPPORTED;
    }
}

// The aux device keeps no open state here: requests name it by index, and the instance parameter
// is not used.
extern "C" ZEL_API DWORD APIENTRY auxMessage(UINT id, UINT msg, DWORD_PTR, DWORD_PTR p1,
                                             DWORD_PTR p2) {
    switch (msg) {
        case AUXDM_GETNUMDEVS:
            return sndGetNumDevs(AuxDevice);
        case AUXDM_GETDEVCAPS: {
            AUXCAPSW caps{};
            MMRESULT rc = sndGetData(AuxDevice, id, sizeof caps, &caps, IOCTL_AUX_GET_CAPABILITIES);
            if (rc) return rc;
            sndCopyCaps(&caps, sizeof caps, offsetof(AUXCAPSW, szPname),
                        reinterpret_cast<PVOID>(p1), static_cast<DWORD>(p2));
            return MMSYSERR_NOERROR;
        }
        case AUXDM_GETVOLUME:
            return sndGetVolume(AuxDevice, id, IOCTL_AUX_GET_VOLUME, reinterpret_cast<PDWORD>(p1));
        case AUXDM_SETVOLUME:
            return sndSetVolume(AuxDevice, id, IOCTL_AUX_SET_VOLUME, static_cast<DWORD>(p1));
        default:
            return MMSYSERR_NOTSUPPORTED;
    }
}
