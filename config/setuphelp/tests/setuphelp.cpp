// The installer support library's exports as an installer calls them: fonts registered in
// win.ini from the fonts folder, and the wave-output check.
#include <gtest/gtest.h>
#include <mmsystem.h>
#include <windows.h>

#include <cctype>
#include <filesystem>
#include <string>

#include "chain.h"
#include "zel/paths.h"

namespace {

using InstallFontProc = int(__cdecl*)(LPCSTR, DWORD);
using WaveOutWorksProc = DWORD(__cdecl*)(LPCSTR);

// Loads the installer library for each test, resolves its two exports by name and calls them
// through plain function pointers, as an installer would. The outcome is read back from outside
// the library: win.ini entries through the profile functions, and font files through the host
// paths that Windows paths resolve to. SetUp must succeed before a test body runs, because the
// bodies use the pointers without checking them.
class SetupHelp : public ::testing::Test {
  protected:
    void SetUp() override {
        module_ = LoadLibraryW(u"setuphelp32.dll");
        ASSERT_NE(module_, nullptr);
        installFont = reinterpret_cast<InstallFontProc>(GetProcAddress(module_, "installFont"));
        waveOutWorks = reinterpret_cast<WaveOutWorksProc>(GetProcAddress(module_, "waveOutWorks"));
        ASSERT_NE(installFont, nullptr);
        ASSERT_NE(waveOutWorks, nullptr);
    }
    void TearDown() override { FreeLibrary(module_); }

    static std::string WinIni(const char* key) {
        char value[64] = {};
        GetPrivateProfileStringA("fonts", key, "", value, sizeof value, "win.ini");
        return value;
    }
    // A file of the Windows folder, on the host.
    static std::filesystem::path Host(const std::string& windowsPath) {
        return *zel::paths::Resolve(windowsPath);
    }

    HMODULE module_ = nullptr;
    InstallFontProc installFont = nullptr;
    WaveOutWorksProc waveOutWorks = nullptr;
};

TEST_F(SetupHelp, InstallsTrueTypeAndBitmapFontsIntoWinIni) {
    std::filesystem::create_directories(Host("C:\\WINDOWS\\Fonts"));
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
                               Host("C:\\WINDOWS\\Fonts\\qrmfont.ttf"));
    // The cases run in order and share one fonts folder, so the second call has to replace the
    // qrmfont.fot made by the first. Its flag of 7 shows that a nonzero value other than 1 also
    // selects TrueType. The test puts no zellcd.fon in the folder, yet that call must succeed,
    // since only the win.ini write decides the result.
    const struct {
        const char* name;
        DWORD trueType;
        const char* key;
        const char* value;
    } cases[] = {
        {"qrmfont", 1, "QRM (TrueType)", "qrmfont.fot"},
        {"qrmfont", 7, "QRM (TrueType)", "qrmfont.fot"},  // again: the resource file exists
        {"zellcd", 0, "Quorvel LCD Font", "zellcd.fon"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(installFont(c.name, c.trueType), 0);
        EXPECT_EQ(WinIni(c.key), c.value);
    }
    // The resource file names the bare TrueType file in the fonts folder.
    std::ifstream fot(Host("C:\\WINDOWS\\Fonts\\qrmfont.fot"));
    std::string text((std::istreambuf_iterator<char>(fot)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\\Fonts\\qrmfont.ttf"), std::string::npos) << text;
}

TEST_F(SetupHelp, ANameLongerThanSevenCharactersTouchesNothing) {
    // Eight characters are one more than installFont takes, so both kinds of font are refused
    // before a path is built.
    EXPECT_EQ(installFont("eightchr", 1), 0);
    EXPECT_EQ(installFont("eightchr", 0), 0);
    EXPECT_EQ(installFont("", 0), 0);
    EXPECT_EQ(WinIni("QRM (TrueType)"), "");
    EXPECT_EQ(WinIni("Quorvel LCD Font"), "");
}

TEST_F(SetupHelp, WaveOutWorksWithoutDevicesAnswersOne) {
    // With no devices the search loop in waveOutWorks never runs and the function falls through to
    // 1.
    EXPECT_EQ(waveOutGetNumDevs(), 0u);
    EXPECT_EQ(waveOutWorks("QVS Velt Wave Out"), 1u);
}

TEST_F(SetupHelp, WaveOutWorksFindsTheCardsDeviceInAnyCase) {
    chain::Start(1);
    ASSERT_GT(waveOutGetNumDevs(), 0u);
    WAVEOUTCAPSA caps{};
    ASSERT_EQ(waveOutGetDevCapsA(0, &caps, sizeof caps), MMSYSERR_NOERROR);
    std::string name = caps.szPname;
    // Swapping the case of each letter means that only a comparison without regard to case can
    // still find the device.
    for (char& c : name)
        c = static_cast<char>(std::islower(static_cast<unsigned char>(c)) ? std::toupper(c)
                                                                          : std::tolower(c));
    EXPECT_EQ(waveOutWorks(name.c_str()), 0u);
    EXPECT_EQ(waveOutWorks("Another Wave Device"), 1u);
}

}  // namespace
