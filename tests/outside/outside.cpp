// A plain Win32 console program: it writes a registry value, an INI entry and a file, reads
// them back and prints what it saw.
#include <stdio.h>
#include <windows.h>

int main() {
    HKEY key;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Outside", 0, NULL, 0, KEY_ALL_ACCESS, NULL,
                        &key, NULL) != ERROR_SUCCESS)
        return 1;
    DWORD value = 42, size = sizeof(value), type = 0;
    RegSetValueExA(key, "Answer", 0, REG_DWORD, (const BYTE*)&value, sizeof(value));
    value = 0;
    RegQueryValueExA(key, "Answer", NULL, &type, (BYTE*)&value, &size);
    RegCloseKey(key);

    WritePrivateProfileStringA("Outside", "Greeting", "hello", "outside.ini");
    char greeting[32];
    GetPrivateProfileStringA("outside", "GREETING", "", greeting, sizeof(greeting), "OUTSIDE.INI");

    HANDLE file = CreateFileA("C:\\TEMP\\outside.txt", GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    DWORD written = 0;
    WriteFile(file, "data", 4, &written, NULL);
    CloseHandle(file);

    printf("registry %lu, profile %s, file %lu bytes\n", (unsigned long)value, greeting,
           (unsigned long)written);
    return (value == 42 && lstrcmpA(greeting, "hello") == 0 && written == 4) ? 0 : 1;
}
