// Processes of the machine. Each process that starts a machine registers itself under
// <root>/proc/<pid>, with its host start time so that a reused pid is not mistaken for it,
// and appends its exit code there when it exits. A process handle names a ProcessObject.
#pragma once
#include <windows.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "zel/object.h"

namespace zel::process {

class ZEL_API ProcessObject : public KObject {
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

    ~ProcessObject() override;

  private:
    DWORD pid_;
    unsigned long long startTime_;
    std::string recordPath_;
    std::mutex mutex_;
    std::optional<DWORD> exitCode_;  // known once the process has ended
    std::once_flag pidfdOnce_;
    int pidfd_ = -1;
};

// The object for this process (what the GetCurrentProcess pseudo handle names).
ZEL_API std::shared_ptr<ProcessObject> Current();

}  // namespace zel::process
