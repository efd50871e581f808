// The application's settings (an INI file, or the registry after SetRegistryKey), the recent
// file list kept in them, and the command line.
#include <afxwin.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>

#include "zel/afx_app.h"

namespace {

const char kRecentSection[] = "Recent File List";
// The number is one-based: slot 0 of the list is stored as "File1", slot 3 as "File4".
const char kRecentEntry[] = "File%d";

// Every profile call asks this anew, so the store changes as soon as SetRegistryKey has run.
// Values already in the INI file are not carried over.
bool UsesRegistry(const CWinApp* app) { return app->m_pszRegistryKey != nullptr; }

// A path of the profile: a bare name lives in the Windows folder, as the system's profile
// functions take it.
CStringA ProfileFile(const CWinApp* app) { return app->AppString(app->m_pszProfileName); }

}  // namespace

// Call this before LoadStdProfileSettings; otherwise the recent files are read from the INI file
// but saved to the registry.
void CWinApp::SetRegistryKey(LPCSTR key) {
    // Copied first, because key may point at the very string that the loop frees.
    CStringA k(key);
    // Replaced strings that the framework made for the application go.
    for (LPCTSTR* field : {&m_pszRegistryKey, &m_pszProfileName}) {
        auto it = std::find(m_owned.begin(), m_owned.end(), static_cast<const void*>(*field));
        // Only strings listed in m_owned are freed. A pointer the application set itself, such as
        // one to a literal, is not listed and is simply overwritten below.
        if (*field && it != m_owned.end()) {
            free(*it);
            m_owned.erase(it);
            *field = nullptr;
        }
    }
    // Listed in m_owned so that a later call can find this copy and free it.
    m_pszRegistryKey = zel::afx::DuplicateAppString(k, m_bWideStrings);
    m_owned.push_back(const_cast<TCHAR*>(m_pszRegistryKey));
    // The application's key is named after the application.
    CStringA name = AppString(m_pszAppName);
    // From here on this is a registry key name, not an INI file name. Key "Studio" with
    // application "Editor" gives Software\Studio\Editor, with one subkey for each section.
    m_pszProfileName = zel::afx::DuplicateAppString(name, m_bWideStrings);
    m_owned.push_back(const_cast<TCHAR*>(m_pszProfileName));
}

void CWinApp::SetRegistryKey(UINT idKey) {
    CStringA key;
    if (!key.LoadString(idKey)) AfxThrowResourceException();
    SetRegistryKey(key.GetString());
}

// Walks down from HKEY_CURRENT_USER, creating whichever level is absent. The caller must close the
// returned key; nullptr means that some level could not be opened or created.
HKEY CWinApp::GetAppRegistryKey() {
    HKEY software = nullptr, company = nullptr, app = nullptr;
    DWORD disposition;
    if (::RegCreateKeyExA(HKEY_CURRENT_USER, "Software", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE | KEY_READ,
                          nullptr, &software, &disposition) != ERROR_SUCCESS)
        return nullptr;
    if (::RegCreateKeyExA(software, AppString(m_pszRegistryKey), 0, nullptr, REG_OPTION_NON_VOLATILE,
                          KEY_WRITE | KEY_READ, nullptr, &company, &disposition) == ERROR_SUCCESS) {
        ::RegCreateKeyExA(company, AppString(m_pszProfileName), 0, nullptr, REG_OPTION_NON_VOLATILE,
                          KEY_WRITE | KEY_READ, nullptr, &app, &disposition);
        ::RegCloseKey(company);
    }
    ::RegCloseKey(software);
    // The parents are closed by now, which does not affect this handle. It is still nullptr if one
    // of the two inner steps failed.
    return app;
}

// The caller closes the result. A missing section is created even for a read, so nullptr means the
// registry refused, not that the section is absent.
HKEY CWinApp::GetSectionKey(LPCSTR section) {
    HKEY app = GetAppRegistryKey();
    if (!app) return nullptr;
    HKEY key = nullptr;
    DWORD disposition;
    ::RegCreateKeyExA(app, section, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE | KEY_READ, nullptr, &key, &disposition);
    ::RegCloseKey(app);
    return key;
}

UINT CWinApp::GetProfileInt(LPCSTR section, LPCSTR entry, int defaultValue) {
    if (!UsesRegistry(this))
        return ::GetPrivateProfileIntA(section, entry, defaultValue, ProfileFile(this));
    HKEY key = GetSectionKey(section);
    if (!key) return static_cast<UINT>(defaultValue);
    // The size goes in as the room available. Longer data makes the query fail, which leads to the
    // default.
    DWORD value = 0, type = 0, size = sizeof value;
    LONG r = ::RegQueryValueExA(key, entry, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
    ::RegCloseKey(key);
    // A very short string would also fit in four bytes and be read successfully, so the type is
    // checked too. A stored -1 comes back as 0xFFFFFFFF, which the caller can cast to int.
    return r == ERROR_SUCCESS && type == REG_DWORD ? value : static_cast<UINT>(defaultValue);
}

BOOL CWinApp::WriteProfileInt(LPCSTR section, LPCSTR entry, int value) {
    if (!UsesRegistry(this)) {
        // The longest int, -2147483648, takes 11 characters and a terminator.
        char text[16];
        snprintf(text, sizeof text, "%d", value);
        return ::WritePrivateProfileStringA(section, entry, text, ProfileFile(this));
    }
    HKEY key = GetSectionKey(section);
    if (!key) return FALSE;
    DWORD v = static_cast<DWORD>(value);
    LONG r = ::RegSetValueExA(key, entry, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
    ::RegCloseKey(key);
    return r == ERROR_SUCCESS;
}

CStringA CWinApp::GetProfileString(LPCSTR section, LPCSTR entry, LPCSTR defaultValue) {
    if (!UsesRegistry(this)) {
        CStringA out;
        // The returned count excludes the terminator, so at most 4095 characters come back, and
        // ReleaseBuffer can take the count as the length.
        DWORD n = ::GetPrivateProfileStringA(section, entry, defaultValue ? defaultValue : "", out.GetBuffer(4096), 4096,
                                             ProfileFile(this));
        out.ReleaseBuffer(static_cast<int>(n));
        return out;
    }
    HKEY key = GetSectionKey(section);
    if (!key) return CStringA(defaultValue);
    DWORD type = 0, size = 0;
    CStringA out(defaultValue);
    // The first query passes no buffer and learns only the type and size. A missing value, or one
    // that is not REG_SZ, leaves the default in place.
    if (::RegQueryValueExA(key, entry, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ) {
        CStringA value;
        if (::RegQueryValueExA(key, entry, nullptr, &type, reinterpret_cast<LPBYTE>(value.GetBuffer(static_cast<int>(size))),
                               &size) == ERROR_SUCCESS) {
            value.ReleaseBuffer();
            // Replaced only once the data has arrived, so a failed second query still returns the
            // default.
            out = value;
        }
    }
    ::RegCloseKey(key);
    return out;
}

// In both stores a null entry deletes the whole section and a null value deletes the entry. The
// INI function does this by itself; the registry branch spells it out.
BOOL CWinApp::WriteProfileString(LPCSTR section, LPCSTR entry, LPCSTR value) {
    if (!UsesRegistry(this)) return ::WritePrivateProfileStringA(section, entry, value, ProfileFile(this));
    if (!entry) {  // the whole section goes
        // The section is deleted by name through its parent, because GetSectionKey would first
        // create a missing one.
        HKEY app = GetAppRegistryKey();
        if (!app) return FALSE;
        LONG r = ::RegDeleteKeyA(app, section);
        ::RegCloseKey(app);
        return r == ERROR_SUCCESS;
    }
    HKEY key = GetSectionKey(section);
    if (!key) return FALSE;
    // REG_SZ data includes its terminator, hence the extra byte: "abc" is stored as 4 bytes.
    LONG r = value ? ::RegSetValueExA(key, entry, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                                      static_cast<DWORD>(strlen(value) + 1))
                   : ::RegDeleteValueA(key, entry);
    ::RegCloseKey(key);
    return r == ERROR_SUCCESS;
}

// In an INI file each byte is two letters from 'A', the low half first.
BOOL CWinApp::GetProfileBinary(LPCSTR section, LPCSTR entry, BYTE** data, UINT* bytes) {
    *data = nullptr;
    *bytes = 0;
    if (UsesRegistry(this)) {
        HKEY key = GetSectionKey(section);
        if (!key) return FALSE;
        DWORD type = 0, size = 0;
        BOOL ok = FALSE;
        // After TRUE the caller owns the array and frees it with delete[]; after FALSE the pointer
        // is null. An empty value still gets a one-byte array, with *bytes set to 0.
        if (::RegQueryValueExA(key, entry, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_BINARY) {
            *data = new BYTE[size ? size : 1];
            ok = ::RegQueryValueExA(key, entry, nullptr, &type, *data, &size) == ERROR_SUCCESS;
            if (ok) *bytes = size;
            else delete[] *data, *data = nullptr;
        }
        ::RegCloseKey(key);
        return ok;
    }
    // The null default makes a missing entry read as empty, which is reported as FALSE. An odd
    // length cannot be made of whole pairs.
    CStringA text = GetProfileString(section, entry, nullptr);
    if (text.IsEmpty() || text.GetLength() % 2) return FALSE;
    UINT n = static_cast<UINT>(text.GetLength() / 2);
    *data = new BYTE[n];
    // For "LE", 'E' gives 4, shifted to 0x40, and 'L' gives 11, so the byte is 0x4B.
    for (UINT i = 0; i < n; ++i)
        (*data)[i] = static_cast<BYTE>(((text[static_cast<int>(2 * i + 1)] - 'A') << 4) | (text[static_cast<int>(2 * i)] - 'A'));
    *bytes = n;
    return TRUE;
}

BOOL CWinApp::WriteProfileBinary(LPCSTR section, LPCSTR entry, LPBYTE data, UINT bytes) {
    if (UsesRegistry(this)) {
        HKEY key = GetSectionKey(section);
        if (!key) return FALSE;
        LONG r = ::RegSetValueExA(key, entry, 0, REG_BINARY, data, bytes);
        ::RegCloseKey(key);
        return r == ERROR_SUCCESS;
    }
    CStringA text;
    // The order must match GetProfileBinary: 0x4B has the low half 11, written as 'L', then the
    // high half 4, written as 'E'.
    for (UINT i = 0; i < bytes; ++i) {
        text += static_cast<char>('A' + (data[i] & 0x0F));
        text += static_cast<char>('A' + ((data[i] >> 4) & 0x0F));
    }
    // Zero bytes write an empty entry rather than deleting it, as text is never a null pointer.
    // GetProfileBinary reports that entry as FALSE, whereas an empty registry value gives TRUE.
    return WriteProfileString(section, entry, text);
}

void CWinApp::LoadStdProfileSettings(UINT maxMRU) {
    // A second call keeps the list already loaded. With 0 no list is made, and the recent file
    // methods below cope with its absence.
    if (maxMRU == 0 || m_pRecentFileList) return;
    // Requests above 16 are cut, so 20 gives 16 slots.
    m_pRecentFileList = new CRecentFileList(0, kRecentSection, kRecentEntry, static_cast<int>(std::min(maxMRU, 16u)));
    m_pRecentFileList->ReadList();
}

// AddToRecentFileList changes the list in memory only; the new order is lost unless this runs.
void CWinApp::SaveStdProfileSettings() {
    if (m_pRecentFileList) m_pRecentFileList->WriteList();
}

void CWinApp::AddToRecentFileList(LPCSTR path) {
    if (m_pRecentFileList) m_pRecentFileList->Add(path);
}

BOOL CWinApp::OnOpenRecentFile(UINT id) {
    if (!m_pRecentFileList) return FALSE;
    // Command ID_FILE_MRU_FILE1 means slot 0. That holds because LoadStdProfileSettings creates
    // the list with start 0.
    int index = static_cast<int>(id) - ID_FILE_MRU_FILE1;
    if (index < 0 || index >= m_pRecentFileList->GetSize() || (*m_pRecentFileList)[index].IsEmpty()) return FALSE;
    // A copy, so that the path stays intact even if the list is reordered during opening.
    CStringA path = (*m_pRecentFileList)[index];
    // A file that fails to open leaves the list, yet the result is TRUE, because the command
    // itself was handled.
    if (!OpenDocumentFile(path)) m_pRecentFileList->Remove(index);
    return TRUE;
}

void CWinApp::OnUpdateRecentFileMenu(CCmdUI* cmdUI) {
    if (!m_pRecentFileList) {
        cmdUI->Enable(FALSE);
        return;
    }
    m_pRecentFileList->UpdateMenu(cmdUI);
}

// ---- The recent file list ----

CRecentFileList::CRecentFileList(UINT start, LPCSTR section, LPCSTR entryFormat, int size, int maxDisplayLength)
    : m_nStart(start), m_strSectionName(section), m_strEntryFormat(entryFormat), m_nMaxDisplayLength(maxDisplayLength),
      m_names(static_cast<size_t>(std::max(size, 1))) {}

CRecentFileList::~CRecentFileList() = default;

void CRecentFileList::Add(LPCSTR path) {
    char full[MAX_PATH];
    LPSTR part = nullptr;
    // On success the result is the length without the terminator; for a buffer too small it is the
    // size needed. A result of MAX_PATH or more therefore falls back to the path as given.
    DWORD n = ::GetFullPathNameA(path, MAX_PATH, full, &part);
    CStringA name = (n > 0 && n < MAX_PATH) ? CStringA(full) : CStringA(path);
    // The constructor makes at least one slot, so this cannot wrap around. If the name is new, the
    // last slot is the one given up.
    size_t at = m_names.size() - 1;
    for (size_t i = 0; i < m_names.size(); ++i)
        if (m_names[i].CompareNoCase(name) == 0) {
            at = i;
            break;
        }
    // Shifts the slots before the gap down by one. With A, B, C, adding B gives B, A, C, while
    // adding D gives D, A, B and drops C.
    for (size_t i = at; i > 0; --i) m_names[i] = m_names[i - 1];
    m_names[0] = name;
}

void CRecentFileList::Remove(int index) {
    if (index < 0 || index >= GetSize()) return;
    m_names.erase(m_names.begin() + index);
    // An empty slot at the end keeps the number of slots constant.
    m_names.emplace_back();
}

void CRecentFileList::ReadList() {
    CWinApp* app = AfxGetApp();
    if (!app) return;
    for (size_t i = 0; i < m_names.size(); ++i) {
        CStringA entry;
        entry.Format(m_strEntryFormat, static_cast<int>(i + 1));
        // A missing entry clears its slot, so nothing from before the read survives.
        m_names[i] = app->GetProfileString(m_strSectionName, entry, "");
    }
}

void CRecentFileList::WriteList() {
    CWinApp* app = AfxGetApp();
    if (!app) return;
    // Clears the section first; otherwise entries from a longer list saved earlier would remain
    // beside the new ones.
    app->WriteProfileString(m_strSectionName, nullptr, nullptr);
    for (size_t i = 0; i < m_names.size(); ++i) {
        if (m_names[i].IsEmpty()) continue;
        CStringA entry;
        entry.Format(m_strEntryFormat, static_cast<int>(i + 1));
        app->WriteProfileString(m_strSectionName, entry, m_names[i]);
    }
}

BOOL CRecentFileList::GetDisplayName(CStringA& name, int index, LPCSTR currentDir, int currentDirLength, BOOL atLeastName) const {
    if (index < 0 || index >= GetSize() || m_names[static_cast<size_t>(index)].IsEmpty()) return FALSE;
    const CStringA& path = m_names[static_cast<size_t>(index)];
    if (currentDir && currentDirLength > 0 && path.Left(currentDirLength).CompareNoCase(currentDir) == 0 &&
        path.Find('\\', currentDirLength + 1) < 0) {
        name = path.Mid(currentDirLength);
        name.TrimLeft('\\');
        return TRUE;
    }
    // The limit is inclusive: a path of exactly this length is shown in full.
    if (path.GetLength() <= m_nMaxDisplayLength) {
        name = path;
        return TRUE;
    }
    // Too long: the drive, "...", and as many trailing parts as fit (at least the name).
    int slash = path.ReverseFind('\\');
    CStringA file = path.Mid(slash + 1);
    CStringA root = path.Left(path.Find('\\') + 1);
    name = root + "...\\" + file;
    // The bare name is used even if it exceeds the limit itself. Without atLeastName the shortened
    // form is returned, however long.
    if (name.GetLength() > m_nMaxDisplayLength && atLeastName) name = file;
    return TRUE;
}

void CRecentFileList::UpdateMenu(CCmdUI* cmdUI) {
    CMenu* menu = cmdUI->m_pMenu;
    // The placeholder's text is saved before the first rebuild deletes that item, so that an empty
    // list can show it again.
    if (m_strOriginal.IsEmpty() && menu) menu->GetMenuString(cmdUI->m_nID, m_strOriginal, MF_BYCOMMAND);
    if (m_names[0].IsEmpty()) {
        if (!m_strOriginal.IsEmpty()) cmdUI->SetText(m_strOriginal.GetString());
        cmdUI->Enable(FALSE);
        return;
    }
    if (!menu) return;
    // Deletes by command, so slots without an item do no harm. The placeholder has the first of
    // these commands and goes as well.
    for (size_t i = 0; i < m_names.size(); ++i) menu->DeleteMenu(ID_FILE_MRU_FILE1 + m_nStart + static_cast<UINT>(i), MF_BYCOMMAND);
    char dir[MAX_PATH] = {};
    ::GetCurrentDirectoryA(MAX_PATH, dir);
    // If the directory could not be read, the zeroed buffer gives length 0 and GetDisplayName
    // skips the comparison with it.
    int dirLength = static_cast<int>(strlen(dir));
    for (size_t i = 0; i < m_names.size(); ++i) {
        CStringA display;
        // Stops at the first empty slot. Slot 0 was checked above, so at least one item is
        // inserted.
        if (!GetDisplayName(display, static_cast<int>(i), dir, dirLength)) break;
        // A single '&' would mark a mnemonic; "R&D.txt" has to become "R&&D.txt" to show as
        // written.
        display.Replace("&", "&&");
        CStringA text;
        text.Format("&%d %s", static_cast<int>(i + 1), display.GetString());
        // Index and command advance together, so the items stand in list order and
        // OnOpenRecentFile can turn a command back into its slot.
        menu->InsertMenu(cmdUI->m_nIndex++, MF_STRING | MF_BYPOSITION, cmdUI->m_nID++, text.GetString());
    }
    cmdUI->m_nIndex--;  // the caller steps past the last one
    // The number of items has changed, and the caller's loop over the menu relies on this count.
    cmdUI->m_nIndexMax = menu->GetMenuItemCount();
    cmdUI->m_bEnableChanged = TRUE;
}

// ---- The command line ----

CCommandLineInfo::CCommandLineInfo() = default;
CCommandLineInfo::~CCommandLineInfo() = default;

// Flags match regardless of case, and unknown ones are ignored. The last parameter is unused, so
// the result does not depend on which word comes last.
void CCommandLineInfo::ParseParam(LPCSTR param, BOOL flag, BOOL) {
    if (flag) {
        CStringA p(param);
        if (p.CompareNoCase("pt") == 0) m_nShellCommand = FilePrintTo;
        else if (p.CompareNoCase("p") == 0) m_nShellCommand = FilePrint;
        else if (p.CompareNoCase("Unregister") == 0 || p.CompareNoCase("Unregserver") == 0) m_nShellCommand = AppUnregister;
        else if (p.CompareNoCase("dde") == 0) m_nShellCommand = FileDDE;
        else if (p.CompareNoCase("Embedding") == 0) m_bRunEmbedded = TRUE, m_bShowSplash = FALSE;
        else if (p.CompareNoCase("Automation") == 0) m_bRunAutomated = TRUE, m_bShowSplash = FALSE;
        return;
    }
    if (m_strFileName.IsEmpty()) {
        m_strFileName = param;
        // Only the plain command becomes an open; after /p the file is still to be printed.
        if (m_nShellCommand == FileNew) m_nShellCommand = FileOpen;
    } else if (m_nShellCommand == FilePrintTo) {
        // Later words fill the next empty field. In /pt a.txt Laser drv LPT1 the file is a.txt,
        // the printer Laser, the driver drv and the port LPT1.
        if (m_strPrinterName.IsEmpty()) m_strPrinterName = param;
        else if (m_strDriverName.IsEmpty()) m_strDriverName = param;
        else if (m_strPortName.IsEmpty()) m_strPortName = param;
    }
}

// Words of the command line, double quotes grouping; a word starting with '/' or '-' is a flag.
void CWinApp::ParseCommandLine(CCommandLineInfo& info) {
    CStringA line = AppString(m_lpCmdLine);
    // Collected before any is handled, because ParseParam is told whether a word is the last.
    std::vector<CStringA> words;
    const char* p = line;
    while (*p) {
        while (*p == ' ' || *p == '\t') ++p;
        if (!*p) break;
        CStringA word;
        bool quoted = false;
        // Blanks end a word only outside quotes, and the quotes are dropped: "C:\My Docs\a.txt" in
        // quotes is one word. An unclosed quote runs to the end of the line.
        for (; *p && (quoted || (*p != ' ' && *p != '\t')); ++p) {
            if (*p == '"') quoted = !quoted;
            else word += *p;
        }
        words.push_back(word);
    }
    for (size_t i = 0; i < words.size(); ++i) {
        const CStringA& w = words[i];
        // A pair of quotes with nothing inside gives an empty word, which has no first character
        // to test.
        bool flag = !w.IsEmpty() && (w[0] == '/' || w[0] == '-');
        // One leading character is removed, so /p and -p both arrive as "p".
        info.ParseParam(flag ? w.GetString() + 1 : w.GetString(), flag, i + 1 == words.size());
    }
}

BOOL CWinApp::ProcessShellCommand(CCommandLineInfo& info) {
    switch (info.m_nShellCommand) {
        case CCommandLineInfo::FileNew:
            // The command goes through the normal routing first, so a handler there takes
            // precedence; OnFileNew is called directly only if none took it.
            if (!OnCmdMsg(ID_FILE_NEW, 0, nullptr, nullptr)) OnFileNew();
            // Success is judged by whether a main window exists, not by a result from the handler.
            return m_pMainWnd != nullptr;
        case CCommandLineInfo::FileOpen:
            return OpenDocumentFile(info.m_strFileName) != nullptr;
        case CCommandLineInfo::FileNothing:
            return TRUE;
        default:
            return FALSE;
    }
}
