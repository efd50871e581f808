// Fuzz target: importing a REGEDIT4 file into the registry, then exporting what it wrote.
#include <cstddef>
#include <cstdint>
#include <string>

#include "zel/regedit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string diagnostic;
    zel::reg::ImportRegedit4(text, &diagnostic);
    std::string exported;
    zel::reg::ExportRegedit4("HKEY_CURRENT_USER\\Software", &exported);
    return 0;
}
