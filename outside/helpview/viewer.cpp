// zelhelp.exe: the help viewer that WinHelp starts. It shows a help file's contents or one of
// its topics in its window, or a topic as a pop-up at the cursor, and closes on HELP_QUIT.
#include "viewer.h"

#include <stdlib.h>

#include <vector>

#include "helpfile.h"

namespace {

const char16_t kNoTopic[] = u"The topic you asked for is not in this help file.";
const char16_t kNoFile[] = u"The help file could not be read.";

// Asks for the length first, then converts into a string of exactly that size. Both calls pass the
// byte count, so no terminator is counted or stored, and an empty input gives n = 0 and an empty
// result.
std::u16string Wide(const std::string& s) {
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::u16string w(static_cast<size_t>(n), u'\0');
    if (n) MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

// Returns false only when the file cannot be opened; an empty file gives true and an empty text.
// The inner call needs its :: to reach the Win32 function instead of this one.
bool ReadFile(const std::u16string& path, std::string* text) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    char buffer[4096];
    DWORD got = 0;
    text->clear();
    while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got) text->append(buffer, got);
    CloseHandle(file);
    return true;
}

// The file as named, else by its name in the Windows folder, its HELP folder or the system
// folder, where WinHelp found it.
bool LoadHelp(const std::u16string& named, HelpFile* help) {
    // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is
    // kept. "C:\APP\A.HLP" gives "A.HLP".
    std::u16string name = named.substr(named.find_last_of(u"\\/:") + 1);
    std::vector<std::u16string> tries{named};
    WCHAR folder[MAX_PATH] = {};
    UINT n = GetWindowsDirectoryW(folder, MAX_PATH);
    // A return of 0 is a failure, and one of MAX_PATH or more is the size that would have been
    // needed, with no usable path in the buffer. In both cases these places are left out.
    if (n && n < MAX_PATH) {
        tries.push_back(std::u16string(folder, n) + u"\\" + name);
        tries.push_back(std::u16string(folder, n) + u"\\HELP\\" + name);
    }
    n = GetSystemDirectoryW(folder, MAX_PATH);
    if (n && n < MAX_PATH) tries.push_back(std::u16string(folder, n) + u"\\" + name);
    std::string text, error;
    // The first path that opens decides the result: when its text does not parse, the later places
    // are not tried.
    for (const auto& path : tries)
        if (ReadFile(path, &text)) return ParseHelpFile(text, help, &error);
    return false;
}

// An unknown id gives the message as ordinary text, so callers show it just as they show a topic.
std::u16string TopicText(const HelpFile& help, DWORD id) {
    const HelpTopic* topic = help.Find(id);
    if (!topic) return kNoTopic;
    return Wide(topic->title) + u"\r\n\r\n" + Wide(topic->text);
}

std::u16string ContentsText(const HelpFile& help) {
    std::u16string text = u"Contents";
    // A copy, because a file without a contents list has it filled here with every topic's id, in
    // the file's order.
    std::vector<DWORD> ids = help.contents;
    if (ids.empty())
        for (const HelpTopic& t : help.topics) ids.push_back(t.id);
    for (DWORD id : ids) text += u"\r\n" + Wide(help.Find(id)->title);
    return text;
}

LRESULT CALLBACK PopupProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_LBUTTONDOWN:
        case WM_KEYDOWN:
            DestroyWindow(hwnd);
            return 0;
        default:
            return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

// A topic in a bordered pop-up at the cursor, gone with the next click or key.
void ShowPopup(HWND viewer, const std::u16string& text) {
    POINT at{};
    GetCursorPos(&at);
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(viewer, GWLP_HINSTANCE));
    // The viewer is the owner, so the pop-up is destroyed along with it. Closing the pop-up alone
    // posts no quit message and leaves the viewer running.
    HWND popup = CreateWindowExW(WS_EX_TOPMOST, HELPVIEW_POPUP_CLASS, u"", WS_POPUP | WS_BORDER,
                                 at.x, at.y, 240, 120, viewer, nullptr, instance, nullptr);
    if (!popup) return;
    // Without SS_NOTIFY a static control is transparent to the mouse, so a click on the text
    // reaches PopupProc and closes the pop-up.
    CreateWindowExW(0, u"STATIC", text.c_str(), WS_CHILD | WS_VISIBLE, 4, 4, 232, 112, popup,
                    reinterpret_cast<HMENU>(HELPVIEW_TEXT), instance, nullptr);
    // Shown without activation, so the window the user was working in keeps the focus.
    ShowWindow(popup, SW_SHOWNOACTIVATE);
}

// The main window is created hidden and becomes visible here, once its caption and text are in
// place. A pop-up request never comes through here.
void ShowInWindow(HWND viewer, const std::u16string& caption, const std::u16string& text) {
    SetWindowTextW(viewer, caption.c_str());
    SetDlgItemTextW(viewer, HELPVIEW_TEXT, text.c_str());
    ShowWindow(viewer, SW_SHOW);
}

LRESULT CALLBACK ViewerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_CREATE:
            // Made during WM_CREATE, so the edit control already exists when CreateHelpViewer
            // returns and the first request can fill it.
            CreateWindowExW(0, u"EDIT", u"",
                            WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY, 0, 0,
                            400, 300, hwnd, reinterpret_cast<HMENU>(HELPVIEW_TEXT),
                            reinterpret_cast<LPCREATESTRUCTW>(lp)->hInstance, nullptr);
            return 0;
        case WM_COPYDATA: {
            auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lp);
            // Messages with another dwData are refused before their bytes are read as a request.
            if (!data || data->dwData != HELPVIEW_COPYDATA || !data->lpData) return FALSE;
            // The text is copied by its byte count, so the sender need not terminate it. The
            // sender gets the parse result back as the answer to its SendMessage.
            return HandleHelpRequest(
                hwnd, std::string(static_cast<const char*>(data->lpData), data->cbData));
        }
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

}  // namespace

HWND CreateHelpViewer(HINSTANCE instance) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = ViewerProc;
    wc.hInstance = instance;
    wc.lpszClassName = HELPVIEW_CLASS;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    RegisterClassW(&wc);
    // The structure is reused for the second class: only the procedure, name and background
    // differ.
    wc.lpfnWndProc = PopupProc;
    wc.lpszClassName = HELPVIEW_POPUP_CLASS;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_INFOBK + 1);
    RegisterClassW(&wc);
    return CreateWindowExW(0, HELPVIEW_CLASS, u"Help", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                           CW_USEDEFAULT, 420, 340, nullptr, nullptr, instance, nullptr);
}

// Takes a request from either the command line or WM_COPYDATA. "1 42 A.HLP" is HELP_CONTEXT with
// topic 42 of A.HLP. The file name may be absent, as in "2 0", and it runs to the end of the text,
// so it can contain spaces.
bool HandleHelpRequest(HWND viewer, const std::string& request) {
    char* end = nullptr;
    unsigned long command = strtoul(request.c_str(), &end, 10);
    // An end pointer still at the start means there were no digits. The command must be followed
    // by a space, so "2" alone is malformed.
    if (end == request.c_str() || *end != ' ') return false;
    const char* dataStart = end + 1;
    unsigned long data = strtoul(dataStart, &end, 10);
    if (end == dataStart || (*end != ' ' && *end != '\0')) return false;
    std::u16string file = Wide(*end ? std::string(end + 1) : std::string());
    // Handled before the file is looked for, so quitting works without a readable help file.
    // Destroying the window posts the quit message that ends WinMain's loop.
    if (command == HELP_QUIT) {
        DestroyWindow(viewer);
        return true;
    }
    // WinHelp lets a window name follow the file name: "A.HLP>main" is cut to "A.HLP".
    if (auto window = file.find(u'>'); window != std::u16string::npos) file.resize(window);
    HelpFile help;
    // An unreadable file still counts as a handled request: the user sees the message, and WinMain
    // keeps running instead of exiting.
    if (!LoadHelp(file, &help)) {
        ShowInWindow(viewer, u"Help", kNoFile);
        return true;
    }
    std::u16string caption = help.title.empty() ? u"Help" : Wide(help.title);
    switch (command) {
        case HELP_CONTENTS:
        case HELP_FINDER:
            ShowInWindow(viewer, caption, ContentsText(help));
            return true;
        case HELP_CONTEXT:
            ShowInWindow(viewer, caption, TopicText(help, static_cast<DWORD>(data)));
            return true;
        case HELP_CONTEXTPOPUP:
            ShowPopup(viewer, TopicText(help, static_cast<DWORD>(data)));
            return true;
        default:
            return false;
    }
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR cmdLine, int) {
    HWND viewer = CreateHelpViewer(instance);
    if (!viewer) return 1;
    // A false result for the first request ends the program with 1. If that request was HELP_QUIT,
    // the quit message is already queued and the loop below ends at once.
    if (!HandleHelpRequest(viewer, cmdLine ? cmdLine : "")) {
        DestroyWindow(viewer);
        return 1;
    }
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
