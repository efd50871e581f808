// The setup launcher run as its starter runs it: the control panel started on its MIDI page,
// then the "Setup Complete" dialog, which only "Done" closes; or, when the control panel
// cannot be started, the error message box alone. The launcher ends with 0 either way.
#include <gtest/gtest.h>
#include <windows.h>
#include <zel/machine.h>
#include <zel/testing.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Declared here so that the tests can call the launcher's entry point directly, as an ordinary
// function in their own process.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int);

namespace {

namespace fs = std::filesystem;
using namespace zel::user::testing;

std::string Text(HWND hwnd) {
    char text[512] = {};
    GetWindowTextA(hwnd, text, sizeof text);
    return text;
}

// GetWindow walks the children from the top of the Z order down. For a dialog that is the order of
// its template, so the tests can tell the controls apart by index.
std::vector<std::string> ChildTexts(HWND parent) {
    std::vector<std::string> texts;
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        texts.push_back(Text(child));
    return texts;
}

int RunLauncher() {
    // WinMain takes a writable LPSTR, which a string literal cannot be passed as, so the empty
    // command line lives in an array.
    char none[] = "";
    return WinMain(GetModuleHandleA(nullptr), nullptr, none, SW_SHOWNORMAL);
}

TEST(Launcher, StartsTheControlPanelThenShowsSetupComplete) {
    const fs::path windows = zel::machine().DriveC() / "WINDOWS";
    fs::create_directories(windows);
    fs::create_symlink(ZEL_CONTROL_FIXTURE, windows / "control.exe");
    // Manual-reset and created before the launcher runs, so a signal that comes early is still
    // there when the test waits for it below.
    HANDLE started = CreateEventA(nullptr, TRUE, FALSE, "ZelControlStarted");
    ASSERT_TRUE(started);

    int modals = 0;
    bool stayedUp = false;
    // The handler runs while WinMain is still inside its modal dialog, so it has to close the
    // dialog itself before RunLauncher can return.
    SetModalHandler([&](HWND dlg) {
        ++modals;
        EXPECT_EQ(Text(dlg), "Setup Complete");
        EXPECT_EQ(GetWindow(dlg, GW_OWNER), nullptr);
        auto texts = ChildTexts(dlg);
        ASSERT_EQ(texts.size(), 4u);
        EXPECT_EQ(texts[0],
                  "Please select a default synth from the Multimedia Properties dialog listbox, "
                  "then press the OK button in the Multimedia Properties dialog. If you are "
                  "unsure of what to select as the default MIDI device, refer to the Release "
                  "Notes file.");
        EXPECT_EQ(texts[1],
                  "If you are installing the Zelvanor, we recommend you choose the QVS Velt "
                  "Series Main Synth as your default synth.");
        EXPECT_NE(texts[2].find("press Done.  Once you press Done, you may then run the Testing "
                                "and Troubleshooting file to test your system.  Then run"),
                  std::string::npos);
        EXPECT_EQ(texts[3], "Done");
        HWND done = GetDlgItem(dlg, IDOK);
        EXPECT_TRUE(SendMessageA(done, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON);
        // The size is given in dialog units, 246 by 137. MapDialogRect turns them into pixels with
        // the dialog's own font, so the comparison does not depend on the font's size.
        RECT client{}, units{0, 0, 246, 137};
        GetClientRect(dlg, &client);
        MapDialogRect(dlg, &units);
        EXPECT_EQ(client.right, units.right);
        EXPECT_EQ(client.bottom, units.bottom);
        // Escape and the close box leave the dialog up.
        SendMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
        SendMessageA(dlg, WM_SYSCOMMAND, SC_CLOSE, 0);
        Press(VK_ESCAPE);
        PumpUntilIdle();
        // Read before Enter is pressed, since the window is gone after that.
        stayedUp = IsWindow(dlg) && IsWindowVisible(dlg);
        Press(VK_RETURN);
    });
    EXPECT_EQ(RunLauncher(), 0);
    SetModalHandler(nullptr);
    EXPECT_EQ(modals, 1);
    EXPECT_TRUE(stayedUp);

    // WinExec does not wait for the started program to finish, so control.txt may be read only
    // after this event.
    ASSERT_EQ(WaitForSingleObject(started, 10000), WAIT_OBJECT_0);
    CloseHandle(started);
    std::ifstream in(zel::machine().DriveC() / "control.txt");
    std::stringstream seen;
    seen << in.rdbuf();
    // The expected text is the arguments without the program name, then 1, the value of
    // SW_SHOWNORMAL.
    EXPECT_EQ(seen.str(), "mmsys.cpl,multimedia,2|1");
}

TEST(Launcher, WithoutAControlPanelShowsTheErrorOnly) {
    int modals = 0;
    SetModalHandler([&](HWND box) {
        ++modals;
        EXPECT_EQ(Text(box), "Setup");
        auto texts = ChildTexts(box);
        // Searched for rather than indexed, because the system builds the message box and the
        // launcher does not set the order of its controls.
        EXPECT_NE(std::find(texts.begin(), texts.end(), "Error running control panel"),
                  texts.end());
        EXPECT_NE(std::find(texts.begin(), texts.end(), "OK"), texts.end());
        EXPECT_EQ(std::find(texts.begin(), texts.end(), "Cancel"), texts.end());
        SendMessageA(box, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(RunLauncher(), 0);
    SetModalHandler(nullptr);
    EXPECT_EQ(modals, 1);
}

}  // namespace
