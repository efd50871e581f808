// The service control manager: manager and service handles, service configuration in the
// registry, starting and stopping kernel-driver services in the kernel host, deletion once a
// service is stopped and no longer open, and the database lock.
//
// Only kernel-driver services run here. A Win32 service process (SERVICE_WIN32_*) can be
// created, configured and deleted, but StartService refuses it with ERROR_SERVICE_NO_THREAD,
// as when its process never connects to the manager.
#include <winsvc.h>
#include <zel/text.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "zel/device_host.h"
#include "zel/registry.h"
#include "zel/service.h"

namespace zel::svc {
namespace {

constexpr const char* kServicesKey = "\\Registry\\Machine\\SYSTEM\\CurrentControlSet\\Services";

// ---- Handles ----

struct ScObject {
    // Tells the two kinds of handle apart. LookupManager and LookupService turn away the other
    // kind with ERROR_INVALID_HANDLE, so their callers need not test this again.
    bool manager = false;
    // Generic rights have already been mapped to specific ones, so checks can test single bits.
    DWORD access = 0;
    std::string service;      // the service's key name as stored
    // This is the address of the manager's ScObject, not the value of its handle. The database
    // lock is recorded under the same address, which lets Start tell whether the lock belongs to
    // the manager this handle came from.
    uintptr_t managerId = 0;  // service handles: the manager handle they came from
};

// Maps handle values to objects, with each access under the mutex. Objects are held by shared
// pointers, so a call that has looked one up can finish with it while another thread closes the
// handle.
class HandleTable {
  public:
    SC_HANDLE Insert(std::shared_ptr<ScObject> object) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Steps before use, so the first handle is 0xC10004. Values rise and are not handed out
        // again, which keeps a closed handle from naming a newer object.
        uintptr_t id = next_ += 4;
        objects_[id] = std::move(object);
        return reinterpret_cast<SC_HANDLE>(id);
    }
    std::shared_ptr<ScObject> Lookup(SC_HANDLE handle) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = objects_.find(reinterpret_cast<uintptr_t>(handle));
        return it == objects_.end() ? nullptr : it->second;
    }
    std::shared_ptr<ScObject> Remove(SC_HANDLE handle) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = objects_.find(reinterpret_cast<uintptr_t>(handle));
        if (it == objects_.end()) return nullptr;
        // Taking the object and erasing its entry under one lock means that of two threads closing
        // the same handle only one gets the object. CloseServiceHandle relies on this to lower the
        // service's handle count once.
        auto object = std::move(it->second);
        objects_.erase(it);
        return object;
    }

  private:
    std::mutex mutex_;
    std::map<uintptr_t, std::shared_ptr<ScObject>> objects_;
    uintptr_t next_ = 0xC10000;
};

HandleTable& Handles() {
    // Allocated and not freed, so calls made while static objects are being destroyed still find a
    // table.
    static HandleTable* table = new HandleTable();
    return *table;
}

// Sets the last error and hands back the failure value in one step. Given nullptr, it also serves
// functions that return a shared_ptr.
template <class T>
T Fail(DWORD error, T result) {
    SetLastError(error);
    return result;
}
BOOL Fail(DWORD error) {
    return Fail(error, FALSE);
}

std::shared_ptr<ScObject> LookupManager(SC_HANDLE handle) {
    auto object = Handles().Lookup(handle);
    if (!object || !object->manager) return Fail(ERROR_INVALID_HANDLE, nullptr);
    return object;
}

// A service handle with the access the call needs.
std::shared_ptr<ScObject> LookupService(SC_HANDLE handle, DWORD needed) {
    auto object = Handles().Lookup(handle);
    if (!object || object->manager) return Fail(ERROR_INVALID_HANDLE, nullptr);
    // All the bits in needed must be present, not just one of them.
    if ((object->access & needed) != needed) return Fail(ERROR_ACCESS_DENIED, nullptr);
    return object;
}

// Replaces the four generic bits by specific rights and leaves other bits alone. GENERIC_EXECUTE,
// for example, brings SC_MANAGER_LOCK, which LockServiceDatabase asks for, but not
// SC_MANAGER_CREATE_SERVICE.
DWORD MapManagerAccess(DWORD access) {
    DWORD mapped = access & ~DWORD(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL);
    if (access & GENERIC_READ)
        mapped |=
            STANDARD_RIGHTS_READ | SC_MANAGER_ENUMERATE_SERVICE | SC_MANAGER_QUERY_LOCK_STATUS;
    if (access & GENERIC_WRITE)
        mapped |= STANDARD_RIGHTS_WRITE | SC_MANAGER_CREATE_SERVICE | SC_MANAGER_MODIFY_BOOT_CONFIG;
    if (access & GENERIC_EXECUTE)
        mapped |= STANDARD_RIGHTS_EXECUTE | SC_MANAGER_CONNECT | SC_MANAGER_LOCK;
    if (access & GENERIC_ALL) mapped |= SC_MANAGER_ALL_ACCESS;
    // Every manager handle can connect.
    return mapped | SC_MANAGER_CONNECT;
}

// The same mapping for service handles. GENERIC_WRITE allows changing the configuration but not
// deletion: DELETE must be asked for by itself or come with SERVICE_ALL_ACCESS.
DWORD MapServiceAccess(DWORD access) {
    DWORD mapped = access & ~DWORD(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL);
    if (access & GENERIC_READ)
        mapped |= STANDARD_RIGHTS_READ | SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS |
                  SERVICE_INTERROGATE | SERVICE_ENUMERATE_DEPENDENTS;
    if (access & GENERIC_WRITE) mapped |= STANDARD_RIGHTS_WRITE | SERVICE_CHANGE_CONFIG;
    if (access & GENERIC_EXECUTE)
        mapped |= STANDARD_RIGHTS_EXECUTE | SERVICE_START | SERVICE_STOP | SERVICE_PAUSE_CONTINUE |
                  SERVICE_USER_DEFINED_CONTROL;
    if (access & GENERIC_ALL) mapped |= SERVICE_ALL_ACCESS;
    return mapped;
}

// ---- Configuration in the registry ----

using Text = std::optional<std::string>;  // absent: not given (or SERVICE_NO_CHANGE)

// Has two uses. As a request it may be sparse: SERVICE_NO_CHANGE or an absent value means not
// given, and WriteConfig leaves the stored value alone. As the result of ReadConfig it is
// complete, with defaults filled in, so its optionals can be dereferenced.
struct Config {
    DWORD type = SERVICE_NO_CHANGE;
    DWORD start = SERVICE_NO_CHANGE;
    DWORD errorControl = SERVICE_NO_CHANGE;
    Text imagePath, group, displayName, startName;
    std::optional<std::vector<std::string>> dependencies;
    // Filled in by ReadConfig; WriteConfig does not store it.
    DWORD tag = 0;
};

reg::Store& Store() {
    return reg::Registry();
}

// The service's key, or 0 when there is no such service (a key without a "Type" is none).
reg::KeyId OpenServiceKey(std::string_view name, std::string* storedName = nullptr) {
    reg::KeyId services = 0, key = 0;
    if (reg::OpenFullName(kServicesKey, &services) != ERROR_SUCCESS) return 0;
    // A backslash would reach a key further down the tree, such as a subkey of a service.
    if (name.find('\\') != std::string_view::npos) return 0;
    if (Store().OpenKey(services, name, &key) != ERROR_SUCCESS) return 0;
    DWORD type;
    std::vector<uint8_t> data;
    // The value only has to exist; its registry type and contents are not looked at here.
    if (Store().QueryValue(key, "Type", &type, &data) != ERROR_SUCCESS) return 0;
    // The registry's own spelling, which may differ in case from the name asked for.
    if (storedName) Store().KeyName(key, storedName);
    return key;
}

// Stores the value low byte first, the order GetDword reads: 0x10 becomes 10 00 00 00.
void SetDword(reg::KeyId key, const char* name, DWORD value) {
    uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16),
                        uint8_t(value >> 24)};
    Store().SetValue(key, name, REG_DWORD, bytes);
}

void SetString(reg::KeyId key, const char* name, DWORD type, const std::string& value) {
    std::u16string wide = text::Utf8ToWide(value);
    wide.push_back(u'\0');
    Store().SetValue(key, name, type, reg::WideBytes(wide));
}

// Each string gets a zero and one more ends the list: a and b are stored as a, 0, b, 0, 0. An
// empty list is a single zero, which GetStrings reads back as no strings. An empty string inside
// the list would end it early on reading.
void SetMultiString(reg::KeyId key, const char* name, const std::vector<std::string>& values) {
    std::u16string wide;
    for (const auto& v : values) {
        wide += text::Utf8ToWide(v);
        wide.push_back(u'\0');
    }
    wide.push_back(u'\0');
    Store().SetValue(key, name, REG_MULTI_SZ, reg::WideBytes(wide));
}

std::optional<DWORD> GetDword(reg::KeyId key, const char* name) {
    DWORD type;
    std::vector<uint8_t> data;
    // A value of another type or with fewer than four bytes counts as missing, so ReadConfig falls
    // back to its default.
    if (Store().QueryValue(key, name, &type, &data) != ERROR_SUCCESS || type != REG_DWORD ||
        data.size() < 4)
        return std::nullopt;
    return DWORD(data[0] | data[1] << 8 | data[2] << 16 | DWORD(data[3]) << 24);
}

// String values, a multi-string as its strings.
std::vector<std::string> GetStrings(reg::KeyId key, const char* name) {
    DWORD type;
    std::vector<uint8_t> data;
    std::vector<std::string> out;
    if (Store().QueryValue(key, name, &type, &data) != ERROR_SUCCESS || !reg::IsStringType(type))
        return out;
    std::u16string wide = reg::BytesToWide(data);
    size_t start = 0;
    while (start < wide.size()) {
        size_t end = wide.find(u'\0', start);
        // Registry data need not end in a zero; the last string then runs to the end of the data.
        if (end == std::u16string::npos) end = wide.size();
        // An empty string ends a multi-string. It also makes an empty REG_SZ yield no strings,
        // which GetString turns back into an empty one.
        if (end == start) break;
        out.push_back(text::WideToUtf8(wide.substr(start, end - start)));
        // In a plain string, whatever follows the first zero is ignored.
        if (type != REG_MULTI_SZ) break;
        start = end + 1;
    }
    return out;
}

std::string GetString(reg::KeyId key, const char* name) {
    auto strings = GetStrings(key, name);
    return strings.empty() ? std::string() : strings.front();
}

// Sets each optional, which QueryConfig depends on. name stands in for a missing or empty display
// name. Dependencies are merged into one list, services first and then groups with a + in front;
// WriteConfig takes them apart again.
Config ReadConfig(reg::KeyId key, const std::string& name) {
    Config c;
    c.type = GetDword(key, "Type").value_or(0);
    c.start = GetDword(key, "Start").value_or(SERVICE_DEMAND_START);
    c.errorControl = GetDword(key, "ErrorControl").value_or(SERVICE_ERROR_NORMAL);
    c.imagePath = GetString(key, "ImagePath");
    c.group = GetString(key, "Group");
    auto display = GetString(key, "DisplayName");
    c.displayName = display.empty() ? name : display;
    c.startName = GetString(key, "ObjectName");
    std::vector<std::string> deps = GetStrings(key, "DependOnService");
    for (auto& g : GetStrings(key, "DependOnGroup")) deps.push_back("+" + g);
    c.dependencies = deps;
    c.tag = GetDword(key, "Tag").value_or(0);
    return c;
}

// Compares whole values, so a driver type combined with another bit is not a driver.
bool IsDriver(DWORD type) {
    return type == SERVICE_KERNEL_DRIVER || type == SERVICE_FILE_SYSTEM_DRIVER;
}

// Checks the parts of a configuration that are given; `type` is the effective type.
DWORD Validate(const Config& c, DWORD type) {
    if (c.type != SERVICE_NO_CHANGE) {
        // The interactive bit is dropped for the Win32 test only; together with a driver type it
        // is an error.
        DWORD base = c.type & ~DWORD(SERVICE_INTERACTIVE_PROCESS);
        bool win32 = base == SERVICE_WIN32_OWN_PROCESS || base == SERVICE_WIN32_SHARE_PROCESS;
        if (!(IsDriver(c.type) || win32)) return ERROR_INVALID_PARAMETER;
    }
    if (c.start != SERVICE_NO_CHANGE) {
        if (c.start > SERVICE_DISABLED) return ERROR_INVALID_PARAMETER;
        // Boot and system start, the two lowest values, are for drivers. The effective type is
        // used because a change may give a start type and keep the stored service type.
        if (c.start <= SERVICE_SYSTEM_START && !IsDriver(type)) return ERROR_INVALID_PARAMETER;
    }
    if (c.errorControl != SERVICE_NO_CHANGE && c.errorControl > SERVICE_ERROR_CRITICAL)
        return ERROR_INVALID_PARAMETER;
    // An absent path passes, as a change may leave it alone; Create asks for one itself.
    if (c.imagePath && c.imagePath->empty()) return ERROR_INVALID_PARAMETER;
    return ERROR_SUCCESS;
}

// Another service that has this display name, or this display name as its key name.
bool DisplayNameTaken(const std::string& display, const std::string& self) {
    // Key names and display names share one space, compared without case. If a service Foo is
    // displayed as Bar, another service can be displayed neither as foo nor as BAR. A service
    // marked for deletion still counts, since its key stays until DeleteIfDue removes it.
    reg::KeyId services = 0;
    if (reg::OpenFullName(kServicesKey, &services) != ERROR_SUCCESS) return false;
    std::string name;
    int64_t lastWrite;
    for (DWORD i = 0; Store().EnumKey(services, i, &name, &lastWrite) == ERROR_SUCCESS; ++i) {
        // A service may be displayed under its own key name or repeat the display name it has.
        if (text::EqualNoCase(name, self)) continue;
        reg::KeyId key = OpenServiceKey(name);
        // Keys that are not services block no names.
        if (!key) continue;
        if (text::EqualNoCase(name, display)) return true;
        std::string other = GetString(key, "DisplayName");
        if (!other.empty() && text::EqualNoCase(other, display)) return true;
    }
    return false;
}

// Writes the given parts and checks nothing; callers run Validate and DisplayNameTaken first.
void WriteConfig(reg::KeyId key, const Config& c) {
    if (c.type != SERVICE_NO_CHANGE) SetDword(key, "Type", c.type);
    if (c.start != SERVICE_NO_CHANGE) SetDword(key, "Start", c.start);
    if (c.errorControl != SERVICE_NO_CHANGE) SetDword(key, "ErrorControl", c.errorControl);
    if (c.imagePath) SetString(key, "ImagePath", REG_EXPAND_SZ, *c.imagePath);
    if (c.group) SetString(key, "Group", REG_SZ, *c.group);
    if (c.displayName) SetString(key, "DisplayName", REG_SZ, *c.displayName);
    if (c.startName) SetString(key, "ObjectName", REG_SZ, *c.startName);
    // An empty list differs from an absent one: it overwrites both values and so clears the
    // dependencies. Of a and +b, a goes to DependOnService and b, without its sign, to
    // DependOnGroup. The order between services and groups is lost, so +b, a reads back as a, +b.
    if (c.dependencies) {
        std::vector<std::string> services, groups;
        for (const auto& d : *c.dependencies)
            (d.starts_with("+") ? groups : services)
                .push_back(d.starts_with("+") ? d.substr(1) : d);
        SetMultiString(key, "DependOnService", services);
        SetMultiString(key, "DependOnGroup", groups);
    }
}

bool IsRunning(const std::string& service) {
    const devio::KernelHost* kernel = devio::Kernel();
    // Without a kernel host no driver can be loaded, so the answer is no.
    return kernel && kernel->IsDriverLoaded(service);
}

// A service marked for deletion goes once it is stopped and no handle holds it.
void DeleteIfDue(const std::string& service) {
    Database& db = Services();
    // A stop or a closed handle can be what the deletion was waiting for, so this is called after
    // both and does nothing until all three conditions hold.
    if (!db.MarkedForDelete(service) || db.Handles(service) > 0 || IsRunning(service)) return;
    if (reg::KeyId key = OpenServiceKey(service)) Store().DeleteTree(key);
    // Runs even when the key is already gone, so that the database's record of the name does not
    // outlive the service.
    db.Forget(service);
}

// ---- The calls, on UTF-8 text ----

SC_HANDLE OpenManager(const Text& database, DWORD access) {
    // Null stands for the active database. The failed database is a known name with its own error;
    // any other name, the empty one included, is invalid.
    if (database && !text::EqualNoCase(*database, SERVICES_ACTIVE_DATABASEA)) {
        return Fail(text::EqualNoCase(*database, SERVICES_FAILED_DATABASEA)
                        ? ERROR_DATABASE_DOES_NOT_EXIST
                        : ERROR_INVALID_NAME,
                    SC_HANDLE(nullptr));
    }
    // The first use of the manager binds the kernel host, which boots the system drivers.
    devio::Kernel();
    // The result of binding the host is not looked at: a manager can be opened and services
    // configured without one. Starting and controlling test for it themselves.
    auto object = std::make_shared<ScObject>();
    object->manager = true;
    object->access = MapManagerAccess(access);
    SC_HANDLE handle = Handles().Insert(object);
    SetLastError(ERROR_SUCCESS);
    return handle;
}

// An absent name fails as well. A backslash would turn one name into nested keys when Create
// builds the path.
bool ValidName(const Text& name) {
    return name && !name->empty() && name->size() <= 256 &&
           name->find_first_of("\\/") == std::string::npos;
}

SC_HANDLE OpenServiceHandle(const std::shared_ptr<ScObject>& manager, const std::string& stored,
                            DWORD access) {
    // Callers have already found the service. AddHandle is matched by RemoveHandle in
    // CloseServiceHandle under the same spelling, and while the count is above zero DeleteIfDue
    // keeps the key.
    auto object = std::make_shared<ScObject>();
    object->access = MapServiceAccess(access);
    object->service = stored;
    object->managerId = reinterpret_cast<uintptr_t>(manager.get());
    Services().AddHandle(stored);
    return Handles().Insert(object);
}

SC_HANDLE Create(SC_HANDLE managerHandle, const Text& name, const Text& display, DWORD access,
                 Config config, LPDWORD tagId) {
    // The order of the checks decides which error is reported: handle, access, name, parameters,
    // existing service, display name. Nothing is written to the registry until they have all
    // passed.
    auto manager = LookupManager(managerHandle);
    if (!manager) return nullptr;
    if (!(manager->access & SC_MANAGER_CREATE_SERVICE))
        return Fail(ERROR_ACCESS_DENIED, SC_HANDLE(nullptr));
    if (!ValidName(name)) return Fail(ERROR_INVALID_NAME, SC_HANDLE(nullptr));
    // SERVICE_NO_CHANGE makes sense only for an existing service; a new one has nothing to keep.
    if (!config.imagePath || config.type == SERVICE_NO_CHANGE ||
        config.start == SERVICE_NO_CHANGE || config.errorControl == SERVICE_NO_CHANGE)
        return Fail(ERROR_INVALID_PARAMETER, SC_HANDLE(nullptr));
    if (DWORD error = Validate(config, config.type)) return Fail(error, SC_HANDLE(nullptr));
    // Tags order drivers within their group at boot; others cannot ask for one.
    if (tagId && (!IsDriver(config.type) || config.start > SERVICE_SYSTEM_START || !config.group))
        return Fail(ERROR_INVALID_PARAMETER, SC_HANDLE(nullptr));
    // A service marked for deletion still has its key, so its name cannot be taken yet. The
    // separate error tells the caller that the name is on its way out.
    if (OpenServiceKey(*name)) {
        return Fail(Services().MarkedForDelete(*name) ? ERROR_SERVICE_MARKED_FOR_DELETE
                                                      : ERROR_SERVICE_EXISTS,
                    SC_HANDLE(nullptr));
    }
    // The key name, when it stands in for the display name, goes through the same test for
    // duplicates.
    std::string shown = display && !display->empty() ? *display : *name;
    if (DisplayNameTaken(shown, *name))
        return Fail(ERROR_DUPLICATE_SERVICE_NAME, SC_HANDLE(nullptr));

    reg::KeyId key = 0;
    std::string path = std::string(kServicesKey) + "\\" + *name;
    if (LONG error = reg::CreateFullName(path, false, &key))
        return Fail(DWORD(error), SC_HANDLE(nullptr));
    config.displayName = shown;
    // A driver given no account gets no ObjectName value, and ReadConfig then reports an empty
    // name.
    if (!IsDriver(config.type) && !config.startName) config.startName = "LocalSystem";
    // Writing Type is what turns the key into a service for OpenServiceKey.
    WriteConfig(key, config);
    if (tagId) {
        *tagId = 1;
        SetDword(key, "Tag", 1);
    }
    SC_HANDLE handle = OpenServiceHandle(manager, *name, access);
    SetLastError(ERROR_SUCCESS);
    return handle;
}

SC_HANDLE Open(SC_HANDLE managerHandle, const Text& name, DWORD access) {
    auto manager = LookupManager(managerHandle);
    if (!manager) return nullptr;
    if (!ValidName(name)) return Fail(ERROR_INVALID_NAME, SC_HANDLE(nullptr));
    // The handle keeps the registry's spelling, so the handles of one service are counted under
    // one name however callers write it.
    std::string stored;
    if (!OpenServiceKey(*name, &stored))
        return Fail(ERROR_SERVICE_DOES_NOT_EXIST, SC_HANDLE(nullptr));
    SC_HANDLE handle = OpenServiceHandle(manager, stored, access);
    SetLastError(ERROR_SUCCESS);
    return handle;
}

BOOL Start(SC_HANDLE handle) {
    auto service = LookupService(handle, SERVICE_START);
    if (!service) return FALSE;
    Database& db = Services();
    if (db.MarkedForDelete(service->service)) return Fail(ERROR_SERVICE_MARKED_FOR_DELETE);
    uintptr_t owner = db.LockOwner();
    // An owner of 0 means that there is no lock. While it is held, only handles that came from the
    // manager holding it can start services.
    if (owner && owner != service->managerId) return Fail(ERROR_SERVICE_DATABASE_LOCKED);
    reg::KeyId key = OpenServiceKey(service->service);
    if (!key) return Fail(ERROR_SERVICE_DOES_NOT_EXIST);
    // Read anew at each start, so a changed start type or service type counts without reopening
    // the handle.
    Config config = ReadConfig(key, service->service);
    if (config.start == SERVICE_DISABLED) return Fail(ERROR_SERVICE_DISABLED);
    if (!IsDriver(config.type)) return Fail(ERROR_SERVICE_NO_THREAD);
    const devio::KernelHost* kernel = devio::Kernel();
    if (!kernel) return FALSE;
    if (kernel->IsDriverLoaded(service->service)) return Fail(ERROR_SERVICE_ALREADY_RUNNING);
    NTSTATUS status = kernel->LoadDriver(service->service);
    // The driver may have been loaded since the test above, so the load's own answer is mapped to
    // the same error.
    if (status == STATUS_IMAGE_ALREADY_LOADED) return Fail(ERROR_SERVICE_ALREADY_RUNNING);
    if (!NT_SUCCESS(status)) return Fail(devio::ErrorFromStatus(status));
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// Works out the status from what holds at the moment, with no pending states: the driver is either
// loaded or not. Exit codes, checkpoint and wait hint stay zero. status must not be null; callers
// check it.
void FillStatus(const std::string& service, SERVICE_STATUS* status) {
    reg::KeyId key = OpenServiceKey(service);
    bool running = IsRunning(service);
    *status = SERVICE_STATUS{};
    status->dwServiceType = key ? GetDword(key, "Type").value_or(0) : 0;
    status->dwCurrentState = running ? SERVICE_RUNNING : SERVICE_STOPPED;
    status->dwControlsAccepted = running ? SERVICE_ACCEPT_STOP : 0;
}

// QUERY_SERVICE_CONFIG with its strings after the record, in the caller's character set.
template <class Record, class Char>
BOOL QueryConfig(SC_HANDLE handle, Record* record, DWORD size, LPDWORD needed) {
    // Builds all the strings and adds up the size first, then copies if the buffer is large
    // enough. A caller can pass a size of 0, read *needed, and call again with that many bytes.
    auto service = LookupService(handle, SERVICE_QUERY_CONFIG);
    if (!service) return FALSE;
    reg::KeyId key = OpenServiceKey(service->service);
    if (!key) return Fail(ERROR_SERVICE_DOES_NOT_EXIST);
    Config c = ReadConfig(key, service->service);
    auto encode = [](const std::string& s) {
        std::basic_string<Char> out;
        if constexpr (sizeof(Char) == 1) {
            out = text::Utf8ToAnsi(s);
        } else {
            out = text::Utf8ToWide(s);
        }
        out.push_back(Char(0));
        return out;
    };
    // Each entry brings its own zero and one more ends the list: a and +b take six characters, an
    // empty list takes one.
    std::basic_string<Char> deps;
    for (const auto& d : *c.dependencies) deps += encode(d);
    deps.push_back(Char(0));
    // The order here must match the use of pointers[0] to pointers[4] below.
    std::basic_string<Char> parts[] = {encode(*c.imagePath), encode(*c.group), deps,
                                       encode(*c.startName), encode(*c.displayName)};
    size_t total = sizeof(Record);
    for (const auto& p : parts) total += p.size() * sizeof(Char);
    // needed is required even when the buffer would be large enough.
    if (!needed) return Fail(ERROR_INVALID_ADDRESS);
    *needed = DWORD(total);
    if (!record || size < total) return Fail(ERROR_INSUFFICIENT_BUFFER);
    // The strings start right after the record, and the record's pointers lead into the caller's
    // buffer. They hold only while that buffer stays where it is.
    Char* out = reinterpret_cast<Char*>(record + 1);
    Char* pointers[5];
    for (int i = 0; i < 5; ++i) {
        pointers[i] = out;
        // copy returns the end of what it wrote, which is where the next string begins.
        out = std::copy(parts[i].begin(), parts[i].end(), out);
    }
    record->dwServiceType = c.type;
    record->dwStartType = c.start;
    record->dwErrorControl = c.errorControl;
    record->lpBinaryPathName = pointers[0];
    record->lpLoadOrderGroup = pointers[1];
    record->dwTagId = c.tag;
    record->lpDependencies = pointers[2];
    record->lpServiceStartName = pointers[3];
    record->lpDisplayName = pointers[4];
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL ChangeConfig(SC_HANDLE handle, Config change, LPDWORD tagId) {
    auto service = LookupService(handle, SERVICE_CHANGE_CONFIG);
    if (!service) return FALSE;
    if (Services().MarkedForDelete(service->service)) return Fail(ERROR_SERVICE_MARKED_FOR_DELETE);
    reg::KeyId key = OpenServiceKey(service->service);
    if (!key) return Fail(ERROR_SERVICE_DOES_NOT_EXIST);
    Config current = ReadConfig(key, service->service);
    // The change is judged by what the service would be afterwards, so values not given are taken
    // from the registry.
    DWORD type = change.type != SERVICE_NO_CHANGE ? change.type : current.type;
    DWORD start = change.start != SERVICE_NO_CHANGE ? change.start : current.start;
    if (DWORD error = Validate(change, type)) return Fail(error);
    // A new type must suit the start type it keeps.
    if (start <= SERVICE_SYSTEM_START && !IsDriver(type)) return Fail(ERROR_INVALID_PARAMETER);
    if (tagId && (!IsDriver(type) || start > SERVICE_SYSTEM_START))
        return Fail(ERROR_INVALID_PARAMETER);
    // An empty display name is treated as not given, so the stored one stays.
    if (change.displayName && change.displayName->empty()) change.displayName.reset();
    if (change.displayName && DisplayNameTaken(*change.displayName, service->service))
        return Fail(ERROR_DUPLICATE_SERVICE_NAME);
    // The checks are over by now, so a refused change leaves the stored configuration as it was.
    WriteConfig(key, change);
    if (tagId) *tagId = current.tag;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// Text parameters: null is "not given".
Text FromA(LPCSTR s) {
    return s ? Text(text::AnsiToUtf8(s)) : std::nullopt;
}
Text FromW(LPCWSTR s) {
    return s ? Text(text::WideToUtf8(s)) : std::nullopt;
}
template <class Char, class Convert>
std::optional<std::vector<std::string>> MultiFrom(const Char* s, Convert convert) {
    // Null leaves the dependencies alone when a service is changed, while an empty list clears
    // them.
    if (!s) return std::nullopt;
    std::vector<std::string> out;
    // The list must end with an extra zero. For a, 0, b, 0, 0 the pointer moves by 2 twice and
    // then stands on the final zero.
    while (*s) {
        std::basic_string<Char> one(s);
        // c_str() is never null, so convert gives a value and can be dereferenced.
        out.push_back(*convert(one.c_str()));
        s += one.size() + 1;
    }
    return out;
}

Config MakeConfig(DWORD type, DWORD start, DWORD errorControl, Text image, Text group,
                  std::optional<std::vector<std::string>> deps, Text startName, Text display) {
    Config c;
    c.type = type;
    c.start = start;
    c.errorControl = errorControl;
    c.imagePath = std::move(image);
    c.group = std::move(group);
    c.dependencies = std::move(deps);
    c.startName = std::move(startName);
    c.displayName = std::move(display);
    return c;
}

}  // namespace
}  // namespace zel::svc

using namespace zel;
using namespace zel::svc;

extern "C" {

// The machine name is ignored; the manager opened is the local one.
SC_HANDLE WINAPI OpenSCManagerA(LPCSTR, LPCSTR database, DWORD access) {
    return OpenManager(FromA(database), access);
}

SC_HANDLE WINAPI OpenSCManagerW(LPCWSTR, LPCWSTR database, DWORD access) {
    return OpenManager(FromW(database), access);
}

// The display name is passed separately because Create falls back to the key name and fills in the
// config's field itself. The last parameter, the password, is ignored.
SC_HANDLE WINAPI CreateServiceA(SC_HANDLE manager, LPCSTR name, LPCSTR display, DWORD access,
                                DWORD type, DWORD start, DWORD errorControl, LPCSTR image,
                                LPCSTR group, LPDWORD tagId, LPCSTR deps, LPCSTR startName,
                                LPCSTR) {
    return Create(manager, FromA(name), FromA(display), access,
                  MakeConfig(type, start, errorControl, FromA(image), FromA(group),
                             MultiFrom(deps, FromA), FromA(startName), std::nullopt),
                  tagId);
}

SC_HANDLE WINAPI CreateServiceW(SC_HANDLE manager, LPCWSTR name, LPCWSTR display, DWORD access,
                                DWORD type, DWORD start, DWORD errorControl, LPCWSTR image,
                                LPCWSTR group, LPDWORD tagId, LPCWSTR deps, LPCWSTR startName,
                                LPCWSTR) {
    return Create(manager, FromW(name), FromW(display), access,
                  MakeConfig(type, start, errorControl, FromW(image), FromW(group),
                             MultiFrom(deps, FromW), FromW(startName), std::nullopt),
                  tagId);
}

SC_HANDLE WINAPI OpenServiceA(SC_HANDLE manager, LPCSTR name, DWORD access) {
    return Open(manager, FromA(name), access);
}

SC_HANDLE WINAPI OpenServiceW(SC_HANDLE manager, LPCWSTR name, DWORD access) {
    return Open(manager, FromW(name), access);
}

// Kernel drivers take no arguments; any given are ignored.
BOOL WINAPI StartServiceA(SC_HANDLE service, DWORD, LPCSTR*) {
    return Start(service);
}

BOOL WINAPI StartServiceW(SC_HANDLE service, DWORD, LPCWSTR*) {
    return Start(service);
}

// The control code is judged before the handle, since it decides which right the handle needs. An
// unknown code gives ERROR_INVALID_PARAMETER whatever the handle is.
BOOL WINAPI ControlService(SC_HANDLE handle, DWORD control, LPSERVICE_STATUS status) {
    DWORD needed = 0;
    switch (control) {
        case SERVICE_CONTROL_STOP:
            needed = SERVICE_STOP;
            break;
        case SERVICE_CONTROL_PAUSE:
        case SERVICE_CONTROL_CONTINUE:
            needed = SERVICE_PAUSE_CONTINUE;
            break;
        case SERVICE_CONTROL_INTERROGATE:
            needed = SERVICE_INTERROGATE;
            break;
        default:
            // 128 to 255 is the range for codes that a service defines itself.
            if (control < 128 || control > 255) return Fail(ERROR_INVALID_PARAMETER);
            needed = SERVICE_USER_DEFINED_CONTROL;
    }
    auto service = LookupService(handle, needed);
    if (!service) return FALSE;
    if (!status) return Fail(ERROR_INVALID_ADDRESS);
    const devio::KernelHost* kernel = devio::Kernel();
    // Win32 services end here too, as they cannot be started. The status is filled in despite the
    // failure, so the caller can still read the state.
    if (!kernel || !kernel->IsDriverLoaded(service->service)) {
        FillStatus(service->service, status);
        return Fail(ERROR_SERVICE_NOT_ACTIVE);
    }
    // The driver isn't asked; the answer comes from the kernel host and the registry.
    if (control == SERVICE_CONTROL_INTERROGATE) {
        FillStatus(service->service, status);
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }
    // A driver answers nothing but stop, and stops only when it has an unload routine.
    if (control != SERVICE_CONTROL_STOP) {
        FillStatus(service->service, status);
        return Fail(ERROR_INVALID_SERVICE_CONTROL);
    }
    NTSTATUS result = kernel->UnloadDriver(service->service);
    // Taken after the unload to show its outcome, and before DeleteIfDue, which may remove the key
    // that holds the service type.
    FillStatus(service->service, status);
    if (!NT_SUCCESS(result)) {
        // This status stands for a driver without an unload routine, which to the caller is a
        // control the service does not accept.
        return Fail(result == STATUS_INVALID_DEVICE_REQUEST ? ERROR_INVALID_SERVICE_CONTROL
                                                            : devio::ErrorFromStatus(result));
    }
    // The handle used for this call normally still counts, so a marked service waits for
    // CloseServiceHandle. It can go here if another thread has closed the handle meanwhile.
    DeleteIfDue(service->service);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI QueryServiceStatus(SC_HANDLE handle, LPSERVICE_STATUS status) {
    auto service = LookupService(handle, SERVICE_QUERY_STATUS);
    if (!service) return FALSE;
    if (!status) return Fail(ERROR_INVALID_ADDRESS);
    FillStatus(service->service, status);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// Unlike in CreateServiceA, the display name travels inside the request, where null means no
// change. The password is ignored.
BOOL WINAPI ChangeServiceConfigA(SC_HANDLE service, DWORD type, DWORD start, DWORD errorControl,
                                 LPCSTR image, LPCSTR group, LPDWORD tagId, LPCSTR deps,
                                 LPCSTR startName, LPCSTR, LPCSTR display) {
    return ChangeConfig(service,
                        MakeConfig(type, start, errorControl, FromA(image), FromA(group),
                                   MultiFrom(deps, FromA), FromA(startName), FromA(display)),
                        tagId);
}

BOOL WINAPI ChangeServiceConfigW(SC_HANDLE service, DWORD type, DWORD start, DWORD errorControl,
                                 LPCWSTR image, LPCWSTR group, LPDWORD tagId, LPCWSTR deps,
                                 LPCWSTR startName, LPCWSTR, LPCWSTR display) {
    return ChangeConfig(service,
                        MakeConfig(type, start, errorControl, FromW(image), FromW(group),
                                   MultiFrom(deps, FromW), FromW(startName), FromW(display)),
                        tagId);
}

BOOL WINAPI QueryServiceConfigA(SC_HANDLE service, LPQUERY_SERVICE_CONFIGA config, DWORD size,
                                LPDWORD needed) {
    // Record and Char must agree, as the record's string pointers are set to text of that width.
    return QueryConfig<QUERY_SERVICE_CONFIGA, char>(service, config, size, needed);
}

BOOL WINAPI QueryServiceConfigW(SC_HANDLE service, LPQUERY_SERVICE_CONFIGW config, DWORD size,
                                LPDWORD needed) {
    return QueryConfig<QUERY_SERVICE_CONFIGW, char16_t>(service, config, size, needed);
}

BOOL WINAPI DeleteService(SC_HANDLE handle) {
    auto service = LookupService(handle, DELETE);
    if (!service) return FALSE;
    // This only marks the service. The handle passed in still holds it, so the key stays until
    // that handle and any others are closed, while Start and ChangeConfig refuse from now on. A
    // second call fails because the mark is already set.
    if (!Services().MarkForDelete(service->service)) return Fail(ERROR_SERVICE_MARKED_FOR_DELETE);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

SC_LOCK WINAPI LockServiceDatabase(SC_HANDLE handle) {
    auto manager = LookupManager(handle);
    if (!manager) return nullptr;
    if (!(manager->access & SC_MANAGER_LOCK)) return Fail(ERROR_ACCESS_DENIED, SC_LOCK(nullptr));
    // The manager object is recorded as the owner. Service handles that came from it can go on
    // starting services, and CloseServiceHandle uses the same address to release a lock still held
    // when the manager is closed.
    uintptr_t token = Services().Lock(reinterpret_cast<uintptr_t>(manager.get()));
    if (!token) return Fail(ERROR_SERVICE_DATABASE_LOCKED, SC_LOCK(nullptr));
    SetLastError(ERROR_SUCCESS);
    return reinterpret_cast<SC_LOCK>(token);
}

BOOL WINAPI UnlockServiceDatabase(SC_LOCK lock) {
    // The token alone identifies the lock; no handle or access right is asked for.
    if (!Services().Unlock(reinterpret_cast<uintptr_t>(lock)))
        return Fail(ERROR_INVALID_SERVICE_LOCK);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI CloseServiceHandle(SC_HANDLE handle) {
    // Removed first, so that other threads can no longer look the handle up and a second close
    // fails instead of lowering the count again.
    auto object = Handles().Remove(handle);
    if (!object) return Fail(ERROR_INVALID_HANDLE);
    if (object->manager) {
        Services().ReleaseOwnedBy(reinterpret_cast<uintptr_t>(object.get()));
    } else {
        // Must come before DeleteIfDue, which does nothing while this handle is still counted.
        Services().RemoveHandle(object->service);
        DeleteIfDue(object->service);
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

}  // extern "C"
