// WinHelp: there is no help viewer, so each request is kept for the test harness to read and
// reported as started.
#include <mutex>

#include "wm.h"
#include "zel/testing.h"
#include "zel/text.h"

namespace zel::user {

namespace {

std::mutex& HelpMutex() {
    static std::mutex m;
    return m;
}

std::vector<testing::HelpCall>& Calls() {
    static auto* calls = new std::vector<testing::HelpCall>();
    return *calls;
}

bool DataIsText(UINT command) {
    return command == HELP_KEY || command == HELP_PARTIALKEY || command == HELP_COMMAND;
}

BOOL Record(HWND hwnd, const std::u16string& file, UINT command, ULONG_PTR data, std::string text) {
    if (hwnd && !IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::mutex> g(HelpMutex());
    Calls().push_back({hwnd, zel::text::WideToUtf8(file), command, data, std::move(text)});
    return TRUE;
}

}  // namespace

namespace testing {

std::vector<HelpCall> HelpCalls() {
    std::lock_guard<std::mutex> g(HelpMutex());
    return Calls();
}

void ClearHelpCalls() {
    std::lock_guard<std::mutex> g(HelpMutex());
    Calls().clear();
}

}  // namespace testing

}  // namespace zel::user

using namespace zel::user;

extern "C" {

BOOL WINAPI WinHelpA(HWND hwnd, LPCSTR file, UINT command, ULONG_PTR data) {
    std::string text;
    if (DataIsText(command) && data)
        text = zel::text::WideToUtf8(Wide(reinterpret_cast<LPCSTR>(data)));
    return Record(hwnd, file ? Wide(file) : std::u16string(), command, data, std::move(text));
}

BOOL WINAPI WinHelpW(HWND hwnd, LPCWSTR file, UINT command, ULONG_PTR data) {
    std::string text;
    if (DataIsText(command) && data)
        text = zel::text::WideToUtf8(Wide(reinterpret_cast<LPCWSTR>(data)));
    return Record(hwnd, file ? Wide(file) : std::u16string(), command, data, std::move(text));
}

}  // extern "C"
