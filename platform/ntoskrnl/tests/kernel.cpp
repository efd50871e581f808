// Kernel services called directly: status mapping, kernel objects and waits, interrupt
// exclusion, the kernel registry and resource claims.
#include <gtest/gtest.h>
#include <windows.h>

#include <zel/hw/card.h>
#include <zel/hw/hardware.h>
#include <zel/hw/mpu401.h>

#include <string>
#include <thread>
#include <vector>

#include "zel/debug.h"
#include "zel/ntos.h"
#include "zel/sched.h"

// Checks the kernel functions by calling them from ordinary test threads and comparing returned
// statuses, previous states and clock readings with exact values. The tests work on state that
// belongs to the whole machine: its clock, its bus, the registry and the table of resource claims.
// In the interrupt tests a raised line leads to a service routine, which reports back through an
// event or a deferred procedure call. Callbacks reach their test through a context pointer to a
// local object, so an interrupt has to be disconnected before that object goes out of scope. Small
// helpers in unnamed namespaces supply the routines and build the resource lists.
TEST(Status, MapsToWin32Errors) {
    struct {
        NTSTATUS status;
        ULONG error;
    } cases[] = {
        {STATUS_SUCCESS, ERROR_SUCCESS},
        {STATUS_PENDING, ERROR_IO_PENDING},
        {STATUS_DEVICE_BUSY, ERROR_BUSY},
        {STATUS_BUFFER_TOO_SMALL, ERROR_INSUFFICIENT_BUFFER},
        {STATUS_ACCESS_VIOLATION, ERROR_NOACCESS},
        {STATUS_CANCELLED, ERROR_OPERATION_ABORTED},
        {STATUS_OBJECT_NAME_NOT_FOUND, ERROR_FILE_NOT_FOUND},
        {STATUS_OBJECT_NAME_COLLISION, ERROR_ALREADY_EXISTS},
        {STATUS_INSUFFICIENT_RESOURCES, ERROR_NO_SYSTEM_RESOURCES},
        {STATUS_INVALID_DEVICE_REQUEST, ERROR_INVALID_FUNCTION},
        {STATUS_DEVICE_CONFIGURATION_ERROR, ERROR_INVALID_PARAMETER},
        {STATUS_DEVICE_DOES_NOT_EXIST, ERROR_DEV_NOT_EXIST},
        {STATUS_BUFFER_OVERFLOW, ERROR_MORE_DATA},
        {STATUS_END_OF_FILE, ERROR_HANDLE_EOF},
        {STATUS_IO_TIMEOUT, ERROR_SEM_TIMEOUT},
        {static_cast<NTSTATUS>(0xC0070005), ERROR_ACCESS_DENIED},  // a wrapped Win32 error
        {static_cast<NTSTATUS>(0xC0DEDEAD), ERROR_MR_MID_NOT_FOUND},
    };
    // The status is printed in hexadecimal on a mismatch, because the rows share one expectation
    // and the value tells which of them failed.
    for (auto& c : cases)
        EXPECT_EQ(c.error, RtlNtStatusToDosError(c.status)) << std::hex << c.status;
}

// Follows one mutex through two acquisitions and two releases by its owner, with a failed attempt
// by another thread in between. The second mutex has a lower level and serves only to provoke the
// complaint about the order of acquisition.
TEST(KernelObjects, MutexIsReentrantForItsOwnerAndChecksLevels) {
    KMUTEX low, high;
    KeInitializeMutex(&low, 1);
    KeInitializeMutex(&high, 2);
    ASSERT_EQ(STATUS_SUCCESS, KeWaitForSingleObject(&high, Executive, KernelMode, FALSE, nullptr));
    EXPECT_EQ(STATUS_SUCCESS, KeWaitForMutexObject(&high, Executive, KernelMode, FALSE, nullptr));
    // The state is 1 for a free mutex and drops by one with each acquisition: 0 after the first
    // wait, -1 after the second.
    EXPECT_EQ(-1, KeReadStateMutex(&high));
    // Another thread cannot take it while it is held.
    NTSTATUS other = STATUS_SUCCESS;
    // The attempt needs a thread of its own, since a wait on this thread would succeed as one more
    // acquisition by the owner.
    std::thread waiter([&] {
        LARGE_INTEGER timeout;
        // A negative timeout is relative and counts units of 100 ns, so -100000 means 10 ms from
        // now.
        timeout.QuadPart = -10 * 10000;  // 10 ms
        other = KeWaitForSingleObject(&high, Executive, KernelMode, FALSE, &timeout);
    });
    {
        // The join blocks this thread without going through a kernel wait. The guard's scope
        // covers the join and nothing else.
        zel::sched::OutsideWait outside;
        waiter.join();
    }
    EXPECT_EQ(STATUS_TIMEOUT, other);
    // Drops lines captured earlier, so that a match below can only come from the wait that
    // follows.
    zel::debug::Clear();
    KeWaitForSingleObject(&low, Executive, KernelMode, FALSE, nullptr);  // lower level: wrong order
    bool complained = false;
    for (auto& line : zel::debug::CapturedLines())
        complained |= line.find("MUTEX_LEVEL_NUMBER_VIOLATION") != std::string::npos;
    EXPECT_TRUE(complained);
    KeReleaseMutex(&low, FALSE);
    KeReleaseMutex(&high, FALSE);
    // Two acquisitions need two releases. KeReleaseMutex returns the state before the call: the
    // first release took it from -1 to 0, so this one returns 0 and leaves the mutex free at 1.
    EXPECT_EQ(0, KeReleaseMutex(&high, FALSE));
    EXPECT_EQ(1, KeReadStateMutex(&high));
}

TEST(KernelObjects, EventsAndTimedWaitsOnTheMachineClock) {
    KEVENT notification, synchronization;
    KeInitializeEvent(&notification, NotificationEvent, FALSE);
    // Starts signalled, so the first wait returns at once even though it has no timeout.
    KeInitializeEvent(&synchronization, SynchronizationEvent, TRUE);
    EXPECT_EQ(STATUS_SUCCESS,
              KeWaitForSingleObject(&synchronization, Executive, KernelMode, FALSE, nullptr));
    EXPECT_EQ(0, KeReadStateEvent(&synchronization));  // consumed by the wait

    auto& clock = zel::sched::TheClock();
    zel::Ticks start = clock.Now();
    LARGE_INTEGER timeout;
    timeout.QuadPart = -500 * 10000LL;  // 500 ms, relative
    // The order matters for the results: a satisfied WaitAny returns STATUS_WAIT_0 plus the index
    // in this array.
    PVOID objects[2] = {&notification, &synchronization};
    EXPECT_EQ(STATUS_TIMEOUT, KeWaitForMultipleObjects(2, objects, WaitAny, Executive, KernelMode,
                                                       FALSE, &timeout, nullptr));
    // Both events are unsignalled here, so the wait can only end by its timeout. The comparison is
    // exact: the machine clock must stand at the deadline, not somewhere after it.
    EXPECT_EQ(500 * zel::kTicksPerMs, clock.Now() - start);

    // KeSetEvent returns the previous state, which is 0 because the first wait reset the event.
    EXPECT_EQ(0, KeSetEvent(&synchronization, 0, FALSE));
    // The synchronization event has index 1. The same timeout value can be used again because it
    // is relative to the start of each wait.
    EXPECT_EQ(STATUS_WAIT_1, KeWaitForMultipleObjects(2, objects, WaitAny, Executive, KernelMode,
                                                      FALSE, &timeout, nullptr));
    KeSetEvent(&notification, 0, FALSE);
    EXPECT_EQ(STATUS_SUCCESS,
              KeWaitForSingleObject(&notification, Executive, KernelMode, FALSE, nullptr));
    // KeResetEvent also returns the previous state. It is still 1, since a notification event
    // stays signalled after a wait that it satisfies.
    EXPECT_EQ(1, KeResetEvent(&notification));

    start = clock.Now();
    // The argument is in microseconds and the clock counts 100 ns ticks, so 50 becomes 500 ticks.
    KeStallExecutionProcessor(50);        // moves a virtual clock instead of spinning for ever
    EXPECT_EQ(clock.Now() - start, 500);  // by exactly the stall, not to the next millisecond
    start = clock.Now();
    // Many short stalls must add up without rounding: 320 stalls of 10 ticks each give 3200.
    for (int i = 0; i < 320; ++i) KeStallExecutionProcessor(1);  // a driver's status poll
    EXPECT_EQ(clock.Now() - start, 3200);
}

namespace {
// Links the service routine, the synchronized section and the test thread. SlowSection holds
// `inside` at 1 while it runs; CountingIsr reads it and counts an overlap if it finds it set.
// `serviced` tells the test thread that the routine has run.
struct Shared {
    KEVENT serviced;
    volatile int inside = 0;
    int overlaps = 0;
    int isrRuns = 0;
};
BOOLEAN CountingIsr(PKINTERRUPT, PVOID context) {
    auto* s = static_cast<Shared*>(context);
    if (s->inside) ++s->overlaps;
    ++s->isrRuns;
    // Set after the counters, so a thread that this event wakes finds them up to date.
    KeSetEvent(&s->serviced, 0, FALSE);
    return TRUE;
}
BOOLEAN SlowSection(PVOID context) {
    auto* s = static_cast<Shared*>(context);
    s->inside = 1;
    // Raise the line from inside the section: the routine must wait until the section ends.
    KeStallExecutionProcessor(1000);
    s->inside = 0;
    return TRUE;
}
}  // namespace

// Raises a line while a synchronized section is running and checks that the service routine runs
// once, and only after the section has ended.
TEST(Interrupts, SynchronizeExecutionExcludesTheServiceRoutine) {
    auto& bus = zel::hw::MachineHardware().bus();
    auto line = bus.AttachIrq(12, "card fake");
    Shared shared;
    KeInitializeEvent(&shared.serviced, NotificationEvent, FALSE);
    KIRQL irql;
    KAFFINITY affinity;
    ULONG vector = HalGetInterruptVector(Isa, 0, 12, 12, &irql, &affinity);
    PKINTERRUPT interrupt, second;
    ASSERT_EQ(STATUS_SUCCESS, IoConnectInterrupt(&interrupt, CountingIsr, &shared, nullptr, vector,
                                                 irql, irql, Latched, FALSE, affinity, FALSE));
    // The first connection was made with ShareVector FALSE, so a second one to the same vector is
    // refused. `second` therefore holds nothing that would have to be disconnected.
    EXPECT_EQ(STATUS_INVALID_PARAMETER,
              IoConnectInterrupt(&second, CountingIsr, &shared, nullptr, vector, irql, irql,
                                 Latched, FALSE, affinity, FALSE));
    struct Context {
        Shared* shared;
        zel::hw::Bus* bus;
        zel::hw::Bus::MappingId line;
    } context{&shared, &bus, line};
    // The routine is passed as a plain function pointer, so the lambda cannot capture anything.
    // What it needs travels through the context pointer.
    KeSynchronizeExecution(
        interrupt,
        [](PVOID p) -> BOOLEAN {
            auto* c = static_cast<Context*>(p);
            // The line goes up and down again before the slow part begins. The interrupt is
            // latched, so the edge has to be remembered and serviced after the section, although
            // the line is low by then.
            c->bus->SetIrq(c->line, true);
            c->bus->SetIrq(c->line, false);
            return SlowSection(c->shared);
        },
        &context);
    LARGE_INTEGER wait;
    // Allows one second, 10,000,000 units of 100 ns, so that a lost interrupt fails the test
    // instead of hanging it.
    wait.QuadPart = -1000 * 10000LL;
    EXPECT_EQ(STATUS_SUCCESS,
              KeWaitForSingleObject(&shared.serviced, Executive, KernelMode, FALSE, &wait));
    EXPECT_EQ(1, shared.isrRuns);
    EXPECT_EQ(0, shared.overlaps);
    // Has to come before `shared` goes out of scope, because the connected routine holds a pointer
    // to it.
    IoDisconnectInterrupt(interrupt);
    bus.Unmap(line);
}

namespace {
// Record of one interrupt and its deferred call, written by the two routines and read by the test.
// `dpcRan` is atomic because the test polls it as the sign that the rest is filled in; an `isrAt`
// of -1 means that the routine has not run.
struct Taken {
    std::thread::id isrThread, dpcThread;
    zel::Ticks isrAt = -1;
    std::vector<UCHAR> bytes;
    std::atomic<bool> dpcRan{false};
    KDPC dpc;
};
BOOLEAN MpuIsr(PKINTERRUPT, PVOID context) {
    auto* t = static_cast<Taken*>(context);
    t->isrThread = std::this_thread::get_id();
    t->isrAt = zel::sched::TheClock().Now();
    // Bit 7 of the MPU-401 status port 0x331 is clear while input is waiting. Each read of the
    // data port 0x330 takes one byte, so the loop empties the queue and ends when the bit is set.
    while (!(READ_PORT_UCHAR(reinterpret_cast<PUCHAR>(0x331)) & 0x80))
        t->bytes.push_back(READ_PORT_UCHAR(reinterpret_cast<PUCHAR>(0x330)));
    // Queued after the bytes are stored, since the deferred call sets the flag that ends the
    // test's polling loop.
    KeInsertQueueDpc(&t->dpc, nullptr, nullptr);
    return TRUE;
}
}  // namespace

// The card's timed work runs on the thread that polls the clock to its deadline; the line it
// raises there is serviced on that thread, and the DPC its routine requests runs there next,
// as on a processor that takes the interrupt in the code it runs.
TEST(Interrupts, ALineRaisedAtAPollersDeadlineIsServicedOnThePoller) {
    auto& mpu = *zel::hw::MachineHardware().card(0).mpu();
    Taken taken;
    KeInitializeDpc(
        &taken.dpc,
        [](PKDPC, PVOID context, PVOID, PVOID) {
            auto* t = static_cast<Taken*>(context);
            t->dpcThread = std::this_thread::get_id();
            t->dpcRan = true;
        },
        &taken);
    KIRQL irql;
    KAFFINITY affinity;
    ULONG vector = HalGetInterruptVector(Isa, 0, 11, 11, &irql, &affinity);
    PKINTERRUPT interrupt;
    ASSERT_EQ(STATUS_SUCCESS, IoConnectInterrupt(&interrupt, MpuIsr, &taken, nullptr, vector, irql,
                                                 irql, Latched, FALSE, affinity, FALSE));
    mpu.Decode(0x330, 11);
    // Read before the byte is fed, so that the expected service time is this value plus the
    // duration of one MIDI byte.
    const zel::Ticks start = zel::sched::TheClock().Now();
    // Feeding only starts the transfer. The polling loop below then carries the clock to the
    // byte's deadline, where the line is raised.
    mpu.Feed({0x42});
    while (!taken.dpcRan) zel::sched::TheClock().Poll();
    EXPECT_EQ(std::this_thread::get_id(), taken.isrThread);
    EXPECT_EQ(std::this_thread::get_id(), taken.dpcThread);
    EXPECT_EQ(start + zel::hw::kMidiByteTicks, taken.isrAt);
    EXPECT_EQ(std::vector<UCHAR>{0x42}, taken.bytes);
    // The card stops answering first, then the routine is disconnected. Both happen while `taken`
    // still exists, as the routine and the deferred call write to it.
    mpu.StopDecoding();
    IoDisconnectInterrupt(interrupt);
}

namespace {
// Query routine for RtlQueryRegistryValues that appends one "name=value" entry to the vector
// passed as the context. Characters are narrowed one by one, which suits the ASCII names and
// strings used here. Types other than REG_DWORD and REG_SZ leave just the name.
NTSTATUS Collect(PWSTR name, ULONG type, PVOID data, ULONG length, PVOID context, PVOID) {
    auto* seen = static_cast<std::vector<std::string>*>(context);
    std::string entry =
        name ? std::string(name, name + std::char_traits<char16_t>::length(name)) : "";
    if (type == REG_DWORD) entry += "=" + std::to_string(*static_cast<ULONG*>(data));
    if (type == REG_SZ) {
        auto* s = static_cast<PWSTR>(data);
        // The length is in bytes and includes the terminator: "dflt" arrives as 10 bytes, and 10 /
        // 2 - 1 gives its 4 characters.
        entry += "=" + std::string(s, s + length / 2 - 1);
    }
    seen->push_back(entry);
    // A failure status would end the query, so success is returned to let the remaining strings
    // and table rows follow.
    return STATUS_SUCCESS;
}
}  // namespace

TEST(KernelRegistry, QueryValuesWithDefaultsCallbacksAndRequiredValues) {
    HKEY key;
    ASSERT_EQ(
        ERROR_SUCCESS,
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\Q\\Parameters", 0,
                        nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    DWORD port = 0x290;
    RegSetValueExA(key, "Port", 0, REG_DWORD, reinterpret_cast<BYTE*>(&port), 4);
    // The literal's own terminator supplies the second null that closes a REG_MULTI_SZ. The array
    // has 6 bytes: "a", null, "bc", null, null.
    const char multi[] = "a\0bc\0";
    RegSetValueExA(key, "Names", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(multi),
                   sizeof multi);
    RegCloseKey(key);

    ULONG direct = 0, fallback = 7, irq = 0;
    std::vector<std::string> seen;
    // Five zeroed rows for four queries. The last stays zero and ends the table, as the function
    // is not told how many rows there are.
    RTL_QUERY_REGISTRY_TABLE table[5] = {};
    // With the DIRECT flag no routine is called; the value is stored through the entry context,
    // here into `direct`.
    table[0] = {nullptr, RTL_QUERY_REGISTRY_DIRECT, (PWSTR)u"Port", &direct, REG_NONE, nullptr, 0};
    // The key has no "Interrupt" value, so the 4 bytes of the default are stored and `irq` becomes
    // 7.
    table[1] = {nullptr, RTL_QUERY_REGISTRY_DIRECT, (PWSTR)u"Interrupt", &irq, REG_DWORD, &fallback,
                4};
    // A multi-string is handed to the routine one string at a time as REG_SZ, which is why "Names"
    // gives two entries in the result.
    table[2] = {Collect, 0, (PWSTR)u"Names", nullptr, REG_NONE, nullptr, 0};
    // "Mode" is missing too, so the routine receives the default. The default length of 0 leaves
    // the size to be found from the string's terminator.
    table[3] = {Collect, 0, (PWSTR)u"Mode", nullptr, REG_SZ, (PVOID)u"dflt", 0};
    ASSERT_EQ(STATUS_SUCCESS, RtlQueryRegistryValues(RTL_REGISTRY_SERVICES, u"Q\\Parameters", table,
                                                     &seen, nullptr));
    EXPECT_EQ(0x290u, direct);
    EXPECT_EQ(7u, irq);
    EXPECT_EQ((std::vector<std::string>{"Names=a", "Names=bc", "Mode=dflt"}), seen);

    // REQUIRED turns a missing value into an error, where the rows above fall back to a default.
    // This row replaces "Mode" and the earlier rows run again, so `seen` is not compared after
    // this point.
    table[3] = {nullptr,
                RTL_QUERY_REGISTRY_DIRECT | RTL_QUERY_REGISTRY_REQUIRED,
                (PWSTR)u"Missing",
                &irq,
                REG_NONE,
                nullptr,
                0};
    EXPECT_EQ(
        STATUS_OBJECT_NAME_NOT_FOUND,
        RtlQueryRegistryValues(RTL_REGISTRY_SERVICES, u"Q\\Parameters", table, &seen, nullptr));
    EXPECT_EQ(STATUS_OBJECT_NAME_NOT_FOUND,
              RtlQueryRegistryValues(RTL_REGISTRY_SERVICES, u"Q\\Nowhere", table, &seen, nullptr));
}

TEST(KernelRegistry, VolatileKeysEnumerationAndDeletion) {
    HKEY services;
    // ZwCreateKey creates only the last part of a path, so the parent keys are made to exist
    // first.
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services", 0, nullptr,
                              0, KEY_ALL_ACCESS, nullptr, &services, nullptr));
    RegCloseKey(services);
    UNICODE_STRING name;
    // The kernel names the registry by object path: \Registry\Machine is what Win32 calls
    // HKEY_LOCAL_MACHINE.
    RtlInitUnicodeString(&name, u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\V");
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
    HANDLE service, devices;
    ULONG disposition;
    ASSERT_EQ(STATUS_SUCCESS,
              ZwCreateKey(&service, KEY_ALL_ACCESS, &attributes, 0, nullptr, 0, &disposition));
    EXPECT_EQ(ULONG(REG_CREATED_NEW_KEY), disposition);
    UNICODE_STRING sub;
    RtlInitUnicodeString(&sub, u"Devices");
    // With `service` as the root directory the name is relative, so the new key becomes
    // Services\V\Devices.
    InitializeObjectAttributes(&attributes, &sub, OBJ_CASE_INSENSITIVE, service, nullptr);
    ASSERT_EQ(STATUS_SUCCESS, ZwCreateKey(&devices, KEY_ALL_ACCESS, &attributes, 0, nullptr,
                                          REG_OPTION_VOLATILE, &disposition));
    UNICODE_STRING child;
    RtlInitUnicodeString(&child, u"Stored");
    InitializeObjectAttributes(&attributes, &child, OBJ_CASE_INSENSITIVE, devices, nullptr);
    HANDLE stored;
    // A volatile key is lost at shutdown, so a stored key below it would lose its parent. The
    // opposite nesting, volatile below stored, has just succeeded.
    EXPECT_EQ(STATUS_CHILD_MUST_BE_VOLATILE,
              ZwCreateKey(&stored, KEY_ALL_ACCESS, &attributes, 0, nullptr, 0, nullptr));

    UNICODE_STRING valueName;
    RtlInitUnicodeString(&valueName, u"ZelWaveIn0");
    ULONG one = 1;
    EXPECT_EQ(STATUS_SUCCESS, ZwSetValueKey(devices, &valueName, 0, REG_DWORD, &one, sizeof one));
    UCHAR buffer[64];
    ULONG length;
    // Four bytes cannot hold even the fixed part of the structure, which is why the status is "too
    // small" and not the overflow reported for data that is cut short.
    EXPECT_EQ(STATUS_BUFFER_TOO_SMALL,
              ZwQueryValueKey(devices, &valueName, KeyValuePartialInformation, buffer, 4, &length));
    ASSERT_EQ(STATUS_SUCCESS, ZwQueryValueKey(devices, &valueName, KeyValuePartialInformation,
                                              buffer, sizeof buffer, &length));
    auto* partial = reinterpret_cast<PKEY_VALUE_PARTIAL_INFORMATION>(buffer);
    EXPECT_EQ(ULONG(REG_DWORD), partial->Type);
    EXPECT_EQ(1u, *reinterpret_cast<ULONG*>(partial->Data));

    ASSERT_EQ(STATUS_SUCCESS,
              ZwEnumerateKey(service, 0, KeyBasicInformation, buffer, sizeof buffer, &length));
    auto* basic = reinterpret_cast<PKEY_BASIC_INFORMATION>(buffer);
    // NameLength counts bytes and the name has no terminator, so the string is built from its
    // length: 14 bytes give 7 characters.
    EXPECT_EQ(std::u16string(u"Devices"), std::u16string(basic->Name, basic->NameLength / 2));
    EXPECT_EQ(STATUS_NO_MORE_ENTRIES,
              ZwEnumerateKey(service, 1, KeyBasicInformation, buffer, sizeof buffer, &length));

    // A key with subkeys cannot be deleted. The child has to go first.
    EXPECT_EQ(STATUS_CANNOT_DELETE, ZwDeleteKey(service));
    EXPECT_EQ(STATUS_SUCCESS, ZwDeleteKey(devices));
    // Deleting the key does not close its handle. The first close is still valid and the second
    // finds the handle gone.
    EXPECT_EQ(STATUS_SUCCESS, ZwClose(devices));
    EXPECT_EQ(STATUS_INVALID_HANDLE, ZwClose(devices));
    EXPECT_EQ(STATUS_SUCCESS, ZwClose(service));
}

namespace {
// CM_RESOURCE_LIST ends in arrays declared with one element, so this holds exactly one descriptor
// and its sizeof can be passed as the list's length.
struct PortList {
    CM_RESOURCE_LIST list;
};
PortList Ports(ULONG base, ULONG count, UCHAR share = CmResourceShareDeviceExclusive) {
    PortList p{};
    p.list.Count = 1;
    p.list.List[0].InterfaceType = Isa;
    p.list.List[0].PartialResourceList.Count = 1;
    auto& d = p.list.List[0].PartialResourceList.PartialDescriptors[0];
    d.Type = CmResourceTypePort;
    d.ShareDisposition = share;
    d.Flags = CM_RESOURCE_PORT_IO;
    // The claim covers `base` to `base + count - 1`: Ports(0x300, 16) takes 0x300 to 0x30F.
    d.u.Port.Start.QuadPart = base;
    d.u.Port.Length = count;
    return p;
}
}  // namespace

TEST(Resources, ConflictsAcrossDriversAndWithdrawal) {
    DRIVER_OBJECT first{}, second{};
    DEVICE_OBJECT device{};
    // Starts as TRUE, so that the first check also shows that the call wrote its answer.
    BOOLEAN conflict = TRUE;
    auto a = Ports(0x300, 16);
    ASSERT_EQ(STATUS_SUCCESS, IoReportResourceUsage(nullptr, &first, nullptr, 0, &device, &a.list,
                                                    sizeof a, FALSE, &conflict));
    EXPECT_FALSE(conflict);
    // Covers 0x30F and 0x310, so it shares a single port, 0x30F, with the first claim.
    auto overlapping = Ports(0x30F, 2);
    IoReportResourceUsage(nullptr, &second, &overlapping.list, sizeof overlapping, nullptr, nullptr,
                          0, FALSE, &conflict);
    EXPECT_TRUE(conflict);
    // Begins at the first port after the claimed range, so the two touch without overlapping.
    auto beside = Ports(0x310, 2);
    IoReportResourceUsage(nullptr, &second, &beside.list, sizeof beside, nullptr, nullptr, 0, FALSE,
                          &conflict);
    EXPECT_FALSE(conflict);
    // Withdrawn with an empty list, the range is free again.
    CM_RESOURCE_LIST empty{};
    IoReportResourceUsage(nullptr, &first, nullptr, 0, &device, &empty, sizeof empty, FALSE,
                          &conflict);
    // The list that conflicted above is reported unchanged. Only the withdrawal can account for
    // the different answer.
    IoReportResourceUsage(nullptr, &second, &overlapping.list, sizeof overlapping, nullptr, nullptr,
                          0, FALSE, &conflict);
    EXPECT_FALSE(conflict);
}

// Interrupt lines: an exclusive claim conflicts with any other claim of the line, two shared
// claims do not, and a line that other hardware drives is taken already.
TEST(Resources, InterruptLines) {
    auto line = [](ULONG irq, UCHAR share) {
        PortList p{};
        p.list.Count = 1;
        p.list.List[0].InterfaceType = Isa;
        p.list.List[0].PartialResourceList.Count = 1;
        auto& d = p.list.List[0].PartialResourceList.PartialDescriptors[0];
        d.Type = CmResourceTypeInterrupt;
        d.ShareDisposition = share;
        d.Flags = CM_RESOURCE_INTERRUPT_LATCHED;
        d.u.Interrupt.Level = irq;
        d.u.Interrupt.Vector = irq;
        return p;
    };
    struct {
        UCHAR first, second;
        BOOLEAN conflict;
    } cases[] = {
        {CmResourceShareDeviceExclusive, CmResourceShareDeviceExclusive, TRUE},
        {CmResourceShareShared, CmResourceShareDeviceExclusive, TRUE},
        {CmResourceShareShared, CmResourceShareShared, FALSE},
    };
    for (const auto& c : cases) {
        DRIVER_OBJECT first{}, second{};
        DEVICE_OBJECT a{}, b{};
        BOOLEAN conflict = TRUE;
        auto one = line(11, c.first), two = line(11, c.second);
        ASSERT_EQ(STATUS_SUCCESS, IoReportResourceUsage(nullptr, &first, nullptr, 0, &a, &one.list,
                                                        sizeof one, FALSE, &conflict));
        EXPECT_FALSE(conflict);
        IoReportResourceUsage(nullptr, &second, nullptr, 0, &b, &two.list, sizeof two, FALSE,
                              &conflict);
        EXPECT_EQ(c.conflict, conflict) << int(c.first) << " " << int(c.second);
        CM_RESOURCE_LIST empty{};
        IoReportResourceUsage(nullptr, &first, nullptr, 0, &a, &empty, sizeof empty, FALSE,
                              &conflict);
        IoReportResourceUsage(nullptr, &second, nullptr, 0, &b, &empty, sizeof empty, FALSE,
                              &conflict);
    }
    auto& bus = zel::hw::MachineHardware().bus();
    // This line is attached at the bus and not reported as a resource, so the conflict below has
    // to come from looking at the hardware. `conflict` starts as FALSE there to show that the call
    // sets it.
    auto other = bus.AttachIrq(11, "other maker's card");
    DRIVER_OBJECT driver{};
    DEVICE_OBJECT device{};
    BOOLEAN conflict = FALSE;
    auto claim = line(11, CmResourceShareDeviceExclusive);
    IoReportResourceUsage(nullptr, &driver, nullptr, 0, &device, &claim.list, sizeof claim, FALSE,
                          &conflict);
    EXPECT_TRUE(conflict);
    bus.Unmap(other);
}

TEST(Pool, TagsAreTracked) {
    // Tags are written backwards because the constant is stored with its low byte first; in memory
    // it reads "Test".
    const ULONG tag = 'tseT';
    PVOID a = ExAllocatePoolWithTag(NonPagedPool, 100, tag);
    PVOID b = ExAllocatePoolWithTag(PagedPool, 28, tag);
    // The requested sizes are summed over both pool types: 100 + 28 = 128.
    EXPECT_EQ(128u, zel::ntos::PoolBytes(tag));
    // Freed without naming the tag, yet the block must still be taken off the tag's account.
    ExFreePool(a);
    ExFreePoolWithTag(b, tag);
    EXPECT_EQ(0u, zel::ntos::PoolBlocks(tag));
}
