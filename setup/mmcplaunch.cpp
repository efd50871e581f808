// mmcplaunch.exe: the last step of setup. Opens the multimedia control panel on its MIDI page
// so that the user can choose the card's synthesizer, then says that setup is complete.
#include <windows.h>

#include "resource.h"

static HINSTANCE g_hInstance;

// Only "Done" (or Enter) ends the dialog; Escape and the close box do nothing.
static INT_PTR CALLBACK SetupCompleteDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM) {
    switch (uMsg) {
        case WM_INITDIALOG:
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) EndDialog(hDlg, 1);
            return FALSE;
        default:
            return FALSE;
    }
}

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int) {
    g_hInstance = hInstance;
    if (WinExec("control mmsys.cpl,multimedia,2", SW_SHOWNORMAL) >= 32)
        DialogBoxParamA(g_hInstance, MAKEINTRESOURCEA(IDD_SETUP_COMPLETE), NULL,
                        SetupCompleteDlgProc, 0);
    else
        MessageBoxA(NULL, "Error running control panel", "Setup", MB_OK);
    return 0;
}
