// The layer object: parse, build and size of a LayerBlock, and the slot rules shared with the
// program's global segments.
#include "layer.h"

#include <string.h>

#include <algorithm>

#include "settings.h"

namespace {

// These are the starting contents of the segments that SetKindCount adds. It puts the slot number
// into the first byte after copying them.
const BYTE kNewLfo[LFO_SEGMENT_SIZE] = {SEG_LFO, LFO_SEGMENT_SIZE, 1, 0, 32, 127};
const BYTE kNewFun[FUN_SEGMENT_SIZE] = {SEG_FUN, FUN_SEGMENT_SIZE, 0, 64, 64, 64};
// With a configuration of 0 the envelope has the minimum of three points, 14 bytes in all. The
// points are the three pairs from byte 8 on, with the same values that ChangeEnvSection gives to
// added points.
const BYTE kNewEnv[14] = {SEG_ENV, 14, 0, 127, 127, 127, 127, 0, 0, 25, 0, 25, 0, 25};

// Reads one CCD with its modulators into head and mods; returns the bytes it spans in the
// block (10 + 4 x its declared count), or 0 when its fixed part or kept modulators do not fit.
UINT ReadCcd(const BYTE* p, UINT left, BYTE* head, BYTE* count, Modulator* mods) {
    if (left < CCD_HEAD_SIZE) return 0;
    UINT declared = p[9];
    UINT kept = std::min<UINT>(declared, MAX_MODULATORS);
    // Just the modulators that are kept have to fit, since the surplus ones are never read.
    if (left < CCD_HEAD_SIZE + 4 * kept) return 0;
    memcpy(head, p, CCD_HEAD_SIZE);
    memcpy(mods, p + CCD_HEAD_SIZE, 4 * kept);
    // The count byte stays equal to the modulators kept, so that the CCD builds as read.
    *count = head[9] = static_cast<BYTE>(kept);
    // The span uses the declared count, so that the caller steps over dropped modulators too. It
    // may lead past the block's end, which the caller's loop condition catches.
    return CCD_HEAD_SIZE + 4 * declared;
}

// The count byte inside the head is written as it stands, so it must already equal count;
// SetModCount and DeleteMod keep the two in step. Three modulators make 22 bytes.
UINT WriteCcd(BYTE* out, const BYTE* head, BYTE count, const Modulator* mods) {
    UINT kept = std::min<UINT>(count, MAX_MODULATORS);
    memcpy(out, head, CCD_HEAD_SIZE);
    memcpy(out + CCD_HEAD_SIZE, mods, 4 * kept);
    return CCD_HEAD_SIZE + 4 * kept;
}

}  // namespace

// A nonzero first byte marks a segment as present. The kinds are tested in the same order as in
// BuildSlot; if the two differed, buffers allocated from Size would no longer match what Build
// writes.
UINT SegmentSlots::SlotSize(UINT slot) const {
    if (lfo[slot][0]) return LFO_SEGMENT_SIZE;
    if (env[slot][0]) return EnvSegmentSize(env[slot][2]);
    if (fun[slot][0]) return FUN_SEGMENT_SIZE;
    return 0;
}

UINT SegmentSlots::BuildSlot(UINT slot, BYTE* out) const {
    UINT size = SlotSize(slot);
    if (lfo[slot][0])
        memcpy(out, lfo[slot], size);
    else if (env[slot][0])
        memcpy(out, env[slot], size);
    else if (fun[slot][0])
        memcpy(out, fun[slot], size);
    return size;
}

bool SegmentSlots::SetKindCount(BYTE kind, UINT n) {
    BYTE* count = kind == SEG_LFO ? lfoCount : kind == SEG_ENV ? envCount : funCount;
    auto has = [&](UINT slot) {
        return (kind == SEG_LFO   ? lfo[slot][0]
                : kind == SEG_ENV ? env[slot][0]
                                  : fun[slot][0]) != 0;
    };
    // All kinds share the same slots, so a request is cut to the room the other kinds leave. With
    // 16 slots and 10 segments of other kinds, a request for 8 becomes 6.
    UINT others = *lfoCount + *envCount + *funCount - *count;
    n = std::min(n, slots);
    if (others + n > slots) n = others > slots ? 0 : slots - others;
    if (n == *count) return false;
    bool changed = false;
    while (*count < n) {
        // The new segment goes to the first free slot at or above the highest one of its kind,
        // else to the first free slot from the start.
        UINT last = 0;
        for (UINT s = 0; s < slots; ++s)
            if (has(s)) last = s;
        UINT found = slots;
        for (UINT s = last; s < slots && found == slots; ++s)
            if (!Occupied(s)) found = s;
        // When last is 0 the first search has already covered every slot, so a second pass is
        // needed just for a higher starting point.
        if (found == slots && last > 0)
            for (UINT s = 0; s < slots && found == slots; ++s)
                if (!Occupied(s)) found = s;
        if (found == slots) break;
        if (kind == SEG_LFO)
            memcpy(lfo[found], kNewLfo, sizeof kNewLfo);
        else if (kind == SEG_ENV)
            memcpy(env[found], kNewEnv, sizeof kNewEnv);
        else
            memcpy(fun[found], kNewFun, sizeof kNewFun);
        BYTE* first = kind == SEG_LFO ? lfo[found] : kind == SEG_ENV ? env[found] : fun[found];
        // The low four bits of the first byte carry the slot number, from which the layer's Parse
        // puts the segment back into the same slot.
        first[0] = static_cast<BYTE>(kind + found);
        ++*count;
        changed = true;
    }
    // Segments are removed from the highest slot down, so the remaining ones keep their slot
    // numbers. Zeroing the segment is what frees the slot.
    for (UINT s = slots; s-- > 0 && *count > n;) {
        if (!has(s)) continue;
        if (kind == SEG_LFO)
            memset(lfo[s], 0, LFO_SEGMENT_SIZE);
        else if (kind == SEG_ENV)
            memset(env[s], 0, ENV_SEGMENT_MAX);
        else
            memset(fun[s], 0, FUN_SEGMENT_SIZE);
        --*count;
        changed = true;
    }
    *total = static_cast<BYTE>(*lfoCount + *envCount + *funCount);
    return changed;
}

// The configuration byte holds each section's point count minus one: attack in bits 0 to 2, decay
// in bits 3 and 4, release in bits 5 and 6. The sections thus hold 1 to 8, 1 to 4 and 1 to 4
// points, and the largest total of 16 exactly fills the 40 bytes of an ENV segment.
bool ChangeEnvSection(BYTE* env, int section, UINT count) {
    static const int shift[3] = {0, 3, 5};
    static const UINT mask[3] = {7, 3, 3};
    BYTE& configuration = env[2];
    count = std::clamp<UINT>(count, 1, mask[section] + 1);
    UINT counts[3] = {(configuration & 7u) + 1, ((configuration >> 3) & 3u) + 1,
                      ((configuration >> 5) & 3u) + 1};
    UINT old = counts[section];
    if (count == old) return false;
    UINT total = counts[0] + counts[1] + counts[2];
    UINT end = 0;  // first point behind the section
    for (int s = 0; s <= section; ++s) end += counts[s];
    EnvPoint* points = reinterpret_cast<EnvPoint*>(env + 8);
    if (count < old) {
        UINT drop = old - count;
        // The section loses its last points. Later sections move down over them, and the bytes
        // freed at the end are zeroed.
        memmove(points + end - drop, points + end, (total - end) * sizeof(EnvPoint));
        memset(points + total - drop, 0, drop * sizeof(EnvPoint));
    } else {
        UINT grow = count - old;
        // Later sections move up before the gap is filled, or their first points would be
        // overwritten. For configuration 0x09 (2, 2 and 1 points) and an attack count of 3, points
        // 2 to 4 move to 3 to 5, point 2 is new, the configuration becomes 0x0A and the size 20.
        memmove(points + end + grow, points + end, (total - end) * sizeof(EnvPoint));
        for (UINT i = 0; i < grow; ++i) points[end + i] = EnvPoint{0, 25};
    }
    // Bit 7 and the other sections' bits are kept as they are.
    configuration = static_cast<BYTE>((configuration & ~(mask[section] << shift[section])) |
                                      ((count - 1) << shift[section]));
    env[1] = static_cast<BYTE>(EnvSegmentSize(configuration));
    return true;
}

CZelLayer::CZelLayer() {
    Reset();
}

CZelLayer::~CZelLayer() = default;

// Fields are cleared one by one, since the object derives from CObject and has a virtual table
// pointer that a memset over the whole object would destroy.
void CZelLayer::Reset() {
    memset(&m_head, 0, sizeof m_head);
    m_segmentCount = m_lfoCount = m_envCount = m_funCount = 0;
    memset(m_lfo, 0, sizeof m_lfo);
    memset(m_env, 0, sizeof m_env);
    memset(m_fun, 0, sizeof m_fun);
    memset(m_pitch, 0, sizeof m_pitch);
    memset(m_filter, 0, sizeof m_filter);
    memset(m_amp, 0, sizeof m_amp);
    m_pitchModCount = m_ampModCount = 0;
    m_filterModCount[0] = m_filterModCount[1] = 0;
    memset(m_pitchMods, 0, sizeof m_pitchMods);
    memset(m_filterMods, 0, sizeof m_filterMods);
    memset(m_ampMods, 0, sizeof m_ampMods);
    SetDefaultState();
}

// This sets the head and the CCDs but does not touch the LFO, ENV and FUN slots; Reset clears
// those first.
void CZelLayer::SetDefaultState() {
    memset(&m_head, 0, sizeof m_head);
    m_head.HighKey = 127;
    m_head.HighVelocity = 127;
    m_head.Pan = 0x2F;
    static const BYTE pitch[CCD_HEAD_SIZE] = {SEG_PITCH_CCD, 10, 0, 0, 0, 0, 0, 0, 64, 0};
    memcpy(m_pitch, pitch, sizeof pitch);
    memset(m_filter, 0, sizeof m_filter);
    // Both filters start switched off, as the low four bits of their configuration are 0, and so
    // take the short form. A new layer therefore builds to its head plus 28 bytes: 10 for pitch, 4
    // for each filter and 10 for amp.
    m_filter[0][0] = m_filter[1][0] = SEG_FILTER_CCD;
    m_filter[0][1] = m_filter[1][1] = FILTER_SHORT_SIZE;
    m_filter[1][2] = 0x10;
    // The level setting is stored relative to 64 as a signed byte: 70 gives 6, and 60 gives 0xFC.
    int level = GetLayerLevel();
    const BYTE amp[CCD_HEAD_SIZE] = {SEG_AMP_CCD, 10, 0x10, 0, static_cast<BYTE>(level - 64),
                                     0,           0,  64,   0, 0};
    memcpy(m_amp, amp, sizeof amp);
    m_pitchModCount = m_ampModCount = 0;
    m_filterModCount[0] = m_filterModCount[1] = 0;
}

// The view holds pointers into this layer, so changes made through it change the layer, and it
// must not outlive the layer.
SegmentSlots CZelLayer::Slots() const {
    // The slot view is shared by readers and the program's setters.
    auto* self = const_cast<CZelLayer*>(this);
    return SegmentSlots{self->m_lfo,           self->m_env,       self->m_fun,
                        &self->m_lfoCount,     &self->m_envCount, &self->m_funCount,
                        &self->m_segmentCount, LOCAL_SLOTS};
}

void CZelLayer::Parse(const BYTE* block, UINT size) {
    // A null block leaves the layer as it was, unlike a short one, which resets it first.
    if (!block) return;
    Reset();
    memcpy(&m_head, block, std::min<UINT>(size, sizeof m_head));
    UINT pos = sizeof m_head;
    UINT filter = 0, foreign = 0;
    // Unknown bytes are skipped one at a time, and the third one in the whole layer ends the
    // parse.
    while (foreign < 3 && pos < size) {
        const BYTE* p = block + pos;
        UINT left = size - pos;
        BYTE kind = p[0] & 0xF0;
        UINT slot = p[0] & 0x0F;
        if (kind == SEG_LFO || kind == SEG_FUN) {
            if (left < LFO_SEGMENT_SIZE) break;
            BYTE* target = kind == SEG_LFO ? m_lfo[slot] : m_fun[slot];
            BYTE& count = kind == SEG_LFO ? m_lfoCount : m_funCount;
            if (m_segmentCount < LOCAL_SLOTS) {
                // A repeated slot number replaces the segment there rather than counting twice.
                if (!target[0]) ++count, ++m_segmentCount;
                memcpy(target, p, LFO_SEGMENT_SIZE);
            }
            // The position moves on even when all slots are taken and the segment was not stored,
            // so that the CCDs behind it are still found.
            pos += LFO_SEGMENT_SIZE;
        } else if (kind == SEG_ENV) {
            if (left < 3) break;
            UINT length = EnvSegmentSize(p[2]);
            if (left < length) break;
            if (m_segmentCount < LOCAL_SLOTS) {
                if (!m_env[slot][0]) ++m_envCount, ++m_segmentCount;
                // The slot is cleared first because a repeated slot number may replace a longer
                // envelope, whose last points would otherwise remain.
                memset(m_env[slot], 0, ENV_SEGMENT_MAX);
                memcpy(m_env[slot], p, length);
            }
            pos += length;
        } else if (kind == SEG_PITCH_CCD) {
            UINT span = ReadCcd(p, left, m_pitch, &m_pitchModCount, m_pitchMods);
            if (!span) break;
            pos += span;
        } else if (kind == SEG_FILTER_CCD) {
            // The first filter CCD goes to filter 0, the second to filter 1, and further ones
            // overwrite filter 1.
            UINT f = std::min<UINT>(filter, 1);
            if (left < 3) break;
            if (FilterIsOn(p[2])) {
                UINT span = ReadCcd(p, left, m_filter[f], &m_filterModCount[f], m_filterMods[f]);
                if (!span) break;
                pos += span;
            } else {
                if (left < FILTER_SHORT_SIZE) break;
                memcpy(m_filter[f], p, FILTER_SHORT_SIZE);
                m_filterModCount[f] = 0;
                pos += FILTER_SHORT_SIZE;
            }
            ++filter;
        } else if (kind == SEG_AMP_CCD) {
            ReadCcd(p, left, m_amp, &m_ampModCount, m_ampMods);
            // The amp CCD ends a layer. The program passes everything up to the end of its block,
            // so reading on would run into the next layer.
            break;
        } else {
            ++foreign;
            ++pos;
        }
    }
}

// This must count exactly what Build writes, with the same slot precedence, modulator limit and
// short form for filters that are off, because callers allocate from it and step by it.
WORD CZelLayer::Size() const {
    UINT size = sizeof(LayerHead);
    for (UINT s = 0; s < LOCAL_SLOTS; ++s) size += Slots().SlotSize(s);
    size += CCD_HEAD_SIZE + 4 * std::min<UINT>(m_pitchModCount, MAX_MODULATORS);
    for (int f = 0; f < 2; ++f)
        size += FilterIsOn(m_filter[f][2])
                    ? CCD_HEAD_SIZE + 4 * std::min<UINT>(m_filterModCount[f], MAX_MODULATORS)
                    : FILTER_SHORT_SIZE;
    size += CCD_HEAD_SIZE + 4 * std::min<UINT>(m_ampModCount, MAX_MODULATORS);
    return static_cast<WORD>(size);
}

// The buffer must have room for Size() bytes. The amp CCD has to come last, since Parse stops
// there.
void CZelLayer::Build(BYTE* buffer) const {
    BYTE* out = buffer;
    memcpy(out, &m_head, sizeof m_head);
    out += sizeof m_head;
    SegmentSlots slots = Slots();
    for (UINT s = 0; s < LOCAL_SLOTS; ++s) out += slots.BuildSlot(s, out);
    out += WriteCcd(out, m_pitch, m_pitchModCount, m_pitchMods);
    for (int f = 0; f < 2; ++f) {
        if (FilterIsOn(m_filter[f][2])) {
            out += WriteCcd(out, m_filter[f], m_filterModCount[f], m_filterMods[f]);
        } else {
            memcpy(out, m_filter[f], FILTER_SHORT_SIZE);
            out += FILTER_SHORT_SIZE;
        }
    }
    WriteCcd(out, m_amp, m_ampModCount, m_ampMods);
}

void CZelLayer::CopyFrom(const CZelLayer& other) {
    // Copying a layer onto itself must stop here, or Reset would wipe the source.
    if (&other == this) return;
    Reset();
    m_head = other.m_head;
    m_segmentCount = other.m_segmentCount;
    m_lfoCount = other.m_lfoCount;
    m_envCount = other.m_envCount;
    m_funCount = other.m_funCount;
    memcpy(m_lfo, other.m_lfo, sizeof m_lfo);
    memcpy(m_env, other.m_env, sizeof m_env);
    memcpy(m_fun, other.m_fun, sizeof m_fun);
    memcpy(m_pitch, other.m_pitch, sizeof m_pitch);
    m_pitchModCount = other.m_pitchModCount;
    memcpy(m_pitchMods, other.m_pitchMods, sizeof m_pitchMods);
    memcpy(m_filter, other.m_filter, sizeof m_filter);
    memcpy(m_filterModCount, other.m_filterModCount, sizeof m_filterModCount);
    memcpy(m_filterMods, other.m_filterMods, sizeof m_filterMods);
    memcpy(m_amp, other.m_amp, sizeof m_amp);
    m_ampModCount = other.m_ampModCount;
    memcpy(m_ampMods, other.m_ampMods, sizeof m_ampMods);
}

UINT CZelLayer::EnvPointCount(UINT slot) const {
    if (slot >= LOCAL_SLOTS || !m_env[slot][0]) return 0;
    // A configuration of 0x09 has two extra points and so gives 5.
    return EnvExtraPoints(m_env[slot][2]) + 3;
}
