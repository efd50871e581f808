// Temporary file names: the pattern, skipping names in use, the instance number chosen above
// recorded instances and those that still have files.
#include <gtest/gtest.h>

#include "tempfile.h"
#include "vsettings.h"
#include "vutil.h"

namespace {

class TempNames : public ::testing::Test {
  protected:
    void SetUp() override {
        VInfoTable::SetAppTable(&table);
        CreateFolderPath("C:\\Temp\\Km");
        VSectionDefault().SetTempPath("C:\\Temp\\Km");
    }
    void TearDown() override { VInfoTable::SetAppTable(nullptr); }
    static void Touch(const char* path) {
        HANDLE h = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
        CloseHandle(h);
    }
    VInfoTable table{KmResourceModule()};
};

TEST_F(TempNames, InstanceAboveRecordsAndFilesAndSequenceSkipsUsedNames) {
    // Instance 3 is recorded; 3 and 4 still have files, so this process takes 5.
    VSectionBase recovery("RECOVERY");
    ASSERT_TRUE(recovery.GetStorage()->SetString("3", "999"));
    ASSERT_TRUE(recovery.GetStorage()->SetString("1", "998>C:\\a.wav"));
    Touch("C:\\Temp\\Km\\PCM3@000.tmp");
    Touch("C:\\Temp\\Km\\PCM4@017.tmp");
    Touch("C:\\Temp\\Km\\PCM5@001.tmp.bak");
    EXPECT_EQ(GetInstanceNumber(), 5);
    Touch("C:\\Temp\\Km\\PCM5@001.tmp");
    EXPECT_STREQ(MakeTempFileName(), "C:\\Temp\\Km\\PCM5@000.tmp");
    // The next name in use is skipped; the counter never goes back.
    EXPECT_STREQ(MakeTempFileName(), "C:\\Temp\\Km\\PCM5@002.tmp");
    EXPECT_STREQ(MakeTempFileName(), "C:\\Temp\\Km\\PCM5@003.tmp");
}

TEST(TempNameParse, Table) {
    struct Row {
        const char* name;
        BOOL ok;
        WORD instance, sequence;
    } rows[] = {
        {"C:\\T\\PCM3@007.tmp", TRUE, 3, 7}, {"PCM12@1234.tmp", TRUE, 12, 1234},
        {"PCM3@x07.tmp", FALSE, 0, 0},       {"PCMx@007.tmp", FALSE, 0, 0},
        {"PCM3007.tmp", FALSE, 0, 0},        {"PCM@0001.tmp", FALSE, 0, 0},
        {"PCM3@.tmp", FALSE, 0, 0},          {"PC3@7.tmp", FALSE, 0, 0},
    };
    for (const Row& row : rows) {
        WORD instance = 0, sequence = 0;
        EXPECT_EQ(ParseTempFileName(row.name, instance, sequence), row.ok) << row.name;
        if (row.ok) {
            EXPECT_EQ(instance, row.instance) << row.name;
            EXPECT_EQ(sequence, row.sequence) << row.name;
        }
    }
}

}  // namespace
