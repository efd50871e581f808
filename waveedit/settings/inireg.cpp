// The section table: loading the INIREG records, the root texts and opening a section.
#include <cctype>

#include "vsettings.h"
#include "vutil.h"

namespace {

// The seven root names and the texts that a "%s" in a record's path takes.
const char* const kRootNames[] = {"WIN", "SYS", "APP", "COMMON", "CURUSER", "ROOT", "MACHINE"};
// Indexed like kRootNames and shared by all tables. Records point into this array, so texts loaded
// after a table was built still reach it, provided they arrive before OpenSection. An entry that
// was not loaded is empty and makes "%s" vanish.
CString g_rootTexts[7];

// The comparison is exact, so callers must pass upper case. The position matters too: ParseRecord
// takes indexes 0 to 3 as INI file roots and the rest as registry roots.
int RootIndex(const CString& name) {
    for (int i = 0; i < 7; ++i)
        if (name == kRootNames[i]) return i;
    return -1;
}

// Not owned: whoever sets the table keeps it alive and resets the pointer before destroying it.
VInfoTable* g_appTable = nullptr;

// The bytes of an RCDATA resource of `module`, or none.
const BYTE* ResourceBytes(HINSTANCE module, LPCSTR name, DWORD& size) {
    HRSRC found = FindResourceA(module, name, RT_RCDATA);
    if (!found) return nullptr;
    HGLOBAL loaded = LoadResource(module, found);
    size = SizeofResource(module, found);
    // The bytes belong to the loaded module: they need no freeing and stay valid until it is
    // unloaded.
    return loaded ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
}

// Calls `record` for each NUL-ended record of a list that ends with an empty record; a list
// that runs off the end of the data ends there.
template <class F>
void ForEachRecord(const BYTE* data, DWORD size, F record) {
    // For the bytes "A|B", NUL, "C", NUL, NUL the records start at 0 and 4, and the NUL at 6 ends
    // the list.
    DWORD at = 0;
    while (at < size && data[at] != 0) {
        DWORD end = at;
        while (end < size && data[end] != 0) ++end;
        // The length is passed along because a record cut off by the end of the data has no NUL
        // after it.
        record(reinterpret_cast<const char*>(data + at), static_cast<size_t>(end - at));
        at = end + 1;
    }
}

CString Folder(UINT(WINAPI* get)(LPSTR, UINT)) {
    // The buffer starts zeroed, so a failing call yields an empty folder.
    char buffer[MAX_PATH] = {};
    get(buffer, MAX_PATH);
    return buffer;
}

}  // namespace

// "CURUSER|Quorvel|" splits at the first bar into the root CURUSER and the text "Quorvel". Records
// without a bar or with an unknown root are skipped, and roots not mentioned keep their previous
// text.
void LoadRootTexts(const BYTE* data, DWORD size) {
    ForEachRecord(data, size, [](const char* text, size_t length) {
        CString record(text, static_cast<int>(length));
        int bar = record.Find('|');
        if (bar < 0) return;
        int i = RootIndex(record.Left(bar));
        if (i < 0) return;
        CString rest = record.Mid(bar + 1);
        int end = rest.Find('|');
        g_rootTexts[i] = end < 0 ? rest : rest.Left(end);
    });
}

void LoadRootTexts(HINSTANCE module) {
    DWORD size = 0;
    if (const BYTE* data =
            ResourceBytes(module ? module : AfxGetInstanceHandle(), "INIREG_STR", size))
        LoadRootTexts(data, size);
}

CString FormatRecordPath(const CString& path, const CString* rootText) {
    // Only "%s" is replaced: a "%" elsewhere (in a folder name, say) stays as it is.
    CString result;
    for (int i = 0; i < path.GetLength(); ++i) {
        if (path[i] == '%' && i + 1 < path.GetLength() && path[i + 1] == 's') {
            // Without a root text the pattern is simply dropped. The inserted text is not scanned
            // again.
            if (rootText) result += *rootText;
            ++i;
        } else {
            result += path[i];
        }
    }
    return result;
}

CString GetCommonFilesFolder() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", 0,
                      KEY_READ, &key) != ERROR_SUCCESS)
        return CString();
    char buffer[144] = {};
    // One byte is held back so that the text stays NUL-ended. A longer value makes the query fail,
    // and the result is then empty.
    DWORD size = sizeof buffer - 1, type = 0;
    LONG status = RegQueryValueExA(key, "CommonFilesDir", nullptr, &type,
                                   reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_SZ) return CString();
    CString folder = CString(buffer) + "\\Quorvel";
    WIN32_FIND_DATAA found;
    // The search serves as an existence test. The folder is created when nothing of that name is
    // found, so even looking up the path can change the disk.
    HANDLE h = FindFirstFileA(folder, &found);
    if (h == INVALID_HANDLE_VALUE)
        CreateFolderPath(folder);
    else
        FindClose(h);
    return folder;
}

VInfoTable::VInfoTable(HINSTANCE module) {
    DWORD size = 0;
    if (const BYTE* data = ResourceBytes(module ? module : AfxGetInstanceHandle(), "INIREG", size))
        Load(data, size);
}

// Parsing copies the texts out of the bytes, so the caller may release them after construction.
VInfoTable::VInfoTable(const BYTE* data, DWORD size) {
    Load(data, size);
}

void VInfoTable::Load(const BYTE* data, DWORD size) {
    ForEachRecord(data, size,
                  [this](const char* text, size_t length) { ParseRecord(text, length); });
}

// The fields are name, root, path and section; anything after a fourth bar is ignored. "Short|SYS"
// has 9 characters: the second field finds no bar, at becomes 10, and the loop stops with path and
// section empty.
void VInfoTable::ParseRecord(const char* text, size_t length) {
    CString record(text, static_cast<int>(length));
    CString fields[4];
    int at = 0;
    for (auto& field : fields) {
        if (at > record.GetLength()) break;
        int bar = record.Find('|', at);
        field = bar < 0 ? record.Mid(at) : record.Mid(at, bar - at);
        at = bar < 0 ? record.GetLength() + 1 : bar + 1;
    }
    CString root = fields[1];
    root.MakeUpper();
    int index = RootIndex(root);
    // A record with an unknown root is dropped without an error.
    if (index < 0) return;
    auto list = std::make_unique<VInfoList>();
    list->rootText = &g_rootTexts[index];
    if (index <= 3) {
        CString folder;
        if (root == "WIN")
            folder = Folder(GetWindowsDirectoryA);
        else if (root == "SYS")
            folder = Folder(GetSystemDirectoryA);
        else if (root == "APP") {
            char name[MAX_PATH] = {};
            GetModuleFileNameA(nullptr, name, MAX_PATH);
            folder = name;
            int slash = folder.ReverseFind('\\');
            folder = slash < 0 ? CString() : folder.Left(slash);
        } else {
            folder = GetCommonFilesFolder();
        }
        list->kind = VInfoList::IniFile;
        // An INI path is made complete here, at load time. The backslash is added even to an empty
        // folder, which gives "\QS.INI".
        list->path = folder + "\\" + fields[2];
        list->section = fields[3];
    } else {
        list->kind = VInfoList::Registry;
        list->root = root == "CURUSER" ? HKEY_CURRENT_USER
                     : root == "ROOT"  ? HKEY_CLASSES_ROOT
                                       : HKEY_LOCAL_MACHINE;
        // The section field is not used for registry records and stays empty.
        list->path = fields[2];
    }
    CString name = fields[0];
    name.MakeUpper();
    // Names are stored in upper case, which lets Find ignore case; a later record of the same name
    // replaces the earlier one.
    records_[name] = std::move(list);
}

// A null name is looked up as empty text. The returned entry stays owned by the table.
const VInfoList* VInfoTable::Find(LPCSTR name) const {
    CString key(name ? name : "");
    key.MakeUpper();
    auto it = records_.find(key);
    return it == records_.end() ? nullptr : it->second.get();
}

// The caller owns the returned storage and must delete it; an unknown name gives null. "%s" is
// filled in at this point, not when the record is parsed.
VSettingStorage* VInfoTable::OpenSection(LPCSTR name) const {
    const VInfoList* list = Find(name);
    if (!list) return nullptr;
    CString path = FormatRecordPath(list->path, list->rootText);
    if (list->kind == VInfoList::IniFile) {
        auto* storage = new VIniStorage;
        storage->OpenFile(path, list->section);
        return storage;
    }
    auto* storage = new VRegStorage;
    storage->OpenKey(list->root, path, KEY_ALL_ACCESS);
    return storage;
}

void VInfoTable::SetAppTable(VInfoTable* table) {
    g_appTable = table;
}
VInfoTable* VInfoTable::GetAppTable() {
    return g_appTable;
}
