// Shared by every area of the wave editor's library: the export marker and the module that
// holds the editor's resources.
#pragma once
#include <windows.h>

// Classes and functions the program and the tests reach across the library's edge.
#define KM_API __attribute__((visibility("default")))

// The module whose string table, dialogs and INIREG table the editor's code loads.
KM_API HINSTANCE KmResourceModule();
