// zeleditshot: the patch editor without a display. It starts the editor in this process,
// answers every box it shows with OK, writes a PNG of the main window once start-up is done and
// prints its path; when start-up fails it prints the boxes it saw and fails.
//   zeleditshot <host path of the PNG>
#include <afxwin.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "zel/gdi.h"
#include "zel/testing.h"
#include "zeledit.h"

CZelEditApp theApp;

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR cmdLine, int) {
    std::string png = cmdLine ? cmdLine : "";
    while (!png.empty() && png.front() == ' ') png.erase(0, 1);
    if (png.size() >= 2 && png.front() == '"' && png.back() == '"')
        png = png.substr(1, png.size() - 2);
    if (png.empty()) {
        fprintf(stderr, "usage: zeleditshot <png file>\n");
        return 2;
    }
    // The card's kernel driver runs as on a booted system; one that runs already is left as it is.
    if (SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT)) {
        if (SC_HANDLE service = OpenServiceA(manager, "zelvanor", SERVICE_START)) {
            StartServiceA(service, 0, nullptr);
            CloseServiceHandle(service);
        }
        CloseServiceHandle(manager);
    }
    std::vector<std::string> boxes;
    zel::user::testing::SetModalHandler([&](HWND box) {
        char text[512] = {};
        HWND label = GetDlgItem(box, 0xFFFF);
        GetWindowTextA(label ? label : box, text, sizeof text);
        boxes.push_back(text);
        SendMessageA(box, WM_COMMAND, IDOK, 0);
    });
    char empty[1] = {};
    AfxWinInit(instance, nullptr, empty, SW_SHOW);
    if (!theApp.InitInstance()) {
        fprintf(stderr, "zeleditshot: the patch editor did not start");
        for (const auto& text : boxes) fprintf(stderr, ": %s", text.c_str());
        fprintf(stderr, "\n");
        theApp.ExitInstance();
        return 1;
    }
    zel::user::testing::PumpUntilIdle();
    HWND main = theApp.m_pMainWnd->GetSafeHwnd();
    RedrawWindow(main, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
    zel::user::testing::PumpUntilIdle();
    HDC dc = GetWindowDC(main);
    int status = 0;
    if (zel::gdi::SnapshotDC(dc, nullptr, png)) {
        printf("%s\n", png.c_str());
    } else {
        fprintf(stderr, "zeleditshot: %s could not be written\n", png.c_str());
        status = 1;
    }
    ReleaseDC(main, dc);
    if (theApp.m_mainDialog) theApp.m_mainDialog->QuitEditor();
    theApp.ExitInstance();
    return status;
}
