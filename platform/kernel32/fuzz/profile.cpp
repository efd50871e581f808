// Fuzz target: reading an INI file through the private-profile calls, both character sets.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "zel/machine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string host = (zel::machine().DriveC() / "fuzz.ini").string();
    std::ofstream(host, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    const char16_t* file = u"C:\\fuzz.ini";
    char16_t wide[4096];
    char narrow[4096];
    GetPrivateProfileSectionNamesW(wide, 4096, file);
    // Every section the file names, whole and by its first key, read both ways.
    for (const char16_t* section = wide; *section;
         section += std::char_traits<char16_t>::length(section) + 1) {
        char16_t keys[1024];
        GetPrivateProfileSectionW(section, keys, 1024, file);
        GetPrivateProfileStringW(section, nullptr, u"", keys, 1024, file);
        if (*keys) {
            char16_t value[64];
            GetPrivateProfileStringW(section, keys, u"none", value, 64, file);
            GetPrivateProfileIntW(section, keys, 7, file);
        }
    }
    GetPrivateProfileSectionNamesA(narrow, 17, "C:\\fuzz.ini");
    GetPrivateProfileStringA("a", "b", "c", narrow, 5, "C:\\fuzz.ini");
    GetPrivateProfileSectionA("a", narrow, 9, "C:\\fuzz.ini");
    WritePrivateProfileStringA("a", "b", "written", "C:\\fuzz.ini");
    return 0;
}
