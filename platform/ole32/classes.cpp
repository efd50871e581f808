// Class objects: those a process registers (CoRegisterClassObject), those of in-process servers
// found through HKCR\CLSID\{...}\InprocServer32 and loaded by the module loader, creation of
// objects through them, and unloading of servers that have nothing left alive.
#include <map>
#include <mutex>
#include <vector>

#include "apartment.h"
#include "classreg.h"
#include "zel/text.h"

namespace zel::ole32 {
namespace {

// Answers requests for class objects from two tables guarded by one mutex: the objects registered
// by the process, and the server modules loaded by path. CoCreateInstance and CoGetClassObject
// both go through GetClassObject, which tries the registrations first and then the class's
// InprocServer32 module, whose DllGetClassObject does the rest. Each entry in either table owns
// one reference, to the object or to the module, and whoever removes the entry gives it up.
// Outside code such as QueryInterface, DllCanUnloadNow or a final Release is called after the lock
// has been dropped.
struct Registered {
    CLSID clsid;
    IUnknown* object;
    DWORD context;
    DWORD flags;
    DWORD cookie;
    // Set when the object is first handed out; it matters only while flags equals
    // REGCLS_SINGLEUSE.
    bool used = false;
};

struct Library {
    HMODULE module;
    // Null when the module does not export DllCanUnloadNow; CoFreeUnusedLibraries then leaves it
    // loaded.
    LPFNCANUNLOADNOW canUnloadNow;
    bool autoFree;
};

std::recursive_mutex gMutex;
std::vector<Registered> gRegistered;
// Starts at 1 because CoRegisterClassObject stores 0 in the caller's cookie before it has
// registered anything.
DWORD gNextCookie = 1;
std::map<std::u16string, Library> gLibraries;  // by upper-cased path

// The contexts in which a registration answers: a multiple-use local server also serves its
// own process in-process, as on Windows.
DWORD ServedContexts(const Registered& r) {
    DWORD ctx = r.context;
    // A multiple-use registration for CLSCTX_LOCAL_SERVER (4) serves 4 | 1 = 5, so a request for
    // CLSCTX_INPROC_SERVER (1) alone matches it.
    if ((r.flags & REGCLS_MULTIPLEUSE) && (ctx & CLSCTX_LOCAL_SERVER)) ctx |= CLSCTX_INPROC_SERVER;
    return ctx;
}

// A class object the process registered; S_FALSE when there is none for the context.
HRESULT FromRegistered(REFCLSID clsid, DWORD context, REFIID riid, void** ppv) {
    IUnknown* object = nullptr;
    {
        std::lock_guard lock(gMutex);
        for (auto& r : gRegistered) {
            if (r.clsid != clsid || !(ServedContexts(r) & context)) continue;
            if (r.flags & REGCLS_SUSPENDED) continue;
            // REGCLS_SINGLEUSE is 0, so no mask can detect it; the whole value has to be compared.
            if (r.flags == REGCLS_SINGLEUSE && r.used) continue;
            // Marked under the lock, so two threads cannot both take a single-use object.
            r.used = true;
            object = r.object;
            // This reference keeps the object alive once the lock is gone, when
            // CoRevokeClassObject on another thread may drop the table's own.
            object->AddRef();
            break;
        }
    }
    if (!object) return S_FALSE;
    HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
}

// Loads (or finds among those COM has loaded) the server module at a path.
HRESULT LoadServer(const std::u16string& path, bool autoFree, Library* out) {
    // Windows paths ignore case, so the folded key lets two spellings of one path share an entry.
    std::u16string key = text::FoldUpper(path);
    {
        std::lock_guard lock(gMutex);
        if (auto it = gLibraries.find(key); it != gLibraries.end()) {
            *out = it->second;
            return S_OK;
        }
    }
    // Loading runs the server's DllMain, so it happens without the lock.
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, 0);
    if (!module) return HRESULT_FROM_WIN32(GetLastError());
    Library lib{module,
                reinterpret_cast<LPFNCANUNLOADNOW>(GetProcAddress(module, "DllCanUnloadNow")),
                autoFree};
    std::lock_guard lock(gMutex);
    // emplace leaves an existing entry alone. The load above raised the module's reference count,
    // so the loser of a race gives that extra count back and uses the winner's entry.
    auto [it, added] = gLibraries.emplace(key, lib);
    if (!added) FreeLibrary(module);  // another thread loaded it meanwhile
    *out = it->second;
    return S_OK;
}

HRESULT FromInprocServer(REFCLSID clsid, REFIID riid, void** ppv) {
    std::u16string path;
    HRESULT hr = ReadClassesString(u"CLSID\\" + GuidText(clsid) + u"\\InprocServer32", &path);
    // Only a missing key means "not registered", which lets GetClassObject go on to LocalServer32;
    // other read errors end the search.
    if (hr == REGDB_E_KEYMISSING) return REGDB_E_CLASSNOTREG;
    if (FAILED(hr)) return hr;
    Library lib{};
    hr = LoadServer(path, true, &lib);
    if (FAILED(hr)) return hr;
    auto get =
        reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(lib.module, "DllGetClassObject"));
    if (!get) return CO_E_ERRORINDLL;
    return get(clsid, riid, ppv);
}

// Any failure to open the key, denied access included, counts as its absence.
bool HasKey(const std::u16string& subkey) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, subkey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

HRESULT GetClassObject(REFCLSID clsid, DWORD context, REFIID riid, void** ppv) {
    if (!(context & (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER |
                     CLSCTX_REMOTE_SERVER)))
        return E_INVALIDARG;
    HRESULT hr = FromRegistered(clsid, context, riid, ppv);
    // S_FALSE alone continues the search. A registered object that refuses the interface ends it
    // with its own error.
    if (hr != S_FALSE) return hr;
    std::u16string clsidKey = u"CLSID\\" + GuidText(clsid);
    if (context & (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)) {
        hr = FromInprocServer(clsid, riid, ppv);
        // With in-process and local contexts both requested, a class that has only a LocalServer32
        // key passes this line and ends in CO_E_SERVER_EXEC_FAILURE.
        if (hr != REGDB_E_CLASSNOTREG) return hr;
    }
    // Servers in other processes are not started: a registered local server cannot run.
    if ((context & (CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)) &&
        HasKey(clsidKey + u"\\LocalServer32"))
        return CO_E_SERVER_EXEC_FAILURE;
    return REGDB_E_CLASSNOTREG;
}

}  // namespace
}  // namespace zel::ole32

using namespace zel::ole32;

STDAPI CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, COSERVERINFO* pServerInfo, REFIID riid,
                        LPVOID* ppv) {
    if (!ppv) return E_INVALIDARG;
    *ppv = nullptr;
    if (pServerInfo) return E_INVALIDARG;  // no other machines
    if (!ThreadInitialised()) return CO_E_NOTINITIALIZED;
    return Guarded([&] { return GetClassObject(rclsid, dwClsContext, riid, ppv); });
}

STDAPI CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid,
                        LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!ThreadInitialised()) return CO_E_NOTINITIALIZED;
    return Guarded([&]() -> HRESULT {
        IClassFactory* factory = nullptr;
        // The factory is needed for just one call, so its reference is released whether or not
        // CreateInstance succeeds.
        HRESULT hr = GetClassObject(rclsid, dwClsContext, IID_IClassFactory,
                                    reinterpret_cast<void**>(&factory));
        if (FAILED(hr)) return hr;
        hr = factory->CreateInstance(pUnkOuter, riid, ppv);
        factory->Release();
        // A failing factory may have left something in the result; callers get null with every
        // failure.
        if (FAILED(hr)) *ppv = nullptr;
        return hr;
    });
}

STDAPI CoRegisterClassObject(REFCLSID rclsid, LPUNKNOWN pUnk, DWORD dwClsContext, DWORD flags,
                             LPDWORD lpdwRegister) {
    if (!pUnk || !lpdwRegister) return E_INVALIDARG;
    *lpdwRegister = 0;
    if (!(dwClsContext & (CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER))) return E_INVALIDARG;
    if (!ThreadInitialised()) return CO_E_NOTINITIALIZED;
    return Guarded([&] {
        std::lock_guard lock(gMutex);
        Registered r{rclsid, pUnk, dwClsContext, flags, gNextCookie++};
        // push_back can throw, so the object's reference is taken after it and a failed
        // registration leaves the count as it was.
        gRegistered.push_back(r);
        pUnk->AddRef();
        *lpdwRegister = r.cookie;
        return S_OK;
    });
}

STDAPI CoResumeClassObjects(void) {
    std::lock_guard lock(gMutex);
    // Clears the flag on all registrations at once; FromRegistered skips them until then.
    for (auto& r : gRegistered) r.flags &= ~DWORD(REGCLS_SUSPENDED);
    return S_OK;
}

STDAPI CoRevokeClassObject(DWORD dwRegister) {
    IUnknown* object = nullptr;
    {
        std::lock_guard lock(gMutex);
        for (auto it = gRegistered.begin(); it != gRegistered.end(); ++it) {
            if (it->cookie != dwRegister) continue;
            object = it->object;
            gRegistered.erase(it);
            break;
        }
    }
    if (!object) return CO_E_OBJNOTREG;
    // Released outside the lock, since this may be the last reference and the object's destructor
    // may call COM.
    object->Release();
    return S_OK;
}

STDAPI_(void) CoFreeUnusedLibraries(void) {
    // DllCanUnloadNow runs without the table's lock, so a server may call COM from it.
    std::vector<std::pair<std::u16string, Library>> libraries;
    {
        std::lock_guard lock(gMutex);
        for (auto& [key, lib] : gLibraries)
            if (lib.autoFree) libraries.emplace_back(key, lib);
    }
    for (auto& [key, lib] : libraries) {
        // Any answer other than S_OK means the server still has something alive.
        if (!lib.canUnloadNow || lib.canUnloadNow() != S_OK) continue;
        {
            std::lock_guard lock(gMutex);
            // The entry goes before the module, so a later LoadServer loads the path afresh
            // instead of finding a freed handle.
            gLibraries.erase(key);
        }
        FreeLibrary(lib.module);
    }
}

STDAPI_(void) CoFreeAllLibraries(void) {
    std::map<std::u16string, Library> libraries;
    {
        std::lock_guard lock(gMutex);
        // The swap empties the table in one step, and the modules are then freed unlocked, without
        // regard to autoFree or DllCanUnloadNow.
        libraries.swap(gLibraries);
    }
    for (auto& [key, lib] : libraries) FreeLibrary(lib.module);
}

STDAPI_(HINSTANCE) CoLoadLibrary(LPOLESTR lpszLibName, BOOL bAutoFree) {
    if (!lpszLibName) return nullptr;
    try {
        Library lib{};
        if (FAILED(LoadServer(lpszLibName, bAutoFree != FALSE, &lib))) return nullptr;
        return lib.module;
    } catch (...) {
        return nullptr;
    }
}

STDAPI_(void) CoFreeLibrary(HINSTANCE hInst) {
    {
        std::lock_guard lock(gMutex);
        // The table is keyed by path, so finding a module by its handle takes a walk over the
        // entries.
        for (auto it = gLibraries.begin(); it != gLibraries.end(); ++it) {
            if (it->second.module != hInst) continue;
            gLibraries.erase(it);
            break;
        }
    }
    FreeLibrary(hInst);
}

STDAPI_(BOOL) CoIsOle1Class(REFCLSID) {
    return FALSE;
}
