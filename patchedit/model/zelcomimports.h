/*
 * The synth-bank API exports that the editor's model objects call, as zelcom32.dll exports
 * them (the bare names of the decorated _Zelcom...@n exports). Every argument is 32 bits
 * wide; result codes are in the low 16 bits.
 */
#pragma once
#include <windows.h>

#include "zelcom.h"

extern "C" {
/* No length is passed with a block, so a caller asks the matching size call first and allocates
   that many bytes before the Get call fills them. The WORD result limits one block to 65535 bytes. */
__declspec(dllimport) WORD WINAPI ZelcomGetSizeOfProgramInSynthBank(DWORD synth, DWORD id);
__declspec(dllimport) WORD WINAPI ZelcomGetSizeOfProgramInScratchBank(DWORD bank, DWORD id);
__declspec(dllimport) BOOL WINAPI ZelcomGetProgramInSynthBank(DWORD synth, LPVOID block, DWORD id);
__declspec(dllimport) BOOL WINAPI ZelcomGetProgramInScratchBank(DWORD bank, LPVOID block, DWORD id);
/* The insert calls take no length either, so the size has to come from the block itself, such as
   the Length field in the header of a sample header block. */
__declspec(dllimport) DWORD WINAPI
    ZelcomInsertProgramInSynthBank(DWORD synth, LPVOID block, DWORD id);
__declspec(dllimport) DWORD WINAPI
    ZelcomInsertProgramInScratchBank(DWORD bank, LPVOID block, DWORD id);
/* The Bank page passes the channel counted from 0, so the channel shown as 10 goes out as 9. */
__declspec(dllimport) void WINAPI
    ZelcomSendProgramChange(DWORD synth, DWORD channel, DWORD program);

__declspec(dllimport) WORD WINAPI ZelcomGetSizeOfKeymapInSynthBank(DWORD synth, DWORD id);
__declspec(dllimport) WORD WINAPI ZelcomGetSizeOfKeymapInScratchBank(DWORD bank, DWORD id);
__declspec(dllimport) BOOL WINAPI ZelcomGetKeymapInSynthBank(DWORD synth, LPVOID block, DWORD id);
__declspec(dllimport) BOOL WINAPI ZelcomGetKeymapInScratchBank(DWORD bank, LPVOID block, DWORD id);
__declspec(dllimport) DWORD WINAPI
    ZelcomInsertKeymapInSynthBank(DWORD synth, LPVOID block, DWORD id);
__declspec(dllimport) DWORD WINAPI
    ZelcomInsertKeymapInScratchBank(DWORD bank, LPVOID block, DWORD id);
__declspec(dllimport) DWORD WINAPI ZelcomDeleteKeymapInSynthBank(DWORD synth, DWORD id);
__declspec(dllimport) DWORD WINAPI ZelcomDeleteKeymapInScratchBank(DWORD bank, DWORD id);
/* The slot comes back through the pointer, while the return value is the result code. */
__declspec(dllimport) DWORD WINAPI
    ZelcomFindUnusedKeymapSlotInSynthBank(DWORD synth, DWORD preferred, LPDWORD id);
__declspec(dllimport) DWORD WINAPI
    ZelcomFindUnusedKeymapSlotInScratchBank(DWORD bank, DWORD preferred, LPDWORD id);

__declspec(dllimport) WORD WINAPI ZelcomGetSizeOfSampleHdrInSynthBank(DWORD synth, DWORD id);
__declspec(dllimport) WORD WINAPI ZelcomGetSizeOfSampleHdrInScratchBank(DWORD bank, DWORD id);
__declspec(dllimport) BOOL WINAPI
    ZelcomGetSampleHdrInSynthBank(DWORD synth, LPVOID block, DWORD id);
__declspec(dllimport) BOOL WINAPI
    ZelcomGetSampleHdrInScratchBank(DWORD bank, LPVOID block, DWORD id);
__declspec(dllimport) DWORD WINAPI
    ZelcomInsertSampleHdrInSynthBank(DWORD synth, LPVOID block, DWORD id);
__declspec(dllimport) DWORD WINAPI
    ZelcomInsertSampleHdrInScratchBank(DWORD bank, LPVOID block, DWORD id);
/* Creating a sample header gives up when the slot found is 0xFFFF. */
__declspec(dllimport) DWORD WINAPI
    ZelcomFindUnusedSampleSlotInSynthBank(DWORD synth, DWORD preferred, LPDWORD id);
__declspec(dllimport) DWORD WINAPI
    ZelcomFindUnusedSampleSlotInScratchBank(DWORD bank, DWORD preferred, LPDWORD id);
/* A rate of 0 stands for an unknown one, and callers have to handle it apart: a new envelope
   segment gets a count of 22050 at 44100, but a fixed 500 at rate 0. */
__declspec(dllimport) DWORD WINAPI ZelcomGetSampleRateOfSampleInSynth(DWORD synth, DWORD id);
__declspec(dllimport) DWORD WINAPI ZelcomGetSampleRateOfSampleInScratchBank(DWORD bank, DWORD id);
__declspec(dllimport) DWORD WINAPI ZelcomGetResolutionOfSampleInSynth(DWORD synth, DWORD id);
__declspec(dllimport) DWORD WINAPI ZelcomGetResolutionOfSampleInScratchBank(DWORD bank, DWORD id);
/* Unlike the block calls, the text calls are told the size of the buffer. */
__declspec(dllimport) DWORD WINAPI
    ZelcomGetSampleFileNameInSynth(DWORD synth, DWORD id, LPSTR text, DWORD size);
__declspec(dllimport) DWORD WINAPI
    ZelcomGetSampleFileNameInScratchBank(DWORD bank, DWORD id, LPSTR text, DWORD size);
/* The target is a WORD, while the slot searches write a DWORD, so the variables passed must not be
   swapped between them. */
__declspec(dllimport) BOOL WINAPI
    ZelcomIsSampleAnAliasInSynth(DWORD synth, DWORD id, LPWORD target);
__declspec(dllimport) BOOL WINAPI
    ZelcomIsSampleAnAliasInScratchBank(DWORD bank, DWORD id, LPWORD target);
__declspec(dllimport) BOOL WINAPI ZelcomIsSampleExternalInSynth(DWORD synth, DWORD id);
__declspec(dllimport) BOOL WINAPI ZelcomIsSampleExternalInScratchBank(DWORD bank, DWORD id);
}
