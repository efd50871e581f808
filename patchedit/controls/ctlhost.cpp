// Small services the editor's custom controls share.
#include "ctlhost.h"

#include <afxwin.h>

#include "helpers.h"

namespace {
// Stays null until SetStatusRefresh is called, which makes RefreshMainStatus a no-op before then.
void (*g_statusRefresh)() = nullptr;
}

int DlgUnitX(double x) {
    // With a base width of 10, an x of 6 gives 7.5 and so 8 pixels.
    return static_cast<int>(RoundHalfUp(x * LOWORD(GetDialogBaseUnits()) / 8.0));
}

int DlgUnitY(double y) {
    return static_cast<int>(RoundHalfUp(y * HIWORD(GetDialogBaseUnits()) / 16.0));
}

void SetStatusRefresh(void (*refresh)()) {
    g_statusRefresh = refresh;
}

void RefreshMainStatus() {
    if (g_statusRefresh) g_statusRefresh();
}

void ShowMainStatus(LPCSTR text) {
    CWnd* main = AfxGetMainWnd();
    if (main && main->m_hWnd) ::SetDlgItemTextA(main->m_hWnd, IDC_MAIN_STATUS, text);
}

void LoadEditorString(UINT id, LPSTR text, int capacity) {
    if (capacity <= 0) return;
    text[0] = '\0';
    LoadStringA(AfxGetResourceHandle(), id, text, capacity);
}

bool RegisterControlClass(LPCSTR name, WNDPROC proc, int backgroundBrush) {
    WNDCLASSA wc{};
    // CS_GLOBALCLASS lets other modules in the process, such as a DLL's dialogs, create the
    // control by name.
    wc.style = CS_GLOBALCLASS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = proc;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    // A stock brush needs no deletion, so nothing has to track it.
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(backgroundBrush));
    wc.lpszClassName = name;
    // Registering the same name again fails, so a repeated call returns false.
    return RegisterClassA(&wc) != 0;
}
