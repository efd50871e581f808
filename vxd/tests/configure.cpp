// The virtual device's configuration of the card's functions: what it programs, how it checks
// the card, what it tells the user when that fails, and the API of the card's other drivers.
#include "rig.h"

using namespace vxdtest;

namespace {

// The tests build a simulated machine, add devnodes for the card's functions, load the driver and
// send it configuration calls, mostly CONFIG_START. Results are read from several sides: bus
// cycles recorded by spies, chip registers, message boxes, DirectSound registrations and the
// record that API function 0x0301 fills. Build has to come first, since the spies are mapped on
// the bus it sets up, and a spy has to be mapped before the start it records. Configure covers
// good and failed starts; ApiCalls starts two functions in SetUp and runs its tests in both
// processor modes.
constexpr const char* kNotFound =
    "The hardware was not found at the specified control port.  Make sure that the I/O port "
    "resource matches the jumper setting on the card";
constexpr const char* kMemoryTaken =
    "The memory resource is occupied by something else.  Check for a memory manager in "
    "CONFIG.SYS";
constexpr const char* kCaption = "QVS Zelvanor : ZELDSP.VXD";

class Configure : public Rig {};

TEST_F(Configure, DescriptorBlock) {
    Build(hw::HardwareSetup::Default());
    Load();
    const VXD_DESC_BLOCK* ddb = vmm::LoadedDevice("zeldsp.vxd");
    ASSERT_TRUE(ddb);
    EXPECT_EQ(ddb->DDB_SDK_Version, 0x0400);
    EXPECT_EQ(ddb->DDB_Req_Device_Number, 0x3B31);
    // Major 4 and minor 1 are the same version that the API reports as 0x0401 in AX.
    EXPECT_EQ(ddb->DDB_Dev_Major_Version, 4);
    EXPECT_EQ(ddb->DDB_Dev_Minor_Version, 1);
    // The name is eight bytes padded with blanks and has no terminator, so the length is given
    // explicitly.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ddb->DDB_Name), 8), "ZELDSP  ");
    EXPECT_EQ(ddb->DDB_Init_Order, 0x80000000u);
    // One procedure serves both modes, which is why the API tests below run once for each.
    EXPECT_EQ(ddb->DDB_V86_API_Proc, ddb->DDB_PM_API_Proc);
    EXPECT_FALSE(ddb->DDB_Service_Table_Ptr);
}

// The default card: logical device 0 programmed and read back register by register, the DSP
// probed through its host port, DirectSound given a driver. The MPU-401's start then programs
// both logical devices again, and registers nothing more.
TEST_F(Configure, DefaultCardStartsProgrammedAndProbed) {
    Build(hw::HardwareSetup::Default());
    auto devnodes = vmm::AddCardDevnodes();
    ASSERT_EQ(devnodes.size(), 2u);
    Load();
    EXPECT_EQ(vmm::NewDevnodeAnswers(), (std::vector<DWORD>{0, 0}));
    // The spies are mapped before the start so that they see the whole exchange. The chip's
    // registers are checked as well, so the writes must still reach the card.
    PortSpy cfg, host;
    MemorySpy window;
    auto& bus = hardware->bus();
    bus.MapPorts(0x260, 2, &cfg, "spy");
    bus.MapPorts(0x290, 16, &host, "spy");
    bus.MapMemory(0xD0000, 0x8000, &window, "spy");

    EXPECT_EQ(vmm::SendConfig(devnodes[0], CONFIG_START), CR_SUCCESS);

    // Register 0x07 selects the logical device and 0x30 activates it, so they come first and last.
    // Addresses are split into high and low bytes: port 0x290 becomes 0x02 and 0x90, and window
    // 0xD0000, shifted right by 8, becomes 0x0D and 0x00.
    const std::vector<std::pair<uint8_t, uint8_t>> expected = {
        {0x07, 0}, {0x60, 0x02}, {0x61, 0x90}, {0x62, 0}, {0x63, 0}, {0x70, 0x0A},
        {0x71, 0}, {0x40, 0x0D}, {0x41, 0},    {0x42, 3}, {0x30, 1}};
    std::vector<Cycle> want;
    for (auto [reg, value] : expected) {
        // Each pair makes three cycles: the index to 0x260, the value to 0x261 and a read back
        // from 0x261, 33 cycles for the 11 pairs. The read is listed with value 0 whatever was
        // written, so this list proves that the read took place and not what it returned.
        want.push_back({true, 0x260, reg});
        want.push_back({true, 0x261, value});
        want.push_back({false, 0x261, 0});
    }
    EXPECT_EQ(cfg.cycles, want);
    EXPECT_EQ(card().chip().Register(0, 0x30), 1);

    // The list is compared exactly, so one more poll or a changed order in the probe fails the
    // test. The last write puts 0 back into port 0x294.
    std::vector<Cycle> hostWant = {{true, 0x294, 0}, {false, 0x294, 0}, {true, 0x294, 4},
                                   {true, 0x294, 2}, {false, 0x292, 0}, {false, 0x290, 0},
                                   {false, 0x291, 0}, {false, 0x292, 0}, {false, 0x293, 0},
                                   {true, 0x294, 0}};
    EXPECT_EQ(host.cycles, hostWant);
    // The 0x8000-byte window has 0x4000 words, and each is written twice, first with the test
    // pattern and then with its old content.
    ASSERT_EQ(window.writes16.size(), 2u * 0x4000);
    for (size_t i = 0; i < 0x4000; ++i) {
        // Entry 2i is the pattern and entry 2i + 1 the restore. For i = 1 these are entries 2 and
        // 3, with the pattern at 0xD0002.
        EXPECT_EQ(window.writes16[2 * i], std::make_pair(uint32_t(0xD0000 + 2 * i), uint16_t(0x55AA)));
        EXPECT_EQ(window.writes16[2 * i + 1].second, 0xFFFF);  // the floating bus, put back
        // One wrong word usually means that all the later ones are wrong too, so the loop stops at
        // the first.
        if (HasFailure()) break;
    }
    EXPECT_TRUE(vmm::Messages().empty());
    EXPECT_EQ(vmm::DsoundLoadCount(), 1u);
    ASSERT_EQ(vmm::RegisteredDrivers().size(), 1u);

    // Cleared so that the list below holds only the cycles of the second start.
    cfg.cycles.clear();
    EXPECT_EQ(vmm::SendConfig(devnodes[1], CONFIG_START), CR_SUCCESS);
    std::vector<uint8_t> devicesSelected;
    // A write of 0x07 to the index port is followed by the number of the selected device, so the
    // next cycle's value is collected. The bound i + 1 keeps that look ahead inside the list.
    for (size_t i = 0; i + 1 < cfg.cycles.size(); ++i)
        if (cfg.cycles[i].write && cfg.cycles[i].port == 0x260 && cfg.cycles[i].value == 0x07)
            devicesSelected.push_back(cfg.cycles[i + 1].value);
    EXPECT_EQ(devicesSelected, (std::vector<uint8_t>{0, 1}));
    auto mpu = card().chip().Resources(1);
    EXPECT_TRUE(mpu.active);
    EXPECT_EQ(mpu.io0, 0x330);
    EXPECT_EQ(mpu.irq, 5);
    EXPECT_EQ(card().chip().Register(1, 0x42), 0);  // no memory: control register untouched
    EXPECT_EQ(vmm::RegisteredDrivers().size(), 1u);
    EXPECT_EQ(vmm::DsoundLoadCount(), 1u);
}

TEST_F(Configure, MpuBeforeDspProgramsNothingUntilTheDspStarts) {
    Build(hw::HardwareSetup::Default());
    auto devnodes = vmm::AddCardDevnodes();
    Load();
    PortSpy cfg;
    hardware->bus().MapPorts(0x260, 2, &cfg, "spy");
    // The start succeeds although nothing can be programmed yet: the configuration port is known
    // only from the DSP function's resources.
    EXPECT_EQ(vmm::SendConfig(devnodes[1], CONFIG_START), CR_SUCCESS);
    EXPECT_TRUE(cfg.cycles.empty());
    EXPECT_TRUE(vmm::RegisteredDrivers().empty());
    // The MPU-401 started first leaves a slot that the DSP function then fills.
    EXPECT_EQ(vmm::SendConfig(devnodes[0], CONFIG_START), CR_SUCCESS);
    // The MPU-401's port was kept from its own earlier start, so starting the DSP function
    // programs both devices.
    EXPECT_EQ(card().chip().Resources(1).io0, 0x330);
    EXPECT_EQ(card().chip().Resources(0).io0, 0x290);
}

TEST_F(Configure, DspWithOneIoRangeIsDecidedByTheProbeAlone) {
    Build(hw::HardwareSetup::Default());
    CMCONFIG c = vmm::DspFunctionConfig(0x290, 0x260, 10, 0xD0000);
    // This hides the second range, 0x260, from the driver, and the spy on that port must then stay
    // silent.
    c.wNumIOPorts = 1;
    DEVNODE dn = vmm::AddDevnode(c);
    Load();
    PortSpy cfg;
    hardware->bus().MapPorts(0x260, 2, &cfg, "spy");
    EXPECT_EQ(vmm::SendConfig(dn, CONFIG_START), CR_SUCCESS);
    EXPECT_TRUE(cfg.cycles.empty());
    // The configuration port is reported as 0xFFFF.
    Vmm_Write16(0x30000, 44);
    // Segment 0x3000 with offset 0 is linear 0x30000, where the record's size was just written.
    auto r = Api{}.Call(0x0301, 0, dn, 0x3000, 0);
    EXPECT_FALSE(Carry(r));
    EXPECT_EQ(Vmm_Read16(0x30000 + 20), 0xFFFF);
}

// Failed starts: 19, the message the user sees (if any), nothing recorded or registered.
struct FailureRow {
    const char* name;
    std::function<hw::HardwareSetup()> setup;
    std::function<CMCONFIG()> config;
    const char* text;  // null: no message box
    // Runs after the driver is loaded and just before the start, so that an armed fault hits the
    // start itself.
    std::function<void()> before = [] {};
};

TEST_F(Configure, FailedStartsReportAndRecordNothing) {
    auto defaultConfig = [] { return vmm::DspFunctionConfig(0x290, 0x260, 10, 0xD0000); };
    // Makes a setup function that takes the default machine and lets the caller set one fault on
    // its first card.
    auto faulty = [](auto set) {
        return [set] {
            auto s = hw::HardwareSetup::Default();
            set(s.cards[0].faults);
            return s;
        };
    };
    // Each row breaks one thing. A wrong port, a failed read back and a silent DSP give the same
    // message, foreign memory gives its own, and the last two rows must fail without telling the
    // user.
    std::vector<FailureRow> rows = {
        {"configuration port 0x240", hw::HardwareSetup::Default,
         [] { return vmm::DspFunctionConfig(0x290, 0x240, 10, 0xD0000); }, kNotFound},
        // The chip keeps its power-on registers, so a value other than those shows.
        {"register not read back", faulty([](hw::CardFaults& f) { f.configReadbackFails = true; }),
         [] { return vmm::DspFunctionConfig(0x290, 0x260, 11, 0xD0000); }, kNotFound},
        {"memory in the window",
         [] {
             auto s = hw::HardwareSetup::Default();
             hw::OtherDeviceConfig o;
             // The other device covers exactly the card's window, 0xD0000 to 0xD7FFF.
             o.memoryBase = 0xD0000;
             o.memoryLength = 0x8000;
             s.others.push_back(o);
             return s;
         },
         defaultConfig, kMemoryTaken},
        {"DSP never answers", faulty([](hw::CardFaults& f) { f.noResetAnswer = true; }),
         defaultConfig, kNotFound},
        {"window below 0x8000", hw::HardwareSetup::Default,
         [] { return vmm::DspFunctionConfig(0x290, 0x260, 10, 0xD0000, 0x4000); }, nullptr},
        {"mapping fails", hw::HardwareSetup::Default, defaultConfig, nullptr,
         [] { vmm::Faults().mapPhys = 1; }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The counts below are for one row only, so each row needs a machine of its own.
        Build(row.setup());
        DEVNODE dn = vmm::AddDevnode(row.config());
        Load();
        row.before();
        EXPECT_EQ(vmm::SendConfig(dn, CONFIG_START), CR_FAILURE);
        auto messages = vmm::Messages();
        if (row.text) {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].text, row.text);
            EXPECT_EQ(messages[0].caption, kCaption);
            EXPECT_EQ(messages[0].flags, 0x30u);
            EXPECT_EQ(messages[0].vm, Get_Sys_VM_Handle());
        } else {
            EXPECT_TRUE(messages.empty());
        }
        EXPECT_TRUE(vmm::RegisteredDrivers().empty());
        // DirectSound must not even be loaded, because a failed start has no driver to give it.
        EXPECT_EQ(vmm::DsoundLoadCount(), 0u);
        // Nothing recorded: the API does not know the devnode.
        Vmm_Write16(0x30000, 28);
        // A size of 28 is one the API accepts, so the carry flag here is due to the unknown
        // devnode.
        auto r = Api{}.Call(0x0301, 0, dn, 0x3000, 0);
        EXPECT_TRUE(Carry(r));
    }
}

// After a failed mapping the same devnode starts: the failure did not keep its resources.
TEST_F(Configure, RetryAfterMappingFailureStarts) {
    Build(hw::HardwareSetup::Default());
    DEVNODE dn = vmm::AddCardDevnodes()[0];
    Load();
    // The fault is used up by one mapping, so the second start below runs without it.
    vmm::Faults().mapPhys = 1;
    EXPECT_EQ(vmm::SendConfig(dn, CONFIG_START), CR_FAILURE);
    EXPECT_EQ(vmm::SendConfig(dn, CONFIG_START), CR_SUCCESS);
    EXPECT_EQ(vmm::RegisteredDrivers().size(), 1u);
}

TEST_F(Configure, SecondCardSharingAResourceFailsAndLeavesTheFirst) {
    hw::HardwareSetup setup;
    setup.cards = {CardAt(0x260, 0x290, 10, 0xD0000), CardAt(0x270, 0x2A0, 11, 0xD8000)};
    // Each row takes one resource from the first card and leaves the others free, so the refusal
    // can be put down to that resource alone.
    const std::vector<std::pair<const char*, CMCONFIG>> rows = {
        {"port", vmm::DspFunctionConfig(0x290, 0x270, 11, 0xD8000)},
        {"interrupt", vmm::DspFunctionConfig(0x2A0, 0x270, 10, 0xD8000)},
        {"window", vmm::DspFunctionConfig(0x2A0, 0x270, 11, 0xD0000)},
    };
    for (const auto& [name, config] : rows) {
        SCOPED_TRACE(name);
        Build(setup);
        DEVNODE first = vmm::AddCardDevnodes()[0];
        DEVNODE second = vmm::AddDevnode(config);
        Load();
        ASSERT_EQ(vmm::SendConfig(first, CONFIG_START), CR_SUCCESS);
        PortSpy secondChip;
        hardware->bus().MapPorts(0x270, 2, &secondChip, "spy");
        EXPECT_EQ(vmm::SendConfig(second, CONFIG_START), CR_FAILURE);
        EXPECT_TRUE(vmm::Messages().empty());
        // The conflict has to be found before the second card's chip is touched.
        EXPECT_TRUE(secondChip.cycles.empty());
        // The first card's record must still be readable and show its own port and window.
        Vmm_Write16(0x30000, 28);
        auto r = Api{}.Call(0x0301, 0, first, 0x3000, 0);
        ASSERT_FALSE(Carry(r));
        EXPECT_EQ(Vmm_Read16(0x30000 + 16), 0x290);
        EXPECT_EQ(Vmm_Read32(0x30000 + 12), 0xD0000u);
    }
}

TEST_F(Configure, FifthCardFindsNoSlot) {
    hw::HardwareSetup setup;
    const uint16_t ports[] = {0x290, 0x2A0, 0x2B0, 0x2C0};
    const uint8_t irqs[] = {10, 11, 12, 15};
    const uint32_t windows[] = {0xD0000, 0xD8000, 0xE0000, 0xE8000};
    for (int i = 0; i < 4; ++i) setup.cards.push_back(CardAt(0x250, ports[i], irqs[i], windows[i]));
    Build(setup);
    std::vector<DEVNODE> dns;
    for (int i = 0; i < 4; ++i) {
        // One I/O range: the cards share a configuration port jumper, which is never used.
        CMCONFIG c = vmm::DspFunctionConfig(ports[i], 0x250, irqs[i], windows[i]);
        c.wNumIOPorts = 1;
        dns.push_back(vmm::AddDevnode(c));
    }
    // None of these resources clashes with the four cards, so a conflict cannot be the reason for
    // the refusal.
    CMCONFIG fifth = vmm::DspFunctionConfig(0x2D0, 0x250, 7, 0xC8000);
    fifth.wNumIOPorts = 1;
    DEVNODE extra = vmm::AddDevnode(fifth);
    Load();
    for (DEVNODE dn : dns) EXPECT_EQ(vmm::SendConfig(dn, CONFIG_START), CR_SUCCESS);
    EXPECT_EQ(vmm::SendConfig(extra, CONFIG_START), CR_FAILURE);
    // No card answers at 0x2D0, so a probe would have ended in the not-found message. An empty
    // list shows that the start was refused before it got that far.
    EXPECT_TRUE(vmm::Messages().empty());
    EXPECT_EQ(vmm::RegisteredDrivers().size(), 4u);
}

TEST_F(Configure, HandlerAnswers) {
    Build(hw::HardwareSetup::Default());
    DEVNODE dn = vmm::AddCardDevnodes()[0];
    Load();
    // Subfunctions 0 and 1 of CONFIG_TEST are accepted. Another subfunction, or a function the
    // driver does not handle, gets CR_DEFAULT and not an error.
    const std::vector<std::tuple<CONFIGFUNC, SUBCONFIGFUNC, CONFIGRET>> rows = {
        {CONFIG_FILTER, 0, CR_SUCCESS}, {CONFIG_TEST, 0, CR_SUCCESS}, {CONFIG_TEST, 1, CR_SUCCESS},
        {CONFIG_TEST, 2, CR_DEFAULT},   {5, 0, CR_DEFAULT},           {12, 0, CR_DEFAULT},
        {14, 0, CR_DEFAULT},
    };
    for (auto [func, sub, result] : rows) EXPECT_EQ(vmm::SendConfig(dn, func, sub), result) << func;
    vmm::Faults().allocLogConf = 1;
    // The configuration manager's own error code must come back from the start, not a general
    // CR_FAILURE.
    vmm::Faults().allocLogConfCode = CR_OUT_OF_MEMORY;
    EXPECT_EQ(vmm::SendConfig(dn, CONFIG_START), CR_OUT_OF_MEMORY);
}

// Functions 2 and 3 (two I/O ranges; one) are recorded and programmed as logical devices 2, 3.
TEST_F(Configure, DualAndSinglePortFunctionsProgrammed) {
    Build(hw::HardwareSetup::Default());
    DEVNODE dsp = vmm::AddCardDevnodes()[0];
    CMCONFIG dual{};
    dual.wNumIOPorts = 2;
    dual.wIOPort_Base[0] = 0x200;
    dual.wIOPort_Base[1] = 0x388;
    dual.wNumIRQs = 0;
    CMCONFIG single{};
    single.wNumIOPorts = 1;
    single.wIOPort_Base[0] = 0x220;
    DEVNODE d2 = vmm::AddDevnode(dual), d3 = vmm::AddDevnode(single);
    Load();
    // The DSP function goes first because it brings the configuration port. The other two are then
    // programmed as they start.
    ASSERT_EQ(vmm::SendConfig(dsp, CONFIG_START), CR_SUCCESS);
    EXPECT_EQ(vmm::SendConfig(d2, CONFIG_START), CR_SUCCESS);
    EXPECT_EQ(vmm::SendConfig(d3, CONFIG_START), CR_SUCCESS);
    auto r2 = card().chip().Resources(2);
    EXPECT_TRUE(r2.active);
    EXPECT_EQ(r2.io0, 0x200);
    EXPECT_EQ(r2.io1, 0x388);
    EXPECT_EQ(card().chip().Resources(3).io0, 0x220);
}

// --- API ------------------------------------------------------------------------------------

class ApiCalls : public Rig, public ::testing::WithParamInterface<bool> {
  protected:
    void SetUp() override {
        Build(hw::HardwareSetup::Default());
        devnodes = vmm::AddCardDevnodes();
        Load();
        // Both functions are started because the record checks expect the devnodes, ports and
        // interrupts of both.
        ASSERT_EQ(vmm::SendConfig(devnodes[0], CONFIG_START), CR_SUCCESS);
        ASSERT_EQ(vmm::SendConfig(devnodes[1], CONFIG_START), CR_SUCCESS);
        api.v86 = GetParam();
        // The record lives at linear 0x30000: segment 0x3000 in V86 mode, a selector with that
        // base in protected mode.
        vmm::DefineSelector(0x0087, 0x30000);
        es = api.v86 ? 0x3000 : 0x0087;
    }
    std::vector<DEVNODE> devnodes;
    Api api;
    WORD es = 0;
};

TEST_P(ApiCalls, VersionAndUnknownFunctions) {
    for (WORD dx : {0x0000, 0x0300}) {
        auto r = api.Call(dx, 0xABCD0000, 0, 0, 0, 0x203);
        // Only AX is replaced, and the upper half of EAX keeps the caller's 0xABCD.
        EXPECT_EQ(r.Client_EAX, 0xABCD0401u) << dx;
        // The call goes in with 0x203 and comes back with 0x202: carry is cleared and the other
        // flags stay.
        EXPECT_EQ(r.Client_EFlags, 0x202u);
    }
    for (WORD dx : {0x0001, 0x0100, 0x0200, 0x0304, 0x0400}) {
        auto r = api.Call(dx, 0x12345678, 0x11, es, 0x22, 0x202);
        // An unknown function sets carry, 0x202 becoming 0x203, and leaves the other registers as
        // they were.
        EXPECT_EQ(r.Client_EFlags, 0x203u) << dx;
        EXPECT_EQ(r.Client_EAX, 0x12345678u);
        EXPECT_EQ(r.Client_ECX, 0x11u);
        EXPECT_EQ(r.Client_EBX, 0x22u);
    }
}

// The record is written up to its declared size and no further; sizes outside 1-44 fail.
TEST_P(ApiCalls, GetConfigWritesWithinTheDeclaredSize) {
    // (declared size, bytes written after the size word; -1: the call fails)
    const std::vector<std::pair<WORD, int>> rows = {{0, -1}, {1, 0},  {10, 6},
                                                    {28, 24}, {44, 24}, {45, -1}};
    for (auto [size, written] : rows) {
        SCOPED_TRACE(size);
        // The fill makes written bytes visible. It works because no byte of the expected record is
        // 0xEE.
        for (DWORD i = 0; i < 48; ++i) Vmm_Write8(0x30000 + i, 0xEE);
        Vmm_Write16(0x30000, size);
        // The call names the MPU-401's devnode, yet the record describes both functions of the
        // card.
        auto r = api.Call(0x0301, 0, devnodes[1], es, 0);
        EXPECT_EQ(Carry(r), written < 0);
        EXPECT_EQ(r.Client_EAX & 0xFFFF, written < 0 ? 0u : 1u);
        int changed = 0;
        // Fields start at offset 4 and end at 28, so size 10 gives 10 - 4 = 6 changed bytes and
        // size 28 gives 24. Size 44 also gives 24, as there is nothing more to write.
        for (DWORD i = 2; i < 48; ++i) changed += Vmm_Read8(0x30000 + i) != 0xEE;
        EXPECT_EQ(changed, written < 0 ? 0 : written);
        if (written == 24) {
            EXPECT_EQ(Vmm_Read32(0x30004), devnodes[0]);
            EXPECT_EQ(Vmm_Read32(0x30008), devnodes[1]);
            EXPECT_EQ(Vmm_Read32(0x3000C), 0xD0000u);
            EXPECT_EQ(Vmm_Read16(0x30010), 0x290);
            EXPECT_EQ(Vmm_Read16(0x30012), 0x330);
            EXPECT_EQ(Vmm_Read16(0x30014), 0x260);
            EXPECT_EQ(Vmm_Read8(0x30016), 10);
            EXPECT_EQ(Vmm_Read8(0x30017), 5);
            EXPECT_EQ(Vmm_Read8(0x3001C), 0xEE);  // past the record
            EXPECT_EQ(Vmm_Read8(0x30002), 0xEE);  // never touched
        }
    }
}

TEST_P(ApiCalls, GetConfigStoresClientWords) {
    Vmm_Write16(0x30000, 28);
    Vmm_Write16(0x30018, 0x1111);
    Vmm_Write16(0x3001A, 0x2222);
    // AX 1 stores the word at offset 0x18 and AX 2 the one at 0x1A. With AX 0 the call only reads.
    auto r = api.Call(0x0301, 1, devnodes[0], es, 0);
    ASSERT_FALSE(Carry(r));
    // Cleared so that the 0x1111 expected below can come only from the copy the driver kept.
    Vmm_Write16(0x30018, 0);
    Vmm_Write16(0x3001A, 0x3333);
    r = api.Call(0x0301, 2, devnodes[0], es, 0);
    ASSERT_FALSE(Carry(r));
    EXPECT_EQ(Vmm_Read16(0x30018), 0x1111);
    EXPECT_EQ(Vmm_Read16(0x3001A), 0x3333);
    // Bad selectors, devnodes and addresses: carry, AX 0, nothing written.
    Vmm_Write16(0x3001A, 0x4444);
    // The first pair has a bad AX with a known devnode, the second a good AX with an unknown
    // devnode.
    for (auto [ax, ecx] : {std::pair<DWORD, DWORD>{3, devnodes[0]}, {0, 0xDEAD}}) {
        r = api.Call(0x0301, ax, ecx, es, 0);
        EXPECT_TRUE(Carry(r));
        EXPECT_EQ(r.Client_EAX & 0xFFFF, 0u);
    }
    // A successful call would have replaced this with the stored 0x3333.
    EXPECT_EQ(Vmm_Read16(0x3001A), 0x4444);
    // Only protected mode has selectors to look up; in V86 mode a segment value is simply
    // multiplied by 16.
    if (!api.v86) {
        r = api.Call(0x0301, 0, devnodes[0], 0x00F7, 0);  // unknown selector
        EXPECT_TRUE(Carry(r));
    }
    vmm::DefineSelector(0x0097, 0);  // a null record
    // Segment 0 and a selector with base 0 both lead to linear address 0, which the driver must
    // refuse as a record.
    r = api.Call(0x0301, 0, devnodes[0], api.v86 ? 0 : 0x0097, 0);
    EXPECT_TRUE(Carry(r));
}

TEST_P(ApiCalls, AcquireAndRelease) {
    const DWORD key = devnodes[0], other = devnodes[1];
    auto r = api.Call(0x0302, 0, key);
    EXPECT_EQ(r.Client_EAX, 0u);
    EXPECT_FALSE(Carry(r));
    // The same devnode may acquire again. The acquisitions are counted, so the two releases below
    // are both needed.
    r = api.Call(0x0302, 0, key);
    EXPECT_EQ(r.Client_EAX, 0u);
    // While one devnode holds the card, the other gets 2 with carry.
    r = api.Call(0x0302, 0, other);
    EXPECT_EQ(r.Client_EAX, 2u);
    EXPECT_TRUE(Carry(r));
    for (int i = 0; i < 2; ++i) {
        r = api.Call(0x0303, 0, key);
        EXPECT_EQ(r.Client_EAX, 0u);
        EXPECT_FALSE(Carry(r));
    }
    // The count is back at zero, so one more release gets 3 with carry.
    r = api.Call(0x0303, 0, key);
    EXPECT_EQ(r.Client_EAX, 3u);
    EXPECT_TRUE(Carry(r));
    r = api.Call(0x0302, 0, other);  // free again
    EXPECT_EQ(r.Client_EAX, 0u);
    // A devnode that the driver has not recorded gets 1, although this time the card is held by
    // another.
    r = api.Call(0x0302, 0, 0x77);
    EXPECT_EQ(r.Client_EAX, 1u);
    EXPECT_TRUE(Carry(r));
}

INSTANTIATE_TEST_SUITE_P(Frames, ApiCalls, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "V86" : "ProtectedMode"; });

}  // namespace
