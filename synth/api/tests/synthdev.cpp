// The synthesizer device driven directly, over WinMM, tessvox, the kernel driver and the card
// with its synthesizer, on the virtual clock.
#include <zelsysex32.h>

#include <algorithm>
#include <fstream>

#include "chain.h"
#include "frame.h"
#include "synthdev.h"
#include "mmnull.h"
#include "zel/testing_gtest.h"

namespace {

using Bytes = std::vector<uint8_t>;
using zel::hw::SynthObject;

zel::hw::Synthesizer& Synth() {
    return zel::hw::MachineHardware().card(0).mpu()->synth();
}

Bytes Tap() {
    return zel::hw::MachineHardware().card(0).mpu()->tap();
}

// What went out since `from`, once the output threads have passed everything on (the virtual
// clock moves only when every thread waits).
Bytes Since(size_t from) {
    Sleep(50);
    Bytes t = Tap();
    // `from` has to be a size taken from this same tap earlier; one past the end would make the
    // range invalid.
    return Bytes(t.begin() + static_cast<long>(from), t.end());
}

// 0xF0 opens a SysEx frame and cannot occur inside one, where data bytes stay below 0x80, so
// counting it counts the frames.
size_t Frames(const Bytes& bytes) {
    return static_cast<size_t>(std::count(bytes.begin(), bytes.end(), 0xF0));
}

// Device numbers depend on which drivers are installed, so the port is looked up by its exact
// name. A name not found is recorded as a failure, but the caller carries on with device 0.
UINT OutputId(const char* name) {
    for (UINT id = 0; id < midiOutGetNumDevs(); ++id) {
        MIDIOUTCAPSA caps{};
        if (midiOutGetDevCapsA(id, &caps, sizeof caps) == MMSYSERR_NOERROR && std::string(caps.szPname) == name)
            return id;
    }
    ADD_FAILURE() << "no MIDI out " << name;
    return 0;
}

// The device's code is linked into the test program, which stands in for the library: an
// application object with the library's profile, and the library as resource module (its
// strings and presets).
class TestApp : public CWinApp {
  public:
    TestApp() : CWinApp("zelcom32") { m_pszProfileName = "zelcom.ini"; }
};

void UseLibraryResources() {
    // MFC expects a single application object per program. The static pointer creates it on the
    // first call, and it is never deleted, so every later test shares it.
    static TestApp* app = new TestApp;
    (void)app;
    AfxSetResourceHandle(LoadLibraryA("zelcom32.dll"));
}

// The machine with one card; the synthesizer's settings and faults are switched directly.
void StartMachine() {
    chain::Start();
    UseLibraryResources();
}

// The device is returned to the caller, so the handles are checked with EXPECT: gtest's ASSERT
// macros only work in functions that return void.
std::unique_ptr<SynthDevice> OpenDevice() {
    const char* name = "QVS Velt Main Synth Out 1";
    auto device = std::make_unique<SynthDevice>(static_cast<WORD>(OutputId(name)), name, 0);
    EXPECT_TRUE(device->outputHandle && device->inputHandle);
    return device;
}

// Builds a keymap record: a 22-byte header with type, number and body length, then a zero, the
// last key, and four bytes for each key. Two keys give a length of 2 + 4 * 2 = 10 and a record of
// 32 bytes. The length is written to one byte only, so at most 63 keys fit. Each entry names
// sample 330 (0x014A), low byte first.
Bytes Keymap(WORD id, std::initializer_list<uint8_t> keys) {
    Bytes b(22, 0);
    b[0] = OBJECT_KEYMAP;
    b[2] = static_cast<uint8_t>(id);
    b[3] = static_cast<uint8_t>(id >> 8);
    b[4] = static_cast<uint8_t>(2 + 4 * keys.size());
    b.push_back(0);
    b.push_back(keys.size() ? *(keys.end() - 1) : 0);
    for (uint8_t k : keys) b.insert(b.end(), {k, 0, 0x4A, 0x01});
    return b;
}

TEST(SynthDevice, OpensItsPortsAndAnswersQueries) {
    StartMachine();
    auto d = OpenDevice();
    EXPECT_STREQ(d->synthName, "Zelvanor 1");
    EXPECT_EQ(d->inputDeviceName, "QVS Velt Main Synth In 1");
    EXPECT_EQ(d->timeout, 2000);
    EXPECT_TRUE(d->Initialize());
    EXPECT_EQ(d->RequestVersion().Firmware, 0x0101);
    DWORD patch = 0, sample = 0;
    d->RequestConfiguration(&patch, &sample);
    EXPECT_EQ(patch, 65536u);
    EXPECT_EQ(sample, 2u << 20);
    const Bytes rom = *Synth().romObject(SynthObject::Program, 5);
    // The header read returns the size of the whole object, which is what the buffer for the full
    // read must hold.
    ASSERT_EQ(d->ReadProgramHeader(5), rom.size());
    Bytes read(rom.size());
    EXPECT_EQ(d->ReadProgram(5, read.data(), static_cast<DWORD>(read.size())), 0);
    EXPECT_EQ(read, rom);
    // No factory keymap has this number, and the answer differs from SYNTH_FAILED, which stands
    // for a read that went wrong. A null buffer gives the same result below.
    EXPECT_EQ(d->ReadKeymapHeader(200), SYNTH_NO_OBJECT);
    EXPECT_EQ(d->ReadProgram(5, nullptr, 10), SYNTH_NO_OBJECT);
    EXPECT_EQ(d->ProbeFreeKeymapSlot(), 130);
    EXPECT_EQ(d->ProbeFreeSampleHdrSlot(), 330);

    // The name is its 16 bytes and not one more.
    char name[17];
    std::memset(name, '#', sizeof name);
    d->ReadSampleHdrName(0, name);
    const Bytes header = *Synth().romObject(SynthObject::SampleHeader, 0);
    EXPECT_TRUE(std::equal(name, name + 16, header.begin() + 6));
    EXPECT_EQ(name[16], '#');

    // The volume request goes to a driver that does not answer it: the last volume stays.
    d->SetVolume(90);
    EXPECT_EQ(d->GetVolume(), 90u);
}

TEST(SynthDevice, ChannelMessagesOnTheWireAndInTheSynthesizer) {
    StartMachine();
    auto d = OpenDevice();
    d->SendShortMessage(0xFE, 0, 0);  // the kernel's pending volume and rate go out first
    size_t from = Tap().size();
    d->SendProgramChange(0, 300);
    // Program 300 is 2 * 128 + 44: bank select 2, program change 0x2C, then bank select back to 0.
    EXPECT_EQ(Since(from), (Bytes{0xB0, 0x00, 0x02, 0xC0, 0x2C, 0xB0, 0x00, 0x00}));
    EXPECT_EQ(Synth().channel(0).program, 300);

    from = Tap().size();
    // Channel 16 stands for all sixteen. Each gets four controller messages of three bytes, so 64
    // messages go out.
    d->SetTuning(16, 0);
    Bytes tuning = Since(from);
    ASSERT_EQ(tuning.size(), 64u * 3);
    // Controllers 100 and 101 select registered parameter 1, fine tuning; 38 and 6 then set its
    // low and high seven bits. 0x40 in the high part is 64 * 128 = 8,192, the centre, which means
    // 0 cents. The selection has to come before the data.
    EXPECT_EQ(Bytes(tuning.begin(), tuning.begin() + 12),
              (Bytes{0xB0, 100, 1, 0xB0, 101, 0, 0xB0, 38, 0x00, 0xB0, 6, 0x40}));
    for (unsigned c = 0; c < 16; ++c) EXPECT_EQ(Synth().channel(c).fineTuning, 8192);
    d->SetTuning(3, 100);
    // 100 cents would be 8,192 + 8,192 = 16,384, one more than 14 bits hold, so it ends at 16,383.
    EXPECT_EQ(Synth().channel(3).fineTuning, 16383);
    d->SetTuning(3, -300);  // below -100 cents: kept at 0
    EXPECT_EQ(Synth().channel(3).fineTuning, 0);
    // The device remembers the value as it was asked for, although the synthesizer received the
    // limited one.
    EXPECT_EQ(d->GetTuning(3), -300);
    EXPECT_EQ(d->GetTuning(16), 0);

    // A channel beyond 15 or a value beyond 127 would corrupt the status byte: nothing goes.
    from = Tap().size();
    // 16 is still valid here as the number for all channels, as the call further down shows; 17 is
    // the first one refused.
    d->SetReverbLevel(17, 10);
    d->SetChorusLevel(2, 128);
    d->SendProgramChange(-1, 5);
    d->SetTuning(20, 0);
    EXPECT_EQ(d->SendShortMessage(0x90, 0x80, 0), MMSYSERR_INVALPARAM);
    EXPECT_TRUE(Since(from).empty());
    d->SetReverbLevel(16, 40);
    d->SetReverbPreset(4);
    EXPECT_EQ(Synth().channel(15).reverb, 40);
    // The preset travels as non-registered parameter 1 on channel 0, and is also saved in the
    // profile under the synthesizer's name.
    EXPECT_EQ(Synth().channel(0).nrpn.at(1), 4);
    EXPECT_EQ(GetPrivateProfileIntA("Zelvanor 1", "Reverb Preset", 0, "zelcom.ini"), 4u);
}

TEST(SynthDevice, WriteObjectSendsOnlyWhatDiffers) {
    StartMachine();
    auto d = OpenDevice();
    DWORD freeBefore = 0, sampleFree = 0;
    d->RequestFreeMemory(&freeBefore, &sampleFree);

    Bytes km = Keymap(200, {60, 127});
    size_t from = Tap().size();
    EXPECT_TRUE(d->WriteObject(km.data(), static_cast<DWORD>(km.size())));
    EXPECT_EQ(Frames(Since(from)), 2u) << "the read of the synthesizer's copy, then the write";
    EXPECT_EQ(Synth().ramObject(SynthObject::Keymap, 200), km);
    DWORD freeAfter = 0;
    d->RequestFreeMemory(&freeAfter, &sampleFree);
    // Exactly the record's own size is taken from the patch memory, with nothing added for
    // bookkeeping.
    EXPECT_EQ(freeBefore - freeAfter, km.size());

    // Equal but for the flag byte: only the read goes out.
    km[1] = 0x55;
    from = Tap().size();
    EXPECT_TRUE(d->WriteObject(km.data(), static_cast<DWORD>(km.size())));
    EXPECT_EQ(Frames(Since(from)), 1u);

    // A record that no frame holds is refused before anything is sent.
    Bytes huge(3583, 0);
    huge[0] = OBJECT_PROGRAM;
    // The length field says 3,561, the true size less the 22-byte header, so the record is
    // consistent and only its size can be the ground for refusing it.
    huge[4] = static_cast<uint8_t>((3583 - 22) & 0xFF);
    huge[5] = static_cast<uint8_t>((3583 - 22) >> 8);
    from = Tap().size();
    EXPECT_FALSE(d->WriteObject(huge.data(), static_cast<DWORD>(huge.size())));
    EXPECT_TRUE(Since(from).empty());

    // Full memory: the write goes out and the synthesizer drops it.
    zel::hw::SynthFaults full;
    full.patchFull = true;
    Synth().SetFaults(full);
    Bytes other = Keymap(201, {127});
    // A write gets no answer from the synthesizer, so TRUE means that the record was sent and not
    // that it was stored.
    EXPECT_TRUE(d->WriteObject(other.data(), static_cast<DWORD>(other.size())));
    EXPECT_FALSE(Synth().ramObject(SynthObject::Keymap, 201));
    // A log line about the structure would mean that the record was dropped as malformed and not
    // for lack of memory.
    for (const auto& line : Synth().log()) EXPECT_EQ(line.find("structure"), std::string::npos) << line;
}

TEST(SynthDevice, ResetReturnsTheFactoryStateOnBothFirmwares) {
    for (uint16_t firmware : {0x0100, 0x0101}) {
        SCOPED_TRACE(firmware);
        // The machine is started once; the second pass only reconfigures the running synthesizer
        // and opens a new device on it.
        if (firmware == 0x0100) StartMachine();
        zel::hw::SynthSettings settings;
        settings.firmware = firmware;
        Synth().Configure(settings);
        auto d = OpenDevice();
        // Number 5 also exists in ROM. The RAM copy hides the factory keymap until the reset
        // removes it, which the last two checks tell apart.
        Bytes km = Keymap(5, {127});
        ASSERT_TRUE(d->WriteObject(km.data(), static_cast<DWORD>(km.size())));
        ASSERT_EQ(Synth().object(SynthObject::Keymap, 5), km);
        // Since waits before it copies, so the frames of the write above have all passed and are
        // not counted as part of the reset.
        size_t from = Since(0).size();
        EXPECT_TRUE(d->ResetSynth());
        size_t frames = Frames(Since(from));
        // The version request, then the sweep of (limit + 1) × 2 + 513 + 513 deletes or one reset.
        EXPECT_EQ(frames, firmware == 0x0100 ? 1u + 513 * 2 + 513 + 513 : 2u);
        EXPECT_EQ(Synth().object(SynthObject::Keymap, 5), Synth().romObject(SynthObject::Keymap, 5));
        EXPECT_FALSE(Synth().ramObject(SynthObject::Keymap, 5));
    }
}

TEST(SynthDevice, MalformedRepliesFailTheReadAndTheNextReadIsFine) {
    StartMachine();
    auto d = OpenDevice();
    const Bytes rom = *Synth().romObject(SynthObject::Program, 5);
    const zel::hw::MalformedReply kinds[] = {
        zel::hw::MalformedReply::Truncated, zel::hw::MalformedReply::WrongCommand,
        zel::hw::MalformedReply::OtherType, zel::hw::MalformedReply::OtherId,
        zel::hw::MalformedReply::NoEnd,     zel::hw::MalformedReply::Oversized,
        zel::hw::MalformedReply::UnsolicitedFirst, zel::hw::MalformedReply::Late,
    };
    for (auto kind : kinds) {
        SCOPED_TRACE(static_cast<int>(kind));
        zel::hw::SynthFaults faults;
        faults.malformed = kind;
        Synth().SetFaults(faults);
        EXPECT_EQ(d->ReadProgramHeader(5), SYNTH_FAILED);
        // The filler differs from what a reply would bring, so even a partly copied reply would be
        // noticed.
        Bytes read(rom.size(), 0xAA);
        EXPECT_EQ(d->ReadProgram(5, read.data(), static_cast<DWORD>(read.size())), SYNTH_FAILED);
        EXPECT_EQ(read, Bytes(rom.size(), 0xAA)) << "nothing of a failed read is passed on";
        // Both start at 1, so a zero afterwards was set by the failed request.
        DWORD patch = 1, sample = 1;
        d->RequestConfiguration(&patch, &sample);
        // These two kinds falsify the type or number of an object, and the test expects nothing of
        // the configuration request under them.
        if (kind != zel::hw::MalformedReply::OtherType && kind != zel::hw::MalformedReply::OtherId) {
            EXPECT_EQ(patch, 0u);
            EXPECT_EQ(sample, 0u);
        }
        Synth().SetFaults({});
        // Whatever came late or long has passed the wire.
        Sleep(6000);
        // The same device object is used again without reopening, so a failed read must leave
        // nothing behind that spoils the next one.
        EXPECT_EQ(d->ReadProgramHeader(5), rom.size());
    }
}

TEST(SynthDevice, TheTimeOutsSetting) {
    StartMachine();
    WritePrivateProfileStringA("QVS Velt Main Synth Out 1", "Timeouts", "2000", "zelcom.ini");
    auto d = OpenDevice();
    // One delay just under the 2,000 ms time-out and one just over it, so the limit is pinned to
    // within 100 ms on either side.
    for (auto [delay, ok] : {std::pair{1900u, true}, std::pair{2100u, false}}) {
        zel::hw::SynthSettings settings;
        settings.answerDelayMs = delay;
        Synth().Configure(settings);
        // Only failure or no failure matters here; the size that the read returns is not looked
        // at.
        EXPECT_EQ(d->ReadKeymapHeader(3) != SYNTH_FAILED, ok) << delay;
        // The answer delayed by 2,100 ms arrives about 100 ms after the read has given up; this
        // wait lets it pass.
        Sleep(500);
    }
}

TEST(SynthDevice, PatchDelayLetsASlowSynthesizerDigest) {
    for (const char* delay : {"0", "60"}) {
        SCOPED_TRACE(delay);
        // The slow digestion is set in the first pass and stays in force for the second, so the
        // two passes differ only in the delay setting.
        if (std::string(delay) == "0") {
            StartMachine();
            zel::hw::SynthFaults faults;
            faults.slowDigestMs = 50;
            Synth().SetFaults(faults);
        }
        WritePrivateProfileStringA("Zelcom", "Patch Delay", delay, "zelcom.ini");
        auto d = OpenDevice();
        // A write, then an alias (which has no read of its own before it).
        Bytes a = Keymap(300, {127});
        EXPECT_TRUE(d->WriteObject(a.data(), static_cast<DWORD>(a.size())));
        AliasRecord alias = {OBJECT_ALIAS, 0, 400, 2};
        EXPECT_TRUE(d->WriteAlias(&alias));
        // With no delay the alias reaches the synthesizer within the 50 ms it needs for the keymap
        // and is lost. A delay of 60 ms outlasts that. WriteAlias returns TRUE in both cases.
        EXPECT_EQ(Synth().alias(400).has_value(), std::string(delay) != "0");
        Sleep(100);
    }
}

}  // namespace

namespace {

// The machine with a card whose keys name a daughterboard (card type bit 4).
void StartWithDaughterboard() {
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the hardware is created on the next line.
    std::ofstream(std::string(getenv("ZEL_ROOT")) + "/hardware.ini") << "[card]\n";
    zel::hw::MachineHardware();  // the kernel host attaches to the hardware as it starts
    const std::string service = "SYSTEM\\CurrentControlSet\\Services\\zelvanor";
    HKEY key = chain::CreateKey(service);
    chain::SetDword(key, "Type", 1);
    chain::SetDword(key, "Start", 3);
    const char image[] = "\\SystemRoot\\System32\\drivers\\zelvanor.sys";
    // sizeof counts the terminating null, which the registry expects as part of a string value.
    RegSetValueExA(key, "ImagePath", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(image), sizeof image);
    RegCloseKey(key);
    HKEY card = chain::CreateKey(service + "\\Parameters\\Device0");
    const std::pair<const char*, DWORD> values[] = {
        {"Port", 0x290},  {"PnP Port", 0x260}, {"MPU Port", 0x330}, {"Interrupt", 10},
        {"MPU IRQ", 5},   {"Bus Address", 0xD0000}, {"BitMode", 16}, {"WaitState", 0},
        {"Patchbay", 0},  {"Type", 1 | 4},     {"Load Type", 0}};
    for (auto& [name, value] : values) chain::SetDword(card, name, value);
    RegCloseKey(card);
    // The service and device keys have to be complete by now, because the driver is started from
    // them.
    ASSERT_EQ(zel::ntos::LoadDriver("zelvanor"), STATUS_SUCCESS);
    HKEY drivers = chain::CreateKey("Software\\Microsoft\\Windows NT\\CurrentVersion\\Drivers32");
    // The size 12 is the 11 characters of the DLL's name and the terminating null.
    for (const char* alias : {"wave", "midi", "mixer", "aux"})
        RegSetValueExA(drivers, alias, 0, REG_SZ, reinterpret_cast<const BYTE*>("tessvox.dll"), 12);
    RegCloseKey(drivers);
    UseLibraryResources();
}

TEST(SynthDevice, DaughterboardPresetGoesOutAsItsResources) {
    StartWithDaughterboard();
    auto d = OpenDevice();
    ASSERT_TRUE(d->daughterboardHandle);
    auto resource = [](UINT id) {
        HINSTANCE module = ZelcomResources();
        HRSRC r = FindResourceA(module, MAKEINTRESOURCEA(id), "SYSEXSTRINGS");
        const BYTE* p = static_cast<const BYTE*>(LockResource(LoadResource(module, r)));
        return Bytes(p, p + SizeofResource(module, r));
    };
    EXPECT_EQ(resource(102).size(), 30u);
    EXPECT_EQ(resource(115).size(), 2481u);
    EXPECT_EQ(resource(112).size(), 2057u);
    Bytes expected = resource(102);
    Bytes preset = resource(115), last = resource(103);
    expected.insert(expected.end(), preset.begin(), preset.end());
    DWORD before = GetTickCount();
    d->SetDaughterboardFXPreset(3);
    // The call blocks for at least 200 ms, so it includes pauses besides the sending itself.
    EXPECT_GE(GetTickCount() - before, 200u);
    // `expected` holds the first two resources here, and the third is only counted. Waiting for at
    // least that many bytes and then comparing for equality also catches surplus output.
    ASSERT_TRUE(chain::WaitUntil([&] { return chain::Dsp().HeaderOut().size() >= expected.size() + last.size(); }));
    expected.insert(expected.end(), last.begin(), last.end());
    EXPECT_EQ(chain::Dsp().HeaderOut(), expected);
    EXPECT_EQ(GetPrivateProfileIntA("Zelvanor 1", "Daughterboard FX Preset", 0, "zelcom.ini"), 3u);

    d->SetDaughterboardFXPreset(9);  // no such preset: nothing sent, still remembered
    Sleep(100);
    EXPECT_EQ(chain::Dsp().HeaderOut().size(), expected.size());
    EXPECT_EQ(GetPrivateProfileIntA("Zelvanor 1", "Daughterboard FX Preset", 0, "zelcom.ini"), 9u);
}

TEST(SynthDevice, AnOutdatedDriverIsRefused) {
    StartMachine();
    // Adds a second MIDI driver, whose output port the test then opens in place of the card's.
    ASSERT_TRUE(NullDrvRegister(u"midi1", u"qvsold.dll"));
    std::vector<std::string> boxes;
    zel::user::testing::FailOnUnexpectedModals();
    zel::user::testing::SetModalHandler([&](HWND box) {
        char text[512] = {};
        // 0xFFFF is the control number of a message box's text. The click on OK is posted, so the
        // box handles it only after this handler has returned.
        GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
        boxes.push_back(text);
        PostMessageA(box, WM_COMMAND, IDOK, 0);
    });
    const char* name = "QVS Velt Series Synth MIDI Out ";  // the name as its 31 characters hold it
    // Constructed directly, because OpenDevice expects both handles to be open and this device
    // must end up without an output.
    SynthDevice d(static_cast<WORD>(OutputId(name)), name, 0);
    // The handler refers to the local `boxes`, so it must be removed before the test returns.
    zel::user::testing::SetModalHandler(nullptr);
    EXPECT_EQ(d.outputHandle, nullptr);
    EXPECT_EQ(boxes, (std::vector<std::string>{"The MIDI driver 'QVS Velt Series Synth MIDI Out ' is outdated! (This "
                                               "version of Control Panel requires the latest driver.)"}));
}

}  // namespace
