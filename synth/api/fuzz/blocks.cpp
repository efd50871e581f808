// The block walkers on any bytes taken as a program, keymap or sample header: each walk stays
// within the block it was handed (the sanitizer sees any read beyond).
#include "blocks.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto block = std::make_unique<BYTE[]>(size ? size : 1);
    for (size_t i = 0; i < size; ++i) block[i] = data[i];
    DWORD n = static_cast<DWORD>(size);
    const BYTE* b = block.get();
    BlockSize(b, n);
    if (ProgramGlobalsEnd(b, n) > n && n >= 26) __builtin_trap();
    ProgramSize(b, n);
    for (DWORD l = 0; l < ProgramLayerCount(b, n); ++l) {
        DWORD start = ProgramLayerStart(b, n, l);
        if (start && LayerSize(b + start, n - start) > n - start) __builtin_trap();
        ProgramLayerKeymap(b, n, l);
    }
    for (DWORD e = 0; e < KeymapElementCount(b, n); ++e) KeymapElementSample(b, n, e);
    SampleHdrSegmentCount(b, n);
    if (n) SegmentSize(b, n);
    return 0;
}
