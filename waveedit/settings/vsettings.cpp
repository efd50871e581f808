// The two storage back ends (registry key, INI file section) and the section objects.
#include "vsettings.h"

#include <afxwin.h>

#include "vutil.h"

// ---- The abstract storage: reads fail, writes do nothing ------------------------------------

BOOL VSettingStorage::OpenFile(LPCSTR, LPCSTR) {
    return FALSE;
}
BOOL VSettingStorage::OpenKey(HKEY, LPCSTR, REGSAM) {
    return FALSE;
}
BOOL VSettingStorage::Close() {
    return FALSE;
}
CString VSettingStorage::EnumKeys(DWORD) {
    return CString();
}
CString VSettingStorage::EnumValues(DWORD, DWORD*, BYTE*, DWORD*) {
    return CString();
}
BOOL VSettingStorage::DeleteValue(LPCSTR) {
    return FALSE;
}
BOOL VSettingStorage::DeleteKey(LPCSTR) {
    return FALSE;
}
// INI storages inherit this and GetBinary below, so binary values can be kept in the registry
// only.
BOOL VSettingStorage::SetBinary(LPCSTR, const BYTE*, DWORD) {
    return FALSE;
}
BOOL VSettingStorage::SetInt(LPCSTR, LONG) {
    return FALSE;
}
BOOL VSettingStorage::SetString(LPCSTR, LPCSTR) {
    return FALSE;
}
BOOL VSettingStorage::GetBinary(LPCSTR, BYTE*, DWORD) {
    return FALSE;
}
BOOL VSettingStorage::GetInt(LPCSTR, LONG&) {
    return FALSE;
}
// The text is emptied so that a caller who ignores the result does not go on with an old value.
BOOL VSettingStorage::GetString(LPCSTR, CString& text) {
    text.Empty();
    return FALSE;
}

// ---- Registry ---------------------------------------------------------------------------

VRegStorage::~VRegStorage() {
    Close();
}

// Returns TRUE even when the key cannot be opened: m_key is then null, reads fail, and SetInt or
// SetString create the key from the root and path kept here.
BOOL VRegStorage::OpenKey(HKEY root, LPCSTR path, REGSAM access) {
    m_root = root;
    m_path = path;
    // A key that does not exist yet is created by the first write.
    if (RegOpenKeyExA(root, path, 0, access, &m_key) != ERROR_SUCCESS) m_key = nullptr;
    return TRUE;
}

BOOL VRegStorage::Close() {
    // Without a root the closed storage cannot be revived by a write, since CreateKey needs one;
    // it takes a new OpenKey.
    m_root = nullptr;
    m_path.Empty();
    if (m_key) {
        if (RegCloseKey(m_key) != ERROR_SUCCESS) return FALSE;
        m_key = nullptr;
    }
    return TRUE;
}

CString VRegStorage::EnumKeys(DWORD index) {
    if (!m_root || !m_key) return CString();
    char name[512];
    DWORD size = sizeof name;
    if (RegEnumKeyExA(m_key, index, name, &size, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS)
        return CString();
    return CString(name);
}

// RegEnumValueA overwrites *size with the length it found, so a caller looping with one buffer
// must reset it before each call. An empty result means the end of the list or a failure, such as
// a data buffer that is too small.
CString VRegStorage::EnumValues(DWORD index, DWORD* type, BYTE* data, DWORD* size) {
    if (!m_root || !m_key) return CString();
    char name[512];
    DWORD nameSize = sizeof name;
    if (RegEnumValueA(m_key, index, name, &nameSize, nullptr, type, data, size) != ERROR_SUCCESS)
        return CString();
    return CString(name);
}

BOOL VRegStorage::DeleteValue(LPCSTR name) {
    return m_root && m_key && RegDeleteValueA(m_key, name) == ERROR_SUCCESS;
}

// A null or empty name deletes this storage's own key. With m_path "A" and name "B" the target is
// "A\B"; a subkey "C" makes the child delete "A\B\C" first, because RegDeleteKeyA refuses a key
// that still has subkeys.
BOOL VRegStorage::DeleteKey(LPCSTR name) {
    if (!m_root) return FALSE;
    CString path = m_path;
    if (name && *name) path += CString("\\") + name;
    // Subkeys first, depth first, each through a storage of its own.
    VRegStorage child;
    child.OpenKey(m_root, path, KEY_ALL_ACCESS);
    // Index 0 is asked for every time because a deletion moves the remaining subkeys down. A
    // failed deletion ends the loop; otherwise the same subkey would come back for ever.
    for (;;) {
        CString sub = child.EnumKeys(0);
        if (sub.IsEmpty() || !child.DeleteKey(sub)) break;
    }
    child.Close();
    return RegDeleteKeyA(m_root, path) == ERROR_SUCCESS;
}

// An open key is used with whatever access it was opened with; a missing one is created and
// reopened with full access.
BOOL VRegStorage::CreateKey() {
    if (m_key) return TRUE;
    if (!m_root) return FALSE;
    HKEY created = nullptr;
    if (RegCreateKeyExA(m_root, m_path, 0, const_cast<LPSTR>(""), 0, KEY_ALL_ACCESS, nullptr,
                        &created, nullptr) != ERROR_SUCCESS)
        return FALSE;
    RegCloseKey(created);
    CString path = m_path;
    OpenKey(m_root, path, KEY_ALL_ACCESS);
    return m_key != nullptr;
}

BOOL VRegStorage::SetBinary(LPCSTR name, const BYTE* data, DWORD count) {
    return m_root && m_key &&
           RegSetValueExA(m_key, name, 0, REG_BINARY, data, count) == ERROR_SUCCESS;
}

BOOL VRegStorage::SetInt(LPCSTR name, LONG value) {
    if (!CreateKey()) return FALSE;
    return RegSetValueExA(m_key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                          sizeof value) == ERROR_SUCCESS;
}

BOOL VRegStorage::SetString(LPCSTR name, LPCSTR text) {
    if (!CreateKey()) return FALSE;
    // The terminating zero is part of a REG_SZ value, so "abc" is stored as 4 bytes. The text must
    // not be null.
    return RegSetValueExA(m_key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                          static_cast<DWORD>(strlen(text) + 1)) == ERROR_SUCCESS;
}

// The terminating zero goes to buffer[got], and got can equal size, so the caller's buffer must
// have room for size + 1 bytes.
BOOL VRegStorage::GetBinary(LPCSTR name, BYTE* buffer, DWORD size) {
    DWORD got = size;
    if (m_root && m_key &&
        RegQueryValueExA(m_key, name, nullptr, nullptr, buffer, &got) == ERROR_SUCCESS) {
        buffer[got] = 0;
        return TRUE;
    }
    buffer[0] = 0;
    return FALSE;
}

// A value counts only when it is exactly four bytes long: a longer one makes the query fail, a
// shorter one fails the size test. Setting value to 0 then also wipes any bytes a short value left
// in it.
BOOL VRegStorage::GetInt(LPCSTR name, LONG& value) {
    DWORD size = sizeof value, type = 0;
    if (m_root && m_key &&
        RegQueryValueExA(m_key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
            ERROR_SUCCESS &&
        size == sizeof value)
        return TRUE;
    value = 0;
    return FALSE;
}

BOOL VRegStorage::GetString(LPCSTR name, CString& text) {
    text.Empty();
    char buffer[512];
    // One byte is held back so that buffer[size] stays inside the array even at the full 511
    // bytes. A longer text makes the query fail and is reported like a missing one.
    DWORD size = sizeof buffer - 1, type = 0;
    if (!m_root || !m_key ||
        RegQueryValueExA(m_key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) !=
            ERROR_SUCCESS)
        return FALSE;
    buffer[size] = 0;
    text = buffer;
    return TRUE;
}

// ---- INI file ----------------------------------------------------------------------------

namespace {
constexpr DWORD kIniBuffer = 4096;
}

// Nothing is opened or checked here: the profile functions take the file name in each call, so a
// wrong path shows up only in later reads and writes.
BOOL VIniStorage::OpenFile(LPCSTR file, LPCSTR section) {
    m_file = file;
    m_section = section;
    return TRUE;
}

BOOL VIniStorage::Close() {
    return TRUE;
}

// Lists the sections of the whole file, not children of m_section. Index 0 reloads the list and
// any other index returns the name after the last one, so the list must be walked in order from 0.
CString VIniStorage::EnumKeys(DWORD index) {
    if (!names_) names_ = std::make_unique<char[]>(kIniBuffer);
    if (index == 0 || !nameCursor_) {
        memset(names_.get(), 0, kIniBuffer);
        GetPrivateProfileSectionNamesA(names_.get(), kIniBuffer, m_file);
        nameCursor_ = names_.get();
    }
    if (nameCursor_ >= names_.get() + kIniBuffer || !*nameCursor_) return CString();
    CString name(nameCursor_);
    nameCursor_ += name.GetLength() + 1;
    return name;
}

// Walks the lines of m_section in the same way, with a cursor of its own, and leaves type, data
// and size untouched.
CString VIniStorage::EnumValues(DWORD index, DWORD*, BYTE*, DWORD*) {
    if (!lines_) lines_ = std::make_unique<char[]>(kIniBuffer);
    if (index == 0 || !lineCursor_) {
        memset(lines_.get(), 0, kIniBuffer);
        GetPrivateProfileSectionA(m_section, lines_.get(), kIniBuffer, m_file);
        lineCursor_ = lines_.get();
    }
    if (lineCursor_ >= lines_.get() + kIniBuffer || !*lineCursor_) return CString();
    CString line(lineCursor_);
    lineCursor_ += line.GetLength() + 1;
    // "UndoSize=5" gives "UndoSize". A line without a name before "=" gives an empty string, just
    // like the end of the list.
    int equals = line.Find('=');
    return equals <= 0 ? CString() : line.Left(equals);
}

BOOL VIniStorage::DeleteValue(LPCSTR name) {
    return WritePrivateProfileStringA(m_section, name, nullptr, m_file);
}

BOOL VIniStorage::DeleteKey(LPCSTR name) {
    // A null key name makes the system remove the whole section.
    return WritePrivateProfileStringA(name && *name ? name : static_cast<LPCSTR>(m_section),
                                      nullptr, nullptr, m_file);
}

BOOL VIniStorage::SetInt(LPCSTR name, LONG value) {
    CString text;
    text.Format("%ld", static_cast<long>(value));
    return WritePrivateProfileStringA(m_section, name, text, m_file);
}

BOOL VIniStorage::SetString(LPCSTR name, LPCSTR text) {
    return WritePrivateProfileStringA(m_section, name, text, m_file);
}

// Unlike the registry version, a missing entry leaves value as the caller set it.
BOOL VIniStorage::GetInt(LPCSTR name, LONG& value) {
    char buffer[kIniBuffer];
    // An entry present with an empty value counts as absent.
    if (GetPrivateProfileStringA(m_section, name, "", buffer, kIniBuffer, m_file) == 0)
        return FALSE;
    value = ParseWholeNumber(buffer);
    return TRUE;
}

BOOL VIniStorage::GetString(LPCSTR name, CString& text) {
    text.Empty();
    char buffer[kIniBuffer];
    if (GetPrivateProfileStringA(m_section, name, "", buffer, kIniBuffer, m_file) == 0)
        return FALSE;
    text = buffer;
    return TRUE;
}

VSettingStorage* OpenSubSection(VSettingStorage* parent, LPCSTR name, REGSAM access) {
    if (auto* reg = dynamic_cast<VRegStorage*>(parent)) {
        auto* child = new VRegStorage;
        // With an open parent key the child takes that handle as its root and uses it again to
        // create or delete keys, so the parent must stay open while the child is in use. Otherwise
        // the child starts from the parent's root with the joined path.
        if (reg->m_key)
            child->OpenKey(reg->m_key, name, access);
        else
            child->OpenKey(reg->m_root, reg->m_path + "\\" + name, access);
        return child;
    }
    if (auto* ini = dynamic_cast<VIniStorage*>(parent)) {
        auto* child = new VIniStorage;
        // INI sections do not nest: the child is another section of the same file.
        child->OpenFile(ini->m_file, name);
        return child;
    }
    return nullptr;
}

// ---- Sections ----------------------------------------------------------------------------

VSectionBase::VSectionBase(LPCSTR name)
    : m_storage(VInfoTable::GetAppTable() ? VInfoTable::GetAppTable()->OpenSection(name)
                                          : nullptr) {}

VSectionBase::VSectionBase(const VInfoTable& table, LPCSTR name)
    : m_storage(table.OpenSection(name)) {}

VSectionBase::~VSectionBase() {
    delete m_storage;
}

// The result of GetInt decides, not the number, so a stored 0 is returned and not replaced by the
// fallback.
LONG VSectionBase::GetIntOr(LPCSTR key, LONG fallback) const {
    LONG value = 0;
    return m_storage && m_storage->GetInt(key, value) ? value : fallback;
}

BOOL VSectionBase::SetIntValue(LPCSTR key, LONG value) {
    return m_storage && m_storage->SetInt(key, value);
}

CString VSectionDefault::GetTempPath() const {
    CString path;
    if (!m_storage || !m_storage->GetString("TempPath", path)) {
        char buffer[MAX_PATH] = {};
        ::GetTempPathA(MAX_PATH, buffer);
        path = buffer;
    }
    AddTrailingBackslash(path);
    return path;
}

BOOL VSectionDefault::SetTempPath(LPCSTR path) {
    return m_storage && m_storage->SetString("TempPath", path);
}

CString VSectionDefault::GetRulerFormat() const {
    CString format;
    if (m_storage) m_storage->GetString("RulerFormat", format);
    return format;
}

BOOL VSectionDefault::SetRulerFormat(LPCSTR format) {
    return m_storage && m_storage->SetString("RulerFormat", format);
}

CString VSectionDefault::GetMixer() const {
    CWinApp* app = AfxGetApp();
    return app ? CString(app->GetProfileString("Mixer", "Mixolvan", "")) : CString();
}

BOOL VSectionDefault::SetMixer(LPCSTR path) {
    CWinApp* app = AfxGetApp();
    return app && app->WriteProfileString("Mixer", "Mixolvan", path);
}

// The index goes to EnumValues, so the entries of an INI section must be read in order from 0.
BOOL VSectionRecovery::ReadRecoveryEntry(DWORD index, RECOVERY_DATA& entry) {
    if (!m_storage) return FALSE;
    CString name = m_storage->EnumValues(index, nullptr, nullptr, nullptr);
    CString text;
    if (name.IsEmpty() || !m_storage->GetString(name, text)) return FALSE;
    ParseRecoveryValue(name, text, entry);
    return TRUE;
}

void VSectionRecovery::ParseRecoveryValue(LPCSTR name, LPCSTR text, RECOVERY_DATA& entry) {
    entry.instance = static_cast<WORD>(ParseWholeNumber(name));
    entry.processId = static_cast<DWORD>(ParseWholeNumber(text));
    // The first ">" splits the text: "412>C:\a.wav" gives the path "C:\a.wav".
    if (const char* arrow = strchr(text, '>')) entry.path = arrow + 1;
}
