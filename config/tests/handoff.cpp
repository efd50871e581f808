// The whole hand-off as the Drivers control panel drives it: the panel's configure, install
// and remove requests reach tessvox, which runs the configuration library's exports.
#include <mmddk.h>

#include "cfgtest.h"

#include "../resource.h"

namespace {

using namespace cfgtest;

TEST(ZelcfgHandOff, ConfigureAndInstallThroughTessvox) {
    StartConfiguredMachine();
    HWND panel = CreateWindowExW(0, u"STATIC", u"Drivers", WS_POPUP, 0, 0, 100, 100, nullptr,
                                 nullptr, nullptr, nullptr);
    ASSERT_NE(panel, nullptr);
    HDRVR driver = OpenDriver(u"tessvox.dll", nullptr, 0);
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(SendDriverMessage(driver, DRV_QUERYCONFIGURE, 0, 0), 1);
    {
        Script script;
        script.Then([panel](HWND sheet) {
            EXPECT_EQ(GetWindow(sheet, GW_OWNER), panel);
            Choose(Page(sheet), IDC_DSP_IRQ, 5);
            Click(sheet, IDOK);
        });
        EXPECT_EQ(SendDriverMessage(driver, DRV_CONFIGURE, reinterpret_cast<LPARAM>(panel), 0),
                  DRVCNF_RESTART);
    }
    EXPECT_EQ(Dword(kParameters + "\\Device0", "Interrupt"), 12u);

    // After an install request the next configure adds a card; cancelled, it leaves nothing.
    EXPECT_EQ(SendDriverMessage(driver, DRV_INSTALL, 0, 0), DRVCNF_RESTART);
    {
        Script script;
        script.Then([](HWND sheet) {
            EXPECT_EQ(Text(sheet), u"Tessivox Hardware Installation");
            EXPECT_TRUE(KeyExists(kParameters + "\\Device1"));
            Click(sheet, IDCANCEL);
        });
        EXPECT_EQ(SendDriverMessage(driver, DRV_CONFIGURE, reinterpret_cast<LPARAM>(panel), 0), 0);
    }
    EXPECT_EQ(Subkeys(kParameters), std::vector<std::string>{"Device0"});
    EXPECT_TRUE(DriverRunning());

    EXPECT_EQ(SendDriverMessage(driver, DRV_REMOVE, reinterpret_cast<LPARAM>(panel), 0), 2);
    EXPECT_FALSE(ServiceExists());
    CloseDriver(driver, 0, 0);
    DestroyWindow(panel);
}

}  // namespace
