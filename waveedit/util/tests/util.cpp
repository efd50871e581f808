// Path and text helpers, folder creation and the free-space text.
#include <gtest/gtest.h>

#include "vutil.h"

namespace {

// The rows cover a drive without a backslash, a dot inside a folder name, several dots in one name
// and a dot in first place. "C:a.b.wav" has no backslash, so its folder is "\" although it names a
// drive.
TEST(PathHelpers, Table) {
    struct Row {
        const char* path;
        const char* folder;
        const char* name;
        const char* extension;
    } rows[] = {
        {"C:\\Sounds\\a.wav", "C:\\Sounds\\", "a.wav", "wav"},
        {"a.wav", "\\", "a.wav", "wav"},
        {"C:a.b.wav", "\\", "a.b.wav", "wav"},
        {"C:\\dir.x\\noext", "C:\\dir.x\\", "noext", ""},
        {"C:\\Sounds\\.hidden", "C:\\Sounds\\", ".hidden", "hidden"},
        {".wav", "\\", ".wav", ""},
    };
    for (const Row& r : rows) {
        EXPECT_STREQ(GetFolderOfPath(r.path), r.folder) << r.path;
        EXPECT_STREQ(GetFileNameOfPath(r.path), r.name) << r.path;
        EXPECT_STREQ(GetExtensionOfPath(r.path), r.extension) << r.path;
    }
    // An empty text becomes a lone backslash, and a text that already ends in one stays as it is,
    // so repeated calls add nothing.
    for (auto [in, out] : {std::pair{"", "\\"}, {"C:\\A", "C:\\A\\"}, {"C:\\A\\", "C:\\A\\"}}) {
        CString t = in;
        AddTrailingBackslash(t);
        EXPECT_STREQ(t, out);
    }
    struct Split {
        const char* path;
        const char *drive, *folder, *name, *ext;
    } splits[] = {{"C:\\Sounds\\take.one.wav", "C:", "\\Sounds\\", "take.one", ".wav"},
                  {"take", "", "", "take", ""},
                  {"D:x.wav", "D:", "", "x", ".wav"}};
    // The extension keeps its dot and the split is at the last one, so the four parts joined give
    // the path back: "C:", "\Sounds\", "take.one", ".wav".
    for (const Split& t : splits) {
        CString drive, folder, name, ext;
        SplitPath(t.path, &drive, &folder, &name, &ext);
        EXPECT_STREQ(drive, t.drive) << t.path;
        EXPECT_STREQ(folder, t.folder) << t.path;
        EXPECT_STREQ(name, t.name) << t.path;
        EXPECT_STREQ(ext, t.ext) << t.path;
    }
    // With no output wanted, the call must simply return.
    SplitPath("C:\\a.b", nullptr, nullptr, nullptr, nullptr);
    for (auto [text, value] :
         {std::pair{"  -42x", -42}, {"+7", 7}, {"abc", 0}, {"", 0}, {"\t12 3", 12}})
        EXPECT_EQ(ParseWholeNumber(text), value) << text;
}

// C:\A must not exist beforehand, since CreateDirectoryA fails on a folder that is already there.
TEST(CreateFolderPath, CreatesEveryMissingFolderAndSaysWhetherItExists) {
    ASSERT_TRUE(CreateDirectoryA("C:\\A", nullptr));
    EXPECT_TRUE(CreateFolderPath("C:\\A\\B\\C"));
    EXPECT_NE(GetFileAttributesA("C:\\A\\B\\C"), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(CreateFolderPath("C:\\A\\B\\C\\"));
    EXPECT_TRUE(FileExists("C:\\A\\B") == FALSE);  // a folder is no file to open
    // A file in the way: the folder cannot exist, and the answer says so.
    HANDLE h = CreateFileA("C:\\A\\F", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    // The walk passes over F because something of that name exists, fails to create G beneath it,
    // and the final attribute check then finds no folder.
    EXPECT_FALSE(CreateFolderPath("C:\\A\\F\\G"));
    EXPECT_TRUE(FileExists("C:\\A\\F"));
}

// The decimals are the first digits of a remainder out of 1024, not a true decimal fraction: 1536
// KB leaves 512 and shows as 1.51 MB, 1025 KB leaves 1 and shows as 1.01 MB.
TEST(DiskSpace, FreeBytesText) {
    struct Row {
        ULONGLONG bytes;
        const char* text;
    } rows[] = {
        {1024, "1024 Bytes"},
        {3000, "2 KB"},
        {1572864, "1.51 MB"},
        {1049600, "1.01 MB"},
        {2097152, "2 MB"},
        {0, "0 Bytes"},
        {5368709120ull, "5 GB"},
        {6ull << 30 | 512ull << 20, "6.51 GB"},  // above 4 GB counts whole, no wrap
    };
    for (const Row& r : rows) {
        DiskSpace d;
        d.freeBytes = r.bytes;
        EXPECT_STREQ(d.FormatFreeBytes(), r.text) << r.bytes;
    }
    DiskSpace d;
    d.path = "C:\\Work\\";
    // The free space differs between machines, so the test asks for a positive value and then
    // checks the adjustment against what was measured.
    d.MeasureFreeBytes();
    EXPECT_GT(d.freeBytes, 0u);
    ULONGLONG measured = d.freeBytes;
    d.AdjustFreeBytes(-1000);
    EXPECT_EQ(d.freeBytes, measured - 1000);
}

}  // namespace
