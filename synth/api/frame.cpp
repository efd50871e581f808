/*
 * The shared state and the library-side services the synthesizer device uses.
 */
#include "frame.h"

// Wraps the framework's string, profile and message-box calls and tells the owner window about
// status, progress and RAM updates. Notices go through SendMessageA, so each call returns only
// after the owner has handled it; none is sent without an owner window or once g_halted is set.
// Text runs from a resource id through ZelcomFormat to the box or the status message.
LONG g_sampleSlotLimit = 512;
BOOL g_auditionEnabled = FALSE;
HWND g_ownerWindow = NULL;
BOOL g_halted = FALSE;

// Kept between operations; -1 lets the first percentage through, since 0 to 100 never equals it.
static LONG g_lastPercent = -1;

HINSTANCE ZelcomResources() {
    return AfxGetResourceHandle();
}

std::string ZelcomString(UINT id) {
    CString text;
    text.LoadString(id);
    return text.GetString();
}

std::string ZelcomFormat(UINT id, const char* arg) {
    CString text;
    AfxFormatString1(text, id, arg ? arg : "");
    return text.GetString();
}

void ZelcomMessageBox(UINT id, const char* arg) {
    AfxMessageBox(ZelcomFormat(id, arg).c_str(), MB_OK, id);
}

void ZelcomMessageBoxText(const char* text) {
    AfxMessageBox(text, MB_OK, 0);
}

UINT ZelcomProfileInt(const char* section, const char* key, int defaultValue) {
    CWinApp* app = AfxGetApp();
    return app ? app->GetProfileInt(section, key, defaultValue) : (UINT)defaultValue;
}

std::string ZelcomProfileString(const char* section, const char* key, const char* defaultValue) {
    CWinApp* app = AfxGetApp();
    return app ? app->GetProfileString(section, key, defaultValue).GetString()
               : (defaultValue ? defaultValue : "");
}

BOOL ZelcomWriteProfileInt(const char* section, const char* key, int value) {
    CWinApp* app = AfxGetApp();
    return app ? app->WriteProfileInt(section, key, value) : FALSE;
}

/* The message ids are registered at start-up; code linked outside the library registers them
   on first use. */
static UINT Registered(UINT* id, const char* name) {
    if (*id == 0) *id = RegisterWindowMessageA(name);
    return *id;
}

void ZelcomStatus(UINT id, const char* arg) {
    if (g_ownerWindow == NULL || g_halted) return;
    std::string text = ZelcomFormat(id, arg);
    // The pointer is good only during this call, because text is destroyed on return; a receiver
    // must copy what it wants to keep.
    SendMessageA(g_ownerWindow, Registered(&g_statusMessage, "Zelcom Status Message"), 0,
                 (LPARAM)text.c_str());
}

void ZelcomProgress(LONG done, LONG total) {
    // MulDiv avoids overflow of the product and rounds to nearest: 2 of 3 gives 67. A total of
    // zero or less counts as finished.
    LONG percent = total > 0 ? MulDiv(done, 100, total) : 100;
    if (percent == g_lastPercent) return;
    g_lastPercent = percent;
    if (g_ownerWindow == NULL || g_halted) return;
    SendMessageA(g_ownerWindow, Registered(&g_progressMessage, "Zelcom Progress Message"),
                 (WPARAM)percent, 0);
}

void ZelcomUpdateRam() {
    if (g_ownerWindow == NULL || g_halted) return;
    SendMessageA(g_ownerWindow, Registered(&g_updateRamMessage, "Zelcom Update RAM Message"), 0, 0);
}

BOOL ZelcomPumpMessages() {
    MSG msg;
    // PM_NOREMOVE leaves the message queued, so that AfxPumpMessage can fetch and dispatch it.
    while (PeekMessageA(&msg, NULL, 0, 0, PM_NOREMOVE)) {
        if (!AfxPumpMessage()) return FALSE;
    }
    return TRUE;
}
