// Routines every class of the library uses: qctl.ini, the fixed colours, per-window blocks,
// debugger traces and notifications.
#include <stdarg.h>
#include <stdio.h>

#include "qctl.h"

LONG g_lRemembered;
UINT g_uLastKey;

BOOL QcNoSysColors(void) {
    return GetPrivateProfileIntA("QCTL", "NOSYSCOLORS", 0, g_szIniFile) != 0;
}

BOOL QcNoEmboss(void) {
    return GetPrivateProfileIntA("QCTL", "NOEMBOSS", 0, g_szIniFile) != 0;
}

// The role indexes both tables, so they must keep the same order, and a role runs from 0 to 3.
COLORREF QcColor(int role) {
    static const int kSys[] = {COLOR_BTNFACE, COLOR_BTNTEXT, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW};
    static const COLORREF kFixed[] = {RGB(0xC0, 0xC0, 0xC0), RGB(0, 0, 0), RGB(0xFF, 0xFF, 0xFF),
                                      RGB(0x80, 0x80, 0x80)};
    return QcNoSysColors() ? kFixed[role] : GetSysColor(kSys[role]);
}

// Depth is planes times bits per pixel: one plane of 4 bits gives 4 and TRUE, a monochrome display
// gives 1 and FALSE.
BOOL QcMeasureColorDisplay(void) {
    HDC dc = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    if (!dc) return FALSE;
    int depth = GetDeviceCaps(dc, PLANES) * GetDeviceCaps(dc, BITSPIXEL);
    DeleteDC(dc);
    return depth > 3;
}

// The block stays locked until QcFreeBlock, which keeps the pointer in the window slot valid. It
// starts zeroed, and the window procedures rely on that for fields they do not set.
void* QcAllocBlock(HWND hwnd, int slot, SIZE_T size) {
    HLOCAL h = LocalAlloc(LMEM_MOVEABLE | LMEM_ZEROINIT, size);
    if (!h) return nullptr;
    void* p = LocalLock(h);
    if (!p) {
        LocalFree(h);
        return nullptr;
    }
    SetWindowLongPtrA(hwnd, QC_SLOT(slot), reinterpret_cast<LONG_PTR>(p));
    return p;
}

void* QcBlock(HWND hwnd, int slot) {
    return reinterpret_cast<void*>(GetWindowLongPtrA(hwnd, QC_SLOT(slot)));
}

void QcFreeBlock(HWND hwnd, int slot) {
    void* p = QcBlock(hwnd, slot);
    if (!p) return;
    // The slot is emptied before the memory goes, so a later QcBlock returns null instead of a
    // stale pointer.
    SetWindowLongPtrA(hwnd, QC_SLOT(slot), 0);
    HLOCAL h = LocalHandle(p);
    LocalUnlock(h);
    LocalFree(h);
}

void QcTrace(LPCSTR fmt, ...) {
    char text[256];
    va_list args;
    va_start(args, fmt);
    // Longer text is cut to 255 characters plus the terminator.
    vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    OutputDebugStringA(text);
}

BOOL QcShift(void) {
    return GetKeyState(VK_SHIFT) < 0;
}
BOOL QcCtrl(void) {
    return GetKeyState(VK_CONTROL) < 0;
}

// Posts the notification, so the parent handles it after the caller has returned; QcSendCommand
// waits and hands back the parent's answer.
void QcPostCommand(HWND hwnd, UINT code) {
    PostMessageA(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), code),
                 reinterpret_cast<LPARAM>(hwnd));
}

LRESULT QcSendCommand(HWND hwnd, UINT code) {
    return SendMessageA(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), code),
                        reinterpret_cast<LPARAM>(hwnd));
}
