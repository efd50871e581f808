/*
 * mmsys.cpl: the multimedia control panel, as far as the system needs it. One applet,
 * "Multimedia", a property sheet whose page 2 chooses the MIDI mapper's instrument and whose
 * Devices page configures, adds and removes the installable drivers of Drivers32 through
 * their DriverProc.
 */
#include <commctrl.h>
#include <cpl.h>
#include <mmddk.h>
#include <mmsystem.h>
#include <prsht.h>
#include <windows.h>

#include <string>
#include <vector>

#include "mmsys.h"

namespace {

// Each value of this machine-wide key maps an alias, such as "midi1", to a driver file. The
// mapper's choice below is kept per user.
const WCHAR kDrivers32[] = u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Drivers32";
const WCHAR kMidiMap[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Multimedia\\MIDIMap";
const WCHAR kInstrument[] = u"CurrentInstrument";
// The driver the Add button installs: the card's.
const WCHAR kCardDriver[] = u"tessvox.dll";
// Base names of the aliases; OnAdd puts a digit from 1 to 9 behind one whose plain name is taken.
const WCHAR* const kAliasKinds[] = {u"wave", u"midi", u"mixer", u"aux"};

// Set by DllMain at process attach. LoadText and ShowSheet need it to find strings and dialog
// templates in this library instead of in the program that loaded it.
HINSTANCE g_instance;

std::u16string LoadText(UINT id) {
    // The zeroed buffer makes a missing string come back empty; longer texts are cut at 255
    // characters.
    WCHAR text[256] = {};
    LoadStringW(g_instance, id, text, 256);
    return text;
}

// ---- The MIDI page ----

std::u16string SelectedText(HWND list) {
    LRESULT at = SendMessageW(list, LB_GETCURSEL, 0, 0);
    if (at == LB_ERR) return {};
    WCHAR text[MAXPNAMELEN + 1] = {};
    // LB_GETTEXT takes no buffer size, so the length has to be checked first. The count leaves out
    // the terminator, for which the buffer has one extra unit.
    if (SendMessageW(list, LB_GETTEXTLEN, at, 0) > MAXPNAMELEN) return {};
    SendMessageW(list, LB_GETTEXT, at, reinterpret_cast<LPARAM>(text));
    return text;
}

std::u16string CurrentInstrument() {
    HKEY key = nullptr;
    WCHAR name[MAXPNAMELEN + 1] = {};
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kMidiMap, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        // The size offered is one character short of the buffer, so the last unit stays zero and
        // the name is terminated even if the registry value is not. A missing, overlong or
        // non-string value yields an empty name.
        DWORD type = 0, size = sizeof name - sizeof(WCHAR);
        if (RegQueryValueExW(key, kInstrument, nullptr, &type, reinterpret_cast<BYTE*>(name),
                             &size) != ERROR_SUCCESS ||
            type != REG_SZ)
            name[0] = 0;
        RegCloseKey(key);
    }
    return name;
}

INT_PTR CALLBACK MidiPageProc(HWND page, UINT msg, WPARAM wp, LPARAM lp) {
    HWND list = GetDlgItem(page, IDC_MIDI_OUTPUTS);
    switch (msg) {
        case WM_INITDIALOG: {
            std::u16string current = CurrentInstrument();
            UINT count = midiOutGetNumDevs();
            // The first entry is highlighted when the stored instrument is not among the present
            // outputs.
            LRESULT selected = 0;
            for (UINT i = 0; i < count; ++i) {
                MIDIOUTCAPSW caps{};
                // A device that does not describe itself is skipped, so list positions can differ
                // from device numbers. That is why the position returned by the list is
                // remembered, and why the choice is stored by name.
                if (midiOutGetDevCapsW(i, &caps, sizeof caps) != MMSYSERR_NOERROR) continue;
                LRESULT at =
                    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(caps.szPname));
                if (lstrcmpiW(caps.szPname, current.c_str()) == 0) selected = at;
            }
            SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(selected), 0);
            return TRUE;
        }
        case WM_COMMAND:
            // Tells the sheet that this page now holds a change that has not been applied.
            if (LOWORD(wp) == IDC_MIDI_OUTPUTS && HIWORD(wp) == LBN_SELCHANGE)
                SendMessageW(GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
            return TRUE;
        case WM_NOTIFY:
            // The registry is written only here, when the sheet is confirmed, so cancelling keeps
            // the former instrument. With nothing selected the stored value is left alone.
            if (reinterpret_cast<NMHDR*>(lp)->code == PSN_APPLY) {
                std::u16string chosen = SelectedText(list);
                HKEY key = nullptr;
                if (!chosen.empty() &&
                    RegCreateKeyExW(HKEY_CURRENT_USER, kMidiMap, 0, nullptr, 0, KEY_ALL_ACCESS,
                                    nullptr, &key, nullptr) == ERROR_SUCCESS) {
                    // The size is in bytes and includes the terminator: a name of 5 characters
                    // takes 12 bytes.
                    RegSetValueExW(key, kInstrument, 0, REG_SZ,
                                   reinterpret_cast<const BYTE*>(chosen.c_str()),
                                   static_cast<DWORD>((chosen.size() + 1) * sizeof(WCHAR)));
                    RegCloseKey(key);
                }
                // A dialog procedure hands its answer to a notification back through
                // DWLP_MSGRESULT; the TRUE returned below only says that the message was handled.
                SetWindowLongPtrW(page, DWLP_MSGRESULT, PSNRET_NOERROR);
                return TRUE;
            }
            return FALSE;
        default:
            return FALSE;
    }
}

// ---- The Devices page ----

struct Alias {
    // The value's name in Drivers32, which OpenDriver takes.
    std::u16string alias;
    // The value's data; several aliases may name the same file.
    std::u16string file;
};

std::vector<Alias> ReadAliases() {
    std::vector<Alias> aliases;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kDrivers32, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return aliases;
    for (DWORD i = 0;; ++i) {
        // Buffers and lengths are set up afresh on each pass because RegEnumValueW overwrites both
        // lengths with the sizes it found.
        WCHAR name[64] = {}, file[MAX_PATH] = {};
        DWORD nameLength = 64, size = sizeof file - sizeof(WCHAR), type = 0;
        LONG rc = RegEnumValueW(key, i, name, &nameLength, nullptr, &type,
                                reinterpret_cast<BYTE*>(file), &size);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        // Values that are not strings, are empty or do not fit the buffers are left out of the
        // list.
        if (rc == ERROR_SUCCESS && type == REG_SZ && file[0]) aliases.push_back({name, file});
    }
    RegCloseKey(key);
    return aliases;
}

// The aliases the page lists, in the order of its entries.
std::vector<Alias> g_listed;

// Refills the list box and g_listed together, since SelectedAlias uses the list position as an
// index into g_listed. The list box must therefore keep the order of insertion and not sort.
void FillDevices(HWND page) {
    HWND list = GetDlgItem(page, IDC_DEVICES);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    g_listed = ReadAliases();
    for (const Alias& a : g_listed) {
        std::u16string text = a.file + u" (" + a.alias + u")";
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    // Emptying the list also drops the selection, so both buttons stay disabled until OnSelection
    // runs again.
    EnableWindow(GetDlgItem(page, IDC_DEVICE_PROPERTIES), FALSE);
    EnableWindow(GetDlgItem(page, IDC_DEVICE_REMOVE), FALSE);
}

// The pointer leads into g_listed and goes stale at the next FillDevices; a caller that needs the
// entry for longer has to copy it. No selection is LB_ERR, which is negative, and gives null.
const Alias* SelectedAlias(HWND page) {
    LRESULT at = SendDlgItemMessageW(page, IDC_DEVICES, LB_GETCURSEL, 0, 0);
    if (at < 0 || static_cast<size_t>(at) >= g_listed.size()) return nullptr;
    return &g_listed[static_cast<size_t>(at)];
}

// A driver's answer to configure, install or remove: a restart, or a failure, is said.
void ShowResult(HWND page, LRESULT result) {
    // Other results, such as 0 for a cancelled dialog, are passed over in silence. OnAdd and
    // OnProperties also pass -1 themselves when the registry key or the driver cannot be opened.
    UINT text = result == DRVCNF_RESTART ? IDS_RESTART : result == -1 ? IDS_FAILED : 0;
    if (!text) return;
    std::u16string caption = LoadText(IDS_CAPTION);
    MessageBoxW(page, LoadText(text).c_str(), caption.c_str(),
                MB_OK | (result == -1 ? MB_ICONSTOP : MB_ICONINFORMATION));
}

// Passes the page as the parent window for the driver's own dialog, and the section and alias so
// that the driver can tell which entry is meant. The driver must already be open.
LRESULT Configure(HWND page, HDRVR driver, LPCWSTR alias) {
    DRVCONFIGINFO info{};
    info.dwDCISize = sizeof info;
    info.lpszDCISectionName = u"Drivers32";
    info.lpszDCIAliasName = alias;
    return SendDriverMessage(driver, DRV_CONFIGURE, reinterpret_cast<LPARAM>(page),
                             reinterpret_cast<LPARAM>(&info));
}

// Names that no longer exist are simply passed over, and a failure is not reported to the caller.
void RemoveAliases(const std::vector<std::u16string>& names) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kDrivers32, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return;
    for (const auto& name : names) RegDeleteValueW(key, name.c_str());
    RegCloseKey(key);
}

// Opens the driver briefly just to ask whether it can be configured. If it cannot be opened,
// Properties stays disabled, while Remove depends only on there being a selection.
void OnSelection(HWND page) {
    const Alias* a = SelectedAlias(page);
    BOOL configurable = FALSE;
    if (a) {
        if (HDRVR driver = OpenDriver(a->alias.c_str(), u"Drivers32", 0)) {
            configurable = SendDriverMessage(driver, DRV_QUERYCONFIGURE, 0, 0) != 0;
            CloseDriver(driver, 0, 0);
        }
    }
    EnableWindow(GetDlgItem(page, IDC_DEVICE_PROPERTIES), configurable);
    EnableWindow(GetDlgItem(page, IDC_DEVICE_REMOVE), a != nullptr);
}

void OnProperties(HWND page) {
    const Alias* a = SelectedAlias(page);
    if (!a) return;
    // Copied so that the name does not depend on g_listed while the driver's dialog is open.
    std::u16string alias = a->alias;
    HDRVR driver = OpenDriver(alias.c_str(), u"Drivers32", 0);
    if (!driver) return ShowResult(page, -1);
    LRESULT result = Configure(page, driver, alias.c_str());
    CloseDriver(driver, 0, 0);
    ShowResult(page, result);
}

// Names the card's driver under the first free alias of each kind, asks it to install and
// then to configure; a driver that answers 0 leaves no alias behind.
void OnAdd(HWND page) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kDrivers32, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return ShowResult(page, -1);
    std::vector<std::u16string> written;
    for (const WCHAR* kind : kAliasKinds) {
        // Tries the plain name, then the digits 1 to 9: with "wave" and "wave1" taken, the driver
        // goes under "wave2". A kind whose ten names are all taken gets no alias.
        for (int n = 0; n < 10; ++n) {
            std::u16string name = kind;
            if (n) name += static_cast<char16_t>(u'0' + n);
            // Without buffers the query only tests whether the value exists, so a value of any
            // type or content counts as taken.
            if (RegQueryValueExW(key, name.c_str(), nullptr, nullptr, nullptr, nullptr) ==
                ERROR_SUCCESS)
                continue;
            // The size is that of the array, terminator included: 12 characters, 24 bytes. It
            // would be wrong if kCardDriver became a pointer.
            if (RegSetValueExW(key, name.c_str(), 0, REG_SZ,
                               reinterpret_cast<const BYTE*>(kCardDriver),
                               sizeof kCardDriver) == ERROR_SUCCESS)
                written.push_back(name);
            break;
        }
    }
    RegCloseKey(key);
    LRESULT result = 0;
    if (!written.empty()) {
        // OpenDriver finds the file through the alias, so the values must be written before this.
        // One alias is enough, since they all name the same file.
        if (HDRVR driver = OpenDriver(written.front().c_str(), u"Drivers32", 0)) {
            // The result stays 0 if the driver declines to install, and also becomes 0 if its
            // configuration is cancelled (DRVCNF_CANCEL); either way the aliases written above are
            // taken out again.
            if (SendDriverMessage(driver, DRV_INSTALL, 0, 0) != 0)
                result = Configure(page, driver, written.front().c_str());
            CloseDriver(driver, 0, 0);
        }
    }
    if (result == 0) RemoveAliases(written);
    FillDevices(page);
    ShowResult(page, result);
}

// Asks the driver to remove itself; unless it answers 0, every alias naming it goes.
void OnRemove(HWND page) {
    const Alias* a = SelectedAlias(page);
    if (!a) return;
    Alias chosen = *a;
    LRESULT result = 0;
    if (HDRVR driver = OpenDriver(chosen.alias.c_str(), u"Drivers32", 0)) {
        result = SendDriverMessage(driver, DRV_REMOVE, reinterpret_cast<LPARAM>(page), 0);
        CloseDriver(driver, 0, 0);
    }
    // A driver that answers 0 or cannot be opened keeps its registry entries. Otherwise the
    // aliases are read anew and those with the same file, ignoring case, go together: the wave,
    // midi, mixer and aux entries made by one OnAdd disappear in one step.
    if (result != 0) {
        std::vector<std::u16string> names;
        for (const Alias& other : ReadAliases())
            if (lstrcmpiW(other.file.c_str(), chosen.file.c_str()) == 0)
                names.push_back(other.alias);
        RemoveAliases(names);
    }
    FillDevices(page);
    ShowResult(page, result);
}

// Add and Remove work on the registry at once and no apply notification is handled here, so
// cancelling the sheet does not undo them.
INT_PTR CALLBACK DevicesPageProc(HWND page, UINT msg, WPARAM wp, LPARAM) {
    switch (msg) {
        case WM_INITDIALOG:
            FillDevices(page);
            return TRUE;
        case WM_COMMAND:
            switch (LOWORD(wp)) {
                case IDC_DEVICES:
                    if (HIWORD(wp) == LBN_SELCHANGE) OnSelection(page);
                    return TRUE;
                case IDC_DEVICE_PROPERTIES:
                    OnProperties(page);
                    return TRUE;
                case IDC_DEVICE_ADD:
                    OnAdd(page);
                    return TRUE;
                case IDC_DEVICE_REMOVE:
                    OnRemove(page);
                    return TRUE;
                default:
                    return FALSE;
            }
        default:
            return FALSE;
    }
}

// Answering TRUE to WM_INITDIALOG lets the dialog manager set the initial focus; other messages
// get its default handling.
INT_PTR CALLBACK PlainPageProc(HWND, UINT msg, WPARAM, LPARAM) {
    return msg == WM_INITDIALOG;
}

// The sheet: Audio, Video, MIDI and Devices, opened at the page asked for.
void ShowSheet(HWND parent, UINT startPage) {
    // The order of this table sets the page numbers that callers use: 0 Audio, 1 Video, 2 MIDI, 3
    // Devices. A new page also needs a larger pages array, loop bound, page count and start limit
    // below.
    struct PageDef {
        UINT id;
        DLGPROC proc;
    } defs[] = {{IDD_AUDIO, PlainPageProc},
                {IDD_VIDEO, PlainPageProc},
                {IDD_MIDI, MidiPageProc},
                {IDD_DEVICES, DevicesPageProc}};
    PROPSHEETPAGEW pages[4] = {};
    for (int i = 0; i < 4; ++i) {
        pages[i].dwSize = sizeof pages[i];
        pages[i].hInstance = g_instance;
        pages[i].pszTemplate = MAKEINTRESOURCEW(defs[i].id);
        pages[i].pfnDlgProc = defs[i].proc;
    }
    // Kept in a variable because the header stores only a pointer to it. The sheet is modal, so
    // the caption and the pages array outlive their use.
    std::u16string caption = LoadText(IDS_CAPTION);
    PROPSHEETHEADERW sheet{};
    sheet.dwSize = sizeof sheet;
    // The first flag makes the sheet read ppsp as an array of page structures; the second removes
    // the Apply button.
    sheet.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW;
    sheet.hwndParent = parent;
    sheet.hInstance = g_instance;
    sheet.pszCaption = caption.c_str();
    sheet.nPages = 4;
    sheet.nStartPage = startPage < 4 ? startPage : 0;
    sheet.ppsp = pages;
    PropertySheetW(&sheet);
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) g_instance = instance;
    return TRUE;
}

// The host sends CPL_INIT first, then asks for the count and the description, then opens the
// applet. There is a single applet, so its number in lParam1 is not looked at.
extern "C" ZEL_API LONG APIENTRY CPlApplet(HWND hwndCpl, UINT msg, LPARAM lParam1, LPARAM lParam2) {
    switch (msg) {
        case CPL_INIT:
            return TRUE;
        case CPL_GETCOUNT:
            return 1;
        // Answers with resource ids that the host loads itself, whereas CPL_NEWINQUIRE hands over
        // the finished texts.
        case CPL_INQUIRE: {
            auto* info = reinterpret_cast<LPCPLINFO>(lParam2);
            info->idIcon = 0;
            info->idName = IDS_APPLET_NAME;
            info->idInfo = IDS_APPLET_INFO;
            info->lData = 0;
            return 0;
        }
        case CPL_NEWINQUIRE: {
            auto* info = reinterpret_cast<LPNEWCPLINFOW>(lParam2);
            *info = NEWCPLINFOW{};
            info->dwSize = sizeof *info;
            // The limits 32 and 64 are the lengths of the two fields; longer text is cut and still
            // terminated.
            lstrcpynW(info->szName, LoadText(IDS_APPLET_NAME).c_str(), 32);
            lstrcpynW(info->szInfo, LoadText(IDS_APPLET_INFO).c_str(), 64);
            return 0;
        }
        case CPL_DBLCLK:
            ShowSheet(hwndCpl, 0);
            return 0;
        case CPL_STARTWPARMSW: {
            auto* page = reinterpret_cast<LPCWSTR>(lParam2);
            UINT start = 0;
            // Reads leading digits only: "2" opens the MIDI page, "12" becomes 1 * 10 + 2 = 12,
            // which ShowSheet turns into page 0, and a null, empty or non-numeric text also gives
            // 0.
            for (; page && *page >= u'0' && *page <= u'9'; ++page)
                start = start * 10 + static_cast<UINT>(*page - u'0');
            ShowSheet(hwndCpl, start);
            // TRUE says the request was handled, so that control.exe does not follow it with
            // CPL_DBLCLK and open the sheet twice.
            return TRUE;
        }
        default:
            (void)lParam1;
            // CPL_STOP and CPL_EXIT end up here, as the applet keeps nothing that would need
            // releasing.
            return 0;
    }
}
