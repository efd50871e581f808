// A program that the process tests start. Its command line says what it does:
//   exit N            returns N from WinMain
//   report FILE       writes its command line, show command, start-up flags, current folder,
//                     the variable ZELTEST and its own file name to FILE, one per line
//   sleep MS N        sleeps MS on the machine clock, then returns N
//   crash             dies of an illegal instruction
//   gui MS N          makes a window, sleeps MS, then runs its message loop until a timer of
//                     1 s ends it with N
//   hold NAME MS N    takes the named mutex NAME, sets the event NAME.ready, sleeps MS, then
//                     returns N, releasing the mutex first only when N is 0
//   await NAME N      opens the named event NAME, waits for it, then returns N
//   window TITLE      shows a top-level window of class "ZelChildWnd" and runs its message
//                     loop. WM_COPYDATA takes 250 ms, makes the data its title and answers
//                     dwData plus the sum of the bytes; the registered message "Midi Program
//                     Change" ends the program with wParam as its exit code
//   copy N            puts a wave (CF_WAVE) and the promise of "Zel Clip" on the clipboard,
//                     sets the event Zel.Copied, then runs its message loop, rendering
//                     "rendered" on request, until the clipboard is emptied (exit code 5). With
//                     N = 1 it destroys its window at once instead, rendering "all" (exit 6)
//   paste             returns the length of the clipboard's text
//   post HWND         posts WM_USER + 1 (wParam 7) to the window HWND (hexadecimal)
//   showdefault       shows a window with SW_SHOWDEFAULT; returns 1 when it is minimized
//   save FILE         passes the hold point "before-save", then writes FILE
//   partial SLOT      connects to the message socket of the process in SLOT of the machine,
//                     sends the first bytes of a request and dies
//   alive PID         returns 1 when the process PID (decimal) can be opened and its working
//                     set asked for, as a program checks that another one still runs, else 0
//   regread NAME      returns the DWORD "v" of HKLM\SOFTWARE\Zel\NAME, or 200 plus the error
//   regwrite NAME N   creates the volatile key HKLM\SOFTWARE\Zel\NAME with "v" = N
//   device            uses the kernel host's test driver (\\.\NtTest0 and NtTest1) as the
//                     device tests do: control codes of each method, a read at an offset, a
//                     bad buffer, a request completed later, one cancelled, and one left
//                     pending at its end; returns 0 when all went as expected, else the
//                     number of the step that did not
//   worker DLL N      loads the library DLL, starts its worker thread (its export StartWorker)
//                     and returns N with the library still loaded and the thread running
//   devserve          starts the test driver in the kernel host it serves for the machine,
//                     sets the event Zel.Serving and waits until it is killed
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>
#include <winioctl.h>

#include "tests/driver/testdrv.h"
#include "zel/device_host.h"
#include "zel/process.h"

static LRESULT CALLBACK ChildWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_TIMER) {
        KillTimer(hwnd, wp);
        PostQuitMessage((int)GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

static UINT g_programChange;

static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_COPYDATA) {
        const COPYDATASTRUCT* cds = (const COPYDATASTRUCT*)lp;
        char text[256] = "";
        LRESULT sum = (LRESULT)cds->dwData;
        for (DWORD i = 0; i < cds->cbData; ++i) sum += ((const unsigned char*)cds->lpData)[i];
        memcpy(text, cds->lpData, cds->cbData < sizeof text - 1 ? cds->cbData : sizeof text - 1);
        Sleep(250);
        SetWindowTextA(hwnd, text);
        return sum;
    }
    if (msg == g_programChange) {
        PostQuitMessage((int)wp);
        return 0;
    }
    if (msg == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcA(hwnd, msg, wp, lp);
}

static int Window(const char* title) {
    g_programChange = RegisterWindowMessageA("Midi Program Change");
    WNDCLASSA wc = {};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.lpszClassName = "ZelChildWnd";
    RegisterClassA(&wc);
    HWND hwnd = CreateWindowA("ZelChildWnd", title, WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, NULL,
                              NULL, wc.hInstance, NULL);
    ShowWindow(hwnd, SW_SHOWNORMAL);
    MSG msg;
    while (GetMessageA(&msg, NULL, 0, 0) > 0) DispatchMessageA(&msg);
    return (int)msg.wParam;
}

static const char kWave[] = "RIFF\x04\0\0\0WAVE";

static HANDLE Global(const char* bytes, size_t size) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size);
    memcpy(GlobalLock(h), bytes, size);
    GlobalUnlock(h);
    return h;
}

static LRESULT CALLBACK CopyProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_RENDERFORMAT: SetClipboardData((UINT)wp, Global("rendered", 9)); return 0;
        case WM_RENDERALLFORMATS:
            OpenClipboard(hwnd);
            SetClipboardData(RegisterClipboardFormatA("Zel Clip"), Global("all", 4));
            CloseClipboard();
            return 0;
        case WM_DESTROYCLIPBOARD: PostQuitMessage(5); return 0;
        case WM_DESTROY: PostQuitMessage(6); return 0;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

static int Copy(int destroyAtOnce) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = CopyProc;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.lpszClassName = "ZelCopy";
    RegisterClassA(&wc);
    HWND hwnd = CreateWindowA("ZelCopy", "Copier", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, NULL, NULL,
                              wc.hInstance, NULL);
    if (!OpenClipboard(hwnd) || !EmptyClipboard()) return 94;
    SetClipboardData(CF_WAVE, Global(kWave, sizeof kWave - 1));
    SetClipboardData(RegisterClipboardFormatA("Zel Clip"), NULL);
    CloseClipboard();
    HANDLE copied = OpenEventA(EVENT_ALL_ACCESS, FALSE, "Zel.Copied");
    if (destroyAtOnce) DestroyWindow(hwnd);
    SetEvent(copied);
    MSG msg;
    while (GetMessageA(&msg, NULL, 0, 0) > 0) DispatchMessageA(&msg);
    return (int)msg.wParam;
}

static int Paste(void) {
    if (!OpenClipboard(NULL)) return 93;
    HANDLE h = GetClipboardData(CF_TEXT);
    int length = h ? (int)strlen((const char*)GlobalLock(h)) : -1;
    if (h) GlobalUnlock(h);
    CloseClipboard();
    return length;
}

static int Partial(const char* slot) {
    struct sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    int length =
        snprintf(address.sun_path, sizeof address.sun_path, "%s/ipc/%s", getenv("ZEL_ROOT"), slot);
    if (length < 0 || length >= (int)sizeof address.sun_path) return 90;  // path too long
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (connect(fd, (struct sockaddr*)&address, sizeof address) != 0) return 92;
    const char half[10] = {1};
    if (write(fd, half, sizeof half) != (ssize_t)sizeof half) return 91;
    _exit(0);
}

static int DeviceIo(void) {
    HANDLE h = CreateFileA("\\\\.\\NtTest1", GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING,
                           0, NULL);
    if (h == INVALID_HANDLE_VALUE) return 80;
    const DWORD methods[] = {METHOD_BUFFERED, METHOD_IN_DIRECT, METHOD_OUT_DIRECT, METHOD_NEITHER};
    for (int i = 0; i < 4; ++i) {
        BYTE in[4] = {0x01, 0x02, 0xF0, 0x55}, out[3] = {0};
        DWORD n = 0;
        if (!DeviceIoControl(h, IOCTL_TEST_FLIP(methods[i]), in, 4, out, 3, &n, NULL) || n != 3 ||
            out[0] != 0xFE || out[1] != 0xFD || out[2] != 0x0F)
            return 81 + i;
    }
    BYTE bytes[4] = {0};
    DWORD n = 0;
    OVERLAPPED at = {};
    at.Offset = 0x30;
    if (!ReadFile(h, bytes, 4, &n, &at) || n != 4 || bytes[0] != 0x30 || bytes[3] != 0x33)
        return 85;
    if (DeviceIoControl(h, IOCTL_TEST_FLIP(METHOD_NEITHER), (void*)16, 2, bytes, 2, &n, NULL) ||
        GetLastError() != ERROR_NOACCESS)
        return 86;
    CloseHandle(h);

    h = CreateFileA("\\\\.\\NtTest0", GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING,
                    FILE_FLAG_OVERLAPPED, NULL);
    HANDLE event = CreateEventA(NULL, TRUE, FALSE, NULL);
    OVERLAPPED later = {};
    later.hEvent = event;
    BYTE out[64];
    if (!DeviceIoControl(h, IOCTL_TEST_VIA_DPC, NULL, 0, out, sizeof out, &n, &later) &&
        GetLastError() != ERROR_IO_PENDING)
        return 87;
    if (!GetOverlappedResult(h, &later, &n, TRUE) || n != 42) return 88;
    OVERLAPPED held = {};
    held.hEvent = event;
    if (DeviceIoControl(h, IOCTL_TEST_HOLD, NULL, 0, NULL, 0, NULL, &held) ||
        GetLastError() != ERROR_IO_PENDING)
        return 89;
    if (WaitForSingleObject(event, 100) != WAIT_TIMEOUT) return 90;
    CancelIo(h);
    if (GetOverlappedResult(h, &held, &n, TRUE) || GetLastError() != ERROR_OPERATION_ABORTED)
        return 91;
    static OVERLAPPED left;
    left.hEvent = CreateEventA(NULL, TRUE, FALSE, NULL);
    if (DeviceIoControl(h, IOCTL_TEST_HOLD, NULL, 0, NULL, 0, NULL, &left) ||
        GetLastError() != ERROR_IO_PENDING)
        return 92;
    return 0;
}

static int Report(const char* file, int show) {
    char folder[MAX_PATH] = "", value[64] = "", self[MAX_PATH] = "";
    GetCurrentDirectoryA(sizeof folder, folder);
    GetModuleFileNameA(NULL, self, sizeof self);
    GetEnvironmentVariableA("ZELTEST", value, sizeof value);
    STARTUPINFOA si;
    GetStartupInfoA(&si);
    HANDLE h = CreateFileA(file, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    if (h == INVALID_HANDLE_VALUE) return 90;
    char text[1024];
    int n = snprintf(text, sizeof text, "%s\n%d\n%lu\n%s\n%s\n%s\n", GetCommandLineA(), show,
                     (unsigned long)si.dwFlags, folder, value, self);
    DWORD written;
    WriteFile(h, text, (DWORD)n, &written, NULL);
    CloseHandle(h);
    return 0;
}

static int Gui(DWORD ms, int code) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = ChildWndProc;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.lpszClassName = "ZelChild";
    RegisterClassA(&wc);
    HWND hwnd = CreateWindowA("ZelChild", "Child", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, NULL, NULL,
                              wc.hInstance, NULL);
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, code);
    Sleep(ms);
    SetTimer(hwnd, 1, 1000, NULL);
    MSG msg;
    while (GetMessageA(&msg, NULL, 0, 0) > 0) DispatchMessageA(&msg);
    return (int)msg.wParam;
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR line, int show) {
    char verb[32] = "", arg[MAX_PATH] = "";
    int code = 0;
    sscanf(line, "%31s %259s %d", verb, arg, &code);
    if (!strcmp(verb, "exit")) return atoi(arg);
    if (!strcmp(verb, "report")) return Report(arg, show);
    if (!strcmp(verb, "sleep")) {
        Sleep((DWORD)atol(arg));
        return code;
    }
    if (!strcmp(verb, "crash")) {
        raise(SIGILL);  // an illegal instruction, as a corrupt program would meet
        return 0;
    }
    if (!strcmp(verb, "gui")) return Gui((DWORD)atol(arg), code);
    if (!strcmp(verb, "hold")) {
        unsigned long ms = 0;
        sscanf(line, "%*s %*s %lu %d", &ms, &code);
        HANDLE mutex = CreateMutexA(NULL, TRUE, arg);
        char ready[MAX_PATH + 8];
        snprintf(ready, sizeof ready, "%s.ready", arg);
        HANDLE event = OpenEventA(EVENT_ALL_ACCESS, FALSE, ready);
        if (!mutex || !event || !SetEvent(event)) return 97;
        Sleep((DWORD)ms);
        if (code == 0) ReleaseMutex(mutex);
        return code;
    }
    if (!strcmp(verb, "window")) return Window(arg);
    if (!strcmp(verb, "copy")) return Copy(atoi(arg));
    if (!strcmp(verb, "paste")) return Paste();
    if (!strcmp(verb, "post"))
        return PostMessageA((HWND)(uintptr_t)strtoul(arg, NULL, 16), WM_USER + 1, 7, 0) ? 0 : 90;
    if (!strcmp(verb, "partial")) return Partial(arg);
    if (!strcmp(verb, "showdefault")) {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "ZelShown";
        RegisterClassA(&wc);
        HWND hwnd = CreateWindowA("ZelShown", "Shown", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, NULL,
                                  NULL, NULL, NULL);
        ShowWindow(hwnd, SW_SHOWDEFAULT);
        return IsIconic(hwnd) ? 1 : 0;
    }
    if (!strcmp(verb, "save")) {
        zel::process::HoldPoint("before-save");
        HANDLE h = CreateFileA(arg, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
        if (h == INVALID_HANDLE_VALUE) return 89;
        CloseHandle(h);
        return 0;
    }
    if (!strcmp(verb, "device")) return DeviceIo();
    if (!strcmp(verb, "devserve")) {
        const zel::devio::KernelHost* kernel = zel::devio::Kernel();
        HANDLE serving = OpenEventA(EVENT_MODIFY_STATE, FALSE, "Zel.Serving");
        if (!kernel || kernel->LoadDriver("NtTest") != STATUS_SUCCESS || !serving) return 79;
        SetEvent(serving);
        Sleep(INFINITE);
    }
    if (!strcmp(verb, "alive")) {
        HANDLE process =
            OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, (DWORD)strtoul(arg, NULL, 10));
        SIZE_T low = 0, high = 0;
        BOOL running = process && GetProcessWorkingSetSize(process, &low, &high);
        if (process) CloseHandle(process);
        return running ? 1 : 0;
    }
    if (!strcmp(verb, "regread") || !strcmp(verb, "regwrite")) {
        char path[MAX_PATH + 16];
        snprintf(path, sizeof path, "SOFTWARE\\Zel\\%s", arg);
        HKEY key = NULL;
        LONG rc = strcmp(verb, "regread")
                      ? RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, NULL, REG_OPTION_VOLATILE,
                                        KEY_ALL_ACCESS, NULL, &key, NULL)
                      : RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key);
        if (rc != ERROR_SUCCESS) return 200 + (int)rc;
        DWORD value = (DWORD)code, size = sizeof value;
        rc = strcmp(verb, "regread")
                 ? RegSetValueExA(key, "v", 0, REG_DWORD, (const BYTE*)&value, size)
                 : RegQueryValueExA(key, "v", NULL, NULL, (BYTE*)&value, &size);
        RegCloseKey(key);
        return rc != ERROR_SUCCESS ? 200 + (int)rc : strcmp(verb, "regread") ? 0 : (int)value;
    }
    if (!strcmp(verb, "worker")) {
        HMODULE library = LoadLibraryA(arg);
        if (!library) return 96;
        BOOL (*start)(void) = (BOOL(*)(void))GetProcAddress(library, "StartWorker");
        if (!start || !start()) return 95;
        return code;
    }
    if (!strcmp(verb, "await")) {
        HANDLE event = OpenEventA(SYNCHRONIZE, FALSE, arg);
        if (!event) return 96;
        return WaitForSingleObject(event, INFINITE) == WAIT_OBJECT_0 ? code : 95;
    }
    return 99;
}
