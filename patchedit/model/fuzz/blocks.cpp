// The model objects' Parse on arbitrary blocks (by their type byte), then Build: nothing is
// read outside the block, and a block built once parses and builds back to the same bytes.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "../tests/fakezelcom.h"
#include "keymap.h"
#include "program.h"
#include "samplehdr.h"

namespace {

template <typename Model>
std::vector<BYTE> Build(Model& model) {
    std::vector<BYTE> out(model.Size());
    model.Build(out.data());
    return out;
}

template <typename Model>
void Check(const uint8_t* data, size_t size) {
    Model first;
    first.Parse(data, static_cast<UINT>(size));
    std::vector<BYTE> built = Build(first);
    Model second;
    second.Parse(built.data(), static_cast<UINT>(built.size()));
    if (Build(second) != built) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact copy, so that the sanitizer sees any read past the block's end.
    std::vector<uint8_t> block(data, data + size);
    const uint8_t* p = block.empty() ? nullptr : block.data();
    switch (size ? data[0] : 0) {
        case OBJECT_PROGRAM:
            Check<CZelProgram>(p, size);
            break;
        case OBJECT_KEYMAP:
            Check<CZelKeymap>(p, size);
            break;
        default:
            Check<CZelSampleHdr>(p, size);
            break;
    }
    return 0;
}
