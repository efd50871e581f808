// The name dialog run modally with the editor's resources: its caption and prompt, the initial
// name cut to 16 characters, OK taking the edit's text and Cancel leaving the result.
#include <gtest/gtest.h>

#include <string>

#include "namedlg.h"
#include "zel/testing.h"
#include "zeleditrc.h"

namespace {

namespace ut = zel::user::testing;

struct Seen {
    std::string caption, prompt, edit;
    DWORD selection = 0;
};

// Runs the dialog; the script reads what it shows, types `typed` and presses `button`.
Seen RunDialog(VNameDialog& dialog, const char* typed, int button, INT_PTR* result) {
    Seen seen;
    ut::SetModalHandler([&](HWND box) {
        char text[128] = {};
        GetWindowTextA(box, text, sizeof text);
        seen.caption = text;
        GetDlgItemTextA(box, IDC_NAME_PROMPT, text, sizeof text);
        seen.prompt = text;
        GetDlgItemTextA(box, IDC_NAME_EDIT, text, sizeof text);
        seen.edit = text;
        seen.selection =
            static_cast<DWORD>(SendDlgItemMessageA(box, IDC_NAME_EDIT, EM_GETSEL, 0, 0));
        if (typed) SetDlgItemTextA(box, IDC_NAME_EDIT, typed);
        PostMessageA(box, WM_COMMAND, static_cast<WPARAM>(button), 0);
    });
    *result = dialog.DoModal();
    ut::SetModalHandler(nullptr);
    return seen;
}

class NameDialog : public ::testing::Test {
  protected:
    void SetUp() override { AfxSetResourceHandle(GetModuleHandleA("zeledit.dll")); }
};

TEST_F(NameDialog, ShowsItsStringsAndTheWholeSelectedNameAndOkTakesTheEdit) {
    VNameDialog dialog(nullptr, IDS_SET_PATCH_NAME, IDS_PATCH_NAME);
    dialog.SetInitialName("Sixteen chars ok");
    INT_PTR result = 0;
    Seen seen = RunDialog(dialog, "A name longer than sixteen", IDOK, &result);
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(seen.caption, "Set Patch Name");
    EXPECT_EQ(seen.prompt, "Patch name:");
    EXPECT_EQ(seen.edit, "Sixteen chars ok");
    EXPECT_EQ(seen.selection, static_cast<DWORD>(MAKELONG(0, 16)));
    // The dialog itself sets no limit on what is typed.
    EXPECT_EQ(dialog.Result(), "A name longer than sixteen");
}

TEST_F(NameDialog, ALongInitialNameIsCutAndCancelKeepsTheResult) {
    VNameDialog dialog(nullptr, IDS_GET_KEYMAP_NAME, IDS_KEYMAP_NAME);
    dialog.SetInitialName("Seventeen chars!!");
    INT_PTR result = 0;
    Seen seen = RunDialog(dialog, "Other", IDCANCEL, &result);
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(seen.caption, "Get Keymap Name");
    EXPECT_EQ(seen.edit, "Seventeen chars!");
    EXPECT_EQ(dialog.Result(), "");
}

}  // namespace
