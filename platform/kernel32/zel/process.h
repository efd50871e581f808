// Processes of the machine. Each process that starts a machine registers itself under
// <root>/proc/<pid>, with its host start time so that a reused pid is not mistaken for it,
// and appends its exit code there when it exits. A process handle names a ProcessObject.
#pragma once
#include <windows.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <atomic>

#include "zel/sync.h"

namespace zel::process {

// A process handle is waitable: it is signalled when the process ends. A watcher thread
// follows the processes that handles name and wakes their waiters. Other processes run in
// real time, so under the virtual clock a wait on one should have no time-out.
class ZEL_API ProcessObject : public sync::Waitable {
  public:
    ProcessObject(DWORD pid, unsigned long long startTime, std::string recordPath);
    const char* TypeName() const override { return "Process"; }

    DWORD Id() const { return pid_; }
    // False once the process has ended; a wait on a process handle is satisfied then.
    bool IsAlive();
    // STILL_ACTIVE while the process lives, then its exit code (0 when it left none).
    DWORD ExitCode();
    // A descriptor that becomes readable when the process ends (Linux pidfd), for a wait
    // that sleeps in poll instead of asking IsAlive; -1 when there is none. Owned by the
    // object.
    int ExitDescriptor();
    // Dispatcher lock held: true once the process is known to have ended.
    bool IsSignaled(uint32_t) const override { return ended_.load(); }
    // Records that the process has ended and wakes its waiters.
    void MarkEnded();

    ~ProcessObject() override;

  private:
    DWORD pid_;
    unsigned long long startTime_;
    std::string recordPath_;
    std::mutex mutex_;
    std::optional<DWORD> exitCode_;  // known once the process has ended
    std::once_flag pidfdOnce_;
    int pidfd_ = -1;
    std::atomic<bool> ended_{false};
};

// Follows a process until it ends, then marks its object ended.
ZEL_API void Watch(const std::shared_ptr<ProcessObject>& process);

// The object for this process (what the GetCurrentProcess pseudo handle names).
ZEL_API std::shared_ptr<ProcessObject> Current();

}  // namespace zel::process
