// Calls from the thread machinery into the module loader, so that every loaded module's
// DllMain sees DLL_THREAD_ATTACH when a thread starts and DLL_THREAD_DETACH when it ends.
#pragma once
#include <windows.h>

namespace zel::loader {

// Called on a new thread before its start routine runs.
ZEL_API void NotifyThreadAttach();
// Called on a thread after its start routine returns or ExitThread is called.
ZEL_API void NotifyThreadDetach();

}  // namespace zel::loader
