// The module registry and LoadLibrary / FreeLibrary / GetProcAddress. Every module registers
// itself from its constructor (ZelRegisterModule); modules mapped without registering (system
// libraries, kernel32 itself) are taken in under their file names when asked for.
#include <dlfcn.h>
#include <link.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "zel/loader.h"
#include "zel/loader_hooks.h"
#include "zel/loader_registry.h"
#include "zel/paths.h"
#include "zel/resource_image.h"
#include "zel/text.h"

namespace zel::loader {
namespace {

constexpr uintptr_t kProgramHandle = 0x00400000;
constexpr uintptr_t kFirstLibraryHandle = 0x10000000;
constexpr uintptr_t kHandleStep = 0x00010000;
// Data-file handles carry the low bit, so that they never name a mapped module.
constexpr uintptr_t kDataFileBit = 1;

struct Registry {
    std::recursive_mutex lock;
    std::vector<std::shared_ptr<Module>> modules;   // in registration order
    std::vector<std::shared_ptr<Module>> attached;  // in DLL_PROCESS_ATTACH order
    uintptr_t nextHandle = kFirstLibraryHandle;
};

Registry& R() {
    // Never destroyed: modules detach at exit through the handler below, after which nothing
    // should be torn down under them.
    static Registry* registry = new Registry();
    return *registry;
}

// The modules registered by the dlopen of the LoadLibrary in progress on this thread.
thread_local std::vector<std::shared_ptr<Module>>* t_pending = nullptr;

uintptr_t NewHandle() {
    uintptr_t h = R().nextHandle;
    R().nextHandle += kHandleStep;
    if (R().nextHandle >= 0x7FFF0000) R().nextHandle = kFirstLibraryHandle;
    return h;
}

std::string ProgramPath() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

std::string BaseName(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void FillMap(Module& m, const link_map* map) {
    m.map = map;
    m.bias = map->l_addr;
    m.mapName = map->l_name ? map->l_name : "";
}

std::shared_ptr<Module> FindByMap(const link_map* map) {
    for (auto& m : R().modules)
        if (!m->dataFile && m->map == map) return m;
    return nullptr;
}

// Set once the process has begun to end. As on Windows, the threads still running then end
// with the process and get no thread attach or detach: a module's process detach may wait for
// a thread of its own, whose start or end must not then wait for that detach.
bool g_processEnding = false;

void DetachAllAtExit() {
    std::vector<std::shared_ptr<Module>> order;
    {
        std::lock_guard<std::recursive_mutex> lock(R().lock);
        g_processEnding = true;
        order = R().attached;
        R().attached.clear();
    }
    // The entry points run without the loader lock, so a thread that a detach waits for can
    // pass the loader on its way out (it finds the process ending and returns at once).
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        auto& m = *it;
        {
            std::lock_guard<std::recursive_mutex> lock(R().lock);
            if (!m->attached) continue;
            m->attached = false;
        }
        // A non-null reserved argument tells DllMain the process is ending.
        if (m->entry)
            m->entry(reinterpret_cast<HINSTANCE>(m->handle), DLL_PROCESS_DETACH,
                     reinterpret_cast<LPVOID>(1));
    }
}

bool Attach(const std::shared_ptr<Module>& m) {
    if (m->attached) return true;
    m->attached = true;
    R().attached.push_back(m);
    if (!m->entry) return true;
    // Exit handlers run in reverse order of registration, so one registered now runs before
    // the destructors of the module's static objects, which were registered as it was mapped.
    // Only the first handler to run has anything left to detach.
    atexit(DetachAllAtExit);
    auto h = reinterpret_cast<HINSTANCE>(m->handle);
    if (m->entry(h, DLL_PROCESS_ATTACH, nullptr)) return true;
    // A refused attach is followed at once by a detach, as Windows does before unloading.
    m->entry(h, DLL_PROCESS_DETACH, nullptr);
    m->attached = false;
    std::erase(R().attached, m);
    return false;
}

void Detach(const std::shared_ptr<Module>& m) {
    if (!m->attached) return;
    m->attached = false;
    std::erase(R().attached, m);
    if (m->entry) m->entry(reinterpret_cast<HINSTANCE>(m->handle), DLL_PROCESS_DETACH, nullptr);
}

bool StillMapped(const Module& m) {
    struct Probe {
        const Module* m;
        bool found;
    } probe{&m, false};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* p = static_cast<Probe*>(data);
            if (info->dlpi_addr == p->m->bias &&
                p->m->mapName == (info->dlpi_name ? info->dlpi_name : ""))
                p->found = true;
            return p->found ? 1 : 0;
        },
        &probe);
    return probe.found;
}

// Drops the modules that dlclose has unmapped; the others stay known, detached, until they
// are loaded again.
void Prune() {
    std::erase_if(R().modules, [](const std::shared_ptr<Module>& m) {
        if (m->pinned || m->dataFile || m->dl || m->count > 0) return false;
        if (StillMapped(*m)) return false;
        if (m->symbols) m->symbols = nullptr;  // its handle went with the object
        return true;
    });
}

void Release(const std::shared_ptr<Module>& m) {
    if (m->pinned) {
        if (m->count > 1) --m->count;
        return;
    }
    if (--m->count > 0) return;
    if (m->dataFile) {
        std::erase(R().modules, m);
        return;
    }
    Detach(m);
    auto dependencies = std::move(m->dependencies);
    for (auto& d : dependencies) Release(d);
    if (m->symbols && m->symbols != m->dl) dlclose(m->symbols);
    m->symbols = nullptr;
    if (m->dl) dlclose(m->dl);
    m->dl = nullptr;
    Prune();
}

// A module mapped without registering (no stub): known by its file name, no entry point.
std::shared_ptr<Module> AdoptMapped(const link_map* map, const std::string& path, bool pinned) {
    auto m = std::make_shared<Module>();
    FillMap(*m, map);
    m->hostPath = path;
    m->name = BaseName(path);
    m->handle = NewHandle();
    m->pinned = pinned;
    m->count = 1;
    m->attached = false;
    R().modules.push_back(m);
    return m;
}

std::shared_ptr<Module> EnsureProgram() {
    for (auto& m : R().modules)
        if (m->program) return m;
    void* self = dlopen(nullptr, RTLD_LAZY);
    link_map* map = nullptr;
    if (self) dlinfo(self, RTLD_DI_LINKMAP, &map);
    auto m = std::make_shared<Module>();
    if (map) FillMap(*m, map);
    m->symbols = self;
    m->hostPath = ProgramPath();
    m->name = BaseName(m->hostPath);
    // A program started by CreateProcess knows the Windows path it was started under.
    if (const char* image = getenv("ZEL_IMAGE"); image && *image) m->windowsPath = image;
    m->handle = kProgramHandle;
    m->program = m->pinned = true;
    m->count = 1;
    R().modules.push_back(m);
    return m;
}

DWORD LoadErrorFromDl(const char* message) {
    std::string text = message ? message : "";
    if (text.find("undefined symbol") != std::string::npos) return ERROR_PROC_NOT_FOUND;
    if (text.find("cannot open shared object") != std::string::npos) return ERROR_MOD_NOT_FOUND;
    return ERROR_BAD_EXE_FORMAT;
}

// LOAD_LIBRARY_AS_DATAFILE: the file's resources are read into memory, nothing is mapped or
// run. The handle carries the low bit as on Windows; resources work on it, GetProcAddress and
// GetModuleFileName fail with ERROR_MOD_NOT_FOUND, FreeLibrary releases it.
HMODULE LoadAsDataFile(const FoundModule& found) {
    // A module that is already mapped serves as its own data file.
    std::error_code ec;
    for (auto& m : R().modules) {
        if (m->dataFile || m->count <= 0 || m->hostPath.empty()) continue;
        if (std::filesystem::equivalent(m->hostPath, found.host, ec)) {
            ++m->count;
            return reinterpret_cast<HMODULE>(m->handle);
        }
    }
    auto m = std::make_shared<Module>();
    DWORD error = 0;
    if (!ReadResourceImage(found.host, m->dataImage, &error)) {
        if (error != ERROR_RESOURCE_DATA_NOT_FOUND) {
            SetLastError(error);
            return nullptr;
        }
        m->dataImage.clear();
    }
    m->dataFile = true;
    m->resources = m->dataImage.empty() ? nullptr : m->dataImage.data();
    m->resourceSize = m->dataImage.size();
    m->hostPath = found.host.string();
    m->windowsPath = found.windowsPath;
    m->name = BaseName(m->hostPath);
    m->handle = NewHandle() | kDataFileBit;
    m->count = 1;
    R().modules.push_back(m);
    return reinterpret_cast<HMODULE>(m->handle);
}

HMODULE Load(const std::string& requested, DWORD flags) {
    if (requested.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    LinkSystemModules();
    std::lock_guard<std::recursive_mutex> lock(R().lock);
    std::string name = WithDefaultExtension(requested);
    bool asData = flags & (LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE |
                           LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (auto m = FindByName(name)) {
        ++m->count;
        return reinterpret_cast<HMODULE>(m->handle);
    }
    auto found = SearchModule(name);
    if (!found) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    if (asData) return LoadAsDataFile(*found);

    std::string host = found->host.string();
    void* before = dlopen(host.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (before) dlclose(before);

    std::vector<std::shared_ptr<Module>> pending;
    auto* outer = t_pending;
    t_pending = &pending;
    void* dl = dlopen(host.c_str(), RTLD_NOW | RTLD_LOCAL);
    t_pending = outer;
    if (!dl) {
        SetLastError(LoadErrorFromDl(dlerror()));
        return nullptr;
    }
    link_map* map = nullptr;
    dlinfo(dl, RTLD_DI_LINKMAP, &map);
    auto target = FindByMap(map);
    if (!target) target = AdoptMapped(map, host, before != nullptr);
    if (target->pinned || target->dl) {
        // Mapped already (linked at load time, or loaded through another path).
        dlclose(dl);
        ++target->count;
        return reinterpret_cast<HMODULE>(target->handle);
    }
    target->dl = dl;
    target->count = std::max(target->count, 0) + 1;
    target->windowsPath = found->windowsPath;
    target->hostPath = host;
    // Modules released earlier that stayed mapped (one that stays loaded for the process, or
    // kept by one) were detached and do not run their constructors again: they come back as
    // dependencies of this load, attached again before it.
    for (auto& m : R().modules) {
        if (m == target || m->attached || m->dataFile || m->pinned || m->count > 0 || !m->entry ||
            std::find(pending.begin(), pending.end(), m) != pending.end() || !StillMapped(*m))
            continue;
        ++m->count;
        target->dependencies.push_back(m);
        Attach(m);
    }
    for (auto& p : pending) {
        if (p == target) continue;
        ++p->count;
        target->dependencies.push_back(p);
        Attach(p);
    }
    // DllMain runs after dlopen has returned, outside the dynamic linker's own lock.
    if (!Attach(target)) {
        target->count = 1;
        Release(target);
        SetLastError(ERROR_DLL_INIT_FAILED);
        return nullptr;
    }
    return reinterpret_cast<HMODULE>(target->handle);
}

// "_Name@8": the 32-bit stdcall decoration of Name, whose symbol is the bare name here.
std::string Undecorate(const std::string& name) {
    if (name.size() < 3 || name[0] != '_') return {};
    auto at = name.rfind('@');
    if (at == std::string::npos || at < 2 || at + 1 == name.size()) return {};
    for (size_t i = at + 1; i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9') return {};
    return name.substr(1, at - 1);
}

}  // namespace

std::recursive_mutex& LoaderLock() {
    return R().lock;
}

std::shared_ptr<Module> FindByHandle(HMODULE handle) {
    if (!handle) return EnsureProgram();
    auto value = reinterpret_cast<uintptr_t>(handle);
    for (auto& m : R().modules)
        if (m->handle == value && (m->count > 0 || m->pinned)) return m;
    return nullptr;
}

std::shared_ptr<Module> FindByName(const std::string& utf8Name) {
    EnsureProgram();
    bool hasFolder = utf8Name.find_first_of("\\/:") != std::string::npos;
    if (hasFolder) {
        auto wanted = paths::Normalize(utf8Name);
        if (!wanted) return nullptr;
        for (auto& m : R().modules)
            if (!m->dataFile && (m->count > 0 || m->pinned) &&
                text::EqualNoCase(WindowsPathOf(*m), *wanted))
                return m;
        return nullptr;
    }
    for (auto& m : R().modules)
        if (!m->dataFile && (m->count > 0 || m->pinned) && text::EqualNoCase(m->name, utf8Name))
            return m;
    // A library mapped without registering (kernel32.dll, a system library) is taken in when
    // first asked for by name.
    struct Probe {
        const std::string* name;
        std::string path;
    } probe{&utf8Name, {}};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* p = static_cast<Probe*>(data);
            std::string path = info->dlpi_name ? info->dlpi_name : "";
            if (path.empty() || !text::EqualNoCase(BaseName(path), *p->name)) return 0;
            p->path = path;
            return 1;
        },
        &probe);
    if (probe.path.empty()) return nullptr;
    void* dl = dlopen(probe.path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (!dl) return nullptr;
    link_map* map = nullptr;
    dlinfo(dl, RTLD_DI_LINKMAP, &map);
    if (auto known = FindByMap(map)) {
        dlclose(dl);
        return (known->count > 0 || known->pinned) ? known : nullptr;
    }
    auto m = AdoptMapped(map, probe.path, true);
    m->symbols = dl;
    return m;
}

std::string WindowsPathOf(Module& m) {
    if (m.windowsPath.empty()) m.windowsPath = paths::ToWindows(m.hostPath);
    return m.windowsPath;
}

bool ModuleResources(HMODULE handle, const unsigned char** data, size_t* size) {
    std::lock_guard<std::recursive_mutex> lock(R().lock);
    auto m = FindByHandle(handle);
    if (!m) return false;
    *data = m->resources;
    *size = m->resourceSize;
    return true;
}

void NotifyThreadAttach() {
    std::lock_guard<std::recursive_mutex> lock(R().lock);
    if (g_processEnding) return;
    auto order = R().attached;
    for (auto& m : order)
        if (m->attached && m->threadCalls && m->entry)
            m->entry(reinterpret_cast<HINSTANCE>(m->handle), DLL_THREAD_ATTACH, nullptr);
}

void NotifyThreadDetach() {
    std::lock_guard<std::recursive_mutex> lock(R().lock);
    if (g_processEnding) return;
    auto order = R().attached;
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        auto& m = *it;
        if (m->attached && m->threadCalls && m->entry)
            m->entry(reinterpret_cast<HINSTANCE>(m->handle), DLL_THREAD_DETACH, nullptr);
    }
}

}  // namespace zel::loader

using namespace zel::loader;

extern "C" void ZelRegisterModule(const char* windowsName, const void* anchor, void* dllMain,
                                  const unsigned char* resources, unsigned long resourceSize) {
    Dl_info info{};
    link_map* map = nullptr;
    if (!anchor || !dladdr1(anchor, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) || !map)
        return;
    std::lock_guard<std::recursive_mutex> lock(R().lock);
    bool program = map->l_prev == nullptr;
    auto m = program ? EnsureProgram() : FindByMap(map);
    bool fresh = !m;
    if (fresh) {
        m = std::make_shared<Module>();
        FillMap(*m, map);
        m->hostPath = info.dli_fname ? info.dli_fname : "";
        m->handle = NewHandle();
        R().modules.push_back(m);
    }
    if (windowsName && *windowsName) m->name = windowsName;
    m->entry = reinterpret_cast<DllEntryPoint>(dllMain);
    m->resources = resources;
    m->resourceSize = resources ? resourceSize : 0;
    if (program) {
        if (m->entry) Attach(m);
        return;
    }
    if (t_pending) {
        // Loaded by the LoadLibrary in progress: it attaches once dlopen has returned.
        t_pending->push_back(m);
        return;
    }
    // Linked at load time: attached now and never unloaded.
    m->pinned = true;
    m->count = std::max(m->count, 1);
    Attach(m);
}

extern "C" {

HMODULE WINAPI LoadLibraryExW(LPCWSTR name, HANDLE file, DWORD flags) {
    if (!name || file) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return Load(zel::text::WideToUtf8(name), flags);
}

HMODULE WINAPI LoadLibraryExA(LPCSTR name, HANDLE file, DWORD flags) {
    if (!name || file) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return Load(zel::text::AnsiToUtf8(name), flags);
}

HMODULE WINAPI LoadLibraryW(LPCWSTR name) {
    return LoadLibraryExW(name, nullptr, 0);
}
HMODULE WINAPI LoadLibraryA(LPCSTR name) {
    return LoadLibraryExA(name, nullptr, 0);
}

BOOL WINAPI FreeLibrary(HMODULE handle) {
    std::lock_guard<std::recursive_mutex> lock(R().lock);
    auto m = handle ? FindByHandle(handle) : nullptr;
    if (!m) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return FALSE;
    }
    Release(m);
    return TRUE;
}

FARPROC WINAPI GetProcAddress(HMODULE handle, LPCSTR procName) {
    std::lock_guard<std::recursive_mutex> lock(R().lock);
    auto m = FindByHandle(handle);
    if (!m || m->dataFile) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // Exports are found by name only; there are no ordinals.
    if (!procName || IS_INTRESOURCE(procName)) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    if (!m->symbols)
        m->symbols = m->dl ? m->dl : dlopen(m->hostPath.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (!m->symbols) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    auto lookup = [&](const std::string& symbol) -> void* {
        if (symbol.empty()) return nullptr;
        void* address = dlsym(m->symbols, symbol.c_str());
        if (!address) return nullptr;
        // dlsym also searches the module's dependencies; only its own exports count.
        Dl_info info{};
        link_map* owner = nullptr;
        if (!dladdr1(address, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) ||
            owner != m->map)
            return nullptr;
        return address;
    };
    void* address = lookup(procName);
    if (!address) address = lookup(Undecorate(procName));
    if (!address) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(address);
}

BOOL WINAPI DisableThreadLibraryCalls(HMODULE handle) {
    std::lock_guard<std::recursive_mutex> lock(R().lock);
    auto m = handle ? FindByHandle(handle) : nullptr;
    if (!m || m->dataFile) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return FALSE;
    }
    m->threadCalls = false;
    return TRUE;
}

}  // extern "C"
