// Named settings sections of the wave editor: a table (the INIREG resource) says for each name
// whether its values live under a registry key or in a section of an INI file, and a storage
// object of one virtual interface reads and writes them.
#pragma once
#include <afx.h>

#include <map>
#include <memory>

#include "kmapi.h"

// One record of the table: where a section's values live.
class KM_API VInfoList : public CObject {
  public:
    enum Kind { Registry = 0, IniFile = 1 };
    Kind kind = Registry;
    HKEY root = nullptr;  // registry kind only
    CString path;         // the subkey, or the INI file's full path
    CString section;      // INI kind only
    const CString* rootText = nullptr;
};

class VSettingStorage;

// The section table, keyed by the upper-cased section name.
class KM_API VInfoTable {
  public:
    // Loads the INIREG resource of `module` (the executable when none is given).
    explicit VInfoTable(HINSTANCE module = nullptr);
    // Loads a table from the bytes of an INIREG resource.
    VInfoTable(const BYTE* data, DWORD size);
    VInfoTable(const VInfoTable&) = delete;
    VInfoTable& operator=(const VInfoTable&) = delete;

    // A new, opened storage for the named section (any case), owned by the caller; none when
    // the name is not in the table.
    VSettingStorage* OpenSection(LPCSTR name) const;
    const VInfoList* Find(LPCSTR name) const;
    size_t GetCount() const { return records_.size(); }

    // The table that sections opened by name use; the application sets it at start-up.
    static void SetAppTable(VInfoTable* table);
    static VInfoTable* GetAppTable();

  private:
    void Load(const BYTE* data, DWORD size);
    void ParseRecord(const char* record, size_t length);
    std::map<CString, std::unique_ptr<VInfoList>> records_;
};

// The root texts that a "%s" in a record's path takes (all empty unless INIREG_STR sets them).
KM_API void LoadRootTexts(HINSTANCE module);
KM_API void LoadRootTexts(const BYTE* data, DWORD size);
// A record's path with every "%s" replaced by its root text; nothing else in it is a pattern.
KM_API CString FormatRecordPath(const CString& path, const CString* rootText);

// The folder of shared program files ("...\Common Files\Quorvel"), created when missing;
// empty when the system does not name one.
KM_API CString GetCommonFilesFolder();

class KM_API VSettingStorage {
  public:
    virtual ~VSettingStorage() = default;
    virtual BOOL OpenFile(LPCSTR file, LPCSTR section);
    virtual BOOL OpenKey(HKEY root, LPCSTR path, REGSAM access);
    virtual BOOL Close();
    virtual CString EnumKeys(DWORD index);
    virtual CString EnumValues(DWORD index, DWORD* type, BYTE* data, DWORD* size);
    virtual BOOL DeleteValue(LPCSTR name);
    virtual BOOL DeleteKey(LPCSTR name);
    virtual BOOL SetBinary(LPCSTR name, const BYTE* data, DWORD count);
    virtual BOOL SetInt(LPCSTR name, LONG value);
    virtual BOOL SetString(LPCSTR name, LPCSTR text);
    virtual BOOL GetBinary(LPCSTR name, BYTE* buffer, DWORD size);
    virtual BOOL GetInt(LPCSTR name, LONG& value);
    virtual BOOL GetString(LPCSTR name, CString& text);
};

class KM_API VRegStorage : public VSettingStorage {
  public:
    ~VRegStorage() override;
    BOOL OpenKey(HKEY root, LPCSTR path, REGSAM access) override;
    BOOL Close() override;
    CString EnumKeys(DWORD index) override;
    CString EnumValues(DWORD index, DWORD* type, BYTE* data, DWORD* size) override;
    BOOL DeleteValue(LPCSTR name) override;
    BOOL DeleteKey(LPCSTR name) override;
    BOOL SetBinary(LPCSTR name, const BYTE* data, DWORD count) override;
    BOOL SetInt(LPCSTR name, LONG value) override;
    BOOL SetString(LPCSTR name, LPCSTR text) override;
    BOOL GetBinary(LPCSTR name, BYTE* buffer, DWORD size) override;
    BOOL GetInt(LPCSTR name, LONG& value) override;
    BOOL GetString(LPCSTR name, CString& text) override;

    HKEY m_key = nullptr;
    HKEY m_root = nullptr;
    CString m_path;

  private:
    BOOL CreateKey();
};

class KM_API VIniStorage : public VSettingStorage {
  public:
    BOOL OpenFile(LPCSTR file, LPCSTR section) override;
    BOOL Close() override;
    CString EnumKeys(DWORD index) override;
    CString EnumValues(DWORD index, DWORD* type, BYTE* data, DWORD* size) override;
    BOOL DeleteValue(LPCSTR name) override;
    BOOL DeleteKey(LPCSTR name) override;
    BOOL SetInt(LPCSTR name, LONG value) override;
    BOOL SetString(LPCSTR name, LPCSTR text) override;
    BOOL GetInt(LPCSTR name, LONG& value) override;
    BOOL GetString(LPCSTR name, CString& text) override;

    CString m_file;
    CString m_section;

  private:
    std::unique_ptr<char[]> names_, lines_;
    const char* nameCursor_ = nullptr;
    const char* lineCursor_ = nullptr;
};

// A storage for a child key or section of `parent`; none for other storages.
KM_API VSettingStorage* OpenSubSection(VSettingStorage* parent, LPCSTR name, REGSAM access);

// A section of the application's table for the lifetime of a stack object.
class KM_API VSectionBase {
  public:
    explicit VSectionBase(LPCSTR name);
    VSectionBase(const VInfoTable& table, LPCSTR name);
    virtual ~VSectionBase();
    VSectionBase(const VSectionBase&) = delete;
    VSectionBase& operator=(const VSectionBase&) = delete;
    VSettingStorage* GetStorage() const { return m_storage; }

  protected:
    LONG GetIntOr(LPCSTR key, LONG fallback) const;
    BOOL SetIntValue(LPCSTR key, LONG value);
    VSettingStorage* m_storage;
};

// The DEFAULT section with one typed getter and setter per key.
class KM_API VSectionDefault : public VSectionBase {
  public:
    VSectionDefault() : VSectionBase("DEFAULT") {}
    explicit VSectionDefault(const VInfoTable& table) : VSectionBase(table, "DEFAULT") {}

    COLORREF GetBackgroundColor() const { return GetIntOr("BackgroundColor", 0x00000000); }
    BOOL SetBackgroundColor(const COLORREF& c) { return SetIntValue("BackgroundColor", c); }
    COLORREF GetForegroundColor() const { return GetIntOr("ForegroundColor", 0x00FF0000); }
    BOOL SetForegroundColor(const COLORREF& c) { return SetIntValue("ForegroundColor", c); }
    COLORREF GetPeakColor() const { return GetIntOr("PeakColor", 0x00FFFF00); }
    BOOL SetPeakColor(const COLORREF& c) { return SetIntValue("PeakColor", c); }
    COLORREF GetLoopBoundaryColor() const { return GetIntOr("LoopBoundaryColor", 0x00FFFF00); }
    BOOL SetLoopBoundaryColor(const COLORREF& c) { return SetIntValue("LoopBoundaryColor", c); }
    BOOL GetAutoMaxView() const { return GetIntOr("AutoMaxView", 1); }
    BOOL SetAutoMaxView(BOOL v) { return SetIntValue("AutoMaxView", v); }
    BOOL GetAutoMaxApp() const { return GetIntOr("AutoMaxApp", 0); }
    BOOL SetAutoMaxApp(BOOL v) { return SetIntValue("AutoMaxApp", v); }
    LONG GetMRUSize() const { return GetIntOr("MRUSize", 4); }
    BOOL SetMRUSize(LONG v) { return SetIntValue("MRUSize", v); }
    LONG GetUndoSize() const { return GetIntOr("UndoSize", 5); }
    BOOL SetUndoSize(LONG v) { return SetIntValue("UndoSize", v); }
    LONG GetLowDiskSize() const { return GetIntOr("LowDiskSize", 10); }
    BOOL SetLowDiskSize(LONG v) { return SetIntValue("LowDiskSize", v); }
    BOOL GetSnapToZero() const { return GetIntOr("SnapToZero", 1); }
    BOOL SetSnapToZero(BOOL v) { return SetIntValue("SnapToZero", v); }
    // The folder of temporary files, always with one trailing backslash.
    CString GetTempPath() const;
    BOOL SetTempPath(LPCSTR path);
    CString GetRulerFormat() const;
    BOOL SetRulerFormat(LPCSTR format);
    // The mixer program lives in the application's profile ("Mixer", "Mixolvan").
    CString GetMixer() const;
    BOOL SetMixer(LPCSTR path);
};

// The RECOVERY section: one value per editor instance, "<process id>" or
// "<process id>><saved path>" under the instance number's name.
class KM_API VSectionRecovery : public VSectionBase {
  public:
    struct RECOVERY_DATA {
        WORD instance = 0;
        DWORD processId = 0;
        CString path;
    };
    VSectionRecovery() : VSectionBase("RECOVERY") {}
    explicit VSectionRecovery(const VInfoTable& table) : VSectionBase(table, "RECOVERY") {}
    // The entry at `index`; false at the end of the section or for a value that is no text.
    BOOL ReadRecoveryEntry(DWORD index, RECOVERY_DATA& entry);
    // One value's name and text as an entry; the path stays as it was without a ">".
    static void ParseRecoveryValue(LPCSTR name, LPCSTR text, RECOVERY_DATA& entry);
};
