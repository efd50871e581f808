// The Preferences sheet run from the Options menu: the Start-up boxes that exclude each other,
// the "Continue?" question on leaving a page that names a missing file, the Defaults page's
// half-decibel field, and what OK and Cancel leave in zeledit.ini and zelcom.ini.
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "dialogsrc.h"
#include "quickeditor.h"
#include "spinctrl.h"
#include "zel/filedialog_testing.h"

namespace {

using namespace dialogs;
namespace fd = zel::comdlg::testing;

// This caption is how the modal handler tells the editor's message boxes from the sheet itself.
const char kError[] = "Zelvanor Patch Editor Error";

class Preferences : public SynthDialogs {
  protected:
    // Runs the sheet through its menu command: `script` drives it, message boxes are kept and
    // answered from `answers` in order.
    void RunSheet(std::function<void(HWND)> script) {
        // One handler gets every modal window opened while the sheet runs, nested ones too, so the
        // order matters: file dialogs and error boxes are dealt with and left first, and what
        // remains is taken for the sheet and given to `script`. A test that opens a file dialog
        // must have set `fileDialog` before, since calling an empty std::function throws.
        ut::SetModalHandler([&](HWND window) {
            if (fd::IsFileDialog(window)) {
                fileDialog(window);
                return;
            }
            char caption[64] = {};
            GetWindowTextA(window, caption, sizeof caption);
            if (std::string(caption) == kError) {
                // 0xFFFF is the control id of a message box's text. Text() holds 127 characters at
                // most, so a longer message would be kept cut.
                boxes.push_back(Text(window, 0xFFFF));
                // With no answers left a box gets IDCANCEL; tests expecting a question queue one
                // answer for each box.
                int answer = answers.empty() ? IDCANCEL : answers.front();
                if (!answers.empty()) answers.pop_front();
                PostMessageA(window, WM_COMMAND, static_cast<WPARAM>(answer), 0);
                return;
            }
            script(window);
        });
        // The message is sent, so this returns only once the sheet has closed; the handler must be
        // in place before it, and the results can be checked right after RunSheet.
        SendMessageA(hub->m_hWnd, WM_COMMAND, ID_PREFERENCES, 0);
        // The handler refers to `script`, which ends with this call, so it must not stay
        // installed.
        ut::SetModalHandler(nullptr);
    }
    static HWND Page(HWND sheet) {
        return reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    }
    // BM_CLICK makes the button notify its page as a user's click does; setting the check mark
    // alone would not run the page's code that switches the other controls.
    static void Click(HWND page, int id) { SendDlgItemMessageA(page, id, BM_CLICK, 0, 0); }
    static bool Checked(HWND page, int id) { return IsDlgButtonChecked(page, id) == BST_CHECKED; }
    static bool Enabled(HWND page, int id) { return IsWindowEnabled(GetDlgItem(page, id)); }

    // Box texts in the order shown, kept across the whole test so that the number of questions is
    // checked too.
    std::vector<std::string> boxes;
    std::deque<int> answers;
    std::function<void(HWND)> fileDialog;
};

TEST_F(Preferences, StartupBoxesExcludeEachOtherAndAMissingFileMayBeKept) {
    StartEditor();
    // In order: No to the first try at leaving Start-up, Yes to the second, and Yes to the
    // question about the wave editor when OK is pressed.
    answers = {IDNO, IDYES, IDYES};
    RunSheet([&](HWND sheet) {
        char caption[64] = {};
        GetWindowTextA(sheet, caption, sizeof caption);
        EXPECT_STREQ(caption, "Preferences");
        HWND tabs = reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETTABCONTROL, 0, 0));
        std::vector<std::string> titles;
        for (int i = 0; i < 3; ++i) {
            char text[40] = {};
            TCITEMA item{};
            item.mask = TCIF_TEXT;
            item.pszText = text;
            item.cchTextMax = sizeof text;
            SendMessageA(tabs, TCM_GETITEMA, static_cast<WPARAM>(i),
                         reinterpret_cast<LPARAM>(&item));
            titles.push_back(text);
        }
        EXPECT_EQ(titles, (std::vector<std::string>{"Start-up", "Audio", "Defaults"}));

        HWND startup = Page(sheet);
        EXPECT_TRUE(Checked(startup, IDC_LOAD_SYNTH_STATE));
        EXPECT_FALSE(Checked(startup, IDC_SEND_DEFAULT_BANK));
        EXPECT_FALSE(Enabled(startup, IDC_DEFAULT_BANK));
        EXPECT_FALSE(Enabled(startup, IDC_BROWSE_BANK));
        Click(startup, IDC_SEND_DEFAULT_BANK);
        EXPECT_FALSE(Checked(startup, IDC_LOAD_SYNTH_STATE));
        EXPECT_TRUE(Enabled(startup, IDC_DEFAULT_BANK));
        EXPECT_TRUE(Enabled(startup, IDC_BROWSE_BANK));
        Click(startup, IDC_LOAD_SYNTH_STATE);
        EXPECT_FALSE(Checked(startup, IDC_SEND_DEFAULT_BANK));
        EXPECT_FALSE(Enabled(startup, IDC_DEFAULT_BANK));
        Click(startup, IDC_SEND_DEFAULT_BANK);
        SetDlgItemTextA(startup, IDC_DEFAULT_BANK, "C:\\missing.zbf");

        // No keeps the page; Yes lets the user go on with the missing file.
        SendMessageA(sheet, PSM_SETCURSEL, 2, 0);
        // The first answer, No, was used up here, so the same page window is still current; the
        // next try takes the Yes.
        EXPECT_EQ(Page(sheet), startup);
        SendMessageA(sheet, PSM_SETCURSEL, 2, 0);
        HWND defaults = Page(sheet);
        ASSERT_NE(defaults, startup);
        EXPECT_EQ(Text(defaults, IDC_RAM_ADJUST), "0");
        EXPECT_EQ(Text(defaults, IDC_ROM_ADJUST), "0");
        // Only a control already attached to a lasting C++ object is found this way; otherwise the
        // result is null, which the assertion stops at before GetPos is called.
        auto* spin = dynamic_cast<VSpinCtrl*>(
            CWnd::FromHandlePermanent(GetDlgItem(defaults, IDC_HDR_ADJUST_SPIN)));
        ASSERT_NE(spin, nullptr);
        // The spin control counts half decibels: -12 stands for -6.0 dB.
        EXPECT_EQ(spin->GetPos(), -12);
        EXPECT_EQ(Text(defaults, IDC_LAYER_LEVEL), "64");

        SendMessageA(sheet, PSM_SETCURSEL, 1, 0);
        HWND audio = Page(sheet);
        EXPECT_EQ(Text(audio, IDC_WAVE_EDITOR), "");
        SetDlgItemTextA(audio, IDC_WAVE_EDITOR, "C:\\nowhere.exe");
        SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
    });
    const std::string missing = "Could not open C:\\missing.zbf. \r\nFile not found.\n\nContinue?";
    EXPECT_EQ(boxes, (std::vector<std::string>{
                         missing, missing,
                         "Could not open C:\\nowhere.exe. \r\nFile not found.\n\nContinue?"}));
    // The fallback 7 differs from both 0 and 1, so a key that was never written fails the check
    // instead of passing as a default.
    EXPECT_EQ(EditorProfileInt("Startup", "LoadDefaultBank", 7), 1u);
    EXPECT_EQ(EditorProfileInt("Startup", "GetSynthState", 7), 0u);
    EXPECT_EQ(EditorProfileString("Startup", "DefaultBank", ""), "C:\\missing.zbf");
    EXPECT_EQ(EditorProfileString("Defaults", "WaveEditor", ""), "C:\\nowhere.exe");
    EXPECT_EQ(EditorProfileInt("Defaults", "LayerLevel", 7), 64u);
    EXPECT_EQ(EditorProfileInt("Defaults", "RAMAmpAdjust", 7), 0u);
    // The sample header's default of -12 (-6.0 dB) is kept as its unsigned byte.
    EXPECT_EQ(IniText("Defaults", "SmpHdrAmpAdjust", "zelcom.ini"), "244");
    // The stored byte is read back with its sign: 244 - 256 = -12.
    EXPECT_EQ(GetSmpHdrAmpAdjust(), -12);
}

TEST_F(Preferences, SavedSettingsShowTheBrowserStartsInTheBanksFolderAndCancelWritesNothing) {
    StartEditor();
    CreateDirectoryA("C:\\Banks", nullptr);
    // Empty files are enough, as the bank is only listed and checked for existence here, not
    // loaded.
    for (const char* name : {"C:\\Banks\\a.zbf", "C:\\Banks\\b.zbf"})
        CloseHandle(CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    WriteEditorProfileInt("Startup", "LoadDefaultBank", 1);
    WriteEditorProfileString("Startup", "DefaultBank", "C:\\Banks\\a.zbf");
    WriteEditorProfileInt("Defaults", "RAMAmpAdjust", -5);
    // 249 is the unsigned byte of -7, and -7 half decibels show as "-3.5" on the Defaults page.
    WritePrivateProfileStringA("Defaults", "SmpHdrAmpAdjust", "249", "zelcom.ini");
    // Filled in while the file dialog is open and checked after the sheet has closed, so both are
    // declared outside the script.
    std::u16string shownFolder;
    std::vector<std::u16string> shownFiles;
    RunSheet([&](HWND sheet) {
        HWND startup = Page(sheet);
        EXPECT_TRUE(Checked(startup, IDC_SEND_DEFAULT_BANK));
        EXPECT_FALSE(Checked(startup, IDC_LOAD_SYNTH_STATE));
        EXPECT_TRUE(Enabled(startup, IDC_DEFAULT_BANK));
        EXPECT_EQ(Text(startup, IDC_DEFAULT_BANK), "C:\\Banks\\a.zbf");
        // "....": the bank files of the current bank's folder; the choice goes into the field.
        fileDialog = [&](HWND dialog) {
            shownFolder = fd::ShownFolder(dialog);
            shownFiles = fd::ShownFiles(dialog);
            fd::TypeFileName(dialog, u"b.zbf");
            fd::PressOk(dialog);
        };
        // The click returns only after the nested file dialog has been answered, so the field can
        // be read on the next line.
        Click(startup, IDC_BROWSE_BANK);
        EXPECT_EQ(Text(startup, IDC_DEFAULT_BANK), "C:\\Banks\\b.zbf");

        SendMessageA(sheet, PSM_SETCURSEL, 2, 0);  // the bank exists: no question
        HWND defaults = Page(sheet);
        EXPECT_EQ(Text(defaults, IDC_RAM_ADJUST), "-5");
        EXPECT_EQ(Text(defaults, IDC_HDR_ADJUST), "-3.5");
        // A typed value is read back as half decibels, its fraction dropped.
        HWND field = GetDlgItem(defaults, IDC_HDR_ADJUST);
        SetFocus(field);
        SetWindowTextA(field, "-6.25");
        // Setting the text from code clears the edit's modified flag, so it is set by hand to look
        // like typing.
        SendMessageA(field, EM_SETMODIFY, TRUE, 0);
        // Moving the focus away makes the field report that it lost it, after which the typed
        // value is taken: -6.25 * 2 = -12.5, cut to -12.
        SetFocus(GetDlgItem(defaults, IDC_LAYER_LEVEL));
        auto* spin = dynamic_cast<VSpinCtrl*>(
            CWnd::FromHandlePermanent(GetDlgItem(defaults, IDC_HDR_ADJUST_SPIN)));
        ASSERT_NE(spin, nullptr);
        EXPECT_EQ(spin->GetPos(), -12);
        // Posted, not sent, so the script returns before the sheet begins to close.
        PostMessageA(sheet, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(shownFolder, u"C:\\Banks");
    EXPECT_EQ(shownFiles, (std::vector<std::u16string>{u"a.zbf", u"b.zbf"}));
    EXPECT_TRUE(boxes.empty());
    // The field had been changed to -12, which would have been stored as 244; the old 249 shows
    // that Cancel dropped it.
    EXPECT_EQ(IniText("Defaults", "SmpHdrAmpAdjust", "zelcom.ini"), "249");
    EXPECT_EQ(EditorProfileString("Startup", "DefaultBank", ""), "C:\\Banks\\a.zbf");
    // Getting the fallback back means the key is still absent, though the page showed its box
    // unchecked.
    EXPECT_EQ(EditorProfileInt("Startup", "GetSynthState", 7), 7u);
}

}  // namespace
