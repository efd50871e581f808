// Feeds arbitrary bytes to the dialog template walker that property sheets run on page
// templates, and restyles what it accepts.
#include <cstddef>
#include <cstdint>

#include "../dlgtemplate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto info = zel::comctl::ReadTemplate(data, size);
    if (info) {
        auto copy = zel::comctl::WithStyle(data, *info, WS_CHILD, WS_EX_CONTROLPARENT);
        if (copy.size() != info->size) __builtin_trap();
    }
    return 0;
}
