// Benchmark of a device I/O request from another program through the process that serves the
// machine's kernel host, reported beside the same request made in that process and beside a
// bare round trip over a local stream socket between two processes (the reference, measured
// in the same run). Target: within 3x of the bare trip.
//   zelbench_deviceio [calls]
// Runs on the real clock in a machine root of its own, with the kernel host's test driver.
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <windows.h>
#include <winioctl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/driver/testdrv.h"
#include "zel/device_host.h"
#include "zel/machine.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr DWORD kPayload = 64;

// Microseconds per DeviceIoControl that turns `kPayload` bytes over and returns them.
double TimeRequests(int calls) {
    HANDLE h = CreateFileA("\\\\.\\NtTest0", GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        fprintf(stderr, "zelbench_deviceio: cannot open the test device (%lu)\n",
                (unsigned long)GetLastError());
        return -1;
    }
    BYTE in[kPayload] = {}, out[kPayload];
    auto start = Clock::now();
    for (int i = 0; i < calls; ++i) {
        DWORD returned = 0;
        if (!DeviceIoControl(h, IOCTL_TEST_FLIP(METHOD_BUFFERED), in, kPayload, out, kPayload,
                             &returned, nullptr) ||
            returned != kPayload) {
            fprintf(stderr, "zelbench_deviceio: a request failed\n");
            exit(1);
        }
    }
    double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / calls;
    CloseHandle(h);
    return us;
}

// The other program: times its requests and leaves the result in the machine's C: drive.
int Client(int calls) {
    double us = TimeRequests(calls);
    std::ofstream(zel::machine().DriveC() / "deviceio.txt") << us << "\n";
    return us > 0 ? 0 : 1;
}

bool InstallTestDriver() {
    HKEY key;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\NtTest", 0,
                        nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    DWORD one = 1, demand = 3;
    RegSetValueExA(key, "Type", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4);
    RegSetValueExA(key, "Start", 0, REG_DWORD, reinterpret_cast<BYTE*>(&demand), 4);
    const char image[] = "\\SystemRoot\\System32\\drivers\\ntostest.sys";
    RegSetValueExA(key, "ImagePath", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(image),
                   sizeof image);
    RegCloseKey(key);
    // This process binds the kernel host first, so it serves the machine's.
    const zel::devio::KernelHost* kernel = zel::devio::Kernel();
    return kernel && kernel->LoadDriver("NtTest") == STATUS_SUCCESS;
}

double CrossProcess(int calls) {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return -1;
    self[n] = 0;
    std::string line = "\"Z:" + std::string(self) + "\" client " + std::to_string(calls);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi)) {
        fprintf(stderr, "zelbench_deviceio: cannot start %s (%lu)\n", line.c_str(),
                (unsigned long)GetLastError());
        return -1;
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    double us = -1;
    if (code == 0) std::ifstream(zel::machine().DriveC() / "deviceio.txt") >> us;
    return us;
}

// The reference: a request and a reply of the same sizes over a stream socket to a process.
double BareSocket(int calls) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return -1;
    char request[kPayload + 64] = {}, reply[kPayload + 40] = {};
    pid_t child = fork();
    if (child == 0) {
        close(pair[0]);
        while (recv(pair[1], request, sizeof request, MSG_WAITALL) == ssize_t(sizeof request))
            if (send(pair[1], reply, sizeof reply, 0) != ssize_t(sizeof reply)) break;
        _exit(0);
    }
    close(pair[1]);
    auto start = Clock::now();
    for (int i = 0; i < calls; ++i) {
        if (send(pair[0], request, sizeof request, 0) != ssize_t(sizeof request) ||
            recv(pair[0], reply, sizeof reply, MSG_WAITALL) != ssize_t(sizeof reply))
            return -1;
    }
    double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / calls;
    close(pair[0]);
    waitpid(child, nullptr, 0);
    return us;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "client") == 0) return Client(std::atoi(argv[2]));
    int calls = argc > 1 ? std::atoi(argv[1]) : 5000;
    if (calls <= 0) calls = 5000;
    std::string root;
    if (!getenv("ZEL_ROOT")) {
        root = (std::filesystem::temp_directory_path() / "zelbench-XXXXXX").string();
        if (!mkdtemp(root.data())) return 2;
        setenv("ZEL_ROOT", root.c_str(), 1);
    }
    if (!InstallTestDriver()) {
        fprintf(stderr, "zelbench_deviceio: the test driver does not load\n");
        return 1;
    }
    double bare = BareSocket(calls);
    double local = TimeRequests(calls);
    double cross = CrossProcess(calls);
    printf("DeviceIoControl of %lu bytes each way, %d calls\n", (unsigned long)kPayload, calls);
    printf("  in the serving process       %8.2f us\n", local);
    printf("  from another program         %8.2f us\n", cross);
    printf("  bare socket round trip       %8.2f us (reference)\n", bare);
    printf("  other program / bare         %8.2f (target <= 3)\n", cross / bare);
    if (!root.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    return cross > 0 && bare > 0 ? 0 : 1;
}
