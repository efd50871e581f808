// Fuzzes the compound file reader: any image is either refused or parses into a tree that
// writes out as an image the reader takes again.
#include <stddef.h>
#include <stdint.h>

#include <cstdlib>

#include "../cfb.h"

namespace cfb = zel::ole32::cfb;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cfb::Entry root;
    if (cfb::Parse(data, size, &root) != S_OK) return 0;
    std::vector<BYTE> image = cfb::Serialize(root);
    cfb::Entry again;
    if (cfb::Parse(image.data(), image.size(), &again) != S_OK) abort();
    return 0;
}
