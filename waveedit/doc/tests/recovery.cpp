// Crash recovery on a seeded root: each start removes the temporary files and the RECOVERY
// value of one instance whose process is gone, never a live instance's and never a saved file.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "tempfile.h"
#include "vsettings.h"
#include "vutil.h"
#include "zel/machine.h"

namespace {

class Recovery : public ::testing::Test {
  protected:
    void SetUp() override {
        VInfoTable::SetAppTable(&table);
        CreateFolderPath("C:\\KmWork");
        CreateFolderPath("C:\\Sounds");
        VSectionDefault().SetTempPath("C:\\KmWork");
    }
    void TearDown() override { VInfoTable::SetAppTable(nullptr); }
    static void Touch(const CString& path) {
        HANDLE h = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
        CloseHandle(h);
    }
    static void Record(const char* instance, const CString& data) {
        VSectionBase recovery("RECOVERY");
        ASSERT_TRUE(recovery.GetStorage()->SetString(instance, data));
    }
    static std::set<std::string> Files() {
        std::set<std::string> names;
        for (const auto& e :
             std::filesystem::directory_iterator(zel::machine().DriveC() / "KmWork"))
            names.insert(e.path().filename());
        return names;
    }
    static std::set<std::string> Values() {
        std::set<std::string> names;
        VSectionRecovery recovery;
        VSectionRecovery::RECOVERY_DATA entry;
        for (DWORD i = 0; recovery.ReadRecoveryEntry(i, entry); ++i)
            names.insert(std::to_string(entry.instance));
        return names;
    }
    VInfoTable table{KmResourceModule()};
};

// A process id no process of the machine has.
constexpr DWORD kDeadProcess = 0x7FFFFFF0;

TEST_F(Recovery, EachStartRemovesOneDeadInstanceAndKeepsLiveOnesAndSavedFiles) {
    CString live, dead, deadSaved;
    live.Format("%lu", static_cast<unsigned long>(GetCurrentProcessId()));
    dead.Format("%lu", static_cast<unsigned long>(kDeadProcess));
    // Instance 3 crashed after saving a file whose name ends ".tmp"; 30 runs; 31 crashed.
    Record("3", dead + ">C:\\Sounds\\take.tmp");
    Record("30", live);
    Record("31", dead);
    Touch("C:\\Sounds\\take.tmp");
    // Instance 3 was killed between writing a save's new file and renaming it over the target;
    // the one beside it is instance 30's save in progress.
    Touch("C:\\Sounds\\kms3.tmp");
    Touch("C:\\Sounds\\kms30.tmp");
    for (const char* name : {"PCM3@000.tmp", "PCM3@001.tmp", "PCM30@000.tmp", "PCM31@000.tmp",
                             "PCM31@004.tmp", "PCM2x.tmp"})
        Touch(CString("C:\\KmWork\\") + name);

    CheckRecovery();
    // This process took a number no live process holds and no files use.
    WORD own = GetInstanceNumber();
    EXPECT_TRUE(own != 3 && own != 30 && own != 31);
    EXPECT_EQ(Files(), (std::set<std::string>{"PCM3@000.tmp", "PCM3@001.tmp", "PCM30@000.tmp",
                                              "PCM2x.tmp"}));
    EXPECT_EQ(Values(), (std::set<std::string>{"3", "30", std::to_string(own)}));

    CheckRecovery();
    EXPECT_EQ(Files(), (std::set<std::string>{"PCM30@000.tmp", "PCM2x.tmp"}));
    EXPECT_EQ(Values(), (std::set<std::string>{"30", std::to_string(own)}));
    EXPECT_TRUE(FileExists("C:\\Sounds\\take.tmp"));
    EXPECT_FALSE(FileExists("C:\\Sounds\\kms3.tmp"));
    EXPECT_TRUE(FileExists("C:\\Sounds\\kms30.tmp"));

    // Saving records the path under the own number; exit removes the own value and files.
    RecordSavedPath("C:\\Sounds\\mine.wav");
    VSectionRecovery recovery;
    VSectionRecovery::RECOVERY_DATA entry;
    bool found = false;
    for (DWORD i = 0; recovery.ReadRecoveryEntry(i, entry); ++i)
        if (entry.instance == own) found = entry.path == "C:\\Sounds\\mine.wav";
    EXPECT_TRUE(found);
    CString mine = MakeTempFileName();
    Touch(mine);
    RemoveOwnInstance();
    EXPECT_FALSE(FileExists(mine));
    EXPECT_EQ(Values(), (std::set<std::string>{"30"}));
}

}  // namespace
