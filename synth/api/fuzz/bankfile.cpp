// The bank-file reader on any bytes as a file; whatever it read is saved and read back, and
// the second reading must give the same bank.
#include <windows.h>

#include <string.h>

#include "bankfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* path = "C:\\fuzz.zbf";
    HANDLE h =
        CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE) return 0;
    DWORD written = 0;
    WriteFile(h, data, DWORD(size), &written, NULL);
    CloseHandle(h);

    static BankImage first, second;
    CZelBankFile file;
    WORD result = file.Read(path, first, 1024);
    if (result != ZELCOM_OK && result != ZELCOM_ERR_READ) return 0;
    if (!file.Write("C:\\fuzz2.zbf", first, TRUE, 1024)) __builtin_trap();
    if (file.Read("C:\\fuzz2.zbf", second, 1024) != ZELCOM_OK) __builtin_trap();
    for (int i = 0; i < 512; ++i)
        if (first.programs[i] != second.programs[i] || first.keymaps[i] != second.keymaps[i])
            __builtin_trap();
    for (int i = 0; i < 1024; ++i)
        if (first.sampleHdrs[i] != second.sampleHdrs[i]) __builtin_trap();
    if (first.records != second.records || first.aliases.size() != second.aliases.size())
        __builtin_trap();
    return 0;
}
