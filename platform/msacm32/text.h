// Conversions between the drivers' wide texts and the ANSI records.
#pragma once
#include <windows.h>

#include <string>

namespace zel::msacm {

inline void ToAnsi(const WCHAR* w, CHAR* out, int cap) {
    int n = WideCharToMultiByte(CP_ACP, 0, w, -1, out, cap, nullptr, nullptr);
    if (n <= 0) out[0] = 0;
    out[cap - 1] = 0;
}

inline std::u16string FromAnsi(const char* s) {
    int n = MultiByteToWideChar(CP_ACP, 0, s, -1, nullptr, 0);
    if (n <= 0) return {};
    std::u16string w(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(CP_ACP, 0, s, -1, w.data(), n);
    w.resize(static_cast<size_t>(n - 1));
    return w;
}

}  // namespace zel::msacm
