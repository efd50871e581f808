// Stands in for the wave editor in the keymap page's tests. It writes the command line it was
// given, everything after its own name, to a file named like itself with ".args" added, then
// sets the event "Zel.WaveEditorRan" so that a test can wait for it on the machine clock.
#include <string.h>
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR line, int) {
    char path[MAX_PATH + 8] = {};
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return 1;
    strcpy(path + n, ".args");
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 2;
    DWORD written = 0;
    BOOL ok = WriteFile(file, line, static_cast<DWORD>(strlen(line)), &written, nullptr);
    CloseHandle(file);
    HANDLE ran = OpenEventA(EVENT_MODIFY_STATE, FALSE, "Zel.WaveEditorRan");
    if (ran) {
        SetEvent(ran);
        CloseHandle(ran);
    }
    return ok ? 0 : 3;
}
