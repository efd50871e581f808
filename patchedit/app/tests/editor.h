// The fixture of every test that runs the whole editor in its own process: the application
// object, a script hook that answers message boxes and keeps their texts, and start-up through
// the framework over the simulated card (chain::Start sets up the card first).
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chain.h"
#include "zel/testing.h"
#include "zeledit.h"
#include "zeleditrc.h"

namespace editor {

namespace ut = zel::user::testing;
using Bytes = std::vector<uint8_t>;

// The program's one application object.
inline CZelEditApp theApp;

// Every byte the card's synthesizer port has received.
inline Bytes Tap() {
    return zel::hw::MachineHardware().card(0).mpu()->tap();
}

// Answers every box with OK and keeps "caption|text".
class Boxes {
  public:
    Boxes() {
        ut::SetModalHandler([this](HWND box) {
            char text[512] = {}, caption[128] = {};
            GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
            GetWindowTextA(box, caption, sizeof caption);
            texts.push_back(std::string(caption) + "|" + text);
            PostMessageA(box, WM_COMMAND, IDOK, 0);
        });
    }
    ~Boxes() { ut::SetModalHandler(nullptr); }
    std::vector<std::string> texts;
};

class EditorTest : public ::testing::Test {
  protected:
    void TearDown() override {
        if (theApp.m_mainDialog) theApp.m_mainDialog->QuitEditor();
        theApp.ExitInstance();
    }
    // Runs the application's start-up as the framework does. The editor keeps its settings
    // beside the program, which for a test is the build folder that every test shares: once
    // started, the editor writes them into the machine's program folder instead.
    BOOL Start() {
        AfxWinInit(GetModuleHandleA(nullptr), nullptr, line, SW_SHOWNORMAL);
        BOOL started = theApp.InitInstance();
        CreateDirectoryA("C:\\Program Files", nullptr);
        CreateDirectoryA("C:\\Program Files\\Zelvanor", nullptr);
        lstrcpynA(theApp.m_profilePath, "C:\\Program Files\\Zelvanor\\zeledit.ini",
                  sizeof theApp.m_profilePath);
        return started;
    }
    // Starts with Ctrl held, which skips reading the synthesizer's bank (and, without the
    // card, goes on after the FE-1 box).
    BOOL StartWithCtrl() {
        ut::Key(VK_CONTROL, true);
        ut::PumpUntilIdle();  // the key state follows the input read from the queue
        BOOL started = Start();
        ut::Key(VK_CONTROL, false);
        return started;
    }
    std::string Status() {
        char text[200] = {};
        GetDlgItemTextA(theApp.m_mainDialog->m_hWnd, IDC_STATUS, text, sizeof text);
        return text;
    }
    int Progress() {
        return static_cast<int>(
            SendDlgItemMessageA(theApp.m_mainDialog->m_hWnd, IDC_PROGRESS, PBM_GETPOS, 0, 0));
    }
    // Runs the queue through the application's own pump, so that its message filter sees the
    // keys as the running editor's loop does.
    static void PumpAsTheEditor() {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE) && msg.message != WM_QUIT)
            theApp.PumpMessage();
    }
    char line[1] = {};
};

}  // namespace editor
