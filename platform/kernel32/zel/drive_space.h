// A drive's free space as tests set it. With a limit set for a drive, writes that grow files
// on it take from that many free bytes; a write that needs more writes what fits and fails
// with ERROR_DISK_FULL, and GetDiskFreeSpace(Ex) report what is left. Space is not given back
// when files shrink or are deleted. Without a limit the host's free space counts.
#pragma once
#include <windows.h>

#include <optional>

namespace zel::files {

ZEL_API void SetDriveFreeSpace(char drive, ULONGLONG freeBytes);
ZEL_API void ClearDriveFreeSpace(char drive);

// The bytes left on the drive when a limit is set.
std::optional<ULONGLONG> DriveFreeSpace(char drive);
// Takes up to `wanted` bytes from the drive's free space; answers how many were granted
// (all of them when no limit is set).
ULONGLONG TakeDriveSpace(char drive, ULONGLONG wanted);

}  // namespace zel::files
