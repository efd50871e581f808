/*
 * The synthesizer device: ports, the SysEx transaction and every request of the protocol.
 * Replies are checked before they are used: a reply must be the synthesizer's frame for the
 * request's command, hold the whole record within what the input buffer recorded, and name
 * the object that was asked for (the zero header is the normal answer for a free id).
 */
#include "synthdev.h"

#include <zelsysex32.h>

#include <cstring>

#include "frame.h"

namespace {

/* String table of the library. */
constexpr UINT IDS_SYNTH_IN = 125, IDS_MAIN_SYNTH_OUT = 128, IDS_SERIES_SYNTH = 129, IDS_WAVETABLE_SYNTH = 130,
               IDS_DAUGHTER_SYNTH_OUT = 131, IDS_OPEN_NOT_ENABLED = 674, IDS_OPEN_NO_MEMORY = 677,
               IDS_OPEN_BAD_ID = 678, IDS_OPEN_ALLOCATED = 679, IDS_OPEN_UNKNOWN = 682, IDS_OUTDATED = 683;

constexpr WORD kKeymapSlots = 512;
// Probing starts at these ids, so lower ones are never handed out as free.
constexpr WORD kFirstFreeKeymap = 130, kFirstFreeSampleHdr = 330;

// Ids travel low byte first in the records, and GetWord reads them back the same way.
void PutWord(BYTE* p, WORD v) {
    p[0] = (BYTE)v;
    p[1] = (BYTE)(v >> 8);
}

WORD GetWord(const BYTE* p) {
    return (WORD)(p[0] | p[1] << 8);
}

// An empty prefix matches nothing. Otherwise a string that could not be loaded would accept every
// port.
bool StartsWith(const char* name, const std::string& prefix) {
    return !prefix.empty() && std::strncmp(name, prefix.c_str(), prefix.size()) == 0;
}

// Movable memory has to be locked to yield a pointer, and it stays locked until Release. A failed
// allocation gives NULL, which Initialize tests for.
template <typename T>
T* Lock(HGLOBAL* memory, SIZE_T size) {
    *memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE | GMEM_ZEROINIT, size);
    return *memory ? (T*)GlobalLock(*memory) : NULL;
}

void Release(HGLOBAL memory) {
    if (memory) {
        GlobalUnlock(memory);
        GlobalFree(memory);
    }
}

}  // namespace

SynthDevice::SynthDevice(WORD outputId, const char* outputName, int index)
    : outputDeviceId(outputId), synthIndex(index), outputDeviceName(outputName ? outputName : "") {
    // The constructor reports no allocation failure. The pointers stay NULL, and Initialize and
    // the sending methods refuse to work with them.
    receive_ = Lock<BYTE>(&receiveMemory_, SYSEX_BUFFER_SIZE);
    send_ = Lock<BYTE>(&sendMemory_, SYSEX_BUFFER_SIZE);
    outHeader_ = Lock<MIDIHDR>(&outHeaderMemory_, sizeof(MIDIHDR));
    inHeader_ = Lock<MIDIHDR>(&inHeaderMemory_, sizeof(MIDIHDR));
    patchDelay_ = ZelcomProfileInt("Zelcom", "Patch Delay", 0);
    sampleDelay_ = ZelcomProfileInt("Zelcom", "Sample Delay", 0);
    MarkAllDirty();
    // The result is not kept: while there is no output handle, Transact tries to open the port
    // again.
    OpenOutput();
}

SynthDevice::~SynthDevice() {
    // Ports are closed before the buffers are freed because the driver may still hold the headers
    // and data that lie in them.
    ClosePorts();
    Release(receiveMemory_);
    Release(sendMemory_);
    Release(outHeaderMemory_);
    Release(inHeaderMemory_);
}

/* ---- ports ---- */

BOOL SynthDevice::OpenOutput() {
    // With the output already open, only a missing input is opened further down.
    if (outputHandle == NULL) {
        MIDIOUTCAPSA caps = {};
        if (midiOutGetDevCapsA(outputDeviceId, &caps, sizeof caps) != MMSYSERR_NOERROR) return 0;
        MMRESULT r = midiOutOpen(&outputHandle, outputDeviceId, (DWORD_PTR)&midiOutputHandler, 0, CALLBACK_FUNCTION);
        if (r != MMSYSERR_NOERROR) {
            UINT id = r == MMSYSERR_BADDEVICEID ? IDS_OPEN_BAD_ID
                      : r == MMSYSERR_NOTENABLED ? IDS_OPEN_NOT_ENABLED
                      : r == MMSYSERR_ALLOCATED  ? IDS_OPEN_ALLOCATED
                      : r == MMSYSERR_NOMEM      ? IDS_OPEN_NO_MEMORY
                                                 : IDS_OPEN_UNKNOWN;
            outputHandle = NULL;
            ZelcomMessageBox(id, caps.szPname);
            return 0;
        }
        // The port is kept only when its name starts with the main synthesizer's string. Two other
        // known names bring up the message that they are outdated, and the rest are closed without
        // one.
        if (!StartsWith(caps.szPname, ZelcomString(IDS_MAIN_SYNTH_OUT))) {
            if (StartsWith(caps.szPname, ZelcomString(IDS_SERIES_SYNTH)) ||
                StartsWith(caps.szPname, ZelcomString(IDS_WAVETABLE_SYNTH)))
                ZelcomMessageBox(IDS_OUTDATED, caps.szPname);
            midiOutReset(outputHandle);
            midiOutClose(outputHandle);
            outputHandle = NULL;
            return 0;
        }
        // The last character of the port name is taken as the card's digit. The prefix test has
        // passed, so szPname is not empty and the index is valid.
        char last = outputDeviceName.empty() ? caps.szPname[std::strlen(caps.szPname) - 1] : outputDeviceName.back();
        std::string daughter = ZelcomString(IDS_DAUGHTER_SYNTH_OUT) + " " + last;
        UINT count = midiOutGetNumDevs();
        for (UINT i = 0; i < count; ++i) {
            MIDIOUTCAPSA other = {};
            // The whole name must match, and the last match wins.
            if (midiOutGetDevCapsA(i, &other, sizeof other) == MMSYSERR_NOERROR && daughter == other.szPname)
                daughterboardDeviceId = (LONG)i;
        }
        // A daughterboard that does not open is no error: its handle stays NULL and the main port
        // is used alone.
        if (daughterboardDeviceId >= 0 &&
            midiOutOpen(&daughterboardHandle, (UINT)daughterboardDeviceId, (DWORD_PTR)&midiOutputHandler, 0,
                        CALLBACK_FUNCTION) != MMSYSERR_NOERROR)
            daughterboardHandle = NULL;
        int card = last - '0';
        // Read only while the time-out is still 0, so reopening the port keeps the value in use.
        if (timeout == 0) timeout = (WORD)ZelcomProfileInt(outputDeviceName.c_str(), "Timeouts", 2000);
        if (inputHandle == NULL) return OpenInput(card);
        return 1;
    }
    if (inputHandle == NULL) {
        char last = outputDeviceName.empty() ? '0' : outputDeviceName.back();
        return OpenInput(last - '0');
    }
    return 1;
}

BOOL SynthDevice::OpenInput(int card) {
    // 0xFFFF stands for no matching input port.
    inputDeviceId = 0xFFFF;
    std::string prefix = ZelcomString(IDS_SYNTH_IN);
    UINT count = midiInGetNumDevs();
    for (UINT i = 0; i < count; ++i) {
        MIDIINCAPSA caps = {};
        if (midiInGetDevCapsA(i, &caps, sizeof caps) != MMSYSERR_NOERROR) continue;
        size_t length = std::strlen(caps.szPname);
        // The input must carry the same final digit as the output: for card 1 the name has to end
        // in "1".
        if (length && StartsWith(caps.szPname, prefix) && caps.szPname[length - 1] - '0' == card) {
            inputDeviceName = caps.szPname;
            inputDeviceId = (WORD)i;
        }
    }
    char name[16];
    // The name built here is also the profile section that Initialize reads, so it has to be set
    // before that.
    wsprintfA(name, "Zelvanor %d", card % 100);
    std::memcpy(synthName, name, sizeof synthName);
    BOOL opened = FALSE;
    if (inputDeviceId != 0xFFFF)
        opened = midiInOpen(&inputHandle, inputDeviceId, (DWORD_PTR)&midiInputHandler, 0, CALLBACK_FUNCTION) ==
                 MMSYSERR_NOERROR;
    if (!opened) inputHandle = NULL;
    // For card 0 without a matching input port, the method returns FALSE without a message box.
    if (!opened && (inputDeviceId != 0xFFFF || card != 0)) {
        ZelcomMessageBoxText("MIDI In Open failed.");
        return 0;
    }
    return opened;
}

// Reset comes before close because it makes the driver give back queued buffers, and a port with
// buffers pending refuses to close. Cleared handles make a second call harmless and let OpenOutput
// open the ports anew.
void SynthDevice::ClosePorts() {
    if (inputHandle) {
        midiInStop(inputHandle);
        midiInReset(inputHandle);
        midiInClose(inputHandle);
        inputHandle = NULL;
    }
    if (daughterboardHandle) {
        midiOutReset(daughterboardHandle);
        midiOutClose(daughterboardHandle);
        daughterboardHandle = NULL;
    }
    if (outputHandle) {
        midiOutReset(outputHandle);
        midiOutClose(outputHandle);
        outputHandle = NULL;
    }
}

BOOL SynthDevice::Initialize() {
    if (!receive_ || !send_ || !outHeader_ || !inHeader_) return 0;
    // A repeated call only reopens the ports. The volume and presets read the first time are kept.
    if (initialised) {
        ClosePorts();
        return OpenOutput();
    }
    CWaitCursor wait;
    LONG master = (LONG)ZelcomProfileInt(synthName, "Master Volume", 127);
    // The limits are applied to the signed value: -5 becomes 0 and 300 becomes 127. Cast first, -5
    // would turn into a huge volume.
    volume = master < 0 ? 0 : master > 127 ? 127 : (DWORD)master;
    reverbPreset = (LONG)ZelcomProfileInt(synthName, "Reverb Preset", 1);
    chorusPreset = (LONG)ZelcomProfileInt(synthName, "Chorus Preset", 1);
    dbReverbPreset = (LONG)ZelcomProfileInt(synthName, "Daughterboard Reverb Preset", 1);
    dbChorusPreset = (LONG)ZelcomProfileInt(synthName, "Daughterboard Chorus Preset", 1);
    initialised = TRUE;
    return 1;
}

/* ---- transactions ---- */

/* A write returns as soon as its message was handed over; when the output device is still
   sending it, its header and the send buffer must not be reused before it is done. Waits (at
   most the write time-out) and releases the header. */
void SynthDevice::WaitOutputIdle() {
    if (!outHeader_) return;
    // The driver changes this flag outside the loop's view, so volatile forces a fresh read on
    // each pass.
    volatile DWORD* flags = &outHeader_->dwFlags;
    if (!(*flags & MHDR_INQUEUE)) return;
    DWORD start = GetTickCount();
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to 0x100 it
    // gives 512 ms.
    while ((*flags & MHDR_INQUEUE) && GetTickCount() - start <= 6000) {
    }
    if (outputHandle) midiOutUnprepareHeader(outputHandle, outHeader_, sizeof *outHeader_);
}

BOOL SynthDevice::Transact(const BYTE* frame, DWORD length, DWORD timeoutMs, WORD expected) {
    if (!receive_ || !outHeader_ || !inHeader_) return 0;
    WaitOutputIdle();
    // Together with the recorded count cleared below, this keeps the previous reply from being
    // taken for the answer to the new request.
    std::memset(receive_, 0, 3);
    std::memset(outHeader_, 0, sizeof *outHeader_);
    // The header points at the caller's frame and the data is not copied here, so the frame must
    // stay unchanged until the output is idle.
    outHeader_->lpData = (LPSTR)frame;
    outHeader_->dwBufferLength = length;
    std::memset(inHeader_, 0, sizeof *inHeader_);
    inHeader_->lpData = (LPSTR)receive_;
    inHeader_->dwBufferLength = SYSEX_BUFFER_SIZE;
    // This must come before the transaction record is filled, because that copies inputHandle,
    // which OpenOutput may only now set.
    if (outputHandle == NULL) OpenOutput();
    SysexTransaction t = {expected, 0, inputHandle, inHeader_};
    // A low word of 0 selects 6000 ms. The writes in this class pass 0.
    DWORD wait = (timeoutMs & 0xFFFF) ? timeoutMs : 6000;
    // SendRecvSysex returns 0 for success, which is turned into TRUE here.
    return SendRecvSysex(outputHandle, outHeader_, &t, wait) == 0;
}

/* Builds the frame of a request in the send buffer and carries it. A record too large for one
   frame is refused before the buffer is touched. */
BOOL SynthDevice::Request(BYTE command, const void* record, DWORD length, WORD expected, DWORD timeoutMs) {
    if (length > MAX_FRAME_RECORD || !send_) return 0;
    // BuildSysexFrame overwrites send_, so the message before it must have left the buffer.
    WaitOutputIdle();
    DWORD n = BuildSysexFrame(command, record, length, send_);
    return Transact(send_, n, timeoutMs, expected);
}

/* Unpacks exactly `wanted` bytes of the reply to `command`: the reply must start F0 07 21 01
   command, and its packed record must lie before an F7 within the bytes recorded. */
BOOL SynthDevice::Reply(BYTE command, BYTE* dest, DWORD wanted) {
    DWORD recorded = inHeader_->dwBytesRecorded;
    if (recorded > SYSEX_BUFFER_SIZE) recorded = SYSEX_BUFFER_SIZE;
    const BYTE* r = receive_;
    if (recorded < SYSEX_FRAME_HEAD + 1 || r[0] != 0xF0 || r[1] != 0x07 || r[2] != 0x21 || r[3] != 0x01 ||
        r[4] != command)
        return 0;
    // Packed data uses seven bits, so the first F7 behind the head can only be the end of the
    // frame. Reaching the recorded count without one means that the reply was cut short.
    DWORD end = SYSEX_FRAME_HEAD;
    while (end < recorded && r[end] != 0xF7) ++end;
    if (end == recorded) return 0;
    return Unpack7(r + SYSEX_FRAME_HEAD, end - SYSEX_FRAME_HEAD, dest, wanted) == wanted;
}

VersionInfo SynthDevice::RequestVersion() {
    std::memset(&version, 0, sizeof version);
    VersionInfo reply = {};
    // Unpacking goes into a local copy, so a reply that breaks off leaves the version at zero and
    // not half filled.
    if (Request(SX_VERSION, NULL, 0, 1, timeout) && Reply(SX_VERSION, (BYTE*)&reply, sizeof reply)) version = reply;
    Pause(patchDelay_);
    return version;
}

void SynthDevice::RequestConfiguration(DWORD* patchMemory, DWORD* sampleMemory) {
    DWORD values[2] = {};
    if (!(Request(SX_CONFIGURATION, NULL, 0, 1, timeout) && Reply(SX_CONFIGURATION, (BYTE*)values, sizeof values)))
        values[0] = values[1] = 0;
    if (patchMemory) *patchMemory = values[0];
    if (sampleMemory) *sampleMemory = values[1];
    Pause(patchDelay_);
}

void SynthDevice::RequestFreeMemory(DWORD* freePatch, DWORD* freeSample) {
    DWORD values[2] = {};
    // Both values are cleared on failure because Reply may have unpacked part of them. Callers
    // that test for enough memory then refuse the download.
    if (!(Request(SX_FREE_MEMORY, NULL, 0, 1, timeout) && Reply(SX_FREE_MEMORY, (BYTE*)values, sizeof values)))
        values[0] = values[1] = 0;
    if (freePatch) *freePatch = values[0];
    if (freeSample) *freeSample = values[1];
    Pause(patchDelay_);
}

/* The header of type/id into out (22 bytes). Block size, SYNTH_NO_OBJECT for the zero header,
   SYNTH_FAILED when the transaction failed or the reply is not the answer to this request. */
static WORD HeaderResult(const BYTE* header, BYTE type, WORD id) {
    // The free answer is recognised before the comparison with the request, which a zero header
    // would normally fail.
    if (header[0] == 0 && GetWord(header + 2) == 0) return SYNTH_NO_OBJECT;
    if (header[0] != type || GetWord(header + 2) != id) return SYNTH_FAILED;
    // The stored length leaves out the head, so 56 gives a block of 78 bytes. The limit lets the
    // later read of the whole block fit one frame.
    DWORD size = GetWord(header + 4) + BLOCK_HEADER_SIZE;
    return size > MAX_FRAME_RECORD ? SYNTH_FAILED : (WORD)size;
}

WORD SynthDevice::ReadHeader(BYTE* record) {
    if (!record) return SYNTH_FAILED;
    BYTE header[BLOCK_HEADER_SIZE];
    if (!Request(SX_READ_HEADER, record, BLOCK_HEADER_SIZE, 1, timeout) ||
        !Reply(SX_READ_HEADER, header, sizeof header))
        return SYNTH_FAILED;
    // Type and id are taken from the record before it is overwritten. On failure the record stays
    // as the caller passed it, and for a free id it receives the zero header.
    WORD result = HeaderResult(header, record[0], GetWord(record + 2));
    if (result != SYNTH_FAILED) std::memcpy(record, header, sizeof header);
    return result;
}

WORD SynthDevice::ReadObjectHeader(BYTE type, WORD id, DWORD recordLength) {
    // The bytes behind type and id are zeros. recordLength says how many of them go along and must
    // not exceed these 46.
    BYTE record[46] = {type, 0};
    PutWord(record + 2, id);
    BYTE header[BLOCK_HEADER_SIZE];
    if (!Request(SX_READ_HEADER, record, recordLength, 1, timeout) || !Reply(SX_READ_HEADER, header, sizeof header))
        return SYNTH_FAILED;
    return HeaderResult(header, type, id);
}

WORD SynthDevice::ReadProgramHeader(WORD id) {
    return ReadObjectHeader(OBJECT_PROGRAM, id, 28);
}
WORD SynthDevice::ReadKeymapHeader(WORD id) {
    return ReadObjectHeader(OBJECT_KEYMAP, id, 24);
}
WORD SynthDevice::ReadSampleHdrHeader(WORD id) {
    return ReadObjectHeader(OBJECT_SAMPLE_HDR, id, 46);
}

WORD SynthDevice::ReadObject(BYTE type, WORD id, DWORD recordLength, BYTE* dest, DWORD size) {
    if (!dest) return SYNTH_NO_OBJECT;
    // Both limits matter: the head is examined below, and block holds no more than
    // MAX_FRAME_RECORD bytes.
    if (size < BLOCK_HEADER_SIZE || size > MAX_FRAME_RECORD) return SYNTH_FAILED;
    std::memset(receive_, 0, SYSEX_BUFFER_SIZE);
    // Sized for the longest request, the 532 bytes of ReadKeymap.
    BYTE record[532] = {type, 0};
    PutWord(record + 2, id);
    BYTE block[MAX_FRAME_RECORD];
    if (!Request(SX_READ_DATA, record, recordLength, 1, timeout) || !Reply(SX_READ_DATA, block, size) ||
        block[0] != type || GetWord(block + 2) != id)
        return SYNTH_FAILED;
    // Copied only after type and id match, so dest is untouched on failure. Success is 0 here,
    // while the header methods return the block size.
    std::memcpy(dest, block, size);
    return 0;
}

WORD SynthDevice::ReadProgram(WORD id, BYTE* dest, DWORD size) {
    return ReadObject(OBJECT_PROGRAM, id, 28, dest, size);
}
WORD SynthDevice::ReadKeymap(WORD id, BYTE* dest, DWORD size) {
    return ReadObject(OBJECT_KEYMAP, id, 532, dest, size);
}
WORD SynthDevice::ReadSampleHdr(WORD id, BYTE* dest, DWORD size) {
    return ReadObject(OBJECT_SAMPLE_HDR, id, 46, dest, size);
}

/* The first id whose header answer is the zero header. A failed request ends the search: a
   slot is never reported free on an answer that did not come. */
WORD SynthDevice::ProbeFreeKeymapSlot() {
    // Each step is a full request and reply, so the time grows with the number of occupied slots.
    for (WORD id = kFirstFreeKeymap; id < kKeymapSlots; ++id) {
        WORD r = ReadObjectHeader(OBJECT_KEYMAP, id, 28);
        if (r == SYNTH_NO_OBJECT) return id;
        if (r == SYNTH_FAILED) break;
    }
    return 0xFFFF;
}

WORD SynthDevice::ProbeFreeSampleHdrSlot() {
    // At least id 330 must lie below the limit for the search to have a candidate.
    if (g_sampleSlotLimit < kFirstFreeSampleHdr + 1) return 0xFFFF;
    for (WORD id = kFirstFreeSampleHdr; id < g_sampleSlotLimit; ++id) {
        WORD r = ReadObjectHeader(OBJECT_SAMPLE_HDR, id, 46);
        if (r == SYNTH_NO_OBJECT) return id;
        if (r == SYNTH_FAILED) break;
    }
    return 0xFFFF;
}

/* The 16 name bytes of the sample header (zero-padded, not terminated when all 16 are used). */
void SynthDevice::ReadSampleHdrName(WORD id, char* dest) {
    BYTE record[46] = {OBJECT_SAMPLE_HDR, 0};
    PutWord(record + 2, id);
    BYTE header[BLOCK_HEADER_SIZE];
    // On failure, and for a free id, dest is left as it was, so the caller should fill it
    // beforehand.
    if (!Request(SX_READ_HEADER, record, sizeof record, 1, timeout) || !Reply(SX_READ_HEADER, header, sizeof header))
        return;
    WORD r = HeaderResult(header, OBJECT_SAMPLE_HDR, id);
    if (r != SYNTH_NO_OBJECT && r != SYNTH_FAILED && dest) std::memcpy(dest, header + 6, 16);
}

WORD SynthDevice::ReadProgramLayerHead(WORD id) {
    BYTE scratch[4096];
    WORD size = ReadProgramHeader(id);
    if (size != SYNTH_NO_OBJECT && size != SYNTH_FAILED) ReadProgram(id, scratch, size);
    return 0;
}

/* ---- writes and deletes ---- */

BOOL SynthDevice::WriteObject(const BYTE* block, DWORD size) {
    if (!block || size < BLOCK_HEADER_SIZE || size > MAX_FRAME_RECORD) return 0;
    // An equal block is not sent again, at the cost of one read. A failed read counts as not held,
    // and the block is then written.
    if (SynthHolds(block, size, GetWord(block + 2))) return 1;
    Pause(patchDelay_);
    // No reply is expected, so TRUE means that the message was handed over, not that the
    // synthesizer confirmed the object.
    BOOL ok = Request(SX_WRITE_OBJECT, block, size, 0, 0);
    Pause(patchDelay_);
    return ok;
}

BOOL SynthDevice::WriteAlias(const AliasRecord* alias) {
    if (!alias) return 0;
    BYTE record[4];
    // The alias id goes first and its target second, both low byte first.
    PutWord(record, alias->AliasId);
    PutWord(record + 2, alias->TargetId);
    BOOL ok = Request(SX_WRITE_ALIAS, record, sizeof record, 0, 0);
    Pause(patchDelay_);
    return ok;
}

void SynthDevice::SendDelete(BYTE type, WORD id) {
    // A delete names its object by type and id in an otherwise zero head. The result of the
    // request is not passed on.
    BYTE record[BLOCK_HEADER_SIZE] = {type, 0};
    PutWord(record + 2, id);
    Request(SX_DELETE_OBJECT, record, sizeof record, 0, 0);
}

void SynthDevice::SendDeleteProgram(WORD id) {
    SendDelete(OBJECT_PROGRAM, id);
}
void SynthDevice::SendDeleteKeymap(WORD id) {
    SendDelete(OBJECT_KEYMAP, id);
}
void SynthDevice::SendDeleteSampleHdr(WORD id) {
    SendDelete(OBJECT_SAMPLE_HDR, id);
}
void SynthDevice::SendDeleteAlias(WORD id) {
    SendDelete(OBJECT_ALIAS, id);
}

void SynthDevice::SendDeleteSample(WORD id) {
    BYTE record[2];
    PutWord(record, id);
    Request(SX_DELETE_SAMPLE, record, sizeof record, 0, 0);
}

void SynthDevice::SendDeleteSampleAndHdr(WORD id) {
    BYTE record[4] = {};
    PutWord(record, id);
    // The sample data is deleted first and its header second, each by its own request.
    Request(SX_DELETE_SAMPLE, record, sizeof record, 0, 0);
    SendDeleteSampleHdr(id);
}

/* Whether the synthesizer already holds this block: its copy read at the block's size, the id
   set to the block's, equal in every byte but the header's flag byte. */
BOOL SynthDevice::SynthHolds(const BYTE* block, DWORD size, WORD id) {
    if (!block || size < BLOCK_HEADER_SIZE || size > MAX_FRAME_RECORD) return 0;
    BYTE copy[MAX_FRAME_RECORD];
    WORD r;
    // Types other than these three, such as aliases, count as not held and are therefore always
    // sent.
    switch (block[0]) {
        case OBJECT_KEYMAP: r = ReadKeymap(id, copy, size); break;
        case OBJECT_SAMPLE_HDR: r = ReadSampleHdr(id, copy, size); break;
        case OBJECT_PROGRAM: r = ReadProgram(id, copy, size); break;
        default: return 0;
    }
    if (r != 0) return 0;
    copy[2] = block[2];
    copy[3] = block[3];
    // Byte 1, the flag, is left out: type is compared alone, then everything from byte 2 on, which
    // is 76 bytes of a 78-byte program.
    return copy[0] == block[0] && std::memcmp(copy + 2, block + 2, size - 2) == 0;
}
