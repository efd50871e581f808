// The DirectSound hardware driver as DirectSound drives it: registration per card function,
// the driver's description and capabilities, the primary buffer in the card's window, and
// what the card plays.
#include <zelwave95.h>

#include <algorithm>
#include <cstring>

#include "rig.h"

using namespace vxdtest;

namespace {

// These tests call the DirectSound driver through its function tables and check both the answers
// and what reached the emulated card: command bytes, words in its memory window and the bytes it
// played. SetUp builds the machine, loads the virtual device, starts the card's functions and
// keeps the one driver that registered. A test that plays sound then goes through OpenDriver,
// Create and On, in that order, because the buffer comes from an opened driver. Sound runs only as
// far as a test advances the clock. The tests for deregistration and failed registration build the
// machine afresh for every row.
const IID kIID_IDsDriver = {
    0x8C4233C0, 0xB4CC, 0x11CE, {0x92, 0x94, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const IID kIID_IUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Block align and byte rate are derived so that they agree with the other fields: 22050 Hz, 16
// bits, 2 channels gives 16 / 8 * 2 = 4 bytes a frame and 88200 bytes a second.
WAVEFORMATEX Format(DWORD rate, WORD bits, WORD channels) {
    WAVEFORMATEX f{};
    f.wFormatTag = 1;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = bits;
    f.nBlockAlign = static_cast<WORD>(bits / 8 * channels);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    return f;
}

class DsHal : public Rig {
  protected:
    void SetUp() override {
        Build(hw::HardwareSetup::Default());
        devnodes = vmm::AddCardDevnodes();
        Load();
        // Starting the first devnode, the DSP function, is what registers the DirectSound driver.
        // The second, the MPU-401, registers none, so exactly one driver is expected below.
        ASSERT_EQ(vmm::SendConfig(devnodes[0], CONFIG_START), CR_SUCCESS);
        ASSERT_EQ(vmm::SendConfig(devnodes[1], CONFIG_START), CR_SUCCESS);
        ZelWave95_Install();
        auto drivers = vmm::RegisteredDrivers();
        ASSERT_EQ(drivers.size(), 1u);
        driver = drivers[0];
    }
    void OpenDriver() { ASSERT_EQ(client.Open(driver), S_OK); }

    // `size` goes in as the wish and comes back as the bytes granted. The object pointer starts as
    // 1, not null, so a refused create passes the callers' null checks only if the driver itself
    // cleared it.
    HRESULT Create(DWORD* size, IDsDriverBuffer** buffer, DWORD flags = 0,
                   WAVEFORMATEX format = Format(22050, 16, 2)) {
        DWORD memory = 0;
        void* object = reinterpret_cast<void*>(1);
        HRESULT hr = client.Call([&] {
            return driver->lpVtbl->CreateSoundBuffer(driver, &format, flags, 0, size, &memory,
                                                     &object);
        });
        *buffer = static_cast<IDsDriverBuffer*>(object);
        // Kept from the last successful create, so a refused second create does not disturb the
        // address of the live buffer.
        if (SUCCEEDED(hr)) primary = memory;
        return hr;
    }
    // Runs `f` inside the client's call with the buffer's function table and the buffer itself,
    // and hands back whatever `f` returns.
    template <class F>
    auto On(IDsDriverBuffer* b, F f) {
        return client.Call([&] { return f(b->lpVtbl, b); });
    }
    // Turns a byte offset in the window into a DSP word address, the window starting at word
    // 0x4000: offset 0x6C00 is word 0x4000 + 0x3600 = 0x7600. It reads the DSP's memory directly,
    // not over the bus.
    uint16_t CardWord(uint32_t offset) {
        return card().dsp().Word(static_cast<uint16_t>(0x4000 + offset / 2));
    }
    // The position is 32 bits wide, held as two words with the low one first.
    uint32_t CardPosition() { return CardWord(0x7FB8) | uint32_t(CardWord(0x7FBA)) << 16; }
    std::vector<uint8_t> Commands() { return card().dsp().commands(); }
    // Adds up all runs, since a format change during play begins a new one.
    size_t TapBytes() {
        size_t n = 0;
        for (auto& b : card().dsp().Played()) n += b.bytes.size();
        return n;
    }

    // Index 0 is the DSP function and index 1 the MPU-401.
    std::vector<DEVNODE> devnodes;
    IDsDriver* driver = nullptr;
    vmm::DirectSoundClient client;
    DWORD primary = 0;
};

TEST_F(DsHal, DescriptionAndCapabilities) {
    DSDRIVERDESC desc;
    // The fill shows which fields the driver writes: one it skips still reads 0xCC in every byte.
    std::memset(&desc, 0xCC, sizeof desc);
    ASSERT_EQ(driver->lpVtbl->GetDriverDesc(driver, &desc), S_OK);
    EXPECT_EQ(desc.dwFlags, 0x0Bu);
    EXPECT_STREQ(desc.szDesc, "QVS Zelvanor Direct Sound Driver");
    EXPECT_STREQ(desc.szDrvname, "ZELDSP.VXD");
    EXPECT_EQ(desc.dnDevNode, devnodes[0]);
    EXPECT_EQ(desc.wVxdId, 0x3B31);
    EXPECT_EQ(desc.wReserved, 0x0058);
    EXPECT_EQ(desc.ulDeviceNum, 0u);
    EXPECT_EQ(desc.dwHeapType, 0u);
    EXPECT_EQ(desc.dwMemStartAddress, 0xCCCCCCCCu);  // untouched
    DSDRIVERCAPS caps;
    std::memset(&caps, 0xCC, sizeof caps);
    ASSERT_EQ(driver->lpVtbl->GetCaps(driver, &caps), S_OK);
    // All other fields are zero here and the whole structure is compared, so GetCaps must
    // overwrite every byte of the 0xCC fill, unlike GetDriverDesc, which leaves some fields alone.
    DSDRIVERCAPS want{};
    want.dwFlags = 0x0F;
    want.dwPrimaryBuffers = 1;
    EXPECT_EQ(std::memcmp(&caps, &want, sizeof caps), 0);
}

TEST_F(DsHal, BufferSizesAndRefusals) {
    // Pairs of bytes asked and granted: a large wish is cut to 9216, 1001 comes down to 1000, and
    // zero is accepted as an empty buffer.
    const std::vector<std::pair<DWORD, DWORD>> sizes = {{65536, 9216}, {1001, 1000}, {0, 0}};
    for (auto [asked, granted] : sizes) {
        DWORD size = asked;
        IDsDriverBuffer* b = nullptr;
        ASSERT_EQ(Create(&size, &b), S_OK);
        EXPECT_EQ(size, granted);
        EXPECT_EQ(primary, 0xC00D0000u);  // the window's system linear alias
        IDsDriverBuffer* second = nullptr;
        DWORD other = 100;
        // One primary buffer exists at a time. The release below must reach zero, or the next
        // row's create would be refused in the same way.
        EXPECT_EQ(Create(&other, &second), DSERR_ALLOCATED);
        EXPECT_EQ(second, nullptr);
        EXPECT_EQ(On(b, [](auto v, auto t) { return v->Release(t); }), 0u);
    }
    // The flags are tried one by one, so each must be enough by itself for a refusal.
    for (DWORD flags : {0x20u, 0x40u, 0x80u}) {
        DWORD size = 4096;
        IDsDriverBuffer* b = nullptr;
        EXPECT_EQ(Create(&size, &b, flags), DSERR_CONTROLUNAVAIL);
        EXPECT_EQ(b, nullptr);
    }
    void* dup = reinterpret_cast<void*>(1);
    EXPECT_EQ(driver->lpVtbl->DuplicateSoundBuffer(driver, nullptr, &dup), E_NOTIMPL);
    EXPECT_EQ(dup, nullptr);
}

// DirectSound opens the card through the multimedia system, writes a ramp into the primary
// buffer and plays it: the card repeats the ramp in the buffer's format until stopped.
TEST_F(DsHal, PlaysThePrimaryBufferAtTheDac) {
    OpenDriver();
    EXPECT_EQ(card().dsp().phase(), hw::Dsp::Phase::Running);
    DWORD size = 65536;
    IDsDriverBuffer* b = nullptr;
    ASSERT_EQ(Create(&size, &b), S_OK);
    ASSERT_EQ(size, 9216u);
    // Sample i holds i * 7, low byte first: sample 300 is 2100 = 0x0834, stored as 34 08. The
    // last, 4607 * 7 = 32249, still fits in 16 bits, so no two samples are equal and a loop that
    // slips by a sample shows up.
    std::vector<uint8_t> ramp(size);
    for (DWORD i = 0; i < size / 2; ++i) {
        uint16_t v = static_cast<uint16_t>(i * 7);
        ramp[2 * i] = static_cast<uint8_t>(v);
        ramp[2 * i + 1] = static_cast<uint8_t>(v >> 8);
        Vmm_Write16(primary + 2 * i, v);
    }
    ASSERT_EQ(On(b, [](auto v, auto t) { return v->Play(t, 0, 0, 1); }), S_OK);
    EXPECT_EQ(CardWord(0x7F04), 0);
    EXPECT_EQ(CardWord(0x7F06), 8);
    // The job record as the driver fills it in the window: start, length in bytes, a word of
    // 0xFFFF, then bits, channels and rate. The start 0x4000 is the DSP's word address of window
    // offset 0, where the primary buffer lies.
    const uint32_t job = 0x6C00;
    EXPECT_EQ(CardWord(job + 0), 0x4000);
    EXPECT_EQ(CardWord(job + 2), 9216);
    EXPECT_EQ(CardWord(job + 4), 0xFFFF);
    EXPECT_EQ(CardWord(job + 6), 16);
    EXPECT_EQ(CardWord(job + 8), 2);
    EXPECT_EQ(CardWord(job + 10), 22050);
    EXPECT_EQ(Commands(), (std::vector<uint8_t>{0x92}));

    time.Advance(hw::kTicksPerSecond / 4);
    // Unequal start values make sure that GetPosition really stores both results.
    DWORD play = 1, write = 2;
    On(b, [&](auto v, auto t) { return v->GetPosition(t, &play, &write); });
    EXPECT_EQ(play, CardPosition());
    EXPECT_EQ(write, play);
    EXPECT_GT(play, 0u);
    time.Advance(hw::kTicksPerSecond * 3 / 4);
    auto played = card().dsp().Played();
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].rate, 22050u);
    EXPECT_EQ(played[0].bits, 16u);
    EXPECT_EQ(played[0].channels, 2u);
    // One second at 88200 bytes a second, less a little slack. That is over nine rounds of the
    // 9216-byte buffer, so the comparison below crosses the wrap many times.
    ASSERT_GE(played[0].bytes.size(), 88000u);
    for (size_t i = 0; i < played[0].bytes.size(); ++i)
        ASSERT_EQ(played[0].bytes[i], ramp[i % ramp.size()]) << i;

    WAVEFORMATEX mono8 = Format(11025, 8, 1);
    // The format changes while the buffer plays: the card begins a second run in the new format,
    // yet no further command is sent.
    EXPECT_EQ(On(b, [&](auto v, auto t) { return v->SetFormat(t, &mono8); }), S_OK);
    time.Advance(hw::kTicksPerSecond);
    played = card().dsp().Played();
    ASSERT_EQ(played.size(), 2u);
    EXPECT_EQ(played[1].rate, 11025u);
    EXPECT_EQ(played[1].bits, 8u);
    EXPECT_EQ(played[1].channels, 1u);
    EXPECT_EQ(Commands(), (std::vector<uint8_t>{0x92}));

    EXPECT_EQ(On(b, [](auto v, auto t) { return v->Stop(t); }), S_OK);
    EXPECT_EQ(Commands(), (std::vector<uint8_t>{0x92, 0x93}));
    EXPECT_EQ(CardWord(0x7F6A) & 0x4000, 0);
    // With the card stopped, a further second must add nothing to what was played.
    size_t tap = TapBytes();
    time.Advance(hw::kTicksPerSecond);
    EXPECT_EQ(TapBytes(), tap);
    // Both variables still hold the nonzero position read earlier, so the zeros have to come from
    // the driver.
    On(b, [&](auto v, auto t) { return v->GetPosition(t, &play, &write); });
    EXPECT_EQ(play, 0u);
    EXPECT_EQ(write, 0u);
}

TEST_F(DsHal, PlayAndStopStateRules) {
    OpenDriver();
    DWORD size = 1001;
    IDsDriverBuffer* b = nullptr;
    ASSERT_EQ(Create(&size, &b), S_OK);
    // A stop without a play fails, and so does a second play below, which sends no second command.
    EXPECT_EQ(On(b, [](auto v, auto t) { return v->Stop(t); }), E_FAIL);
    ASSERT_EQ(On(b, [](auto v, auto t) { return v->Play(t, 0, 0, 0); }), S_OK);
    EXPECT_EQ(CardWord(0x6C00 + 2), 1000);  // the job plays the granted bytes only
    EXPECT_EQ(On(b, [](auto v, auto t) { return v->Play(t, 0, 0, 0); }), E_FAIL);
    EXPECT_EQ(Commands(), (std::vector<uint8_t>{0x92}));
    time.Advance(hw::kTicksPerSecond);
    DWORD play = 0, write = 0;
    On(b, [&](auto v, auto t) { return v->GetPosition(t, &play, &write); });
    // A second holds some 88 rounds of 1000 bytes, so the position must have wrapped with the
    // buffer.
    EXPECT_LE(play, 1000u);
    // A busy DSP that never takes the stop: the failure is reported and the buffer still plays.
    card().dsp().SetCommandRegisterBusy(true);
    EXPECT_EQ(On(b, [](auto v, auto t) { return v->Stop(t); }), E_FAIL);
    card().dsp().SetCommandRegisterBusy(false);
    EXPECT_EQ(Commands(), (std::vector<uint8_t>{0x92}));
    EXPECT_EQ(On(b, [](auto v, auto t) { return v->Stop(t); }), S_OK);
    // And one that never takes the play: nothing written, still stopped.
    card().dsp().SetCommandRegisterBusy(true);
    // A marker in the word that a successful play sets to 8. If it survives, the failed play left
    // the queue alone.
    Vmm_Write16(0xD0000 + 0x7F06, 0x1234);
    EXPECT_EQ(On(b, [](auto v, auto t) { return v->Play(t, 0, 0, 0); }), E_FAIL);
    EXPECT_EQ(CardWord(0x7F06), 0x1234);
    card().dsp().SetCommandRegisterBusy(false);
    // This stop would succeed if the failed play had marked the buffer as playing.
    EXPECT_EQ(On(b, [](auto v, auto t) { return v->Stop(t); }), E_FAIL);
    EXPECT_EQ(Commands(), (std::vector<uint8_t>{0x92, 0x93}));
}

TEST_F(DsHal, BuffersThatCannotPlay) {
    OpenDriver();
    DWORD size = 0;
    IDsDriverBuffer* b = nullptr;
    ASSERT_EQ(Create(&size, &b), S_OK);
    // An empty buffer can be created and released, but there is nothing to play.
    EXPECT_EQ(On(b, [](auto v, auto t) { return v->Play(t, 0, 0, 0); }), E_FAIL);
    On(b, [](auto v, auto t) { return v->Release(t); });
    // A queue whose job list lies outside the window: nothing is written, nothing sent.
    size = 4096;
    ASSERT_EQ(Create(&size, &b), S_OK);
    // List addresses are DSP words, and the window spans 0x4000 to 0x7FFF. 0x3FFF lies one word
    // below it. 0x7FFA starts inside with six words left, so checking the start alone would not
    // catch it.
    for (WORD list : {0x0000, 0x3FFF, 0x7FFA}) {
        Vmm_Write16(0xD0000 + 0x7F00, list);
        Vmm_Write16(0xD0000 + 0x7F06, 0x1234);
        EXPECT_EQ(On(b, [](auto v, auto t) { return v->Play(t, 0, 0, 0); }), E_FAIL) << list;
        EXPECT_EQ(CardWord(0x7F06), 0x1234);
    }
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(On(b, [](auto v, auto t) { return v->SetFrequency(t, 8000); }), E_NOTIMPL);
    EXPECT_EQ(On(b, [](auto v, auto t) { return v->SetPosition(t, 4); }), E_NOTIMPL);
}

// The last release of a playing buffer stops the card and frees the buffer.
TEST_F(DsHal, FinalReleaseOfAPlayingBufferStopsTheCard) {
    OpenDriver();
    DWORD size = 9216;
    IDsDriverBuffer* b = nullptr;
    ASSERT_EQ(Create(&size, &b), S_OK);
    ASSERT_EQ(On(b, [](auto v, auto t) { return v->Play(t, 0, 0, 0); }), S_OK);
    EXPECT_EQ(On(b, [](auto v, auto t) { return v->AddRef(t); }), 2u);
    EXPECT_EQ(On(b, [](auto v, auto t) { return v->Release(t); }), 1u);
    // The first release only drops the count from 2 to 1; no stop may be sent yet.
    EXPECT_EQ(Commands(), (std::vector<uint8_t>{0x92}));
    EXPECT_EQ(On(b, [](auto v, auto t) { return v->Release(t); }), 0u);
    EXPECT_EQ(Commands(), (std::vector<uint8_t>{0x92, 0x93}));
    EXPECT_EQ(CardWord(0x7F6A) & 0x4000, 0);
    // A buffer that was not freed would make this create fail with DSERR_ALLOCATED.
    ASSERT_EQ(Create(&size, &b), S_OK);
    On(b, [](auto v, auto t) { return v->Release(t); });
    EXPECT_EQ(client.Close(), S_OK);
}

// Opening is apart from references: a reference does not block an open, a refused close
// changes nothing.
TEST_F(DsHal, OpenAndCloseKeepTheirOwnState) {
    void* same = nullptr;
    EXPECT_EQ(driver->lpVtbl->QueryInterface(driver, &kIID_IUnknown, &same), S_OK);
    EXPECT_EQ(same, driver);
    EXPECT_EQ(driver->lpVtbl->QueryInterface(driver, &kIID_IDsDriver, &same), S_OK);
    OpenDriver();
    EXPECT_EQ(driver->lpVtbl->Open(driver), DSERR_ALLOCATED);
    DWORD size = 64;
    IDsDriverBuffer* b = nullptr;
    ASSERT_EQ(Create(&size, &b), S_OK);
    // A live buffer blocks the close. Trying twice shows that the first refusal did not half close
    // the driver.
    EXPECT_EQ(client.Close(), E_FAIL);
    EXPECT_EQ(client.Close(), E_FAIL);
    On(b, [](auto v, auto t) { return v->Release(t); });
    EXPECT_EQ(client.Close(), S_OK);
    // The two successful queries added one reference each, so the count falls to 1 and then 0.
    // Opening and closing did not change it.
    EXPECT_EQ(driver->lpVtbl->Release(driver), 1u);
    EXPECT_EQ(driver->lpVtbl->Release(driver), 0u);
    // The wave driver gave the card back: another key can take it.
    auto r = Api{}.Call(0x0302, 0, devnodes[1]);
    // DX 0x0302 is group 3, function 2, the acquire call. The MPU-401's devnode is another key to
    // the same slot, so EAX would be 2 if a different key still held the card.
    EXPECT_EQ(r.Client_EAX, 0u);
}

TEST_F(DsHal, StopRemoveAndShutdownDeregister) {
    for (CONFIGFUNC func : {CONFIG_STOP, CONFIG_REMOVE, CONFIG_SHUTDOWN}) {
        SCOPED_TRACE(func);
        // Each pass needs a freshly registered driver, since the pass before has removed its own.
        SetUp();
        ASSERT_EQ(vmm::DsoundLoadCount(), 1u);
        // The MPU-401's stop leaves the DSP's driver alone.
        EXPECT_EQ(vmm::SendConfig(devnodes[1], func), CR_SUCCESS);
        EXPECT_EQ(vmm::RegisteredDrivers().size(), 1u);
        EXPECT_EQ(vmm::SendConfig(devnodes[0], func), CR_SUCCESS);
        EXPECT_TRUE(vmm::RegisteredDrivers().empty());
        EXPECT_EQ(vmm::DsoundLoadCount(), 0u);
        EXPECT_EQ(vmm::LiveHeapBlocks(), 0u);
    }
}

// DirectSound refuses to let go of a driver it has open: the driver is kept, its playing
// buffer stopped, and it answers errors from then on without touching the card.
TEST_F(DsHal, RefusedDeregistrationKeepsTheDriverAwayFromTheCard) {
    OpenDriver();
    DWORD size = 9216;
    IDsDriverBuffer* b = nullptr;
    ASSERT_EQ(Create(&size, &b), S_OK);
    ASSERT_EQ(On(b, [](auto v, auto t) { return v->Play(t, 0, 0, 0); }), S_OK);
    // The stop is reported as done even though DirectSound keeps the driver.
    EXPECT_EQ(vmm::SendConfig(devnodes[0], CONFIG_STOP), CR_SUCCESS);
    EXPECT_EQ(Commands(), (std::vector<uint8_t>{0x92, 0x93}));
    EXPECT_EQ(vmm::RegisteredDrivers().size(), 1u);
    // The spies are mapped after the stop command has gone out, so they record only what the kept
    // driver does from here on.
    PortSpy host;
    MemorySpy window;
    hardware->bus().MapPorts(0x290, 16, &host, "spy");
    hardware->bus().MapMemory(0xD0000, 0x8000, &window, "spy");
    EXPECT_EQ(On(b, [](auto v, auto t) { return v->Play(t, 0, 0, 0); }), E_FAIL);
    EXPECT_EQ(On(b, [](auto v, auto t) { return v->Stop(t); }), E_FAIL);
    WAVEFORMATEX f = Format(8000, 8, 1);
    // The answer is not checked, only that the call makes no port cycle and no word write in the
    // window.
    On(b, [&](auto v, auto t) { return v->SetFormat(t, &f); });
    EXPECT_TRUE(host.cycles.empty());
    EXPECT_TRUE(window.writes16.empty());
    On(b, [](auto v, auto t) { return v->Release(t); });
    EXPECT_EQ(client.Close(), S_OK);
    EXPECT_EQ(driver->lpVtbl->Open(driver), E_FAIL);
}

TEST_F(DsHal, RegistrationFailuresLeaveNoDriver) {
    // Each row pairs a name with the fault to arm. The PC Card row arms none: its cause is the bus
    // type chosen below by comparing the name, so renaming the row would change what it tests.
    const std::vector<std::pair<const char*, std::function<void()>>> rows = {
        {"PC Card", [] {}},
        {"no memory", [] { vmm::Faults().heap = 1; }},
        {"dsound not loadable", [] { vmm::Faults().dsoundLoad = 1; }},
        {"refused", [] { vmm::Faults().dsoundRegister = 1; }},
    };
    for (const auto& [name, fault] : rows) {
        SCOPED_TRACE(name);
        Build(hw::HardwareSetup::Default());
        const auto& c = card().config();
        // The devnode gets the card's own resources, so the DSP start itself succeeds and
        // registration is the step under test.
        DEVNODE dn = vmm::AddDevnode(vmm::DspFunctionConfig(c.port, c.configPort, c.irq, c.memory),
                                     std::string(name) == "PC Card" ? BusType_PCMCIA
                                                                    : BusType_ISAPNP);
        Load();
        // Armed after loading, so that it is in force for the start and not for the load.
        fault();
        // The function starts all the same: a missing DirectSound driver does not fail the card.
        EXPECT_EQ(vmm::SendConfig(dn, CONFIG_START), CR_SUCCESS);
        EXPECT_TRUE(vmm::RegisteredDrivers().empty());
        EXPECT_EQ(vmm::DsoundLoadCount(), 0u);
        EXPECT_EQ(vmm::LiveHeapBlocks(), 0u);
    }
}

}  // namespace
