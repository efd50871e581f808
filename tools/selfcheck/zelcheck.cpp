// A small library that the self-check loads by its Windows name.
#include <windows.h>

static LONG g_attached = 0;

extern "C" {

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) InterlockedIncrement(&g_attached);
    return TRUE;
}

// Exported as stdcall: callers may ask for "_ZelCheckAdd@8".
__declspec(dllexport) LONG WINAPI ZelCheckAdd(LONG a, LONG b) { return g_attached ? a + b : -1; }

}
