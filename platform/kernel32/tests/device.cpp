// Device handles on the kernel host's test driver: \\.\NtTest0 (buffered I/O) and \\.\NtTest1
// (direct I/O). Reads fill with (offset + i) & 0xFF, FLIP inverts its input, HOLD pends until
// cancelled, VIA_DPC completes later from a DPC with 42 bytes.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <windows.h>
#include <winioctl.h>

#include <string>
#include <vector>

#include "tests/driver/testdrv.h"
#include "zel/device_host.h"
#include "zel/machine.h"
#include "zel/session.h"

namespace {

void InstallTestDriver() {
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\NtTest", 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    DWORD one = 1, demand = 3;
    RegSetValueExA(key, "Type", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4);
    RegSetValueExA(key, "Start", 0, REG_DWORD, reinterpret_cast<BYTE*>(&demand), 4);
    const char image[] = "\\SystemRoot\\System32\\drivers\\ntostest.sys";
    RegSetValueExA(key, "ImagePath", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(image),
                   sizeof image);
    RegCloseKey(key);
}

// Starts the test program with a command line.
PROCESS_INFORMATION StartChild(const char* args) {
    std::string line = "Z:" + std::string(ZEL_CHILD_PROGRAM) + " " + args;
    for (char& c : line)
        if (c == '/') c = '\\';
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    EXPECT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &si, &pi))
        << GetLastError();
    return pi;
}

DWORD EndOf(const PROCESS_INFORMATION& pi) {
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 99;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}

class Device : public testing::Test {
  protected:
    void SetUp() override {
        InstallTestDriver();
        const zel::devio::KernelHost* kernel = zel::devio::Kernel();
        ASSERT_NE(nullptr, kernel);
        ASSERT_EQ(STATUS_SUCCESS, kernel->LoadDriver("NtTest"));
        event_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    }
    void TearDown() override {
        CloseHandle(event_);
        zel::devio::Kernel()->UnloadDriver("NtTest");
    }
    HANDLE Open(const char* name, DWORD flags = 0, DWORD access = GENERIC_READ | GENERIC_WRITE) {
        HANDLE h = CreateFileA(name, access, 0, nullptr, OPEN_EXISTING, flags, nullptr);
        EXPECT_NE(INVALID_HANDLE_VALUE, h) << name << " error " << GetLastError();
        return h;
    }
    OVERLAPPED Overlapped(DWORD offset = 0) {
        OVERLAPPED ov{};
        ov.Offset = offset;
        ov.hEvent = event_;
        return ov;
    }
    HANDLE event_ = nullptr;
};

}  // namespace

// The kernel host's interface is bound from its exported names; this catches a drift.
TEST(DeviceHost, EveryEntryPointBinds) {
    const zel::devio::KernelHost* kernel = zel::devio::Kernel();
    ASSERT_NE(nullptr, kernel);
    EXPECT_EQ(DWORD(ERROR_BUSY), zel::devio::ErrorFromStatus(STATUS_DEVICE_BUSY));
}

TEST(DeviceHost, MissingDeviceIsFileNotFound) {
    SetLastError(0);
    EXPECT_EQ(INVALID_HANDLE_VALUE, CreateFileA("\\\\.\\NoSuchDevice", GENERIC_READ, 0, nullptr,
                                                OPEN_EXISTING, 0, nullptr));
    EXPECT_EQ(DWORD(ERROR_FILE_NOT_FOUND), GetLastError());
}

TEST_F(Device, SynchronousControlWithEachMethod) {
    for (const char* name : {"\\\\.\\NtTest0", "\\\\.\\NtTest1"}) {
        HANDLE h = Open(name);
        for (DWORD method :
             {METHOD_BUFFERED, METHOD_IN_DIRECT, METHOD_OUT_DIRECT, METHOD_NEITHER}) {
            BYTE in[4] = {0x01, 0x02, 0xF0, 0x55};
            BYTE out[3] = {};
            DWORD returned = 99;
            ASSERT_TRUE(DeviceIoControl(h, IOCTL_TEST_FLIP(method), in, sizeof in, out, sizeof out,
                                        &returned, nullptr))
                << name << " method " << method << " error " << GetLastError();
            EXPECT_EQ(3u, returned);
            EXPECT_EQ(0xFE, out[0]);
            EXPECT_EQ(0xFD, out[1]);
            EXPECT_EQ(0x0F, out[2]);
        }
        EXPECT_TRUE(CloseHandle(h));
    }
}

TEST_F(Device, FailuresMapToWin32Errors) {
    HANDLE h = Open("\\\\.\\NtTest0", 0, GENERIC_READ);
    BYTE small[2];
    struct Case {
        DWORD code;
        void* in;
        void* out;
        DWORD outSize;
        DWORD error;
    } cases[] = {
        {IOCTL_TEST_WAIT_INTERRUPT, nullptr, small, sizeof small, ERROR_INSUFFICIENT_BUFFER},
        {IOCTL_TEST_FLIP(METHOD_NEITHER), reinterpret_cast<void*>(16), small, sizeof small,
         ERROR_NOACCESS},
        {CTL_CODE(TESTDRV_DEVICE_TYPE, 0x9FF, METHOD_BUFFERED, FILE_ANY_ACCESS), nullptr, small,
         sizeof small, ERROR_INVALID_FUNCTION},
        // The handle was opened for reading only.
        {CTL_CODE(TESTDRV_DEVICE_TYPE, 0x800, METHOD_BUFFERED, FILE_WRITE_ACCESS), nullptr, small,
         sizeof small, ERROR_ACCESS_DENIED},
    };
    for (const Case& c : cases) {
        DWORD returned = 7;
        SetLastError(0);
        EXPECT_FALSE(
            DeviceIoControl(h, c.code, c.in, c.in ? 2 : 0, c.out, c.outSize, &returned, nullptr));
        EXPECT_EQ(c.error, GetLastError()) << std::hex << c.code;
        EXPECT_EQ(0u, returned);
    }
    CloseHandle(h);

    // A disk file is no device.
    HANDLE file =
        CreateFileA("C:\\plain.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD returned;
    EXPECT_FALSE(
        DeviceIoControl(file, IOCTL_TEST_FLIP(0), nullptr, 0, nullptr, 0, &returned, nullptr));
    EXPECT_EQ(DWORD(ERROR_INVALID_FUNCTION), GetLastError());
    CloseHandle(file);
}

TEST_F(Device, OverlappedControlPendsAndCompletesThroughTheRecord) {
    HANDLE h = Open("\\\\.\\NtTest0", FILE_FLAG_OVERLAPPED);
    // Completed by a DPC after the call returns.
    OVERLAPPED ov = Overlapped();
    DWORD returned = 0;
    BYTE out[64];
    if (!DeviceIoControl(h, IOCTL_TEST_VIA_DPC, nullptr, 0, out, sizeof out, &returned, &ov)) {
        EXPECT_EQ(DWORD(ERROR_IO_PENDING), GetLastError());
    }
    ASSERT_TRUE(GetOverlappedResult(h, &ov, &returned, TRUE));
    EXPECT_EQ(42u, returned);
    EXPECT_EQ(42u, ov.InternalHigh);
    EXPECT_EQ(ULONG_PTR(STATUS_SUCCESS), ov.Internal);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(event_, 0));

    // Without an event the wait is on the request itself.
    OVERLAPPED bare{};
    if (!DeviceIoControl(h, IOCTL_TEST_VIA_DPC, nullptr, 0, out, sizeof out, nullptr, &bare)) {
        EXPECT_EQ(DWORD(ERROR_IO_PENDING), GetLastError());
    }
    ASSERT_TRUE(GetOverlappedResult(h, &bare, &returned, TRUE));
    EXPECT_EQ(42u, returned);

    // A request that completes in the call still reports through the record and the event.
    ResetEvent(event_);
    BYTE in[2] = {0, 0xFF}, flipped[2];
    ASSERT_TRUE(
        DeviceIoControl(h, IOCTL_TEST_FLIP(METHOD_BUFFERED), in, 2, flipped, 2, &returned, &ov));
    EXPECT_EQ(2u, returned);
    EXPECT_EQ(0xFF, flipped[0]);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(event_, 0));
    CloseHandle(h);
}

TEST_F(Device, CancelIoAbortsAPendingRequest) {
    HANDLE h = Open("\\\\.\\NtTest0", FILE_FLAG_OVERLAPPED);
    OVERLAPPED ov = Overlapped();
    DWORD returned = 5;
    EXPECT_FALSE(DeviceIoControl(h, IOCTL_TEST_HOLD, nullptr, 0, nullptr, 0, &returned, &ov));
    EXPECT_EQ(DWORD(ERROR_IO_PENDING), GetLastError());
    EXPECT_EQ(ULONG_PTR(STATUS_PENDING), ov.Internal);
    EXPECT_FALSE(GetOverlappedResult(h, &ov, &returned, FALSE));
    EXPECT_EQ(DWORD(ERROR_IO_INCOMPLETE), GetLastError());
    EXPECT_EQ(DWORD(WAIT_TIMEOUT), WaitForSingleObject(event_, 10));

    EXPECT_TRUE(CancelIo(h));
    EXPECT_FALSE(GetOverlappedResult(h, &ov, &returned, TRUE));
    EXPECT_EQ(DWORD(ERROR_OPERATION_ABORTED), GetLastError());
    EXPECT_EQ(ULONG_PTR(ULONG(STATUS_CANCELLED)), ov.Internal);
    EXPECT_EQ(0u, returned);
    CloseHandle(h);
}

TEST_F(Device, ClosingTheHandleCleansUpItsPendingRequest) {
    HANDLE h = Open("\\\\.\\NtTest0", FILE_FLAG_OVERLAPPED);
    OVERLAPPED ov = Overlapped();
    EXPECT_FALSE(DeviceIoControl(h, IOCTL_TEST_HOLD, nullptr, 0, nullptr, 0, nullptr, &ov));
    ASSERT_EQ(DWORD(ERROR_IO_PENDING), GetLastError());
    EXPECT_TRUE(CloseHandle(h));
    // The driver completes what it holds on clean-up; the record and event say so.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(event_, INFINITE));
    EXPECT_EQ(ULONG_PTR(ULONG(STATUS_CANCELLED)), ov.Internal);
    // Once closed the device can be opened exclusively again.
    HANDLE again = Open("\\\\.\\NtTest0");
    CloseHandle(again);
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_EQ(DWORD(ERROR_INVALID_HANDLE), GetLastError());
}

TEST_F(Device, ReadsCarryTheirOffsetToTheDriver) {
    for (const char* name : {"\\\\.\\NtTest0", "\\\\.\\NtTest1"}) {
        HANDLE h = Open(name, FILE_FLAG_OVERLAPPED);
        OVERLAPPED ov = Overlapped(0x30);
        BYTE buffer[4] = {};
        DWORD read = 0;
        if (!ReadFile(h, buffer, sizeof buffer, &read, &ov)) {
            ASSERT_EQ(DWORD(ERROR_IO_PENDING), GetLastError());
        }
        ASSERT_TRUE(GetOverlappedResult(h, &ov, &read, TRUE));
        EXPECT_EQ(4u, read);
        EXPECT_EQ((std::vector<BYTE>{0x30, 0x31, 0x32, 0x33}),
                  std::vector<BYTE>(buffer, buffer + 4))
            << name;
        DWORD written = 0;
        EXPECT_TRUE(WriteFile(h, buffer, 3, &written, &ov) || GetLastError() == ERROR_IO_PENDING);
        EXPECT_TRUE(GetOverlappedResult(h, &ov, &written, TRUE));
        EXPECT_EQ(3u, written);
        CloseHandle(h);
    }
    // A synchronous handle reads at the offset of the record too, and without one at zero.
    HANDLE h = Open("\\\\.\\NtTest1");
    OVERLAPPED ov = Overlapped(7);
    BYTE b[2];
    DWORD read = 0;
    ASSERT_TRUE(ReadFile(h, b, 2, &read, &ov));
    EXPECT_EQ(7, b[0]);
    ASSERT_TRUE(ReadFile(h, b, 2, &read, nullptr));
    EXPECT_EQ(0, b[0]);
    EXPECT_EQ(2u, read);
    CloseHandle(h);
}

namespace {
struct Delivery {
    int calls = 0;
    DWORD error = 99;
    DWORD count = 0;
    OVERLAPPED* ov = nullptr;
} g_delivery;

VOID WINAPI Completed(DWORD error, DWORD count, LPOVERLAPPED ov) {
    g_delivery.calls++;
    g_delivery.error = error;
    g_delivery.count = count;
    g_delivery.ov = ov;
}
}  // namespace

TEST_F(Device, ExCompletionRoutinesRunOnlyInAlertableWaits) {
    HANDLE h = Open("\\\\.\\NtTest1", FILE_FLAG_OVERLAPPED);
    OVERLAPPED ov{};
    ov.Offset = 0x10;
    BYTE buffer[8];
    ASSERT_TRUE(ReadFileEx(h, buffer, sizeof buffer, &ov, Completed));
    EXPECT_EQ(0u, SleepEx(0, FALSE));
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObjectEx(event_, 0, FALSE));
    EXPECT_EQ(0, g_delivery.calls);
    EXPECT_EQ(DWORD(WAIT_IO_COMPLETION), SleepEx(INFINITE, TRUE));
    EXPECT_EQ(1, g_delivery.calls);
    EXPECT_EQ(0u, g_delivery.error);
    EXPECT_EQ(8u, g_delivery.count);
    EXPECT_EQ(&ov, g_delivery.ov);
    EXPECT_EQ(0x17, buffer[7]);

    ASSERT_TRUE(WriteFileEx(h, buffer, 5, &ov, Completed));
    EXPECT_EQ(DWORD(WAIT_IO_COMPLETION), WaitForSingleObjectEx(event_, INFINITE, TRUE));
    EXPECT_EQ(2, g_delivery.calls);
    EXPECT_EQ(5u, g_delivery.count);

    // The Ex calls need an overlapped handle.
    HANDLE sync = Open("\\\\.\\NtTest0");
    EXPECT_FALSE(ReadFileEx(sync, buffer, 1, &ov, Completed));
    EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
    CloseHandle(sync);
    CloseHandle(h);
}

// Another program of the machine reaches the drivers of this process's kernel host, which
// serves the machine: its requests come over and their results go back, completions and
// cancellations included, and a request it leaves pending at its end is cleaned up.
TEST_F(Device, AnotherProgramUsesTheDevicesThisProcessServes) {
    DWORD start = GetTickCount();
    EXPECT_EQ(EndOf(StartChild("device")), 0u);
    // The one timed wait of the program ran on the machine's clock.
    EXPECT_EQ(GetTickCount() - start, 100u);
    // Its open is gone: the driver unloads.
    EXPECT_EQ(STATUS_SUCCESS, zel::devio::Kernel()->UnloadDriver("NtTest"));
    EXPECT_EQ(STATUS_SUCCESS, zel::devio::Kernel()->LoadDriver("NtTest"));
}

// The kernel host's socket refuses a process that does not belong to the machine, and one of
// the machine's that dies half-way through a request leaves it working.
TEST_F(Device, KernelHostRefusesStrangers) {
    std::string path =
        (zel::machine().Root() / "ipc" / ("kernel." + std::to_string(zel::session::SelfSlot())))
            .string();
    pid_t stranger = fork();
    if (stranger == 0) {
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        memcpy(address.sun_path, path.c_str(), path.size() + 1);
        timeval wait{5, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        // A request of the right length that lacks the machine's secret.
        char request[64] = {}, byte;
        bool sent = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                    send(fd, request, sizeof request, 0) == ssize_t(sizeof request);
        ssize_t got = sent ? recv(fd, &byte, 1, 0) : -2;
        _exit(got == 0 || (got < 0 && errno == ECONNRESET) ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(stranger, &status, 0), stranger);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // A program of the machine that dies half-way through a request harms nobody.
    std::string partial = "partial kernel." + std::to_string(zel::session::SelfSlot());
    EXPECT_EQ(EndOf(StartChild(partial.c_str())), 0u);
    // The machine's own requests still go through.
    HANDLE h = Open("\\\\.\\NtTest0");
    EXPECT_TRUE(CloseHandle(h));
}

// When the process that serves the machine's kernel host ends, what was opened through it is
// gone, and the next process that needs the kernel host serves it.
TEST(DeviceHost, TheNextProcessServesWhenTheServingOneEnds) {
    InstallTestDriver();
    HANDLE serving = CreateEventA(nullptr, FALSE, FALSE, "Zel.Serving");
    PROCESS_INFORMATION pi = StartChild("devserve");
    ASSERT_EQ(WaitForSingleObject(serving, INFINITE), WAIT_OBJECT_0);
    HANDLE h = CreateFileA("\\\\.\\NtTest0", GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
    BYTE in[1] = {0x0F}, out[1] = {};
    DWORD returned = 0;
    EXPECT_TRUE(
        DeviceIoControl(h, IOCTL_TEST_FLIP(METHOD_BUFFERED), in, 1, out, 1, &returned, nullptr));
    EXPECT_EQ(out[0], 0xF0);
    EXPECT_TRUE(TerminateProcess(pi.hProcess, 1));
    EndOf(pi);
    EXPECT_FALSE(
        DeviceIoControl(h, IOCTL_TEST_FLIP(METHOD_BUFFERED), in, 1, out, 1, &returned, nullptr));
    CloseHandle(h);

    // This process serves now; the driver, which is started on demand, is started here.
    const zel::devio::KernelHost* kernel = zel::devio::Kernel();
    EXPECT_FALSE(kernel->IsDriverLoaded("NtTest"));
    ASSERT_EQ(STATUS_SUCCESS, kernel->LoadDriver("NtTest"));
    h = CreateFileA("\\\\.\\NtTest0", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    kernel->UnloadDriver("NtTest");
    CloseHandle(serving);
}
