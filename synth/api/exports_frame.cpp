/*
 * The exports of the library frame: owner and life cycle, the synthesizer's ports, the dirty
 * state, resets, audition, the synthesizer's controls and its reports. Every export checks its
 * synthesizer or scratch-bank index first; only the low 16 bits of an id or channel count.
 */
#include <zelcom32.h>
#include <zelsysex32.h>

#include <cstring>

#include "bank.h"
#include "frame.h"
#include "synthdev.h"

namespace {

constexpr UINT IDS_DIRTY = 113, IDS_SECTION_THEIRS = 114;

// Builds the name that serves as profile section and as part of the dirty key. The length is
// bounded by the array, which need not hold a terminating zero.
std::string NameOf(const SynthDevice* synth) {
    return std::string(synth->synthName, strnlen(synth->synthName, sizeof synth->synthName));
}

// Goes through ZelcomInitialize rather than straight to ZelcomDiscover, so that the reboot flag is
// handled before the first caller sees a synthesizer.
void DiscoverOnce() {
    if (!g_discovered) ZelcomInitialize();
}

}  // namespace

extern "C" {

/* ---- owner and life cycle ---- */

void WINAPI ZelcomSetOwner(DWORD owner, HWND window) {
    g_ownerId = owner;
    g_ownerWindow = window;
    // Finds the owner's slot, where 0 marks a free one. With a table of 7, 0, 0, owner 7 gets
    // index 0 again and owner 9 takes index 1. If no slot matches or is free, g_ownerIndex keeps
    // its earlier value. The dirty queries below pass this index on, so it decides whose view they
    // answer for.
    for (DWORD i = 0; i < ZELCOM_OWNERS; ++i) {
        if (g_ownerTable[i] == 0 || g_ownerTable[i] == owner) {
            g_ownerTable[i] = owner;
            g_ownerIndex = i;
            break;
        }
    }
    // Setting an owner also lifts the halt left by ZelcomHaltAllProcesses.
    g_halted = FALSE;
}

DWORD WINAPI ZelcomGetOwner(void) {
    return g_ownerId;
}

HWND WINAPI ZelcomGetOwnerWindow(void) {
    return g_ownerWindow;
}

void WINAPI ZelcomHaltAllProcesses(void) {
    // The flag is raised before the ports are closed, and closing covers the ports of each
    // synthesizer as well as the audition input.
    g_halted = TRUE;
    for (DWORD i = 0; i < g_synthCount; ++i) g_synths[i]->ClosePorts();
    ZelcomCloseAuditionInput();
}

DWORD WINAPI ZelcomInitialize(void) {
    // Discovery comes first because the loop below needs the synthesizer table to be filled.
    if (!g_discovered) ZelcomDiscover();
    if (ZelcomIniInt("Flags", "Reboot", 0) == 0) return 0;
    // After a reboot the remembered bank names no longer hold, so each is removed; a NULL value
    // deletes the key. The flag is then written back to 0, which keeps later calls from deleting
    // names recorded since.
    for (DWORD i = 0; i < g_synthCount; ++i)
        WritePrivateProfileStringA(NameOf(g_synths[i]).c_str(), "Last Bank Loaded", NULL, g_iniPath);
    return (DWORD)ZelcomIniWrite("Flags", "Reboot", "0");
}

DWORD WINAPI ZelcomGetMainSynthCount(void) {
    DiscoverOnce();
    return g_synthCount;
}

MMRESULT WINAPI ZelcomGetMainSynthOutputCaps(DWORD index, MIDIOUTCAPSA* caps) {
    DiscoverOnce();
    SynthDevice* synth = ZelcomSynth(index);
    if (!synth) return MMSYSERR_BADDEVICEID;
    if (!caps) return MMSYSERR_INVALPARAM;
    return midiOutGetDevCapsA(synth->outputDeviceId, caps, sizeof *caps);
}

void WINAPI ZelcomGetSynthName(DWORD index, char* name) {
    // There is no size parameter: the caller's buffer must have room for the whole synthName array
    // plus a terminating zero. The text is emptied first, so an unknown index yields an empty
    // string.
    if (!name) return;
    name[0] = 0;
    SynthDevice* synth = ZelcomSynth(index);
    if (!synth) return;
    std::string text = NameOf(synth);
    std::memcpy(name, text.c_str(), text.size() + 1);
}

void WINAPI ZelcomGetCurrentBankName(DWORD index, char* name, DWORD size) {
    if (!name || size == 0) return;
    name[0] = 0;
    SynthDevice* synth = ZelcomSynth(index);
    if (!synth) return;
    // The profile call cuts a long path to size - 1 characters and terminates it. The result is
    // empty when no bank has been recorded.
    GetPrivateProfileStringA(NameOf(synth).c_str(), "Last Bank Loaded", "", name, size, g_iniPath);
}

/* ---- the synthesizer's ports ---- */

HMIDIOUT WINAPI ZelcomInitializeSynth(DWORD index, DWORD) {
    // Discovery must run before the index is looked up, so this can be the first call a program
    // makes. The second parameter is ignored, and NULL stands for both an unknown index and a
    // failed start.
    DiscoverOnce();
    SynthDevice* synth = ZelcomSynth(index);
    if (!synth) return NULL;
    ZelcomBusy busy(TRUE);
    return synth->Initialize() ? synth->outputHandle : NULL;
}

BOOL WINAPI ZelcomIsSynthInitialized(DWORD index) {
    SynthDevice* synth = ZelcomSynth(index);
    return synth ? synth->initialised : FALSE;
}

HMIDIOUT WINAPI ZelcomOpenSynth(DWORD index) {
    SynthDevice* synth = ZelcomSynth(index);
    if (!synth) return NULL;
    ZelcomBusy busy(TRUE);
    return synth->OpenOutput() ? synth->outputHandle : NULL;
}

void WINAPI ZelcomCloseSynth(DWORD index) {
    SynthDevice* synth = ZelcomSynth(index);
    if (!synth) return;
    ZelcomBusy busy(TRUE);
    synth->ClosePorts();
}

/* ---- dirty state ---- */

BOOL WINAPI ZelcomIsSampleDirty(DWORD index, DWORD id) {
    SynthDevice* synth = ZelcomSynth(index);
    // The slot limit is tested first, so an id beyond it answers FALSE without reaching the device
    // object. Only the low 16 bits count: 0x10002 asks about sample 2.
    return synth && (WORD)id < g_sampleSlotLimit && synth->IsSampleDirty((WORD)id, (int)g_ownerIndex);
}

BOOL WINAPI ZelcomIsProgramDirty(DWORD index, DWORD id) {
    SynthDevice* synth = ZelcomSynth(index);
    return synth && synth->IsProgramDirty((WORD)id, (int)g_ownerIndex);
}

BOOL WINAPI ZelcomIsKeymapDirty(DWORD index, DWORD id) {
    SynthDevice* synth = ZelcomSynth(index);
    return synth && synth->IsKeymapDirty((WORD)id, (int)g_ownerIndex);
}

BOOL WINAPI ZelcomIsSynthBankDirty(DWORD index) {
    SynthDevice* synth = ZelcomSynth(index);
    return synth && synth->bank.dirtyCount > 0;
}

BOOL WINAPI ZelcomIsScratchBankDirty(DWORD index) {
    CZelBank* bank = ZelcomScratchBank(index);
    return bank && bank->dirtyCount > 0;
}

BOOL WINAPI ZelcomSyncSynthBankData(DWORD index) {
    SynthDevice* synth = ZelcomSynth(index);
    if (!synth) return FALSE;
    // This flag is cleared even when the call goes on to return FALSE.
    synth->dirtyFlagWritten = FALSE;
    std::string key = NameOf(synth) + " " + ZelcomString(IDS_DIRTY);
    // The profile entry tells whether the bank has to be read again; its section and the end of
    // its key come from the string resources. g_busy is tested before this call creates its own
    // busy object, and a busy library means FALSE at once instead of a wait. TRUE therefore means
    // that ReadWholeBank was run.
    if (ZelcomIniInt(ZelcomString(IDS_SECTION_THEIRS).c_str(), key.c_str(), 0) == 0 || g_busy) return FALSE;
    ZelcomBusy busy(FALSE);
    synth->ReadWholeBank();
    return TRUE;
}

void WINAPI ZelcomUndoActionWasPerformed(DWORD index) {
    SynthDevice* synth = ZelcomSynth(index);
    // Two are taken off because an undo sent through the edit exports is itself counted as an
    // edit. From 3, the edit makes 4 and the undo's own write 5, and this call brings the count
    // back to 3.
    if (synth) synth->SetDirty(synth->dirtyCount - 2, DIRTY_EDIT);
}

void WINAPI ZelcomUndoActionWasPerformedOnScratchBank(DWORD index) {
    CZelBank* bank = ZelcomScratchBank(index);
    if (bank) bank->dirtyCount -= 2;
}

/* ---- resets ---- */

void WINAPI ZelcomResetSynth(DWORD index) {
    SynthDevice* synth = ZelcomSynth(index);
    if (!synth) return;
    ZelcomBusy busy(TRUE);
    synth->ResetSynth();
    // The path is read after the reset, so the profile gets whatever the reset left in the bank,
    // not the bank that was loaded before.
    WritePrivateProfileStringA(NameOf(synth).c_str(), "Last Bank Loaded", synth->bank.filePath.GetString(),
                               g_iniPath);
    synth->SetDirty(0, DIRTY_RESET);
}

void WINAPI ZelcomResetScratchBank(DWORD index) {
    CZelBank* bank = ZelcomScratchBank(index);
    if (bank) bank->Clear();
}

/* ---- audition ---- */

BOOL WINAPI ZelcomSelectAuditionInput(DWORD device) {
    // The old input is closed before anything else, so it is gone even if the new device cannot be
    // opened.
    ZelcomCloseAuditionInput();
    // 0xFFFF in the low 16 bits selects no input, which counts as success.
    if ((WORD)device == 0xFFFF) return TRUE;
    HMIDIIN input = NULL;
    if (midiInOpen(&input, (WORD)device, (DWORD_PTR)&midiAuditionHandler, 0, CALLBACK_FUNCTION) !=
        MMSYSERR_NOERROR)
        return FALSE;
    // The handle is kept only after a successful open. An opened input delivers nothing to the
    // handler until midiInStart is called.
    g_auditionInput = input;
    midiInStart(input);
    return TRUE;
}

void WINAPI ZelcomSelectAuditionOutput(DWORD index) {
    SynthDevice* synth = ZelcomSynth(index);
    // Passes on the handle as it is at this moment, so the synthesizer's output should be open
    // before this call.
    if (synth) SetAuditionOutput(synth->outputHandle);
}

void WINAPI ZelcomEnableAudition(DWORD on) {
    EnableAudition(on);
    g_auditionEnabled = on;
}

void WINAPI ZelcomSetRechannelizeChannel(DWORD channel) {
    // The full value is compared here, not its low 16 bits: 0 to 16 are accepted, and anything
    // larger leaves the current setting in place.
    if (channel <= 16) SetRechannelizeChannel((LONG)channel);
}

/* ---- the synthesizer's controls ---- */

void WINAPI ZelcomSetSynthVolume(DWORD index, DWORD volume) {
    SynthDevice* synth = ZelcomSynth(index);
    if (!synth) return;
    ZelcomBusy busy(TRUE);
    // A volume that is too high is lowered to 127, so 200 becomes 127. The reverb and chorus level
    // setters drop such a value instead.
    synth->SetVolume(volume > 127 ? 127 : volume);
}

DWORD WINAPI ZelcomGetSynthVolume(DWORD index) {
    SynthDevice* synth = ZelcomSynth(index);
    // An unknown index gives 0, which a caller cannot tell from a volume of zero.
    if (!synth) return 0;
    ZelcomBusy busy(TRUE);
    return synth->GetVolume();
}

void WINAPI ZelcomSetTuning(DWORD index, DWORD channel, LONG cents) {
    SynthDevice* synth = ZelcomSynth(index);
    if (!synth || (WORD)channel > 16) return;
    ZelcomBusy busy(TRUE);
    // Tuning is held to 100 cents either way, so -250 is sent as -100. A bad channel is dropped
    // rather than adjusted.
    synth->SetTuning((WORD)channel, cents < -100 ? -100 : cents > 100 ? 100 : cents);
}

LONG WINAPI ZelcomGetTuning(DWORD index, DWORD channel) {
    SynthDevice* synth = ZelcomSynth(index);
    if (!synth || (WORD)channel > 16) return 0;
    ZelcomBusy busy(TRUE);
    return synth->GetTuning((WORD)channel);
}

void WINAPI ZelcomSendProgramChange(DWORD index, DWORD channel, DWORD program) {
    SynthDevice* synth = ZelcomSynth(index);
    // Channels end at 15 here, while tuning and the effect levels also accept 16. Programs run
    // from 0 to 511, the same range as the targets of a program transfer.
    if (!synth || (WORD)channel > 15 || (WORD)program > 511) return;
    ZelcomBusy busy(TRUE);
    synth->SendProgramChange((WORD)channel, (WORD)program);
}

void WINAPI ZelcomSetReverbLevel(DWORD index, DWORD channel, DWORD level) {
    SynthDevice* synth = ZelcomSynth(index);
    // The level is compared at full width, so 0x10005 is refused, whereas a channel of 0x10005 is
    // cut to 5 and accepted.
    if (!synth || (WORD)channel > 16 || level > 127) return;
    ZelcomBusy busy(TRUE);
    synth->SetReverbLevel((WORD)channel, (int)level);
}

void WINAPI ZelcomSetChorusLevel(DWORD index, DWORD channel, DWORD level) {
    SynthDevice* synth = ZelcomSynth(index);
    if (!synth || (WORD)channel > 16 || level > 127) return;
    ZelcomBusy busy(TRUE);
    synth->SetChorusLevel((WORD)channel, (int)level);
}

void WINAPI ZelcomSetReverbPreset(DWORD index, DWORD preset) {
    SynthDevice* synth = ZelcomSynth(index);
    if (!synth || preset > 127) return;
    ZelcomBusy busy(TRUE);
    synth->SetReverbPreset((int)preset);
}

void WINAPI ZelcomSetChorusPreset(DWORD index, DWORD preset) {
    SynthDevice* synth = ZelcomSynth(index);
    if (!synth || preset > 127) return;
    ZelcomBusy busy(TRUE);
    synth->SetChorusPreset((int)preset);
}

DWORD WINAPI ZelcomGetReverbPreset(DWORD index) {
    SynthDevice* synth = ZelcomSynth(index);
    if (!synth) return 0;
    // The answer comes from the stored field, with no request to the synthesizer. Waiting first
    // lets an operation in progress finish before the field is read.
    WaitWhileBusy();
    return (DWORD)synth->reverbPreset;
}

DWORD WINAPI ZelcomGetChorusPreset(DWORD index) {
    SynthDevice* synth = ZelcomSynth(index);
    if (!synth) return 0;
    WaitWhileBusy();
    return (DWORD)synth->chorusPreset;
}

void WINAPI ZelcomSetDaughterboardFXPreset(DWORD index, DWORD preset) {
    SynthDevice* synth = ZelcomSynth(index);
    if (!synth) return;
    ZelcomBusy busy(TRUE);
    synth->SetDaughterboardFXPreset((int)preset);
}

void WINAPI ZelcomSetDaughterboardReverbLevel(DWORD index, DWORD level) {
    SynthDevice* synth = ZelcomSynth(index);
    if (!synth || level > 127) return;
    ZelcomBusy busy(TRUE);
    synth->SetDaughterboardReverbLevel((int)level);
}

void WINAPI ZelcomSetDaughterboardChorusLevel(DWORD index, DWORD level) {
    SynthDevice* synth = ZelcomSynth(index);
    if (!synth || level > 127) return;
    ZelcomBusy busy(TRUE);
    synth->SetDaughterboardChorusLevel((int)level);
}

void WINAPI ZelcomSetDaughterboardReverbPreset(DWORD index, DWORD preset) {
    SynthDevice* synth = ZelcomSynth(index);
    if (!synth || preset > 127) return;
    ZelcomBusy busy(TRUE);
    synth->SetDaughterboardReverbPreset((int)preset);
}

void WINAPI ZelcomSetDaughterboardChorusPreset(DWORD index, DWORD preset) {
    SynthDevice* synth = ZelcomSynth(index);
    if (!synth || preset > 127) return;
    ZelcomBusy busy(TRUE);
    synth->SetDaughterboardChorusPreset((int)preset);
}

DWORD WINAPI ZelcomGetDaughterboardReverbPreset(DWORD index) {
    SynthDevice* synth = ZelcomSynth(index);
    if (!synth) return 0;
    // As with the main presets, this waits for running work and then reads the stored value.
    WaitWhileBusy();
    return (DWORD)synth->dbReverbPreset;
}

DWORD WINAPI ZelcomGetDaughterboardChorusPreset(DWORD index) {
    SynthDevice* synth = ZelcomSynth(index);
    if (!synth) return 0;
    WaitWhileBusy();
    return (DWORD)synth->dbChorusPreset;
}

/* ---- reports ---- */

VersionInfo WINAPI ZelcomReportVersionInfo(DWORD index) {
    SynthDevice* synth = ZelcomSynth(index);
    // An unknown index gives a zeroed structure, as the return type leaves no room for an error
    // code.
    if (!synth) return VersionInfo{};
    return synth->RequestVersion();
}

void WINAPI ZelcomReportConfiguration(DWORD index, DWORD* patchMemory, DWORD* sampleMemory) {
    DWORD patch = 0, sample = 0;
    SynthDevice* synth = ZelcomSynth(index);
    if (synth) {
        synth->RequestConfiguration(&patch, &sample);
        // This report has a side effect: patch memory above 100000 sets the sample slot limit to
        // 1024. A reported 131072 does so, while 65536 leaves the limit as it was. The limit is
        // shared by the whole library, so it also governs the scratch banks and the sample dirty
        // query, and callers that need the higher slots must ask for the configuration first.
        if (patch > 100000) g_sampleSlotLimit = 1024;
    }
    // Either pointer may be null. An unknown index stores zeros, so the caller's variables do not
    // keep old values.
    if (patchMemory) *patchMemory = patch;
    if (sampleMemory) *sampleMemory = sample;
}

void WINAPI ZelcomReportFreeMemory(DWORD index, DWORD* freePatch, DWORD* freeSample) {
    DWORD patch = 0, sample = 0;
    SynthDevice* synth = ZelcomSynth(index);
    // The amounts start at 0 and stay so for an unknown index; as above, each pointer is optional.
    if (synth) synth->RequestFreeMemory(&patch, &sample);
    if (freePatch) *freePatch = patch;
    if (freeSample) *freeSample = sample;
}

/* ---- the bank databases of another format: accepted and left alone ---- */

DWORD WINAPI ZelcomOpenKZDatabaseIntoSynthBank(DWORD index, const char*) {
    // The 1 says only that the index names a synthesizer. The path is not looked at, and the bank
    // and its dirty count stay as they are.
    return ZelcomSynth(index) ? 1 : 0;
}

DWORD WINAPI ZelcomSaveSynthBankToKZDatabase(DWORD index, const char*) {
    return ZelcomSynth(index) ? 1 : 0;
}

DWORD WINAPI ZelcomOpenKZDatabaseIntoScratchBank(DWORD index, const char*) {
    // The scratch-bank pair answers in the same way, with the index checked against the scratch
    // banks.
    return ZelcomScratchBank(index) ? 1 : 0;
}

DWORD WINAPI ZelcomSaveScratchBankToKZDatabase(DWORD index, const char*) {
    return ZelcomScratchBank(index) ? 1 : 0;
}

}  // extern "C"
