// The Save As dialog's format controls in the explorer dialog: the preselection, the layout
// under the file-type controls, a change of tag and the format the holder takes on OK.
#include <gtest/gtest.h>

#include <string>

#include "saveasdlg.h"
#include "zel/filedialog_testing.h"
#include "zel/testing_gtest.h"

namespace {

namespace fd = zel::comdlg::testing;

// Gives the text of the current entry, or an empty string when nothing is selected, since
// CB_GETCURSEL then returns -1. CB_GETLBTEXT takes no buffer size, so entries have to stay below
// 256 characters.
std::string Selected(HWND combo) {
    int i = int(SendMessageA(combo, CB_GETCURSEL, 0, 0));
    if (i < 0) return "";
    char text[256] = {};
    SendMessageA(combo, CB_GETLBTEXT, WPARAM(i), LPARAM(text));
    return text;
}

// Screen coordinates let controls with different parents, the dialog's own and those of the format
// part, be compared directly.
RECT Screen(HWND w) {
    RECT r = {};
    GetWindowRect(w, &r);
    return r;
}

// Each test starts with both drivers registered and the manager freshly bound, and ends with it
// unbound.
class SaveAs : public ::testing::Test {
  protected:
    void SetUp() override {
        zel::user::testing::FailOnUnexpectedModals();
        for (auto [alias, file] :
             {std::pair{u"msacm.pcmconv", u"pcmconv.acm"}, {u"msacm.imaadpcm", u"imaadp32.acm"}}) {
            HKEY key = nullptr;
            RegCreateKeyW(HKEY_LOCAL_MACHINE,
                          u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Drivers32", &key);
            std::u16string v = file;
            // The size counts the terminating null at two bytes a character: "imaadp32.acm" has 12
            // characters, so 26 bytes are written.
            RegSetValueExW(key, alias, 0, REG_SZ, reinterpret_cast<const BYTE*>(v.c_str()),
                           DWORD((v.size() + 1) * 2));
            RegCloseKey(key);
        }
        // The manager keeps its state for the life of its module; this extra load keeps the
        // module (and so that state) for the test's life, whatever the editor binds and frees.
        static HMODULE pinned = LoadLibraryA("MSACM32.DLL");
        ASSERT_NE(pinned, nullptr);
        UnbindAcm();
        ASSERT_TRUE(BindAcm());
    }
    void TearDown() override {
        // The tests' handlers capture their locals by reference, and those are gone by now, so no
        // handler may stay installed.
        zel::user::testing::SetModalHandler(nullptr);
        UnbindAcm();
    }
};

TEST_F(SaveAs, PreselectsTheDocumentsFormatAndTakesTheChosenOne) {
    VWaveFormat holder(44100, 2, 16);
    VAcmFormatList pcm(WAVE_FORMAT_PCM);
    // An index into the list, negative when nothing fits; the preselected attributes are checked
    // against this entry.
    int exact = PreferredFormat(pcm, holder);
    ASSERT_GE(exact, 0);
    VAcmFormatList ima(0x11);
    // Entry 0 is dereferenced after the dialog closes, so an empty list has to stop the test here.
    ASSERT_FALSE(ima.Items().empty());
    VWaveSaveAsDlg dlg(holder, FALSE, "wav", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                       "Wave files (*.wav)|*.wav||");
    dlg.m_ofn.lpstrInitialDir = "C:\\";
    std::string imaChoice;
    // The handler runs inside DoModal while the dialog is open, which is why it can read
    // dlg.m_hWnd and the live controls.
    zel::user::testing::SetModalHandler([&](HWND h) {
        ASSERT_TRUE(fd::IsFileDialog(h));
        ASSERT_NE(dlg.m_hWnd, nullptr);
        HWND formats = GetDlgItem(dlg.m_hWnd, 1086), attributes = GetDlgItem(dlg.m_hWnd, 1084);
        char label[32] = {};
        GetDlgItemTextA(dlg.m_hWnd, 1085, label, sizeof label);
        EXPECT_STREQ(label, "&Attributes:");
        GetDlgItemTextA(dlg.m_hWnd, 1087, label, sizeof label);
        EXPECT_STREQ(label, "&Formats:");
        EXPECT_EQ(Selected(formats), "PCM");
        EXPECT_EQ(Selected(attributes), pcm.Items()[size_t(exact)]->name);
        // Under the file-type label and combo, with their left edges and widths.
        RECT typeLabel = Screen(GetDlgItem(h, 1089)), typeCombo = Screen(GetDlgItem(h, 1136));
        RECT fl = Screen(GetDlgItem(dlg.m_hWnd, 1087)), fc = Screen(formats),
             ac = Screen(attributes);
        EXPECT_EQ(fl.left, typeLabel.left);
        EXPECT_EQ(fl.right - fl.left, typeLabel.right - typeLabel.left);
        EXPECT_EQ(fc.left, typeCombo.left);
        EXPECT_EQ(fc.right - fc.left, typeCombo.right - typeCombo.left);
        // A rectangle's bottom lies one past its last row: with fc.bottom at 100, a top of 100
        // passes and 99 fails, so the combos may touch but not overlap.
        EXPECT_GT(ac.top, fc.bottom - 1);
        POINT inside = {(ac.left + ac.right) / 2, (ac.top + ac.bottom) / 2},
              edge = {ac.left, inside.y};
        // The centre of the attributes combo counts as a hit, while a point on its left border
        // column yields 0.
        EXPECT_EQ(dlg.ControlAtPoint(inside), 1084u);
        EXPECT_EQ(dlg.ControlAtPoint(edge), 0u);
        // Another tag: its formats replace the attributes.
        int imaItem =
            int(SendMessageA(formats, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM("IMA ADPCM")));
        ASSERT_GE(imaItem, 0);
        SendMessageA(formats, CB_SETCURSEL, WPARAM(imaItem), 0);
        // CB_SETCURSEL sends no notification, so the test sends the CBN_SELCHANGE that a user's
        // choice would cause; without it the attributes would not be refilled.
        SendMessageA(dlg.m_hWnd, WM_COMMAND, MAKEWPARAM(1086, CBN_SELCHANGE), LPARAM(formats));
        EXPECT_EQ(int(SendMessageA(attributes, CB_GETCOUNT, 0, 0)), int(ima.Items().size()));
        SendMessageA(attributes, CB_SETCURSEL, 0, 0);
        // Copied while the combo exists, because the comparison comes after DoModal has returned.
        imaChoice = Selected(attributes);
        fd::TypeFileName(h, u"take");
        fd::PressOk(h);
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    // Only "take" was typed: the folder comes from lpstrInitialDir and the extension from the
    // default "wav".
    EXPECT_EQ(dlg.GetPathName(), CString("C:\\take.wav"));
    EXPECT_EQ(imaChoice, ima.Items()[0]->name);
    EXPECT_TRUE(holder == ima.Items()[0]->format);
    EXPECT_EQ(holder.Size(), ima.Items()[0]->format.Size());
}

TEST_F(SaveAs, CancelKeepsTheFormatAndNoManagerLeavesTheCombosEmpty) {
    UnbindAcm();
    // Binding to a library that cannot be loaded must report failure, and the dialog must still
    // open afterwards.
    EXPECT_FALSE(BindAcm("NOACM32.DLL"));
    VWaveFormat holder(22050, 1, 8);
    VWaveSaveAsDlg dlg(holder, FALSE, "wav");
    zel::user::testing::SetModalHandler([&](HWND h) {
        EXPECT_EQ(SendDlgItemMessageA(dlg.m_hWnd, 1086, CB_GETCOUNT, 0, 0), 0);
        EXPECT_EQ(SendDlgItemMessageA(dlg.m_hWnd, 1084, CB_GETCOUNT, 0, 0), 0);
        fd::PressCancel(h);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // The holder is compared with a newly built format of the same values, so a change made before
    // Cancel would show.
    EXPECT_TRUE(holder == VWaveFormat(22050, 1, 8));
}

}  // namespace
