/*
 * The bank's objects, sample records and aliases, its name lists and free-slot searches, the
 * comparisons that decide what must be copied, and the program copy between banks.
 */
#include "bank.h"

#include <cstring>
#include <new>
#include <strings.h>

#include "blocks.h"
#include "frame.h"

namespace {

// Blocks hold their words low byte first: the bytes 02 01 give 0x0102. Reading byte by byte also
// works at odd addresses.
WORD GetWord(const BYTE* p) {
    return (WORD)(p[0] | p[1] << 8);
}

void PutWord(BYTE* p, WORD v) {
    p[0] = (BYTE)v;
    p[1] = (BYTE)(v >> 8);
}

// An unknown type has 0 slots, so the callers' test id >= Slots(type) turns away every id. That is
// why their default branches can take the type to be a sample header.
DWORD Slots(BYTE type) {
    switch (type) {
        case OBJECT_PROGRAM:
            return BANK_PROGRAM_SLOTS;
        case OBJECT_KEYMAP:
            return BANK_KEYMAP_SLOTS;
        case OBJECT_SAMPLE_HDR:
            return BANK_SAMPLE_SLOTS;
        default:
            return 0;
    }
}

}  // namespace

CZelBank::CZelBank() = default;

CZelBank::~CZelBank() {
    Clear();
}

// Leaves version as it is. The pointers are zeroed along with the counts, so a second Clear, or
// the destructor after it, frees nothing twice.
void CZelBank::Clear() {
    for (DWORD id = 0; id < BANK_PROGRAM_SLOTS; ++id) delete[] programs[id];
    for (DWORD id = 0; id < BANK_KEYMAP_SLOTS; ++id) delete[] keymaps[id];
    for (DWORD id = 0; id < BANK_SAMPLE_SLOTS; ++id) delete[] sampleHdrs[id];
    // AppendRecord allocates records as BYTE arrays, so they must be freed as such.
    for (DWORD i = 0; i < recordCount; ++i) delete[](BYTE*) records[i];
    std::memset(programs, 0, sizeof programs);
    std::memset(keymaps, 0, sizeof keymaps);
    std::memset(sampleHdrs, 0, sizeof sampleHdrs);
    std::memset(records, 0, sizeof records);
    std::memset(programSize, 0, sizeof programSize);
    std::memset(keymapSize, 0, sizeof keymapSize);
    std::memset(sampleHdrSize, 0, sizeof sampleHdrSize);
    std::memset(recordSize, 0, sizeof recordSize);
    std::memset(aliases, 0, sizeof aliases);
    programCount = keymapCount = sampleHdrCount = recordCount = aliasCount = 0;
    filePath.Empty();
    bankName.Empty();
    dirtyCount = 0;
}

/* ---- objects ---- */

void CZelBank::Replace(BYTE type, WORD id, const BYTE* block) {
    if (!block || id >= Slots(type)) return;
    // Deleting first keeps the count right when an object is overwritten. It also means that block
    // must not point at the copy already stored in this slot, and that the slot stays empty if the
    // allocation below fails.
    Delete(type, id);
    // The length field does not count the header: a length of 100 gives 100 + 22 = 122 bytes.
    DWORD size = GetWord(block + 4) + BLOCK_HEADER_SIZE;
    BYTE* copy = new (std::nothrow) BYTE[size];
    if (!copy) return;
    std::memcpy(copy, block, size);
    switch (type) {
        case OBJECT_PROGRAM:
            programs[id] = copy, programSize[id] = (WORD)size, ++programCount;
            break;
        case OBJECT_KEYMAP:
            keymaps[id] = copy, keymapSize[id] = (WORD)size, ++keymapCount;
            break;
        default:
            sampleHdrs[id] = copy, sampleHdrSize[id] = (WORD)size, ++sampleHdrCount;
            break;
    }
}

// The switch only picks the slot, size and count that belong together; the code after it then
// serves all three kinds. An empty slot returns early so that the count is not lowered.
void CZelBank::Delete(BYTE type, WORD id) {
    BYTE** slot;
    WORD* size;
    WORD* count;
    switch (type) {
        case OBJECT_PROGRAM:
            if (id >= BANK_PROGRAM_SLOTS) return;
            slot = &programs[id], size = &programSize[id], count = &programCount;
            break;
        case OBJECT_KEYMAP:
            if (id >= BANK_KEYMAP_SLOTS) return;
            slot = &keymaps[id], size = &keymapSize[id], count = &keymapCount;
            break;
        case OBJECT_SAMPLE_HDR:
            if (id >= BANK_SAMPLE_SLOTS) return;
            slot = &sampleHdrs[id], size = &sampleHdrSize[id], count = &sampleHdrCount;
            break;
        default:
            return;
    }
    if (!*slot) return;
    delete[] * slot;
    *slot = NULL;
    *size = 0;
    --*count;
}

void CZelBank::ReplaceProgram(WORD id, const BYTE* block) {
    Replace(OBJECT_PROGRAM, id, block);
}
void CZelBank::ReplaceKeymap(WORD id, const BYTE* block) {
    Replace(OBJECT_KEYMAP, id, block);
}
void CZelBank::ReplaceSampleHdr(WORD id, const BYTE* block) {
    Replace(OBJECT_SAMPLE_HDR, id, block);
}
void CZelBank::DeleteProgram(WORD id) {
    Delete(OBJECT_PROGRAM, id);
}
void CZelBank::DeleteKeymap(WORD id) {
    Delete(OBJECT_KEYMAP, id);
}

// With withAlias, the alias whose own id is this one goes too. Aliases that point to this id as
// their target stay, and so does the sample record.
void CZelBank::DeleteSampleHdr(WORD id, BOOL withAlias) {
    if (withAlias) {
        for (WORD i = 0; i < aliasCount; ++i) {
            if (aliases[i].AliasId != id) continue;
            // Closes the gap so that the list stays packed: with 5 aliases and i = 1, three
            // entries move down and entry 4 is cleared.
            std::memmove(&aliases[i], &aliases[i + 1], (aliasCount - i - 1) * sizeof aliases[0]);
            std::memset(&aliases[--aliasCount], 0, sizeof aliases[0]);
            break;
        }
    }
    Delete(OBJECT_SAMPLE_HDR, id);
}

const BYTE* CZelBank::Object(BYTE type, DWORD id) const {
    if (id >= Slots(type)) return NULL;
    switch (type) {
        case OBJECT_PROGRAM:
            return programs[id];
        case OBJECT_KEYMAP:
            return keymaps[id];
        default:
            return sampleHdrs[id];
    }
}

WORD CZelBank::ObjectSize(BYTE type, DWORD id) const {
    if (id >= Slots(type)) return 0;
    switch (type) {
        case OBJECT_PROGRAM:
            return programSize[id];
        case OBJECT_KEYMAP:
            return keymapSize[id];
        default:
            return sampleHdrSize[id];
    }
}

/* ---- aliases and records ---- */

void CZelBank::AddAlias(const AliasRecord* alias) {
    // A full list ignores the alias without notice. Duplicates are not looked for here;
    // CopyProgramFrom checks for them before it calls.
    if (!alias || aliasCount >= BANK_LIST_SLOTS) return;
    aliases[aliasCount++] = *alias;
}

void CZelBank::AppendRecord(const SampleRecord* record, WORD id) {
    // The upper bound is there because recordSize keeps the size in a WORD.
    if (!record || recordCount >= BANK_LIST_SLOTS || record->Size < 17 || record->Size > 0xFFFF)
        return;
    BYTE* copy = new (std::nothrow) BYTE[record->Size];
    if (!copy) return;
    std::memcpy(copy, record, record->Size);
    // The record ends with the file name, so a zero in the last byte makes sure that strcmp and
    // strcasecmp stop inside the allocation.
    copy[record->Size - 1] = 0;
    PutWord(copy + 4, id);
    records[recordCount] = (SampleRecord*)copy;
    recordSize[recordCount] = (WORD)record->Size;
    ++recordCount;
}

// Compares the exact id without resolving aliases, and removes the first match only. records and
// recordSize run in parallel, so both must be shifted together.
void CZelBank::DeleteSampleRecord(WORD id) {
    for (WORD i = 0; i < recordCount; ++i) {
        if (records[i]->Id != id) continue;
        delete[](BYTE*) records[i];
        std::memmove(&records[i], &records[i + 1], (recordCount - i - 1) * sizeof records[0]);
        std::memmove(&recordSize[i], &recordSize[i + 1],
                     (recordCount - i - 1) * sizeof recordSize[0]);
        --recordCount;
        records[recordCount] = NULL;
        recordSize[recordCount] = 0;
        return;
    }
}

// The first entry for the id wins. On FALSE, *target is left untouched, which Resolved relies on;
// target may be NULL when only the answer matters.
BOOL CZelBank::ResolveAlias(WORD id, WORD* target) const {
    for (WORD i = 0; i < aliasCount; ++i) {
        if (aliases[i].AliasId == id) {
            if (target) *target = aliases[i].TargetId;
            return TRUE;
        }
    }
    return FALSE;
}

// Follows one step only: the target is not looked up again as an alias.
WORD CZelBank::Resolved(WORD id) const {
    WORD target = id;
    ResolveAlias(id, &target);
    return target;
}

// An alias yields the index of its target's record, and IsExternal and Record inherit this. Use it
// with care where an alias must be told apart from its target.
int CZelBank::RecordIndex(WORD id) const {
    WORD resolved = Resolved(id);
    for (WORD i = 0; i < recordCount; ++i)
        if (records[i]->Id == resolved) return i;
    return -1;
}

BOOL CZelBank::IsExternal(WORD id) const {
    return RecordIndex(id) >= 0;
}

const SampleRecord* CZelBank::Record(WORD id) const {
    int i = RecordIndex(id);
    return i < 0 ? NULL : records[i];
}

// The name must match in case as well, and the channel counts, so two channels of one file are
// different records.
int CZelBank::FindRecord(const char* fileName, BYTE channel) const {
    if (!fileName) return -1;
    for (WORD i = 0; i < recordCount; ++i)
        if (records[i]->Channel == channel && std::strcmp(records[i]->FileName, fileName) == 0)
            return i;
    return -1;
}

/* ---- lists and free slots ---- */

WORD CZelBank::ListNames(BYTE type, DWORD limit, NameAndId* list) const {
    // The caller's list must have room for every object present, since nothing here limits n. The
    // id is taken from the block itself, not from the slot number, so whoever stores a block under
    // a new id must also write that id at byte 2.
    if (!list) return 0;
    WORD n = 0;
    for (DWORD id = 0; id < limit; ++id) {
        const BYTE* block = Object(type, id);
        if (!block) continue;
        list[n].Id = GetWord(block + 2);
        std::memcpy(list[n].Name, block + 6, sizeof list[n].Name);
        ++n;
    }
    return n;
}

WORD CZelBank::ListProgramNames(NameAndId* list) const {
    return ListNames(OBJECT_PROGRAM, BANK_PROGRAM_SLOTS, list);
}
WORD CZelBank::ListKeymapNames(NameAndId* list) const {
    return ListNames(OBJECT_KEYMAP, BANK_KEYMAP_SLOTS, list);
}
// Only ids below the current slot limit are listed. A limit above 1024 does no harm, because
// Object returns NULL there.
WORD CZelBank::ListSampleNames(NameAndId* list) const {
    return ListNames(OBJECT_SAMPLE_HDR, (DWORD)g_sampleSlotLimit, list);
}

// Ids below 130 are given out only as the preferred id. If keymap 5 is wanted but taken, the
// search starts at 130.
WORD CZelBank::FindFreeKeymapSlot(WORD preferred) const {
    if (preferred < BANK_KEYMAP_SLOTS && !keymaps[preferred]) return preferred;
    for (WORD id = BANK_FIRST_FREE_KEYMAP; id < BANK_KEYMAP_SLOTS; ++id)
        if (!keymaps[id]) return id;
    return 0xFFFF;
}

WORD CZelBank::FindFreeSampleSlot(WORD preferred) const {
    LONG limit = g_sampleSlotLimit;
    if (preferred < limit && !sampleHdrs[preferred]) return preferred;
    // The free range starts at 330, so a limit of 330 or less leaves no id to search.
    if (limit < BANK_FIRST_FREE_SAMPLE + 1) return 0xFFFF;
    for (WORD id = BANK_FIRST_FREE_SAMPLE; id < limit; ++id)
        if (!sampleHdrs[id]) return id;
    return 0xFFFF;
}

/* ---- usage counts ---- */

/* The usage walks read min((length - 2) / 4, 127) elements of each keymap, within its bytes. */
static DWORD UsageElements(const BYTE* keymap, WORD size) {
    // Ensures that the unsigned subtraction for fit below cannot wrap around.
    if (size < BLOCK_HEADER_SIZE + 2) return 0;
    DWORD length = GetWord(keymap + 4);
    DWORD n = length < 2 ? 0 : (length - 2) / 4;
    if (n > 127) n = 127;
    // The stored size caps the count as well: a length of 100 gives (100 - 2) / 4 = 24 elements,
    // but a block of 64 bytes holds only (64 - 22 - 2) / 4 = 10.
    DWORD fit = (size - BLOCK_HEADER_SIZE - 2) / 4;
    return n < fit ? n : fit;
}

DWORD CZelBank::SampleHdrUsageCount(WORD id) const {
    DWORD count = 0, seen = 0;
    // seen lets the walk stop as soon as every stored keymap has been visited, instead of testing
    // all 512 slots.
    for (DWORD k = 0; k < BANK_KEYMAP_SLOTS && seen < keymapCount; ++k) {
        if (!keymaps[k]) continue;
        ++seen;
        DWORD elements = UsageElements(keymaps[k], keymapSize[k]);
        for (DWORD e = 0; e < elements; ++e)
            if (GetWord(keymaps[k] + 24 + 4 * e + 2) == id) ++count;
    }
    return count;
}

// If 400 is an alias of 350, elements naming 400 and elements naming 350 both count, whichever of
// the two ids is asked for.
DWORD CZelBank::SampleUsageCount(WORD id) const {
    WORD resolved = Resolved(id);
    DWORD count = 0, seen = 0;
    for (DWORD k = 0; k < BANK_KEYMAP_SLOTS && seen < keymapCount; ++k) {
        if (!keymaps[k]) continue;
        ++seen;
        DWORD elements = UsageElements(keymaps[k], keymapSize[k]);
        for (DWORD e = 0; e < elements; ++e)
            if (Resolved(GetWord(keymaps[k] + 24 + 4 * e + 2)) == resolved) ++count;
    }
    return count;
}

/* ---- sums ---- */

DWORD CZelBank::ProgramBytes() const {
    // Runs over all slots, which works because Delete and Clear set the size of an empty slot to
    // 0.
    DWORD sum = 0;
    for (WORD s : programSize) sum += s;
    return sum;
}
DWORD CZelBank::KeymapBytes() const {
    DWORD sum = 0;
    for (WORD s : keymapSize) sum += s;
    return sum;
}
DWORD CZelBank::SampleHdrBytes() const {
    DWORD sum = 0;
    for (WORD s : sampleHdrSize) sum += s;
    return sum;
}
DWORD CZelBank::RecordBytes() const {
    DWORD sum = 0;
    for (WORD i = 0; i < recordCount; ++i) sum += recordSize[i];
    return sum;
}
DWORD CZelBank::OriginalSampleBytes() const {
    DWORD sum = 0;
    for (WORD i = 0; i < recordCount; ++i) sum += records[i]->OriginalSize;
    return sum;
}

/* ---- copies and comparisons ---- */

void CZelBank::CopyFrom(const CZelBank& other) {
    // Without this test, Clear would free the very objects that are about to be copied.
    if (&other == this) return;
    Clear();
    for (WORD id = 0; id < BANK_PROGRAM_SLOTS; ++id)
        if (other.programs[id]) ReplaceProgram(id, other.programs[id]);
    for (WORD id = 0; id < BANK_KEYMAP_SLOTS; ++id)
        if (other.keymaps[id]) ReplaceKeymap(id, other.keymaps[id]);
    // Headers at or above the current slot limit are left out. The Replace calls rebuild the
    // counts, so these are not copied.
    for (WORD id = 0; id < g_sampleSlotLimit && id < BANK_SAMPLE_SLOTS; ++id)
        if (other.sampleHdrs[id]) ReplaceSampleHdr(id, other.sampleHdrs[id]);
    for (WORD i = 0; i < other.recordCount; ++i)
        AppendRecord(other.records[i], other.records[i]->Id);
    for (WORD i = 0; i < other.aliasCount; ++i) AddAlias(&other.aliases[i]);
    filePath = other.filePath;
    bankName = other.bankName;
    version = other.version;
    dirtyCount = 0;
}

// Compares the type byte and everything from byte 4 on, skipping the id, so a block that differs
// only in its id counts as the same. The size test keeps memcmp within the stored block.
BOOL CZelBank::HoldsSameObject(const BYTE* block, DWORD size, WORD id) const {
    if (!block || size < BLOCK_HEADER_SIZE) return FALSE;
    const BYTE* mine = Object(block[0], id);
    if (!mine || ObjectSize(block[0], id) < size) return FALSE;
    return mine[0] == block[0] && std::memcmp(mine + 4, block + 4, size - 4) == 0;
}

// Equal means the same size, the same name regardless of case, the same kind (from a WAV file or
// not), the same file name if so, and the same data after the header. The ids may differ.
BOOL CZelBank::FindSameSampleHdr(const CZelBank& source, WORD id, WORD* found) const {
    const BYTE* theirs = source.Object(OBJECT_SAMPLE_HDR, id);
    if (!theirs) return FALSE;
    WORD size = source.sampleHdrSize[id];
    BOOL external = source.IsExternal(id);
    const SampleRecord* theirRecord = external ? source.Record(id) : NULL;
    for (WORD n = 0; n < 512; ++n) {
        const BYTE* mine = sampleHdrs[n];
        if (!mine || sampleHdrSize[n] != size) continue;
        if (strncasecmp((const char*)mine + 6, (const char*)theirs + 6, 16) != 0) continue;
        if (IsExternal(n) != external) continue;
        // Record(n) cannot be NULL here: IsExternal(n) has just been found true, and both use
        // RecordIndex.
        if (external && strcasecmp(Record(n)->FileName, theirRecord->FileName) != 0) continue;
        if (std::memcmp(mine + BLOCK_HEADER_SIZE, theirs + BLOCK_HEADER_SIZE,
                        size - BLOCK_HEADER_SIZE) != 0)
            continue;
        if (found) *found = n;
        return TRUE;
    }
    return FALSE;
}

/* Brings the source's sample header s (and its record) into this bank: an equal one already
   here, else at s when free, else at a free slot. The id it ends at; *failed when no slot. */
WORD CZelBank::CopySampleHdrFrom(const CZelBank& source, WORD s, BOOL* failed) {
    // s must name a header that exists in the source; CopyProgramFrom checks this. *failed is only
    // ever set to TRUE, so the caller must clear it first.
    WORD n;
    if (FindSameSampleHdr(source, s, &n)) return n;
    n = sampleHdrs[s] ? FindFreeSampleSlot(s) : s;
    if (n == 0xFFFF) {
        *failed = TRUE;
        return s;
    }
    WORD size = source.sampleHdrSize[s];
    BYTE* copy = new (std::nothrow) BYTE[size];
    if (!copy) {
        *failed = TRUE;
        return s;
    }
    std::memcpy(copy, source.sampleHdrs[s], size);
    // The id inside the block has to follow the slot it moves to, and the source is const, hence
    // the working copy.
    PutWord(copy + 2, n);
    ReplaceSampleHdr(n, copy);
    delete[] copy;
    WORD target;
    int record = source.RecordIndex(s);
    // RecordIndex resolves aliases, so for an alias it finds the target's record. That one is not
    // added under n; it comes along when the target itself is copied.
    if (!source.ResolveAlias(s, &target) && record >= 0) AppendRecord(source.records[record], n);
    return n;
}

// Brings over the keymaps and samples that the program uses and rewrites the keymap ids in the
// caller's buffer; storing the program is left to the caller. After an error the buffer may be
// partly rewritten, and objects already copied stay in this bank.
WORD CZelBank::CopyProgramFrom(const CZelBank& source, BYTE* program, DWORD size) {
    if (!program) return ZELCOM_OK;
    DWORD layers = ProgramLayerCount(program, size);
    for (DWORD layer = 0; layer < layers; ++layer) {
        DWORD head = ProgramLayerStart(program, size, layer);
        // Skips a layer without a start, or one whose first 16 bytes do not fit in the buffer.
        // Layers whose keymap is absent from the source keep their id.
        if (head == 0 || head + 16 > size) continue;
        WORD k = GetWord(program + head + 10);
        if (k >= BANK_KEYMAP_SLOTS || !source.keymaps[k]) continue;
        WORD keymapBytes = source.keymapSize[k];
        BYTE* keymap = new (std::nothrow) BYTE[keymapBytes];
        if (!keymap) continue;
        std::memcpy(keymap, source.keymaps[k], keymapBytes);
        // Elements of 4 bytes follow the 22-byte header and one word: a keymap of 532 bytes has
        // (532 - 24) / 4 = 127 of them.
        for (DWORD e = BLOCK_HEADER_SIZE + 2; e + 4 <= keymapBytes; e += 4) {
            WORD s = GetWord(keymap + e + 2);
            if (s >= g_sampleSlotLimit || !source.sampleHdrs[s]) continue;
            WORD t = 0;
            BOOL alias = source.ResolveAlias(s, &t);
            BOOL failed = FALSE;
            WORD n = CopySampleHdrFrom(source, s, &failed);
            if (failed) {
                delete[] keymap;
                return ZELCOM_ERR_NO_SAMPLE_SLOT;
            }
            PutWord(keymap + e + 2, n);
            // An alias is useless without its target, so the target's header is copied too and the
            // alias is rebuilt from the new ids: if 400 -> 350 arrives as 400 and 352, it becomes
            // 400 -> 352.
            if (alias && t < g_sampleSlotLimit && source.sampleHdrs[t]) {
                WORD m = CopySampleHdrFrom(source, t, &failed);
                if (failed) {
                    delete[] keymap;
                    return ZELCOM_ERR_NO_SAMPLE_SLOT;
                }
                BOOL known = FALSE;
                for (WORD i = 0; i < aliasCount && !known; ++i)
                    known = aliases[i].AliasId == n && aliases[i].TargetId == m;
                if (!known) {
                    AliasRecord record = {OBJECT_ALIAS, 0, n, m};
                    AddAlias(&record);
                }
            }
        }
        // Must come after the element loop, because the keymap can match the one here only once
        // its sample ids are those of this bank. On a match nothing is stored and the layer keeps
        // its keymap id.
        if (!HoldsSameObject(keymap, keymapBytes, k)) {
            if (keymaps[k]) k = FindFreeKeymapSlot(k);
            if (k == 0xFFFF) {
                delete[] keymap;
                return ZELCOM_ERR_NO_KEYMAP_SLOT;
            }
            // The layer and the keymap block must carry the same new id, or the program would play
            // another keymap.
            PutWord(program + head + 10, k);
            PutWord(keymap + 2, k);
            ReplaceKeymap(k, keymap);
        }
        delete[] keymap;
    }
    return ZELCOM_OK;
}
