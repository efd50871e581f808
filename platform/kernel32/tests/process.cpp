#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "zel/machine.h"
#include "zel/process.h"

namespace {

// The child's end of the two pipes: it reports on kReadyFd once its machine has started and
// exits when a byte arrives on kGoFd.
constexpr int kGoFd = 10;
constexpr int kReadyFd = 11;

struct Child {
    pid_t pid = -1;
    int go = -1;
};

// Runs this test program again as a process of the same machine root.
Child StartChild() {
    int ready[2], go[2];
    if (pipe(ready) || pipe(go)) return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(go[0], kGoFd);
        dup2(ready[1], kReadyFd);
        execl("/proc/self/exe", "child", "--gtest_filter=ProcessChild.DISABLED_Run",
              "--gtest_also_run_disabled_tests", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ready[1]);
    close(go[0]);
    char byte;
    if (read(ready[0], &byte, 1) != 1) pid = -1;
    close(ready[0]);
    return {pid, go[1]};
}

}  // namespace

TEST(ProcessChild, DISABLED_Run) {
    zel::machine();  // starting the machine registers this process
    char byte = 'r';
    ASSERT_EQ(write(kReadyFd, &byte, 1), 1);
    ASSERT_EQ(read(kGoFd, &byte, 1), 1);
    ExitProcess(42);
}

TEST(Process, ChildOfTheSameMachineIsOpenedUntilItEnds) {
    Child child = StartChild();
    ASSERT_GT(child.pid, 0);
    DWORD pid = static_cast<DWORD>(child.pid);
    EXPECT_TRUE(std::filesystem::exists(zel::machine().Root() / "proc" / std::to_string(pid)));

    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | SYNCHRONIZE, FALSE, pid);
    ASSERT_NE(process, nullptr);
    EXPECT_LE(reinterpret_cast<uintptr_t>(process), 0xFFFFFFFFu);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(process, &code));
    EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
    auto object = zel::HandleTable::Get().LookupAs<zel::process::ProcessObject>(process);
    ASSERT_TRUE(object);
    EXPECT_TRUE(object->IsAlive());
    int exitFd = object->ExitDescriptor();

    char byte = 'g';
    ASSERT_EQ(write(child.go, &byte, 1), 1);
    close(child.go);
    siginfo_t info{};
    ASSERT_EQ(waitid(P_PID, child.pid, &info, WEXITED | WNOWAIT), 0);  // ended, not yet reaped
    EXPECT_TRUE(GetExitCodeProcess(process, &code));
    EXPECT_EQ(code, 42u);
    EXPECT_FALSE(object->IsAlive());
    if (exitFd >= 0) {
        pollfd poll{exitFd, POLLIN, 0};
        EXPECT_EQ(::poll(&poll, 1, 0), 1);
    }

    int status;
    ASSERT_EQ(waitpid(child.pid, &status, 0), child.pid);
    // Gone from the host: a new handle cannot be had, the old one still knows the code.
    EXPECT_EQ(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, pid), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_TRUE(GetExitCodeProcess(process, &code));
    EXPECT_EQ(code, 42u);
    EXPECT_TRUE(CloseHandle(process));
}

TEST(Process, HandleIsSignalledWhenTheProcessEnds) {
    Child child = StartChild();
    ASSERT_GT(child.pid, 0);
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(child.pid));
    ASSERT_NE(process, nullptr);
    EXPECT_EQ(WaitForSingleObject(process, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    char byte = 'g';
    ASSERT_EQ(write(child.go, &byte, 1), 1);
    close(child.go);
    // The child runs in real time: no time-out, so the virtual clock plays no part.
    EXPECT_EQ(WaitForSingleObject(process, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(process, &code));
    EXPECT_EQ(code, 42u);
    int status;
    waitpid(child.pid, &status, 0);
    EXPECT_TRUE(CloseHandle(process));
}

TEST(Process, CurrentProcess) {
    // A process never sees its own handle signalled.
    EXPECT_EQ(WaitForSingleObject(GetCurrentProcess(), 10), static_cast<DWORD>(WAIT_TIMEOUT));
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(GetCurrentProcess(), &code));
    EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
    EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));
    HANDLE self = OpenProcess(PROCESS_ALL_ACCESS, FALSE, GetCurrentProcessId());
    ASSERT_NE(self, nullptr);
    EXPECT_TRUE(GetExitCodeProcess(self, &code));
    EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
    EXPECT_TRUE(CloseHandle(self));
}

TEST(Process, OnlyProcessesOfThisMachineOpen) {
    // Process 0 is no process, and the host's init never started this machine.
    for (DWORD pid : {0u, 1u, 0x7FFFFFF0u}) {
        SetLastError(0);
        EXPECT_EQ(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, pid), nullptr) << pid;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << pid;
    }
    // A record whose start time is not the running process's is an earlier process that had
    // the same pid.
    DWORD parent = static_cast<DWORD>(getppid());
    std::ofstream(zel::machine().Root() / "proc" / std::to_string(parent)) << "start 1\n";
    EXPECT_EQ(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, parent), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    DWORD code;
    EXPECT_FALSE(GetExitCodeProcess(reinterpret_cast<HANDLE>(0x1234), &code));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}
