/*
 * The exports that work on the banks: sample information, free slots, objects in the
 * synthesizer and in the banks, name lists and whole-bank copies. Ids outside their kind's
 * range count as empty slots; blocks passed in are checked against their own length field
 * before a byte of them is copied or sent.
 * Each export runs with the library's module state, so that the framework answers with the
 * library's resources, profile and application object.
 */
#include <zelcom32.h>

#include <cstring>
#include <new>

#include "bank.h"
#include "frame.h"
#include "synthdev.h"

namespace {

// Block fields are stored low byte first. Reading them bytewise lets callers pass blocks at any
// address.
WORD GetWord(const BYTE* p) {
    return (WORD)(p[0] | p[1] << 8);
}

void PutWord(BYTE* p, WORD v) {
    p[0] = (BYTE)v;
    p[1] = (BYTE)(v >> 8);
}

// The bank is a member of the device, so the pointer is borrowed and callers must not delete it.
// Each caller turns NULL into its own answer: an error code, FALSE or 0.
CZelBank* SynthBank(DWORD index) {
    SynthDevice* synth = ZelcomSynth(index);
    return synth ? &synth->bank : NULL;
}

// Programs and keymaps have fixed ranges, while sample headers follow g_sampleSlotLimit, which is
// a variable. An unknown type is out of range for every id, so the switches that run after this
// check can treat their default branch as the sample header.
BOOL InRange(BYTE type, WORD id) {
    switch (type) {
        case OBJECT_PROGRAM:
        case OBJECT_KEYMAP:
            return id < 512;
        case OBJECT_SAMPLE_HDR:
            return id < g_sampleSlotLimit;
        default:
            return FALSE;
    }
}

// Samples and their headers share one id range, so this is the same limit that InRange applies to
// OBJECT_SAMPLE_HDR.
BOOL SampleInRange(WORD id) {
    return id < g_sampleSlotLimit;
}

// The same code answers for an empty slot and for an id outside the range, so a client cannot tell
// the two apart.
WORD MissingCode(BYTE type) {
    switch (type) {
        case OBJECT_PROGRAM:
            return ZELCOM_ERR_NO_PROGRAM;
        case OBJECT_KEYMAP:
            return ZELCOM_ERR_NO_KEYMAP;
        default:
            return ZELCOM_ERR_NO_SAMPLE_HDR;
    }
}

/* A block handed in: not null, of the kind, at least a header. 0 or 135. */
WORD CheckBlock(const BYTE* block, BYTE type) {
    // Only the first byte is read here, because the function is not told how large the buffer is.
    // Callers go on to check the length field themselves, each against its own limit.
    return block && block[0] == type ? ZELCOM_OK : ZELCOM_ERR_NULL_BUFFER;
}

// SetDirty takes the new total, not a step, hence the + 1. Changes to a scratch bank go past this
// function and raise the bank's own dirtyCount.
void MarkEdit(SynthDevice* synth) {
    synth->SetDirty(synth->dirtyCount + 1, DIRTY_EDIT);
}

/* ---- sample information, either side ---- */

BOOL IsExternal(const CZelBank* bank, DWORD id) {
    // Ids arrive as DWORD but only their low 16 bits count, in the range check and in the lookup
    // alike: 0x10005 is treated as 5. The other helpers that take a DWORD id narrow it in the same
    // way.
    return bank && SampleInRange((WORD)id) && bank->IsExternal((WORD)id);
}

// The result goes through a local so that the caller's target, which may be NULL, is written only
// when the answer is TRUE.
BOOL IsAlias(const CZelBank* bank, DWORD id, WORD* target) {
    WORD t;
    if (!bank || !SampleInRange((WORD)id) || !bank->ResolveAlias((WORD)id, &t)) return FALSE;
    if (target) *target = t;
    return TRUE;
}

// One body serves both kinds of bank. The caller passes the code to return when its index gave no
// bank, so a bad index is reported before a bad buffer.
DWORD FileName(const CZelBank* bank, WORD badIndex, DWORD id, char* name, DWORD size) {
    if (!bank) return badIndex;
    if (!name || size == 0) return ZELCOM_ERR_NULL_BUFFER;
    const SampleRecord* record = SampleInRange((WORD)id) ? bank->Record((WORD)id) : NULL;
    if (!record) return ZELCOM_ERR_NOT_EXTERNAL;
    // The record's Size limits the search: 16 bytes come before the name, so a name without a
    // closing zero stops at the end of the record.
    DWORD n = (DWORD)strnlen(record->FileName, record->Size - 16);
    // A name that is too long is cut and still returns ZELCOM_OK. With size 8, a name of 12
    // characters gives 7 characters and the zero; with size 1 the result is an empty string.
    if (n > size - 1) n = size - 1;
    std::memcpy(name, record->FileName, n);
    name[n] = 0;
    return ZELCOM_OK;
}

enum class SampleInfo { Rate, Resolution, OriginalSize };

// 0 stands for every kind of failure: no bank, an id out of range, an external sample without a
// record, or a RAM slot that has no record.
DWORD SampleValue(const CZelBank* bank, DWORD id, SampleInfo what) {
    if (!bank || !SampleInRange((WORD)id)) return 0;
    // An alias answers with the values of its target. The resolved id is checked again because it
    // can differ from the id that passed the first check.
    WORD resolved = bank->Resolved((WORD)id);
    if (!SampleInRange(resolved)) return 0;
    if (bank->IsExternal(resolved)) {
        const SampleRecord* r = bank->Record(resolved);
        if (!r) return 0;
        return what == SampleInfo::Rate         ? r->Rate
               : what == SampleInfo::Resolution ? r->Resolution
                                                : r->OriginalSize;
    }
    // From here the sample is not external, so only ROM ids have known values. They come from the
    // ROM lookups instead of the bank, and the resolution of each is given as 8.
    if (resolved >= BANK_ROM_SAMPLES) return 0;
    return what == SampleInfo::Rate         ? RomSampleRate(resolved)
           : what == SampleInfo::Resolution ? 8
                                            : RomSampleSize(resolved);
}

// 0 can mean unused, out of range or no bank, so the count alone does not prove that the header
// exists.
DWORD HdrUsage(const CZelBank* bank, DWORD id) {
    return bank && SampleInRange((WORD)id) ? bank->SampleHdrUsageCount((WORD)id) : 0;
}

DWORD SampleUsage(const CZelBank* bank, DWORD id) {
    return bank && SampleInRange((WORD)id) ? bank->SampleUsageCount((WORD)id) : 0;
}

// ZELCOM_OK says only that the search ran. Its answer is stored in *id as it comes, without a
// check here that a free slot was found.
DWORD FreeSlot(const CZelBank* bank, WORD badIndex, BOOL keymap, DWORD preferred, DWORD* id) {
    if (!bank) return badIndex;
    if (!id) return ZELCOM_ERR_NULL_BUFFER;
    *id = keymap ? bank->FindFreeKeymapSlot((WORD)preferred)
                 : bank->FindFreeSampleSlot((WORD)preferred);
    return ZELCOM_OK;
}

/* ---- objects in the synthesizer ---- */

DWORD GetFromSynth(DWORD index, BYTE type, BYTE* block, DWORD id) {
    // The object is copied from the bank kept in memory, and this function sends no request to the
    // device. It gets no buffer size, so the caller must provide as many bytes as the matching
    // size export reports.
    CZelBank* bank = SynthBank(index);
    if (!bank) return ZELCOM_ERR_BAD_SYNTH;
    if (!block) return ZELCOM_ERR_NULL_BUFFER;
    const BYTE* mine = InRange(type, (WORD)id) ? bank->Object(type, (WORD)id) : NULL;
    if (!mine) return MissingCode(type);
    std::memcpy(block, mine, bank->ObjectSize(type, (WORD)id));
    return ZELCOM_OK;
}

/* Writes the block into the synthesizer unless it already holds it there, with room checked
   first, and keeps the synth bank in step: the object is there after success and gone after
   a failed write. */
DWORD SetInSynth(DWORD index, BYTE type, const BYTE* block, DWORD id, DWORD size) {
    SynthDevice* synth = ZelcomSynth(index);
    if (!synth) return ZELCOM_ERR_BAD_SYNTH;
    // The order matters: CheckBlock rules out NULL before byte 0 is read, and the size test keeps
    // GetWord away from bytes 4 and 5 of a shorter buffer. The stated size must match exactly, so
    // a length field of 260 needs size 282.
    if (CheckBlock(block, type) != ZELCOM_OK || size < BLOCK_HEADER_SIZE ||
        size != (DWORD)GetWord(block + 4) + BLOCK_HEADER_SIZE)
        return ZELCOM_ERR_NULL_BUFFER;
    if (size > MAX_FRAME_RECORD) return ZELCOM_ERR_SEND;
    if (!InRange(type, (WORD)id)) return MissingCode(type);
    // This comes before the memory request and the delete, so setting an unchanged object writes
    // nothing and does not mark an edit.
    if (synth->SynthHolds(block, size, (WORD)id)) return ZELCOM_OK;
    // Starting at 0 means that a request which leaves the value unset ends as lack of patch RAM,
    // not as a write into unknown room.
    DWORD freePatch = 0;
    synth->RequestFreeMemory(&freePatch, NULL);
    // A block exactly as large as the free memory is refused too. The room that the object being
    // replaced takes up is not added to the free amount.
    if (freePatch <= size) return ZELCOM_ERR_PATCH_RAM;
    CZelBank& bank = synth->bank;
    switch (type) {
        case OBJECT_PROGRAM:
            bank.DeleteProgram((WORD)id);
            break;
        case OBJECT_KEYMAP:
            bank.DeleteKeymap((WORD)id);
            break;
        default:
            // The second argument is FALSE here, where a new header is about to take the slot, and
            // TRUE in DeleteSampleHdr, where the header goes for good.
            bank.DeleteSampleHdr((WORD)id, FALSE);
            break;
    }
    // WriteObject is not given the id, while the bank calls around it use the parameter. The
    // caller must therefore pass a block whose header, bytes 2 and 3, carries the same id.
    if (!synth->WriteObject(block, size)) return ZELCOM_ERR_SEND;
    switch (type) {
        case OBJECT_PROGRAM:
            bank.ReplaceProgram((WORD)id, block);
            break;
        case OBJECT_KEYMAP:
            bank.ReplaceKeymap((WORD)id, block);
            break;
        default:
            bank.ReplaceSampleHdr((WORD)id, block);
            break;
    }
    MarkEdit(synth);
    return ZELCOM_OK;
}

/* ---- objects in a bank ---- */

DWORD SizeIn(const CZelBank* bank, BYTE type, DWORD id) {
    return bank && InRange(type, (WORD)id) ? bank->ObjectSize(type, (WORD)id) : 0;
}

// The same copy as in GetFromSynth, but with a plain yes or no for an answer. On FALSE the
// caller's buffer is left as it was.
BOOL GetIn(const CZelBank* bank, BYTE type, BYTE* block, DWORD id) {
    if (!bank || !block || !InRange(type, (WORD)id)) return FALSE;
    const BYTE* mine = bank->Object(type, (WORD)id);
    if (!mine) return FALSE;
    std::memcpy(block, mine, bank->ObjectSize(type, (WORD)id));
    return TRUE;
}

// The default branch takes everything that is neither a program nor a keymap, so callers must have
// passed the type through InRange first.
void Store(CZelBank* bank, BYTE type, WORD id, const BYTE* block) {
    switch (type) {
        case OBJECT_PROGRAM:
            bank->ReplaceProgram(id, block);
            break;
        case OBJECT_KEYMAP:
            bank->ReplaceKeymap(id, block);
            break;
        default:
            bank->ReplaceSampleHdr(id, block);
            break;
    }
}

// Unlike SetInSynth, this takes no size and relies on the length field, so the buffer must really
// hold length + 22 bytes. It also skips the SynthHolds shortcut, so an identical object is sent
// again.
DWORD InsertInSynthBank(DWORD index, BYTE type, const BYTE* block, DWORD id) {
    SynthDevice* synth = ZelcomSynth(index);
    if (!synth) return ZELCOM_ERR_BAD_SYNTH;
    if (CheckBlock(block, type) != ZELCOM_OK) return ZELCOM_ERR_NULL_BUFFER;
    DWORD size = (DWORD)GetWord(block + 4) + BLOCK_HEADER_SIZE;
    if (size > MAX_FRAME_RECORD) return ZELCOM_ERR_SEND;
    if (!InRange(type, (WORD)id)) return MissingCode(type);
    // The flag is taken only after the arguments have passed, and the object's scope releases it
    // on every return below. While it is held, QuietSynthBank hides the bank from counts and
    // lists.
    ZelcomBusy busy(TRUE);
    DWORD freePatch = 0;
    synth->RequestFreeMemory(&freePatch, NULL);
    if (freePatch <= size) return ZELCOM_ERR_PATCH_RAM;
    DWORD result = ZELCOM_ERR_SEND;
    if (synth->WriteObject(block, size)) {
        // The bank changes only after a successful write. When sending fails, this function leaves
        // the bank's previous object in place, whereas SetInSynth has already deleted it by then.
        Store(&synth->bank, type, (WORD)id, block);
        result = ZELCOM_OK;
    }
    // This runs after a failed write as well as a good one; only the refusal for lack of room
    // returns before it.
    MarkEdit(synth);
    return result;
}

DWORD InsertInScratchBank(DWORD index, BYTE type, const BYTE* block, DWORD id) {
    CZelBank* bank = ZelcomScratchBank(index);
    if (!bank) return ZELCOM_ERR_BAD_BANK;
    // No frame is sent for a scratch bank, so MAX_FRAME_RECORD does not apply. The limit is that
    // the whole size fits 16 bits: a length field of 65,513 gives 65,535 and passes, one more is
    // refused.
    if (CheckBlock(block, type) != ZELCOM_OK ||
        (DWORD)GetWord(block + 4) + BLOCK_HEADER_SIZE > 0xFFFF)
        return ZELCOM_ERR_NULL_BUFFER;
    if (!InRange(type, (WORD)id)) return MissingCode(type);
    Store(bank, type, (WORD)id, block);
    ++bank->dirtyCount;
    return ZELCOM_OK;
}

/* Deleting a sample: the alias's target when the id is one; its record goes, and on the
   synthesizer its data. */
void DeleteSample(CZelBank* bank, SynthDevice* synth, WORD id) {
    // The alias is resolved once and the bank and the device both get the result. If 700 is an
    // alias of 650, deleting sample 700 removes the record of 650.
    WORD resolved = bank->Resolved(id);
    bank->DeleteSampleRecord(resolved);
    if (synth) {
        synth->SendDeleteSample(resolved);
        MarkEdit(synth);
    } else {
        ++bank->dirtyCount;
    }
}

/* A sample header goes only when no keymap names it, and only when it is an alias, plays a
   WAV file's sample, or lies in a RAM slot without either: a header made for a download that
   never arrived has no sample behind it and would otherwise hold its slot for good. ROM headers
   stay. An external sample that nothing plays goes first. */
DWORD DeleteSampleHdr(CZelBank* bank, SynthDevice* synth, DWORD id) {
    WORD w = (WORD)id;
    if (!SampleInRange(w)) return ZELCOM_OK;
    // This must be read before DeleteSample, which removes the record that makes the sample
    // external. Asked afterwards, a header in the ROM range could look like a ROM header and would
    // stay.
    BOOL external = bank->IsExternal(w);
    if (external && bank->SampleUsageCount(w) == 0) DeleteSample(bank, synth, w);
    // A header that is still named is kept and the call returns ZELCOM_OK all the same. The
    // external sample may already have been deleted by the line above.
    if (bank->SampleHdrUsageCount(w) != 0) return ZELCOM_OK;
    WORD target;
    BOOL alias = bank->ResolveAlias(w, &target);
    // Below BANK_ROM_SAMPLES a header needs one of the two flags to go; from that id on it goes
    // without either.
    if (!external && !alias && w < BANK_ROM_SAMPLES) return ZELCOM_OK;
    if (synth) {
        // The alias and the header are separate objects on the device, so an alias takes two
        // messages, while a plain header takes only the second.
        if (alias) synth->SendDeleteAlias(w);
        synth->SendDeleteSampleHdr(w);
    }
    bank->DeleteSampleHdr(w, TRUE);
    // Reached only when the header has really been removed. The earlier returns leave the dirty
    // count alone, apart from what DeleteSample added.
    if (synth)
        MarkEdit(synth);
    else
        ++bank->dirtyCount;
    return ZELCOM_OK;
}

// Only the ranges and the self-reference are checked. Whether the target holds a sample is not
// looked at, so an alias may be inserted before its target.
DWORD CheckAlias(const AliasRecord* alias) {
    if (!alias || !SampleInRange(alias->AliasId) || !SampleInRange(alias->TargetId) ||
        alias->AliasId == alias->TargetId)
        return ZELCOM_ERR_NULL_BUFFER;
    return ZELCOM_OK;
}

/* The synth bank's counts and lists answer 0 while a call holds the busy flag (a whole-bank
   read that pumps messages), so nobody walks a half-read bank. */
const CZelBank* QuietSynthBank(DWORD index) {
    // NULL is returned for a busy library and for a bad index alike, and callers turn both into 0.
    // Scratch banks do not pass through here and stay readable during a call.
    return g_busy ? NULL : SynthBank(index);
}

// The list comes without a capacity, so the array must have room for every entry that the bank
// writes.
DWORD List(const CZelBank* bank, BYTE type, NameAndId* list) {
    if (!bank || !list) return 0;
    switch (type) {
        case OBJECT_PROGRAM:
            return bank->ListProgramNames(list);
        case OBJECT_KEYMAP:
            return bank->ListKeymapNames(list);
        default:
            return bank->ListSampleNames(list);
    }
}

}  // namespace

extern "C" {

/* ---- samples ---- */

DWORD WINAPI ZelcomGetListOfSamples(DWORD index, DWORD id, DWORD) {
    // The guard has to come first, because it covers only the statements after it; it restores the
    // caller's module state on return. The id is a program id, hence the 512. The answer is 0 in
    // every case, and the third parameter has no name because it is not used.
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    SynthDevice* synth = ZelcomSynth(index);
    if (synth && (WORD)id < 512) synth->ReadProgramLayerHead((WORD)id);
    return 0;
}

// The name is asked from the device itself, not taken from the bank. There is no return value: on
// a bad index, a bad id or a failed read the buffer stays untouched, so a caller can preset it to
// notice this.
void WINAPI ZelcomGetSampleName(DWORD index, DWORD id, char* name) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    SynthDevice* synth = ZelcomSynth(index);
    if (!synth || !name || !SampleInRange((WORD)id)) return;
    // The buffer is both request and answer: the type and the id go in, and the name is read from
    // it afterwards. For id 300 bytes 2 and 3 are 0x2C and 0x01.
    BYTE header[BLOCK_HEADER_SIZE] = {OBJECT_SAMPLE_HDR, 0, (BYTE)id, (BYTE)(id >> 8)};
    WORD r = synth->ReadHeader(header);
    if (r == SYNTH_NO_OBJECT || r == SYNTH_FAILED) return;
    size_t n = strnlen((const char*)header + 6, 16);
    std::memcpy(name, header + 6, n);
    // A name that fills all 16 bytes gets no closing zero, so a 16-byte buffer is enough but is
    // not always a C string. Shorter names are terminated.
    if (n < 16) name[n] = 0;
}

BOOL WINAPI ZelcomIsSampleExternalInSynth(DWORD index, DWORD id) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return IsExternal(SynthBank(index), id);
}
BOOL WINAPI ZelcomIsSampleExternalInScratchBank(DWORD index, DWORD id) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return IsExternal(ZelcomScratchBank(index), id);
}
// The target may be NULL when only the yes or no matters; on FALSE it keeps its old value.
BOOL WINAPI ZelcomIsSampleAnAliasInSynth(DWORD index, DWORD id, WORD* target) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return IsAlias(SynthBank(index), id, target);
}
BOOL WINAPI ZelcomIsSampleAnAliasInScratchBank(DWORD index, DWORD id, WORD* target) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return IsAlias(ZelcomScratchBank(index), id, target);
}
DWORD WINAPI ZelcomGetSampleFileNameInSynth(DWORD index, DWORD id, char* name, DWORD size) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return FileName(SynthBank(index), ZELCOM_ERR_BAD_SYNTH, id, name, size);
}
DWORD WINAPI ZelcomGetSampleFileNameInScratchBank(DWORD index, DWORD id, char* name, DWORD size) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return FileName(ZelcomScratchBank(index), ZELCOM_ERR_BAD_BANK, id, name, size);
}
DWORD WINAPI ZelcomGetSampleRateOfSampleInSynth(DWORD index, DWORD id) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return SampleValue(SynthBank(index), id, SampleInfo::Rate);
}
DWORD WINAPI ZelcomGetSampleRateOfSampleInScratchBank(DWORD index, DWORD id) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return SampleValue(ZelcomScratchBank(index), id, SampleInfo::Rate);
}
// SampleValue serves three kinds of value as DWORD; the mask keeps the resolution to one byte. A
// ROM sample gives 8, and 0 means that nothing is known.
DWORD WINAPI ZelcomGetResolutionOfSampleInSynth(DWORD index, DWORD id) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return SampleValue(SynthBank(index), id, SampleInfo::Resolution) & 0xFF;
}
DWORD WINAPI ZelcomGetResolutionOfSampleInScratchBank(DWORD index, DWORD id) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return SampleValue(ZelcomScratchBank(index), id, SampleInfo::Resolution) & 0xFF;
}
DWORD WINAPI ZelcomGetOriginalSizeInBytesOfSampleInSynth(DWORD index, DWORD id) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return SampleValue(SynthBank(index), id, SampleInfo::OriginalSize);
}
DWORD WINAPI ZelcomGetOriginalSizeInBytesOfSampleInScratchBank(DWORD index, DWORD id) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return SampleValue(ZelcomScratchBank(index), id, SampleInfo::OriginalSize);
}
DWORD WINAPI ZelcomGetSampleHdrUsageCountInSynthBank(DWORD index, DWORD id) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return HdrUsage(SynthBank(index), id);
}
DWORD WINAPI ZelcomGetSampleHdrUsageCountInScratchBank(DWORD index, DWORD id) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return HdrUsage(ZelcomScratchBank(index), id);
}
DWORD WINAPI ZelcomGetSampleUsageCountInSynthBank(DWORD index, DWORD id) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return SampleUsage(SynthBank(index), id);
}
DWORD WINAPI ZelcomGetSampleUsageCountInScratchBank(DWORD index, DWORD id) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return SampleUsage(ZelcomScratchBank(index), id);
}

/* ---- free slots ---- */

DWORD WINAPI ZelcomFindUnusedKeymapSlotInSynthBank(DWORD index, DWORD preferred, DWORD* id) {
    // The preferred id is narrowed to 16 bits before the search, like the ids elsewhere. If the
    // index is bad or id is NULL, nothing is written.
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return FreeSlot(SynthBank(index), ZELCOM_ERR_BAD_SYNTH, TRUE, preferred, id);
}
DWORD WINAPI ZelcomFindUnusedKeymapSlotInScratchBank(DWORD index, DWORD preferred, DWORD* id) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return FreeSlot(ZelcomScratchBank(index), ZELCOM_ERR_BAD_BANK, TRUE, preferred, id);
}
DWORD WINAPI ZelcomFindUnusedSampleSlotInSynthBank(DWORD index, DWORD preferred, DWORD* id) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return FreeSlot(SynthBank(index), ZELCOM_ERR_BAD_SYNTH, FALSE, preferred, id);
}
DWORD WINAPI ZelcomFindUnusedSampleSlotInScratchBank(DWORD index, DWORD preferred, DWORD* id) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return FreeSlot(ZelcomScratchBank(index), ZELCOM_ERR_BAD_BANK, FALSE, preferred, id);
}

/* ---- objects in the synthesizer ---- */

DWORD WINAPI ZelcomGetSizeOfProgramInSynth(DWORD index, DWORD id) {
    // Despite the different names, the InSynth and the InSynthBank size exports make the same
    // SizeIn call. Both answer from the bank in memory and ask nothing of the device.
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return SizeIn(SynthBank(index), OBJECT_PROGRAM, id);
}
DWORD WINAPI ZelcomGetSizeOfKeymapInSynth(DWORD index, DWORD id) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return SizeIn(SynthBank(index), OBJECT_KEYMAP, id);
}
DWORD WINAPI ZelcomGetSizeOfSampleHdrInSynth(DWORD index, DWORD id) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return SizeIn(SynthBank(index), OBJECT_SAMPLE_HDR, id);
}
DWORD WINAPI ZelcomGetProgramFromSynth(DWORD index, BYTE* block, DWORD id) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return GetFromSynth(index, OBJECT_PROGRAM, block, id);
}
DWORD WINAPI ZelcomGetKeymapFromSynth(DWORD index, BYTE* block, DWORD id) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return GetFromSynth(index, OBJECT_KEYMAP, block, id);
}
DWORD WINAPI ZelcomGetSampleHdrFromSynth(DWORD index, BYTE* block, DWORD id) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return GetFromSynth(index, OBJECT_SAMPLE_HDR, block, id);
}
// The Set exports make the caller state the size and compare it with the block, and they skip an
// object that the device already holds. The Insert exports below do neither.
DWORD WINAPI ZelcomSetProgramInSynth(DWORD index, const BYTE* block, DWORD id, DWORD size) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return SetInSynth(index, OBJECT_PROGRAM, block, id, size);
}
DWORD WINAPI ZelcomSetKeymapInSynth(DWORD index, const BYTE* block, DWORD id, DWORD size) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return SetInSynth(index, OBJECT_KEYMAP, block, id, size);
}
DWORD WINAPI ZelcomSetSampleHdrInSynth(DWORD index, const BYTE* block, DWORD id, DWORD size) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return SetInSynth(index, OBJECT_SAMPLE_HDR, block, id, size);
}

/* ---- objects in a bank ---- */

DWORD WINAPI ZelcomGetSizeOfProgramInSynthBank(DWORD index, DWORD id) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return SizeIn(SynthBank(index), OBJECT_PROGRAM, id);
}
DWORD WINAPI ZelcomGetSizeOfProgramInScratchBank(DWORD index, DWORD id) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return SizeIn(ZelcomScratchBank(index), OBJECT_PROGRAM, id);
}
DWORD WINAPI ZelcomGetSizeOfKeymapInSynthBank(DWORD index, DWORD id) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return SizeIn(SynthBank(index), OBJECT_KEYMAP, id);
}
DWORD WINAPI ZelcomGetSizeOfKeymapInScratchBank(DWORD index, DWORD id) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return SizeIn(ZelcomScratchBank(index), OBJECT_KEYMAP, id);
}
DWORD WINAPI ZelcomGetSizeOfSampleHdrInSynthBank(DWORD index, DWORD id) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return SizeIn(SynthBank(index), OBJECT_SAMPLE_HDR, id);
}
DWORD WINAPI ZelcomGetSizeOfSampleHdrInScratchBank(DWORD index, DWORD id) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return SizeIn(ZelcomScratchBank(index), OBJECT_SAMPLE_HDR, id);
}
// The Get exports for banks answer TRUE or FALSE, while those for the synthesizer answer with a
// code that tells a bad index from a missing object.
BOOL WINAPI ZelcomGetProgramInSynthBank(DWORD index, BYTE* block, DWORD id) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return GetIn(SynthBank(index), OBJECT_PROGRAM, block, id);
}
BOOL WINAPI ZelcomGetProgramInScratchBank(DWORD index, BYTE* block, DWORD id) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return GetIn(ZelcomScratchBank(index), OBJECT_PROGRAM, block, id);
}
BOOL WINAPI ZelcomGetKeymapInSynthBank(DWORD index, BYTE* block, DWORD id) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return GetIn(SynthBank(index), OBJECT_KEYMAP, block, id);
}
BOOL WINAPI ZelcomGetKeymapInScratchBank(DWORD index, BYTE* block, DWORD id) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return GetIn(ZelcomScratchBank(index), OBJECT_KEYMAP, block, id);
}
BOOL WINAPI ZelcomGetSampleHdrInSynthBank(DWORD index, BYTE* block, DWORD id) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return GetIn(SynthBank(index), OBJECT_SAMPLE_HDR, block, id);
}
BOOL WINAPI ZelcomGetSampleHdrInScratchBank(DWORD index, BYTE* block, DWORD id) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return GetIn(ZelcomScratchBank(index), OBJECT_SAMPLE_HDR, block, id);
}
DWORD WINAPI ZelcomInsertProgramInSynthBank(DWORD index, const BYTE* block, DWORD id) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return InsertInSynthBank(index, OBJECT_PROGRAM, block, id);
}
DWORD WINAPI ZelcomInsertKeymapInSynthBank(DWORD index, const BYTE* block, DWORD id) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return InsertInSynthBank(index, OBJECT_KEYMAP, block, id);
}
DWORD WINAPI ZelcomInsertSampleHdrInSynthBank(DWORD index, const BYTE* block, DWORD id) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return InsertInSynthBank(index, OBJECT_SAMPLE_HDR, block, id);
}
// Nothing is sent here, so an insert needs no free patch memory and no busy flag. Each one raises
// the bank's dirty count, even if the same block was already there.
DWORD WINAPI ZelcomInsertProgramInScratchBank(DWORD index, const BYTE* block, DWORD id) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return InsertInScratchBank(index, OBJECT_PROGRAM, block, id);
}
DWORD WINAPI ZelcomInsertKeymapInScratchBank(DWORD index, const BYTE* block, DWORD id) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return InsertInScratchBank(index, OBJECT_KEYMAP, block, id);
}
DWORD WINAPI ZelcomInsertSampleHdrInScratchBank(DWORD index, const BYTE* block, DWORD id) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return InsertInScratchBank(index, OBJECT_SAMPLE_HDR, block, id);
}

// The device is told first and the bank follows. The slot is not tested for a program, so deleting
// an empty one still sends the message and marks an edit. An id from 512 up counts as already
// empty and does neither.
DWORD WINAPI ZelcomDeleteProgramInSynthBank(DWORD index, DWORD id) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    SynthDevice* synth = ZelcomSynth(index);
    if (!synth) return ZELCOM_ERR_BAD_SYNTH;
    if ((WORD)id >= 512) return ZELCOM_OK;
    synth->SendDeleteProgram((WORD)id);
    synth->bank.DeleteProgram((WORD)id);
    MarkEdit(synth);
    return ZELCOM_OK;
}

DWORD WINAPI ZelcomDeleteKeymapInSynthBank(DWORD index, DWORD id) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    SynthDevice* synth = ZelcomSynth(index);
    if (!synth) return ZELCOM_ERR_BAD_SYNTH;
    if ((WORD)id >= 512) return ZELCOM_OK;
    synth->SendDeleteKeymap((WORD)id);
    // No program is searched for layers that play this keymap, so they keep its id. Sample headers
    // differ: DeleteSampleHdr refuses while one is in use.
    synth->bank.DeleteKeymap((WORD)id);
    MarkEdit(synth);
    return ZELCOM_OK;
}

DWORD WINAPI ZelcomDeleteProgramInScratchBank(DWORD index, DWORD id) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    CZelBank* bank = ZelcomScratchBank(index);
    if (!bank) return ZELCOM_ERR_BAD_BANK;
    if ((WORD)id >= 512) return ZELCOM_OK;
    bank->DeleteProgram((WORD)id);
    // The count goes up whether or not the slot held a program, so it is a number of calls made,
    // not of objects changed.
    ++bank->dirtyCount;
    return ZELCOM_OK;
}

DWORD WINAPI ZelcomDeleteKeymapInScratchBank(DWORD index, DWORD id) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    CZelBank* bank = ZelcomScratchBank(index);
    if (!bank) return ZELCOM_ERR_BAD_BANK;
    if ((WORD)id >= 512) return ZELCOM_OK;
    bank->DeleteKeymap((WORD)id);
    ++bank->dirtyCount;
    return ZELCOM_OK;
}

DWORD WINAPI ZelcomDeleteSampleHdrInSynthBank(DWORD index, DWORD id) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    SynthDevice* synth = ZelcomSynth(index);
    return synth ? DeleteSampleHdr(&synth->bank, synth, id) : ZELCOM_ERR_BAD_SYNTH;
}

DWORD WINAPI ZelcomDeleteSampleHdrInScratchBank(DWORD index, DWORD id) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    CZelBank* bank = ZelcomScratchBank(index);
    // The NULL device selects the path that works in memory only: DeleteSampleHdr then sends no
    // messages and raises the bank's own dirty count.
    return bank ? DeleteSampleHdr(bank, NULL, id) : ZELCOM_ERR_BAD_BANK;
}

DWORD WINAPI ZelcomDeleteSampleInSynthBank(DWORD index, DWORD id) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    SynthDevice* synth = ZelcomSynth(index);
    if (!synth) return ZELCOM_ERR_BAD_SYNTH;
    if (!SampleInRange((WORD)id)) return ZELCOM_OK;
    ZelcomBusy busy(TRUE);
    // The sample goes even if headers still play it; the usage test belongs to DeleteSampleHdr
    // alone. An id out of range has returned before the busy flag was taken.
    DeleteSample(&synth->bank, synth, (WORD)id);
    return ZELCOM_OK;
}

DWORD WINAPI ZelcomDeleteSampleInScratchBank(DWORD index, DWORD id) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    CZelBank* bank = ZelcomScratchBank(index);
    if (!bank) return ZELCOM_ERR_BAD_BANK;
    if (!SampleInRange((WORD)id)) return ZELCOM_OK;
    DeleteSample(bank, NULL, (WORD)id);
    return ZELCOM_OK;
}

DWORD WINAPI ZelcomInsertAliasInSynthBank(DWORD index, const AliasRecord* alias) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    SynthDevice* synth = ZelcomSynth(index);
    if (!synth) return ZELCOM_ERR_BAD_SYNTH;
    if (CheckAlias(alias) != ZELCOM_OK) return ZELCOM_ERR_NULL_BUFFER;
    ZelcomBusy busy(TRUE);
    DWORD freePatch = 0;
    synth->RequestFreeMemory(&freePatch, NULL);
    // As with blocks, the start value 0 turns an unanswered request into a refusal. 6 free bytes
    // are too few, 7 are enough.
    if (freePatch < 7) return ZELCOM_ERR_PATCH_RAM;
    DWORD result = ZELCOM_ERR_SEND;
    // The bank learns of the alias only when the device has accepted it, so a failed write leaves
    // the bank's aliases unchanged. The edit is marked in both cases.
    if (synth->WriteAlias(alias)) {
        synth->bank.AddAlias(alias);
        result = ZELCOM_OK;
    }
    MarkEdit(synth);
    return result;
}

DWORD WINAPI ZelcomInsertAliasInScratchBank(DWORD index, const AliasRecord* alias) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    CZelBank* bank = ZelcomScratchBank(index);
    if (!bank) return ZELCOM_ERR_BAD_BANK;
    if (CheckAlias(alias) != ZELCOM_OK) return ZELCOM_ERR_NULL_BUFFER;
    bank->AddAlias(alias);
    ++bank->dirtyCount;
    return ZELCOM_OK;
}

/* ---- name lists ---- */

DWORD WINAPI ZelcomGetNumberOfProgramsInSynth(DWORD index) {
    // 0 can mean an empty bank, a bad index or a library that is busy, so a client should not take
    // it as proof that the bank is empty.
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    const CZelBank* bank = QuietSynthBank(index);
    return bank ? bank->programCount : 0;
}
DWORD WINAPI ZelcomGetNumberOfKeymapsInSynth(DWORD index) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    const CZelBank* bank = QuietSynthBank(index);
    return bank ? bank->keymapCount : 0;
}
DWORD WINAPI ZelcomGetNumberOfSamplesInSynth(DWORD index) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    const CZelBank* bank = QuietSynthBank(index);
    return bank ? bank->sampleHdrCount : 0;
}
// This reads the bank without looking at the busy flag, so scratch counts stay available while the
// synth bank is being read.
DWORD WINAPI ZelcomGetNumberOfProgramsInScratchBank(DWORD index) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    const CZelBank* bank = ZelcomScratchBank(index);
    return bank ? bank->programCount : 0;
}
DWORD WINAPI ZelcomGetNumberOfKeymapsInScratchBank(DWORD index) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    const CZelBank* bank = ZelcomScratchBank(index);
    return bank ? bank->keymapCount : 0;
}
DWORD WINAPI ZelcomGetNumberOfSamplesInScratchBank(DWORD index) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    const CZelBank* bank = ZelcomScratchBank(index);
    return bank ? bank->sampleHdrCount : 0;
}
// Clients should go by the returned number and not by an earlier count: if the library has become
// busy in between, the answer is 0 and the list is not written.
DWORD WINAPI ZelcomGetProgramNamesAndIDsInSynth(DWORD index, NameAndId* list) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return List(QuietSynthBank(index), OBJECT_PROGRAM, list);
}
DWORD WINAPI ZelcomGetKeymapNamesAndIDsInSynth(DWORD index, NameAndId* list) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return List(QuietSynthBank(index), OBJECT_KEYMAP, list);
}
DWORD WINAPI ZelcomGetSampleNamesAndIDsInSynth(DWORD index, NameAndId* list) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return List(QuietSynthBank(index), OBJECT_SAMPLE_HDR, list);
}
DWORD WINAPI ZelcomGetProgramNamesAndIDsInScratchBank(DWORD index, NameAndId* list) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return List(ZelcomScratchBank(index), OBJECT_PROGRAM, list);
}
DWORD WINAPI ZelcomGetKeymapNamesAndIDsInScratchBank(DWORD index, NameAndId* list) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return List(ZelcomScratchBank(index), OBJECT_KEYMAP, list);
}
DWORD WINAPI ZelcomGetSampleNamesAndIDsInScratchBank(DWORD index, NameAndId* list) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return List(ZelcomScratchBank(index), OBJECT_SAMPLE_HDR, list);
}

/* ---- whole banks ---- */

void WINAPI ZelcomGetAllDatabaseInfo(DWORD index) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    SynthDevice* synth = ZelcomSynth(index);
    // The test must come before the flag is taken, or the call would stop at its own flag. It also
    // keeps a second whole-bank read from starting inside one that is pumping messages.
    if (!synth || g_busy) return;
    ZelcomBusy busy(FALSE);
    // The result is not passed on, because the export returns nothing. Clients see the outcome in
    // the counts and lists once the busy flag is released.
    synth->ReadWholeBank();
}

DWORD WINAPI ZelcomCopyEntireSynthBankToScratchBank(DWORD index, DWORD scratch) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    SynthDevice* synth = ZelcomSynth(index);
    if (!synth) return ZELCOM_ERR_BAD_SYNTH;
    CZelBank* bank = ZelcomScratchBank(scratch);
    if (!bank) return ZELCOM_ERR_BAD_BANK;
    bank->CopyFrom(synth->bank);
    // Set, not raised, and after the copy: whatever count the scratch bank had before or took
    // over, it now stands for one change, the copy as a whole.
    bank->dirtyCount = 1;
    return ZELCOM_OK;
}

/* The program and what it plays come into the scratch bank; keymaps and sample headers that
   collide with other objects there move to free ids and the copy's layers follow them. */
DWORD WINAPI ZelcomTransferProgramFromSynthToScratchBank(DWORD index, DWORD scratch,
                                                         const BYTE* program, DWORD size,
                                                         DWORD target) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    SynthDevice* synth = ZelcomSynth(index);
    if (!synth) return ZELCOM_ERR_BAD_SYNTH;
    CZelBank* bank = ZelcomScratchBank(scratch);
    if (!bank) return ZELCOM_ERR_BAD_BANK;
    // 26 bytes are the least that hold the header and the layer and global counts in bytes 24 and
    // 25. Then the stated size has to equal the length field plus 22, so the copy below reads only
    // what the caller declared.
    if (!program || size < 26 || size > MAX_FRAME_RECORD || program[0] != OBJECT_PROGRAM ||
        size != (DWORD)GetWord(program + 4) + BLOCK_HEADER_SIZE)
        return ZELCOM_ERR_NULL_BUFFER;
    if ((WORD)target >= 512) return ZELCOM_ERR_NO_PROGRAM;
    // A private copy is needed because the layers' keymap ids may be rewritten, and the caller's
    // block is const. The nothrow form gives a return code where a plain new would throw through a
    // C interface.
    BYTE* copy = new (std::nothrow) BYTE[size];
    if (!copy) return ZELCOM_ERR_NO_MEMORY;
    std::memcpy(copy, program, size);
    // The result is kept for the end and does not stop the steps below: the program is stored
    // whatever it says. A code other than ZELCOM_OK therefore does not mean that the target slot
    // is unchanged.
    WORD result = bank->CopyProgramFrom(synth->bank, copy, size);
    bank->DeleteProgram((WORD)target);
    // The copy still carries the id it had in the synthesizer. It gets the target id before it is
    // stored, so that the block's header agrees with its slot.
    PutWord(copy + 2, (WORD)target);
    bank->ReplaceProgram((WORD)target, copy);
    ++bank->dirtyCount;
    delete[] copy;
    return result;
}

}  // extern "C"
