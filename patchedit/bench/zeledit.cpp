// How quickly the patch editor answers, on the real clock over the simulated card, each figure
// against what the synthesizer's transport needs for the same work:
//   first paint   from the start to the main window's first complete paint, reading the
//                 synthesizer's whole bank against reading none (target within 1.2x);
//   start-up      the whole start-up with the bank read against _ZelcomGetAllDatabaseInfo@4
//                 alone in a program of its own (1.2x);
//   program write a program renamed through the editor's model (rebuild, insert, program
//                 change) against the bare insert and program change of the same block (1.25x);
//   activation    the Bank page becoming active against its two memory reports (1.5x).
// Every scenario runs in a child process of its own on a fresh machine root; the parent prints
// the figures and the ratios.
#include <afxwin.h>
#include <mmddk.h>
#include <stdio.h>
#include <stdlib.h>
#include <zel/hw/hardware.h>
#include <zel/ntos.h>
#include "benchmachine.h"

#include <string.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bankpage.h"
#include "program.h"
#include "zel/testing.h"
#include "zeledit.h"

namespace {

namespace ut = zel::user::testing;
using Clock = std::chrono::steady_clock;

char g_root[4096];  // plain storage: set before this file's constructors may have run

CZelEditApp theApp;

double Since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

using benchmachine::StartMachine;

// Whether the window and every window inside it have nothing left to paint.
bool Painted(HWND window) {
    if (!IsWindowVisible(window) || GetUpdateRect(window, nullptr, FALSE)) return false;
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (IsWindowVisible(child) && !Painted(child)) return false;
    return true;
}

Clock::time_point g_start;
double g_firstPaint = -1;
HHOOK g_hook = nullptr, g_sentHook = nullptr;

void NotePaint() {
    if (g_firstPaint >= 0) return;
    CZelEditDlg* hub = theApp.m_mainDialog;
    if (hub && hub->m_hWnd && Painted(hub->m_hWnd)) g_firstPaint = Since(g_start);
}

// Every message the editor's thread takes from its queue, in the API's pumps as in its own
// loop, is a moment to see whether the main window has been painted whole.
LRESULT CALLBACK OnMessage(int code, WPARAM remove, LPARAM msg) {
    if (code >= 0) NotePaint();
    return CallNextHookEx(g_hook, code, remove, msg);
}

// So is every message sent to a window of the thread (the API's status reports among them).
LRESULT CALLBACK OnSent(int code, WPARAM current, LPARAM msg) {
    if (code >= 0) NotePaint();
    return CallNextHookEx(g_sentHook, code, current, msg);
}

// Starts the editor as the framework does; with `readBank` false Ctrl is held, which skips
// reading the synthesizer's bank. Returns the start-up's duration.
double StartEditor(bool readBank) {
    static char line[1] = {};
    AfxWinInit(GetModuleHandleA(nullptr), nullptr, line, SW_SHOWNORMAL);
    if (!readBank) {
        ut::Key(VK_CONTROL, true);
        ut::PumpUntilIdle();
    }
    g_hook = SetWindowsHookExA(WH_GETMESSAGE, OnMessage, nullptr, GetCurrentThreadId());
    g_sentHook = SetWindowsHookExA(WH_CALLWNDPROC, OnSent, nullptr, GetCurrentThreadId());
    g_start = Clock::now();
    BOOL started = theApp.InitInstance();
    double startup = Since(g_start);
    if (!readBank) ut::Key(VK_CONTROL, false);
    if (!started) return -1;
    // A paint still pending when start-up returns comes from the message loop.
    while (g_firstPaint < 0) {
        MSG msg;
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        NotePaint();
        if (Since(g_start) > 600) break;
    }
    UnhookWindowsHookEx(g_hook);
    UnhookWindowsHookEx(g_sentHook);
    return startup;
}

void Result(const char* name, double seconds) {
    printf("RESULT %s %.6f\n", name, seconds);
}

template <class F>
double Median(int runs, F body) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        auto t0 = Clock::now();
        body(i);
        times.push_back(Since(t0));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// ---- the scenarios, each in a process of its own ---------------------------------------------

int Scenario(const std::string& name) {
    // Boxes would wait for a user who is not there: each is reported and cancelled.
    ut::SetModalHandler([](HWND modal) {
        char text[256] = {};
        GetDlgItemTextA(modal, 0xFFFF, text, sizeof text);
        fprintf(stderr, "unexpected window: %s\n", text);
        PostMessageA(modal, WM_COMMAND, IDCANCEL, 0);
    });
    if (!StartMachine()) return 2;
    if (name == "api") {
        // The transport bound: the library alone reads the synthesizer's bank.
        ZelcomInitialize();
        if (!ZelcomInitializeSynth(0, 0)) return 2;
        auto t0 = Clock::now();
        ZelcomGetAllDatabaseInfo(0);
        Result("api-read", Since(t0));
        return 0;
    }
    bool full = name == "full";
    double startup = StartEditor(full);
    if (startup < 0 || g_firstPaint < 0) return 3;
    Result(full ? "paint-full" : "paint-empty", g_firstPaint);
    Result(full ? "startup-full" : "startup-empty", startup);
    if (!full) return 0;

    CZelEditDlg* hub = theApp.m_mainDialog;
    // A program written through the model: every rename rebuilds, inserts and changes program.
    const WORD id = 5;
    CZelProgram program(0);
    program.Load(FALSE, 0, hub->m_synthId, id);
    Result("write-editor",
           Median(9, [&](int i) { program.SetName(i % 2 ? "Bench odd" : "Bench even"); }));
    // The same two blocks built once, so that every insert changes the stored program too.
    std::vector<BYTE> blocks[2];
    for (int i = 0; i < 2; ++i) {
        blocks[i].resize(ZelcomGetSizeOfProgramInSynthBank(0, id));
        ZelcomGetProgramInSynthBank(0, blocks[i].data(), id);
        const char* name = i ? "Bench odd" : "Bench even";
        memset(&blocks[i][6], 0, 16);
        memcpy(&blocks[i][6], name, strlen(name));
    }
    Result("write-bare", Median(9, [&](int i) {
               ZelcomInsertProgramInSynthBank(0, blocks[(i + 1) % 2].data(), id);
               ZelcomSendProgramChange(0, 0, id);
           }));

    // The Bank page made active again from the Patch page, against the two reports it makes.
    CZelPropSheet* sheet = hub->m_sheet;
    std::vector<double> activations;
    for (int i = 0; i < 9; ++i) {
        sheet->SetActivePage(1);
        auto t0 = Clock::now();
        sheet->SetActivePage(0);
        activations.push_back(Since(t0));
    }
    std::sort(activations.begin(), activations.end());
    Result("activation", activations[activations.size() / 2]);
    Result("memory-reports", Median(9, [&](int) {
               DWORD a = 0, b = 0;
               ZelcomReportConfiguration(0, &a, &b);
               ZelcomReportFreeMemory(0, &a, &b);
           }));
    return 0;
}

// Runs one scenario in a child process on a fresh root and collects its results.
bool RunChild(const std::string& scenario, std::map<std::string, double>* results) {
    std::string root = (std::filesystem::temp_directory_path() / "zelbench-XXXXXX").string();
    if (!mkdtemp(root.data())) return false;
    std::string command = "ZEL_ROOT='" + root + "' '" +
                          std::filesystem::read_symlink("/proc/self/exe").string() +
                          "' --scenario " + scenario;
    FILE* child = popen(command.c_str(), "r");
    if (!child) return false;
    char line[256];
    while (fgets(line, sizeof line, child)) {
        char name[64];
        double value = 0;
        if (sscanf(line, "RESULT %63s %lf", name, &value) == 2) (*results)[name] = value;
    }
    int status = pclose(child);
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    if (status != 0) printf("scenario %s failed (status %d)\n", scenario.c_str(), status);
    return status == 0;
}

void Ratio(const char* what, double value, double reference, double target) {
    double ratio = reference > 0 ? value / reference : 0;
    printf("%-34s %9.3f s  reference %9.3f s  ratio %6.2f (target <= %.2f) %s\n", what, value,
           reference, ratio, target, ratio <= target ? "met" : "MISSED");
}

}  // namespace

// The bench's machine: a fresh root, the real clock, no windows on the screen. The machine
// calls this before it starts, also when a linked library reaches it before main.
extern "C" __attribute__((visibility("default"))) void ZelMachineEnvironment() {
    if (*g_root) return;
    if (const char* root = getenv("ZEL_ROOT"); root && *root) {
        snprintf(g_root, sizeof g_root, "%s", root);
    } else {
        std::string made = (std::filesystem::temp_directory_path() / "zelbench-XXXXXX").string();
        if (!mkdtemp(made.data())) abort();
        snprintf(g_root, sizeof g_root, "%s", made.c_str());
        setenv("ZEL_ROOT", g_root, 1);
    }
    unsetenv("ZEL_CLOCK");
    setenv("ZEL_PRESENTER", "off", 1);
}

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--scenario") {
        ZelMachineEnvironment();
        int status = Scenario(argv[2]);
        fflush(stdout);
        // The editor and the library stay as they are: the process ends here.
        _exit(status);
    }
    std::map<std::string, double> r;
    bool ok = true;
    for (const char* scenario : {"empty", "full", "api"}) ok = RunChild(scenario, &r) && ok;
    printf("first paint, bank read %.3f s, no bank %.3f s (a user should feel at most 0.200 s)\n",
           r["paint-full"], r["paint-empty"]);
    Ratio("first paint: full bank / none", r["paint-full"], r["paint-empty"], 1.2);
    Ratio("start-up with the bank read", r["startup-full"], r["api-read"], 1.2);
    Ratio("program write through the editor", r["write-editor"], r["write-bare"], 1.25);
    Ratio("Bank page activation", r["activation"], r["memory-reports"], 1.5);
    return ok ? 0 : 1;
}
