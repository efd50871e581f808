// The mixer program's path: kept in the application's profile, not in the DEFAULT section.
#include <afxwin.h>
#include <gtest/gtest.h>

#include "vsettings.h"
#include "vutil.h"

namespace {

// Checks that SetMixer stores its path under the application's own registry profile and that
// GetMixer reads it back from there. The global application object must exist before AfxWinInit
// runs, and the registry key and profile name must be set before the first access, because
// together they determine where the profile lives.
class CProfileApp : public CWinApp {
  public:
    CProfileApp() : CWinApp("Klangmark") {}
};
CProfileApp theApp;

TEST(SettingsProfile, MixerLivesInTheApplicationsProfile) {
    ASSERT_TRUE(
        AfxWinInit(GetModuleHandleA(nullptr), nullptr, const_cast<LPSTR>(""), SW_SHOWNORMAL));
    theApp.SetRegistryKey("Quorvel");
    // MFC releases this name with free, so the replacement has to come from strdup. SetRegistryKey
    // sets the name itself, hence the replacement follows it.
    free(const_cast<char*>(theApp.m_pszProfileName));
    theApp.m_pszProfileName = strdup("Klangmark");
    VInfoTable table(KmResourceModule());
    VSectionDefault defaults(table);
    EXPECT_STREQ(defaults.GetMixer(), "");
    EXPECT_TRUE(defaults.SetMixer("C:\\Program Files\\Zelvanor\\mixer.exe"));
    char text[MAX_PATH] = {};
    DWORD size = sizeof text;
    HKEY key = nullptr;
    ASSERT_EQ(
        RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Quorvel\\Klangmark\\Mixer", 0, KEY_READ, &key),
        ERROR_SUCCESS);
    ASSERT_EQ(
        RegQueryValueExA(key, "Mixolvan", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size),
        ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_STREQ(text, "C:\\Program Files\\Zelvanor\\mixer.exe");
    EXPECT_STREQ(defaults.GetMixer(), text);
    LONG ignored = 0;
    // The DEFAULT section's own storage must hold no such value.
    EXPECT_FALSE(defaults.GetStorage()->GetInt("Mixer", ignored));
}

}  // namespace
