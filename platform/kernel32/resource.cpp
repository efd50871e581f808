// Resources of loaded modules: FindResource, LoadResource, SizeofResource and enumeration.
// Any loaded module's resources are reachable through its HMODULE, so a program can take its
// resources from another module (a language library) than its own instance.
#include "zel/loader.h"
#include "zel/loader_image.h"
#include "zel/text.h"

using namespace zel::loader;

namespace {

// An HRSRC names a module and one of its entries: the module's handle (a multiple of 0x10000,
// plus the data-file bit) plus the entry's index + 2, so it fits in 32 bits and is never the
// module handle itself.
constexpr uintptr_t kModuleMask = ~uintptr_t(0xFFFF);

// A decoded HRSRC. The image pointer refers to bytes held by the module, not to a copy.
struct Located {
    HMODULE module;
    const unsigned char* image;
    size_t imageSize;
    size_t index;
};

// Undoes the sum made in Find. Module 0x10000001 with entry 3 gives 0x10000000 + 8 + 1 =
// 0x10000009; here the odd low part restores the module's bit 0, and Locate gets the entry from 9
// >> 1 = 4, less 1.
HMODULE ModuleOfHandle(uintptr_t hrsrc) {
    uintptr_t module = hrsrc & kModuleMask;
    // The data-file bit is lost under the mask; the entry offset keeps it apart (odd values).
    return reinterpret_cast<HMODULE>(module | ((hrsrc & 0xFFFF) % 2));
}

// Decodes and checks a handle for LoadResource and SizeofResource, and fills out only on success.
// The last error is left to the caller.
bool Locate(HMODULE hModule, HRSRC hResInfo, Located* out) {
    auto value = reinterpret_cast<uintptr_t>(hResInfo);
    if (!value) return false;
    HMODULE module = ModuleOfHandle(value);
    // A null hModule accepts a handle from any module; otherwise the two must agree.
    if (hModule && hModule != module) return false;
    const unsigned char* data = nullptr;
    size_t size = 0;
    if (!ModuleResources(module, &data, &size) || !data) return false;
    ResourceImage image(data, size);
    // For low parts 0 and 1 the subtraction wraps around, but the next test rejects them before
    // the index is used.
    size_t index = ((value & 0xFFFF) >> 1) - 1;
    if ((value & 0xFFFF) < 2 || index >= image.count()) return false;
    *out = {module, data, size, index};
    return true;
}

// Looks an entry up and packs module and index into one value, so no HRSRC needs storage or
// freeing. Any change to the packing must be matched in ModuleOfHandle and Locate.
HRSRC Find(HMODULE hModule, const ResourceKey& type, const ResourceKey& name, WORD language) {
    const unsigned char* data = nullptr;
    size_t size = 0;
    if (!ModuleResources(hModule, &data, &size)) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    // Data may be null here; the image is then not valid, and its Find reports that there is no
    // resource data.
    ResourceImage image(data, size);
    DWORD error = 0;
    int index = image.Find(type, name, language, &error);
    if (index < 0) {
        SetLastError(error);
        return nullptr;
    }
    // The largest index let through, 0x7FFD, gives 0xFFFC, or 0xFFFD with the data bit, so the
    // entry part never spills into the module bits.
    if (index >= 0x7FFE) {  // beyond what a handle can number
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    uintptr_t module = reinterpret_cast<uintptr_t>(hModule);
    // Null means the program itself. Its real handle has to go in, because Locate takes the module
    // from the HRSRC alone.
    if (!hModule) module = reinterpret_cast<uintptr_t>(GetModuleHandleW(nullptr));
    uintptr_t dataBit = module & 1;
    return reinterpret_cast<HRSRC>((module & kModuleMask) + 2 * (uintptr_t(index) + 1) + dataBit);
}

// Keeps a string name alive for the enumeration callback.
template <class Char>
struct NameArg {
    std::basic_string<Char> text;
    // An id is passed as a small integer in the pointer, the form MAKEINTRESOURCE makes. A name is
    // converted into text, and the pointer is good until the next Get or the end of this object,
    // so a callback must copy a name it wants to keep.
    Char* Get(const ResourceKey& key, std::basic_string<Char> (*convert)(const std::u16string&)) {
        if (key.isId) return reinterpret_cast<Char*>(static_cast<ULONG_PTR>(key.id));
        text = convert(key.name);
        return text.data();
    }
};

// Gives the W functions a converter of the same shape as ToAnsi, so that one template serves both
// character sets.
std::u16string Same(const std::u16string& s) {
    return s;
}
std::string ToAnsi(const std::u16string& s) {
    return zel::text::WideToAnsi(s);
}

template <class Char, class Proc>
BOOL EnumTypes(HMODULE hModule, Proc proc, LONG_PTR lParam,
               std::basic_string<Char> (*convert)(const std::u16string&)) {
    const unsigned char* data = nullptr;
    size_t size = 0;
    if (!ModuleResources(hModule, &data, &size) || !data) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return FALSE;
    }
    ResourceImage image(data, size);
    std::vector<ResourceKey> seen;
    for (size_t i = 0; i < image.count(); ++i) {
        auto key = image.TypeOf(i);
        bool dup = false;
        // One type usually has many entries, so those already reported are skipped. Numeric and
        // named keys never match each other.
        for (auto& s : seen) dup |= s.isId == key.isId && s.id == key.id && s.name == key.name;
        if (dup) continue;
        seen.push_back(key);
        NameArg<Char> arg;
        // A callback that returns FALSE ends the walk, and the caller sees FALSE with an error of
        // its own.
        if (!proc(hModule, arg.Get(key, convert), lParam)) {
            SetLastError(ERROR_RESOURCE_ENUM_USER_STOP);
            return FALSE;
        }
    }
    return TRUE;
}

template <class Char, class Proc, class TypeArg>
BOOL EnumNames(HMODULE hModule, const ResourceKey& type, TypeArg typeArg, Proc proc,
               LONG_PTR lParam, std::basic_string<Char> (*convert)(const std::u16string&)) {
    const unsigned char* data = nullptr;
    size_t size = 0;
    if (!ModuleResources(hModule, &data, &size) || !data) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return FALSE;
    }
    ResourceImage image(data, size);
    std::vector<ResourceKey> seen;
    bool typeFound = false;
    for (size_t i = 0; i < image.count(); ++i) {
        if (!image.TypeMatches(i, type)) continue;
        typeFound = true;
        auto key = image.NameOf(i);
        // The same name stored in several languages is reported once.
        bool dup = false;
        for (auto& s : seen) dup |= s.isId == key.isId && s.id == key.id && s.name == key.name;
        if (dup) continue;
        seen.push_back(key);
        NameArg<Char> arg;
        if (!proc(hModule, typeArg, arg.Get(key, convert), lParam)) {
            SetLastError(ERROR_RESOURCE_ENUM_USER_STOP);
            return FALSE;
        }
    }
    // Kept apart from a stopped walk by its error code.
    if (!typeFound) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return FALSE;
    }
    return TRUE;
}

}  // namespace

extern "C" {

HRSRC WINAPI FindResourceExW(HMODULE hModule, LPCWSTR type, LPCWSTR name, WORD language) {
    if (!type || !name) {
        // With both arguments null, the type is the one reported.
        SetLastError(type ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
        return nullptr;
    }
    return Find(hModule, ResourceKey::FromWide(type), ResourceKey::FromWide(name), language);
}

HRSRC WINAPI FindResourceExA(HMODULE hModule, LPCSTR type, LPCSTR name, WORD language) {
    if (!type || !name) {
        SetLastError(type ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
        return nullptr;
    }
    return Find(hModule, ResourceKey::FromAnsi(type), ResourceKey::FromAnsi(name), language);
}

HRSRC WINAPI FindResourceW(HMODULE hModule, LPCWSTR name, LPCWSTR type) {
    // The plain functions take name before type and the Ex ones type before name, so the arguments
    // are swapped here. A neutral language leaves the choice to the fallback order in
    // ResourceImage::Find.
    return FindResourceExW(hModule, type, name, MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
}

HRSRC WINAPI FindResourceA(HMODULE hModule, LPCSTR name, LPCSTR type) {
    return FindResourceExA(hModule, type, name, MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
}

HGLOBAL WINAPI LoadResource(HMODULE hModule, HRSRC hResInfo) {
    Located at;
    if (!Locate(hModule, hResInfo, &at)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    ResourceImage image(at.image, at.imageSize);
    // The data stays where the module holds it, as long as the module stays loaded.
    return const_cast<unsigned char*>(image.data(at.index));
}

LPVOID WINAPI LockResource(HGLOBAL hResData) {
    return hResData;
}

DWORD WINAPI SizeofResource(HMODULE hModule, HRSRC hResInfo) {
    Located at;
    if (!Locate(hModule, hResInfo, &at)) {
        SetLastError(ERROR_INVALID_HANDLE);
        // An empty resource also has size 0; only a failure sets the last error.
        return 0;
    }
    return ResourceImage(at.image, at.imageSize).entry(at.index).DataSize;
}

// Resources live as long as their module; there is nothing to free.
BOOL WINAPI FreeResource(HGLOBAL) {
    // FALSE is this function's success value on Windows.
    return FALSE;
}

BOOL WINAPI EnumResourceTypesW(HMODULE hModule, ENUMRESTYPEPROCW proc, LONG_PTR lParam) {
    // Same passes names on as UTF-16; the A version below converts each one to ANSI first.
    return EnumTypes<WCHAR>(hModule, proc, lParam, Same);
}

BOOL WINAPI EnumResourceTypesA(HMODULE hModule, ENUMRESTYPEPROCA proc, LONG_PTR lParam) {
    return EnumTypes<char>(hModule, proc, lParam, ToAnsi);
}

BOOL WINAPI EnumResourceNamesW(HMODULE hModule, LPCWSTR type, ENUMRESNAMEPROCW proc,
                               LONG_PTR lParam) {
    return EnumNames<WCHAR>(hModule, ResourceKey::FromWide(type), type, proc, lParam, Same);
}

BOOL WINAPI EnumResourceNamesA(HMODULE hModule, LPCSTR type, ENUMRESNAMEPROCA proc,
                               LONG_PTR lParam) {
    return EnumNames<char>(hModule, ResourceKey::FromAnsi(type), type, proc, lParam, ToAnsi);
}

}  // extern "C"
