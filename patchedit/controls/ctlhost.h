/*
 * What the editor's range and fader controls need from the program around them: dialog-unit
 * scaling, the main window's status line and the main dialog's status refresh. The editor's
 * main dialog names its refresh once it starts; a control used elsewhere refreshes nothing.
 */
#pragma once
#include <afxwin.h>
#include <windows.h>

/* The status line of the application's main window. */
#define IDC_MAIN_STATUS 1030

/* x eighths of the horizontal dialog base unit, in whole pixels (halves upwards). */
int DlgUnitX(double x);
/* y sixteenths of the vertical dialog base unit, in whole pixels (halves upwards). */
int DlgUnitY(double y);

void SetStatusRefresh(void (*refresh)());
/* Asks the main dialog to rebuild its status line and progress bar. */
void RefreshMainStatus();
/* Puts a text into the main window's status line. */
void ShowMainStatus(LPCSTR text);
/* A string of the editor's resources ("" when it is missing). */
void LoadEditorString(UINT id, LPSTR text, int capacity);

/* The window procedure of a control class whose objects the framework makes: the object is
   made at WM_NCCREATE and the framework's procedure takes the window over from there. */
template <class Control>
LRESULT CALLBACK FrameworkControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE && !CWnd::FromHandlePermanent(hwnd)) {
        Control* control = new Control;
        control->SubclassWindow(hwnd);
        return ::CallWindowProcA(AfxWndProc, hwnd, message, wParam, lParam);
    }
    return ::DefWindowProcA(hwnd, message, wParam, lParam);
}

/* Registers a global control class with the arrow cursor; true when it is registered. */
bool RegisterControlClass(LPCSTR name, WNDPROC proc, int backgroundBrush);

/* The point lies inside the rectangle (right and bottom edges excluded). */
inline bool Inside(const RECT& r, POINT p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}
