/*
 * The SysEx dump file: the synth bank written as the messages that would load it into a
 * synthesizer, samples first (each stream followed by its header), then keymaps and programs.
 */
#include <string.h>

#include <algorithm>
#include <vector>

#include "frame.h"
#include "sampledl.h"
#include "samplefiles.h"
#include "synthdev.h"
#include "wavreader.h"

namespace {

const DWORD kPiece = 4096;

// True only if the whole count was written; a short write counts as failure.
BOOL Write(HMMIO h, const void* bytes, DWORD count) {
    return mmioWrite(h, static_cast<const char*>(bytes), LONG(count)) == LONG(count);
}

/* The record of exactly this sample id (an alias slot has none of its own). */
const SampleRecord* OwnRecord(const CZelBank& bank, WORD id) {
    for (WORD i = 0; i < bank.recordCount; ++i)
        if (bank.records[i] && bank.records[i]->Id == id) return bank.records[i];
    return NULL;
}

}  // namespace

void SynthDevice::WriteObjectFrame(HMMIO h, const BYTE* block, DWORD size) {
    if (h == NULL || block == NULL || size == 0) return;
    // Leaves room for the packed block and six framing bytes. The length BuildSysexFrame returns
    // decides how much is written.
    std::vector<BYTE> frame(Pack7Size(size) + 6);
    DWORD n = BuildSysexFrame(SX_WRITE_OBJECT, block, size, frame.data());
    Write(h, frame.data(), n);
}

// Writes one long SysEx message in pieces: an opening with the id and length, the sample data,
// then the tail with the closing 0xF7. Returns FALSE if the file is unsuitable, in which case
// nothing is written, or if zeros had to stand in for data.
BOOL SynthDevice::WriteSampleStream(HMMIO h, WaveFileReader& file, WORD id, LONG channelSelect) {
    if (!IsDownloadableFile(file)) return FALSE;
    DWORD count = file.DataSize() / file.Channels();
    BYTE start[12] = {0xF0, 0x07, 0x21, 0x01, SX_SAMPLE_DATA};
    BYTE record[6] = {BYTE(id), BYTE(id >> 8), 0, 0, 0, 0};
    // The declared length, low byte first, includes the 16 zero bytes of the tail: a count of 1000
    // is stored as 1016, bytes F8 03 00 00. The six record bytes pack into seven, which with the
    // five lead bytes fill the 12 of start.
    for (int i = 0; i < 4; ++i) record[2 + i] = BYTE((count + 16) >> (8 * i));
    Pack7(record, sizeof record, start + 5);
    Write(h, start, sizeof start);

    std::vector<BYTE> buffer(kPiece);
    SampleStreamState state = {};
    state.remaining = count;
    state.buffer = buffer.data();
    state.capacity = kPiece;
    state.channelSelect = channelSelect;
    BOOL whole = TRUE;
    for (;;) {
        file.ReadChunk(&state);
        if (state.status == WAV_READY || state.status == WAV_STREAM_END) {
            Write(h, buffer.data(), state.produced);
            if (state.remaining == 0 || state.status == WAV_STREAM_END) break;
        } else {
            /* The stream keeps its declared length: zeros for what the file did not give. */
            whole = FALSE;
            std::fill(buffer.begin(), buffer.end(), 0);
            // A remainder of 10000 goes out as 4096, 4096 and 1808. No piece may exceed kPiece,
            // the size of the buffer.
            for (DWORD left = state.remaining; left > 0;) {
                DWORD n = std::min(left, kPiece);
                Write(h, buffer.data(), n);
                left -= n;
            }
            break;
        }
    }
    BYTE end[17] = {};
    end[16] = 0xF7;
    Write(h, end, sizeof end);
    return whole;
}

// Edits the header in place up to byte 35, so the caller must pass a block at least that long. The
// test for zero channels guards the division.
void SynthDevice::UpdateSampleHdrFromWav(WaveFileReader& file, BYTE* header, LONG channelSelect) {
    if (header == NULL || file.Channels() == 0) return;
    DWORD frames = file.DataSize() / file.Channels();
    CString name = FileNameOfPath(file.fileName);
    if (channelSelect == 1 && file.Channels() > 1) name += "l";
    if (channelSelect == 2) name += "r";
    name.MakeLower();
    // The name field is 16 bytes, cleared first so that no part of a longer old name remains. A
    // name of 16 characters fills it with no terminating zero.
    memset(header + 6, 0, 16);
    strncpy(reinterpret_cast<char*>(header + 6), name.Left(16), 16);
    auto field = [&](int at) {
        return DWORD(header[at] | header[at + 1] << 8 | header[at + 2] << 16 |
                     DWORD(header[at + 3]) << 24);
    };
    auto put = [&](int at, DWORD v) {
        for (int i = 0; i < 4; ++i) header[at + i] = BYTE(v >> (8 * i));
    };
    // The two positions are only ever lowered, to keep them within the file: with 4000 frames,
    // 5000 becomes 4000 and 3000 stays.
    if (frames < field(26)) put(26, frames);
    if (frames < field(22)) put(22, frames);
    header[35] = file.BitsPerSample() == 16 ? 6 : 2;
}

WORD SynthDevice::WriteSyxFile(const char* path) {
    /* A file that cannot be created ends the dump before anything is asked or read. */
    if (path == NULL || *path == 0) return ZELCOM_ERR_BANK_SAVE;
    // mmioOpenA takes a writable string, so it is given the buffer of a copy.
    CString target = path;
    HMMIO h = mmioOpenA(target.GetBuffer(), NULL, MMIO_CREATE | MMIO_WRITE);
    target.ReleaseBuffer();
    if (h == NULL) return ZELCOM_ERR_BANK_SAVE;

    CString substituteFolder;
    CString bankFolder = bank.filePath;
    FolderOfPath(bankFolder);
    BOOL stopped = FALSE;
    for (LONG id = 0; id < g_sampleSlotLimit && id < 1024 && !stopped; ++id) {
        if (!bank.sampleHdrs[id] || !bank.sampleHdrSize[id]) continue;
        CString wavPath;
        LONG channel = 0;
        BOOL haveFile = FALSE;
        // Banks of version 0x0100 yield the file name and channel from the sample header itself,
        // relative to the bank's folder. Others take both from the slot's own record; a slot
        // without one, such as an alias, gets its header written and no stream.
        if (bank.version == 0x0100) {
            CString name;
            if (WavNameFromSampleHdr(bank.sampleHdrs[id], name, &channel)) {
                wavPath = bankFolder + name;
                haveFile = TRUE;
            }
        } else if (const SampleRecord* record = OwnRecord(bank, WORD(id))) {
            wavPath = record->FileName;
            channel = record->Channel;
            haveFile = TRUE;
        }
        if (haveFile && !FileExists(wavPath)) {
            CString name = FileNameOfPath(wavPath);
            // The folder of the last file the user chose is tried first, so that several files
            // moved together need only one answer. If the user declines, only the header is
            // written.
            CString candidate = substituteFolder + name;
            if (!substituteFolder.IsEmpty() && FileExists(candidate)) {
                wavPath = candidate;
            } else {
                haveFile = FALSE;
                char chosen[MAX_PATH] = {};
                if (AskForSubstitute(name) && ChooseWaveFile(chosen)) {
                    wavPath = chosen;
                    substituteFolder = chosen;
                    FolderOfPath(substituteFolder);
                    haveFile = TRUE;
                }
            }
        }
        // Checked after the dialogs, so a halt raised during them leaves out this sample and
        // everything after it, keymaps and programs included.
        if (g_halted) {
            stopped = TRUE;
            break;
        }
        /* The frame carries the header as the file describes it; the synth bank keeps the
           header that mirrors the synthesizer. */
        std::vector<BYTE> header(bank.sampleHdrs[id], bank.sampleHdrs[id] + bank.sampleHdrSize[id]);
        if (haveFile) {
            WaveFileReader file(wavPath);
            if (IsDownloadableFile(file)) {
                WriteSampleStream(h, file, WORD(id), channel);
                // A shorter header is written as it stands, since UpdateSampleHdrFromWav writes at
                // fixed offsets.
                if (header.size() >= SAMPLE_HDR_BLOCK_SIZE)
                    UpdateSampleHdrFromWav(file, header.data(), channel);
            }
            file.Close();
        }
        WriteObjectFrame(h, header.data(), DWORD(header.size()));
    }
    if (!stopped) {
        for (int id = 0; id < 512; ++id)
            if (bank.keymaps[id] && bank.keymapSize[id])
                WriteObjectFrame(h, bank.keymaps[id], bank.keymapSize[id]);
        for (int id = 0; id < 512; ++id)
            if (bank.programs[id] && bank.programSize[id])
                WriteObjectFrame(h, bank.programs[id], bank.programSize[id]);
    }
    mmioClose(h, 0);
    return ZELCOM_OK;
}
