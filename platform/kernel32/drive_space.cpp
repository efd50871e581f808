// Free-space limits of the machine's drives, set by tests to fill a drive.
#include "zel/drive_space.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "zel/machine.h"

namespace zel::files {
namespace {

// Holds a byte count per drive in a map owned by the machine, with one mutex around each read and
// change. A drive without an entry is unlimited, and taking space lowers an entry, so later takers
// share what is left.
struct DriveSpace {
    std::mutex mutex;
    std::map<char, ULONGLONG> left;
};

DriveSpace& Space() {
    return machine().Component<DriveSpace>();
}

char Upper(char drive) {
    return (drive >= 'a' && drive <= 'z') ? char(drive - 32) : drive;
}

}  // namespace

void SetDriveFreeSpace(char drive, ULONGLONG freeBytes) {
    std::lock_guard<std::mutex> lock(Space().mutex);
    Space().left[Upper(drive)] = freeBytes;
}

void ClearDriveFreeSpace(char drive) {
    std::lock_guard<std::mutex> lock(Space().mutex);
    Space().left.erase(Upper(drive));
}

std::optional<ULONGLONG> DriveFreeSpace(char drive) {
    std::lock_guard<std::mutex> lock(Space().mutex);
    auto it = Space().left.find(Upper(drive));
    if (it == Space().left.end()) return std::nullopt;
    return it->second;
}

ULONGLONG TakeDriveSpace(char drive, ULONGLONG wanted) {
    std::lock_guard<std::mutex> lock(Space().mutex);
    auto it = Space().left.find(Upper(drive));
    if (it == Space().left.end()) return wanted;
    // A grant may be partial: with 100 left and 150 wanted, 100 is granted and 0 stays. The entry
    // remains, so the next call gets 0 rather than no limit.
    ULONGLONG granted = std::min(wanted, it->second);
    it->second -= granted;
    return granted;
}

}  // namespace zel::files
