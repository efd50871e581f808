// The host loading a driver through its service key and serving user-mode requests to it.
#include <gtest/gtest.h>
#include <windows.h>

#include <zel/hw/hardware.h>

#include "driver/testdrv.h"
#include "zel/debug.h"
#include "zel/ntos.h"
#include "zel/registry.h"
#include "zel/sched.h"

using namespace zel::ntos;

namespace {

// Opens the key or creates it if absent, so tests can call it before or after InstallService. The
// caller closes the handle.
HKEY ServiceKey() {
    HKEY key;
    EXPECT_EQ(ERROR_SUCCESS,
              RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\NtTest", 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    return key;
}

// A failed ASSERT here returns from this helper alone; the calling test is marked as failed but
// carries on.
void SetDword(HKEY key, const char* name, DWORD value) {
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, name, 0, REG_DWORD,
                                            reinterpret_cast<const BYTE*>(&value), sizeof value));
}

// Writes what LoadDriver needs to find the image, and passes settings to the test driver. Both
// must be in the key before loading, since DriverEntry reads them there. A zero argument writes
// nothing, and the driver treats an absent value as 0.
void InstallService(DWORD fail = 0, DWORD irq = 0) {
    HKEY key = ServiceKey();
    SetDword(key, "Type", 1);
    SetDword(key, "Start", 3);
    const char image[] = "\\SystemRoot\\System32\\drivers\\ntostest.sys";
    // The size includes the terminating zero, which registry strings are expected to carry.
    RegSetValueExA(key, "ImagePath", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(image),
                   sizeof image);
    if (fail) {
        SetDword(key, "Fail", fail);
    }
    if (irq) {
        SetDword(key, "Irq", irq);
    }
    RegCloseKey(key);
}

// Asks for both read and write access so that a control code's access bits do not get in the way
// of tests about something else.
DeviceFileRef Open(const char* name) {
    DeviceFileRef file;
    EXPECT_EQ(STATUS_SUCCESS, OpenDevice(name, GENERIC_READ | GENERIC_WRITE, 0, &file));
    return file;
}

// Completion state that a test thread waits for on the machine clock.
void WakeWith(IoResult& seen, const IoResult& r) {
    // The result is stored and the waiter woken under the same mutex that WaitUntilDone holds
    // while testing the status. Without it, a completion could fall between that test and the
    // block and the wake-up would be lost.
    zel::sched::Lock lock(zel::sched::DispatcherMutex());
    seen = r;
    zel::sched::Wake(lock);
}
// Relies on a fresh IoResult having STATUS_PENDING as its status, so any other value means that
// the completion callback has run. There is no time limit: a request that is not completed hangs
// the test instead of failing it.
void WaitUntilDone(const IoResult& seen) {
    zel::sched::Lock lock(zel::sched::DispatcherMutex());
    zel::sched::BlockUntil(
        lock, [&] { return seen.status != STATUS_PENDING; }, zel::kNever);
}

// Loads the driver afresh for each test, without an interrupt or a forced failure. Tests that need
// other service values use plain TEST and load it themselves, because DriverEntry reads those
// values while loading.
class DriverIo : public testing::Test {
  protected:
    void SetUp() override {
        InstallService();
        // The key is named NtTest; the lower-case spelling here also checks that service names
        // ignore case.
        ASSERT_EQ(STATUS_SUCCESS, LoadDriver("nttest"));
    }
    void TearDown() override {
        // The check lets a test unload the driver itself, or fail to load it, without a second
        // error from here.
        if (IsDriverLoaded("NtTest")) {
            EXPECT_EQ(STATUS_SUCCESS, UnloadDriver("NtTest"));
        }
    }
};

}  // namespace

// The driver creates its devices and links before it acts on Fail, so the lookups afterwards show
// that its own clean-up and the failed load left nothing behind.
TEST(DriverLoad, EntryFailureIsReturnedAndUnloadsEverything) {
    InstallService(static_cast<DWORD>(STATUS_DEVICE_CONFIGURATION_ERROR));
    EXPECT_EQ(STATUS_DEVICE_CONFIGURATION_ERROR, LoadDriver("NtTest"));
    EXPECT_FALSE(IsDriverLoaded("NtTest"));
    EXPECT_EQ(nullptr, FindDevice("\\Device\\NtTest0"));
    EXPECT_EQ("", SymbolicLinkTarget("\\DosDevices\\NtTest0"));
}

TEST(DriverLoad, ServiceErrors) {
    // These two run before InstallService: the first service has no key, and the second is not
    // loaded.
    EXPECT_EQ(STATUS_OBJECT_NAME_NOT_FOUND, LoadDriver("NoSuchService"));
    EXPECT_EQ(STATUS_OBJECT_NAME_NOT_FOUND, UnloadDriver("NtTest"));
    InstallService();
    HKEY key = ServiceKey();
    SetDword(key, "Type", 16);  // a user-mode service
    EXPECT_EQ(STATUS_INVALID_PARAMETER, LoadDriver("NtTest"));
    // Restores the valid type so that the next load gets past that check and fails because of the
    // missing image.
    SetDword(key, "Type", 1);
    const char missing[] = "System32\\drivers\\missing.sys";
    RegSetValueExA(key, "ImagePath", 0, REG_SZ, reinterpret_cast<const BYTE*>(missing),
                   sizeof missing);
    EXPECT_EQ(STATUS_OBJECT_NAME_NOT_FOUND, LoadDriver("NtTest"));
    RegCloseKey(key);
}

// Not a DriverIo test, because the fixture would already have loaded the driver and left nothing
// to start.
TEST(DriverLoad, SystemStartDriversAreStartedAtBoot) {
    InstallService();
    HKEY key = ServiceKey();
    SetDword(key, "Start", 1);
    RegCloseKey(key);
    auto started = StartSystemDrivers();
    ASSERT_EQ(1u, started.size());
    EXPECT_EQ(STATUS_SUCCESS, started[0].second);
    // The upper-case name finds the driver loaded from the NtTest key, and the second load below
    // is refused instead of running DriverEntry twice.
    EXPECT_TRUE(IsDriverLoaded("NTTEST"));
    EXPECT_EQ(STATUS_IMAGE_ALREADY_LOADED, LoadDriver("NtTest"));
    EXPECT_EQ(STATUS_SUCCESS, UnloadDriver("NtTest"));
}

TEST_F(DriverIo, DevicesLinksAndNameCollision) {
    PDEVICE_OBJECT device = FindDevice("\\device\\nttest0");
    ASSERT_NE(nullptr, device);
    EXPECT_EQ("\\Device\\NtTest1", SymbolicLinkTarget("\\??\\NTTEST1"));
    // The driver does not clear this flag itself; the I/O manager does so for devices created in
    // DriverEntry once that returns.
    EXPECT_FALSE(device->Flags & DO_DEVICE_INITIALIZING);

    UNICODE_STRING name, link;
    RtlInitUnicodeString(&name, u"\\Device\\NtTest0");
    RtlInitUnicodeString(&link, u"\\DosDevices\\NtTest0");
    PDEVICE_OBJECT second;
    // The name belongs to a device of the same driver, so a collision is reported even when the
    // owner asks again.
    EXPECT_EQ(STATUS_OBJECT_NAME_COLLISION, IoCreateDevice(device->DriverObject, 0, &name,
                                                           FILE_DEVICE_UNKNOWN, 0, FALSE, &second));
    EXPECT_EQ(STATUS_OBJECT_NAME_COLLISION, IoCreateSymbolicLink(&link, &name));
    DeviceFileRef file;
    EXPECT_EQ(STATUS_OBJECT_NAME_NOT_FOUND, OpenDevice("\\\\.\\NtTest7", GENERIC_READ, 0, &file));
}

// The driver finds its buffer differently on the two devices, through a system buffer or an MDL,
// yet the caller must see the same results from both.
TEST_F(DriverIo, BufferedAndDirectReadsAndWrites) {
    for (const char* name : {"\\\\.\\NtTest0", "\\\\.\\NtTest1"}) {
        SCOPED_TRACE(name);
        DeviceFileRef file = Open(name);
        // Longer than 256 bytes so that the pattern wraps: the last byte is 0x10 + 299 = 315,
        // which is 0x3B once cut to 8 bits.
        unsigned char buffer[300] = {};
        IoResult r = Call(file, {IoKind::Read, 0, nullptr, 0, buffer, sizeof buffer, 0x10});
        EXPECT_EQ(STATUS_SUCCESS, r.status);
        EXPECT_EQ(sizeof buffer, r.information);
        EXPECT_EQ(0x10, buffer[0]);
        EXPECT_EQ(static_cast<unsigned char>(0x10 + 299), buffer[299]);
        r = Call(file, {IoKind::Write, 0, buffer, 7, nullptr, 0, 0});
        EXPECT_EQ(STATUS_SUCCESS, r.status);
        EXPECT_EQ(7u, r.information);
        // A bad caller buffer never reaches the driver.
        r = Call(file, {IoKind::Read, 0, nullptr, 0, nullptr, 16, 0});
        EXPECT_EQ(STATUS_ACCESS_VIOLATION, r.status);
        CloseDevice(file);
    }
}

// Input 1, 2, 3, 4 with room for 3 bytes gives FE, FD, FC and a count of 3, whichever way the
// buffers travel.
TEST_F(DriverIo, EachTransferMethodOfDeviceControl) {
    DeviceFileRef file = Open("\\\\.\\NtTest0");
    for (ULONG method : {METHOD_BUFFERED, METHOD_IN_DIRECT, METHOD_OUT_DIRECT, METHOD_NEITHER}) {
        SCOPED_TRACE(method);
        unsigned char in[4] = {1, 2, 3, 4}, out[8] = {};
        IoResult r = Call(file, {IoKind::DeviceControl, IOCTL_TEST_FLIP(method), in, 4, out, 3, 0});
        EXPECT_EQ(STATUS_SUCCESS, r.status);
        EXPECT_EQ(3u, r.information);
        EXPECT_EQ(0xFE, out[0]);
        EXPECT_EQ(0xFC, out[2]);
        // The array is larger than the length passed, so this byte shows that nothing was written
        // beyond it.
        EXPECT_EQ(0, out[3]);
        // With METHOD_NEITHER the refusal comes from the driver's own address check. Its other
        // branches do not return this status, so for those methods the kernel must have refused
        // the null buffer first.
        r = Call(file, {IoKind::DeviceControl, IOCTL_TEST_FLIP(method), in, 4, nullptr, 3, 0});
        EXPECT_EQ(STATUS_ACCESS_VIOLATION, r.status);
    }
    CloseDevice(file);
}

// A control code names the access it needs; the I/O manager refuses it on a handle that was
// not granted that access, before the driver sees it (which answers unknown codes with
// STATUS_INVALID_DEVICE_REQUEST). Internal codes come from kernel mode and pass unchecked.
TEST_F(DriverIo, ControlCodesNeedTheAccessTheyName) {
    // Builds a code that the driver does not handle, so its error reply is the sign that the
    // request got through the access check.
    auto code = [](ULONG access) {
        return CTL_CODE(TESTDRV_DEVICE_TYPE, 0x8FF, METHOD_BUFFERED, access);
    };
    // A code naming both accesses is refused on a handle holding one of them, so each named access
    // is required. The last row grants the specific file rights instead of the generic ones and
    // must pass as well.
    struct {
        ACCESS_MASK handle;
        IoKind kind;
        ULONG access;
        NTSTATUS status;
    } cases[] = {
        {GENERIC_READ, IoKind::DeviceControl, FILE_ANY_ACCESS, STATUS_INVALID_DEVICE_REQUEST},
        {GENERIC_READ, IoKind::DeviceControl, FILE_READ_ACCESS, STATUS_INVALID_DEVICE_REQUEST},
        {GENERIC_READ, IoKind::DeviceControl, FILE_WRITE_ACCESS, STATUS_ACCESS_DENIED},
        {GENERIC_READ, IoKind::DeviceControl, FILE_READ_ACCESS | FILE_WRITE_ACCESS,
         STATUS_ACCESS_DENIED},
        {GENERIC_READ, IoKind::InternalDeviceControl, FILE_WRITE_ACCESS,
         STATUS_INVALID_DEVICE_REQUEST},
        {GENERIC_WRITE, IoKind::DeviceControl, FILE_READ_ACCESS, STATUS_ACCESS_DENIED},
        {GENERIC_WRITE, IoKind::DeviceControl, FILE_WRITE_ACCESS, STATUS_INVALID_DEVICE_REQUEST},
        {FILE_READ_DATA | FILE_WRITE_DATA, IoKind::DeviceControl,
         FILE_READ_ACCESS | FILE_WRITE_ACCESS, STATUS_INVALID_DEVICE_REQUEST},
    };
    for (const auto& c : cases) {
        DeviceFileRef file;
        ASSERT_EQ(STATUS_SUCCESS, OpenDevice("\\\\.\\NtTest0", c.handle, 0, &file));
        IoResult r = Call(file, {c.kind, code(c.access), nullptr, 0, nullptr, 0, 0});
        EXPECT_EQ(c.status, r.status) << std::hex << c.handle << " " << c.access;
        CloseDevice(file);
    }
}

TEST_F(DriverIo, PendingRequestCompletedByDpc) {
    DeviceFileRef file = Open("\\\\.\\NtTest0");
    // The callback writes here through a reference, so the test has to wait for completion before
    // this variable goes out of scope.
    IoResult seen;
    NTSTATUS returned =
        Submit(file, {IoKind::DeviceControl, IOCTL_TEST_VIA_DPC, nullptr, 0, nullptr, 0, 0},
               [&](const IoResult& r) { WakeWith(seen, r); });
    EXPECT_EQ(STATUS_PENDING, returned);
    WaitUntilDone(seen);
    EXPECT_EQ(STATUS_SUCCESS, seen.status);
    // Deferred sets 42 for a request passed to it by IoRequestDpc, so the value shows which path
    // completed this one.
    EXPECT_EQ(42u, seen.information);
    CloseDevice(file);
}

// Covers both ways a held request ends: CancelHeld, called through CancelIo, and the clean-up
// branch of Dispatch, reached by closing the file. Both finish before the call that causes them
// returns, so the callbacks simply assign the result and the test does not wait.
TEST_F(DriverIo, CancellationRunsTheCancelRoutine) {
    DeviceFileRef file = Open("\\\\.\\NtTest0");
    IoResult seen;
    EXPECT_EQ(STATUS_PENDING,
              Submit(file, {IoKind::DeviceControl, IOCTL_TEST_HOLD, nullptr, 0, nullptr, 0, 0},
                     [&](const IoResult& r) { seen = r; }));
    EXPECT_EQ(STATUS_PENDING, seen.status);
    CancelIo(file);
    EXPECT_EQ(STATUS_CANCELLED, seen.status);
    // Clean-up completes what is still held.
    seen = {};
    // The result was reset just before, otherwise the status left by the first cancellation would
    // satisfy the last check by itself.
    Submit(file, {IoKind::DeviceControl, IOCTL_TEST_HOLD, nullptr, 0, nullptr, 0, 0},
           [&](const IoResult& r) { seen = r; });
    CloseDevice(file);
    EXPECT_EQ(STATUS_CANCELLED, seen.status);
}

// The driver writes through the registry path it saved at load, and the test reads the value back
// through the Win32 key, so this also checks that both name the same key.
TEST_F(DriverIo, ShutdownNotificationReachesTheDriver) {
    ShutdownSystem();
    HKEY key = ServiceKey();
    DWORD value = 0, size = sizeof value;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "ShutdownSeen", nullptr, nullptr,
                                              reinterpret_cast<BYTE*>(&value), &size));
    EXPECT_EQ(1u, value);
    RegCloseKey(key);
}

TEST(DriverInterrupts, BusInterruptRunsTheServiceRoutineAndItsDpc) {
    // The line number has to match the one attached to the bus below, or the pulse would not reach
    // the driver's interrupt routine.
    InstallService(0, 11);
    ASSERT_EQ(STATUS_SUCCESS, LoadDriver("NtTest"));
    auto& bus = zel::hw::MachineHardware().bus();
    auto line = bus.AttachIrq(11, "card test device");
    DeviceFileRef file = Open("\\\\.\\NtTest0");
    ULONG count = 0;
    IoResult seen;
    EXPECT_EQ(
        STATUS_PENDING,
        Submit(file, {IoKind::DeviceControl, IOCTL_TEST_WAIT_INTERRUPT, nullptr, 0, &count, 4, 0},
               [&](const IoResult& r) { WakeWith(seen, r); }));
    // The driver connects as Latched, so the rising edge is what counts, and raising then lowering
    // the line makes one interrupt.
    bus.SetIrq(line, true);
    bus.SetIrq(line, false);
    WaitUntilDone(seen);
    EXPECT_EQ(STATUS_SUCCESS, seen.status);
    // Deferred copies the interrupt count into the request's buffer, and the driver was freshly
    // loaded, so one pulse gives 1.
    EXPECT_EQ(1u, count);
    CloseDevice(file);
    bus.Unmap(line);
    EXPECT_EQ(STATUS_SUCCESS, UnloadDriver("NtTest"));
}

TEST(DriverInterrupts, CloseWaitingOnARequestThatADpcCompletesIsSentAfterTheDpc) {
    // The device is closed while a request waits for the interrupt; the DPC that completes it
    // must not send the close from inside itself (at DISPATCH_LEVEL, losing its IRQL).
    InstallService(0, 11);
    ASSERT_EQ(STATUS_SUCCESS, LoadDriver("NtTest"));
    auto& bus = zel::hw::MachineHardware().bus();
    auto line = bus.AttachIrq(11, "card test device");
    DeviceFileRef file = Open("\\\\.\\NtTest0");
    ULONG count = 0;
    IoResult seen;
    ASSERT_EQ(
        STATUS_PENDING,
        Submit(file, {IoKind::DeviceControl, IOCTL_TEST_WAIT_INTERRUPT, nullptr, 0, &count, 4, 0},
               [&](const IoResult& r) { WakeWith(seen, r); }));
    // Clean-up cancels the request parked by HOLD but not one waiting for an interrupt, so this
    // request outlives the handle and the close is left outstanding.
    CloseDevice(file);
    // Drops lines captured earlier, so the loop at the end judges what is logged from the
    // interrupt onwards.
    zel::debug::Clear();
    bus.SetIrq(line, true);
    bus.SetIrq(line, false);
    WaitUntilDone(seen);
    EXPECT_EQ(STATUS_SUCCESS, seen.status);
    bus.Unmap(line);
    // Unloading waits for the kernel's pending work, the close among it; nothing the kernel
    // checks went wrong on the way.
    EXPECT_EQ(STATUS_SUCCESS, UnloadDriver("NtTest"));
    // Read after unloading, so that messages from the delayed close are included.
    for (auto& text : zel::debug::CapturedLines())
        EXPECT_EQ(text.find("*** kernel"), std::string::npos) << text;
}
