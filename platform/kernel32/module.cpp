// Module queries: GetModuleHandle, GetModuleFileName and the process error mode.
#include <atomic>

#include "zel/loader.h"
#include "zel/loader_registry.h"
#include "zel/text.h"

using namespace zel::loader;

namespace {

std::atomic<UINT> g_errorMode{0};

// Copies as Windows (Vista and later) does: a buffer too small gets nSize - 1 characters and a
// terminator, the result is nSize and the error ERROR_INSUFFICIENT_BUFFER.
template <class Char>
DWORD CopyTruncated(const std::basic_string<Char>& value, Char* buffer, DWORD size) {
    if (size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (value.size() < size) {
        std::copy(value.begin(), value.end(), buffer);
        buffer[value.size()] = 0;
        return static_cast<DWORD>(value.size());
    }
    std::copy(value.begin(), value.begin() + (size - 1), buffer);
    buffer[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
}

bool ModulePath(HMODULE handle, std::string* path) {
    std::lock_guard<std::recursive_mutex> lock(LoaderLock());
    auto m = FindByHandle(handle);
    if (!m || m->dataFile) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return false;
    }
    *path = WindowsPathOf(*m);
    return true;
}

HMODULE HandleByName(const std::string& name) {
    std::lock_guard<std::recursive_mutex> lock(LoaderLock());
    auto m = FindByName(name);
    if (!m) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<HMODULE>(m->handle);
}

}  // namespace

extern "C" {

HMODULE WINAPI GetModuleHandleW(LPCWSTR name) {
    if (!name) {
        std::lock_guard<std::recursive_mutex> lock(LoaderLock());
        return reinterpret_cast<HMODULE>(FindByHandle(nullptr)->handle);
    }
    return HandleByName(zel::loader::WithDefaultExtension(zel::text::WideToUtf8(name)));
}

HMODULE WINAPI GetModuleHandleA(LPCSTR name) {
    if (!name) return GetModuleHandleW(nullptr);
    return HandleByName(zel::loader::WithDefaultExtension(zel::text::AnsiToUtf8(name)));
}

DWORD WINAPI GetModuleFileNameW(HMODULE handle, LPWSTR buffer, DWORD size) {
    std::string path;
    if (!ModulePath(handle, &path)) return 0;
    return CopyTruncated(zel::text::Utf8ToWide(path), buffer, size);
}

DWORD WINAPI GetModuleFileNameA(HMODULE handle, LPSTR buffer, DWORD size) {
    std::string path;
    if (!ModulePath(handle, &path)) return 0;
    return CopyTruncated(zel::text::Utf8ToAnsi(path), buffer, size);
}

UINT WINAPI SetErrorMode(UINT mode) {
    return g_errorMode.exchange(mode);
}
UINT WINAPI GetErrorMode(void) {
    return g_errorMode.load();
}

}  // extern "C"
