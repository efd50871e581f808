// The start-up of a library that has its own application object: linked into that library, it
// gives the library a module state of its own and runs the application's InitInstance when
// the library is attached and ExitInstance when it is detached, with that state current.
#include <afx.h>

#include "zel/afx_app.h"

extern "C" __attribute__((visibility("hidden"))) AFX_MODULE_STATE* _AfxDllModuleState() {
    // Destroyed with the library, after its detach.
    static AFX_MODULE_STATE state(TRUE);
    return &state;
}

extern "C" __attribute__((visibility("hidden"))) BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    AFX_MODULE_STATE* state = _AfxDllModuleState();
    if (reason == DLL_PROCESS_ATTACH) {
        state->m_hCurrentInstanceHandle = instance;
        state->m_hCurrentResourceHandle = instance;
        AFX_MANAGE_STATE(state);
        return zel::afx::LibraryAttach(state);
    }
    if (reason == DLL_PROCESS_DETACH) {
        AFX_MANAGE_STATE(state);
        zel::afx::LibraryDetach(state);
    }
    return TRUE;
}
