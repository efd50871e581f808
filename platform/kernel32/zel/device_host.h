// The kernel host as user-mode platform code reaches it. ntoskrnl.exe links against kernel32
// and advapi32, so they cannot link against it; instead it is loaded through the module loader
// the first time a device is opened or a service is controlled, and its device-I/O and driver
// entry points are bound here, once, with the types its own header declares.
#pragma once
#include <windows.h>

#include "zel/ntos.h"

namespace zel::devio {

using KernelHost = ntos::HostTable;

// The bound kernel host, or null (last error set) when ntoskrnl.exe cannot be loaded or lacks
// an entry point. The module stays loaded for the life of the process. The machine's processes
// share one kernel host: the first of them to call this serves it (and its card) for all, the
// others' calls go to that process. Taking up that part, a process boots the machine's
// drivers: every kernel-driver service whose Start is boot (0) or system (1) is loaded, so a
// device or service call never sees them stopped. A program or test that needs the boot (or
// the part) without opening anything calls this.
ZEL_API const KernelHost* Kernel();

// The Win32 error for an NT status, as the kernel host maps it.
ZEL_API DWORD ErrorFromStatus(NTSTATUS status);

}  // namespace zel::devio
