// The service control manager's machine-wide state (see zel/service.h).
#include <zel/machine.h>
#include <zel/text.h>

#include "zel/service.h"

namespace zel::svc {

// Folding the name to upper case makes spellings that differ only in case share one entry. A
// missing entry is created, even by a query, and the caller must already hold mutex_.
Database::Entry& Database::At(std::string_view service) {
    return entries_[text::FoldUpperUtf8(service)];
}

void Database::AddHandle(std::string_view service) {
    std::lock_guard<std::mutex> lock(mutex_);
    At(service).handles++;
}

int Database::RemoveHandle(std::string_view service) {
    std::lock_guard<std::mutex> lock(mutex_);
    Entry& e = At(service);
    // Stops at zero, so an unmatched removal leaves the count alone.
    if (e.handles > 0) e.handles--;
    return e.handles;
}

int Database::Handles(std::string_view service) {
    std::lock_guard<std::mutex> lock(mutex_);
    return At(service).handles;
}

bool Database::MarkedForDelete(std::string_view service) {
    std::lock_guard<std::mutex> lock(mutex_);
    return At(service).marked;
}

// True only for the call that sets the mark; repeats get false until Forget drops the entry.
bool Database::MarkForDelete(std::string_view service) {
    std::lock_guard<std::mutex> lock(mutex_);
    Entry& e = At(service);
    if (e.marked) return false;
    e.marked = true;
    return true;
}

void Database::Forget(std::string_view service) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.erase(text::FoldUpperUtf8(service));
}

// Returns 0 when already held. The owner must be nonzero, because zero in lockOwner_ means
// unlocked.
uintptr_t Database::Lock(uintptr_t owner) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (lockOwner_) return 0;
    lockOwner_ = owner;
    // With nextToken_ at 8, both become 12, so an earlier holder's token no longer matches in
    // Unlock.
    lockToken_ = nextToken_ += 4;
    return lockToken_;
}

bool Database::Unlock(uintptr_t token) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!lockOwner_ || token != lockToken_) return false;
    lockOwner_ = lockToken_ = 0;
    return true;
}

uintptr_t Database::LockOwner() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lockOwner_;
}

// Needs no token, and leaves another owner's lock in place.
void Database::ReleaseOwnedBy(uintptr_t owner) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (lockOwner_ == owner) lockOwner_ = lockToken_ = 0;
}

Database& Services() {
    return machine().Component<Database>();
}

}  // namespace zel::svc
