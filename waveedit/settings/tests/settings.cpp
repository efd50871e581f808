// Settings sections: the INIREG table and both storage back ends, read back through the
// registry and INI functions a user or another program would see.
#include <gtest/gtest.h>

#include <string>

#include "vsettings.h"
#include "vutil.h"

namespace {

// Resource bytes: each record ended by a NUL, then the empty record.
std::string ListOf(std::initializer_list<const char*> records) {
    std::string bytes;
    for (const char* r : records) bytes += std::string(r) + '\0';
    // The first of these NULs is the empty record that ends the list; parsing stops there and
    // doesn't read the others.
    return bytes + std::string(3, '\0');
}

// The byte string dies when this function returns, which is fine because the table keeps copies of
// the texts.
VInfoTable TableOf(std::initializer_list<const char*> records) {
    std::string bytes = ListOf(records);
    return VInfoTable(reinterpret_cast<const BYTE*>(bytes.data()),
                      static_cast<DWORD>(bytes.size()));
}

CString WindowsFolder() {
    char folder[MAX_PATH] = {};
    GetWindowsDirectoryA(folder, MAX_PATH);
    return folder;
}

TEST(SettingsTable, ShippedRecordsAreFoundInAnyCase) {
    VInfoTable table(KmResourceModule());
    // The count is that of the records in the library's INIREG resource, so adding a record there
    // means changing this number and the rows below.
    ASSERT_EQ(table.GetCount(), 6u);
    struct Row {
        const char* name;
        VInfoList::Kind kind;
        HKEY root;
        CString path;
        const char* section;
    } rows[] = {
        {"Default", VInfoList::Registry, HKEY_CURRENT_USER,
         "Software\\Quorvel\\Klangmark\\Defaults", ""},
        {"mixer", VInfoList::IniFile, nullptr, WindowsFolder() + "\\qordll.ini", "installed"},
        {"RECOVERY", VInfoList::Registry, HKEY_CURRENT_USER,
         "Software\\Quorvel\\Klangmark\\Recovery", ""},
        {"GlobalSettings", VInfoList::Registry, HKEY_LOCAL_MACHINE,
         "Software\\Quorvel\\Klangmark\\GlobalSettings", ""},
        {"%internet%", VInfoList::IniFile, nullptr, GetModuleFolder(nullptr) + "QS32.INI",
         "Internet"},
        {"%Layout%", VInfoList::Registry, HKEY_LOCAL_MACHINE,
         "Software\\Quorvel\\Klangmark\\Layout", ""},
    };
    for (const Row& row : rows) {
        const VInfoList* list = table.Find(row.name);
        ASSERT_NE(list, nullptr) << row.name;
        EXPECT_EQ(list->kind, row.kind) << row.name;
        // Only registry records are given a root key, so the field is not compared for INI files.
        if (row.kind == VInfoList::Registry) {
            EXPECT_EQ(list->root, row.root) << row.name;
        }
        EXPECT_STREQ(list->path, row.path) << row.name;
        EXPECT_STREQ(list->section, row.section) << row.name;
    }
    // An unknown name gives a null storage, so there is nothing to delete here.
    EXPECT_EQ(table.OpenSection("NOSUCH"), nullptr);
}

TEST(SettingsTable, RecordsOfEveryShape) {
    VInfoTable table =
        TableOf({"lower|curuser|Soft\\A|x|trailing ignored", "Bogus|NOWHERE|Soft\\B|x|",
                 "Twice|CURUSER|Soft\\First|", "twice|MACHINE|Soft\\Second|", "Short|SYS",
                 "Percent|WIN|100%done.ini|s|"});
    // Six records leave four entries: "Bogus" has an unknown root, and the two spellings of
    // "Twice" share one name.
    EXPECT_EQ(table.GetCount(), 4u);
    ASSERT_NE(table.Find("LOWER"), nullptr);
    EXPECT_EQ(table.Find("LOWER")->root, HKEY_CURRENT_USER);
    EXPECT_EQ(table.Find("bogus"), nullptr);
    // A later record of the same name replaces the first.
    EXPECT_EQ(table.Find("TWICE")->root, HKEY_LOCAL_MACHINE);
    EXPECT_STREQ(table.Find("TWICE")->path, "Soft\\Second");
    // Missing fields are empty.
    ASSERT_NE(table.Find("short"), nullptr);
    EXPECT_STREQ(table.Find("short")->section, "");
    // A "%" that is not "%s" is no pattern: the file keeps its name.
    std::unique_ptr<VSettingStorage> s(table.OpenSection("percent"));
    // OpenSection returns the base type; the cast proves that a WIN record opens an INI file and
    // gives access to the file name it built.
    auto* ini = dynamic_cast<VIniStorage*>(s.get());
    ASSERT_NE(ini, nullptr);
    EXPECT_STREQ(ini->m_file, WindowsFolder() + "\\100%done.ini");
}

TEST(SettingsTable, RootTextsFillOnlyPercentS) {
    // Only the first record counts: "WIN" has no bar and "Other" is no root name. The root texts
    // are global, so CURUSER keeps "Quorvel" after this test.
    std::string texts = ListOf({"CURUSER|Quorvel|", "WIN", "Other|x|"});
    LoadRootTexts(reinterpret_cast<const BYTE*>(texts.data()), static_cast<DWORD>(texts.size()));
    VInfoTable table = TableOf({"Vendor|CURUSER|Software\\%s\\%d|x|"});
    std::unique_ptr<VSettingStorage> s(table.OpenSection("vendor"));
    // "%s" becomes "Quorvel", while "%d" is no pattern and is left as it stands.
    EXPECT_STREQ(dynamic_cast<VRegStorage*>(s.get())->m_path, "Software\\Quorvel\\%d");
}

TEST(SettingsTable, CommonFilesWithoutTheSystemValue) {
    VInfoTable table = TableOf({"Shared|COMMON|QS.INI|Sect|"});
    // With no common files folder in the registry the folder part is empty, leaving the joining
    // backslash and the file name. The test therefore needs a registry without that value.
    EXPECT_STREQ(table.Find("shared")->path, "\\QS.INI");
}

TEST(SettingsRegistry, DefaultsThenKeyCreatedOnFirstWrite) {
    VInfoTable table(KmResourceModule());
    const char* path = "Software\\Quorvel\\Klangmark\\Defaults";
    {
        // The inner scope destroys this section before the values are read back with plain
        // registry calls and through a second section.
        VSectionDefault d(table);
        EXPECT_EQ(d.GetMRUSize(), 4);
        EXPECT_EQ(d.GetUndoSize(), 5);
        EXPECT_EQ(d.GetLowDiskSize(), 10);
        EXPECT_EQ(d.GetForegroundColor(), 0x00FF0000u);
        EXPECT_EQ(d.GetPeakColor(), 0x00FFFF00u);
        EXPECT_TRUE(d.GetAutoMaxView());
        EXPECT_FALSE(d.GetAutoMaxApp());
        EXPECT_TRUE(d.GetSnapToZero());
        EXPECT_STREQ(d.GetRulerFormat(), "");
        char temp[MAX_PATH] = {};
        GetTempPathA(MAX_PATH, temp);
        // The default folder is the system's temporary path, brought to the same form as the
        // getter's result, with a backslash at the end.
        CString expected = temp;
        AddTrailingBackslash(expected);
        EXPECT_STREQ(d.GetTempPath(), expected);
        HKEY key = nullptr;
        // Reading eight defaults and the temporary path must not have created the key; the write
        // that follows does.
        EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &key), ERROR_SUCCESS);
        EXPECT_TRUE(d.SetMRUSize(7));
        EXPECT_TRUE(d.SetTempPath("C:\\Work"));
    }
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD type = 0, value = 0, size = sizeof value;
    ASSERT_EQ(
        RegQueryValueExA(key, "MRUSize", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
        ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(value, 7u);
    char text[64] = {};
    size = sizeof text;
    ASSERT_EQ(
        RegQueryValueExA(key, "TempPath", nullptr, &type, reinterpret_cast<BYTE*>(text), &size),
        ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    // The text is stored exactly as it was passed in. The backslash is added on reading, as the
    // next section object shows.
    EXPECT_STREQ(text, "C:\\Work");
    RegCloseKey(key);
    VSectionDefault again(table);
    EXPECT_EQ(again.GetMRUSize(), 7);
    EXPECT_STREQ(again.GetTempPath(), "C:\\Work\\");
    // A path that already ends in a backslash must not get a second one.
    EXPECT_TRUE(again.SetTempPath("C:\\Work\\"));
    EXPECT_STREQ(again.GetTempPath(), "C:\\Work\\");
}

TEST(SettingsIni, EmptyValuesAreAbsentAndEnumerationRestarts) {
    // The table maps DEFAULT to an INI file, so the same section class now runs on the other
    // storage back end.
    VInfoTable table = TableOf({"DEFAULT|WIN|km.ini|Defaults|"});
    CString file = WindowsFolder() + "\\km.ini";
    ASSERT_TRUE(WritePrivateProfileStringA("Defaults", "MRUSize", "", file));
    // Reading skips the leading blank, takes the sign and the digit and stops at "x", which gives
    // -3.
    ASSERT_TRUE(WritePrivateProfileStringA("Defaults", "UndoSize", " -3x", file));
    ASSERT_TRUE(WritePrivateProfileStringA("Other", "A", "1", file));
    VSectionDefault d(table);
    EXPECT_EQ(d.GetMRUSize(), 4);    // present but empty: the default
    EXPECT_EQ(d.GetUndoSize(), -3);  // leading digits only
    EXPECT_EQ(d.GetLowDiskSize(), 10);
    // A negative number must be written with its sign, since the file holds plain text.
    EXPECT_TRUE(d.SetLowDiskSize(-20));
    char text[32] = {};
    GetPrivateProfileStringA("Defaults", "LowDiskSize", "", text, sizeof text, file);
    EXPECT_STREQ(text, "-20");

    VSettingStorage* s = d.GetStorage();
    // Index 0 has to start a new enumeration, so the second pass must see the same names as the
    // first. MRUSize is listed even though its empty value reads as absent, and LowDiskSize comes
    // last because it was written last.
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_STREQ(s->EnumValues(0, nullptr, nullptr, nullptr), "MRUSize");
        EXPECT_STREQ(s->EnumValues(1, nullptr, nullptr, nullptr), "UndoSize");
        EXPECT_STREQ(s->EnumValues(2, nullptr, nullptr, nullptr), "LowDiskSize");
        EXPECT_STREQ(s->EnumValues(3, nullptr, nullptr, nullptr), "");
        EXPECT_STREQ(s->EnumKeys(0), "Defaults");
        EXPECT_STREQ(s->EnumKeys(1), "Other");
        EXPECT_STREQ(s->EnumKeys(2), "");
    }
    EXPECT_TRUE(s->DeleteValue("UndoSize"));
    // With the value deleted, the getter falls back to its default of 5.
    EXPECT_EQ(d.GetUndoSize(), 5);
}

TEST(SettingsRecovery, EntriesAndValuesWithoutAPath) {
    VInfoTable table(KmResourceModule());
    VSectionRecovery recovery(table);
    ASSERT_NE(recovery.GetStorage(), nullptr);
    VSectionRecovery::RECOVERY_DATA entry;
    EXPECT_FALSE(recovery.ReadRecoveryEntry(0, entry));
    // The value's name is the instance number, and its text holds the process id, then ">" and the
    // path. This one gives instance 3, process 1234 and the path of the sound file.
    ASSERT_TRUE(recovery.GetStorage()->SetString("3", "1234>C:\\Sounds\\take.wav"));
    ASSERT_TRUE(recovery.GetStorage()->SetString("7", " 99"));
    ASSERT_TRUE(recovery.ReadRecoveryEntry(0, entry));
    EXPECT_EQ(entry.instance, 3);
    EXPECT_EQ(entry.processId, 1234u);
    EXPECT_STREQ(entry.path, "C:\\Sounds\\take.wav");
    VSectionRecovery::RECOVERY_DATA second;
    // The text " 99" has no ">", so reading that entry must leave this path alone. A caller that
    // reuses an entry object therefore still sees its old path.
    second.path = "kept";
    // Entries are addressed by their position in the enumeration, not by instance number: index 1
    // is the value named "7".
    ASSERT_TRUE(recovery.ReadRecoveryEntry(1, second));
    EXPECT_EQ(second.instance, 7);
    EXPECT_EQ(second.processId, 99u);
    EXPECT_STREQ(second.path, "kept");
    EXPECT_FALSE(recovery.ReadRecoveryEntry(2, entry));
    VSectionRecovery::RECOVERY_DATA odd;
    // Text without leading digits parses as 0, both in the name and in the value.
    VSectionRecovery::ParseRecoveryValue("x", "no digits", odd);
    EXPECT_EQ(odd.instance, 0);
    EXPECT_EQ(odd.processId, 0u);
}

TEST(SettingsSection, WithoutTableEveryReadIsItsDefault) {
    // The table is cleared explicitly, because an earlier test in the same process could have left
    // one set.
    VInfoTable::SetAppTable(nullptr);
    VSectionDefault d;
    EXPECT_EQ(d.GetStorage(), nullptr);
    EXPECT_EQ(d.GetMRUSize(), 4);
    // With no storage there is nowhere to write, and the setter reports that by returning false.
    EXPECT_FALSE(d.SetMRUSize(3));
}

}  // namespace
