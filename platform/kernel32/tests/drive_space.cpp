// A drive filled by a test: writes beyond the free space left fail with ERROR_DISK_FULL after
// writing what fits, and the free-space queries agree.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "zel/drive_space.h"

namespace {

TEST(DriveSpace, WritesBeyondTheFreeSpaceFailAsDiskFull) {
    zel::files::SetDriveFreeSpace('C', 1000);
    ULARGE_INTEGER available{}, total{}, free{};
    ASSERT_TRUE(GetDiskFreeSpaceExA("C:\\", &available, &total, &free));
    EXPECT_EQ(available.QuadPart, 1000u);
    EXPECT_EQ(free.QuadPart, 1000u);

    HANDLE h =
        CreateFileA("C:\\full.bin", GENERIC_WRITE | GENERIC_READ, 0, NULL, CREATE_ALWAYS, 0, NULL);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    std::string bytes(600, 'x');
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(h, bytes.data(), 600, &written, NULL));
    // Rewriting bytes the file already has takes no space.
    SetFilePointer(h, 0, NULL, FILE_BEGIN);
    EXPECT_TRUE(WriteFile(h, bytes.data(), 600, &written, NULL));
    EXPECT_FALSE(WriteFile(h, bytes.data(), 600, &written, NULL));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DISK_FULL));
    EXPECT_EQ(written, 400u);
    EXPECT_EQ(GetFileSize(h, NULL), 1000u);
    DWORD sectors = 0, sectorBytes = 0, freeClusters = 1, clusters = 0;
    ASSERT_TRUE(GetDiskFreeSpaceA("C:\\", &sectors, &sectorBytes, &freeClusters, &clusters));
    EXPECT_EQ(freeClusters, 0u);
    CloseHandle(h);

    zel::files::ClearDriveFreeSpace('C');
    h = CreateFileA("C:\\more.bin", GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    EXPECT_TRUE(WriteFile(h, bytes.data(), 600, &written, NULL));
    CloseHandle(h);
}

}  // namespace
