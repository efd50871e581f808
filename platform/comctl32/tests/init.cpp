// The classes exist as soon as the library is loaded, before any InitCommonControls call, as
// dialog templates that name them expect; InitCommonControlsEx checks its record.
#include <commctrl.h>
#include <gtest/gtest.h>

namespace {

TEST(CommonControlsTest, ClassesComeWithTheLibrary) {
    // Loaded by name (whether or not the test program was linked with it), never initialised.
    HMODULE lib = LoadLibraryW(u"COMCTL32.DLL");
    ASSERT_TRUE(lib);
    for (LPCWSTR name :
         {UPDOWN_CLASSW, TRACKBAR_CLASSW, PROGRESS_CLASSW, WC_TABCONTROLW, WC_LISTVIEWW, WC_HEADERW,
          TOOLTIPS_CLASSW, STATUSCLASSNAMEW, ANIMATE_CLASSW}) {
        HWND h = CreateWindowExW(0, name, u"", WS_POPUP, 0, 0, 50, 20, nullptr, nullptr, nullptr,
                                 nullptr);
        EXPECT_TRUE(h) << std::string(name, name + std::char_traits<char16_t>::length(name));
        DestroyWindow(h);
    }
    auto initEx = reinterpret_cast<BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*)>(
        GetProcAddress(lib, "InitCommonControlsEx"));
    ASSERT_TRUE(initEx);
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES};
    EXPECT_TRUE(initEx(&icc));
    icc.dwSize = 4;
    EXPECT_FALSE(initEx(&icc));
    EXPECT_FALSE(initEx(nullptr));
}

}  // namespace
