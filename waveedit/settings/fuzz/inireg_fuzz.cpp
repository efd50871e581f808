// The INIREG table and root-text parsers over arbitrary resource bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "vsettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VInfoTable table(data, static_cast<DWORD>(size));
    LoadRootTexts(data, static_cast<DWORD>(size));
    delete table.OpenSection("DEFAULT");
    // The same bytes as a RECOVERY value: name before the first NUL, text after it.
    std::string bytes(reinterpret_cast<const char*>(data), size);
    size_t split = bytes.find('\0');
    std::string name = bytes.substr(0, split),
                text = split == std::string::npos ? "" : bytes.substr(split + 1);
    VSectionRecovery::RECOVERY_DATA entry;
    VSectionRecovery::ParseRecoveryValue(name.c_str(), text.c_str(), entry);
    return 0;
}
