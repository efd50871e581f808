// The file prompt: the templates' filters with all files last, the template's extension, and
// the folders of the last opened and the last saved file kept apart.
#include <afxwin.h>
#include <gtest/gtest.h>

#include "prompt.h"
#include "zel/filedialog_testing.h"
#include "zel/testing_gtest.h"

namespace {

namespace fd = zel::comdlg::testing;

class CPromptApp : public CWinApp {
  public:
    CPromptApp() : CWinApp("Klangmark") {}
};
CPromptApp theApp;

// A template whose strings are given here instead of a resource.
class CTestTemplate : public CMultiDocTemplate {
  public:
    CTestTemplate(const char* name, const char* ext)
        : CMultiDocTemplate(0, nullptr, nullptr, nullptr), name_(name), ext_(ext) {}
    BOOL GetDocString(CStringA& text, DocStringIndex index) const override {
        text = index == filterName ? name_ : index == filterExt ? ext_ : "";
        return !text.IsEmpty();
    }

  private:
    CStringA name_, ext_;
};

class Prompt : public ::testing::Test {
  protected:
    void SetUp() override {
        zel::user::testing::FailOnUnexpectedModals();
        ASSERT_TRUE(
            AfxWinInit(GetModuleHandleA(nullptr), nullptr, const_cast<LPSTR>(""), SW_SHOWNORMAL));
        for (const char* folder : {"C:\\In", "C:\\Out"}) CreateDirectoryA(folder, nullptr);
        HANDLE h =
            CreateFileA("C:\\In\\a.wav", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        CloseHandle(h);
    }
    void TearDown() override { zel::user::testing::SetModalHandler(nullptr); }
};

TEST_F(Prompt, FiltersAndRememberedFolders) {
    CTestTemplate waves("Wave files (*.wav)", ".wav"), nameless("", ".xyz");
    VWaveFormat format(44100, 2, 16);
    std::vector<std::u16string> types;
    std::u16string shown;
    CString name;
    zel::user::testing::SetModalHandler([&](HWND h) {
        types = fd::FileTypes(h);
        EXPECT_EQ(fd::ChosenFileType(h), 0);
        fd::TypeFileName(h, u"C:\\In\\a.wav");
        fd::PressOk(h);
    });
    ASSERT_TRUE(PromptFileName(format, name, AFX_IDS_OPENFILE, OFN_FILEMUSTEXIST, TRUE, &waves));
    EXPECT_STREQ(name, "C:\\In\\a.wav");
    EXPECT_EQ(types, (std::vector<std::u16string>{u"Wave files (*.wav)", u"All Files (*.*)"}));
    EXPECT_STREQ(theApp.GetProfileString("Settings", "LastOpenedPath"), "C:\\In\\");

    // A template without a filter name adds nothing: all files stay, last and alone.
    zel::user::testing::SetModalHandler([&](HWND h) {
        types = fd::FileTypes(h);
        shown = fd::ShownFolder(h);
        fd::TypeFileName(h, u"C:\\Out\\b");
        fd::PressOk(h);
    });
    name.Empty();
    ASSERT_TRUE(
        PromptFileName(format, name, AFX_IDS_OPENFILE, OFN_PATHMUSTEXIST, FALSE, &nameless));
    EXPECT_EQ(types, std::vector<std::u16string>{u"All Files (*.*)"});
    EXPECT_STREQ(name, "C:\\Out\\b");
    EXPECT_STREQ(theApp.GetProfileString("Settings", "LastSavedPath"), "C:\\Out\\");
    EXPECT_STREQ(theApp.GetProfileString("Settings", "LastOpenedPath"), "C:\\In\\");

    // The next open starts in the folder opened from last; a cancel keeps it.
    zel::user::testing::SetModalHandler([&](HWND h) {
        shown = fd::ShownFolder(h);
        fd::PressCancel(h);
    });
    EXPECT_FALSE(PromptFileName(format, name, AFX_IDS_OPENFILE, 0, TRUE, &waves));
    EXPECT_EQ(shown.substr(0, 5), u"C:\\In");
    EXPECT_STREQ(theApp.GetProfileString("Settings", "LastOpenedPath"), "C:\\In\\");
}

}  // namespace
