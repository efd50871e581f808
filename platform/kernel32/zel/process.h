// Processes of the machine. Each process that starts a machine registers itself under
// <root>/proc/<pid>, with its host start time so that a reused pid is not mistaken for it,
// and appends its exit code there when it exits. A process handle names a ProcessObject.
#pragma once
#include <windows.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <atomic>

#include "zel/sync.h"

namespace zel::process {

// A process handle is waitable: it is signalled when the process ends. A watcher thread
// follows the processes that handles name and wakes their waiters. Other processes run in
// real time, so under the virtual clock a wait on one should have no time-out.
class ZEL_API ProcessObject : public sync::Waitable {
  public:
    // `slot` is the process's slot in the machine's process table when known (else -1).
    ProcessObject(DWORD pid, unsigned long long startTime, std::string recordPath, int slot = -1);
    const char* TypeName() const override { return "Process"; }

    DWORD Id() const { return pid_; }
    int Slot() const { return slot_; }
    // Started by this process: its end is reaped here.
    bool IsChild() const { return child_; }
    // `ticket` names the slot reservation made for it, given back if it never takes it.
    void SetChild(uint64_t ticket) {
        child_ = true;
        ticket_ = ticket;
    }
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
    // Ends the process with `code` (TerminateProcess of another process): records the code,
    // kills it and waits until it is gone. False when it had already ended.
    bool Terminate(DWORD code);

    ~ProcessObject() override;

  private:
    DWORD pid_;
    unsigned long long startTime_;
    std::string recordPath_;
    int slot_ = -1;
    bool child_ = false;
    uint64_t ticket_ = 0;
    std::mutex mutex_;
    std::optional<DWORD> exitCode_;  // known once the process has ended
    std::optional<DWORD> terminateCode_;  // given by TerminateProcess
    std::once_flag pidfdOnce_;
    std::once_flag finishOnce_;
    int pidfd_ = -1;
    std::atomic<bool> ended_{false};
};

// Follows a process until it ends, then marks its object ended.
ZEL_API void Watch(const std::shared_ptr<ProcessObject>& process);

// The object for this process (what the GetCurrentProcess pseudo handle names).
ZEL_API std::shared_ptr<ProcessObject> Current();

// The object of a process that this process has just started (host pid, its table slot
// and the ticket of that slot's reservation).
std::shared_ptr<ProcessObject> StartedChild(DWORD pid, int slot, uint64_t ticket);

// The thread handle of a started program's main thread: signalled when the program ends.
class MainThreadObject : public sync::Waitable {
  public:
    explicit MainThreadObject(std::shared_ptr<ProcessObject> process) : process_(std::move(process)) {}
    const char* TypeName() const override { return "Thread"; }
    bool IsSignaled(uint32_t tid) const override { return process_->IsSignaled(tid); }
    const std::shared_ptr<ProcessObject>& Process() const { return process_; }

  private:
    std::shared_ptr<ProcessObject> process_;
};

// The id of a started program's main thread.
DWORD MainThreadId(DWORD pid);

// WaitForInputIdle: 0 once the process waits for input (at once for a program without the
// window system), WAIT_TIMEOUT, or WAIT_FAILED with the last error set.
ZEL_API DWORD WaitInputIdle(HANDLE process, DWORD milliseconds);

// A Windows command line split into arguments by the C run-time's rules (blanks separate,
// quotes group, backslashes escape quotes), and the program name it starts with (to its
// closing quote, or its first blank).
ZEL_API std::vector<std::string> SplitCommandLine(const std::string& line);
ZEL_API std::string ProgramOfCommandLine(const std::string& line);

// For tests that end a program at a chosen moment: when the host environment variable
// ZEL_HOLD_AT names `point`, the calling thread sets the named event "Zel.Hold.<point>" (when
// it exists) and then waits forever, so that the test can end the program there. Otherwise
// it returns at once.
ZEL_API void HoldPoint(const char* point);

// The show command a started program's WinMain receives: the starter's wShowWindow when it
// set STARTF_USESHOWWINDOW, else SW_SHOWDEFAULT.
ZEL_API WORD StartupShowCommand();

}  // namespace zel::process
