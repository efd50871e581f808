// The keymap object: parse and build of a KeymapBlock, and the zone arithmetic of its setters.
#include "keymap.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "program.h"
#include "zelcom32.h"

// Clear leaves the bank fields alone, so they get their first values here; Load and CreateKeymap
// replace them later.
CZelKeymap::CZelKeymap() {
    m_inScratch = FALSE;
    m_scratchBank = m_synth = 0;
    Clear();
}

CZelKeymap::~CZelKeymap() = default;

void CZelKeymap::Clear() {
    memset(&m_header, 0, sizeof m_header);
    m_lowKey = m_highKey = m_count = 0;
    memset(m_elements, 0, sizeof m_elements);
}

// The bank is recorded before anything is fetched, because the setters later write back through
// Rewrite to that same bank. When the bank reports size 0 or the fetch fails, the object stays an
// empty keymap that carries just its number.
void CZelKeymap::Load(BOOL inScratch, DWORD scratchBank, DWORD synth, WORD number) {
    m_inScratch = inScratch;
    m_scratchBank = scratchBank;
    m_synth = synth;
    Clear();
    WORD size = inScratch ? ZelcomGetSizeOfKeymapInScratchBank(scratchBank, number)
                          : ZelcomGetSizeOfKeymapInSynthBank(synth, number);
    if (size == 0) {
        m_header.Id = number;
        return;
    }
    BYTE* block = static_cast<BYTE*>(malloc(size));
    if (!block) return;
    BOOL fetched = inScratch ? ZelcomGetKeymapInScratchBank(scratchBank, block, number)
                             : ZelcomGetKeymapInSynthBank(synth, block, number);
    if (fetched)
        Parse(block, size);
    else
        m_header.Id = number;
    free(block);
}

WORD CZelKeymap::CreateKeymap(BOOL inScratch, DWORD scratchBank, DWORD synth, LPCSTR name,
                              DWORD number) {
    m_inScratch = inScratch;
    m_scratchBank = scratchBank;
    m_synth = synth;
    Clear();
    m_header.ObjectType = OBJECT_KEYMAP;
    StoreName(m_header.Name, name);
    // The number 0xFFFFFFFF asks for a free slot. The result starts at 0xFFFF, so a search that
    // stores nothing ends like one that finds no slot: nothing is written and 0 is returned.
    if (number == 0xFFFFFFFF) {
        DWORD found = 0xFFFF;
        if (inScratch)
            ZelcomFindUnusedKeymapSlotInScratchBank(scratchBank, 0, &found);
        else
            ZelcomFindUnusedKeymapSlotInSynthBank(synth, 0, &found);
        if (LOWORD(found) == 0xFFFF) return 0;
        number = found;
    }
    m_header.Id = static_cast<WORD>(number);
    return Rewrite();
}

DWORD CZelKeymap::CopyKeymapTo(BOOL inScratch, DWORD scratchBank, DWORD synth, LPCSTR name,
                               DWORD number) const {
    if (m_header.ObjectType != OBJECT_KEYMAP) return 0;
    if (number == 0xFFFFFFFF) {
        DWORD found = 0xFFFF;
        if (inScratch)
            ZelcomFindUnusedKeymapSlotInScratchBank(scratchBank, 0, &found);
        else
            ZelcomFindUnusedKeymapSlotInSynthBank(synth, 0, &found);
        if (LOWORD(found) == 0xFFFF) return 0;
        number = LOWORD(found);
    } else if (inScratch ? ZelcomGetSizeOfKeymapInScratchBank(scratchBank, number)
                         : ZelcomGetSizeOfKeymapInSynthBank(synth, number)) {
        // A keymap already in the chosen slot is deleted before the copy goes in; a slot of size 0
        // needs no deletion.
        if (inScratch)
            ZelcomDeleteKeymapInScratchBank(scratchBank, number);
        else
            ZelcomDeleteKeymapInSynthBank(synth, number);
    }
    // The copy is an object of its own with the target's bank and number, so its Rewrite writes
    // there while this keymap keeps its own place and name.
    CZelKeymap copy;
    copy.m_inScratch = inScratch;
    copy.m_scratchBank = scratchBank;
    copy.m_synth = synth;
    copy.m_header = m_header;
    copy.m_header.Id = static_cast<WORD>(number);
    StoreName(copy.m_header.Name, name);
    copy.m_lowKey = m_lowKey;
    copy.m_highKey = m_highKey;
    copy.m_count = m_count;
    memcpy(copy.m_elements, m_elements, sizeof m_elements);
    WORD result = copy.Rewrite();
    return MAKELONG(result, static_cast<WORD>(number));
}

// The block stores no element count; it follows from the header's Length, which covers the two key
// bytes and 4 bytes per element. A Length of 10 gives two elements, as 2 + 4 * 2 is no longer
// below 10. The loop also stops at the array's end and before an element that the readable bytes
// do not hold in full.
void CZelKeymap::Parse(const BYTE* block, UINT size) {
    Clear();
    if (!block) return;
    memcpy(&m_header, block, std::min<UINT>(size, sizeof m_header));
    // A block without both key bytes leaves the keys and the count at the zeros set by Clear.
    if (size < 24) return;
    size = std::min<UINT>(size, BLOCK_HEADER_SIZE + m_header.Length);
    m_lowKey = block[22];
    m_highKey = block[23];
    while (m_count < MAX_KEYMAP_ELEMENTS && 2u + 4u * m_count < m_header.Length &&
           24u + 4u * (m_count + 1) <= size) {
        memcpy(&m_elements[m_count], block + 24 + 4 * m_count, sizeof(KeymapElement));
        ++m_count;
    }
}

// The buffer must hold Size() bytes. Length is refreshed in the object itself, which is why Build
// is not const; three elements give a Length of 14 in a block of 36 bytes.
void CZelKeymap::Build(BYTE* buffer) {
    m_header.Length = static_cast<WORD>(2 + 4 * m_count);
    memcpy(buffer, &m_header, sizeof m_header);
    buffer[22] = m_lowKey;
    buffer[23] = m_highKey;
    memcpy(buffer + 24, m_elements, 4 * m_count);
}

// The target slot is the Id in the header, so whoever changes the Id changes where the keymap
// lands. The result code comes from the synth-bank insert; a scratch-bank insert leaves it at 0.
WORD CZelKeymap::Rewrite() {
    BYTE* block = static_cast<BYTE*>(malloc(Size()));
    if (!block) return ZELCOM_ERR_NO_MEMORY;
    Build(block);
    WORD result = 0;
    if (m_inScratch)
        ZelcomInsertKeymapInScratchBank(m_scratchBank, block, m_header.Id);
    else
        result = LOWORD(ZelcomInsertKeymapInSynthBank(m_synth, block, m_header.Id));
    free(block);
    return result;
}

void CZelKeymap::GetName(LPSTR buffer, int capacity) const {
    CopyName(m_header.Name, buffer, capacity);
}

WORD CZelKeymap::SetName(LPCSTR text) {
    return StoreName(m_header.Name, text) ? Rewrite() : 0;
}

// Elements store just their high key, so a low key is derived: after a zone that ends at 59 the
// next one starts at 60. Moving one boundary therefore changes two zones at once.
BYTE CZelKeymap::GetElementLowKey(UINT k) const {
    if (k >= m_count) return 0;
    return k == 0 ? m_lowKey : static_cast<BYTE>(m_elements[k - 1].HighKey + 1);
}

WORD CZelKeymap::SetElementLowKey(UINT k, UINT key) {
    if (k >= m_count) return 0;
    key = std::min<UINT>(key, 127);
    if (k == 0) return StoreByte(m_lowKey, key) ? Rewrite() : 0;
    BYTE old = GetElementLowKey(k);
    // The zone below ends one key under the new low key, but keeps at least one key and
    // stays below this element's own high key.
    int high = key == 0 ? 1 : static_cast<int>(key) - 1;
    high = std::min(high, m_elements[k].HighKey - 1);
    // This limit comes last and so wins over the one above. With high keys 40, 50 and 60, a low
    // key of 30 for element 2 gives 29, which is raised to 41, and element 2 starts at 42.
    if (k >= 2) high = std::max(high, m_elements[k - 2].HighKey + 1);
    m_elements[k - 1].HighKey = static_cast<BYTE>(std::clamp(high, 0, 127));
    return key != old ? Rewrite() : 0;
}

WORD CZelKeymap::SetElementHighKey(UINT k, UINT key) {
    if (k >= m_count) return 0;
    BYTE old = m_elements[k].HighKey;
    key = std::min<UINT>(key, 127);
    m_elements[k].HighKey = static_cast<BYTE>(key);
    // A high key of 0 behind this element means that no neighbour follows, since unused elements
    // are kept zeroed. Otherwise the zone must end below the next one's high key: with 72 there, a
    // request for 80 is stored as 71.
    if (k + 1 < MAX_KEYMAP_ELEMENTS && m_elements[k + 1].HighKey != 0 &&
        key >= m_elements[k + 1].HighKey)
        m_elements[k].HighKey = static_cast<BYTE>(m_elements[k + 1].HighKey - 1);
    // The keymap's own high key follows the last zone both up and down.
    if (m_highKey < m_elements[k].HighKey || k + 1 == m_count) m_highKey = m_elements[k].HighKey;
    return m_elements[k].HighKey != old ? Rewrite() : 0;
}

WORD CZelKeymap::SetElementAmpAdjust(UINT k, int value) {
    if (k >= m_count) return 0;
    // The signed adjustment is compared and stored through its byte, so -6 is kept as 0xFA.
    return StoreByte(reinterpret_cast<BYTE&>(m_elements[k].AmpAdj), value) ? Rewrite() : 0;
}

WORD CZelKeymap::InsertElement(UINT p, int ampAdjust, WORD sampleNumber) {
    UINT n = m_count;
    if (n >= MAX_KEYMAP_ELEMENTS) return 0;
    KeymapElement* e = m_elements;
    int low = m_lowKey;
    int high = 0;  // the new element's high key
    if (p < n) {
        memmove(e + p + 1, e + p, (n - p) * sizeof(KeymapElement));
        // e[p + 1] is now the old element p.
        if (p >= 1) {
            // The new zone takes the lower half of the zone it is put in front of. Between high
            // keys 40 and 60 the span is 10, so the new zone covers 41 to 50 and the old one keeps
            // 51 to 60.
            int span = (e[p + 1].HighKey - e[p - 1].HighKey) / 2;
            if (span > 1) {
                high = e[p - 1].HighKey + span;
            } else {
                // Room is made below: the zones under the insertion point give up a key.
                if (e[0].HighKey > 0) --e[0].HighKey;
                if (low >= e[0].HighKey) low = e[0].HighKey > 0 ? e[0].HighKey - 1 : 0;
                // A zone of a single key moves down along with its lower neighbour instead of
                // vanishing. With high keys 40 and 41 and an insertion at 1, element 0 now ends at
                // 39 and the new zone is key 40 alone.
                for (UINT i = 1; i < p; ++i)
                    if (e[i].HighKey > e[i - 1].HighKey + 1) --e[i].HighKey;
                high = e[p - 1].HighKey + 1;
            }
        } else {
            int span = std::max((e[1].HighKey - low) / 2, 1);
            high = std::max(low - span, 0);
            low = high > 0 ? high - 1 : 0;
        }
    } else {
        p = n;
        if (n >= 2 || n == 1) {
            int below = n >= 2 ? e[n - 2].HighKey : low;
            int span = std::max((e[n - 1].HighKey - below) / 2, 1);
            if (span > 1) {
                high = e[n - 1].HighKey;
                // An appended zone takes the upper half of the last one: with high keys 60 and
                // 100, the old zone now ends at 80 and the new one covers 81 to 100.
                e[n - 1].HighKey = static_cast<BYTE>(below + span);
            } else {
                high = e[n - 1].HighKey + 1;
            }
        } else {
            high = 127;
            low = 0;
        }
    }
    e[p].HighKey = static_cast<BYTE>(std::min(high, 255));
    e[p].AmpAdj = static_cast<signed char>(ampAdjust);
    e[p].SampleNumber = sampleNumber;
    m_lowKey = static_cast<BYTE>(low);
    ++m_count;
    m_highKey = e[m_count - 1].HighKey;
    return Rewrite();
}

WORD CZelKeymap::DeleteElement(UINT k) {
    if (k >= m_count) return 0;
    // The next element then starts at the deleted one's high key.
    if (k == 0) m_lowKey = m_elements[0].HighKey;
    // Closing the gap hands the deleted keys to the zone above, because its low key is derived.
    // Deleting the middle of 40, 60 and 80 leaves a second zone of 41 to 80.
    memmove(m_elements + k, m_elements + k + 1, (m_count - k - 1) * sizeof(KeymapElement));
    // The freed element is zeroed because SetElementHighKey takes a nonzero high key behind the
    // last zone for a neighbour.
    m_elements[m_count - 1] = KeymapElement{};
    --m_count;
    if (m_count == 0)
        m_lowKey = m_highKey = 0;
    else
        m_highKey = m_elements[m_count - 1].HighKey;
    return Rewrite();
}
