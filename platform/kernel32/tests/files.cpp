/*
 * Runs the Windows file calls on drive C: and checks them from two sides: by result and last
 * error, and by what the host's file system then holds, reached through Host, Put and Slurp.
 * Tables of cases cover sharing, deletion and creation, while the longer tests follow a file
 * through a chain of calls in which each step builds on the contents, position or attributes left
 * by earlier ones. Several steps create names that must not exist yet, so the tests need a drive
 * without leftovers from an earlier run.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>

#include "drive_c.h"
#include "zel/machine.h"

namespace {

using drive_c::Host;
using drive_c::Put;
using drive_c::Slurp;

// Returns the handle unchecked and leaves the last error as CreateFileA set it, since callers test
// for both success and failure. The caller closes the handle.
HANDLE Open(const char* name, DWORD access, DWORD share, DWORD disposition, DWORD flags = 0) {
    return CreateFileA(name, access, share, nullptr, disposition, flags, nullptr);
}

constexpr DWORD R = GENERIC_READ, W = GENERIC_WRITE;
// These say what other opens of the same file may do; a share value of 0 permits them no reading,
// writing or deleting.
constexpr DWORD SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE, SD = FILE_SHARE_DELETE;

TEST(Files, ShareModeConflicts) {
    // The check goes both ways: the access of each open must be covered by the share mode of the
    // other. With W, SR and then R, SR the first allows the second's reading, but the second does
    // not allow the writing the first already holds, so it fails.
    struct Case {
        DWORD access1, share1, access2, share2;
        bool ok;
    } cases[] = {
        {R, SR, R, SR, true},
        {R, SR, W, SR | SW, false},  // new write, existing does not share write
        {R, SR | SW, W, SR | SW, true},
        {W, SR, R, SR, false},  // existing writer, new open refuses to share write
        {W, SR | SW, R, SR | SW, true},
        {R, 0, R, SR | SW, false},  // existing shares nothing
        {0, 0, R, 0, true},         // attribute-only opens take part in nothing
        {R, SR | SW, 0, 0, true},
        {R, SR | SW, DELETE, SR | SW | SD, false},
        {R, SR | SW | SD, DELETE, SR | SW | SD, true},
        {DELETE, SR | SW | SD, R, SR | SW, false},  // existing delete, new does not share delete
    };
    // All cases share this one file, so each must close its handles before the next one starts.
    Put("share.bin", "x");
    for (const auto& c : cases) {
        HANDLE first = Open("C:\\share.bin", c.access1, c.share1, OPEN_EXISTING);
        ASSERT_NE(first, INVALID_HANDLE_VALUE);
        SetLastError(0);
        // The other spelling must lead to the same file, or no conflict would be noticed.
        HANDLE second = Open("C:\\SHARE.BIN", c.access2, c.share2, OPEN_EXISTING);
        EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.ok)
            << c.access1 << "/" << c.share1 << " then " << c.access2 << "/" << c.share2;
        if (second == INVALID_HANDLE_VALUE)
            EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
        else
            CloseHandle(second);
        // Left open, this handle would bring its access and share mode into the next case.
        CloseHandle(first);
    }
    // Closing the last handle releases the share entry.
    HANDLE exclusive = Open("C:\\share.bin", R | W, 0, OPEN_EXISTING);
    ASSERT_NE(exclusive, INVALID_HANDLE_VALUE);
    CloseHandle(exclusive);
}

TEST(Files, DeleteRefusedWhileAHandleDeniesDelete) {
    Put("busy.txt", "data");
    HANDLE h = Open("C:\\busy.txt", R, SR | SW, OPEN_EXISTING);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // Case and slashes differ from the name used to open: the refusal concerns the file, not the
    // spelling of its path.
    EXPECT_FALSE(DeleteFileA("c:/Busy.TXT"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    EXPECT_TRUE(std::filesystem::exists(Host("busy.txt")));
    CloseHandle(h);
    EXPECT_TRUE(DeleteFileA("C:\\busy.txt"));
    EXPECT_FALSE(std::filesystem::exists(Host("busy.txt")));

    // A handle that shares delete does not stand in the way.
    Put("shared.txt", "data");
    h = Open("C:\\shared.txt", R, SR | SW | SD, OPEN_EXISTING);
    EXPECT_TRUE(DeleteFileA("C:\\shared.txt"));
    CloseHandle(h);
}

TEST(Files, DeleteErrors) {
    Put("dir/ro.txt", "x");
    ASSERT_TRUE(SetFileAttributesA("C:\\dir\\ro.txt", FILE_ATTRIBUTE_READONLY));
    // A missing last part of the path is reported as file not found, a missing folder before it as
    // path not found. A read-only file and a folder are both there but refused with access denied.
    struct Case {
        const char* name;
        DWORD error;
    } cases[] = {
        {"C:\\missing.txt", ERROR_FILE_NOT_FOUND},
        {"C:\\nofolder\\x.txt", ERROR_PATH_NOT_FOUND},
        {"C:\\dir\\ro.txt", ERROR_ACCESS_DENIED},
        {"C:\\dir", ERROR_ACCESS_DENIED},
    };
    for (const auto& c : cases) {
        // Clearing the error first makes sure that the value checked comes from this call.
        SetLastError(0);
        EXPECT_FALSE(DeleteFileA(c.name)) << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name;
    }
}

TEST(Files, CreateDispositions) {
    struct Case {
        bool exists;
        DWORD disposition;
        bool ok;
        DWORD error;
        // An empty string means that the file exists with no contents, which is different from
        // null.
        const char* after;  // file contents afterwards, null: no file
    } cases[] = {
        {true, CREATE_NEW, false, ERROR_FILE_EXISTS, "hello"},
        {false, CREATE_NEW, true, 0, ""},
        {true, CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, ""},
        {false, CREATE_ALWAYS, true, 0, ""},
        {true, OPEN_EXISTING, true, 0, "hello"},
        {false, OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
        {true, OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, "hello"},
        {false, OPEN_ALWAYS, true, 0, ""},
        {true, TRUNCATE_EXISTING, true, 0, ""},
        {false, TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
    };
    for (const auto& c : cases) {
        // Each case builds its own starting point, so the file left by the case before has to go
        // first.
        std::filesystem::remove(Host("d.txt"));
        if (c.exists) Put("d.txt", "hello");
        // Some successful opens must set the last error to 0. Starting from a value that is not 0
        // shows whether the call really wrote it.
        SetLastError(12345);
        // Write access is included because TRUNCATE_EXISTING requires it.
        HANDLE h = Open("C:\\d.txt", R | W, 0, c.disposition);
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.ok) << c.disposition << " " << c.exists;
        EXPECT_EQ(GetLastError(), c.error) << c.disposition << " " << c.exists;
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        // This holds for failed calls too: CREATE_NEW on an existing file must leave "hello" in
        // place, and a failed OPEN_EXISTING must not create anything.
        EXPECT_EQ(std::filesystem::exists(Host("d.txt")), c.after != nullptr);
        if (c.after) {
            EXPECT_EQ(Slurp("d.txt"), c.after) << c.disposition << " " << c.exists;
        }
    }
}

TEST(Files, CreateErrors) {
    Put("ro.txt", "x");
    // The read-only state is set through the host's permission bits here, not by a Windows call,
    // and must still be honoured.
    chmod(Host("ro.txt").c_str(), 0444);
    std::filesystem::create_directories(Host("folder"));
    // CREATE_ALWAYS on the read-only file fails even with read access alone, as it would empty the
    // file. The folder is refused because Open passes no flags here, and Windows opens folders
    // only with FILE_FLAG_BACKUP_SEMANTICS.
    struct Case {
        const char* name;
        DWORD access, disposition;
        DWORD error;
    } cases[] = {
        {"C:\\nofolder\\x.txt", R, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
        {"C:\\nofolder\\x.txt", W, CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
        {"C:\\ro.txt", W, OPEN_EXISTING, ERROR_ACCESS_DENIED},
        {"C:\\ro.txt", R, CREATE_ALWAYS, ERROR_ACCESS_DENIED},
        {"C:\\folder", R, OPEN_EXISTING, ERROR_ACCESS_DENIED},
        {"C:\\a*.txt", R, OPEN_EXISTING, ERROR_INVALID_NAME},
        {"\\\\.\\NoSuchDevice", R | W, OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
        {"", R, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
        {"C:\\x.txt", R, 0, ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        SetLastError(0);
        EXPECT_EQ(Open(c.name, c.access, 0, c.disposition), INVALID_HANDLE_VALUE) << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name;
    }
    // A read-only file still opens for reading.
    HANDLE h = Open("C:\\ro.txt", R, SR, OPEN_EXISTING);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
}

TEST(Files, ReadWriteSeekThroughMixedCasePaths) {
    ASSERT_TRUE(CreateDirectoryA("C:\\Data", nullptr));
    // Must find the existing "Data" instead of making a second folder beside it; the host path
    // "Data/Sub/Wave.BIN" is read further down.
    ASSERT_TRUE(CreateDirectoryA("c:/DATA/Sub", nullptr));
    HANDLE h = Open("C:\\Data\\Sub\\Wave.BIN", W, 0, CREATE_NEW);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD done = 0;
    ASSERT_TRUE(WriteFile(h, "0123456789", 10, &done, nullptr));
    EXPECT_EQ(done, 10u);
    char byte;
    // The handle was opened for writing only, so reading is denied though the file has data.
    EXPECT_FALSE(ReadFile(h, &byte, 1, &done, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    CloseHandle(h);
    EXPECT_EQ(Slurp("Data/Sub/Wave.BIN"), "0123456789");

    h = Open("c:/data\\SUB/wave.bin", R | W, 0, OPEN_EXISTING);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetFileType(h), DWORD(FILE_TYPE_DISK));
    DWORD high = 7;
    EXPECT_EQ(GetFileSize(h, &high), 10u);
    EXPECT_EQ(high, 0u);
    // Four bytes before the end of 10 is position 6, so the read that follows gets 4 bytes
    // although it asks for 16.
    EXPECT_EQ(SetFilePointer(h, -4, nullptr, FILE_END), 6u);
    char buffer[16] = {};
    ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &done, nullptr));
    EXPECT_EQ(std::string(buffer, done), "6789");
    // At the end: success with nothing read.
    EXPECT_TRUE(ReadFile(h, buffer, sizeof buffer, &done, nullptr));
    EXPECT_EQ(done, 0u);

    // A target before the start of the file is refused, and the position stays at 10, where the
    // reads left it.
    EXPECT_EQ(SetFilePointer(h, -1, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NEGATIVE_SEEK));
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 10u);  // unchanged

    // With an offset: reads and writes there.
    OVERLAPPED ov = {};
    // Writing "AB" at 2 turns 0123456789 into 01AB456789, so four bytes from offset 1 are "1AB4".
    ov.Offset = 2;
    ASSERT_TRUE(WriteFile(h, "AB", 2, &done, &ov));
    ov.Offset = 1;
    ASSERT_TRUE(ReadFile(h, buffer, 4, &done, &ov));
    EXPECT_EQ(std::string(buffer, done), "1AB4");
    ov.Offset = 10;
    // At the end of the file a read with an OVERLAPPED record fails, whereas the plain read above
    // succeeded with 0 bytes.
    EXPECT_FALSE(ReadFile(h, buffer, 4, &done, &ov));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_HANDLE_EOF));

    // A position beyond 4 GB takes the high part.
    LONG hi = 1;
    // The high part goes in and comes out through the same variable: 1 and 5 together mean 4 GB +
    // 5. Seeking there does not change the file's size.
    EXPECT_EQ(SetFilePointer(h, 5, &hi, FILE_BEGIN), 5u);
    EXPECT_EQ(hi, 1);
    LARGE_INTEGER to{}, now{};
    // SetEndOfFile cuts at the current position, so the position must first come back from beyond
    // 4 GB. At 4 the file keeps "01AB".
    to.QuadPart = 4;
    ASSERT_TRUE(SetFilePointerEx(h, to, &now, FILE_BEGIN));
    EXPECT_EQ(now.QuadPart, 4);
    ASSERT_TRUE(SetEndOfFile(h));
    LARGE_INTEGER size{};
    ASSERT_TRUE(GetFileSizeEx(h, &size));
    EXPECT_EQ(size.QuadPart, 4);
    EXPECT_TRUE(FlushFileBuffers(h));
    CloseHandle(h);
    EXPECT_EQ(Slurp("Data/Sub/Wave.BIN"), "01AB");

    // The variable still holds the old value, but once closed it no longer names a file.
    EXPECT_FALSE(ReadFile(h, buffer, 1, &done, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST(Files, TimesAndInformation) {
    Put("t.bin", "abc");
    HANDLE h = Open("C:\\t.bin", R | W, 0, OPEN_EXISTING);
    // A FILETIME counts units of 100 nanoseconds in two 32-bit halves. This value is not a whole
    // number of seconds, so rounding on the way to the host and back would show.
    FILETIME when{0x12345670, 0x01D00000}, got{};
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &when));
    ASSERT_TRUE(GetFileTime(h, nullptr, nullptr, &got));
    EXPECT_EQ(got.dwLowDateTime, when.dwLowDateTime);
    EXPECT_EQ(got.dwHighDateTime, when.dwHighDateTime);
    BY_HANDLE_FILE_INFORMATION info{};
    ASSERT_TRUE(GetFileInformationByHandle(h, &info));
    EXPECT_EQ(info.nFileSizeLow, 3u);
    EXPECT_EQ(info.dwFileAttributes, DWORD(FILE_ATTRIBUTE_ARCHIVE));
    CloseHandle(h);
    h = Open("C:\\t.bin", R, SR, OPEN_EXISTING);
    // Changing times needs write access to attributes, which a handle opened with GENERIC_READ
    // lacks.
    EXPECT_FALSE(SetFileTime(h, nullptr, nullptr, &when));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    CloseHandle(h);
}

TEST(Files, DeleteOnClose) {
    // The TEMP folder must already exist, as CREATE_NEW makes only the file.
    HANDLE h = Open("C:\\TEMP\\scratch.tmp", R | W, 0, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(std::filesystem::exists(Host("TEMP/scratch.tmp")));
    HANDLE copy = nullptr;
    // The duplicate refers to the same open file, so deletion has to wait for the last of the two
    // handles rather than the first close.
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &copy, 0, FALSE,
                                DUPLICATE_SAME_ACCESS));
    CloseHandle(h);
    EXPECT_TRUE(std::filesystem::exists(Host("TEMP/scratch.tmp")));  // still one handle
    CloseHandle(copy);
    EXPECT_FALSE(std::filesystem::exists(Host("TEMP/scratch.tmp")));
}

TEST(Files, CopyAndMove) {
    Put("src.txt", "payload");
    ASSERT_TRUE(SetFileAttributesA("C:\\src.txt", FILE_ATTRIBUTE_READONLY));
    // The last argument TRUE means that an existing target makes the copy fail; the same call
    // fails below once the copy exists.
    ASSERT_TRUE(CopyFileA("C:\\SRC.TXT", "C:\\copy.txt", TRUE));
    EXPECT_EQ(Slurp("copy.txt"), "payload");
    // The copy takes over the read-only attribute, which is what later makes overwriting it fail
    // even with FALSE.
    EXPECT_EQ(GetFileAttributesA("C:\\copy.txt"),
              DWORD(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_FALSE(CopyFileA("C:\\src.txt", "C:\\copy.txt", TRUE));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));
    EXPECT_FALSE(CopyFileA("C:\\src.txt", "C:\\copy.txt", FALSE));  // target is read-only
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(CopyFileA("C:\\none.txt", "C:\\x.txt", FALSE));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));

    Put("a.txt", "A");
    Put("b.txt", "B");
    EXPECT_FALSE(MoveFileA("C:\\a.txt", "C:\\b.txt"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    ASSERT_TRUE(MoveFileExA("C:\\a.txt", "C:\\b.txt", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(Slurp("b.txt"), "A");
    EXPECT_FALSE(std::filesystem::exists(Host("a.txt")));
    // Only the case changes.
    ASSERT_TRUE(MoveFileA("C:\\b.txt", "C:\\B.TXT"));
    // Both spellings are checked on the host, so this needs a host file system that tells upper
    // from lower case.
    EXPECT_TRUE(std::filesystem::exists(Host("B.TXT")));
    EXPECT_FALSE(std::filesystem::exists(Host("b.txt")));

    Put("olddir/inner.txt", "i");
    ASSERT_TRUE(MoveFileA("C:\\OldDir", "C:\\NewDir"));
    EXPECT_EQ(Slurp("NewDir/inner.txt"), "i");

    // Moving needs delete access to the file, and this handle does not share it.
    HANDLE h = Open("C:\\NewDir\\inner.txt", R, SR, OPEN_EXISTING);
    EXPECT_FALSE(MoveFileA("C:\\NewDir\\inner.txt", "C:\\moved.txt"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    CloseHandle(h);
}

TEST(Files, FoldersAndAttributes) {
    EXPECT_TRUE(CreateDirectoryA("C:\\Stuff", nullptr));
    // Differs only in case from the folder just made, so it counts as the same name.
    EXPECT_FALSE(CreateDirectoryA("c:\\stuff", nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    EXPECT_FALSE(CreateDirectoryA("C:\\none\\deeper", nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
    Put("Stuff/f.txt", "x");
    EXPECT_FALSE(RemoveDirectoryA("C:\\Stuff"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DIR_NOT_EMPTY));
    EXPECT_FALSE(RemoveDirectoryA("C:\\Stuff\\f.txt"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DIRECTORY));

    EXPECT_EQ(GetFileAttributesA("C:\\Stuff"), DWORD(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(GetFileAttributesW(u"c:\\STUFF\\F.TXT"), DWORD(FILE_ATTRIBUTE_ARCHIVE));
    ASSERT_TRUE(SetFileAttributesA("C:\\Stuff\\f.txt", FILE_ATTRIBUTE_READONLY));
    struct stat st {};
    stat(Host("Stuff/f.txt").c_str(), &st);
    // The bits 0222 are write permission for owner, group and others; read-only must clear them
    // all on the host.
    EXPECT_EQ(st.st_mode & 0222, 0u);
    EXPECT_EQ(GetFileAttributesA("C:\\Stuff\\f.txt"),
              DWORD(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
    // Takes the read-only attribute away again, without which the DeleteFileA at the end of this
    // test would be refused.
    ASSERT_TRUE(SetFileAttributesA("C:\\Stuff\\f.txt", FILE_ATTRIBUTE_NORMAL));
    stat(Host("Stuff/f.txt").c_str(), &st);
    EXPECT_NE(st.st_mode & S_IWUSR, 0u);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(GetFileAttributesExA("C:\\Stuff\\f.txt", GetFileExInfoStandard, &data));
    EXPECT_EQ(data.nFileSizeLow, 1u);

    EXPECT_EQ(GetFileAttributesA("C:\\Stuff\\none"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(GetFileAttributesA("C:\\none\\none"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));

    // The order matters: the folder can be removed only once its file is gone.
    EXPECT_TRUE(DeleteFileA("C:\\Stuff\\f.txt"));
    EXPECT_TRUE(RemoveDirectoryA("C:\\STUFF"));
    // The folder no longer exists but its parent does, hence file not found instead of path not
    // found.
    EXPECT_FALSE(RemoveDirectoryA("C:\\Stuff"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

}  // namespace
