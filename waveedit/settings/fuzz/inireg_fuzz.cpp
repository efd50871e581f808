// The INIREG table and root-text parsers over arbitrary resource bytes.
#include <cstddef>
#include <cstdint>

#include "vsettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VInfoTable table(data, static_cast<DWORD>(size));
    LoadRootTexts(data, static_cast<DWORD>(size));
    delete table.OpenSection("DEFAULT");
    return 0;
}
