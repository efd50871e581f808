// WinHelp: a request for a help file that is not where Windows looks for it fails; any other
// is kept for the test harness to read and reported as started.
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

bool IsFile(const std::u16string& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The file as given, then its bare name in the Windows folder, the Windows folder's HELP
// folder and the system folder. A ">window" suffix names a secondary window, not the file.
bool HelpFileFound(std::u16string file) {
    if (auto window = file.find(u'>'); window != std::u16string::npos) file.resize(window);
    if (file.empty()) return false;
    if (IsFile(file)) return true;
    std::u16string name = file.substr(file.find_last_of(u"\\/:") + 1);
    WCHAR folder[MAX_PATH] = {};
    UINT n = GetWindowsDirectoryW(folder, MAX_PATH);
    if (n > 0 && n < MAX_PATH) {
        std::u16string windows(folder, n);
        if (IsFile(windows + u"\\" + name) || IsFile(windows + u"\\HELP\\" + name)) return true;
    }
    n = GetSystemDirectoryW(folder, MAX_PATH);
    return n > 0 && n < MAX_PATH && IsFile(std::u16string(folder, n) + u"\\" + name);
}

BOOL Record(HWND hwnd, const std::u16string& file, UINT command, ULONG_PTR data, std::string text) {
    if (hwnd && !IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Closing the viewer needs no file.
    if (command != HELP_QUIT && !HelpFileFound(file)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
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
