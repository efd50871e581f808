/*
 * The shared state and the library-side services the synthesizer device uses.
 */
#include "frame.h"

LONG g_sampleSlotLimit = 512;
BOOL g_auditionEnabled = FALSE;
HWND g_ownerWindow = NULL;
BOOL g_halted = FALSE;

static LONG g_lastPercent = -1;

HINSTANCE ZelcomResources() {
    HMODULE module = GetModuleHandleA("zelcom32.dll");
    if (module == NULL) module = LoadLibraryA("zelcom32.dll");
    return (HINSTANCE)module;
}

std::string ZelcomString(UINT id) {
    char text[512] = {};
    LoadStringA(ZelcomResources(), id, text, sizeof text);
    return text;
}

std::string ZelcomFormat(UINT id, const char* arg) {
    std::string text = ZelcomString(id);
    size_t at = text.find("%1");
    if (at != std::string::npos) text.replace(at, 2, arg ? arg : "");
    return text;
}

void ZelcomMessageBox(UINT id, const char* arg) {
    MessageBoxA(NULL, ZelcomFormat(id, arg).c_str(), NULL, MB_OK);
}

void ZelcomMessageBoxText(const char* text) {
    MessageBoxA(NULL, text, NULL, MB_OK);
}

UINT ZelcomProfileInt(const char* section, const char* key, int defaultValue) {
    return GetPrivateProfileIntA(section, key, defaultValue, "zelcom.ini");
}

std::string ZelcomProfileString(const char* section, const char* key, const char* defaultValue) {
    char value[MAX_PATH] = {};
    GetPrivateProfileStringA(section, key, defaultValue, value, sizeof value, "zelcom.ini");
    return value;
}

BOOL ZelcomWriteProfileInt(const char* section, const char* key, int value) {
    char text[16];
    wsprintfA(text, "%d", value);
    return WritePrivateProfileStringA(section, key, text, "zelcom.ini");
}

ZelcomWaitCursor::ZelcomWaitCursor() : previous_(SetCursor(LoadCursorA(NULL, MAKEINTRESOURCEA(32514)))) {}

ZelcomWaitCursor::~ZelcomWaitCursor() {
    SetCursor(previous_);
}

static UINT Registered(const char* name) {
    return RegisterWindowMessageA(name);
}

void ZelcomStatus(UINT id, const char* arg) {
    if (g_ownerWindow == NULL || g_halted) return;
    std::string text = ZelcomFormat(id, arg);
    SendMessageA(g_ownerWindow, Registered("Zelcom Status Message"), 0, (LPARAM)text.c_str());
}

void ZelcomProgress(LONG done, LONG total) {
    LONG percent = total > 0 ? MulDiv(done, 100, total) : 100;
    if (percent == g_lastPercent) return;
    g_lastPercent = percent;
    if (g_ownerWindow == NULL || g_halted) return;
    SendMessageA(g_ownerWindow, Registered("Zelcom Progress Message"), (WPARAM)percent, 0);
}
