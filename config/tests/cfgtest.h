// What the configuration library's tests share: the machine (card, service, card keys), the
// library loaded as tessvox loads it, and a script that answers its windows in order.
#pragma once
#include <gtest/gtest.h>
#include <commctrl.h>
#include <prsht.h>
#include <windows.h>
#include <zel/hw/hardware.h>
#include <zel/ntos.h>

#include <deque>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "zel/testing_gtest.h"

namespace cfgtest {

using zel::user::testing::SetModalHandler;

// Sets up the machine a test needs and then works the library's windows from outside, through
// window messages. A Script has to exist before an export is called, because the export returns
// only after its windows have closed and the queued steps run inside that call. The registry
// readers give an empty result for a missing key, so a test can compare their answers directly.
// What the library and the driver did is judged by the registry, the service and the driver's
// state.
inline const std::string kService = "SYSTEM\\CurrentControlSet\\Services\\zelvanor";
inline const std::string kParameters = kService + "\\Parameters";

// Widens one char to one UTF-16 unit without a code page, and Narrow cuts each unit back to one
// char, so both suit ASCII text only.
inline std::u16string Wide(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}
inline std::string Narrow(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) out += static_cast<char>(c);
    return out;
}

// The hardware set-up text of the machine; without one it has the default card.
inline void SetHardware(const std::string& text) {
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // anything asks for the machine.
    std::ofstream(std::string(getenv("ZEL_ROOT")) + "/hardware.ini") << text;
}

// Opens the key if it already exists. The caller closes the handle.
inline HKEY CreateKey(const std::string& path) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    return key;
}

inline bool KeyExists(const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

inline void SetDword(const std::string& path, const char* name, DWORD value) {
    HKEY key = CreateKey(path);
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
    RegCloseKey(key);
}

// Empty for a missing key, a missing value or another type. A stored 0 still counts as present, so
// EXPECT_FALSE on the result tests for absence, not for zero.
inline std::optional<DWORD> Dword(const std::string& path, const char* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return {};
    DWORD type = 0, value = 0, size = 4;
    LONG rc = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || type != REG_DWORD) return {};
    return value;
}

inline std::vector<BYTE> Binary(const std::string& path, const char* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return {};
    // A value longer than 64 bytes makes the query fail and is reported as empty, not cut short.
    BYTE data[64] = {};
    DWORD type = 0, size = sizeof data;
    LONG rc = RegQueryValueExA(key, name, nullptr, &type, data, &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || type != REG_BINARY) return {};
    return std::vector<BYTE>(data, data + size);
}

// The names of a key's values in enumeration order.
inline std::vector<std::string> ValueNames(const std::string& path) {
    std::vector<std::string> names;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return names;
    for (DWORD i = 0;; ++i) {
        char name[256];
        // RegEnumValue overwrites the length with that of the name it found, so it is set back to
        // the full buffer size on each turn.
        DWORD length = sizeof name;
        if (RegEnumValueA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        names.push_back(name);
    }
    RegCloseKey(key);
    return names;
}

inline std::vector<std::string> Subkeys(const std::string& path) {
    std::vector<std::string> names;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return names;
    for (DWORD i = 0;; ++i) {
        char name[256];
        DWORD length = sizeof name;
        if (RegEnumKeyExA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        names.push_back(name);
    }
    RegCloseKey(key);
    return names;
}

// A card key with the values of a configured card.
struct CardValues {
    // The defaults describe the first card of the tests; a second card overrides single fields,
    // such as port 0x280 and irq 11.
    DWORD port = 0x290, pnpPort = 0x260, mpuPort = 0x330, irq = 10, mpuIrq = 5, bus = 0xD0000,
          type = 1;
};
inline void WriteCardKey(const std::string& name, const CardValues& c = {}) {
    std::string path = kParameters + "\\" + name;
    SetDword(path, "Port", c.port);
    SetDword(path, "PnP Port", c.pnpPort);
    SetDword(path, "MPU Port", c.mpuPort);
    SetDword(path, "Interrupt", c.irq);
    SetDword(path, "MPU IRQ", c.mpuIrq);
    SetDword(path, "Bus Address", c.bus);
    SetDword(path, "BitMode", 16);
    SetDword(path, "WaitState", 0);
    SetDword(path, "Patchbay", 0);
    SetDword(path, "Type", c.type);
    SetDword(path, "Load Type", 1);
}

// The zelvanor service as an earlier installation left it (demand start, not running).
inline void CreateService() {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    // A failed ASSERT leaves only this function; the calling test carries on.
    ASSERT_NE(manager, nullptr);
    SC_HANDLE service =
        CreateServiceW(manager, u"zelvanor", nullptr, SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER,
                       SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                       u"\\SystemRoot\\System32\\drivers\\zelvanor.SYS", u"Base", nullptr, nullptr,
                       nullptr, nullptr);
    ASSERT_NE(service, nullptr);
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
}

inline bool ServiceExists() {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE service = OpenServiceW(manager, u"zelvanor", SERVICE_ALL_ACCESS);
    if (service) CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return service != nullptr;
}

inline DWORD StartType() {
    // 0xFFFF is not a valid start type, so a missing service or value cannot pass for one.
    return Dword(kService, "Start").value_or(0xFFFF);
}
inline bool DriverRunning() {
    return zel::ntos::IsDriverLoaded("zelvanor");
}

// WinMM takes tessvox for the wave, MIDI, mixer and aux devices.
inline void RegisterTessvox() {
    HKEY drivers = CreateKey("Software\\Microsoft\\Windows NT\\CurrentVersion\\Drivers32");
    // The size counts the terminator: 11 characters of "tessvox.dll" and one zero byte make 12.
    for (const char* alias : {"wave", "midi", "mixer", "aux"})
        RegSetValueExA(drivers, alias, 0, REG_SZ, reinterpret_cast<const BYTE*>("tessvox.dll"), 12);
    RegCloseKey(drivers);
}

// A machine with one card at the defaults, its key, its service, and the driver running.
inline void StartConfiguredMachine(const std::string& hardware = "[card]\n") {
    // The order matters: the hardware text comes before the machine is asked for, and the service
    // and the card key come before the driver is loaded, since the driver works from that key.
    SetHardware(hardware);
    zel::hw::MachineHardware();
    CreateService();
    WriteCardKey("Device0");
    ASSERT_EQ(zel::ntos::LoadDriver("zelvanor"), STATUS_SUCCESS);
    RegisterTessvox();
}

// The help file where Windows looks for it.
inline void InstallHelpFile() {
    CreateDirectoryA("C:\\WINDOWS", nullptr);
    CreateDirectoryA("C:\\WINDOWS\\HELP", nullptr);
    // An empty file is enough, as only its presence is wanted.
    CloseHandle(CreateFileA("C:\\WINDOWS\\HELP\\zelvanor.hlp", GENERIC_WRITE, 0, nullptr,
                            CREATE_ALWAYS, 0, nullptr));
}

// ---- Windows ----

inline std::u16string Text(HWND h) {
    WCHAR text[1024] = {};
    GetWindowTextW(h, text, 1024);
    return text;
}
inline std::u16string ItemText(HWND dlg, int id) {
    return Text(GetDlgItem(dlg, id));
}

inline HWND Page(HWND sheet) {
    // The lists belong to the page's own dialog window, so they must be looked up there and not in
    // the sheet.
    return reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
}

inline int Selection(HWND page, int id) {
    return static_cast<int>(SendDlgItemMessageW(page, id, CB_GETCURSEL, 0, 0));
}

inline std::vector<std::u16string> Items(HWND page, int id) {
    std::vector<std::u16string> items;
    int n = static_cast<int>(SendDlgItemMessageW(page, id, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        WCHAR text[128] = {};
        SendDlgItemMessageW(page, id, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
        items.push_back(text);
    }
    return items;
}

// Chooses a list entry as the user does: the selection, then the list's notification.
inline void Choose(HWND page, int id, int index) {
    // CB_SETCURSEL sends no notification, so CBN_SELCHANGE is sent by hand; without it the page
    // would not learn of the choice.
    HWND combo = GetDlgItem(page, id);
    SendMessageW(combo, CB_SETCURSEL, index, 0);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
}

inline void Click(HWND dlg, int id) {
    // SendMessage returns only after the click was handled, including any modal window it opened,
    // so a step can check the effect on its next line.
    SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dlg, id)));
}

// The text of a message box.
inline std::u16string BoxText(HWND box) {
    // 0xFFFF is the control identifier of a message box's text.
    return ItemText(box, 0xFFFF);
}

// Answers the modal windows in the order they appear; one that comes unexpected fails the test
// and is closed.
class Script {
  public:
    using Step = std::function<void(HWND)>;
    Script() {
        zel::user::testing::FailOnUnexpectedModals();
        // The handler keeps a pointer to this object, so the destructor has to take it away before
        // the steps are gone.
        SetModalHandler([this](HWND h) {
            if (steps_.empty()) {
                ADD_FAILURE() << "unexpected window \"" << Narrow(Text(h)) << "\" "
                              << Narrow(BoxText(h));
                // Closing the window ends its modal loop; otherwise the test would hang instead of
                // failing.
                SendMessageW(h, WM_COMMAND, IDCANCEL, 0);
                return;
            }
            // The step leaves the queue before it runs. It may itself open a window, as when OK
            // brings up the error dialog, and the handler, entered again, must then find the
            // following step at the front.
            Step step = std::move(steps_.front());
            steps_.pop_front();
            step(h);
        });
    }
    ~Script() {
        SetModalHandler(nullptr);
        EXPECT_TRUE(steps_.empty()) << steps_.size() << " windows never came";
    }
    Script& Then(Step step) {
        steps_.push_back(std::move(step));
        return *this;
    }

  private:
    std::deque<Step> steps_;
};

// The exports, as tessvox calls them.
class Library {
  public:
    Library() : module_(LoadLibraryW(u"zelcfg.dll")) {}
    ~Library() {
        if (module_) FreeLibrary(module_);
    }
    bool Loaded() const { return module_ != nullptr; }
    LONG Call(const char* entry, HWND parent = nullptr) {
        // A missing export fails the test and answers 0 instead of calling through a null pointer.
        auto proc = reinterpret_cast<LONG(APIENTRY*)(HWND)>(GetProcAddress(module_, entry));
        EXPECT_NE(proc, nullptr) << entry;
        return proc ? proc(parent) : 0;
    }
    LONG Configure(HWND parent = nullptr) { return Call("Configure", parent); }
    LONG Install(HWND parent = nullptr) { return Call("Install", parent); }
    LONG Remove(HWND parent = nullptr) { return Call("Remove", parent); }

  private:
    HMODULE module_;
};

}  // namespace cfgtest
