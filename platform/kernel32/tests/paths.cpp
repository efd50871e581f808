/*
 * Checks the calls that resolve, shorten, create and split path names against the machine's drive
 * C, which is a folder on the host. Tests put files there with Touch or std::filesystem and then
 * reach them through Windows names, which also covers the matching of case and separators. Where a
 * path is returned, the length leaves out the terminator on success, while a buffer that is too
 * small gets the size with it.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <fstream>
#include <string>

#include "zel/machine.h"

namespace {

// Pass the path without a leading slash, as operator/ would otherwise drop the drive's folder.
void Touch(const std::string& relative) {
    auto path = zel::machine().DriveC() / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

TEST(PathNames, FullPathName) {
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\WINDOWS"));
    char buffer[MAX_PATH];
    char* file = nullptr;
    // "system32\.." cancels out, which leaves 18 characters, and `file` points into `buffer` at
    // the last name.
    DWORD n = GetFullPathNameA("system32\\..\\Win.ini", MAX_PATH, buffer, &file);
    EXPECT_EQ(std::string(buffer), "C:\\WINDOWS\\Win.ini");
    EXPECT_EQ(n, std::strlen(buffer));
    EXPECT_STREQ(file, "Win.ini");
    // A folder name that ends in a separator has no file part.
    n = GetFullPathNameA("c:/temp/", MAX_PATH, buffer, &file);
    EXPECT_EQ(std::string(buffer), "C:\\temp\\");
    // The earlier call set `file`, so null proves that this one cleared it.
    EXPECT_EQ(file, nullptr);
    // Too small: the size needed, terminator included.
    EXPECT_EQ(GetFullPathNameA("Win.ini", 5, buffer, &file), 19u);
    char16_t wide[MAX_PATH];
    EXPECT_EQ(GetFullPathNameW(u"a.b", MAX_PATH, wide, nullptr), 14u);
    EXPECT_EQ(std::u16string(wide), u"C:\\WINDOWS\\a.b");
}

TEST(PathNames, CurrentDirectory) {
    std::filesystem::create_directories(zel::machine().DriveC() / "Work");
    Touch("Work/file.txt");
    // The caller's spelling is kept: the folder on disk is Work, yet the directory reads back as
    // C:\work, with the drive letter raised.
    ASSERT_TRUE(SetCurrentDirectoryA("c:/work"));
    char buffer[MAX_PATH];
    EXPECT_EQ(GetCurrentDirectoryA(MAX_PATH, buffer), 7u);
    EXPECT_STREQ(buffer, "C:\\work");
    EXPECT_EQ(GetCurrentDirectoryA(3, buffer), 8u);
    EXPECT_EQ(GetFileAttributesA("FILE.TXT"), DWORD(FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_FALSE(SetCurrentDirectoryA("C:\\nowhere"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    // Still found in C:\work, since the failed call before it left the current directory alone. A
    // file in place of a folder has its own error.
    EXPECT_FALSE(SetCurrentDirectoryA("file.txt"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DIRECTORY));
    // Being the current directory is what blocks the removal, and that error is the one reported
    // even though the folder also holds file.txt.
    EXPECT_FALSE(RemoveDirectoryA("C:\\Work"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
}

TEST(PathNames, ShortAndLongNames) {
    for (const char* name : {"Program Files/Zel Bank.zbf", "Program Data/x", "progr.txt",
                             "Programs Old/y", "README.TXT", "a+b;c.text"})
        Touch(name);
    std::filesystem::create_directories(zel::machine().DriveC() / "Program Files/Zel Tools");
    struct Case {
        const char* in;
        const char* out;  // null: ERROR_FILE_NOT_FOUND
    } cases[] = {
        {"C:\\README.TXT", "C:\\README.TXT"},
        {"c:\\readme.txt", "c:\\readme.txt"},  // an 8.3 name stays as written
        {"C:\\progr.txt", "C:\\progr.txt"},
        // The stem's long names in sorted order: Program Data, Program Files, Programs Old.
        {"C:\\Program Data", "C:\\PROGRA~1"},
        {"C:\\Program Files", "C:\\PROGRA~2"},
        {"C:\\programs old\\y", "C:\\PROGRA~3\\y"},
        {"C:/Program Files/Zel Bank.zbf", "C:/PROGRA~2/ZELBAN~1.ZBF"},
        {"C:\\Program Files\\Zel Tools", "C:\\PROGRA~2\\ZELTOO~1"},
        {"C:\\a+b;c.text", "C:\\A_B_C~1.TEX"},
        {"C:\\missing.txt", nullptr},
        {"C:\\Program Files\\missing", nullptr},
    };
    char buffer[MAX_PATH];
    for (const auto& c : cases) {
        SetLastError(0);
        DWORD n = GetShortPathNameA(c.in, buffer, MAX_PATH);
        if (c.out) {
            EXPECT_EQ(std::string(n ? buffer : ""), c.out) << c.in;
            EXPECT_EQ(n, std::strlen(c.out)) << c.in;
        } else {
            EXPECT_EQ(n, 0u) << c.in;
            EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND)) << c.in;
        }
    }
    EXPECT_EQ(GetShortPathNameA("C:\\Program Files", buffer, 4), 12u);
    // And back to the long form.
    EXPECT_EQ(GetLongPathNameA("C:\\PROGRA~2\\ZELBAN~1.ZBF", buffer, MAX_PATH), 29u);
    EXPECT_STREQ(buffer, "C:\\Program Files\\Zel Bank.zbf");
}

TEST(PathNames, TempFiles) {
    char path[MAX_PATH];
    EXPECT_EQ(GetTempPathA(MAX_PATH, path), 8u);
    EXPECT_STREQ(path, "C:\\TEMP\\");
    char name[MAX_PATH];
    EXPECT_EQ(GetTempFileNameA(path, "zelvanor", 0x1AB, name), 0x1ABu);
    EXPECT_STREQ(name, "C:\\TEMP\\zel1AB.TMP");
    EXPECT_EQ(GetFileAttributesA(name), INVALID_FILE_ATTRIBUTES);  // only the name

    // With 0 the call picks the number and creates the file, which keeps the next call from
    // getting the same name.
    UINT first = GetTempFileNameA("C:\\TEMP", "wav", 0, name);
    ASSERT_NE(first, 0u);
    EXPECT_EQ(GetFileAttributesA(name), DWORD(FILE_ATTRIBUTE_ARCHIVE));
    char second[MAX_PATH];
    UINT next = GetTempFileNameA("C:\\TEMP", "wav", 0, second);
    EXPECT_NE(next, first);
    EXPECT_STRNE(name, second);

    EXPECT_EQ(GetTempFileNameA("C:\\NoTemp", "x", 0, name), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DIRECTORY));
}

TEST(PathNames, Drives) {
    struct Case {
        const char* root;
        UINT type;
    } cases[] = {{"C:\\", DRIVE_FIXED},
                 {"c:", DRIVE_FIXED},
                 {"Z:\\", DRIVE_FIXED},
                 {"D:\\", DRIVE_NO_ROOT_DIR},
                 {"C:\\WINDOWS", DRIVE_NO_ROOT_DIR}};
    for (const auto& c : cases) EXPECT_EQ(GetDriveTypeA(c.root), c.type) << c.root;
    // Bit 0 stands for A, so C is bit 2 and Z is bit 25.
    EXPECT_EQ(GetLogicalDrives(), (1u << 2) | (1u << 25));

    DWORD spc = 0, bps = 0, freeClusters = 0, total = 0;
    ASSERT_TRUE(GetDiskFreeSpaceA("C:\\", &spc, &bps, &freeClusters, &total));
    EXPECT_EQ(bps, 512u);
    EXPECT_GT(total, 0u);
    EXPECT_LE(freeClusters, total);
    EXPECT_FALSE(GetDiskFreeSpaceA("Q:\\", &spc, &bps, &freeClusters, &total));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
    ULARGE_INTEGER available{}, bytes{}, freeBytes{};
    ASSERT_TRUE(GetDiskFreeSpaceExW(u"C:\\WINDOWS", &available, &bytes, &freeBytes));
    EXPECT_GT(bytes.QuadPart, 0u);
    EXPECT_LE(freeBytes.QuadPart, bytes.QuadPart);
}

TEST(PathNames, SplitAndMakePath) {
    // The extension starts at the last dot of the last name: name.tar.gz splits into name.tar and
    // .gz, and the dot in /dir.x/ doesn't count. The four parts joined give the input back,
    // separators unchanged.
    struct Case {
        const char* path;
        const char *drive, *dir, *fname, *ext;
    } cases[] = {
        {"C:\\WINDOWS\\system32\\zelcfg.dll", "C:", "\\WINDOWS\\system32\\", "zelcfg", ".dll"},
        {"c:/dir.x/file", "c:", "/dir.x/", "file", ""},
        {"name.tar.gz", "", "", "name.tar", ".gz"},
        {"\\folder\\", "", "\\folder\\", "", ""},
        {"D:", "D:", "", "", ""},
    };
    for (const auto& c : cases) {
        // _splitpath takes no sizes, so each buffer has its library maximum.
        char drive[_MAX_DRIVE], dir[_MAX_DIR], fname[_MAX_FNAME], ext[_MAX_EXT];
        _splitpath(c.path, drive, dir, fname, ext);
        EXPECT_STREQ(drive, c.drive) << c.path;
        EXPECT_STREQ(dir, c.dir) << c.path;
        EXPECT_STREQ(fname, c.fname) << c.path;
        EXPECT_STREQ(ext, c.ext) << c.path;
    }
    char path[_MAX_PATH];
    // The missing colon, separator and dot are added here; the second call brings its own
    // separator and dot and gets no second one.
    _makepath(path, "C", "\\WINDOWS", "win", "ini");
    EXPECT_STREQ(path, "C:\\WINDOWS\\win.ini");
    _makepath(path, nullptr, "dir/", "a", ".b");
    EXPECT_STREQ(path, "dir/a.b");
}

TEST(PathNames, OpenFileAndLegacyCalls) {
    Touch("WINDOWS/SYSTEM32/zel.drv");
    OFSTRUCT ofs{};
    // A bare name is looked for in the Windows and system folders too.
    EXPECT_NE(OpenFile("ZEL.DRV", &ofs, OF_EXIST), HFILE_ERROR);
    EXPECT_STREQ(ofs.szPathName, "C:\\WINDOWS\\SYSTEM32\\ZEL.DRV");
    EXPECT_EQ(OpenFile("C:\\none.drv", &ofs, OF_EXIST), HFILE_ERROR);
    EXPECT_EQ(ofs.nErrCode, ERROR_FILE_NOT_FOUND);

    HFILE f = _lcreat("C:\\TEMP\\legacy.bin", 0);
    ASSERT_NE(f, HFILE_ERROR);
    EXPECT_EQ(_lwrite(f, "abcdef", 6), 6u);
    EXPECT_EQ(_llseek(f, 2, FILE_BEGIN), 2);
    char buffer[8] = {};
    // Six bytes less the two skipped leave 4, so the read ends short of the 8 asked for; the
    // zeroed buffer terminates the string.
    EXPECT_EQ(_lread(f, buffer, 8), 4u);
    EXPECT_STREQ(buffer, "cdef");
    EXPECT_EQ(_lclose(f), 0);
    EXPECT_EQ(_lclose(f), HFILE_ERROR);

    f = OpenFile("C:\\TEMP\\legacy.bin", &ofs, OF_READ | OF_SHARE_EXCLUSIVE);
    ASSERT_NE(f, HFILE_ERROR);
    EXPECT_EQ(_lopen("C:\\TEMP\\legacy.bin", OF_READ), HFILE_ERROR);  // shared with none
    _lclose(f);
    // OF_DELETE returns 1 for success, not a handle, so there is nothing to close.
    EXPECT_EQ(OpenFile("C:\\TEMP\\legacy.bin", &ofs, OF_DELETE), 1);
    EXPECT_EQ(GetFileAttributesA("C:\\TEMP\\legacy.bin"), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
