// Fuzz target: the printf formats of wsprintf and FormatMessage. The first byte picks the
// function (and FormatMessage's line width), the rest is the format. Every argument is a
// pointer to a string, which serves as a number, a character or a string alike.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// Both end in at least two zero bytes, so that either reads as a terminated string of either
// width.
alignas(8) const char16_t kWide[] = u"wide \x20ac text";
alignas(8) const char kNarrow[] = "narrow text\0\0\0";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    uint8_t mode = data[0];
    std::string narrow(reinterpret_cast<const char*>(data + 1), size - 1);
    std::u16string wide;
    for (size_t i = 1; i + 1 < size; i += 2) wide.push_back(char16_t(data[i] | data[i + 1] << 8));
    const void* p = (mode & 2) ? static_cast<const void*>(kWide) : kNarrow;
    if ((mode & 1) == 0) {
        // wsprintf takes its arguments from the stack: no more conversions than arguments.
        size_t percents = 0;
        for (char c : narrow) percents += c == '%';
        for (char16_t c : wide) percents += c == u'%';
        if (percents > 8) return 0;
        char out[1100];
        char16_t outWide[1100];
#define ARGS p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p
        if (mode & 4)
            wsprintfW(outWide, wide.c_str(), ARGS);
        else
            wsprintfA(out, narrow.c_str(), ARGS);
#undef ARGS
        return 0;
    }
    DWORD_PTR args[128];
    for (auto& a : args) a = reinterpret_cast<DWORD_PTR>(p);
    DWORD flags = FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY |
                  FORMAT_MESSAGE_ALLOCATE_BUFFER |
                  (mode >> 3 == 31 ? FORMAT_MESSAGE_MAX_WIDTH_MASK : mode >> 3);
    if (mode & 4) {
        LPWSTR text = nullptr;
        if (FormatMessageW(flags, wide.c_str(), 0, 0, reinterpret_cast<LPWSTR>(&text), 0,
                           reinterpret_cast<va_list*>(args)))
            LocalFree(text);
    } else {
        LPSTR text = nullptr;
        if (FormatMessageA(flags, narrow.c_str(), 0, 0, reinterpret_cast<LPSTR>(&text), 0,
                           reinterpret_cast<va_list*>(args)))
            LocalFree(text);
    }
    return 0;
}
