#include "zel/process.h"

#include "device_remote.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>
#include <sstream>

#include "zel/machine.h"
#include "zel/text.h"
#include "zel/sched.h"
#include "zel/session.h"

namespace zel::process {
namespace {

std::filesystem::path ProcFolder(const Machine& m) {
    return m.Root() / "proc";
}

// The host's view of a pid: its start time in clock ticks since boot, and whether it has
// ended but not yet been reaped.
struct HostProcess {
    unsigned long long startTime = 0;
    bool zombie = false;
};

std::optional<HostProcess> ReadHost(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    size_t paren = stat.rfind(')');
    if (paren == std::string::npos) return std::nullopt;
    // After the command name: state (field 3) ... starttime (field 22).
    std::istringstream fields(stat.substr(paren + 2));
    std::string field;
    HostProcess host;
    for (int index = 3; index <= 22 && fields >> field; ++index) {
        if (index == 3) host.zombie = field == "Z" || field == "X";
        if (index == 22) host.startTime = std::stoull(field);
    }
    return host;
}

// The registration record: "start <ticks>" then, once ended, "exit <code>".
struct Record {
    unsigned long long startTime = 0;
    std::optional<DWORD> exitCode;
};

std::optional<Record> ReadRecord(const std::string& path) {
    std::ifstream file(path);
    if (!file) return std::nullopt;
    Record record;
    std::string word;
    bool started = false;
    while (file >> word) {
        if (word == "start" && file >> record.startTime) started = true;
        unsigned long code;
        if (word == "exit" && file >> code) record.exitCode = static_cast<DWORD>(code);
    }
    if (!started) return std::nullopt;
    return record;
}

std::string* g_ownRecord = nullptr;

// Adds the exit line to a record that has none yet (a process that did not write its own).
void AppendExit(const std::string& path, DWORD code) {
    auto record = ReadRecord(path);
    if (!record || record->exitCode) return;
    std::ofstream file(path, std::ios::app);
    file << "exit " << code << "\n";
}

// The code of a process that a signal ended, as Windows reports the matching exception.
DWORD CodeOfSignal(int signal) {
    switch (signal) {
        case SIGSEGV:
        case SIGBUS: return 0xC0000005;  // STATUS_ACCESS_VIOLATION
        case SIGILL: return 0xC000001D;  // STATUS_ILLEGAL_INSTRUCTION
        case SIGFPE: return 0xC0000094;  // STATUS_INTEGER_DIVIDE_BY_ZERO
        case SIGABRT: return 3;          // what abort() leaves
        default: return 1;
    }
}

// Runs at exit() with the exit status, which is the process's exit code.
void RecordExit(int status, void*) {
    if (!g_ownRecord) return;
    int fd = ::open(g_ownRecord->c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return;
    std::string line = "exit " + std::to_string(static_cast<DWORD>(status)) + "\n";
    (void)!::write(fd, line.data(), line.size());
    ::close(fd);
}

// Forgets records of processes that are gone from the host. A record is kept for a while
// after its process ends, so that a handle opened before still finds the exit code there.
void RemoveStaleRecords(const std::filesystem::path& folder) {
    using namespace std::chrono_literals;
    std::error_code ec;
    auto now = std::filesystem::file_time_type::clock::now();
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos ||
            name.size() > 9)
            continue;
        auto record = ReadRecord(entry.path().string());
        auto host = ReadHost(static_cast<pid_t>(std::stol(name)));
        bool gone = !host || !record || host->startTime != record->startTime;
        auto written = entry.last_write_time(ec);
        if (gone && !ec && now - written > 10min) std::filesystem::remove(entry.path(), ec);
    }
}

void Register(Machine& m) {
    std::error_code ec;
    std::filesystem::create_directories(ProcFolder(m), ec);
    RemoveStaleRecords(ProcFolder(m));
    auto host = ReadHost(getpid());
    std::string path = (ProcFolder(m) / std::to_string(getpid())).string();
    std::ofstream file(path, std::ios::trunc);
    file << "start " << (host ? host->startTime : 0) << "\n";
    file.close();
    g_ownRecord = new std::string(path);
    on_exit(RecordExit, nullptr);
}

[[maybe_unused]] const bool g_registered = (AddMachineStartHook(Register), true);

}  // namespace

ProcessObject::ProcessObject(DWORD pid, unsigned long long startTime, std::string recordPath,
                             int slot)
    : pid_(pid), startTime_(startTime), recordPath_(std::move(recordPath)), slot_(slot) {}

ProcessObject::~ProcessObject() {
    if (pidfd_ >= 0) ::close(pidfd_);
}

bool ProcessObject::IsAlive() {
    return ExitCode() == STILL_ACTIVE;
}

DWORD ProcessObject::ExitCode() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (exitCode_) return *exitCode_;
    if (pid_ == static_cast<DWORD>(getpid())) return STILL_ACTIVE;
    auto record = ReadRecord(recordPath_);
    if (record && record->startTime == startTime_ && record->exitCode) {
        exitCode_ = record->exitCode;
        return *exitCode_;
    }
    auto host = ReadHost(static_cast<pid_t>(pid_));
    if (host && host->startTime == startTime_ && !host->zombie) return STILL_ACTIVE;
    // Ended without leaving a code (killed, or _exit): a child of ours still tells its status.
    siginfo_t info{};
    int waited = host && host->zombie
                     ? waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT)
                     : -1;
    // A child of ours that the host shows ended may not be waitable for a moment yet.
    if (waited == 0 && info.si_pid == 0) return STILL_ACTIVE;
    if (waited == 0 && info.si_pid == static_cast<pid_t>(pid_)) {
        exitCode_ = info.si_code == CLD_EXITED ? static_cast<DWORD>(info.si_status)
                    : terminateCode_            ? *terminateCode_
                                                : CodeOfSignal(info.si_status);
    } else {
        exitCode_ = terminateCode_ ? *terminateCode_ : 0;
    }
    return *exitCode_;
}

int ProcessObject::ExitDescriptor() {
    std::call_once(pidfdOnce_, [this] {
        int fd = static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid_), 0));
        // The pid may have been reused between the start-time check and the open.
        if (fd >= 0 && !IsAlive()) {
            ::close(fd);
            fd = -1;
        }
        pidfd_ = fd < 0 ? -1 : fd;
    });
    return pidfd_;
}

void ProcessObject::MarkEnded() {
    // Other handles may be opened on it later: they read its code from the record. Then the
    // table forgets it (it may have died without leaving) and a child of ours is reaped.
    // Whoever comes second waits until the first has done this.
    std::call_once(finishOnce_, [this] {
        DWORD code = ExitCode();
        if (!recordPath_.empty() && code != STILL_ACTIVE) AppendExit(recordPath_, code);
        session::Vacate(static_cast<pid_t>(pid_));
        // A child that died before it took the slot reserved for it gives it back too.
        if (child_) {
            session::Unreserve(slot_, ticket_);
            waitpid(static_cast<pid_t>(pid_), nullptr, WNOHANG);
        }
    });
    sched::Lock lock(sched::DispatcherMutex());
    if (ended_.exchange(true)) return;
    sched::Wake(lock);
}

bool ProcessObject::Terminate(DWORD code) {
    if (!IsAlive()) return false;
    {
        // The code is the process's once it has died of the signal.
        std::lock_guard<std::mutex> lock(mutex_);
        terminateCode_ = code;
    }
    int fd = ExitDescriptor();  // opened while the process lives
    ::kill(static_cast<pid_t>(pid_), SIGKILL);
    // SIGKILL cannot be caught: the process is gone within moments. The wait is short real
    // work, so it holds the machine's clock: the dying process must not be woken by a timeout.
    if (fd >= 0) {
        pollfd p{fd, POLLIN, 0};
        while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
        }
    } else if (child_) {
        siginfo_t info{};
        waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT);
    }
    while (IsAlive()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    MarkEnded();
    session::Vacate(static_cast<pid_t>(pid_));
    return true;
}

namespace {

// One host thread sleeps in poll() on the pidfds of watched processes; a pipe tells it that
// the set changed. It never uses a platform wait, so it does not hold the virtual clock.
class Watcher {
  public:
    Watcher() {
        if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
        std::thread([this] { Run(); }).detach();
    }
    void Add(const std::shared_ptr<ProcessObject>& process) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            watched_.push_back(process);
            // A started child is followed to its end even when no handle names it any more,
            // so that it is reaped and its slot freed.
            if (process->IsChild()) children_.push_back(process);
        }
        char byte = 1;
        if (wake_[1] >= 0) (void)!write(wake_[1], &byte, 1);
    }

    // Marks the watched processes that have ended (another process of the machine kicked
    // this one: one may have left).
    void CheckAll() {
        std::vector<std::shared_ptr<ProcessObject>> live;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (auto& weak : watched_)
                if (auto process = weak.lock()) live.push_back(process);
        }
        for (auto& process : live)
            if (!process->IsSignaled(0) && !process->IsAlive()) process->MarkEnded();
        std::lock_guard<std::mutex> lock(mutex_);
        std::erase_if(children_, [](const auto& p) { return p->IsSignaled(0); });
    }

  private:
    void Run() {
        for (;;) {
            std::vector<std::shared_ptr<ProcessObject>> live;
            std::vector<pollfd> fds{{wake_[0], POLLIN, 0}};
            {
                std::lock_guard<std::mutex> lock(mutex_);
                for (auto it = watched_.begin(); it != watched_.end();) {
                    auto process = it->lock();
                    if (!process || process->IsSignaled(0)) {
                        it = watched_.erase(it);
                        continue;
                    }
                    live.push_back(process);
                    ++it;
                }
            }
            for (auto& process : live) fds.push_back({process->ExitDescriptor(), POLLIN, 0});
            // Without a pidfd a process is checked again every 100 ms.
            poll(fds.data(), fds.size(), 100);
            if (fds[0].revents & POLLIN) {
                char buffer[64];
                while (read(wake_[0], buffer, sizeof(buffer)) > 0) {
                }
            }
            for (auto& process : live)
                if (!process->IsAlive()) process->MarkEnded();
            std::lock_guard<std::mutex> lock(mutex_);
            std::erase_if(children_, [](const auto& p) { return p->IsSignaled(0); });
        }
    }

    int wake_[2];
    std::mutex mutex_;
    std::vector<std::weak_ptr<ProcessObject>> watched_;
    std::vector<std::shared_ptr<ProcessObject>> children_;
};

Watcher& TheWatcher() {
    static Watcher* watcher = [] {
        auto* w = new Watcher();
        session::AddKickHook([] { TheWatcher().CheckAll(); });
        return w;
    }();
    return *watcher;
}

}  // namespace

void Watch(const std::shared_ptr<ProcessObject>& process) {
    TheWatcher().Add(process);
}

std::shared_ptr<ProcessObject> StartedChild(DWORD pid, int slot, uint64_t ticket) {
    auto host = ReadHost(static_cast<pid_t>(pid));
    std::string path = (ProcFolder(machine()) / std::to_string(pid)).string();
    auto object = std::make_shared<ProcessObject>(pid, host ? host->startTime : 0, path, slot);
    object->SetChild(ticket);
    Watch(object);
    return object;
}

DWORD MainThreadId(DWORD pid) {
    return sched::MainThreadIdOf(pid);
}

namespace {

// A program with the window system maps user32; one without never waits for input.
bool UsesWindows(DWORD pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.size() >= 10 && text::EqualNoCase(line.substr(line.size() - 10), "user32.dll"))
            return true;
    return false;
}

}  // namespace

void HoldPoint(const char* point) {
    const char* wanted = std::getenv("ZEL_HOLD_AT");
    if (!point || !wanted || std::strcmp(wanted, point) != 0) return;
    std::string name = std::string("Zel.Hold.") + point;
    if (HANDLE held = OpenEventA(EVENT_MODIFY_STATE, FALSE, name.c_str())) {
        SetEvent(held);
        CloseHandle(held);
    }
    // Waiting without a time-out, the program lets the machine's clock go on.
    for (;;) Sleep(INFINITE);
}

DWORD WaitInputIdle(HANDLE handle, DWORD milliseconds) {
    std::shared_ptr<ProcessObject> object =
        handle == GetCurrentProcess() ? Current() : HandleTable::Get().LookupAs<ProcessObject>(handle);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    if (object == Current()) return 0;
    int slot = object->Slot() >= 0 ? object->Slot() : session::SlotOfProcess(static_cast<pid_t>(object->Id()));
    if (slot < 0) return object->IsAlive() ? 0 : WAIT_FAILED;
    enum { kWaiting, kIdle, kEnded } state = kWaiting;
    std::optional<bool> windows;
    auto idle = [&] {
        if (object->IsSignaled(0)) {
            state = kEnded;
            return true;
        }
        // Until the program has taken its slot its libraries may not all be mapped yet.
        if (!session::SlotHeldBy(slot, static_cast<pid_t>(object->Id()))) return false;
        if (!windows) windows = UsesWindows(object->Id());
        if (!*windows || session::IsInputIdle(slot)) {
            state = kIdle;
            return true;
        }
        return false;
    };
    sched::Lock lock(sched::DispatcherMutex());
    sched::BlockUntil(lock, idle, sync::DeadlineAfterMs(milliseconds));
    if (state == kIdle) return 0;
    if (state == kWaiting) return WAIT_TIMEOUT;
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
}

std::shared_ptr<ProcessObject> Current() {
    static auto* current = new std::shared_ptr<ProcessObject>([] {
        auto host = ReadHost(getpid());
        return std::make_shared<ProcessObject>(static_cast<DWORD>(getpid()),
                                               host ? host->startTime : 0, std::string());
    }());
    return *current;
}

}  // namespace zel::process

using zel::process::ProcessObject;

extern "C" {

DWORD WINAPI GetCurrentProcessId(void) {
    return static_cast<DWORD>(getpid());
}

HANDLE WINAPI OpenProcess(DWORD access, BOOL inherit, DWORD pid) {
    (void)inherit;
    try {
        if (pid == static_cast<DWORD>(getpid()))
            return zel::HandleTable::Get().Insert(zel::process::Current(), access);
        if (pid != 0) {
            std::string path =
                (zel::process::ProcFolder(zel::machine()) / std::to_string(pid)).string();
            auto record = zel::process::ReadRecord(path);
            if (record) {
                auto object = std::make_shared<ProcessObject>(
                    pid, record->startTime, path, zel::session::SlotOfProcess(static_cast<pid_t>(pid)));
                if (object->IsAlive()) {
                    zel::process::Watch(object);
                    return zel::HandleTable::Get().Insert(object, access);
                }
            }
        }
    } catch (...) {
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
}

BOOL WINAPI GetExitCodeProcess(HANDLE handle, LPDWORD exitCode) {
    std::shared_ptr<ProcessObject> object =
        handle == GetCurrentProcess() ? zel::process::Current()
                                      : zel::HandleTable::Get().LookupAs<ProcessObject>(handle);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!exitCode) {
        SetLastError(ERROR_NOACCESS);
        return FALSE;
    }
    *exitCode = object->ExitCode();
    return TRUE;
}

void WINAPI ExitProcess(UINT code) {
    std::exit(static_cast<int>(code));
}

BOOL WINAPI TerminateProcess(HANDLE handle, UINT code) {
    if (handle == GetCurrentProcess()) {
        // No exit handlers run: what the machine's kernel host holds for this process is
        // closed, then the exit code is recorded and the machine told.
        zel::devio::shared::FinishAtExit();
        if (zel::process::g_ownRecord) zel::process::AppendExit(*zel::process::g_ownRecord, code);
        zel::session::Leave();
        _exit(static_cast<int>(code));
    }
    DWORD access = 0;
    auto object = zel::HandleTable::Get().LookupAs<ProcessObject>(handle, &access);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!(access & PROCESS_TERMINATE)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (object == zel::process::Current()) TerminateProcess(GetCurrentProcess(), code);
    try {
        if (!object->Terminate(code)) {
            // Windows refuses to end a process that has already ended.
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    return TRUE;
}

DWORD WINAPI GetProcessId(HANDLE handle) {
    std::shared_ptr<ProcessObject> object =
        handle == GetCurrentProcess() ? zel::process::Current()
                                      : zel::HandleTable::Get().LookupAs<ProcessObject>(handle);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return object->Id();
}

BOOL WINAPI GetProcessWorkingSetSize(HANDLE handle, PSIZE_T minimum, PSIZE_T maximum) {
    std::shared_ptr<ProcessObject> object =
        handle == GetCurrentProcess() ? zel::process::Current()
                                      : zel::HandleTable::Get().LookupAs<ProcessObject>(handle);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!minimum || !maximum) {
        SetLastError(ERROR_NOACCESS);
        return FALSE;
    }
    if (!object->IsAlive()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // The limits Windows gives every process that has not set its own: 50 and 345 pages.
    *minimum = 50 * 4096;
    *maximum = 345 * 4096;
    return TRUE;
}

}  // extern "C"
