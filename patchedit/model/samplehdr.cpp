// The sample-header object: parse and build of a SampleHdrBlock, loop and root-key rules.
#include "samplehdr.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "program.h"
#include "helpers.h"
#include "settings.h"
#include "zelcom32.h"

namespace {

// Joins the bytes lowest first, so it works at unaligned offsets such as 22 and 26. The top byte
// is widened to DWORD before its shift because shifting it as a signed int could overflow.
DWORD ReadDword(const BYTE* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<DWORD>(p[3]) << 24;
}
// The cast back to short restores the sign: bytes FF FF give -1, not 65535.
short ReadShort(const BYTE* p) {
    return static_cast<short>(p[0] | p[1] << 8);
}

// Setters narrow their argument to the field's type before calling this, so the comparison is made
// on the value that would be stored. SetAmpAdjust(200) becomes -56 and causes no write if the
// field already holds -56.
template <typename T>
bool Store(T& field, T value) {
    if (field == value) return false;
    field = value;
    return true;
}

}  // namespace

// The loop-before-start setting is read once here and kept for the object's life; Clear leaves it
// alone, so Parse can rely on it after clearing.
CZelSampleHdr::CZelSampleHdr(UINT limit) : m_limit(limit) {
    m_inScratch = FALSE;
    m_scratchBank = m_synth = 0;
    Clear();
    m_loopBeforeStart = GetLoopBeforeStart() != 0;
}

CZelSampleHdr::~CZelSampleHdr() = default;

void CZelSampleHdr::Clear() {
    memset(&m_header, 0, sizeof m_header);
    m_sampleStart = m_sampleEnd = m_loopStart = 0;
    m_ampAdjust = 0;
    m_flags = 0;
    m_maxTranspose = 0;
    m_loopOn = FALSE;
    m_segmentCount = 0;
    memset(m_segments, 0, sizeof m_segments);
    m_decaySlope = m_releaseSlope = 0;
}

// The Id is set right after clearing, so an object whose block is empty or can't be fetched still
// knows its number. A successful Parse then replaces the whole header, Id included, with the one
// in the block.
void CZelSampleHdr::Load(BOOL inScratch, DWORD scratchBank, DWORD synth, DWORD number) {
    m_inScratch = inScratch;
    m_scratchBank = scratchBank;
    m_synth = synth;
    Clear();
    m_header.Id = static_cast<WORD>(number);
    if (number >= m_limit) {
        StoreName(m_header.Name, "Null Sample");
        return;
    }
    WORD size = inScratch ? ZelcomGetSizeOfSampleHdrInScratchBank(scratchBank, number)
                          : ZelcomGetSizeOfSampleHdrInSynthBank(synth, number);
    if (size == 0) return;
    BYTE* block = static_cast<BYTE*>(malloc(size));
    if (!block) return;
    BOOL fetched = inScratch ? ZelcomGetSampleHdrInScratchBank(scratchBank, block, number)
                             : ZelcomGetSampleHdrInSynthBank(synth, block, number);
    if (fetched) Parse(block, size);
    free(block);
}

// Callback that picks a header to overwrite when no slot is free. While it is null, or when it
// returns a negative number or one at or above the limit, creation stops with nothing written.
int (*CZelSampleHdr::s_chooseSlotToOverwrite)(UINT limit) = nullptr;

// Returns 1 when Rewrite gives 0, else 0. The caller's result is zeroed first, so a return of 0
// with result 0 means that no slot was chosen, while a nonzero result is the code from the write.
int CZelSampleHdr::CreateSampleHdr(BOOL inScratch, DWORD scratchBank, DWORD synth, LPCSTR name,
                                   DWORD number, WORD* result) {
    if (result) *result = 0;
    m_inScratch = inScratch;
    m_scratchBank = scratchBank;
    m_synth = synth;
    Clear();
    m_header.ObjectType = OBJECT_SAMPLE_HDR;
    StoreName(m_header.Name, name);
    m_flags = 6;
    // 0x0C00 is 3072, or 12 semitones at the 256 steps per semitone that GetRootKey divides by.
    m_maxTranspose = 0x0C00;
    // This value asks for a slot search; any other number is used as given. The low word of found
    // stays 0xFFFF when the search yields nothing.
    if (number == 0xFFFFFFFF) {
        DWORD found = 0xFFFF;
        if (inScratch)
            ZelcomFindUnusedSampleSlotInScratchBank(scratchBank, 0, &found);
        else
            ZelcomFindUnusedSampleSlotInSynthBank(synth, 0, &found);
        if (LOWORD(found) != 0xFFFF) {
            number = LOWORD(found);
        } else {
            // Every slot is taken: the user may pick a header to overwrite.
            int chosen = s_chooseSlotToOverwrite ? s_chooseSlotToOverwrite(m_limit) : -1;
            if (chosen < 0 || static_cast<UINT>(chosen) >= m_limit) return 0;
            number = static_cast<DWORD>(chosen);
        }
    }
    m_header.Id = static_cast<WORD>(number);
    WORD written = Rewrite();
    if (result) *result = written;
    return written == 0 ? 1 : 0;
}

// Takes over the other header's settings but keeps this object's Id, name and location, so Rewrite
// stores the result in this object's own slot. It writes even if nothing differed, and the write's
// result is not passed on.
void CZelSampleHdr::CopySampleHdrFrom(const CZelSampleHdr& other) {
    WORD id = m_header.Id;
    char name[16];
    memcpy(name, m_header.Name, sizeof name);
    m_header = other.m_header;
    m_header.Id = id;
    memcpy(m_header.Name, name, sizeof name);
    m_sampleStart = other.m_sampleStart;
    m_sampleEnd = other.m_sampleEnd;
    m_loopStart = other.m_loopStart;
    m_ampAdjust = other.m_ampAdjust;
    m_flags = other.m_flags;
    m_maxTranspose = other.m_maxTranspose;
    m_segmentCount = other.m_segmentCount;
    memcpy(m_segments, other.m_segments, sizeof m_segments);
    m_decaySlope = other.m_decaySlope;
    m_releaseSlope = other.m_releaseSlope;
    m_loopOn = other.m_loopOn;
    Rewrite();
}

void CZelSampleHdr::Parse(const BYTE* block, UINT size) {
    Clear();
    if (!block) return;
    // A block shorter than the fixed part still supplies as much of the header as it has; the
    // sample fields then stay zero.
    memcpy(&m_header, block, std::min<UINT>(size, sizeof m_header));
    if (size < 38) return;
    // Reading stops at the smaller of the bytes supplied and the length the header declares. That
    // length can bring size below 38, hence the second check before the fixed fields are read.
    size = std::min<UINT>(size, BLOCK_HEADER_SIZE + m_header.Length);
    if (size < 38) return;
    m_sampleStart = ReadDword(block + 22);
    m_sampleEnd = ReadDword(block + 26);
    m_loopStart = ReadDword(block + 30);
    m_ampAdjust = static_cast<signed char>(block[34]);
    m_flags = block[35];
    m_maxTranspose = ReadShort(block + 36);
    // Length counts 16 bytes of fixed fields, 4 per segment and 8 for the decay and release
    // entries, so 24 means no segments and 36 means three. Without this test a smaller Length
    // would turn into a huge unsigned limit.
    if (m_header.Length > 24) {
        UINT limit = (m_header.Length - 24) / 4;
        while (m_segmentCount < MAX_SAMPLE_ENV_SEGMENTS && m_segmentCount < limit &&
               38u + 4u * (m_segmentCount + 1) <= size) {
            const BYTE* p = block + 38 + 4 * m_segmentCount;
            WORD count = static_cast<WORD>(p[2] | p[3] << 8);
            // A zero sample count ends the envelope, and the entry holding it is then read as the
            // decay entry.
            if (count == 0) break;
            m_segments[m_segmentCount].Slope = ReadShort(p);
            m_segments[m_segmentCount].SampleCount = count;
            ++m_segmentCount;
        }
    }
    // Decay and release follow the last segment as 4-byte entries of which only the slope is used.
    // With two segments they lie at 46 and 50; a slope beyond the readable size stays 0.
    UINT decay = 38 + 4 * m_segmentCount;
    if (decay + 2 <= size) m_decaySlope = ReadShort(block + decay);
    if (decay + 6 <= size) m_releaseSlope = ReadShort(block + decay + 4);
    // The block has no separate loop switch here: the loop counts as on when its start lies before
    // the sample end and, unless the setting allows it, not before the sample start.
    m_loopOn = m_loopStart < m_sampleEnd && (m_loopBeforeStart || m_loopStart >= m_sampleStart);
}

// The buffer must hold 46 + 4 * m_segmentCount bytes, for example 58 for three segments. Length is
// set in a local copy of the header because the method is const; Rewrite updates the object's own.
void CZelSampleHdr::Build(BYTE* buffer) const {
    BlockHeader header = m_header;
    header.Length = static_cast<WORD>(24 + 4 * m_segmentCount);
    memcpy(buffer, &header, sizeof header);
    SampleHdrBlock* block = reinterpret_cast<SampleHdrBlock*>(buffer);
    block->SampleStart = m_sampleStart;
    block->SampleEnd = m_sampleEnd;
    // A sample without a loop carries its end as loop start; the object keeps its own.
    block->LoopOfSample = m_loopOn ? m_loopStart : m_sampleEnd;
    block->AmplitudeAdjust = m_ampAdjust;
    block->SampleFlags = m_flags;
    block->MaxTranspose = m_maxTranspose;
    BYTE* out = buffer + 38;
    memcpy(out, m_segments, 4 * m_segmentCount);
    out += 4 * m_segmentCount;
    SampleEnvEntry tail[2] = {{m_decaySlope, 0}, {m_releaseSlope, 0}};
    memcpy(out, tail, sizeof tail);
}

WORD CZelSampleHdr::Rewrite() {
    // An Id outside the bank is never written: changes stay in the object and the result is 0.
    if (m_header.Id >= m_limit) return 0;
    BYTE* block = static_cast<BYTE*>(malloc(Size()));
    if (!block) return ZELCOM_ERR_NO_MEMORY;
    Build(block);
    m_header.Length = static_cast<WORD>(24 + 4 * m_segmentCount);
    WORD result = 0;
    if (m_inScratch)
        ZelcomInsertSampleHdrInScratchBank(m_scratchBank, block, m_header.Id);
    else
        result = LOWORD(ZelcomInsertSampleHdrInSynthBank(m_synth, block, m_header.Id));
    free(block);
    return result;
}

WORD CZelSampleHdr::SetSampleStart(DWORD value) {
    return Store(m_sampleStart, value) ? Rewrite() : 0;
}
WORD CZelSampleHdr::SetSampleEnd(DWORD value) {
    return Store(m_sampleEnd, value) ? Rewrite() : 0;
}
WORD CZelSampleHdr::SetLoopStart(DWORD value) {
    return Store(m_loopStart, value) ? Rewrite() : 0;
}
WORD CZelSampleHdr::SetAmpAdjust(int value) {
    return Store(m_ampAdjust, static_cast<signed char>(value)) ? Rewrite() : 0;
}
WORD CZelSampleHdr::SetFlags(int value) {
    return Store(m_flags, static_cast<BYTE>(value)) ? Rewrite() : 0;
}
WORD CZelSampleHdr::SetMaxTranspose(int value) {
    return Store(m_maxTranspose, static_cast<short>(value)) ? Rewrite() : 0;
}
WORD CZelSampleHdr::SetDecaySlope(int value) {
    return Store(m_decaySlope, static_cast<short>(value)) ? Rewrite() : 0;
}
WORD CZelSampleHdr::SetReleaseSlope(int value) {
    return Store(m_releaseSlope, static_cast<short>(value)) ? Rewrite() : 0;
}

// Counts above the maximum are cut to it. Dropped entries are zeroed, so raising the count again
// brings up fresh segments, not old values.
WORD CZelSampleHdr::SetSegmentCount(UINT n) {
    n = std::min<UINT>(n, MAX_SAMPLE_ENV_SEGMENTS);
    if (n == m_segmentCount) return 0;
    if (n > m_segmentCount) {
        DWORD rate = GetSampleRate();
        // A new segment has slope 0 and lasts half a second, 22050 samples at 44100 Hz, or 500
        // samples when the rate is unknown.
        WORD count = rate ? static_cast<WORD>(rate / 2) : 500;
        for (UINT i = m_segmentCount; i < n; ++i) m_segments[i] = SampleEnvEntry{0, count};
    } else {
        for (UINT i = n; i < m_segmentCount; ++i) m_segments[i] = SampleEnvEntry{};
    }
    m_segmentCount = static_cast<BYTE>(n);
    return Rewrite();
}

WORD CZelSampleHdr::SetSegmentSlope(UINT k, int value) {
    if (k >= m_segmentCount) return 0;
    // The entries are packed records; their fields are compared and set by value.
    short slope = static_cast<short>(value);
    if (m_segments[k].Slope == slope) return 0;
    m_segments[k].Slope = slope;
    return Rewrite();
}

WORD CZelSampleHdr::SetSegmentSampleCount(UINT k, UINT value) {
    if (k >= m_segmentCount) return 0;
    WORD count = static_cast<WORD>(value);
    if (m_segments[k].SampleCount == count) return 0;
    m_segments[k].SampleCount = count;
    return Rewrite();
}

WORD CZelSampleHdr::SetName(LPCSTR text) {
    return StoreName(m_header.Name, text) ? Rewrite() : 0;
}

void CZelSampleHdr::GetName(LPSTR buffer, int capacity) const {
    CopyName(m_header.Name, buffer, capacity);
}

// The start and end setters don't touch m_loopOn, so the bounds are tested again on each call.
BOOL CZelSampleHdr::GetLoopOn() const {
    if (m_loopStart >= m_sampleEnd) return FALSE;
    if (!m_loopBeforeStart && m_loopStart < m_sampleStart) return FALSE;
    return m_loopOn;
}

// Turning the loop on moves an unusable loop start to the sample start: with start 100, end 1000
// and loop start 1000, it becomes 100. Turning it off keeps m_loopStart, so the same loop can
// return later.
WORD CZelSampleHdr::SetLoopOn(BOOL on) {
    on = on ? TRUE : FALSE;
    if (on == m_loopOn) return 0;
    if (on && (m_loopStart >= m_sampleEnd || (!m_loopBeforeStart && m_loopStart < m_sampleStart)))
        m_loopStart = m_sampleStart;
    m_loopOn = on;
    return Rewrite();
}

// Semitones from the sample's rate up to 96000 Hz: 48000 gives 12, 96000 gives 0, and higher rates
// give negative values.
double CZelSampleHdr::RateTerm() const {
    // A sample whose rate is not known has no rate term rather than an infinite one.
    DWORD rate = GetSampleRate();
    return rate ? 12.0 * log2(96000.0 / rate) : 0.0;
}

// With m_maxTranspose 3072 at 48000 Hz this is 61.47 + 12 - 12, rounded to key 61.
int CZelSampleHdr::GetRootKey() const {
    return static_cast<int>(RoundHalfUp(61.47 + m_maxTranspose / 256.0 - RateTerm()));
}

// What the rounded key leaves over, in 1/256 semitone. In the same example, 3072 - 256 * (61 -
// 61.47 + 12) is 120.32, giving 120.
int CZelSampleHdr::GetRootFine() const {
    return static_cast<int>(
        RoundHalfUp(m_maxTranspose - 256.0 * (GetRootKey() - 61.47 + RateTerm())));
}

WORD CZelSampleHdr::SetRootKey(int key, int fine) {
    double t = fine + 256.0 * (key - 61.47 + RateTerm());
    // The clamp keeps the value within a short, since SetMaxTranspose's narrowing cast would
    // otherwise wrap a large one to the opposite sign.
    t = std::clamp(trunc(t), -32768.0, 32767.0);
    return SetMaxTranspose(static_cast<int>(t));
}

UINT CZelSampleHdr::GetResolution() const {
    return m_inScratch ? ZelcomGetResolutionOfSampleInScratchBank(m_scratchBank, m_header.Id)
                       : ZelcomGetResolutionOfSampleInSynth(m_synth, m_header.Id);
}

// Asked of the bank on each call, not cached, so the location and Id must be set before anything
// that depends on the rate, such as the root key or new segments.
DWORD CZelSampleHdr::GetSampleRate() const {
    return m_inScratch ? ZelcomGetSampleRateOfSampleInScratchBank(m_scratchBank, m_header.Id)
                       : ZelcomGetSampleRateOfSampleInSynth(m_synth, m_header.Id);
}

DWORD CZelSampleHdr::GetSampleFileName(LPSTR buffer, UINT capacity) const {
    return m_inScratch
               ? ZelcomGetSampleFileNameInScratchBank(m_scratchBank, m_header.Id, buffer, capacity)
               : ZelcomGetSampleFileNameInSynth(m_synth, m_header.Id, buffer, capacity);
}

BOOL CZelSampleHdr::IsAlias(WORD* target) const {
    return m_inScratch ? ZelcomIsSampleAnAliasInScratchBank(m_scratchBank, m_header.Id, target)
                       : ZelcomIsSampleAnAliasInSynth(m_synth, m_header.Id, target);
}

BOOL CZelSampleHdr::IsExternal() const {
    return m_inScratch ? ZelcomIsSampleExternalInScratchBank(m_scratchBank, m_header.Id)
                       : ZelcomIsSampleExternalInSynth(m_synth, m_header.Id);
}
