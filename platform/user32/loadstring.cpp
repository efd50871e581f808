// LoadString: strings live in RT_STRING blocks of sixteen, block (id / 16) + 1, each string a
// WORD length and that many UTF-16 units (no terminator).
#include <windows.h>

#include <algorithm>
#include <string_view>

#include "zel/text.h"

namespace {

// The string's characters inside its module, or false when the block is missing. The view is
// empty for an empty or absent entry.
bool FindString(HINSTANCE instance, UINT id, std::u16string_view* out) {
    HRSRC block = FindResourceW(instance, MAKEINTRESOURCEW((id >> 4) + 1), MAKEINTRESOURCEW(6));
    if (!block) return false;
    auto* p = static_cast<const unsigned char*>(LockResource(LoadResource(instance, block)));
    DWORD size = SizeofResource(instance, block);
    if (!p) return false;
    size_t offset = 0;
    for (UINT i = 0; i < 16; ++i) {
        if (offset + 2 > size) break;
        size_t length = p[offset] | (p[offset + 1] << 8);
        offset += 2;
        if (offset + 2 * length > size) break;
        if (i == (id & 15)) {
            *out = std::u16string_view(reinterpret_cast<const char16_t*>(p + offset), length);
            return true;
        }
        offset += 2 * length;
    }
    *out = {};
    return true;
}

}  // namespace

extern "C" {

int WINAPI LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int max) {
    if (!buffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string_view text;
    bool found = FindString(instance, id, &text);
    if (max == 0) {
        // No buffer size: hand out a read-only pointer to the string inside the module.
        *reinterpret_cast<LPCWSTR*>(buffer) = found && !text.empty() ? text.data() : nullptr;
        return static_cast<int>(text.size());
    }
    if (max < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t copied = std::min(text.size(), static_cast<size_t>(max - 1));
    std::copy_n(text.data(), copied, buffer);
    buffer[copied] = 0;
    return static_cast<int>(copied);
}

int WINAPI LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int max) {
    if (!buffer || max <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string_view text;
    FindString(instance, id, &text);
    std::string ansi = zel::text::WideToAnsi(text);
    size_t copied = std::min(ansi.size(), static_cast<size_t>(max - 1));
    std::copy_n(ansi.data(), copied, buffer);
    buffer[copied] = 0;
    return static_cast<int>(copied);
}

}  // extern "C"
