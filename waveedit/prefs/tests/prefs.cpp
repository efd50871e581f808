// The preferences sheet driven as the user drives it: pages shown, fields typed, wells and
// radio buttons clicked, OK pressed; checked in the registry, the profile, the recent-file list
// and the pages' texts.
#include <afxwin.h>
#include <commdlg.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "prefs.h"
#include "vsettings.h"
#include "zel/testing_gtest.h"

namespace {

using zel::user::testing::SetModalHandler;

// Drives the modal preferences sheet from inside its own modal loop and then checks what it left
// behind. A test stores the settings it needs, calls Run, and its callback activates pages with
// Page, sends messages to their controls and presses OK or Cancel. Once the sheet has closed,
// Value reads the registry directly, while the mixer path is read through the application's
// profile. The fixture registers its section table before the sheet is built, since the pages read
// their settings through it. Expectations of "absent" or of a default need a DEFAULT key that
// holds no values from an earlier test.
const char kDefaults[] = "Software\\Quorvel\\Klangmark\\Defaults";

class PrefsApp : public CWinApp {
  public:
    PrefsApp() : CWinApp("Klangmark") {}
    // LoadStdProfileSettings is protected in CWinApp, so a test reaches it through this method.
    // Without the call m_pRecentFileList stays null, which is the state in which the other tests
    // press OK.
    void UseRecentFiles(int size) { LoadStdProfileSettings(UINT(size)); }
};

// A DWORD or text value of the DEFAULT key; nullopt-like "absent" when missing.
std::string Value(const char* name) {
    HKEY key = nullptr;
    // A missing key and a missing value give the same answer, so a caller can't tell them apart.
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kDefaults, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "absent";
    BYTE data[512] = {};
    DWORD type = 0, size = sizeof data;
    LONG r = RegQueryValueExA(key, name, nullptr, &type, data, &size);
    RegCloseKey(key);
    if (r != ERROR_SUCCESS) return "absent";
    // Numbers come back as signed decimal text: the colour 0xFF0000 reads as "16711680".
    if (type == REG_DWORD) return std::to_string(*reinterpret_cast<LONG*>(data));
    return reinterpret_cast<char*>(data);
}

std::string Text(HWND page, int id) {
    char text[256] = {};
    GetDlgItemTextA(page, id, text, sizeof text);
    return text;
}

class Prefs : public testing::Test {
  protected:
    void SetUp() override {
        zel::user::testing::FailOnUnexpectedModals();
        VInfoTable::SetAppTable(&table_);
        app_.m_pszProfileName = "Klangmark.ini";
    }
    void TearDown() override {
        SetModalHandler(nullptr);
        // The app table is a bare pointer to table_, so it is cleared before that member is
        // destroyed.
        VInfoTable::SetAppTable(nullptr);
    }
    // Runs the preferences; `sheet` answers the sheet, `other` any other modal window.
    void Run(std::function<void(CPropertySheet&)> sheet, std::function<void(HWND)> other = nullptr,
             LONG layout = 1) {
        // One handler serves nested modal windows. The sheet is recognised by its permanent MFC
        // object; a window that is no CPropertySheet, such as the colour dialog, goes to the
        // second callback or fails the test.
        SetModalHandler([=](HWND h) {
            if (auto* s = dynamic_cast<CPropertySheet*>(CWnd::FromHandlePermanent(h)))
                sheet(*s);
            else if (other)
                other(h);
            else
                ADD_FAILURE() << "unexpected modal window";
        });
        ShowPreferences(nullptr, layout);
    }
    static HWND Page(CPropertySheet& s, int index) {
        // A page's window is created when the page is first activated, so m_hWnd is usable only
        // after this call. Activation also makes it a shown page, which OK then writes.
        s.SetActivePage(index);
        return s.GetPage(index)->m_hWnd;
    }

    PrefsApp app_;
    VInfoTable table_{KmResourceModule()};
};

TEST_F(Prefs, OkWritesEveryShownPage) {
    Run([](CPropertySheet& s) {
        HWND general = Page(s, 0);
        SetDlgItemTextA(general, 1108, "6");
        SetDlgItemTextA(general, 1106, "C:\\Tools\\mix.exe");
        SendDlgItemMessageA(general, 1113, BM_CLICK, 0, 0);
        SendDlgItemMessageA(general, 1114, BM_CLICK, 0, 0);
        HWND edit = Page(s, 1);
        SetDlgItemTextA(edit, 1098, "C:\\Scratch");
        SetDlgItemTextA(edit, 1101, "12x");  // taken as typed: 12
        SetDlgItemTextA(edit, 1103, "abc");  // no number: 0
        SendDlgItemMessageA(edit, 1099, BM_CLICK, 0, 0);
        HWND view = Page(s, 2);
        SendDlgItemMessageA(view, 1106, BM_CLICK, 0, 0);
        s.PressButton(PSBTN_OK);
    });
    struct Case {
        const char* name;
        std::string value;
    } cases[] = {{"MRUSize", "6"},         {"AutoMaxApp", "1"},
                 {"AutoMaxView", "0"},     {"TempPath", "C:\\Scratch"},
                 {"UndoSize", "12"},       {"LowDiskSize", "0"},
                 {"SnapToZero", "0"},      {"RulerFormat", "Seconds"},
                 {"BackgroundColor", "0"}, {"ForegroundColor", std::to_string(0xFF0000)}};
    // The wells were not touched, yet their default colours are stored, because OK writes a shown
    // page as a whole. The check boxes flip from their defaults: AutoMaxApp from 0 to 1,
    // AutoMaxView and SnapToZero from 1 to 0.
    for (const auto& c : cases) EXPECT_EQ(Value(c.name), c.value) << c.name;
    EXPECT_STREQ(app_.GetProfileString("Mixer", "Mixolvan", "none"), "C:\\Tools\\mix.exe");
}

// Only the General page is activated here, so the settings of the other two must stay out of the
// registry instead of being filled in with their defaults.
TEST_F(Prefs, PagesNeverShownKeepTheirSettings) {
    Run([](CPropertySheet& s) {
        SetDlgItemTextA(Page(s, 0), 1108, "3");
        s.PressButton(PSBTN_OK);
    });
    EXPECT_EQ(Value("MRUSize"), "3");
    for (const char* name :
         {"TempPath", "UndoSize", "SnapToZero", "RulerFormat", "BackgroundColor", "PeakColor"})
        EXPECT_EQ(Value(name), "absent") << name;
}

TEST_F(Prefs, ARulerFormatOfAnotherSpellingIsSamplesAndIsStoredSo) {
    // Spelling is compared with case: "time" matches no format and falls back to Samples, while
    // "Time" further down is recognised.
    VSectionDefault().SetRulerFormat("time");
    Run([](CPropertySheet& s) {
        HWND view = Page(s, 2);
        EXPECT_EQ(IsDlgButtonChecked(view, 1104), UINT(BST_CHECKED));
        EXPECT_EQ(IsDlgButtonChecked(view, 1105), UINT(BST_UNCHECKED));
        s.PressButton(PSBTN_OK);
    });
    EXPECT_EQ(Value("RulerFormat"), "Samples");
    VSectionDefault().SetRulerFormat("Time");
    // The page's constructor reads the setting, so the result can be checked without creating a
    // window.
    EXPECT_EQ(VUserViewPrefs().GetRulerFormat(), VUserViewPrefs::Time);
    VSectionDefault().SetSnapToZero(0);
    EXPECT_FALSE(VUserEditPrefs().IsSnapToZero());
}

TEST_F(Prefs, PagesShowTheirTextsRangesAndStoredValues) {
    // 7 differs from the default of 5, so the undo field can show it only by reading the stored
    // value.
    VSectionDefault().SetUndoSize(7);
    Run([](CPropertySheet& s) {
        HWND general = Page(s, 0);
        EXPECT_EQ(Text(general, 1107), "Number of files in most recently used list:");
        EXPECT_EQ(Text(general, 1113), "&Maximize Application on Startup");
        EXPECT_EQ(Text(general, 1108), "4");
        EXPECT_EQ(IsDlgButtonChecked(general, 1114), UINT(BST_CHECKED));
        EXPECT_EQ(Text(general, 1106), "");  // got "S&econds", then the (empty) mixer path
        // Apply becomes available with the first change.
        HWND apply = GetDlgItem(s.m_hWnd, 0x3021);
        EXPECT_FALSE(IsWindowEnabled(apply));
        SendDlgItemMessageA(general, 1114, BM_CLICK, 0, 0);
        EXPECT_TRUE(IsWindowEnabled(apply));
        HWND edit = Page(s, 1);
        EXPECT_EQ(Text(edit, 1102), "Number of Undo Levels:");
        EXPECT_EQ(Text(edit, 1101), "7");
        EXPECT_EQ(Text(edit, 1103), "10");
        HWND view = Page(s, 2);
        EXPECT_EQ(Text(view, 1097), "Colors:");
        EXPECT_EQ(Text(view, 1105), "&Time");
        char caption[64] = {};
        GetWindowTextA(view, caption, sizeof caption);
        EXPECT_STREQ(caption, "View");
        int low = 0, high = 0;
        struct Spin {
            HWND page;
            int id, low, high;
        } spins[] = {{general, 1109, 1, 9}, {edit, 1100, 1, 99}, {edit, 1104, 1, 1000}};
        for (const auto& sp : spins) {
            SendDlgItemMessageA(sp.page, sp.id, UDM_GETRANGE32, WPARAM(&low), LPARAM(&high));
            EXPECT_EQ(low, sp.low) << sp.id;
            EXPECT_EQ(high, sp.high) << sp.id;
        }
        s.PressButton(PSBTN_CANCEL);
    });
    // SetUndoSize has already created the key, so it is the MRUSize value itself that must be
    // missing: Cancel stores nothing, even after a check box was changed.
    EXPECT_EQ(Value("MRUSize"), "absent");
}

TEST_F(Prefs, ALanguageLibraryReplacesTheTextsItHas) {
    HINSTANCE lang = LoadLibraryA("KGMLANGTEST.DLL");
    ASSERT_NE(lang, nullptr);
    // The sheet looks up its texts through the MFC resource handle, so the library has to be set
    // before Run.
    AfxSetResourceHandle(lang);
    Run([](CPropertySheet& s) {
        char caption[64] = {};
        GetWindowTextA(s.m_hWnd, caption, sizeof caption);
        EXPECT_STREQ(caption, "Einstellungen");
        HWND general = Page(s, 0);
        EXPECT_EQ(Text(general, 1107), "Anzahl der zuletzt benutzten Dateien:");
        GetWindowTextA(general, caption, sizeof caption);
        EXPECT_STREQ(caption, "Allgemein");
        // A control without a string of the library keeps the template's placeholder.
        EXPECT_EQ(Text(Page(s, 1), 1102), "Undo");
        s.PressButton(PSBTN_CANCEL);
    });
    // The handle must point away from the library before it is unloaded, or later resource lookups
    // would use a freed module.
    AfxSetResourceHandle(GetModuleHandleA(nullptr));
    FreeLibrary(lang);
}

TEST_F(Prefs, AWellOpensTheColourDialogAtItsColourAndTheChoiceIsStored) {
    DWORD flags = 0;
    // The click on the well opens the colour dialog while the sheet's callback is still running,
    // so the second callback runs nested in the first, before OK is pressed.
    Run(
        [](CPropertySheet& s) {
            HWND view = Page(s, 2);
            SendDlgItemMessageA(view, 1091, BM_CLICK, 0, 0);  // the peak colour
            s.PressButton(PSBTN_OK);
        },
        [&](HWND dlg) {
            constexpr int kRed = 706, kBlue = 708;
            // The flags can't be asked of the open dialog, so the visibility of its red field
            // stands for CC_FULLOPEN.
            flags = IsWindowVisible(GetDlgItem(dlg, kRed)) ? CC_FULLOPEN : 0;
            // A COLORREF is laid out as 0x00BBGGRR, so the default peak colour 0xFFFF00 has blue
            // 255, green 255 and red 0.
            EXPECT_EQ(GetDlgItemInt(dlg, kBlue, nullptr, FALSE), 255u);  // the stored peak colour
            SendMessageW(dlg, RegisterWindowMessageW(SETRGBSTRINGW), 0, RGB(10, 20, 30));
            SendMessageW(dlg, WM_COMMAND, IDOK, 0);
        });
    EXPECT_EQ(flags, 0u);  // the custom-colour part stays closed
    // The stored number is 10 + 20 * 256 + 30 * 65536 = 1971210.
    EXPECT_EQ(Value("PeakColor"), std::to_string(RGB(10, 20, 30)));
    EXPECT_EQ(Value("LoopBoundaryColor"), std::to_string(0xFFFF00));
}

TEST_F(Prefs, TheRecentFileListTakesItsNewSizeAtOnce) {
    app_.UseRecentFiles(4);
    // Add puts the newest file in front, so the loop leaves the order a, b, c, d, and a size of 2
    // keeps a and b.
    for (const char* f : {"C:\\d.wav", "C:\\c.wav", "C:\\b.wav", "C:\\a.wav"})
        app_.m_pRecentFileList->Add(f);
    Run([](CPropertySheet& s) {
        SetDlgItemTextA(Page(s, 0), 1108, "2");
        s.PressButton(PSBTN_OK);
    });
    // The list is fetched from the application again, so the checks hold even if the size change
    // replaced the object.
    ASSERT_NE(app_.m_pRecentFileList, nullptr);
    EXPECT_EQ(app_.m_pRecentFileList->GetSize(), 2);
    EXPECT_STREQ((*app_.m_pRecentFileList)[0], "C:\\a.wav");
    EXPECT_STREQ((*app_.m_pRecentFileList)[1], "C:\\b.wav");
}

TEST_F(Prefs, LayoutFourHidesTheMixerFieldAndKeepsItsPath) {
    VSectionDefault().SetMixer("C:\\old.exe");
    Run(
        [](CPropertySheet& s) {
            HWND general = Page(s, 0);
            EXPECT_FALSE(IsWindowVisible(GetDlgItem(general, 1106)));
            EXPECT_FALSE(IsWindowVisible(GetDlgItem(general, 1110)));
            s.PressButton(PSBTN_OK);
        },
        nullptr, 4);
    // The path must survive OK although its field was hidden.
    EXPECT_STREQ(app_.GetProfileString("Mixer", "Mixolvan", "none"), "C:\\old.exe");
}

}  // namespace
