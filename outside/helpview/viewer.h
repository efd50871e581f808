// The help viewer's window and the requests WinHelp sends it: as the program's command line
// or, once it runs, as WM_COPYDATA to its window (class "ZelHelpViewer", dwData 'ZH', the
// UTF-8 text "<command> <data> <file>" with the command and data in decimal).
#pragma once
#include <windows.h>

#include <string>

#define HELPVIEW_CLASS u"ZelHelpViewer"
#define HELPVIEW_POPUP_CLASS u"ZelHelpPopup"
#define HELPVIEW_COPYDATA 0x5A48
#define HELPVIEW_TEXT 100

// Makes the viewer's (hidden) main window.
HWND CreateHelpViewer(HINSTANCE instance);
// Carries out one request; false when it was malformed.
bool HandleHelpRequest(HWND viewer, const std::string& request);
