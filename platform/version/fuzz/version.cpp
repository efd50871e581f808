// Fuzz target: version information from module files. The first byte picks whether the input
// is a whole module file or the version resource inside a well-formed one; the block is then
// queried for its fixed part, translations and strings in both character sets.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <vector>

#include "../../kernel32/tests/resource_builder.h"
#include "zel/machine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    bool wholeFile = data[0] & 1;
    zeltest::Bytes input(data + 1, data + size);
    zeltest::Bytes file =
        wholeFile ? input : zeltest::ModuleFile(zeltest::BuildImage({{16, u"", 1, u"", 0, input}}));
    std::ofstream(zel::machine().DriveC() / "fuzzver.dll", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));

    DWORD handle = 0;
    DWORD length = GetFileVersionInfoSizeW(u"C:\\fuzzver.dll", &handle);
    if (length) {
        std::vector<uint8_t> block(length);
        if (GetFileVersionInfoW(u"C:\\fuzzver.dll", 0, length, block.data())) {
            LPVOID value;
            UINT valueLength;
            VerQueryValueW(block.data(), u"\\", &value, &valueLength);
            if (VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &value, &valueLength) &&
                valueLength >= 4) {
                DWORD translation;
                memcpy(&translation, value, 4);
                char path[64];
                snprintf(path, sizeof path, "\\StringFileInfo\\%04x%04x\\FileVersion",
                         unsigned(LOWORD(translation)), unsigned(HIWORD(translation)));
                VerQueryValueA(block.data(), path, &value, &valueLength);
            }
            VerQueryValueA(block.data(), "\\StringFileInfo\\040904E4\\ProductName", &value,
                           &valueLength);
            VerQueryValueW(block.data(), u"\\StringFileInfo\\040904E4\\CompanyName", &value,
                           &valueLength);
        }
    }
    HMODULE module = LoadLibraryExW(u"C:\\fuzzver.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module) {
        HRSRC res = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(16));
        if (res) LockResource(LoadResource(module, res));
        FreeLibrary(module);
    }
    return 0;
}
