// klangshot: the wave editor without a display. It starts the editor in this process on one
// sound file, answers every box it shows with OK, writes a PNG of the main window and prints
// its path; when the file does not open it prints why and fails.
//   klangshot "<Windows path of the sound>" <host path of the PNG>
#include <afxwin.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "wavapp.h"
#include "wavdoc.h"
#include "zel/gdi.h"
#include "zel/testing.h"

CWavorin32App theApp;

namespace {

// The first argument (quoted when it holds blanks) and the rest of the line.
bool SplitArguments(const std::string& line, std::string& sound, std::string& png) {
    size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos) return false;
    size_t end;
    if (line[start] == '"') {
        end = line.find('"', start + 1);
        if (end == std::string::npos) return false;
        sound = line.substr(start + 1, end - start - 1);
        ++end;
    } else {
        end = line.find(' ', start);
        if (end == std::string::npos) return false;
        sound = line.substr(start, end - start);
    }
    size_t rest = line.find_first_not_of(' ', end);
    if (rest == std::string::npos) return false;
    png = line.substr(rest);
    if (png.size() >= 2 && png.front() == '"' && png.back() == '"')
        png = png.substr(1, png.size() - 2);
    return !sound.empty() && !png.empty();
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR cmdLine, int) {
    std::string sound, png;
    if (!SplitArguments(cmdLine ? cmdLine : "", sound, png)) {
        fprintf(stderr, "usage: klangshot \"<sound file>\" <png file>\n");
        return 2;
    }
    std::vector<std::string> boxes;
    zel::user::testing::SetModalHandler([&](HWND box) {
        char text[512] = {};
        HWND label = GetDlgItem(box, 0xFFFF);
        GetWindowTextA(label ? label : box, text, sizeof text);
        boxes.push_back(text);
        SendMessageA(box, WM_COMMAND, IDOK, 0);
    });
    std::string quoted = "\"" + sound + "\"";
    AfxWinInit(instance, nullptr, quoted.data(), SW_SHOWMAXIMIZED);
    if (!theApp.InitInstance()) {
        fprintf(stderr, "klangshot: the wave editor did not start\n");
        return 1;
    }
    zel::user::testing::PumpUntilIdle();
    CWavorin32Doc* doc = CWavorin32Doc::GetActiveWaveDoc();
    int status = 0;
    if (!doc) {
        fprintf(stderr, "klangshot: %s could not be opened", sound.c_str());
        for (const auto& text : boxes) fprintf(stderr, ": %s", text.c_str());
        fprintf(stderr, "\n");
        status = 1;
    } else {
        HWND main = theApp.m_pMainWnd->GetSafeHwnd();
        RedrawWindow(main, nullptr, nullptr,
                     RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
        zel::user::testing::PumpUntilIdle();
        HDC dc = GetWindowDC(main);
        if (zel::gdi::SnapshotDC(dc, nullptr, png)) {
            printf("%s\n", png.c_str());
        } else {
            fprintf(stderr, "klangshot: could not write %s\n", png.c_str());
            status = 1;
        }
        ReleaseDC(main, dc);
    }
    theApp.ExitInstance();
    if (theApp.m_pMainWnd) theApp.m_pMainWnd->DestroyWindow();
    return status;
}
