// The service control manager over the kernel host's test driver (ntostest.sys), whose devices
// \\.\NtTest0 and \\.\NtTest1 exist while it runs.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

// DriverEntry results that the test driver can be told to return.
constexpr DWORD kStatusDeviceBusy = 0x80000011;
// The severity is in the top two bits: 10 (warning) for the status above, 11 (error) here. Both
// make the number negative as a signed value, which NT counts as failure.
constexpr DWORD kStatusInsufficientResources = 0xC000009A;

// Tests compare this text with the stored ImagePath, so the manager must keep it as given, without
// expanding \SystemRoot.
const char kImage[] = "\\SystemRoot\\System32\\drivers\\ntostest.sys";
// Belongs to the default name in CreateTestService. The registry helpers below look at this key
// alone, not at services created under other names.
const char kKey[] = "SYSTEM\\CurrentControlSet\\Services\\NtTest";

// The caller closes the handle. A failure is recorded but does not stop the test, since ASSERT
// macros cannot be used in a function that returns a value.
SC_HANDLE Manager(DWORD access = SC_MANAGER_ALL_ACCESS) {
    SC_HANDLE sc = OpenSCManagerA(nullptr, nullptr, access);
    EXPECT_NE(nullptr, sc) << GetLastError();
    return sc;
}

// Makes no check of its own: a null result and GetLastError are left to the caller, so the same
// helper serves tests that expect creation to fail. Callers that expect success need a registry
// without an NtTest service, or they get ERROR_SERVICE_EXISTS.
SC_HANDLE CreateTestService(SC_HANDLE sc, DWORD start = SERVICE_DEMAND_START,
                            const char* name = "NtTest", const char* display = "Nt Test Driver",
                            DWORD type = SERVICE_KERNEL_DRIVER) {
    return CreateServiceA(sc, name, display, SERVICE_ALL_ACCESS, type, start, SERVICE_ERROR_NORMAL,
                          kImage, nullptr, nullptr, nullptr, nullptr, nullptr);
}

DWORD State(SC_HANDLE service) {
    // Zeroed so that a failed query returns 0, which is not a service state (SERVICE_STOPPED is
    // 1).
    SERVICE_STATUS status{};
    EXPECT_TRUE(QueryServiceStatus(service, &status));
    return status.dwCurrentState;
}

// Shows whether the driver itself is up, independently of what the manager reports. The handle is
// closed at once, so none stays open on the device when a test goes on to stop the driver.
bool DeviceOpens() {
    HANDLE h = CreateFileA("\\\\.\\NtTest0", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

// Reads the registry directly, because a service marked for deletion still has its key while the
// manager already refuses to create it again.
bool KeyExists() {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// A value of the service key: its type and bytes.
DWORD QueryValue(const char* name, void* data, DWORD size) {
    HKEY key;
    DWORD type = REG_NONE;
    EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key));
    // The size is passed by value, so callers do not learn the length. A value that does not fit
    // fails the expectation.
    EXPECT_EQ(ERROR_SUCCESS,
              RegQueryValueExA(key, name, nullptr, &type, static_cast<BYTE*>(data), &size));
    RegCloseKey(key);
    return type;
}

DWORD QueryDword(const char* name) {
    // Stays in place if the query fails, so a missing value is not mistaken for 0.
    DWORD value = 0xDEAD;
    EXPECT_EQ(DWORD(REG_DWORD), QueryValue(name, &value, sizeof value));
    return value;
}

// Writes past the manager, straight to the registry, and needs the key to exist. A failed ASSERT
// leaves this helper but not the test that called it.
void SetDword(const char* name, DWORD value) {
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_SET_VALUE, &key));
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), sizeof value);
    RegCloseKey(key);
}

}  // namespace

TEST(Services, StartQueryStopLifeCycle) {
    SC_HANDLE sc = Manager();
    SC_HANDLE service = CreateTestService(sc);
    ASSERT_NE(nullptr, service) << GetLastError();
    // The numbers passed to CreateServiceA are stored unchanged: SERVICE_KERNEL_DRIVER is 1,
    // SERVICE_DEMAND_START is 3 and SERVICE_ERROR_NORMAL is 1.
    EXPECT_EQ(1u, QueryDword("Type"));
    EXPECT_EQ(3u, QueryDword("Start"));
    EXPECT_EQ(1u, QueryDword("ErrorControl"));
    char text[MAX_PATH] = {};
    EXPECT_EQ(DWORD(REG_EXPAND_SZ), QueryValue("ImagePath", text, sizeof text));
    EXPECT_STREQ(kImage, text);
    // The buffer still holds the longer image path, so the comparison below relies on the
    // terminator stored with the name.
    EXPECT_EQ(DWORD(REG_SZ), QueryValue("DisplayName", text, sizeof text));
    EXPECT_STREQ("Nt Test Driver", text);

    EXPECT_EQ(DWORD(SERVICE_STOPPED), State(service));
    // Without this check, the open that succeeds after the start would not prove that the start
    // created the device.
    EXPECT_FALSE(DeviceOpens());
    ASSERT_TRUE(StartServiceA(service, 0, nullptr)) << GetLastError();
    SERVICE_STATUS status{};
    // There is no wait or polling: the start has to be finished when StartServiceA returns, with
    // the state already running and not pending.
    ASSERT_TRUE(QueryServiceStatus(service, &status));
    EXPECT_EQ(DWORD(SERVICE_KERNEL_DRIVER), status.dwServiceType);
    EXPECT_EQ(DWORD(SERVICE_RUNNING), status.dwCurrentState);
    EXPECT_EQ(DWORD(SERVICE_ACCEPT_STOP), status.dwControlsAccepted);
    EXPECT_TRUE(DeviceOpens());
    EXPECT_FALSE(StartServiceA(service, 0, nullptr));
    EXPECT_EQ(DWORD(ERROR_SERVICE_ALREADY_RUNNING), GetLastError());

    // Another handle, by another case of the name, sees the same service.
    SC_HANDLE other = OpenServiceW(sc, u"nttest", SERVICE_STOP | SERVICE_QUERY_STATUS);
    ASSERT_NE(nullptr, other);
    // The stop is complete on return as well, so the status filled in here says stopped and the
    // device is gone at once.
    ASSERT_TRUE(ControlService(other, SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(DWORD(SERVICE_STOPPED), status.dwCurrentState);
    EXPECT_FALSE(DeviceOpens());
    EXPECT_FALSE(ControlService(other, SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(DWORD(ERROR_SERVICE_NOT_ACTIVE), GetLastError());
    // The handle was not opened to start.
    EXPECT_FALSE(StartServiceA(other, 0, nullptr));
    EXPECT_EQ(DWORD(ERROR_ACCESS_DENIED), GetLastError());

    EXPECT_TRUE(CloseServiceHandle(other));
    EXPECT_TRUE(CloseServiceHandle(service));
    EXPECT_TRUE(CloseServiceHandle(sc));
    // A closed handle must be recognised as invalid. Nothing is opened between the two closes, so
    // its value cannot have been handed out again.
    EXPECT_FALSE(CloseServiceHandle(sc));
    EXPECT_EQ(DWORD(ERROR_INVALID_HANDLE), GetLastError());
}

TEST(Services, CreateAndOpenFailures) {
    SC_HANDLE sc = Manager();
    SC_HANDLE service = CreateTestService(sc);
    ASSERT_NE(nullptr, service);
    SC_HANDLE connectOnly = Manager(SC_MANAGER_CONNECT);
    // Each row has one reason to fail. Service names collide regardless of case, and a display
    // name may match neither another display name nor a service name. A Win32 process cannot have
    // system start, and start type 5 lies just above SERVICE_DISABLED (4). The last two rows pass
    // a manager without the right to create and a handle of the wrong kind.
    struct Case {
        SC_HANDLE manager;
        const char* name;
        const char* display;
        DWORD type, start;
        DWORD error;
    } cases[] = {
        {sc, "ntTEST", "Another", SERVICE_KERNEL_DRIVER, 3, ERROR_SERVICE_EXISTS},
        {sc, "Second", "nt test driver", SERVICE_KERNEL_DRIVER, 3, ERROR_DUPLICATE_SERVICE_NAME},
        {sc, "Second", "NtTest", SERVICE_KERNEL_DRIVER, 3, ERROR_DUPLICATE_SERVICE_NAME},
        {sc, "Bad\\Name", nullptr, SERVICE_KERNEL_DRIVER, 3, ERROR_INVALID_NAME},
        {sc, "", nullptr, SERVICE_KERNEL_DRIVER, 3, ERROR_INVALID_NAME},
        {sc, "Second", nullptr, SERVICE_WIN32_OWN_PROCESS, SERVICE_SYSTEM_START,
         ERROR_INVALID_PARAMETER},
        {sc, "Second", nullptr, 0x40, 3, ERROR_INVALID_PARAMETER},
        {sc, "Second", nullptr, SERVICE_KERNEL_DRIVER, 5, ERROR_INVALID_PARAMETER},
        {connectOnly, "Second", nullptr, SERVICE_KERNEL_DRIVER, 3, ERROR_ACCESS_DENIED},
        {service, "Second", nullptr, SERVICE_KERNEL_DRIVER, 3, ERROR_INVALID_HANDLE},
    };
    for (const Case& c : cases) {
        // Neighbouring rows expect the same error, so one left over from the previous row could
        // otherwise pass for this one.
        SetLastError(0);
        // No row may succeed, because later rows use the name "Second" again and would then fail
        // with ERROR_SERVICE_EXISTS.
        EXPECT_EQ(nullptr, CreateTestService(c.manager, c.start, c.name, c.display, c.type));
        EXPECT_EQ(c.error, GetLastError()) << c.name;
    }
    EXPECT_EQ(nullptr, OpenServiceA(sc, "Missing", SERVICE_ALL_ACCESS));
    EXPECT_EQ(DWORD(ERROR_SERVICE_DOES_NOT_EXIST), GetLastError());
    EXPECT_EQ(nullptr, OpenSCManagerA(nullptr, "Elsewhere", SC_MANAGER_CONNECT));
    EXPECT_EQ(DWORD(ERROR_INVALID_NAME), GetLastError());
    CloseServiceHandle(service);
    CloseServiceHandle(connectOnly);
    CloseServiceHandle(sc);
}

TEST(Services, StartFailuresCarryTheirReason) {
    SC_HANDLE sc = Manager();
    SC_HANDLE service = CreateTestService(sc);
    ASSERT_NE(nullptr, service);
    // DriverEntry's status, mapped as NT maps it.
    for (auto [status, error] :
         {std::pair{kStatusDeviceBusy, DWORD(ERROR_BUSY)},
          {kStatusInsufficientResources, DWORD(ERROR_NO_SYSTEM_RESOURCES)}}) {
        // Must be set before the start, since the driver takes the result for its DriverEntry from
        // it.
        SetDword("Fail", DWORD(status));
        EXPECT_FALSE(StartServiceA(service, 0, nullptr));
        EXPECT_EQ(error, GetLastError());
        // A failed start leaves the service stopped, not half started, so the next round can try
        // again.
        EXPECT_EQ(DWORD(SERVICE_STOPPED), State(service));
    }
    // With the driver able to start again, the next failure can come only from the disabled start
    // type.
    SetDword("Fail", 0);

    ASSERT_TRUE(ChangeServiceConfigA(service, SERVICE_NO_CHANGE, SERVICE_DISABLED,
                                     SERVICE_NO_CHANGE, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr));
    EXPECT_FALSE(StartServiceA(service, 0, nullptr));
    EXPECT_EQ(DWORD(ERROR_SERVICE_DISABLED), GetLastError());

    // Win32 service processes are not run by this manager.
    SC_HANDLE process =
        CreateTestService(sc, SERVICE_DEMAND_START, "Proc", "Proc", SERVICE_WIN32_OWN_PROCESS);
    // Such a service can be registered; it is the start that is refused.
    ASSERT_NE(nullptr, process);
    EXPECT_FALSE(StartServiceA(process, 0, nullptr));
    EXPECT_EQ(DWORD(ERROR_SERVICE_NO_THREAD), GetLastError());
    CloseServiceHandle(process);
    CloseServiceHandle(service);
    CloseServiceHandle(sc);
}

TEST(Services, ChangeConfigKeepsWhatIsNotChanged) {
    SC_HANDLE sc = Manager();
    SC_HANDLE service = CreateTestService(sc);
    ASSERT_NE(nullptr, service);
    // Exists to own the display name that the rename below collides with.
    SC_HANDLE other = CreateTestService(sc, 3, "Other", "Other Driver");
    // SERVICE_NO_CHANGE and null strings leave the type and the image path as they were. The other
    // settings given here are the ones read back at the end.
    ASSERT_TRUE(ChangeServiceConfigW(service, SERVICE_NO_CHANGE, SERVICE_SYSTEM_START,
                                     SERVICE_ERROR_SEVERE, nullptr, u"Extended Base", nullptr,
                                     nullptr, nullptr, nullptr, u"Renamed Driver"));
    EXPECT_FALSE(ChangeServiceConfigA(service, SERVICE_WIN32_OWN_PROCESS, SERVICE_NO_CHANGE,
                                      SERVICE_NO_CHANGE, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, nullptr, nullptr));
    EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
    // Display names are compared without case, so this matches "Other Driver". The final query
    // also shows that the two refused calls changed neither the type nor the name.
    EXPECT_FALSE(ChangeServiceConfigA(service, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE,
                                      SERVICE_NO_CHANGE, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, nullptr, "other driver"));
    EXPECT_EQ(DWORD(ERROR_DUPLICATE_SERVICE_NAME), GetLastError());

    DWORD needed = 0;
    // Asking with no buffer fails on purpose, to learn the size needed.
    EXPECT_FALSE(QueryServiceConfigA(service, nullptr, 0, &needed));
    EXPECT_EQ(DWORD(ERROR_INSUFFICIENT_BUFFER), GetLastError());
    // The strings are counted together with the structure, hence strictly greater. The pointers in
    // config lead into buffer, which must outlive their use.
    ASSERT_GT(needed, sizeof(QUERY_SERVICE_CONFIGA));
    std::vector<BYTE> buffer(needed);
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer.data());
    ASSERT_TRUE(QueryServiceConfigA(service, config, needed, &needed));
    EXPECT_EQ(DWORD(SERVICE_KERNEL_DRIVER), config->dwServiceType);
    EXPECT_EQ(DWORD(SERVICE_SYSTEM_START), config->dwStartType);
    EXPECT_EQ(DWORD(SERVICE_ERROR_SEVERE), config->dwErrorControl);
    EXPECT_STREQ(kImage, config->lpBinaryPathName);
    EXPECT_STREQ("Extended Base", config->lpLoadOrderGroup);
    EXPECT_STREQ("Renamed Driver", config->lpDisplayName);
    // No dependencies were given at creation, and that reads back as an empty string, not as a
    // null pointer.
    EXPECT_STREQ("", config->lpDependencies);
    CloseServiceHandle(other);
    CloseServiceHandle(service);
    CloseServiceHandle(sc);
}

// Follows a delete through its two obstacles, the running driver and the second handle. The key
// must outlast the first handle and the stop, and go with the second handle.
TEST(Services, DeletionWaitsForTheLastHandleOfAStoppedService) {
    SC_HANDLE sc = Manager();
    SC_HANDLE service = CreateTestService(sc);
    ASSERT_NE(nullptr, service);
    SC_HANDLE second = OpenServiceA(sc, "NtTest", SERVICE_ALL_ACCESS);
    ASSERT_TRUE(StartServiceA(service, 0, nullptr));

    // Succeeds although the driver is running, but only marks the service. From here on deleting,
    // creating and starting it all report the mark.
    ASSERT_TRUE(DeleteService(service));
    EXPECT_FALSE(DeleteService(second));
    EXPECT_EQ(DWORD(ERROR_SERVICE_MARKED_FOR_DELETE), GetLastError());
    EXPECT_EQ(nullptr, CreateTestService(sc));
    EXPECT_EQ(DWORD(ERROR_SERVICE_MARKED_FOR_DELETE), GetLastError());

    EXPECT_TRUE(CloseServiceHandle(service));
    EXPECT_TRUE(KeyExists());  // still open through the second handle, and running
    SERVICE_STATUS status;
    ASSERT_TRUE(ControlService(second, SERVICE_CONTROL_STOP, &status));
    // The service is stopped and the handle has full access, so only the mark can be the reason
    // for the refusal.
    EXPECT_FALSE(StartServiceA(second, 0, nullptr));
    EXPECT_EQ(DWORD(ERROR_SERVICE_MARKED_FOR_DELETE), GetLastError());
    EXPECT_TRUE(KeyExists());
    // The last obstacle: the service is already stopped, so this close removes the key.
    EXPECT_TRUE(CloseServiceHandle(second));
    EXPECT_FALSE(KeyExists());
    EXPECT_EQ(nullptr, OpenServiceA(sc, "NtTest", SERVICE_ALL_ACCESS));
    EXPECT_EQ(DWORD(ERROR_SERVICE_DOES_NOT_EXIST), GetLastError());

    // The name is free again.
    SC_HANDLE again = CreateTestService(sc);
    EXPECT_NE(nullptr, again);
    CloseServiceHandle(again);
    CloseServiceHandle(sc);
}

TEST(Services, TheDatabaseLockHoldsOffOtherStarts) {
    // Two managers are needed because the lock belongs to the handle that took it, and the service
    // is opened through the one without it.
    SC_HANDLE holder = Manager();
    SC_HANDLE other = Manager();
    SC_HANDLE service = CreateTestService(other);
    ASSERT_NE(nullptr, service);

    SC_LOCK lock = LockServiceDatabase(holder);
    ASSERT_NE(nullptr, lock);
    EXPECT_EQ(nullptr, LockServiceDatabase(other));
    EXPECT_EQ(DWORD(ERROR_SERVICE_DATABASE_LOCKED), GetLastError());
    EXPECT_FALSE(StartServiceA(service, 0, nullptr));
    EXPECT_EQ(DWORD(ERROR_SERVICE_DATABASE_LOCKED), GetLastError());
    EXPECT_EQ(DWORD(SERVICE_STOPPED), State(service));

    // A value that was not given out as a lock is refused and must leave the real lock in force,
    // since the next unlock has to succeed.
    EXPECT_FALSE(UnlockServiceDatabase(reinterpret_cast<SC_LOCK>(0x1234)));
    EXPECT_EQ(DWORD(ERROR_INVALID_SERVICE_LOCK), GetLastError());
    ASSERT_TRUE(UnlockServiceDatabase(lock));
    // Releasing ends the life of the lock value, so it cannot be used twice.
    EXPECT_FALSE(UnlockServiceDatabase(lock));
    // The same start as before now works, which shows that the lock alone had held it off.
    EXPECT_TRUE(StartServiceA(service, 0, nullptr)) << GetLastError();

    // Closing the manager that holds the lock gives it up.
    ASSERT_NE(nullptr, LockServiceDatabase(holder));
    CloseServiceHandle(holder);
    SC_LOCK next = LockServiceDatabase(other);
    EXPECT_NE(nullptr, next);
    UnlockServiceDatabase(next);
    // The lock is free at this point, so the error comes from the missing right to lock and not
    // from another holder.
    EXPECT_EQ(nullptr, LockServiceDatabase(Manager(SC_MANAGER_CONNECT)));
    EXPECT_EQ(DWORD(ERROR_ACCESS_DENIED), GetLastError());
    CloseServiceHandle(service);
    CloseServiceHandle(other);
}

TEST(Services, SystemStartDriversRunFromBoot) {
    // Written before anything in the process touches the kernel host.
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key, nullptr));
    // The size includes the terminator, as sizeof counts it for a char array.
    RegSetValueExA(key, "ImagePath", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(kImage),
                   sizeof kImage);
    RegCloseKey(key);
    // The key is filled in by hand, as CreateServiceA would go through the manager. SetDword opens
    // the key itself, so it must exist by now.
    SetDword("Type", SERVICE_KERNEL_DRIVER);
    SetDword("Start", SERVICE_SYSTEM_START);

    SC_HANDLE sc = Manager();
    SC_HANDLE service = OpenServiceA(sc, "NtTest", SERVICE_QUERY_STATUS);
    ASSERT_NE(nullptr, service);
    // No StartServiceA was called: the system start type alone has to bring the driver up.
    EXPECT_EQ(DWORD(SERVICE_RUNNING), State(service));
    EXPECT_TRUE(DeviceOpens());
    CloseServiceHandle(service);
    CloseServiceHandle(sc);
}
