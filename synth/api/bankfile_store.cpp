/*
 * A bank's own file operations: the bank file read into the bank (which is emptied first)
 * and the bank written out, through the bank-file reader and writer; and a sample record
 * made from its WAV file.
 */
#include <string.h>

#include <memory>
#include <vector>

#include "bank.h"
#include "bankfile.h"
#include "frame.h"
#include "samplefiles.h"
#include "wavreader.h"

// Both directions pass through a BankImage on the heap: loading has the reader fill one and then
// installs its blocks, aliases and records in the bank, while saving copies the bank's arrays into
// one for the writer. Loading clears the bank before the file is looked at, so a failed open
// leaves it empty. After a read error the part that was read is still installed, and the error is
// returned at the end.
WORD CZelBank::OpenFile(const char* path) {
    Clear();
    auto image = std::make_unique<BankImage>();
    CZelBankFile file;
    WORD result = file.Read(path, *image, g_sampleSlotLimit);
    if (result != ZELCOM_OK && result != ZELCOM_ERR_READ) return result;

    for (WORD id = 0; id < BANK_PROGRAMS; ++id)
        if (!image->programs[id].empty()) ReplaceProgram(id, image->programs[id].data());
    for (WORD id = 0; id < BANK_KEYMAPS; ++id)
        if (!image->keymaps[id].empty()) ReplaceKeymap(id, image->keymaps[id].data());
    for (WORD id = 0; id < BANK_SAMPLE_HDRS; ++id)
        if (!image->sampleHdrs[id].empty()) ReplaceSampleHdr(id, image->sampleHdrs[id].data());
    for (const AliasRecord& alias : image->aliases) AddAlias(&alias);
    for (const auto& record : image->records) {
        // The reader kept only records of 17 bytes or more with a terminated name, so the fields
        // are in bounds here.
        const SampleRecord* r = reinterpret_cast<const SampleRecord*>(record.data());
        AppendRecord(r, r->Id);
    }
    // The reader takes records only from version 0x0101 up, so the records made here duplicate
    // none from the file.
    if (image->version <= 0x0100) {
        /* The old files name each sample's WAV file in its header; a bare name lies in the
           bank file's folder. */
        CString folder = path;
        FolderOfPath(folder);
        for (WORD id = 0; id < BANK_SAMPLE_HDRS && LONG(id) < g_sampleSlotLimit; ++id) {
            CString name;
            BYTE channel = 0;
            // A header named "Kick.wavl" gives "Kick.wav" and channel 1; one that names no WAV
            // file gets no record.
            if (!image->sampleHdrs[id].empty() &&
                RecordFromSampleHdrName(image->sampleHdrs[id].data(),
                                        DWORD(image->sampleHdrs[id].size()), name, channel))
                AddSampleRecord(folder + name, id, channel);
        }
    }
    filePath = path;
    version = image->version;
    return result;
}

BOOL CZelBank::SaveFile(const char* path, BOOL withSamples) {
    auto image = std::make_unique<BankImage>();
    for (int id = 0; id < BANK_PROGRAMS; ++id)
        if (programs[id] && programSize[id])
            image->programs[id].assign(programs[id], programs[id] + programSize[id]);
    for (int id = 0; id < BANK_KEYMAPS; ++id)
        if (keymaps[id] && keymapSize[id])
            image->keymaps[id].assign(keymaps[id], keymaps[id] + keymapSize[id]);
    for (int id = 0; id < BANK_SAMPLE_HDRS; ++id)
        if (sampleHdrs[id] && sampleHdrSize[id])
            image->sampleHdrs[id].assign(sampleHdrs[id], sampleHdrs[id] + sampleHdrSize[id]);
    image->aliases.assign(aliases, aliases + aliasCount);
    for (int i = 0; i < recordCount; ++i) {
        const BYTE* r = reinterpret_cast<const BYTE*>(records[i]);
        // Empty slots are left out, so the file's record count can be lower than recordCount.
        if (r && recordSize[i]) image->records.emplace_back(r, r + recordSize[i]);
    }
    CZelBankFile file;
    if (!file.Write(path, *image, withSamples, g_sampleSlotLimit)) return FALSE;
    // The writer produces only the newest version, so a bank loaded from an old file takes that
    // version once the save has succeeded.
    version = BANK_FILE_VERSION;
    filePath = path;
    return TRUE;
}

void CZelBank::AddSampleRecord(const char* path, WORD id, BYTE channel) {
    if (id == 0xFFFF || path == NULL) return;
    size_t length = strlen(path);
    // A record is a 16-byte head, the path and its final zero, and must fit in 65,535 bytes, so
    // the longest path is 65,518 characters.
    if (17 + length > 0xFFFF) return;
    WaveFileReader file(path);
    std::vector<BYTE> bytes(17 + length);
    SampleRecord* record = reinterpret_cast<SampleRecord*>(bytes.data());
    record->Size = DWORD(bytes.size());
    record->Id = id;
    record->Resolution = BYTE(file.BitsPerSample());
    record->Channel = channel;
    record->Rate = file.SampleRate();
    record->OriginalSize = file.SampleFrames() * file.BitsPerSample();
    memcpy(record->FileName, path, length + 1);
    AppendRecord(record, id);
}
