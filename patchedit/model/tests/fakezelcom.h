// A recording stand-in for the synth-bank API's exports that the model objects call: two banks
// (the synthesizer's and one scratch bank) of blocks by id, a log of every write and program
// change, and settable answers. Included by exactly one source file of a test program.
#pragma once
#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "zelcom32.h"

namespace fake {

// Answers the bank calls of the model objects from maps in memory. The exported functions choose a
// map of the one Api object and hand the work to SizeOf, Fetch or Insert; they ignore the
// synthesizer and scratch bank numbers, so there is one bank of each kind. Inserts, keymap
// deletions and program changes are appended to the call log in the order they arrive, while reads
// leave no trace. A test assigns a fresh Api to start empty, sets the answers it needs, and
// afterwards inspects the maps and the log.
struct Call {
    std::string what;  // "program", "keymap", "sample header", "program change", "delete keymap"
    bool scratch;
    DWORD id;
    DWORD channel;
};

struct Bank {
    // An id without an entry is an empty slot, for which SizeOf gives 0 and Fetch gives FALSE.
    std::map<DWORD, std::vector<BYTE>> programs, keymaps, headers;
};

struct Api {
    Bank synth, scratch;
    std::vector<Call> calls;
    // Any value but 0 makes every insert into the synthesizer fail until it is reset, whichever
    // kind of object is written. Scratch inserts ignore it.
    DWORD insertResult = 0;        // what an insert into the synthesizer answers
    // Shared by keymaps and sample headers in both banks. The slot is not marked as used, so
    // repeated searches give the same number.
    DWORD freeSlot = 0xFFFF;       // the find-free answer
    std::map<DWORD, DWORD> rates;  // sample rates by id
};

inline Api& api() {
    // A static inside an inline function is one object for the whole program. It is handed out by
    // reference, so assigning to api() resets the state for the code under test as well.
    static Api a;
    return a;
}

inline std::vector<BYTE> Copy(const BYTE* b) {
    // Bytes 4 and 5 hold the length, low byte first, without the 22 header bytes: a length of 2
    // gives a 24-byte copy. The block must really be that long, as nothing else tells its size.
    WORD length = static_cast<WORD>(b[4] | b[5] << 8);
    return std::vector<BYTE>(b, b + 22 + length);
}

inline DWORD SizeOf(std::map<DWORD, std::vector<BYTE>>& m, DWORD id) {
    auto it = m.find(id);
    return it == m.end() ? 0 : static_cast<DWORD>(it->second.size());
}

inline BOOL Fetch(std::map<DWORD, std::vector<BYTE>>& m, BYTE* block, DWORD id) {
    auto it = m.find(id);
    if (it == m.end() || !block) return FALSE;
    // The whole stored block is copied with no capacity to check against, so the caller has to
    // size its buffer with the matching size call first.
    memcpy(block, it->second.data(), it->second.size());
    return TRUE;
}

inline DWORD Insert(std::map<DWORD, std::vector<BYTE>>& m, const char* what, bool scratch,
                    const BYTE* block, DWORD id) {
    // Logged before the refusal is decided, so a failed insert shows in the log while the bank
    // keeps its old block.
    api().calls.push_back({what, scratch, id, 0});
    if (!scratch && api().insertResult != 0) return api().insertResult;
    m[id] = Copy(block);
    return 0;
}

}  // namespace fake

extern "C" {
// These exports are not inline, unlike the helpers above, so a second source file including this
// header would define them twice at link time.
DWORD WINAPI ZelcomGetSizeOfProgramInSynthBank(DWORD, DWORD id) {
    return fake::SizeOf(fake::api().synth.programs, id);
}
DWORD WINAPI ZelcomGetSizeOfProgramInScratchBank(DWORD, DWORD id) {
    return fake::SizeOf(fake::api().scratch.programs, id);
}
BOOL WINAPI ZelcomGetProgramInSynthBank(DWORD, BYTE* block, DWORD id) {
    return fake::Fetch(fake::api().synth.programs, block, id);
}
BOOL WINAPI ZelcomGetProgramInScratchBank(DWORD, BYTE* block, DWORD id) {
    return fake::Fetch(fake::api().scratch.programs, block, id);
}
DWORD WINAPI ZelcomInsertProgramInSynthBank(DWORD, const BYTE* block, DWORD id) {
    return fake::Insert(fake::api().synth.programs, "program", false, block, id);
}
DWORD WINAPI ZelcomInsertProgramInScratchBank(DWORD, const BYTE* block, DWORD id) {
    return fake::Insert(fake::api().scratch.programs, "program", true, block, id);
}
void WINAPI ZelcomSendProgramChange(DWORD, DWORD channel, DWORD program) {
    // The program number goes into the id field. The channel field has a meaning only for this
    // kind of call; the others log 0 there.
    fake::api().calls.push_back({"program change", false, program, channel});
}
DWORD WINAPI ZelcomGetSizeOfKeymapInSynthBank(DWORD, DWORD id) {
    return fake::SizeOf(fake::api().synth.keymaps, id);
}
DWORD WINAPI ZelcomGetSizeOfKeymapInScratchBank(DWORD, DWORD id) {
    return fake::SizeOf(fake::api().scratch.keymaps, id);
}
BOOL WINAPI ZelcomGetKeymapInSynthBank(DWORD, BYTE* block, DWORD id) {
    return fake::Fetch(fake::api().synth.keymaps, block, id);
}
BOOL WINAPI ZelcomGetKeymapInScratchBank(DWORD, BYTE* block, DWORD id) {
    return fake::Fetch(fake::api().scratch.keymaps, block, id);
}
DWORD WINAPI ZelcomInsertKeymapInSynthBank(DWORD, const BYTE* block, DWORD id) {
    return fake::Insert(fake::api().synth.keymaps, "keymap", false, block, id);
}
DWORD WINAPI ZelcomInsertKeymapInScratchBank(DWORD, const BYTE* block, DWORD id) {
    return fake::Insert(fake::api().scratch.keymaps, "keymap", true, block, id);
}
DWORD WINAPI ZelcomDeleteKeymapInSynthBank(DWORD, DWORD id) {
    // Logged even when the slot is empty, and the answer is 0 either way.
    fake::api().calls.push_back({"delete keymap", false, id, 0});
    fake::api().synth.keymaps.erase(id);
    return 0;
}
DWORD WINAPI ZelcomDeleteKeymapInScratchBank(DWORD, DWORD id) {
    fake::api().calls.push_back({"delete keymap", true, id, 0});
    fake::api().scratch.keymaps.erase(id);
    return 0;
}
DWORD WINAPI ZelcomFindUnusedKeymapSlotInSynthBank(DWORD, DWORD, DWORD* id) {
    *id = fake::api().freeSlot;
    // The search itself succeeds even when it hands out 0xFFFF, so a caller must judge by the
    // number and not by the return value.
    return 0;
}
DWORD WINAPI ZelcomFindUnusedKeymapSlotInScratchBank(DWORD, DWORD, DWORD* id) {
    *id = fake::api().freeSlot;
    return 0;
}
DWORD WINAPI ZelcomGetSizeOfSampleHdrInSynthBank(DWORD, DWORD id) {
    return fake::SizeOf(fake::api().synth.headers, id);
}
DWORD WINAPI ZelcomGetSizeOfSampleHdrInScratchBank(DWORD, DWORD id) {
    return fake::SizeOf(fake::api().scratch.headers, id);
}
BOOL WINAPI ZelcomGetSampleHdrInSynthBank(DWORD, BYTE* block, DWORD id) {
    return fake::Fetch(fake::api().synth.headers, block, id);
}
BOOL WINAPI ZelcomGetSampleHdrInScratchBank(DWORD, BYTE* block, DWORD id) {
    return fake::Fetch(fake::api().scratch.headers, block, id);
}
DWORD WINAPI ZelcomInsertSampleHdrInSynthBank(DWORD, const BYTE* block, DWORD id) {
    return fake::Insert(fake::api().synth.headers, "sample header", false, block, id);
}
DWORD WINAPI ZelcomInsertSampleHdrInScratchBank(DWORD, const BYTE* block, DWORD id) {
    return fake::Insert(fake::api().scratch.headers, "sample header", true, block, id);
}
DWORD WINAPI ZelcomFindUnusedSampleSlotInSynthBank(DWORD, DWORD, DWORD* id) {
    *id = fake::api().freeSlot;
    return 0;
}
DWORD WINAPI ZelcomFindUnusedSampleSlotInScratchBank(DWORD, DWORD, DWORD* id) {
    *id = fake::api().freeSlot;
    return 0;
}
DWORD WINAPI ZelcomGetSampleRateOfSampleInSynth(DWORD, DWORD id) {
    // An id without a rate yields 0, and the lookup adds that entry to the map.
    return fake::api().rates[id];
}
DWORD WINAPI ZelcomGetSampleRateOfSampleInScratchBank(DWORD, DWORD id) {
    return fake::api().rates[id];
}
DWORD WINAPI ZelcomGetResolutionOfSampleInSynth(DWORD, DWORD) {
    return 16;
}
DWORD WINAPI ZelcomGetResolutionOfSampleInScratchBank(DWORD, DWORD) {
    return 16;
}
DWORD WINAPI ZelcomGetSampleFileNameInSynth(DWORD, DWORD, char*, DWORD) {
    // The name buffer is left untouched, so only the return code may be used.
    return ZELCOM_ERR_NOT_EXTERNAL;
}
DWORD WINAPI ZelcomGetSampleFileNameInScratchBank(DWORD, DWORD, char*, DWORD) {
    return ZELCOM_ERR_NOT_EXTERNAL;
}
BOOL WINAPI ZelcomIsSampleAnAliasInSynth(DWORD, DWORD, WORD*) {
    // The target word is not written.
    return FALSE;
}
BOOL WINAPI ZelcomIsSampleAnAliasInScratchBank(DWORD, DWORD, WORD*) {
    return FALSE;
}
BOOL WINAPI ZelcomIsSampleExternalInSynth(DWORD, DWORD) {
    return FALSE;
}
BOOL WINAPI ZelcomIsSampleExternalInScratchBank(DWORD, DWORD) {
    return FALSE;
}
}
