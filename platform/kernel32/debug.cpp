/*
 * Splits debug text into lines and keeps the newest 65536 in the process for reading back; text
 * without a newline yet waits in `pending`, so one line may arrive over several calls. One mutex
 * guards it all.
 */
#include "zel/debug.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>

#include "zel/text.h"

namespace zel::debug {
namespace {

constexpr size_t kMaxLines = 65536;

struct Capture {
    std::mutex mutex;
    std::deque<std::string> lines;
    std::string pending;
    // Read once, at first use; only the first character counts, so "10" also turns the echo on.
    bool echo = [] {
        const char* value = std::getenv("ZEL_DEBUG_OUTPUT");
        return value && value[0] == '1';
    }();
};

Capture& capture() {
    // Never destroyed, so output from static destructors at exit still finds it.
    static Capture* c = new Capture();
    return *c;
}

}  // namespace

void Output(std::string_view text) {
    Capture& c = capture();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (c.echo) {
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
    }
    for (char ch : text) {
        if (ch == '\n') {
            // The '\r' may come from an earlier call: "ab\r" then "\n" stores "ab".
            if (!c.pending.empty() && c.pending.back() == '\r') c.pending.pop_back();
            c.lines.push_back(std::move(c.pending));
            // A moved-from string has unspecified contents.
            c.pending.clear();
            if (c.lines.size() > kMaxLines) c.lines.pop_front();
        } else {
            c.pending += ch;
        }
    }
}

std::vector<std::string> CapturedLines() {
    Capture& c = capture();
    std::lock_guard<std::mutex> lock(c.mutex);
    std::vector<std::string> lines(c.lines.begin(), c.lines.end());
    // The unfinished line is copied and stays pending, so a later call may return it longer.
    if (!c.pending.empty()) lines.push_back(c.pending);
    return lines;
}

void Clear() {
    Capture& c = capture();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.lines.clear();
    c.pending.clear();
}

}  // namespace zel::debug

extern "C" {

void WINAPI OutputDebugStringA(LPCSTR text) {
    if (text) zel::debug::Output(zel::text::AnsiToUtf8(text));
}

void WINAPI OutputDebugStringW(LPCWSTR text) {
    if (text) zel::debug::Output(zel::text::WideToUtf8(text));
}

}  // extern "C"
