// Binding of the kernel host's entry points (see zel/device_host.h).
#include "zel/device_host.h"

#include <atomic>
#include <mutex>

namespace zel::devio {
namespace {

// Exported C++ names of the host's interface functions (Itanium mangling). The member types
// come from the host's header, so a signature change there fails to resolve here at run time
// rather than calling through a wrong type.
constexpr const char* kLoadDriver =
    "_ZN3zel4ntos10LoadDriverESt17basic_string_viewIcSt11char_traitsIcEE";
constexpr const char* kUnloadDriver =
    "_ZN3zel4ntos12UnloadDriverESt17basic_string_viewIcSt11char_traitsIcEE";
constexpr const char* kIsDriverLoaded =
    "_ZN3zel4ntos14IsDriverLoadedESt17basic_string_viewIcSt11char_traitsIcEE";
constexpr const char* kStartSystemDrivers = "_ZN3zel4ntos18StartSystemDriversB5cxx11Ev";
constexpr const char* kOpenDevice =
    "_ZN3zel4ntos10OpenDeviceESt17basic_string_viewIcSt11char_traitsIcEEjjPSt10shared_ptrINS0_"
    "10DeviceFileEE";
constexpr const char* kSubmit =
    "_ZN3zel4ntos6SubmitERKSt10shared_ptrINS0_10DeviceFileEERKNS0_9IoRequestESt8functionIFvRKNS0_"
    "8IoResultEEE";
constexpr const char* kCall =
    "_ZN3zel4ntos4CallERKSt10shared_ptrINS0_10DeviceFileEERKNS0_9IoRequestE";
constexpr const char* kCancelIo = "_ZN3zel4ntos8CancelIoERKSt10shared_ptrINS0_10DeviceFileEE";
constexpr const char* kCloseDevice =
    "_ZN3zel4ntos11CloseDeviceERKSt10shared_ptrINS0_10DeviceFileEE";

template <class T>
bool Bind(HMODULE module, const char* name, T* slot) {
    *slot = reinterpret_cast<T>(GetProcAddress(module, name));
    return *slot != nullptr;
}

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
    KernelHost& h = b.host;
    b.ok = Bind(module, kLoadDriver, &h.LoadDriver) &&
           Bind(module, kUnloadDriver, &h.UnloadDriver) &&
           Bind(module, kIsDriverLoaded, &h.IsDriverLoaded) &&
           Bind(module, kStartSystemDrivers, &h.StartSystemDrivers) &&
           Bind(module, kOpenDevice, &h.OpenDevice) && Bind(module, kSubmit, &h.Submit) &&
           Bind(module, kCall, &h.Call) && Bind(module, kCancelIo, &h.CancelIo) &&
           Bind(module, kCloseDevice, &h.CloseDevice) &&
           Bind(module, "RtlNtStatusToDosError", &h.NtStatusToDosError);
    if (!b.ok) b.error = ERROR_PROC_NOT_FOUND;
    return b;
}

}  // namespace

const KernelHost* Kernel() {
    static std::once_flag once;
    static Binding binding;
    std::call_once(once, [] { binding = BindKernel(); });
    if (!binding.ok) {
        SetLastError(binding.error);
        return nullptr;
    }
    // The machine boots its boot- and system-start drivers when the host is first bound. Done
    // outside the binding's once-guard, so a driver that binds the host again does not block.
    static std::atomic<bool> booted{false};
    if (!booted.exchange(true)) binding.host.StartSystemDrivers();
    return &binding.host;
}

DWORD ErrorFromStatus(NTSTATUS status) {
    if (status == STATUS_SUCCESS) return ERROR_SUCCESS;
    const KernelHost* k = Kernel();
    return k ? DWORD(k->NtStatusToDosError(status)) : ERROR_GEN_FAILURE;
}

}  // namespace zel::devio
