// Inside kernel32: the table of loaded modules that the loader, the module queries and the
// resource functions share.
#pragma once
#include <windows.h>

#include <link.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zel::loader {

using DllEntryPoint = BOOL(WINAPI*)(HINSTANCE, DWORD, LPVOID);

struct Module {
    uintptr_t handle = 0;     // the HMODULE value: small, so it fits in 32 bits
    std::string name;         // Windows file name ("zelcfg.dll")
    std::string hostPath;     // the file it was mapped from
    std::string windowsPath;  // set when found by the search; else derived from hostPath
    const link_map* map = nullptr;
    ElfW(Addr) bias = 0;      // map->l_addr, kept to tell whether the object is still mapped
    std::string mapName;      // map->l_name, for the same reason
    void* dl = nullptr;       // the loader's own dlopen reference (LoadLibrary'd modules)
    void* symbols = nullptr;  // a dlopen handle used for GetProcAddress
    DllEntryPoint entry = nullptr;
    const unsigned char* resources = nullptr;
    size_t resourceSize = 0;
    std::vector<unsigned char> dataImage;  // resources of a module loaded as a data file
    bool dataFile = false;
    bool program = false;
    bool pinned = false;  // linked at load time or the program: stays for the process lifetime
    bool attached = false;
    bool threadCalls = true;
    int count = 0;
    std::vector<std::shared_ptr<Module>> dependencies;  // loaded with it by LoadLibrary
};

// The loader lock: held while the table changes and while DllMain runs (DllMain may call
// the loader again on the same thread).
std::recursive_mutex& LoaderLock();

// A live module by handle (NULL = the program); null when it is not one. Lock held.
std::shared_ptr<Module> FindByHandle(HMODULE handle);
// A live module by Windows file name, or by full Windows path when the name has a folder.
std::shared_ptr<Module> FindByName(const std::string& utf8Name);
// The Windows path reported for a module.
std::string WindowsPathOf(Module& module);

}  // namespace zel::loader
