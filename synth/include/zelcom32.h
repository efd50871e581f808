/*
 * zelcom32.dll: the synth-bank API. Every argument is 32 bits wide; where an id or a channel
 * is 16 bits, only the low 16 bits count. Result codes (zelcom.h) are in the low 16 bits.
 * The symbols carry the bare names; GetProcAddress also takes the decorated "_ZelcomX@n".
 */
#pragma once
#include <windows.h>
#include <mmsystem.h>

#include "zelcom.h"

#ifdef ZELCOM32_BUILD
/* The import library and the DLL share this header: the DLL's own build defines ZELCOM32_BUILD and
   exports the functions, while a client leaves it undefined and imports them. WINAPI makes the
   callee clear the stack, and the n of a decorated name is four times the argument count, so the
   two arguments of ZelcomSetOwner give "_ZelcomSetOwner@8". Adding or dropping an argument
   therefore changes the decorated name and unbalances the stack of a client built against the old
   list. */
#define ZELCOM_API __declspec(dllexport)
#else
#define ZELCOM_API __declspec(dllimport)
#endif

extern "C" {
/* Owner and life cycle */
ZELCOM_API void WINAPI ZelcomSetOwner(DWORD owner, HWND window);
ZELCOM_API DWORD WINAPI ZelcomGetOwner(void);
ZELCOM_API HWND WINAPI ZelcomGetOwnerWindow(void);
ZELCOM_API void WINAPI ZelcomHaltAllProcesses(void);
ZELCOM_API DWORD WINAPI ZelcomInitialize(void);
ZELCOM_API DWORD WINAPI ZelcomGetMainSynthCount(void);
/* Returns a WinMM code, where 0 is MMSYSERR_NOERROR, and not a ZELCOM_ code. The caps are the ANSI
   structure, so a client built for Unicode must name MIDIOUTCAPSA itself and not MIDIOUTCAPS. */
ZELCOM_API MMRESULT WINAPI ZelcomGetMainSynthOutputCaps(DWORD synth, MIDIOUTCAPSA* caps);
/* No size goes with the name, unlike in ZelcomGetCurrentBankName, so the caller's buffer must
   already hold the longest name. */
ZELCOM_API void WINAPI ZelcomGetSynthName(DWORD synth, char* name);
ZELCOM_API void WINAPI ZelcomGetCurrentBankName(DWORD synth, char* name, DWORD size);

/* Synthesizer ports */
ZELCOM_API HMIDIOUT WINAPI ZelcomInitializeSynth(DWORD synth, DWORD reserved);
ZELCOM_API BOOL WINAPI ZelcomIsSynthInitialized(DWORD synth);
/* The result is a WinMM output handle and not a result code, so it must not be compared with
   ZELCOM_OK. */
ZELCOM_API HMIDIOUT WINAPI ZelcomOpenSynth(DWORD synth);
ZELCOM_API void WINAPI ZelcomCloseSynth(DWORD synth);

/* Dirty state */
ZELCOM_API BOOL WINAPI ZelcomIsSampleDirty(DWORD synth, DWORD id);
ZELCOM_API BOOL WINAPI ZelcomIsProgramDirty(DWORD synth, DWORD id);
ZELCOM_API BOOL WINAPI ZelcomIsKeymapDirty(DWORD synth, DWORD id);
ZELCOM_API BOOL WINAPI ZelcomIsSynthBankDirty(DWORD synth);
/* Scratch banks have a number of their own in the first argument, where the other calls take a
   synth. Both are plain DWORDs, so the compiler does not notice a bank number passed as a synth or
   the other way round. */
ZELCOM_API BOOL WINAPI ZelcomIsScratchBankDirty(DWORD bank);
/* BOOL results follow the Windows convention, nonzero for success, which is the reverse of the
   DWORD result codes, where ZELCOM_OK is 0. */
ZELCOM_API BOOL WINAPI ZelcomSyncSynthBankData(DWORD synth);
ZELCOM_API void WINAPI ZelcomUndoActionWasPerformed(DWORD synth);
ZELCOM_API void WINAPI ZelcomUndoActionWasPerformedOnScratchBank(DWORD bank);

/* Reset */
ZELCOM_API void WINAPI ZelcomResetSynth(DWORD synth);
ZELCOM_API void WINAPI ZelcomResetScratchBank(DWORD bank);

/* Audition */
ZELCOM_API BOOL WINAPI ZelcomSelectAuditionInput(DWORD device);
ZELCOM_API void WINAPI ZelcomSelectAuditionOutput(DWORD synth);
ZELCOM_API void WINAPI ZelcomEnableAudition(DWORD on);
ZELCOM_API void WINAPI ZelcomSetRechannelizeChannel(DWORD channel);

/* Synthesizer controls */
ZELCOM_API void WINAPI ZelcomSetSynthVolume(DWORD synth, DWORD volume);
ZELCOM_API DWORD WINAPI ZelcomGetSynthVolume(DWORD synth);
ZELCOM_API void WINAPI ZelcomSetTuning(DWORD synth, DWORD channel, LONG cents);
/* The tuning is signed and takes the whole return value, so 0 is a tuning like others and no error
   code can come with it. A value of -50 cents travels as 0xFFFFFFCE and must be kept in a LONG. */
ZELCOM_API LONG WINAPI ZelcomGetTuning(DWORD synth, DWORD channel);
ZELCOM_API void WINAPI ZelcomSendProgramChange(DWORD synth, DWORD channel, DWORD program);
ZELCOM_API void WINAPI ZelcomSetReverbLevel(DWORD synth, DWORD channel, DWORD level);
ZELCOM_API void WINAPI ZelcomSetChorusLevel(DWORD synth, DWORD channel, DWORD level);
ZELCOM_API void WINAPI ZelcomSetReverbPreset(DWORD synth, DWORD preset);
ZELCOM_API void WINAPI ZelcomSetChorusPreset(DWORD synth, DWORD preset);
ZELCOM_API DWORD WINAPI ZelcomGetReverbPreset(DWORD synth);
ZELCOM_API DWORD WINAPI ZelcomGetChorusPreset(DWORD synth);
ZELCOM_API void WINAPI ZelcomSetDaughterboardFXPreset(DWORD synth, DWORD preset);
ZELCOM_API void WINAPI ZelcomSetDaughterboardReverbLevel(DWORD synth, DWORD level);
ZELCOM_API void WINAPI ZelcomSetDaughterboardChorusLevel(DWORD synth, DWORD level);
ZELCOM_API void WINAPI ZelcomSetDaughterboardReverbPreset(DWORD synth, DWORD preset);
ZELCOM_API void WINAPI ZelcomSetDaughterboardChorusPreset(DWORD synth, DWORD preset);
ZELCOM_API DWORD WINAPI ZelcomGetDaughterboardReverbPreset(DWORD synth);
ZELCOM_API DWORD WINAPI ZelcomGetDaughterboardChorusPreset(DWORD synth);

/* Reports */
ZELCOM_API VersionInfo WINAPI ZelcomReportVersionInfo(DWORD synth);
/* Both amounts come back through pointers of the same type, so swapped arguments compile without a
   warning. The function is void and has no result code to tell the caller of a failure. */
ZELCOM_API void WINAPI ZelcomReportConfiguration(DWORD synth, DWORD* patchMemory,
                                                 DWORD* sampleMemory);
ZELCOM_API void WINAPI ZelcomReportFreeMemory(DWORD synth, DWORD* freePatch, DWORD* freeSample);

/* Samples */
ZELCOM_API BOOL WINAPI ZelcomIsSampleDownloadable(DWORD synth, const char* path, DWORD* reason);
/* The codes returned here are the ZELCOM_ ones and not the WavReason values of
   ZelcomIsSampleDownloadable, though the numbers overlap: 6 is WAV_UNREADABLE there but
   ZELCOM_ERR_NOT_EXTERNAL here. The reserved argument keeps its place because the eight arguments
   make up "@32". No element count goes with the two id pointers. */
ZELCOM_API DWORD WINAPI ZelcomLoadSampleFile(DWORD synth, const char* path, DWORD rootKey,
                                             DWORD reserved, DWORD loop, DWORD program,
                                             DWORD* sampleIds, DWORD* keymapIds);
/* There are two slots because a sample record describes a single channel (0 mono, 1 left, 2
   right), so a stereo file takes one sample id for each side. */
ZELCOM_API DWORD WINAPI ZelcomSendWAVToSampleSlot(DWORD synth, const char* path, DWORD rootKey,
                                                  DWORD loop, DWORD firstSlot, DWORD secondSlot);
ZELCOM_API DWORD WINAPI ZelcomSendWAVToSampleSlotInScratchBank(DWORD bank, const char* path,
                                                               DWORD rootKey, DWORD loop,
                                                               DWORD firstSlot, DWORD secondSlot);
ZELCOM_API DWORD WINAPI ZelcomGetListOfSamples(DWORD synth, DWORD id, DWORD reserved);
/* No size is passed. A block header keeps 16 name bytes with no place set aside for a terminator,
   so a full name and its zero need 17 bytes. */
ZELCOM_API void WINAPI ZelcomGetSampleName(DWORD synth, DWORD id, char* name);
ZELCOM_API BOOL WINAPI ZelcomIsSampleExternalInSynth(DWORD synth, DWORD id);
ZELCOM_API BOOL WINAPI ZelcomIsSampleExternalInScratchBank(DWORD bank, DWORD id);
/* The target is a WORD, so a caller who passes the address of a DWORD by a cast must clear its
   upper half first. */
ZELCOM_API BOOL WINAPI ZelcomIsSampleAnAliasInSynth(DWORD synth, DWORD id, WORD* target);
ZELCOM_API BOOL WINAPI ZelcomIsSampleAnAliasInScratchBank(DWORD bank, DWORD id, WORD* target);
/* Size is the capacity of the name buffer. A SampleRecord stores the zero-terminated name in Size
   - 16 bytes: for the 5 characters of "a.wav" its Size is 22 and the name needs 6 bytes. */
ZELCOM_API DWORD WINAPI ZelcomGetSampleFileNameInSynth(DWORD synth, DWORD id, char* name,
                                                       DWORD size);
ZELCOM_API DWORD WINAPI ZelcomGetSampleFileNameInScratchBank(DWORD bank, DWORD id, char* name,
                                                             DWORD size);
ZELCOM_API DWORD WINAPI ZelcomGetSampleRateOfSampleInSynth(DWORD synth, DWORD id);
ZELCOM_API DWORD WINAPI ZelcomGetSampleRateOfSampleInScratchBank(DWORD bank, DWORD id);
ZELCOM_API DWORD WINAPI ZelcomGetResolutionOfSampleInSynth(DWORD synth, DWORD id);
ZELCOM_API DWORD WINAPI ZelcomGetResolutionOfSampleInScratchBank(DWORD bank, DWORD id);
/* SampleRecord.OriginalSize is frames times bits per sample, so 1,000 frames at 16 bits are
   recorded as 16,000, while they take 2,000 bytes. Keep the two units apart when comparing with
   the record. */
ZELCOM_API DWORD WINAPI ZelcomGetOriginalSizeInBytesOfSampleInSynth(DWORD synth, DWORD id);
ZELCOM_API DWORD WINAPI ZelcomGetOriginalSizeInBytesOfSampleInScratchBank(DWORD bank, DWORD id);
ZELCOM_API DWORD WINAPI ZelcomGetSampleHdrUsageCountInSynthBank(DWORD synth, DWORD id);
ZELCOM_API DWORD WINAPI ZelcomGetSampleHdrUsageCountInScratchBank(DWORD bank, DWORD id);
ZELCOM_API DWORD WINAPI ZelcomGetSampleUsageCountInSynthBank(DWORD synth, DWORD id);
ZELCOM_API DWORD WINAPI ZelcomGetSampleUsageCountInScratchBank(DWORD bank, DWORD id);

/* Free slots */
ZELCOM_API DWORD WINAPI ZelcomFindUnusedKeymapSlotInSynthBank(DWORD synth, DWORD preferred,
                                                              DWORD* id);
/* The id comes back through a DWORD pointer although ids are 16 bits wide, so a WORD variable is
   too small to receive it. */
ZELCOM_API DWORD WINAPI ZelcomFindUnusedKeymapSlotInScratchBank(DWORD bank, DWORD preferred,
                                                                DWORD* id);
ZELCOM_API DWORD WINAPI ZelcomFindUnusedSampleSlotInSynthBank(DWORD synth, DWORD preferred,
                                                              DWORD* id);
ZELCOM_API DWORD WINAPI ZelcomFindUnusedSampleSlotInScratchBank(DWORD bank, DWORD preferred,
                                                                DWORD* id);

/* Objects in the synthesizer */
ZELCOM_API DWORD WINAPI ZelcomGetSizeOfProgramInSynth(DWORD synth, DWORD id);
ZELCOM_API DWORD WINAPI ZelcomGetSizeOfKeymapInSynth(DWORD synth, DWORD id);
ZELCOM_API DWORD WINAPI ZelcomGetSizeOfSampleHdrInSynth(DWORD synth, DWORD id);
/* The block pointer comes before the id, and no capacity is passed. The caller must ask for the
   size of the same object first and provide a buffer of at least that many bytes. */
ZELCOM_API DWORD WINAPI ZelcomGetProgramFromSynth(DWORD synth, BYTE* block, DWORD id);
ZELCOM_API DWORD WINAPI ZelcomGetKeymapFromSynth(DWORD synth, BYTE* block, DWORD id);
ZELCOM_API DWORD WINAPI ZelcomGetSampleHdrFromSynth(DWORD synth, BYTE* block, DWORD id);
/* The size is explicit here, so the buffer must really hold that many bytes. One SysEx frame
   carries a record of up to MAX_FRAME_RECORD bytes: 3,582 bytes pack to 4,094, and the 6 bytes
   around them fill the 4,100-byte buffer exactly. */
ZELCOM_API DWORD WINAPI ZelcomSetProgramInSynth(DWORD synth, const BYTE* block, DWORD id,
                                                DWORD size);
ZELCOM_API DWORD WINAPI ZelcomSetKeymapInSynth(DWORD synth, const BYTE* block, DWORD id,
                                               DWORD size);
ZELCOM_API DWORD WINAPI ZelcomSetSampleHdrInSynth(DWORD synth, const BYTE* block, DWORD id,
                                                  DWORD size);

/* Objects in a bank */
ZELCOM_API DWORD WINAPI ZelcomGetSizeOfProgramInSynthBank(DWORD synth, DWORD id);
ZELCOM_API DWORD WINAPI ZelcomGetSizeOfProgramInScratchBank(DWORD bank, DWORD id);
ZELCOM_API DWORD WINAPI ZelcomGetSizeOfKeymapInSynthBank(DWORD synth, DWORD id);
ZELCOM_API DWORD WINAPI ZelcomGetSizeOfKeymapInScratchBank(DWORD bank, DWORD id);
ZELCOM_API DWORD WINAPI ZelcomGetSizeOfSampleHdrInSynthBank(DWORD synth, DWORD id);
ZELCOM_API DWORD WINAPI ZelcomGetSizeOfSampleHdrInScratchBank(DWORD bank, DWORD id);
ZELCOM_API BOOL WINAPI ZelcomGetProgramInSynthBank(DWORD synth, BYTE* block, DWORD id);
/* Success is nonzero here, but 0 (ZELCOM_OK) in ZelcomGetProgramFromSynth, which takes the same
   arguments. Code that moves between the two must turn its test round. */
ZELCOM_API BOOL WINAPI ZelcomGetProgramInScratchBank(DWORD bank, BYTE* block, DWORD id);
ZELCOM_API BOOL WINAPI ZelcomGetKeymapInSynthBank(DWORD synth, BYTE* block, DWORD id);
ZELCOM_API BOOL WINAPI ZelcomGetKeymapInScratchBank(DWORD bank, BYTE* block, DWORD id);
ZELCOM_API BOOL WINAPI ZelcomGetSampleHdrInSynthBank(DWORD synth, BYTE* block, DWORD id);
ZELCOM_API BOOL WINAPI ZelcomGetSampleHdrInScratchBank(DWORD bank, BYTE* block, DWORD id);
/* Without a size argument, the block's own header has to tell its length: 22 header bytes plus
   Length. A keymap block with Length 2 is thus 24 bytes long, and a wrong Length misstates the
   size of the caller's memory. */
ZELCOM_API DWORD WINAPI ZelcomInsertProgramInSynthBank(DWORD synth, const BYTE* block, DWORD id);
ZELCOM_API DWORD WINAPI ZelcomInsertKeymapInSynthBank(DWORD synth, const BYTE* block, DWORD id);
ZELCOM_API DWORD WINAPI ZelcomInsertSampleHdrInSynthBank(DWORD synth, const BYTE* block, DWORD id);
ZELCOM_API DWORD WINAPI ZelcomInsertProgramInScratchBank(DWORD bank, const BYTE* block, DWORD id);
ZELCOM_API DWORD WINAPI ZelcomInsertKeymapInScratchBank(DWORD bank, const BYTE* block, DWORD id);
ZELCOM_API DWORD WINAPI ZelcomInsertSampleHdrInScratchBank(DWORD bank, const BYTE* block, DWORD id);
ZELCOM_API DWORD WINAPI ZelcomDeleteProgramInSynthBank(DWORD synth, DWORD id);
ZELCOM_API DWORD WINAPI ZelcomDeleteKeymapInSynthBank(DWORD synth, DWORD id);
ZELCOM_API DWORD WINAPI ZelcomDeleteProgramInScratchBank(DWORD bank, DWORD id);
ZELCOM_API DWORD WINAPI ZelcomDeleteKeymapInScratchBank(DWORD bank, DWORD id);
ZELCOM_API DWORD WINAPI ZelcomDeleteSampleHdrInSynthBank(DWORD synth, DWORD id);
ZELCOM_API DWORD WINAPI ZelcomDeleteSampleHdrInScratchBank(DWORD bank, DWORD id);
ZELCOM_API DWORD WINAPI ZelcomDeleteSampleInSynthBank(DWORD synth, DWORD id);
ZELCOM_API DWORD WINAPI ZelcomDeleteSampleInScratchBank(DWORD bank, DWORD id);
/* There is no id argument because the record carries both ids: AliasId is the sample that plays
   the data of TargetId. Type must be 5 and Flag 0. */
ZELCOM_API DWORD WINAPI ZelcomInsertAliasInSynthBank(DWORD synth, const AliasRecord* alias);
ZELCOM_API DWORD WINAPI ZelcomInsertAliasInScratchBank(DWORD bank, const AliasRecord* alias);

/* Name lists */
ZELCOM_API DWORD WINAPI ZelcomGetNumberOfProgramsInSynth(DWORD synth);
ZELCOM_API DWORD WINAPI ZelcomGetNumberOfKeymapsInSynth(DWORD synth);
ZELCOM_API DWORD WINAPI ZelcomGetNumberOfSamplesInSynth(DWORD synth);
ZELCOM_API DWORD WINAPI ZelcomGetNumberOfProgramsInScratchBank(DWORD bank);
ZELCOM_API DWORD WINAPI ZelcomGetNumberOfKeymapsInScratchBank(DWORD bank);
ZELCOM_API DWORD WINAPI ZelcomGetNumberOfSamplesInScratchBank(DWORD bank);
/* The list is an array of packed 18-byte elements with no capacity passed. Size it from the
   matching count function, so that 100 programs take 1,800 bytes, and let nothing be added to the
   bank between the two calls. The 16 name bytes are copied as they stand and may lack a
   terminator. */
ZELCOM_API DWORD WINAPI ZelcomGetProgramNamesAndIDsInSynth(DWORD synth, NameAndId* list);
ZELCOM_API DWORD WINAPI ZelcomGetKeymapNamesAndIDsInSynth(DWORD synth, NameAndId* list);
ZELCOM_API DWORD WINAPI ZelcomGetSampleNamesAndIDsInSynth(DWORD synth, NameAndId* list);
ZELCOM_API DWORD WINAPI ZelcomGetProgramNamesAndIDsInScratchBank(DWORD bank, NameAndId* list);
ZELCOM_API DWORD WINAPI ZelcomGetKeymapNamesAndIDsInScratchBank(DWORD bank, NameAndId* list);
ZELCOM_API DWORD WINAPI ZelcomGetSampleNamesAndIDsInScratchBank(DWORD bank, NameAndId* list);

/* Whole banks */
ZELCOM_API void WINAPI ZelcomGetAllDatabaseInfo(DWORD synth);
ZELCOM_API DWORD WINAPI ZelcomCopyEntireScratchBankToSynthBank(DWORD synth, DWORD bank);
/* The synth comes first in both copy functions, whichever side is the source, so the direction
   lies in the function's name alone. */
ZELCOM_API DWORD WINAPI ZelcomCopyEntireSynthBankToScratchBank(DWORD synth, DWORD bank);
ZELCOM_API DWORD WINAPI ZelcomTransferProgramFromScratchBankToSynth(DWORD synth, DWORD bank,
                                                                    DWORD target,
                                                                    const BYTE* program,
                                                                    DWORD size);
/* The target stands last here but third in ZelcomTransferProgramFromScratchBankToSynth. Both
   decorated names end in "@20", so a call through an untyped GetProcAddress pointer with the other
   order still balances the stack and passes the wrong values. */
ZELCOM_API DWORD WINAPI ZelcomTransferProgramFromSynthToScratchBank(DWORD synth, DWORD bank,
                                                                    const BYTE* program, DWORD size,
                                                                    DWORD target);

/* Bank files */
ZELCOM_API DWORD WINAPI ZelcomOpenZelvanorBankFileIntoScratchBank(DWORD bank, const char* path);
ZELCOM_API DWORD WINAPI ZelcomOpenZelvanorBankFileIntoSynthBank(DWORD synth, const char* path);
ZELCOM_API DWORD WINAPI ZelcomSaveScratchBankToZelvanorBankFile(DWORD bank, const char* path,
                                                                DWORD withSamples);
ZELCOM_API DWORD WINAPI ZelcomSaveSynthBankToZelvanorBankFile(DWORD synth, const char* path,
                                                              DWORD withSamples);
ZELCOM_API DWORD WINAPI ZelcomOpenKZDatabaseIntoSynthBank(DWORD synth, const char* path);
ZELCOM_API DWORD WINAPI ZelcomSaveSynthBankToKZDatabase(DWORD synth, const char* path);
ZELCOM_API DWORD WINAPI ZelcomOpenKZDatabaseIntoScratchBank(DWORD bank, const char* path);
ZELCOM_API DWORD WINAPI ZelcomSaveScratchBankToKZDatabase(DWORD bank, const char* path);

/* SysEx dump */
ZELCOM_API DWORD WINAPI ZelcomCreateSYXFileOfCurrentBank(DWORD synth, const char* path);
}
