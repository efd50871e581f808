/*
 * Sample download: one channel of a WAV file into a sample slot of the synthesizer as the
 * SX_SAMPLE_DATA stream, the sample header that plays it, and for a new sound a keymap over
 * every key and a program that plays it.
 */
#include <math.h>
#include <string.h>
#include <zelcom32.h>
#include <zelsysex32.h>

#include <algorithm>

#include "frame.h"
#include "sampledl.h"
#include "synthdev.h"
#include "wavreader.h"

namespace {

// Payload bytes of one stream message. DownloadSample derives its packet count from it, gives it
// to the reader as the capacity of a chunk, and cuts the zero fill after a read error to the same
// size.
const DWORD kPacket = 4096;
const UINT IDS_SENDING_SAMPLE = 835;
const UINT IDS_PERCENT_OPEN = 120;
const UINT IDS_PERCENT_CLOSE = 121;

/* The mono program: one layer at offset 6, no global segments (bytes 22 on). */
const BYTE kMonoProgram[] = {
    0x00, 0x00, 0x01, 0x00, 0x06, 0x00,  // 22-27
    0x00, 0x00, 0x7F, 0x00, 0x7F, 0x00, 0x00, 0x2F, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00,
    0x00, 0x00,                                                                          // 28-43
    0xD0, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00,                          // 44-53
    0xC0, 0x04, 0x00, 0x00, 0xC1, 0x0A, 0x11, 0x00, 0x60, 0x00,                          // 54-63
    0x00, 0x0D, 0x00, 0x00, 0xE0, 0x0A, 0x1A, 0x00, 0x00, 0x29, 0x00, 0x00, 0x00, 0x00,  // 64-77
};
// The table begins at block byte 22, right behind the head, so 56 bytes end exactly at
// DEFAULT_PROGRAM_SIZE. Another size would leave bytes unset or run past the caller's block.
static_assert(sizeof kMonoProgram == 78 - 22);

/* One layer of the stereo program (16-byte head and its segments), with its pan byte. */
void StereoLayer(BYTE* at, BYTE pan, WORD keymap) {
    // Pan lies at byte 7 of the layer and the keymap id at bytes 10-11, low byte first, so keymap
    // 130 is stored as 82 00.
    const BYTE layer[] = {
        0x00, 0x00, 0x7F, 0x00, 0x7F, 0x00, 0x00, pan,  0x00, 0x00, BYTE(keymap), BYTE(keymap >> 8),
        0x00, 0x00, 0x00, 0x00, 0xD0, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00,         0x00,
        0x40, 0x00, 0xC0, 0x04, 0x00, 0x00, 0xC1, 0x0A, 0x11, 0x00, 0x75,         0x00,
        0x00, 0x0D, 0x00, 0x00, 0xE0, 0x0A, 0x1A, 0x00, 0x00, 0x29, 0x00,         0x00,
        0x00, 0x00,
    };
    // BuildDefaultStereoProgram places its layers at block bytes 30 and 80, 50 apart. A longer
    // layer would run into the next one, or past byte 130 for the last.
    static_assert(sizeof layer == 50);
    memcpy(at, layer, sizeof layer);
}

// Low byte first: 0x1234 becomes 34 12. Bits above the low 16 are dropped.
void PutWord(BYTE* p, DWORD v) {
    p[0] = BYTE(v);
    p[1] = BYTE(v >> 8);
}
void PutDword(BYTE* p, DWORD v) {
    for (int i = 0; i < 4; ++i) p[i] = BYTE(v >> (8 * i));
}

/* A block's 22-byte head: type, flag 0, id, length and the name, zero-filled. */
void BlockHead(BYTE* block, BYTE type, WORD id, WORD length, const char* name) {
    // Clearing the head first gives the flag byte its 0 and leaves the name all zeros when none is
    // passed.
    memset(block, 0, BLOCK_HEADER_SIZE);
    block[0] = type;
    PutWord(block + 2, id);
    // The length counts only the bytes behind the head: a 78-byte program stores 56.
    PutWord(block + 4, length);
    // A name of 16 or more characters fills the field without a terminating zero, so a reader of
    // the block must bound it at 16.
    if (name) strncpy(reinterpret_cast<char*>(block + 6), name, 16);
}

/* The status text of a download: the file's name and the percentage. */
void SendingStatus(const CString& name, LONG percent) {
    CString arg = name.IsEmpty() ? CString(" ") : name;
    CString text;
    // The cast passes a plain pointer through the variable arguments, and the temporaries behind
    // both c_str() calls live until Format returns.
    text.Format("%s%s%ld%s", (LPCSTR)arg, ZelcomString(IDS_PERCENT_OPEN).c_str(), percent,
                ZelcomString(IDS_PERCENT_CLOSE).c_str());
    ZelcomStatus(IDS_SENDING_SAMPLE, text);
}

}  // namespace

CString FileNameOfPath(const char* path) {
    if (path == NULL) return CString();
    const char* name = path;
    // The character after the last separator starts the name. A colon counts too, so "C:kick.wav"
    // gives "kick.wav", and a path that ends in a separator gives an empty name.
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
    return CString(name);
}

CString SampleHdrName(const char* path, LONG channelSelect, BOOL stereo) {
    CString name = FileNameOfPath(path);
    if (name.GetLength() >= 15) {
        char shortPath[MAX_PATH] = {};
        DWORD n = GetShortPathNameA(path, shortPath, sizeof shortPath);
        // GetShortPathNameA returns 0 on failure and the needed size when the buffer is too small.
        // In both cases the long name stays and is cut to 16 characters below.
        if (n > 0 && n < sizeof shortPath) name = FileNameOfPath(shortPath);
    }
    // Channel 1 of a stereo "Kick.wav" becomes "kick.wavl", the form that WavNameFromSampleHdr
    // turns back into a file name and a channel.
    if (stereo && channelSelect == 1) name += "l";
    if (stereo && channelSelect == 2) name += "r";
    name.MakeLower();
    return name.Left(16);
}

BOOL IsDownloadableFile(const WaveFileReader& file) {
    // The status is tested first, so the format is looked at only for a file that opened. Callers
    // rely on 1 or 2 channels: they divide by the count and keep two-entry tables per channel.
    return file.status == WAV_READY && (file.Channels() == 1 || file.Channels() == 2) &&
           file.SampleRate() != 0 && file.info->format.nAvgBytesPerSec != 0;
}

BOOL SynthDevice::IsSampleDownloadable(const char* path, DWORD* reason) {
    DWORD why = WAV_OK;
    BOOL ok = FALSE;
    WaveFileReader file(path);
    if (!IsDownloadableFile(file)) {
        why = WAV_UNREADABLE;
    } else if (file.FormatTag() != WAVE_FORMAT_PCM) {
        why = WAV_NOT_PCM;
    } else {
        // A failed request leaves both values at 0, so a synthesizer that does not answer is
        // reported as WAV_NO_SYNTH_MEMORY.
        DWORD freePatch = 0, freeSample = 0;
        RequestFreeMemory(&freePatch, &freeSample);
        // The sum is made in 64 bits so that a size near 4 GB cannot wrap to a small number. The
        // data of all channels counts here: 1000 bytes need 1064 free. Memory is tested before
        // resolution, so a file failing both reports the memory.
        if (ULONGLONG(file.DataSize()) + 64 > freeSample || freePatch < 50)
            why = WAV_NO_SYNTH_MEMORY;
        else if (file.BitsPerSample() == 8 || file.BitsPerSample() == 16)
            ok = TRUE;
        else
            why = WAV_BAD_RESOLUTION;
    }
    if (reason) *reason = why;
    return ok;
}

// One SysEx message is spread over many Transact calls: a frame start without F7, the raw data,
// then 16 zeros and F7. Nothing else may be sent to the device in between, which is why memory is
// queried before the stream opens. The values from and to are the ends of the progress range, and
// FALSE after a read error still means that the slot was written.
BOOL SynthDevice::DownloadSample(WaveFileReader& file, WORD id, LONG channelSelect, LONG from,
                                 LONG to) {
    /* A file that did not open has no channels to divide by; the slot must lie within the
       tables of the bank. */
    if (!IsDownloadableFile(file) || LONG(id) >= g_sampleSlotLimit || !send_) return FALSE;
    DWORD freePatch = 0, freeSample = 0;
    RequestFreeMemory(&freePatch, &freeSample);
    // Bytes of a single channel: 100000 bytes of stereo data give 50000. If the memory request
    // failed, freeSample is 0 and the next test refuses any count.
    DWORD count = file.DataSize() / file.Channels();
    if (count >= freeSample) return FALSE;

    BOOL audition = g_auditionEnabled;
    // Audition stays off while the stream is open. No path returns between here and the end of the
    // method, where the earlier setting is restored.
    EnableAudition(0);

    BYTE record[6];
    PutWord(record, id);
    // The declared size includes the 16 closing zeros: 50000 data bytes are announced as 50016.
    PutDword(record + 2, count + 16);
    // Transact hands over send_ itself and can return while it is still being played out, so a
    // wait comes before every write to that buffer.
    WaitOutputIdle();
    memcpy(send_, "\xF0\x07\x21\x01", 4);
    send_[4] = SX_SAMPLE_DATA;
    // Six bytes are 48 bits and need 7 seven-bit bytes. Behind the 5 head bytes that makes the 12
    // sent next, with no F7 because the message stays open.
    Pack7(record, sizeof record, send_ + 5);
    Transact(send_, 12, 0, 0);

    CString name = FileNameOfPath(file.fileName);
    SendingStatus(name, 0);
    // Rounded up, so 10000 bytes make 3 packets. The minimum of 1 keeps the division below defined
    // for an empty data part.
    DWORD packets = std::max<DWORD>(1, (count + kPacket - 1) / kPacket);
    double step = double(to - from) / packets;
    double position = from;

    SampleStreamState state = {};
    state.remaining = count;
    state.capacity = kPacket;
    state.channelSelect = channelSelect;
    BOOL failed = FALSE;
    DWORD sent = 0;
    for (BOOL done = FALSE; !done;) {
        WaitOutputIdle();
        // Set anew on each pass, so every chunk starts at the head of send_.
        state.buffer = send_;
        file.ReadChunk(&state);
        if (state.status == WAV_READY || state.status == WAV_STREAM_END) {
            position += step;
            // The bar already includes the packet about to go, while the text counts those sent
            // before it: with 4 packets from 0 to 100, the first pass shows 25 on the bar and 0 in
            // the text. Both are capped against rounding up past the end.
            ZelcomProgress(std::min<LONG>(LONG(ceil(position)), to), 100);
            SendingStatus(name, std::min<LONG>(MulDiv(LONG(sent), 100, LONG(packets)), 100));
            if (state.produced) Transact(send_, state.produced, 0, 0);
            ++sent;
            done = state.remaining == 0 || state.status == WAV_STREAM_END;
        } else {
            /* The synthesizer waits for the whole declared count: the rest goes as zeros. */
            failed = done = TRUE;
            // With 10000 bytes left, this sends 4096, 4096 and 1808 zeros.
            for (DWORD left = state.remaining; left > 0;) {
                DWORD n = std::min(left, kPacket);
                WaitOutputIdle();
                memset(send_, 0, n);
                Transact(send_, n, 0, 0);
                left -= n;
            }
        }
        // Windows messages are handled here while the SysEx message is still open, so their
        // handlers must not send to this device or touch send_.
        ZelcomPumpMessages();
    }

    WaitOutputIdle();
    // These zeros complete the declared count + 16, and the F7 closes the message that the first
    // frame opened.
    memset(send_, 0, 16);
    send_[16] = 0xF7;
    Transact(send_, 17, 0, 0);
    SendingStatus(name, 100);
    ZelcomProgress(to, 100);
    ZelcomPumpMessages();
    Pause(sampleDelay_);
    EnableAudition(audition);
    return !failed;
}

void BuildDownloadedSampleHdr(const char* path, const WaveFileReader& file, WORD id, BOOL loop,
                              LONG rootKey, LONG channelSelect, BYTE* block) {
    // Bytes that are not set below stay 0.
    memset(block, 0, SAMPLE_HDR_BLOCK_SIZE);
    CString name = SampleHdrName(path, channelSelect, file.Channels() > 1);
    BlockHead(block, OBJECT_SAMPLE_HDR, id, SAMPLE_HDR_BLOCK_SIZE - BLOCK_HEADER_SIZE, name);
    DWORD bytesPerSample = file.BitsPerSample() / 8;
    DWORD channels = std::max<DWORD>(file.Channels(), 1);
    // Offsets in the header are bytes within one channel: 400000 bytes of stereo data end at
    // 200000.
    ULONGLONG end = file.DataSize() / channels;
    // A usable loop end also ends the sample: frame 50000 at 16 bits gives 100000. An end of 0, or
    // one at or past the last frame, keeps the full length.
    if (loop && file.loopCount != 0 && file.LoopEnd() > 0 && file.LoopEnd() < file.SampleFrames())
        end = ULONGLONG(file.LoopEnd()) * bytesPerSample;
    // Without a usable loop start both offsets are equal. A start at frame 10000 of a 16-bit file
    // gives 20000.
    ULONGLONG loopAt = end;
    if (loop && file.loopCount != 0 && file.LoopStart() != 0xFFFFFFFF &&
        ULONGLONG(file.LoopStart()) * bytesPerSample < end)
        loopAt = ULONGLONG(file.LoopStart()) * bytesPerSample;
    PutDword(block + 26, DWORD(std::min<ULONGLONG>(end, 0xFFFFFFFF)));
    PutDword(block + 30, DWORD(loopAt));
    BOOL sixteen = file.BitsPerSample() == 16;
    // The profile can override the default, and only the low byte of its value is kept.
    block[34] = BYTE(ZelcomProfileInt("Defaults", "SmpHdrAmpAdjust", sixteen ? 0xF4 : 0xF6));
    block[35] = sixteen ? 6 : 2;
    /* The tuning in semitones against the synthesizer's 96 kHz, as one signed byte. */
    DWORD rate = std::max<DWORD>(file.SampleRate(), 1);
    // For root key 60 at 48000 Hz this is -4 + 12 + 3 = 11, and at 44100 Hz 12.47 is floored to
    // 12. Very low rates would leave the range of a signed byte, hence the clamp.
    double k = floor(double(rootKey - 64) + 12.0 * log2(96000.0 / rate) + 3.0);
    block[37] = BYTE(static_cast<signed char>(std::clamp(k, -128.0, 127.0)));
    PutWord(block + 42, 0xEC78);
}

BOOL SynthDevice::WriteDownloadedSampleHdr(const char* path, WaveFileReader& file, WORD id,
                                           BOOL loop, LONG rootKey, LONG channelSelect) {
    BYTE block[SAMPLE_HDR_BLOCK_SIZE];
    BuildDownloadedSampleHdr(path, file, id, loop, rootKey, channelSelect, block);
    // WriteObject also succeeds when the synthesizer already holds an equal block. The bank's copy
    // is replaced only after success, so a failed write leaves it as it was.
    if (!WriteObject(block, sizeof block)) return FALSE;
    bank.ReplaceSampleHdr(id, block);
    return TRUE;
}

void BuildDefaultKeymap(WORD keymap, WORD sampleHdr, const char* name, BYTE* block) {
    BlockHead(block, OBJECT_KEYMAP, keymap, 6, name);
    // One entry from key 0x00 to key 0x7F, closed by the sample header's id: 22 + 6 bytes is
    // DEFAULT_KEYMAP_SIZE.
    block[22] = 0x00;
    block[23] = 0x7F;
    block[24] = 0x7F;
    block[25] = 0x00;
    PutWord(block + 26, sampleHdr);
}

void BuildDefaultProgram(WORD program, WORD keymap, const char* name, BYTE* block) {
    BlockHead(block, OBJECT_PROGRAM, program, 56, name);
    memcpy(block + 22, kMonoProgram, sizeof kMonoProgram);
    // The layer starts at byte 28 and its keymap field 10 bytes on. The template holds FF FF
    // there, so the id must be written after the copy.
    PutWord(block + 38, keymap);
}

void BuildDefaultStereoProgram(WORD program, WORD left, WORD right, const char* name, BYTE* block) {
    BlockHead(block, OBJECT_PROGRAM, program, 108, name);
    // The layer count 2 is followed by the layer offsets 8 and 0x3A, counted from byte 22. They
    // lead to bytes 30 and 80, where the layers are written, and 8 + 2 * 50 gives the length 108.
    const BYTE head[] = {0x00, 0x00, 0x02, 0x00, 0x08, 0x00, 0x3A, 0x00};
    memcpy(block + 22, head, sizeof head);
    StereoLayer(block + 30, 0x20, left);
    StereoLayer(block + 80, 0x3F, right);
}

BOOL SynthDevice::WriteDefaultKeymap(WORD keymap, WORD sampleHdr, const char* name) {
    BYTE block[DEFAULT_KEYMAP_SIZE];
    BuildDefaultKeymap(keymap, sampleHdr, name, block);
    if (!WriteObject(block, sizeof block)) return FALSE;
    bank.ReplaceKeymap(keymap, block);
    return TRUE;
}

BOOL SynthDevice::WriteDefaultProgram(WORD program, WORD keymap, const char* name) {
    BYTE block[DEFAULT_PROGRAM_SIZE];
    BuildDefaultProgram(program, keymap, name, block);
    if (!WriteObject(block, sizeof block)) return FALSE;
    bank.ReplaceProgram(program, block);
    return TRUE;
}

BOOL SynthDevice::WriteDefaultStereoProgram(WORD program, WORD left, WORD right, const char* name) {
    BYTE block[DEFAULT_STEREO_PROGRAM_SIZE];
    BuildDefaultStereoProgram(program, left, right, name, block);
    // The stereo program goes through the library's insert call for this synthesizer's index, not
    // through WriteObject and bank.ReplaceProgram as the mono one does.
    return ZelcomInsertProgramInSynthBank(DWORD(synthIndex), block, program) == ZELCOM_OK;
}

// Objects are sent in the order of their references: sample, sample header and keymap for each
// channel, then one program over the keymaps. The first error ends the work. What was sent before
// it stays in the synthesizer, and the ids gathered so far stay in the output values.
WORD SynthDevice::LoadSampleFile(const char* path, LONG rootKey, BOOL loop, WORD program,
                                 DWORD* sampleIds, DWORD* keymapIds) {
    WaveFileReader file(path);
    if (sampleIds) *sampleIds = 0;
    if (keymapIds) *keymapIds = 0;
    /* A file that cannot be downloaded is refused before any slot is probed. */
    if (!IsDownloadableFile(file)) return ZELCOM_ERR_SAMPLE_RAM;
    CString name = FileNameOfPath(path);
    WORD channels = file.Channels();
    WORD keymaps[2] = {0xFFFF, 0xFFFF};
    WORD result = ZELCOM_OK;
    for (WORD c = 0; c < channels && result == ZELCOM_OK; ++c) {
        // The left channel's header is written before this probe runs for the right one, so its
        // slot no longer answers as free and the two channels get different ids.
        WORD id = ProbeFreeSampleHdrSlot();
        if (id == 0xFFFF || LONG(id) >= g_sampleSlotLimit) {
            result = ZELCOM_ERR_NO_SAMPLE_SLOT;
            break;
        }
        LONG select = channels == 1 ? 0 : c + 1;
        if (!DownloadSample(file, id, select, 0, 100)) {
            result = ZELCOM_ERR_SAMPLE_RAM;
            break;
        }
        // The sample is in its slot by now, so the record and the id are noted before the header
        // write, which can still fail.
        bank.AddSampleRecord(path, id, BYTE(select));
        // The left id goes into the low word and the right one into the high word: 330 and 331
        // give 0x014B014A.
        if (sampleIds) *sampleIds |= DWORD(id) << (16 * c);
        if (!WriteDownloadedSampleHdr(path, file, id, loop, rootKey, select)) {
            result = ZELCOM_ERR_SAMPLE_SEND;
            break;
        }
        WORD keymap = ProbeFreeKeymapSlot();
        if (keymap == 0xFFFF || keymap >= 512) {
            result = ZELCOM_ERR_NO_KEYMAP_SLOT;
            break;
        }
        if (!WriteDefaultKeymap(keymap, id, name)) {
            result = ZELCOM_ERR_KEYMAP_SEND;
            break;
        }
        keymaps[c] = keymap;
        if (keymapIds) *keymapIds |= DWORD(keymap) << (16 * c);
    }
    g_busy = FALSE;
    // Reached with ZELCOM_OK only when every channel has its keymap, so no program is written over
    // a missing one.
    if (result == ZELCOM_OK) {
        BOOL ok = channels == 1 ? WriteDefaultProgram(program, keymaps[0], name)
                                : WriteDefaultStereoProgram(program, keymaps[0], keymaps[1], name);
        if (!ok) result = ZELCOM_ERR_PROGRAM_SEND;
    }
    file.Close();
    return result;
}

// The caller chooses the slots and gets only samples and headers, no keymap or program. An error
// on the second channel leaves the first one in place, and two skipped channels still return
// ZELCOM_OK.
WORD SynthDevice::SendWavToSampleSlots(const char* path, LONG rootKey, BOOL loop, DWORD firstSlot,
                                       DWORD secondSlot) {
    WaveFileReader file(path);
    if (!IsDownloadableFile(file)) return ZELCOM_ERR_SAMPLE_RAM;
    BOOL stereo = file.Channels() > 1;
    DWORD slots[2] = {firstSlot, secondSlot};
    for (int c = 0; c < (stereo ? 2 : 1); ++c) {
        /* No slot for this channel: skipped, and the other channel still goes. */
        if (slots[c] == 0xFFFFFFFF) continue;
        WORD id = WORD(slots[c]);
        if (LONG(id) >= g_sampleSlotLimit) return ZELCOM_ERR_NO_SAMPLE_SLOT;
        LONG select = stereo ? c + 1 : 0;
        if (!DownloadSample(file, id, select, 0, 100)) return ZELCOM_ERR_SAMPLE_RAM;
        bank.AddSampleRecord(path, id, BYTE(select));
        if (!WriteDownloadedSampleHdr(path, file, id, loop, rootKey, select))
            return ZELCOM_ERR_SAMPLE_SEND;
    }
    return ZELCOM_OK;
}
