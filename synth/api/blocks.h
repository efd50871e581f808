/*
 * Sizes and walkers of the synthesizer's object blocks. Every walk is bounded twice: by the
 * layout's limits (32 layers, 8 global and 16 local segments, 8 modulators, 128 keymap
 * elements, 16 envelope segments) and by the bytes the block really has, so a damaged block
 * from a file or the wire is never read past its end.
 */
#pragma once
#include <zelblock.h>

/* Whole size of a block from its header (length + 22); 0 when fewer than 22 bytes are given. */
DWORD BlockSize(const BYTE* block, DWORD avail);

/* Size of the segment at seg by its kind; 0 when the bytes that tell it are not all within
   avail, or the kind is none of the six. */
DWORD SegmentSize(const BYTE* seg, DWORD avail);

/* Size of a layer: its 16-byte head, its local segments and CCDs up to and including the amp
   CCD. A byte of no known kind is skipped on its own; the walk gives up after three such bytes
   or at the end of avail, and answers what it walked. */
DWORD LayerSize(const BYTE* layer, DWORD avail);

/* The layer count (at most 32), the start of layer i within the block (0 when its offset lies
   outside the block), and the end of the global segments. */
DWORD ProgramLayerCount(const BYTE* block, DWORD size);
DWORD ProgramLayerStart(const BYTE* block, DWORD size, DWORD layer);
DWORD ProgramGlobalsEnd(const BYTE* block, DWORD size);
/* The keymap a layer plays (layer head bytes 10-11); 0xFFFF when the layer is outside. */
WORD ProgramLayerKeymap(const BYTE* block, DWORD size, DWORD layer);
/* What the program's parts add up to: 26 + 2 x layers + globals + each layer's walk. */
DWORD ProgramSize(const BYTE* block, DWORD size);

/* Keymap elements (at most 128, within the block) and the sample header of element i. */
DWORD KeymapElementCount(const BYTE* block, DWORD size);
WORD KeymapElementSample(const BYTE* block, DWORD size, DWORD element);
inline DWORD KeymapSize(DWORD elements) {
    return 24 + 4 * elements;
}

/* Envelope segments of a sample header (at most 16, within the block). */
DWORD SampleHdrSegmentCount(const BYTE* block, DWORD size);
inline DWORD SampleHdrSize(DWORD segments) {
    return 46 + 4 * segments;
}
