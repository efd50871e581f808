/*
 * Block sizes and walkers: the reader side of the block layout that the API's usage counts,
 * copies and transfer sums rely on.
 */
#include "blocks.h"

// Reads low byte first, one byte at a time, so a field may lie at an odd address.
static WORD Word(const BYTE* p) {
    return (WORD)(p[0] | p[1] << 8);
}

// The answer comes from the length field and can exceed avail, so a caller that walks the block
// must clamp it, as KeymapElementCount does.
DWORD BlockSize(const BYTE* block, DWORD avail) {
    if (block == NULL || avail < BLOCK_HEADER_SIZE) return 0;
    return Word(block + 4) + BLOCK_HEADER_SIZE;
}

DWORD SegmentSize(const BYTE* seg, DWORD avail) {
    if (avail < 2) return 0;
    switch (seg[0] & 0xF0) {
    case SEG_LFO:
    case SEG_FUN:
        return 6;
    case SEG_ENV: {
        if (avail < 3) return 0;
        BYTE c = seg[2];
        // The three counts share one byte and each counted stage takes 2 bytes: 0x5F holds 7, 3
        // and 2, so the segment has 14 + 2 * 12 = 38 bytes.
        return 14 + 2 * ((c & 7) + ((c >> 3) & 3) + ((c >> 5) & 3));
    }
    case SEG_FILTER_CCD:
        if (avail < 3) return 0;
        // A low nibble of 1 to 7 means the full form; 0 and 8 to 15 mean the 4-byte form.
        if ((seg[2] & 0x0F) == 0 || (seg[2] & 0x0F) >= 8) return 4;
        /* a filter that is on has the full form */
        [[fallthrough]];
    case SEG_PITCH_CCD:
    case SEG_AMP_CCD: {
        if (avail < 10) return 0;
        // The result may still exceed avail, since only the count byte has been checked; the
        // walkers compare it with the bytes left.
        DWORD mods = seg[9] > MAX_MODULATORS ? MAX_MODULATORS : seg[9];
        return 10 + 4 * mods;
    }
    default:
        return 0;
    }
}

DWORD LayerSize(const BYTE* layer, DWORD avail) {
    if (avail < sizeof(LayerHead)) return 0;
    DWORD at = sizeof(LayerHead);
    DWORD locals = 0, strays = 0;
    while (at < avail) {
        BYTE kind = layer[at] & 0xF0;
        DWORD n = SegmentSize(layer + at, avail - at);
        if (n == 0) {
            if (kind == SEG_LFO || kind == SEG_ENV || kind == SEG_FUN || kind == SEG_FILTER_CCD ||
                kind == SEG_PITCH_CCD || kind == SEG_AMP_CCD)
                break; /* a known kind cut off by the end of the block */
            // Strays add up over the whole layer, and good segments between them do not reset the
            // count. The third one is not included in the size.
            if (++strays == 3) break;
            ++at;
            continue;
        }
        if ((kind == SEG_LFO || kind == SEG_ENV || kind == SEG_FUN) && ++locals > MAX_LOCAL_SEGMENTS) break;
        if (n > avail - at) break;
        at += n;
        if (kind == SEG_AMP_CCD) break; /* the layer's last segment */
    }
    return at;
}

DWORD ProgramLayerCount(const BYTE* block, DWORD size) {
    if (block == NULL || size < 26) return 0;
    DWORD layers = block[24] > MAX_LAYERS ? MAX_LAYERS : block[24];
    /* only as many offsets as the block holds */
    DWORD room = (size - 26) / 2;
    return layers < room ? layers : room;
}

DWORD ProgramLayerStart(const BYTE* block, DWORD size, DWORD layer) {
    if (layer >= ProgramLayerCount(block, size)) return 0;
    // Offsets count from the end of the 22-byte header. With 32 layers and no globals the first is
    // 4 + 64 = 68, which gives byte 90, just behind the offset table. A valid start is therefore
    // never 0.
    DWORD start = BLOCK_HEADER_SIZE + Word(block + 26 + 2 * layer);
    return start + sizeof(LayerHead) <= size ? start : 0;
}

DWORD ProgramGlobalsEnd(const BYTE* block, DWORD size) {
    if (block == NULL || size < 26) return 0;
    DWORD at = 26 + 2 * ProgramLayerCount(block, size);
    DWORD globals = block[25] > MAX_GLOBAL_SEGMENTS ? MAX_GLOBAL_SEGMENTS : block[25];
    for (DWORD g = 0; g < globals && at < size; ++g) {
        BYTE kind = block[at] & 0xF0;
        if (kind != SEG_LFO && kind != SEG_ENV && kind != SEG_FUN) break;
        DWORD n = SegmentSize(block + at, size - at);
        if (n == 0 || n > size - at) break;
        at += n;
    }
    return at;
}

WORD ProgramLayerKeymap(const BYTE* block, DWORD size, DWORD layer) {
    DWORD start = ProgramLayerStart(block, size, layer);
    return start ? Word(block + start + 10) : 0xFFFF;
}

DWORD ProgramSize(const BYTE* block, DWORD size) {
    DWORD total = ProgramGlobalsEnd(block, size);
    DWORD layers = ProgramLayerCount(block, size);
    for (DWORD i = 0; i < layers; ++i) {
        DWORD start = ProgramLayerStart(block, size, i);
        // A layer whose offset lies outside adds nothing, and gaps between layers are not counted,
        // so the sum can differ from the length in the header.
        if (start) total += LayerSize(block + start, size - start);
    }
    return total;
}

DWORD KeymapElementCount(const BYTE* block, DWORD size) {
    DWORD whole = BlockSize(block, size);
    if (whole > size) whole = size;
    if (whole < 24) return 0;
    // A 282-byte block gives (282 - 24) / 4 = 64 elements; leftover bytes that do not fill an
    // element are dropped.
    DWORD elements = (whole - 24) / 4;
    return elements > MAX_KEYMAP_ELEMENTS ? MAX_KEYMAP_ELEMENTS : elements;
}

WORD KeymapElementSample(const BYTE* block, DWORD size, DWORD element) {
    if (element >= KeymapElementCount(block, size)) return 0xFFFF;
    return Word(block + 24 + 4 * element + 2);
}

DWORD SampleHdrSegmentCount(const BYTE* block, DWORD size) {
    if (block == NULL || size < 46) return 0;
    DWORD segments = 0;
    /* the list ends at the first zero sample count: the decay entry */
    while (segments < MAX_SAMPLE_ENV_SEGMENTS && 38 + 4 * segments + 4 <= size &&
           Word(block + 38 + 4 * segments + 2) != 0)
        ++segments;
    return segments;
}
