/*
 * The editor's settings: zeledit.ini beside the executable is the application's profile file,
 * so every read goes through the framework's profile functions.
 */
#pragma once
#include <afxwin.h>

/* The full path of zeledit.ini: the folder of the running executable and the file name. */
CStringA EditorIniPath();
/* The integer under [section] key of the editor's profile, or the default without one. */
UINT EditorProfileInt(LPCSTR section, LPCSTR key, int defaultValue);
