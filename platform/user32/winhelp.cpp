// WinHelp: a request for a help file that is not where Windows looks for it fails; any other
// goes to the help viewer, reached through its window when it runs and started otherwise
// (under a test harness, which keeps the record of every request, only a running viewer is
// reached).
#include <mutex>

#include "wm.h"
#include "zel/testing.h"
#include "zel/text.h"

namespace zel::user {

namespace testing {
bool HarnessActive();
}

namespace {

// The help viewer's window class and the mark of its requests (see the viewer's FORMAT.md).
const char16_t kViewerClass[] = u"ZelHelpViewer";
constexpr ULONG_PTR kViewerRequest = 0x5A48;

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

// What's This for a control: its context id from the caller's pairs of control and context
// ids (ending with a zero control id), shown as a pop-up.
bool ControlContext(HWND control, ULONG_PTR data, ULONG_PTR* context) {
    auto* pairs = reinterpret_cast<const DWORD*>(data);
    if (!pairs || !control) return false;
    DWORD id = static_cast<DWORD>(GetDlgCtrlID(control));
    for (; pairs[0]; pairs += 2)
        if (pairs[0] == id) {
            *context = pairs[1];
            return true;
        }
    return false;
}

void ReachViewer(HWND hwnd, const std::u16string& file, UINT command, ULONG_PTR data) {
    if (command == HELP_WM_HELP || command == HELP_CONTEXTMENU) {
        if (!ControlContext(hwnd, data, &data)) return;
        command = HELP_CONTEXTPOPUP;
    }
    std::string request =
        std::to_string(command) + " " + std::to_string(data) + " " + zel::text::WideToUtf8(file);
    HWND viewer = FindWindowW(kViewerClass, nullptr);
    if (viewer) {
        COPYDATASTRUCT copy{kViewerRequest, static_cast<DWORD>(request.size()), request.data()};
        SendMessageW(viewer, WM_COPYDATA, reinterpret_cast<WPARAM>(hwnd),
                     reinterpret_cast<LPARAM>(&copy));
        return;
    }
    if (command == HELP_QUIT || testing::HarnessActive()) return;
    std::string line = "zelhelp.exe " + request;
    WinExec(line.c_str(), SW_SHOWNORMAL);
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
    std::u16string name = file ? Wide(file) : std::u16string();
    if (!Record(hwnd, name, command, data, std::move(text))) return FALSE;
    ReachViewer(hwnd, name, command, data);
    return TRUE;
}

BOOL WINAPI WinHelpW(HWND hwnd, LPCWSTR file, UINT command, ULONG_PTR data) {
    std::string text;
    if (DataIsText(command) && data)
        text = zel::text::WideToUtf8(Wide(reinterpret_cast<LPCWSTR>(data)));
    std::u16string name = file ? std::u16string(file) : std::u16string();
    if (!Record(hwnd, name, command, data, std::move(text))) return FALSE;
    ReachViewer(hwnd, name, command, data);
    return TRUE;
}

}  // extern "C"
