/*
 * The bank download: the whole synth bank sent into the synthesizer (samples from their WAV
 * files with their headers, the aliases, keymaps and programs), with status and progress.
 */
#include <string.h>

#include "frame.h"
#include "sampledl.h"
#include "samplefiles.h"
#include "synthdev.h"
#include "wavreader.h"

namespace {

const UINT IDS_LOADING_SAMPLES = 872;
const UINT IDS_LOADING_KEYMAPS = 871;
const UINT IDS_LOADING_PROGRAMS = 873;

/* The record of exactly this sample id, or -1. */
int OwnRecordIndex(const CZelBank& bank, WORD id) {
    // CZelBank::RecordIndex will not do here: it resolves aliases and would hand an alias its
    // target's record.
    for (int i = 0; i < bank.recordCount; ++i)
        if (bank.records[i] && bank.records[i]->Id == id) return i;
    return -1;
}

}  // namespace

void FillSampleRecordFromWav(const WaveFileReader& file, SampleRecord* record) {
    if (record == NULL) return;
    record->Resolution = BYTE(file.BitsPerSample());
    record->Rate = file.SampleRate();
    // Frames times bits per sample: 1000 frames of 16 bits give 16000.
    record->OriginalSize = file.SampleFrames() * file.BitsPerSample();
}

void SynthDevice::BankStatus(UINT id, LONG percent) {
    CString text;
    text.Format("%s%s%ld%s", synthName, ZelcomString(120).c_str(), percent,
                ZelcomString(121).c_str());
    ZelcomStatus(id, text);
}

// Samples go first, then aliases, keymaps and programs, so what an object refers to is sent before
// it. A failed object write returns ZELCOM_ERR_SEND at once, and a halt returns ZELCOM_OK.
WORD SynthDevice::DownloadBank() {
    SampleSearchList list;
    AddFolderOf(list, bank.filePath);
    // One step for each sample id plus 512 keymaps and 512 programs. done counts only objects that
    // are present, so a sparse bank ends well below total.
    const LONG total = g_sampleSlotLimit + 1024;
    LONG done = 0;
    BOOL notAllFitted = FALSE;
    /* A failed write stops the download and is reported; a halt stops it quietly. */
    WORD stopped = ZELCOM_OK;
    BOOL stop = FALSE;
    BankStatus(IDS_LOADING_SAMPLES, 0);

    /* After each object: halt, progress at every 30th id, messages. */
    auto next = [&](LONG id, UINT status) {
        if (g_halted) {
            stop = TRUE;
            return;
        }
        ++done;
        if (id % 30 == 0) {
            BankStatus(status, MulDiv(done, 100, total));
            ZelcomProgress(done, total);
            // Id 0 reports progress but skips the memory update and the pause.
            if (id >= 30) {
                ZelcomUpdateRam();
                Pause(patchDelay_);
            }
        }
        ZelcomPumpMessages();
    };

    for (LONG id = 0; id < g_sampleSlotLimit && id < 1024 && !stop; ++id) {
        if (!bank.sampleHdrs[id] || !bank.sampleHdrSize[id]) continue;
        CString wavPath, found;
        LONG channel = 0;
        BOOL named = FALSE;
        // Banks before 0x0101 get the WAV name from the sample header instead of a record.
        if (bank.version < 0x0101) {
            named = WavNameFromSampleHdr(bank.sampleHdrs[id], wavPath, &channel);
        } else {
            WORD target;
            int index = OwnRecordIndex(bank, WORD(id));
            if (index >= 0 && !bank.ResolveAlias(WORD(id), &target)) {
                wavPath = bank.records[index]->FileName;
                channel = bank.records[index]->Channel;
                // Added before the search, so that the folder named in the record is searched as
                // well.
                AddFolderOf(list, wavPath);
                named = TRUE;
            }
        }
        // When no file is found, the header alone is still sent below.
        if (named && LocateSampleFile(found, list, wavPath)) {
            if (g_halted) break;
            if (bank.version >= 0x0101 && found != wavPath) {
                // The file name is part of the record, whose size depends on it, so a new path
                // needs a new record rather than an edit.
                bank.DeleteSampleRecord(WORD(id));
                bank.AddSampleRecord(found, WORD(id), BYTE(channel));
            }
            WaveFileReader file(found);
            if (!DownloadSample(file, WORD(id), channel, MulDiv(done, 100, total),
                                MulDiv(done + 1, 100, total)))
                notAllFitted = TRUE;
            // Done before WriteObject so that the header sent matches the WAV file. The size test
            // keeps the update within the block.
            if (file.Channels() && bank.sampleHdrSize[id] >= SAMPLE_HDR_BLOCK_SIZE)
                UpdateSampleHdrFromWav(file, bank.sampleHdrs[id], channel);
            // Looked up again, because replacing the record may have changed its index.
            int index = OwnRecordIndex(bank, WORD(id));
            if (index >= 0) FillSampleRecordFromWav(file, bank.records[index]);
            BankStatus(IDS_LOADING_SAMPLES, MulDiv(done, 100, total));
            ZelcomProgress(done, total);
            ZelcomUpdateRam();
            Pause(patchDelay_);
        }
        if (!WriteObject(bank.sampleHdrs[id], bank.sampleHdrSize[id])) {
            stopped = ZELCOM_ERR_SEND;
            break;
        }
        next(id, IDS_LOADING_SAMPLES);
    }
    // Catches the break after the file search, which leaves stop unset.
    if (g_halted) stop = TRUE;
    if (stopped || stop) return stopped;

    for (WORD i = 0; i < bank.aliasCount; ++i) WriteAlias(&bank.aliases[i]);

    struct Section {
        UINT status;
        BYTE** blocks;
        WORD* sizes;
    } sections[] = {{IDS_LOADING_KEYMAPS, bank.keymaps, bank.keymapSize},
                    {IDS_LOADING_PROGRAMS, bank.programs, bank.programSize}};
    for (const Section& s : sections) {
        BankStatus(s.status, MulDiv(done, 100, total));
        for (LONG id = 0; id < 512 && !stop; ++id) {
            if (!s.blocks[id] || !s.sizes[id]) continue;
            if (!WriteObject(s.blocks[id], s.sizes[id])) return ZELCOM_ERR_SEND;
            next(id, s.status);
        }
        if (stop) return ZELCOM_OK;
    }
    // Brings the progress to its end, which done need not have reached.
    ZelcomProgress(100, 100);
    // A sample that did not fit does not stop the download; it is reported only here, after
    // everything else has been sent.
    return notAllFitted ? ZELCOM_ERR_SAMPLE_RAM_ALL : ZELCOM_OK;
}
