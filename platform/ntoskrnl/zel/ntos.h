// The kernel host's services for user-mode platform code: loading and unloading drivers (the
// service control manager), opening and using device objects (kernel32's device files), and
// machine shutdown. This is the one narrow interface between user mode and the drivers, so
// that a shared machine process could serve it later without changing either side.
#pragma once
#include <ntddk.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zel::ntos {

// ---- Drivers ----

// Loads the kernel driver of a service from HKLM\SYSTEM\CurrentControlSet\Services\<name>
// ("Type" 1, "ImagePath" such as "\SystemRoot\System32\drivers\name.sys" or a path relative to
// the Windows folder; without one, System32\drivers\<name>.sys) and runs its DriverEntry.
// A failing DriverEntry's status is returned and the image unloaded. A service already loaded:
// STATUS_IMAGE_ALREADY_LOADED; no service key: STATUS_OBJECT_NAME_NOT_FOUND; no image or no
// DriverEntry: STATUS_DRIVER_UNABLE_TO_LOAD; a service that is not a kernel driver:
// STATUS_INVALID_PARAMETER (names compare without case).
ZEL_API NTSTATUS LoadDriver(std::string_view serviceName);
// Calls DriverUnload and frees the image. STATUS_OBJECT_NAME_NOT_FOUND when not loaded,
// STATUS_INVALID_DEVICE_REQUEST when the driver has no unload routine (it stays loaded).
ZEL_API NTSTATUS UnloadDriver(std::string_view serviceName);
ZEL_API bool IsDriverLoaded(std::string_view serviceName);
// Loads every kernel driver whose service "Start" is boot (0) or system (1), as the machine
// does when it boots. Returns each driver tried with its status.
ZEL_API std::vector<std::pair<std::string, NTSTATUS>> StartSystemDrivers();
// Sends IRP_MJ_SHUTDOWN to every device registered for shutdown notification, the most recent
// registration first, as the machine does when it shuts down.
ZEL_API void ShutdownSystem();

// ---- Device I/O ----

struct IoResult {
    NTSTATUS status = STATUS_PENDING;
    ULONG_PTR information = 0;
};
// Called once when a request completes, on whichever thread completed it (possibly before the
// submitting call returns). The caller's buffers are up to date when it runs.
using IoCompletion = std::function<void(const IoResult&)>;

// One open of a device (a FILE_OBJECT). Closing it sends IRP_MJ_CLEANUP, then IRP_MJ_CLOSE once
// no request of the open is outstanding.
class DeviceFile;
using DeviceFileRef = std::shared_ptr<DeviceFile>;

// Opens "\\.\Name" (or "\DosDevices\Name", "\??\Name", "\Device\Name") through the DOS device
// links and sends IRP_MJ_CREATE with the access and sharing. UTF-8 name. Unknown name:
// STATUS_OBJECT_NAME_NOT_FOUND; exclusive device already open: STATUS_ACCESS_DENIED; else the
// driver's create status.
ZEL_API NTSTATUS OpenDevice(std::string_view name, ACCESS_MASK access, ULONG shareAccess,
                            DeviceFileRef* file);

enum class IoKind { Read, Write, DeviceControl, InternalDeviceControl };
struct IoRequest {
    IoKind kind = IoKind::Read;
    ULONG controlCode = 0;        // device controls
    const void* input = nullptr;  // write data or control input
    ULONG inputLength = 0;
    void* output = nullptr;  // read buffer or control output
    ULONG outputLength = 0;
    LONGLONG offset = 0;  // byte offset of reads and writes
};

// Builds the IRP (buffered, direct or neither I/O as the device and the control code say) and
// calls the driver. Returns what the driver returned: STATUS_PENDING when it completes later,
// else the final status. `done` runs exactly once in every case, also when the request fails
// before reaching the driver (a bad caller buffer: STATUS_ACCESS_VIOLATION).
ZEL_API NTSTATUS Submit(const DeviceFileRef& file, const IoRequest& request, IoCompletion done);
// Submit and wait (on the machine clock) for completion.
ZEL_API IoResult Call(const DeviceFileRef& file, const IoRequest& request);
// Cancels every outstanding request of the open (IoCancelIrp).
ZEL_API void CancelIo(const DeviceFileRef& file);
// Sends clean-up, then close once the open's requests are done. The reference may be dropped
// afterwards; a second call does nothing.
ZEL_API void CloseDevice(const DeviceFileRef& file);
// The FILE_OBJECT the driver sees for this open.
ZEL_API PFILE_OBJECT FileObjectOf(const DeviceFileRef& file);

// ---- Inspection for tests ----

// Bytes of pool currently allocated with the tag (0: every tag), and the number of blocks.
ZEL_API SIZE_T PoolBytes(ULONG tag = 0);
ZEL_API size_t PoolBlocks(ULONG tag = 0);
// The device object named "\Device\..." (case-insensitive), or null.
ZEL_API PDEVICE_OBJECT FindDevice(std::string_view deviceName);
// The target of a "\DosDevices\..." link, or "" when there is none.
ZEL_API std::string SymbolicLinkTarget(std::string_view linkName);

// ---- The table user-mode platform code binds ----

// kernel32 and advapi32 cannot link against the host (it links against them); they load it by
// name and take this table from its one C entry point, ZelNtosHostTable.
struct HostTable {
    decltype(&::zel::ntos::LoadDriver) LoadDriver;
    decltype(&::zel::ntos::UnloadDriver) UnloadDriver;
    decltype(&::zel::ntos::IsDriverLoaded) IsDriverLoaded;
    decltype(&::zel::ntos::StartSystemDrivers) StartSystemDrivers;
    decltype(&::zel::ntos::OpenDevice) OpenDevice;
    decltype(&::zel::ntos::Submit) Submit;
    decltype(&::zel::ntos::Call) Call;
    decltype(&::zel::ntos::CancelIo) CancelIo;
    decltype(&::zel::ntos::CloseDevice) CloseDevice;
    ULONG (*NtStatusToDosError)(NTSTATUS status);
};

}  // namespace zel::ntos

extern "C" ZEL_API const zel::ntos::HostTable* ZelNtosHostTable(void);
