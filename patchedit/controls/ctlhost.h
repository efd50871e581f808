/*
 * What the editor's range and fader controls need from the program around them: dialog-unit
 * scaling, the main window's status line and the main dialog's status refresh. The editor's
 * main dialog names its refresh once it starts; a control used elsewhere refreshes nothing.
 */
#pragma once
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
