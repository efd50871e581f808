// The service control manager's machine-wide state: which services are marked for deletion and
// by how many handles they are held open, and the database lock. Configuration lives in the
// registry (HKLM\SYSTEM\CurrentControlSet\Services) and whether a kernel-driver service runs is
// the kernel host's knowledge (its driver is loaded); this component keeps only what neither of
// them holds, behind the calls below, so that a shared machine process could serve it later.
//
// Boot: the machine starts its boot- and system-start kernel drivers the first time the kernel
// host is bound in a process (the first device open or service-manager call), see
// zel::devio::Kernel().
#pragma once
#include <windows.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace zel::svc {

class Database {
  public:
    // Service names are compared without case.
    void AddHandle(std::string_view service);
    // Returns the handles still open on the service.
    int RemoveHandle(std::string_view service);
    int Handles(std::string_view service);
    bool MarkedForDelete(std::string_view service);
    // False when it already was.
    bool MarkForDelete(std::string_view service);
    // Forgets the service once its key is gone.
    void Forget(std::string_view service);

    // The lock belongs to one manager handle; its token is the SC_LOCK value.
    // Returns 0 when the database is already locked.
    uintptr_t Lock(uintptr_t owner);
    bool Unlock(uintptr_t token);
    // The owner of the lock, or 0.
    uintptr_t LockOwner();
    // Drops the lock when its owner goes away.
    void ReleaseOwnedBy(uintptr_t owner);

  private:
    struct Entry {
        int handles = 0;
        bool marked = false;
    };
    Entry& At(std::string_view service);
    std::mutex mutex_;
    std::map<std::string, Entry> entries_;
    uintptr_t lockOwner_ = 0;
    uintptr_t lockToken_ = 0;
    uintptr_t nextToken_ = 0x5C000;
};

// The machine's service database.
ZEL_API Database& Services();

}  // namespace zel::svc
