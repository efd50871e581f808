// Benchmark of a cross-process SendMessage of WM_COPYDATA, reported beside the same message
// sent in-process and beside a bare round trip over a local stream socket between two
// processes (the reference, measured in the same run). Target: within 3x of the bare trip.
//   zelbench_copydata [calls]
// Runs on the real clock in a machine root of its own.
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kPayload = 64;

LRESULT CALLBACK Receiver(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_COPYDATA) return static_cast<LRESULT>(reinterpret_cast<COPYDATASTRUCT*>(lp)->cbData);
    if (msg == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcA(hwnd, msg, wp, lp);
}

HWND MakeReceiver(const char* title) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = Receiver;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "ZelBenchReceiver";
    RegisterClassA(&wc);
    return CreateWindowA("ZelBenchReceiver", title, WS_OVERLAPPEDWINDOW, 0, 0, 50, 50, nullptr,
                         nullptr, wc.hInstance, nullptr);
}

// The other program: a window that answers WM_COPYDATA until it is closed.
int Serve() {
    MakeReceiver("ZelBench.Remote");
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
    return 0;
}

// Sends `calls` messages from another thread of this process (a same-thread send is a plain
// call) or to another process; microseconds per call.
double TimeSends(HWND target, int calls) {
    char payload[kPayload] = {};
    COPYDATASTRUCT cds{1, kPayload, payload};
    auto start = Clock::now();
    for (int i = 0; i < calls; ++i)
        if (SendMessageA(target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)) != LRESULT(kPayload)) {
            fprintf(stderr, "zelbench_copydata: a send failed\n");
            exit(1);
        }
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / calls;
}

double InProcess(int calls) {
    struct Shared {
        HWND hwnd = nullptr;
        HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    } shared;
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
            auto* s = static_cast<Shared*>(p);
            s->hwnd = MakeReceiver("ZelBench.Local");
            SetEvent(s->ready);
            MSG msg;
            while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
            return 0;
        },
        &shared, 0, nullptr);
    WaitForSingleObject(shared.ready, INFINITE);
    double us = TimeSends(shared.hwnd, calls);
    PostMessageA(shared.hwnd, WM_CLOSE, 0, 0);
    WaitForSingleObject(thread, INFINITE);
    return us;
}

double CrossProcess(int calls) {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return -1;
    self[n] = 0;
    std::string line = "\"Z:" + std::string(self) + "\" serve";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        fprintf(stderr, "zelbench_copydata: cannot start %s (%lu)\n", line.c_str(), (unsigned long)GetLastError());
        return -1;
    }
    WaitForInputIdle(pi.hProcess, 10000);
    HWND remote = FindWindowA("ZelBenchReceiver", "ZelBench.Remote");
    if (!remote) fprintf(stderr, "zelbench_copydata: the other program shows no window\n");
    double us = remote ? TimeSends(remote, calls) : -1;
    TerminateProcess(pi.hProcess, 0);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return us;
}

// The reference: a request of the same size and a reply over a stream socket to a process.
double BareSocket(int calls) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return -1;
    char request[kPayload + 40] = {}, reply[16] = {};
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
    if (argc == 2 && std::strcmp(argv[1], "serve") == 0) return Serve();
    int calls = argc > 1 ? std::atoi(argv[1]) : 5000;
    if (calls <= 0) calls = 5000;
    std::string root;
    if (!getenv("ZEL_ROOT")) {
        root = (std::filesystem::temp_directory_path() / "zelbench-XXXXXX").string();
        if (!mkdtemp(root.data())) return 2;
        setenv("ZEL_ROOT", root.c_str(), 1);
    }
    double bare = BareSocket(calls);
    double local = InProcess(calls);
    double cross = CrossProcess(calls);
    printf("WM_COPYDATA of %zu bytes, %d calls\n", kPayload, calls);
    printf("  in-process (another thread)  %8.2f us\n", local);
    printf("  cross-process                %8.2f us\n", cross);
    printf("  bare socket round trip       %8.2f us (reference)\n", bare);
    double ratio = cross / bare;
    printf("  cross-process / bare         %8.2f (target <= 3)\n", ratio);
    if (!root.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    return cross > 0 && bare > 0 ? 0 : 1;
}
