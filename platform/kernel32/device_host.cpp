// Binding of the kernel host's entry points (see zel/device_host.h).
#include "zel/device_host.h"

#include "device_remote.h"

#include <atomic>
#include <mutex>

namespace zel::devio {
namespace {

struct Binding {
    KernelHost host{};
    DWORD error = ERROR_SUCCESS;
    bool ok = false;
};

Binding BindKernel() {
    Binding b;
    HMODULE module = LoadLibraryA("ntoskrnl.exe");
    if (!module) {
        b.error = GetLastError();
        return b;
    }
    using TableEntry = const KernelHost* (*)(void);
    auto table = reinterpret_cast<TableEntry>(GetProcAddress(module, "ZelNtosHostTable"));
    b.ok = table != nullptr;
    if (b.ok) b.host = *table();
    if (!b.ok) b.error = ERROR_PROC_NOT_FOUND;
    return b;
}

}  // namespace

const KernelHost* Kernel() {
    static std::once_flag once;
    static Binding binding;
    static const KernelHost* facade = nullptr;
    std::call_once(once, [] {
        binding = BindKernel();
        if (binding.ok) facade = shared::Facade(binding.host);
    });
    if (!binding.ok) {
        SetLastError(binding.error);
        return nullptr;
    }
    // The machine boots its boot- and system-start drivers when the host is first needed:
    // here, in the process that serves the machine's kernel host. Done outside the binding's
    // once-guard, so a driver that binds the host again does not block.
    static std::atomic<bool> routed{false};
    if (!routed.exchange(true)) facade->StartSystemDrivers();
    return facade;
}

DWORD ErrorFromStatus(NTSTATUS status) {
    if (status == STATUS_SUCCESS) return ERROR_SUCCESS;
    const KernelHost* k = Kernel();
    return k ? DWORD(k->NtStatusToDosError(status)) : ERROR_GEN_FAILURE;
}

}  // namespace zel::devio
