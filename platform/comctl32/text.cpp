// Text conversions the controls share between their ANSI and wide messages.
#include <string.h>

#include <algorithm>
#include <string>

#include "common.h"

namespace zel::comctl {

// Converts between the ANSI code page and wide text, measuring first and then converting. Widen
// turns null or a failed conversion into an empty string; "Hi" measures 3 with its terminator,
// which is then dropped.
std::u16string Widen(const char* s) {
    if (!s) return {};
    int n = MultiByteToWideChar(CP_ACP, 0, s, -1, nullptr, 0);
    std::u16string out(static_cast<size_t>(std::max(n, 1)), u'\0');
    MultiByteToWideChar(CP_ACP, 0, s, -1, out.data(), n);
    out.resize(static_cast<size_t>(std::max(n - 1, 0)));
    return out;
}

// The size counts wide characters or ANSI bytes, terminator included; the result leaves it out.
// "Patch" into size 4 stores "Pat" and returns 3.
int CopyText(const std::u16string& text, void* out, int size, bool wide) {
    if (!out || size <= 0) return 0;
    if (wide) {
        auto* w = static_cast<WCHAR*>(out);
        size_t n = std::min<size_t>(text.size(), static_cast<size_t>(size - 1));
        std::copy_n(text.begin(), n, w);
        w[n] = 0;
        return static_cast<int>(n);
    }
    int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string a(static_cast<size_t>(std::max(n, 1)), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, a.data(), n, nullptr, nullptr);
    // A short buffer gets as much as fits.
    size_t keep = std::min(strlen(a.c_str()), static_cast<size_t>(size - 1));
    memcpy(out, a.data(), keep);
    static_cast<char*>(out)[keep] = 0;
    return static_cast<int>(keep);
}

}  // namespace zel::comctl
