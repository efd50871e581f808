// user32's entry point: a thread's windows are destroyed as the thread detaches, before its
// thread object is signalled, so whoever waits for the thread finds them gone.
#include "wm.h"

namespace zel::user {
void DestroyThreadWindows();
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_THREAD_DETACH) zel::user::DestroyThreadWindows();
    return TRUE;
}
