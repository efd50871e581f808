// The driver's service through the service control manager: found, created or refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drvutil.h"

namespace {

// Checks how DrvCreateServicesNode treats a driver service that is missing, of the wrong type, or
// impossible to create because the database is locked. Each test calls it and then looks at the
// service control manager itself through this helper, which returns the raw configuration record,
// or an empty vector if the service cannot be opened. The REG_ACCESS node carries the manager
// handle from one call to the next until DrvCloseServiceManager clears it.
std::vector<BYTE> ConfigOf(SC_HANDLE manager, const char16_t* name) {
    SC_HANDLE service = OpenServiceW(manager, name, SERVICE_ALL_ACCESS);
    if (!service) return {};
    DWORD needed = 0;
    // The call without a buffer is meant to fail; it only reports how many bytes the record and
    // its strings need.
    QueryServiceConfigW(service, nullptr, 0, &needed);
    std::vector<BYTE> config(needed);
    EXPECT_TRUE(QueryServiceConfigW(
        service, reinterpret_cast<LPQUERY_SERVICE_CONFIGW>(config.data()), needed, &needed));
    CloseServiceHandle(service);
    return config;
}

// Makes the same call twice on one node, first without and then with permission to create, so that
// the last argument alone decides the outcome.
TEST(TessvoxServices, AMissingServiceIsCreatedOnlyWhenAsked) {
    REG_ACCESS node{};
    EXPECT_FALSE(DrvCreateServicesNode(u"zelvanor", SOUND_KERNEL_MODE_DRIVER_TYPE, &node, FALSE));
    ASSERT_NE(node.ServiceManagerHandle, nullptr);  // the manager was opened: it stays open
    EXPECT_TRUE(ConfigOf(node.ServiceManagerHandle, u"zelvanor").empty());

    EXPECT_TRUE(DrvCreateServicesNode(u"zelvanor", SOUND_KERNEL_MODE_DRIVER_TYPE, &node, TRUE));
    auto bytes = ConfigOf(node.ServiceManagerHandle, u"zelvanor");
    ASSERT_FALSE(bytes.empty());
    // The strings of this record lie in the same buffer, so bytes has to stay alive as long as
    // config is used.
    auto* config = reinterpret_cast<LPQUERY_SERVICE_CONFIGW>(bytes.data());
    EXPECT_EQ(config->dwServiceType, static_cast<DWORD>(SERVICE_KERNEL_DRIVER));
    EXPECT_EQ(config->dwStartType, static_cast<DWORD>(SERVICE_DEMAND_START));
    EXPECT_EQ(config->dwErrorControl, static_cast<DWORD>(SERVICE_ERROR_NORMAL));
    EXPECT_EQ(std::u16string(config->lpBinaryPathName),
              u"\\SystemRoot\\System32\\drivers\\zelvanor.SYS");
    EXPECT_EQ(std::u16string(config->lpLoadOrderGroup), u"Base");
    DrvCloseServiceManager(&node);
    EXPECT_EQ(node.ServiceManagerHandle, nullptr);
}

// Puts an ordinary Win32 service under the driver's name first. The call must then fail even
// though creation is allowed.
TEST(TessvoxServices, AServiceThatIsNoKernelDriverIsRefused) {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    ASSERT_NE(manager, nullptr);
    SC_HANDLE other =
        CreateServiceW(manager, u"zelvanor", nullptr, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                       SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, u"C:\\zelvanor.exe", nullptr,
                       nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    // Closing the handle does not delete the service; it stays registered for the call below to
    // find.
    CloseServiceHandle(other);

    REG_ACCESS node{};
    EXPECT_FALSE(DrvCreateServicesNode(u"zelvanor", SOUND_KERNEL_MODE_DRIVER_TYPE, &node, TRUE));
    // Unlike the missing service above, a refusal leaves no open manager in the node, so there is
    // nothing to close.
    EXPECT_EQ(node.ServiceManagerHandle, nullptr);
    CloseServiceHandle(manager);
}

TEST(TessvoxServices, CreationGivesUpOnADatabaseThatStaysLocked) {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    ASSERT_NE(manager, nullptr);
    // The lock is held through a separate manager handle, as another program would hold it, while
    // the node opens its own.
    SC_LOCK lock = LockServiceDatabase(manager);
    ASSERT_NE(lock, nullptr);

    REG_ACCESS node{};
    EXPECT_FALSE(DrvCreateServicesNode(u"zelvanor", SOUND_KERNEL_MODE_DRIVER_TYPE, &node, TRUE));
    // Read directly after the failed call, before another system call can replace the thread's
    // last error.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_DATABASE_LOCKED));
    EXPECT_TRUE(ConfigOf(manager, u"zelvanor").empty());

    // Once the lock is gone, the same node creates the service.
    UnlockServiceDatabase(lock);
    EXPECT_TRUE(DrvCreateServicesNode(u"zelvanor", SOUND_KERNEL_MODE_DRIVER_TYPE, &node, TRUE));
    DrvCloseServiceManager(&node);
    CloseServiceHandle(manager);
}

}  // namespace
