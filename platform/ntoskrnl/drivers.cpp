// Loading and unloading kernel drivers by their service records.
#include <dlfcn.h>

#include <filesystem>
#include <map>
#include <mutex>

#include "iomgr.h"
#include "kernel.h"
#include "zel/loader.h"
#include "zel/paths.h"
#include "zel/registry.h"
#include "zel/text.h"

namespace zel::ntos {
namespace {

// Brings a driver up from its registry service record and takes it down again. LoadDriver finds
// the image, loads it as a module, runs its DriverEntry and, on success, files it in a table keyed
// by the upper-cased service name; UnloadDriver takes the entry out and undoes those steps.
// StartSystemDrivers picks services by their record and sends them through LoadDriver. The table
// is guarded by DriversMutex, which a load holds throughout, DriverEntry included, while an unload
// holds it just to remove the entry.
constexpr const char* kServices = "\\Registry\\Machine\\System\\CurrentControlSet\\Services\\";

struct LoadedDriver {
    std::string name;
    HMODULE module = nullptr;
    PDRIVER_OBJECT driver = nullptr;
    std::u16string registryPath;
    // Points into the characters of registryPath, so that string must not change or move once this
    // is set.
    UNICODE_STRING registryPathString{};
};

std::mutex& DriversMutex() {
    static std::mutex mutex;
    return mutex;
}
std::map<std::string, std::unique_ptr<LoadedDriver>>& Drivers() {
    static std::map<std::string, std::unique_ptr<LoadedDriver>> drivers;
    return drivers;
}

// Built drivers (*.sys beside this module) appear in the machine's drivers folder.
void LinkDriverImages() {
    static std::once_flag once;
    std::call_once(once, [] {
        loader::LinkSystemModules();
        auto folder = paths::ToHost(paths::SystemDirectory() + "\\drivers");
        if (!folder) return;
        std::error_code ec;
        std::filesystem::create_directories(*folder, ec);
        Dl_info info{};
        // Asking for the address of this very function yields the path of the module containing
        // it, and so the folder where the built drivers lie.
        if (!dladdr(reinterpret_cast<void*>(&LinkDriverImages), &info) || !info.dli_fname) return;
        auto built = std::filesystem::absolute(info.dli_fname, ec).parent_path();
        for (auto& e : std::filesystem::directory_iterator(built, ec)) {
            std::string name = e.path().filename().string();
            if (text::FoldUpperUtf8(e.path().extension().string()) != ".SYS") continue;
            std::error_code linkError;
            if (!std::filesystem::exists(*folder / name, linkError))
                std::filesystem::create_symlink(e.path(), *folder / name, linkError);
        }
    });
}

DWORD ReadDword(reg::KeyId key, const char* name, DWORD fallback) {
    DWORD type;
    std::vector<uint8_t> data;
    // A value that is missing, of another type or not four bytes long counts as absent and gives
    // the fallback.
    if (reg::Registry().QueryValue(key, name, &type, &data) != ERROR_SUCCESS || type != REG_DWORD ||
        data.size() != 4)
        return fallback;
    DWORD v;
    memcpy(&v, data.data(), 4);
    return v;
}

// The Windows path of the image that a service's ImagePath names.
std::string ImagePathOf(reg::KeyId key, const std::string& service) {
    DWORD type;
    std::vector<uint8_t> data;
    std::string path;
    if (reg::Registry().QueryValue(key, "ImagePath", &type, &data) == ERROR_SUCCESS &&
        reg::IsStringType(type))
        path = text::WideToUtf8(reg::BytesToWide(data).c_str());
    if (path.empty()) return paths::SystemDirectory() + "\\drivers\\" + service + ".sys";
    std::string upper = text::FoldUpperUtf8(path);
    // The cut stops before the prefix's last backslash, which then joins the two parts:
    // \SystemRoot\System32\a.sys becomes the Windows directory plus \System32\a.sys. Matching uses
    // the upper-cased copy, while the result keeps the original spelling.
    if (upper.rfind("\\SYSTEMROOT\\", 0) == 0) return paths::WindowsDirectory() + path.substr(11);
    if (upper.rfind("%SYSTEMROOT%\\", 0) == 0) return paths::WindowsDirectory() + path.substr(12);
    if (upper.rfind("\\??\\", 0) == 0) return path.substr(4);
    if (path.size() > 1 && path[1] == ':') return path;
    // Anything else counts as relative to the Windows directory, such as System32\drivers\a.sys.
    return paths::WindowsDirectory() + "\\" + path;
}

std::string Key(std::string_view name) {
    return text::FoldUpperUtf8(name);
}

}  // namespace

NTSTATUS LoadDriver(std::string_view serviceName) {
    TheHost();
    LinkDriverImages();
    // Held until the function returns, so two loads of one service cannot both pass the test
    // below. A DriverEntry must therefore not call back into this table on the same thread.
    std::lock_guard guard(DriversMutex());
    if (Drivers().count(Key(serviceName))) return STATUS_IMAGE_ALREADY_LOADED;
    std::string service(serviceName);
    reg::KeyId key;
    if (reg::OpenFullName(kServices + service, &key) != ERROR_SUCCESS)
        return STATUS_OBJECT_NAME_NOT_FOUND;
    if (ReadDword(key, "Type", 0) != 1) return STATUS_INVALID_PARAMETER;
    std::string image = ImagePathOf(key, service);
    auto host = paths::Resolve(image);
    std::error_code ec;
    if (!host || !std::filesystem::exists(*host, ec)) return STATUS_OBJECT_NAME_NOT_FOUND;
    HMODULE module = LoadLibraryW(reinterpret_cast<LPCWSTR>(text::Utf8ToWide(image).c_str()));
    if (!module) return STATUS_DRIVER_UNABLE_TO_LOAD;
    auto entry = reinterpret_cast<PDRIVER_INITIALIZE>(GetProcAddress(module, "DriverEntry"));
    if (!entry) {
        FreeLibrary(module);
        return STATUS_PROCEDURE_NOT_FOUND;
    }
    auto loaded = std::make_unique<LoadedDriver>();
    loaded->name = service;
    loaded->module = module;
    loaded->driver = CreateDriverObject(service);
    loaded->driver->DriverInit = entry;
    std::string keyName;
    reg::Registry().KeyName(key, &keyName);
    loaded->registryPath = text::Utf8ToWide(kServices + keyName);
    RtlInitUnicodeString(&loaded->registryPathString, loaded->registryPath.c_str());
    NTSTATUS status;
    try {
        status = entry(loaded->driver, &loaded->registryPathString);
    } catch (const RaisedStatus& raised) {
        status = raised.status;
    }
    ThreadIrql() = PASSIVE_LEVEL;
    if (!NT_SUCCESS(status)) {
        // The module goes last, after Quiesce, because host threads may still be running routines
        // the driver set up before it failed.
        WithdrawClaims(loaded->driver);
        if (Host* host = RunningHost()) host->Quiesce();
        FreeDriverObject(loaded->driver);
        FreeLibrary(module);
        return status;
    }
    {
        // Devices made during DriverEntry have the flag cleared for them once it succeeds. A
        // device the driver creates later is not covered by this pass.
        std::lock_guard io(Io().mutex);
        for (PDEVICE_OBJECT d = loaded->driver->DeviceObject; d; d = d->NextDevice)
            d->Flags &= ~DO_DEVICE_INITIALIZING;
    }
    Drivers()[Key(service)] = std::move(loaded);
    // The interrupts the device raised while the driver started (an acknowledgement byte, a
    // status change) are handled before the caller learns the driver runs, so that nothing
    // opened afterwards sees them arrive late.
    if (Host* host = RunningHost()) host->SettleInterrupts();
    return STATUS_SUCCESS;
}

NTSTATUS UnloadDriver(std::string_view serviceName) {
    std::unique_ptr<LoadedDriver> loaded;
    {
        std::lock_guard guard(DriversMutex());
        auto it = Drivers().find(Key(serviceName));
        if (it == Drivers().end()) return STATUS_OBJECT_NAME_NOT_FOUND;
        // A driver without an unload routine is refused and stays in the table, still loaded.
        if (!it->second->driver->DriverUnload) return STATUS_INVALID_DEVICE_REQUEST;
        // Taking the entry out under the lock means a second unload finds nothing, so DriverUnload
        // runs once. It then runs without the lock.
        loaded = std::move(it->second);
        Drivers().erase(it);
    }
    try {
        loaded->driver->DriverUnload(loaded->driver);
    } catch (const RaisedStatus&) {
        // The exception is reported but does not stop the teardown, which goes on as after a
        // normal return.
        Complain("an exception escaped a driver's unload routine");
    }
    ThreadIrql() = PASSIVE_LEVEL;
    WithdrawClaims(loaded->driver);
    // The image goes only when no host thread still runs a routine of it.
    if (Host* host = RunningHost()) host->Quiesce();
    FreeDriverObject(loaded->driver);
    FreeLibrary(loaded->module);
    return STATUS_SUCCESS;
}

bool IsDriverLoaded(std::string_view serviceName) {
    std::lock_guard guard(DriversMutex());
    return Drivers().count(Key(serviceName)) != 0;
}

std::vector<std::pair<std::string, NTSTATUS>> StartSystemDrivers() {
    std::vector<std::pair<std::string, NTSTATUS>> results;
    reg::KeyId services;
    if (reg::OpenFullName(kServices, &services) != ERROR_SUCCESS) return results;
    std::vector<std::string> names;
    std::string name;
    int64_t lastWrite;
    // The names are gathered before any driver starts, so that keys a DriverEntry adds or removes
    // cannot shift the indexes of a running enumeration.
    for (DWORD i = 0; reg::Registry().EnumKey(services, i, &name, &lastWrite) == ERROR_SUCCESS; ++i)
        names.push_back(name);
    for (auto& n : names) {
        reg::KeyId key;
        if (reg::Registry().OpenKey(services, n, &key) != ERROR_SUCCESS) continue;
        // A missing Start reads as 4 and is skipped like any other value above 1; a missing Type
        // reads as 0 and is skipped too.
        if (ReadDword(key, "Type", 0) != 1 || ReadDword(key, "Start", 4) > 1) continue;
        if (IsDriverLoaded(n)) continue;
        // Failures are recorded with their status and do not stop the remaining drivers. Skipped
        // services do not appear in the results.
        results.emplace_back(n, LoadDriver(n));
    }
    return results;
}

}  // namespace zel::ntos
