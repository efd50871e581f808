/*
 * The exports that work on files: WAV samples into the synthesizer or a scratch bank, the
 * bank files, the bank and program download behind them and the SysEx dump.
 * Each export runs with the library's module state, so that the framework answers with the
 * library's resources, profile and application object.
 */
#include <string.h>
#include <zelcom32.h>

#include <memory>
#include <string>
#include <vector>

#include "bank.h"
#include "frame.h"
#include "sampledl.h"
#include "synthdev.h"
#include "wavreader.h"

namespace {

// Records path as the synthesizer's last bank in the profile, under a section named after the
// synthesizer. The name is copied with a bound because synthName may fill its whole array with no
// terminating zero. A null path is stored as an empty string, since passing NULL on to the profile
// call would delete the key instead.
void LastBankLoaded(SynthDevice* synth, const char* path) {
    std::string section(synth->synthName, strnlen(synth->synthName, sizeof synth->synthName));
    WritePrivateProfileStringA(section.c_str(), "Last Bank Loaded", path ? path : "", g_iniPath);
}

const UINT IDS_CHECKING_RAM = 122;
const UINT IDS_SENDING_PARTS = 123;
const UINT IDS_SENDING_PROGRAM = 124;

}  // namespace

extern "C" {

BOOL WINAPI ZelcomIsSampleDownloadable(DWORD synthIndex, const char* path, DWORD* reason) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    SynthDevice* synth = ZelcomSynth(synthIndex);
    if (synth == NULL) {
        if (reason) *reason = WAV_BAD_SYNTH;
        return FALSE;
    }
    return synth->IsSampleDownloadable(path, reason);
}

// The fourth parameter has no name and is ignored, and program is cut to its low 16 bits. The busy
// object lives until the return, so it also covers the change to the dirty count, which goes up
// whatever the result.
DWORD WINAPI ZelcomLoadSampleFile(DWORD synthIndex, const char* path, DWORD rootKey, DWORD,
                                  DWORD loop, DWORD program, DWORD* sampleIds, DWORD* keymapIds) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    SynthDevice* synth = ZelcomSynth(synthIndex);
    if (synth == NULL) return ZELCOM_ERR_BAD_SYNTH;
    ZelcomBusy busy(TRUE);
    WORD result =
        synth->LoadSampleFile(path, LONG(rootKey), loop != 0, WORD(program), sampleIds, keymapIds);
    synth->SetDirty(synth->dirtyCount + 1, DIRTY_EDIT);
    return result;
}

// Unlike ZelcomLoadSampleFile, the caller picks the slots here and no ids are handed back. Both
// slot numbers go to the device object uncut.
DWORD WINAPI ZelcomSendWAVToSampleSlot(DWORD synthIndex, const char* path, DWORD rootKey,
                                       DWORD loop, DWORD firstSlot, DWORD secondSlot) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    SynthDevice* synth = ZelcomSynth(synthIndex);
    if (synth == NULL) return ZELCOM_ERR_BAD_SYNTH;
    ZelcomBusy busy(FALSE);
    WORD result =
        synth->SendWavToSampleSlots(path, LONG(rootKey), loop != 0, firstSlot, secondSlot);
    synth->SetDirty(synth->dirtyCount + 1, DIRTY_EDIT);
    return result;
}

DWORD WINAPI ZelcomSendWAVToSampleSlotInScratchBank(DWORD bankIndex, const char* path,
                                                    DWORD rootKey, DWORD loop, DWORD firstSlot,
                                                    DWORD secondSlot) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    CZelBank* bank = ZelcomScratchBank(bankIndex);
    if (bank == NULL) return ZELCOM_ERR_BAD_BANK;
    // No synthesizer takes part in this path: the WAV file is only read to build header blocks,
    // which go into the scratch bank together with a record of the file's path.
    WaveFileReader file(path);
    if (!IsDownloadableFile(file)) return ZELCOM_ERR_SAMPLE_RAM;
    BOOL stereo = file.Channels() > 1;
    DWORD slots[2] = {firstSlot, secondSlot};
    DWORD result = ZELCOM_OK;
    // A mono file uses firstSlot alone, with select 0; a stereo file uses both slots, with select
    // 1 and 2. 0xFFFFFFFF skips a channel: for a stereo file with slots 0xFFFFFFFF and 40, the
    // first pass does nothing and the second stores id 40 with select 2.
    for (int c = 0; c < (stereo ? 2 : 1) && result == ZELCOM_OK; ++c) {
        if (slots[c] == 0xFFFFFFFF) continue;
        WORD id = WORD(slots[c]);
        // The skip value has to be tested before the cut to 16 bits, because 0xFFFFFFFF would
        // become the id 65535 and end here as an error. The limit is not fixed:
        // ZelcomReportConfiguration can set it to 1024.
        if (LONG(id) >= g_sampleSlotLimit) {
            result = ZELCOM_ERR_NO_SAMPLE_SLOT;
            break;
        }
        LONG select = stereo ? c + 1 : 0;
        bank->AddSampleRecord(path, id, BYTE(select));
        BYTE block[SAMPLE_HDR_BLOCK_SIZE];
        BuildDownloadedSampleHdr(path, file, id, loop != 0, LONG(rootKey), select, block);
        ZelcomInsertSampleHdrInScratchBank(bankIndex, block, id);
    }
    bank->dirtyCount += 1;
    return result;
}

DWORD WINAPI ZelcomOpenZelvanorBankFileIntoScratchBank(DWORD bankIndex, const char* path) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    CZelBank* bank = ZelcomScratchBank(bankIndex);
    if (bank == NULL) return ZELCOM_ERR_BAD_BANK;
    WORD result = bank->OpenFile(path);
    bank->dirtyCount = 0;
    return result;
}

DWORD WINAPI ZelcomOpenZelvanorBankFileIntoSynthBank(DWORD synthIndex, const char* path) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    SynthDevice* synth = ZelcomSynth(synthIndex);
    if (synth == NULL) return ZELCOM_ERR_BAD_SYNTH;
    ZelcomBusy busy(FALSE);
    // The synthesizer is reset before the file is opened, so a file that fails to open still
    // leaves it reset. That early return skips both the dirty state and the profile entry.
    synth->ResetSynth();
    WORD result = synth->bank.OpenFile(path);
    if (result != ZELCOM_OK) return result;
    result = synth->DownloadBank();
    // Running out of sample RAM still counts as a loaded bank and clears the dirty count. Any
    // other download error leaves the count alone, yet the path is recorded in each of these
    // cases.
    if (result == ZELCOM_OK || result == ZELCOM_ERR_SAMPLE_RAM_ALL)
        synth->SetDirty(0, DIRTY_BANK_LOADED);
    LastBankLoaded(synth, path);
    return result;
}

DWORD WINAPI ZelcomCopyEntireScratchBankToSynthBank(DWORD synthIndex, DWORD bankIndex) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    SynthDevice* synth = ZelcomSynth(synthIndex);
    if (synth == NULL) return ZELCOM_ERR_BAD_SYNTH;
    CZelBank* bank = ZelcomScratchBank(bankIndex);
    if (bank == NULL) return ZELCOM_ERR_BAD_BANK;
    ZelcomBusy busy(FALSE);
    synth->ResetSynth();
    synth->bank.CopyFrom(*bank);
    WORD result = synth->DownloadBank();
    // The count is set to 1 rather than raised, because the copy has replaced the bank that
    // earlier edits were counted against.
    synth->SetDirty(1, DIRTY_EDIT);
    LastBankLoaded(synth, synth->bank.filePath);
    return result;
}

DWORD WINAPI ZelcomSaveScratchBankToZelvanorBankFile(DWORD bankIndex, const char* path,
                                                     DWORD withSamples) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    CZelBank* bank = ZelcomScratchBank(bankIndex);
    if (bank == NULL) return ZELCOM_ERR_BAD_BANK;
    // A failed save returns before the count is cleared, so the bank goes on reporting its unsaved
    // changes.
    if (!bank->SaveFile(path, withSamples != 0)) return ZELCOM_ERR_BANK_SAVE;
    bank->dirtyCount = 0;
    return ZELCOM_OK;
}

DWORD WINAPI ZelcomSaveSynthBankToZelvanorBankFile(DWORD synthIndex, const char* path,
                                                   DWORD withSamples) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    SynthDevice* synth = ZelcomSynth(synthIndex);
    if (synth == NULL) return ZELCOM_ERR_BAD_SYNTH;
    if (!synth->bank.SaveFile(path, withSamples != 0)) return ZELCOM_ERR_BANK_SAVE;
    synth->SetDirty(0, DIRTY_BANK_SAVED);
    LastBankLoaded(synth, path);
    return ZELCOM_OK;
}

DWORD WINAPI ZelcomTransferProgramFromScratchBankToSynth(DWORD synthIndex, DWORD bankIndex,
                                                         DWORD target, const BYTE* program,
                                                         DWORD size) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    SynthDevice* synth = ZelcomSynth(synthIndex);
    if (synth == NULL) return ZELCOM_ERR_BAD_SYNTH;
    CZelBank* scratch = ZelcomScratchBank(bankIndex);
    if (scratch == NULL) return ZELCOM_ERR_BAD_BANK;
    /* The block is taken only when it is a whole program that fits one frame. */
    if (program == NULL || size < 26 || size > MAX_FRAME_RECORD || program[0] != OBJECT_PROGRAM ||
        DWORD(program[4] | program[5] << 8) + BLOCK_HEADER_SIZE != size)
        return ZELCOM_ERR_NULL_BUFFER;
    WORD id = WORD(target);
    if (id >= 512) return ZELCOM_ERR_NO_PROGRAM;
    ZelcomBusy busy(FALSE);
    ZelcomStatus(IDS_CHECKING_RAM, "");
    // Patch memory has to hold the sample headers and keymaps still to be sent as well as the
    // program itself. The free amount must be strictly larger: a need of 1000 with 1000 free is
    // refused.
    DWORD needed = synth->SampleHdrBytesToSend(*scratch, program, size) +
                   synth->KeymapBytesToSend(*scratch, program, size) + size;
    DWORD freePatch = 0, freeSample = 0;
    synth->RequestFreeMemory(&freePatch, &freeSample);
    if (freePatch <= needed) return ZELCOM_ERR_PATCH_RAM;
    // The caller's block is const, while the transfer takes a writable block and the target id is
    // patched in below, so the work is done on a copy.
    std::vector<BYTE> copy(program, program + size);
    ZelcomStatus(IDS_SENDING_PARTS, "");
    // The parts go before the program that uses them. If they fail, the return comes before
    // DeleteProgram, and the bank keeps the program it had under the target id.
    WORD result = synth->TransferProgramParts(*scratch, copy.data(), size);
    if (result != ZELCOM_OK) return result;
    synth->bank.DeleteProgram(id);
    // The id is written low byte first: target 300 is 0x012C, so byte 2 gets 0x2C and byte 3 gets
    // 0x01.
    copy[2] = BYTE(id);
    copy[3] = BYTE(id >> 8);
    ZelcomStatus(IDS_SENDING_PROGRAM, "");
    // The bank takes the new block only after the write has succeeded, so it does not list a
    // program that was never sent.
    if (synth->WriteObject(copy.data(), size)) {
        synth->bank.ReplaceProgram(id, copy.data());
    } else {
        result = ZELCOM_ERR_SEND;
    }
    synth->SetDirty(synth->dirtyCount + 1, DIRTY_EDIT);
    return result;
}

DWORD WINAPI ZelcomCreateSYXFileOfCurrentBank(DWORD synthIndex, const char* path) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    SynthDevice* synth = ZelcomSynth(synthIndex);
    if (synth == NULL) return ZELCOM_ERR_BAD_SYNTH;
    return synth->WriteSyxFile(path);
}

}  // extern "C"
