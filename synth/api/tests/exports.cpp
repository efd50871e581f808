// The library as a program uses it: loaded as "zelcom32.dll", its exports found by their
// decorated names, over WinMM, tessvox, the kernel driver and the card's synthesizer on the
// virtual clock.
#include <zelcom32.h>
#include <zelsysex.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "chain.h"
#include "mmnull.h"
#include "zel/testing_gtest.h"

namespace {

using Bytes = std::vector<uint8_t>;
using zel::hw::SynthObject;

// Reaches the emulated synthesizer directly, past the library and the driver, so that a test can
// compare what an export reports with what the device holds.
zel::hw::Synthesizer& Synth(size_t card = 0) {
    return zel::hw::MachineHardware().card(card).mpu()->synth();
}

// A copy of the bytes recorded so far on card 0. The record keeps growing during a test, so
// callers note its size before a step and hand that to Since.
Bytes Tap() {
    return zel::hw::MachineHardware().card(0).mpu()->tap();
}

// The bytes that went out since `from`, once the output threads passed everything on.
Bytes Since(size_t from) {
    // The wait comes before the copy; bytes still queued in an output thread would otherwise be
    // missed, and a "nothing was sent" check would pass too early.
    Sleep(50);
    Bytes t = Tap();
    return Bytes(t.begin() + static_cast<long>(from), t.end());
}

// The commands of the SysEx frames among `bytes` (F0 07 21 01 command ...).
std::vector<uint8_t> Commands(const Bytes& bytes) {
    std::vector<uint8_t> out;
    // A frame cut off before its fifth byte is not listed. Bytes 2 and 3 are not compared, so a
    // frame with other values there would be listed too.
    for (size_t i = 0; i + 4 < bytes.size(); ++i)
        if (bytes[i] == 0xF0 && bytes[i + 1] == 0x07) out.push_back(bytes[i + 4]);
    return out;
}

// Set by Load and used by Proc for each lookup. While it is null no library has been loaded, and
// TearDown has nothing to halt.
HMODULE g_library = nullptr;

template <typename F>
F Proc(const char* decorated) {
    auto p = reinterpret_cast<F>(GetProcAddress(g_library, decorated));
    // A missing export is reported under its decorated name, but the null pointer is still
    // returned and must not be called.
    EXPECT_NE(p, nullptr) << decorated;
    return p;
}
// Declares a local function pointer under the export's short name, typed from the header's own
// declaration. The number is the argument size in bytes that stdcall puts in the name:
// API(SetOwner, 8) looks up "_ZelcomSetOwner@8", two arguments of four bytes. A wrong number makes
// the lookup fail.
#define API(name, bytes) const auto name = Proc<decltype(&Zelcom##name)>("_Zelcom" #name "@" #bytes)

std::string Ini(const char* section, const char* key, const char* file = "zelcom.ini") {
    char text[300] = {};
    GetPrivateProfileStringA(section, key, "<none>", text, sizeof text, file);
    return text;
}

void Load() {
    g_library = LoadLibraryA("zelcom32.dll");
    ASSERT_NE(g_library, nullptr);
}

// Builds an object block: a 22-byte header followed by zeroed payload. Type is at 0, the id at 2
// and 3, the payload length at 4 and 5, the name at 6 to 21. Header(OBJECT_KEYMAP, 5, "K", 6)
// gives 28 bytes whose length field says 6.
Bytes Header(BYTE type, WORD id, const char* name, size_t payload) {
    Bytes b(22 + payload, 0);
    b[0] = type;
    b[2] = static_cast<BYTE>(id);
    b[3] = static_cast<BYTE>(id >> 8);
    // The length field leaves out the 22 header bytes, so a block's full size is this value plus
    // 22.
    b[4] = static_cast<BYTE>(payload);
    b[5] = static_cast<BYTE>(payload >> 8);
    // The name field is a fixed 16 bytes: shorter names are padded with zeros, and a name of 16
    // characters or more fills it without a terminator.
    std::strncpy(reinterpret_cast<char*>(b.data() + 6), name, 16);
    return b;
}

// A program that plays ROM keymap `keymap` on one layer, with the factory program's shape:
// taken from ROM program 0 with the name and the keymap changed.
Bytes EditedProgram(WORD id, const char* name) {
    // Works on a copy, so the ROM object stays as it is. Its length is kept too, which leaves the
    // length field right after the edit.
    Bytes b = *Synth().romObject(SynthObject::Program, 0);
    // The id inside the block has to match the id later passed to the insert: 300 becomes 0x2C,
    // 0x01.
    b[2] = static_cast<BYTE>(id);
    b[3] = static_cast<BYTE>(id >> 8);
    std::memset(b.data() + 6, 0, 16);
    std::strncpy(reinterpret_cast<char*>(b.data() + 6), name, 16);
    return b;
}

// An owner window that records the library's three messages and can act on them.
struct Owner {
    std::vector<WPARAM> progress;
    std::vector<std::string> status;
    int updates = 0;
    std::function<void(WPARAM)> onProgress;
    HWND hwnd = nullptr;
    // Windows gives the same message number to whoever registers the same text, so the window and
    // the library agree on the three messages without a shared constant.
    UINT statusMsg = RegisterWindowMessageA("Zelcom Status Message");
    UINT progressMsg = RegisterWindowMessageA("Zelcom Progress Message");
    UINT updateMsg = RegisterWindowMessageA("Zelcom Update RAM Message");

    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
        // The pointer is still null for messages that arrive while the window is being created;
        // those go straight to the default procedure.
        auto* self = reinterpret_cast<Owner*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        if (self && msg == self->statusMsg)
            self->status.push_back(reinterpret_cast<const char*>(lp));
        // The text is copied into a string during the message above; here the percentage travels
        // in wParam.
        if (self && msg == self->progressMsg) {
            self->progress.push_back(wp);
            // Runs inside the library's own notification, so a callback may call exports while the
            // operation that reports progress is still under way. Two tests below depend on that.
            if (self->onProgress) self->onProgress(wp);
        }
        if (self && msg == self->updateMsg) ++self->updates;
        return DefWindowProcA(hwnd, msg, wp, lp);
    }

    Owner() {
        WNDCLASSA wc{};
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = "ZelcomOwner";
        // The result is not checked: when a second owner registers the same class again the call
        // fails and the existing class is used.
        RegisterClassA(&wc);
        hwnd = CreateWindowExA(0, "ZelcomOwner", "", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr,
                               nullptr, nullptr, nullptr);
        // From here on the window procedure finds this object. The window keeps its address, which
        // is why copying is deleted below.
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~Owner() { DestroyWindow(hwnd); }
    Owner(const Owner&) = delete;
    Owner& operator=(const Owner&) = delete;
};

// One card, the library loaded, the synthesizer initialised for an owner; what the kernel
// sends when the port opens has gone out.
void StartOne(Owner* owner = nullptr) {
    // The devices have to exist before the library is loaded and looks for them. INI settings that
    // a test wants in force from the start are written before this function is called.
    chain::Start();
    Load();
    API(SetOwner, 8);
    API(InitializeSynth, 8);
    // Without an owner the window is null and nothing is notified; the owner id is registered all
    // the same.
    SetOwner(0x1234, owner ? owner->hwnd : nullptr);
    HMIDIOUT out = InitializeSynth(0, 0);
    ASSERT_NE(out, nullptr);
    // 0xFE is MIDI Active Sensing and changes no setting. Since(0) is called for its wait alone,
    // so that the bytes sent on opening are in the tap before a test notes its starting position.
    midiOutShortMsg(out, 0xFE);
    Since(0);
}

// The owner halts the library before it goes away, which closes the ports while the program
// still runs (the library's unload would otherwise close them under the loader's lock).
class ZelcomApi : public ::testing::Test {
  protected:
    void TearDown() override {
        // A test that stopped before loading the library has no exports to look up.
        if (!g_library) return;
        API(HaltAllProcesses, 0);
        HaltAllProcesses();
    }
};

TEST_F(ZelcomApi, TakesTheCardsSynthesizersAndWritesTheDiagnostics) {
    chain::Start(3);
    // Adds an output of the older kind beside the three cards, which discovery should refuse with
    // a message box.
    ASSERT_TRUE(NullDrvRegister(u"midi1", u"qvsold.dll"));
    WritePrivateProfileStringA("Preferences", "Diagnostics", "1", "zelcom.ini");
    // One ignored name belongs to a main synthesizer port and the next to the older kind, so the
    // test shows that the setting counts for the first and not for the second.
    WritePrivateProfileStringA("Ignore Drivers", "QVS Velt Main Synth Out 2", "1", "zelcom.ini");
    WritePrivateProfileStringA("Ignore Drivers", "QVS Velt Series Synth MIDI Out ", "1",
                               "zelcom.ini");
    WritePrivateProfileStringA("Flags", "Reboot", "1", "zelcom.ini");
    WritePrivateProfileStringA("Zelvanor 1", "Last Bank Loaded", "C:\\old.zbf", "zelcom.ini");
    // A leftover entry in the diagnostics file, there to prove that old contents do not survive a
    // new run.
    WritePrivateProfileStringA("Old", "Stale", "TRUE", "ZELDIAGS.TXT");
    std::vector<std::string> boxes;
    // A message box would otherwise wait for a user. The handler keeps its text, read from control
    // 0xFFFF where message boxes hold it, and then answers OK.
    zel::user::testing::SetModalHandler([&](HWND box) {
        char text[512] = {};
        GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
        boxes.push_back(text);
        // Posted, not sent, so the box handles the answer in its own message loop after this
        // handler has returned.
        PostMessageA(box, WM_COMMAND, IDOK, 0);
    });
    // The INI keys, the extra driver and the box handler are all in place before this, because
    // discovery depends on them.
    Load();
    API(Initialize, 0);
    API(GetMainSynthCount, 0);
    API(GetSynthName, 8);
    API(GetMainSynthOutputCaps, 8);

    EXPECT_NE(Initialize(), 0u) << "the reboot flag was acted on";
    // The handler refers to the local list of texts, so it is taken out once the boxes have been
    // shown.
    zel::user::testing::SetModalHandler(nullptr);
    ASSERT_EQ(GetMainSynthCount(), 2u) << "the second card is ignored";
    // In device order; each synthesizer's name is its card digit.
    std::vector<std::string> names;
    for (DWORD i = 0; i < 3; ++i) {
        // Room for 16 characters and the terminator.
        char name[17];
        GetSynthName(i, name);
        names.push_back(name);
        MIDIOUTCAPSA caps{};
        // Index 2 equals the count, so its name must come back empty, and its capabilities are
        // checked for an error further down.
        if (i < 2) {
            EXPECT_EQ(GetMainSynthOutputCaps(i, &caps), MMSYSERR_NOERROR);
            // "Zelvanor " is nine characters long, so name[9] is the card digit. The port at the
            // same index must end in that digit, for example "QVS Velt Main Synth Out 3" beside
            // "Zelvanor 3".
            EXPECT_EQ(std::string(caps.szPname).back(), name[9]);
        }
    }
    // The two real names are sorted because their order follows the devices; the empty third entry
    // stays where it is.
    std::sort(names.begin(), names.begin() + 2);
    EXPECT_EQ(names, (std::vector<std::string>{"Zelvanor 1", "Zelvanor 3", ""}));
    MIDIOUTCAPSA caps{};
    EXPECT_EQ(GetMainSynthOutputCaps(2, &caps), MMSYSERR_BADDEVICEID);
    // A null structure is reported as a bad parameter even though the index is good.
    EXPECT_EQ(GetMainSynthOutputCaps(0, nullptr), MMSYSERR_INVALPARAM);

    // The second kind is taken whatever "Ignore Drivers" says, and refused as outdated.
    EXPECT_EQ(boxes, (std::vector<std::string>{
                         "The MIDI driver 'QVS Velt Series Synth MIDI Out ' is outdated! (This "
                         "version of Control Panel requires the latest driver.)"}));
    EXPECT_EQ(Ini("Synths Found", "Zelvanor 1", "ZELDIAGS.TXT"), "TRUE");
    EXPECT_EQ(Ini("Synths Found", "Zelvanor 3", "ZELDIAGS.TXT"), "TRUE");
    // An ignored synthesizer is listed under "Ignore Drivers" and not as found, while the outdated
    // port appears in neither section.
    EXPECT_EQ(Ini("Synths Found", "Zelvanor 2", "ZELDIAGS.TXT"), "<none>");
    EXPECT_EQ(Ini("Ignore Drivers", "QVS Velt Main Synth Out 2", "ZELDIAGS.TXT"), "TRUE");
    EXPECT_EQ(Ini("Ignore Drivers", "QVS Velt Series Synth MIDI Out ", "ZELDIAGS.TXT"), "<none>");
    EXPECT_EQ(Ini("Old", "Stale", "ZELDIAGS.TXT"), "<none>") << "the old file was deleted first";

    // The remembered bank is gone and the flag is back to 0, so the second Initialize has nothing
    // left to act on and returns 0.
    EXPECT_EQ(Ini("Zelvanor 1", "Last Bank Loaded"), "<none>");
    EXPECT_EQ(Ini("Flags", "Reboot"), "0");
    EXPECT_EQ(Initialize(), 0u);
}

// At most four synthesizers are taken, in device order: a fifth port is not even opened. The
// ports of older drivers (series and wavetable synthesizers) are refused as outdated, whatever
// "Ignore Drivers" says.
TEST_F(ZelcomApi, TakesAtMostFourSynthesizersAndRefusesTheOlderKinds) {
    chain::Start();
    // Four more drivers bring main ports with higher numbers, two older kinds and further devices,
    // so that more than four main ports are on offer.
    ASSERT_TRUE(NullDrvRegister(u"midi1", u"qvsold.dll"));
    ASSERT_TRUE(NullDrvRegister(u"midi2", u"zelwt.dll"));
    ASSERT_TRUE(NullDrvRegister(u"midi3", u"qvsmore.dll"));
    ASSERT_TRUE(NullDrvRegister(u"midi4", u"qvsmorein.dll"));
    WritePrivateProfileStringA("Preferences", "Diagnostics", "1", "zelcom.ini");
    // The wavetable port is marked as ignored, yet a box about it is expected below.
    WritePrivateProfileStringA("Ignore Drivers", "Zelvanor Wavetable Synth 0", "1", "zelcom.ini");
    std::vector<std::string> boxes;
    zel::user::testing::SetModalHandler([&](HWND box) {
        char text[512] = {};
        GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
        boxes.push_back(text);
        PostMessageA(box, WM_COMMAND, IDOK, 0);
    });
    Load();
    API(GetMainSynthCount, 0);
    API(GetSynthName, 8);
    // Discovery must have finished by now, since the handler that answers its boxes is removed in
    // the next step.
    ASSERT_EQ(GetMainSynthCount(), 4u);
    zel::user::testing::SetModalHandler(nullptr);
    std::vector<std::string> names;
    for (DWORD i = 0; i < 4; ++i) {
        char name[17] = {};
        GetSynthName(i, name);
        names.push_back(name);
    }
    // Not sorted here: the order itself is under test. Card 1 comes first, then 4, 5 and 6, and
    // number 7 would be the fifth.
    EXPECT_EQ(names,
              (std::vector<std::string>{"Zelvanor 1", "Zelvanor 4", "Zelvanor 5", "Zelvanor 6"}));
    EXPECT_EQ(Ini("Synths Found", "Zelvanor 6", "ZELDIAGS.TXT"), "TRUE");
    EXPECT_EQ(Ini("Synths Found", "Zelvanor 7", "ZELDIAGS.TXT"), "<none>");
    const std::string tail =
        "' is outdated! (This version of Control Panel requires the latest driver.)";
    // One box for each outdated driver, in device order. The ignored wavetable port is among them.
    EXPECT_EQ(boxes,
              (std::vector<std::string>{"The MIDI driver 'QVS Velt Series Synth MIDI Out " + tail,
                                        "The MIDI driver 'Zelvanor Wavetable Synth 0" + tail}));
    // The fifth main port stayed closed: another program can still open it.
    HMIDIOUT out = nullptr;
    for (UINT id = 0; id < midiOutGetNumDevs(); ++id) {
        MIDIOUTCAPSA caps{};
        midiOutGetDevCapsA(id, &caps, sizeof caps);
        if (std::string(caps.szPname) == "QVS Velt Main Synth Out 7") {
            EXPECT_EQ(midiOutOpen(&out, id, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
        }
    }
    // Also fails when no port of that name was listed, so a missing device cannot pass for a
    // closed one.
    ASSERT_NE(out, nullptr);
    midiOutClose(out);
}

// The keys of a section of an INI file in the Windows folder.
std::vector<std::string> IniKeys(const char* section, const char* file) {
    char text[4096] = {};
    // With a null key the call returns all key names of the section, each ended by a zero byte,
    // with one more zero at the end.
    DWORD n = GetPrivateProfileStringA(section, nullptr, "", text, sizeof text, file);
    std::vector<std::string> keys;
    // Steps from name to name over the zero bytes. For keys A and B the text is "A\0B\0" and n is
    // 4, so p visits offsets 0 and 2 and stops at 4. An empty section gives an empty list.
    for (const char* p = text; p < text + n && *p; p += strlen(p) + 1) keys.push_back(p);
    // Sorted, so that callers compare contents and not the order in which the keys were written;
    // their expected lists must be sorted as well.
    std::sort(keys.begin(), keys.end());
    return keys;
}

// A Ketral card has no on-board synthesizer: whether the driver takes it or it sits on the
// bus beside three configured Zelvanor cards, discovery takes exactly the Zelvanor cards'
// synthesizers, each named by its card's number, and lists every other MIDI output as ignored.
struct KetralCase {
    const char* name;
    // In slot order. An empty entry is a configured Zelvanor card; the two flags are whether it is
    // a Ketral and whether it is configured.
    std::vector<chain::Board> boards;
    // Expected names in sorted order, since they are compared with sorted lists.
    std::vector<std::string> synths;
};

// GoogleTest finds this by its name and argument types and prints the case's name in a failure
// instead of raw bytes.
void PrintTo(const KetralCase& c, std::ostream* os) {
    *os << c.name;
}

// Inherits the fixture's TearDown, so the library is halted after each parameter's run too.
class ZelcomKetral : public ZelcomApi, public ::testing::WithParamInterface<KetralCase> {};

TEST_P(ZelcomKetral, DiscoveryTakesOnlyTheZelvanorSynthesizers) {
    const KetralCase& c = GetParam();
    chain::Start(c.boards);
    WritePrivateProfileStringA("Preferences", "Diagnostics", "1", "zelcom.ini");
    Load();
    API(GetMainSynthCount, 0);
    API(GetSynthName, 8);
    ASSERT_EQ(GetMainSynthCount(), c.synths.size());
    std::vector<std::string> names;
    for (DWORD i = 0; i < c.synths.size(); ++i) {
        char name[17] = {};
        GetSynthName(i, name);
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.synths);
    // The diagnostics file must list exactly the synthesizers that the exports report, with no
    // extra key for the Ketral.
    EXPECT_EQ(IniKeys("Synths Found", "ZELDIAGS.TXT"), c.synths);

    // Every output that is not a main synthesizer port was passed over, the Ketral's too.
    std::vector<std::string> others;
    bool ketralOut = false;
    for (UINT id = 0; id < midiOutGetNumDevs(); ++id) {
        MIDIOUTCAPSA caps{};
        ASSERT_EQ(midiOutGetDevCapsA(id, &caps, sizeof caps), MMSYSERR_NOERROR);
        std::string name = caps.szPname;
        // rfind with position 0 can match at the start alone, so this asks whether the name lacks
        // the prefix.
        if (name.rfind("QVS Velt Main Synth Out", 0) != 0) others.push_back(name);
        // A card's ports carry its slot number, counted from 1: the Ketral at index 1 should show
        // "QVS Velt External MIDI Out 2".
        for (size_t b = 0; b < c.boards.size(); ++b)
            if (c.boards[b].ketral && c.boards[b].configured &&
                name == "QVS Velt External MIDI Out " + std::to_string(b + 1))
                ketralOut = true;
    }
    std::sort(others.begin(), others.end());
    EXPECT_EQ(IniKeys("Ignore Drivers", "ZELDIAGS.TXT"), others);
    // A Ketral that is not configured gets no port, so its absence is the expected result in the
    // first case and its presence in the second.
    bool ketralKeyed = std::any_of(c.boards.begin(), c.boards.end(),
                                   [](const chain::Board& b) { return b.ketral && b.configured; });
    EXPECT_EQ(ketralOut, ketralKeyed);
}

// The last argument makes the case names part of the test names, which is why they are written
// without spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Boards, ZelcomKetral,
                         ::testing::Values(KetralCase{"ThreeZelvanorAndAnUnconfiguredKetral",
                                                      {{}, {}, {}, {true, false}},
                                                      {"Zelvanor 1", "Zelvanor 2", "Zelvanor 3"}},
                                           KetralCase{"KetralBetweenTwoZelvanor",
                                                      {{}, {true, true}, {}},
                                                      {"Zelvanor 1", "Zelvanor 3"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ZelcomApi, TheTableKeeps32OwnersAndMessagesNeedAnOwner) {
    chain::Start();
    Load();
    API(SetOwner, 8);
    API(GetOwner, 0);
    API(GetOwnerWindow, 0);
    API(IsProgramDirty, 8);
    API(InitializeSynth, 8);
    // Ids 1 to 32 use up the table's 32 bits, so the last call has no bit of its own left to take.
    for (DWORD id = 1; id <= 33; ++id) SetOwner(id, nullptr);
    EXPECT_EQ(GetOwner(), 33u);
    EXPECT_EQ(GetOwnerWindow(), nullptr);
    // A null owner window does not keep the synthesizer from being initialised.
    ASSERT_NE(InitializeSynth(0, 0), nullptr);
    EXPECT_TRUE(IsProgramDirty(0, 5)) << "every owner bit is set, the 33rd owner keeps bit 31";
    // 512 is the first id past the range 0 to 511 and is answered with false although each bit is
    // set for valid ids.
    EXPECT_FALSE(IsProgramDirty(0, 512));
}

// The whole-bank read from the synthesizer: progress every 30 ids, the synth bank equal to
// the synthesizer object for object, and calls from the owner's window procedure meanwhile
// kept off the half-read bank.
TEST_F(ZelcomApi, FullReadMirrorsTheSynthesizer) {
    Owner owner;
    // Turns quick load off, so the read asks for each object in full and does not start from the
    // factory file.
    WritePrivateProfileStringA("Zelvanor 1", "Quick Load", "0", "zelcom.ini");
    StartOne(&owner);
    API(GetAllDatabaseInfo, 4);
    API(GetNumberOfProgramsInSynth, 4);
    API(GetNumberOfProgramsInScratchBank, 4);
    API(GetProgramNamesAndIDsInSynth, 8);
    API(GetSizeOfKeymapInSynthBank, 8);
    API(GetSampleHdrInSynthBank, 12);
    API(GetProgramInSynthBank, 12);
    API(GetKeymapInSynthBank, 12);
    // Set beforehand so that the 0 found after the read can be put down to the read.
    WritePrivateProfileStringA("Zelcom", "Zelvanor 1 Dirty", "1", "zelcom.ini");
    std::vector<DWORD> countsMeanwhile;
    owner.onProgress = [&](WPARAM) {
        NameAndId list[512];
        // Count and list length are added into one number, which is 0 just when both exports
        // returned nothing.
        countsMeanwhile.push_back(GetNumberOfProgramsInSynth(0) +
                                  GetProgramNamesAndIDsInSynth(0, list));
        // The entries come in pairs, synth bank then scratch bank. One is added to the empty
        // scratch bank's count, so 1 is expected at the odd places.
        countsMeanwhile.push_back(GetNumberOfProgramsInScratchBank(0) + 1);
    };
    GetAllDatabaseInfo(0);

    EXPECT_EQ(Ini("Zelcom", "Zelvanor 1 Dirty"), "0");
    // 512 + 512 + 512 ids: a report at every multiple of 30 and the final 100 %.
    ASSERT_FALSE(owner.progress.empty());
    EXPECT_EQ(owner.progress.back(), 100u);
    // Sorted and without equal neighbours together mean strictly rising percentages.
    EXPECT_TRUE(std::is_sorted(owner.progress.begin(), owner.progress.end()));
    EXPECT_EQ(std::adjacent_find(owner.progress.begin(), owner.progress.end()),
              owner.progress.end())
        << "only changed percentages are sent";
    // Percentages are taken over all 1,536 ids and rounded: keymaps start at 512 / 1536 = 33 %,
    // samples at 1024 / 1536 = 66.7, shown as 67 %.
    EXPECT_EQ(owner.status.front(), "Getting programs from Zelvanor 1 (0%) ...");
    EXPECT_NE(std::find(owner.status.begin(), owner.status.end(),
                        "Getting keymaps from Zelvanor 1 (33%) ..."),
              owner.status.end());
    EXPECT_NE(std::find(owner.status.begin(), owner.status.end(),
                        "Getting samples from Zelvanor 1 (67%) ..."),
              owner.status.end());
    for (size_t i = 0; i < countsMeanwhile.size(); i += 2) {
        EXPECT_EQ(countsMeanwhile[i], 0u);
        EXPECT_EQ(countsMeanwhile[i + 1], 1u);
    }

    // The exports that copy a block are given no buffer size, so the buffer has to be larger than
    // any object read here.
    Bytes block(4096);
    DWORD programs = 0;
    for (WORD id = 0; id < 512; ++id) {
        auto program = Synth().object(SynthObject::Program, id);
        // The export returns whether the bank holds the id, which has to agree with the device for
        // empty ids as well.
        ASSERT_EQ(GetProgramInSynthBank(0, block.data(), id), program.has_value()) << id;
        if (program) {
            // Compares as many bytes as the device's object has; what lies behind them in the
            // buffer may be left from an earlier id.
            EXPECT_TRUE(std::equal(program->begin(), program->end(), block.begin())) << id;
        }
        programs += program.has_value();
        auto keymap = Synth().object(SynthObject::Keymap, id);
        ASSERT_EQ(GetKeymapInSynthBank(0, block.data(), id), keymap.has_value()) << id;
        if (keymap) {
            // The size is checked separately because a longer keymap with the same beginning would
            // pass the byte comparison.
            EXPECT_EQ(GetSizeOfKeymapInSynthBank(0, id), keymap->size());
            EXPECT_TRUE(std::equal(keymap->begin(), keymap->end(), block.begin())) << id;
        }
        auto header = Synth().object(SynthObject::SampleHeader, id);
        ASSERT_EQ(GetSampleHdrInSynthBank(0, block.data(), id), header.has_value()) << id;
        if (header) {
            EXPECT_TRUE(std::equal(header->begin(), header->end(), block.begin())) << id;
        }
    }
    EXPECT_EQ(GetNumberOfProgramsInSynth(0), programs);
}

// The synth bank, object for object, against `expected` (absent where it gives nothing).
void ExpectSynthBank(const std::function<std::optional<Bytes>(SynthObject, WORD)>& expected) {
    API(GetProgramInSynthBank, 12);
    API(GetKeymapInSynthBank, 12);
    API(GetSampleHdrInSynthBank, 12);
    API(GetSizeOfKeymapInSynthBank, 8);
    Bytes block(4096);
    for (WORD id = 0; id < 512; ++id) {
        auto program = expected(SynthObject::Program, id);
        // Looks at ids that should be empty too, so an object wrongly left in the bank is found as
        // surely as a missing one.
        ASSERT_EQ(GetProgramInSynthBank(0, block.data(), id), program.has_value()) << id;
        if (program) {
            EXPECT_TRUE(std::equal(program->begin(), program->end(), block.begin())) << id;
        }
        auto keymap = expected(SynthObject::Keymap, id);
        ASSERT_EQ(GetKeymapInSynthBank(0, block.data(), id), keymap.has_value()) << id;
        if (keymap) {
            // A keymap's size is compared in addition to its bytes, since the byte comparison ends
            // with the expected block.
            EXPECT_EQ(GetSizeOfKeymapInSynthBank(0, id), keymap->size());
            EXPECT_TRUE(std::equal(keymap->begin(), keymap->end(), block.begin())) << id;
        }
        auto header = expected(SynthObject::SampleHeader, id);
        ASSERT_EQ(GetSampleHdrInSynthBank(0, block.data(), id), header.has_value()) << id;
        if (header) {
            EXPECT_TRUE(std::equal(header->begin(), header->end(), block.begin())) << id;
        }
    }
}

// Quick load (the default): the synth bank starts from ROM.ZBF and only what differs from the
// synthesizer by size or name is read in full.
TEST_F(ZelcomApi, QuickLoadReadsOnlyWhatDiffersFromTheFactoryBank) {
    Owner owner;
    StartOne(&owner);
    API(GetAllDatabaseInfo, 4);
    API(InsertProgramInSynthBank, 12);
    // The synthesizer's RAM holds program 5 under another name, so that it differs from
    // ROM.ZBF in that program alone.
    Bytes renamed = *Synth().romObject(SynthObject::Program, 5);
    // Changes the first byte of the name and not the size, so the difference can be found by name
    // alone.
    renamed[6] ^= 0x20;
    // The insert also puts the renamed program into the synth bank; the load below starts again
    // from the file, so it still has a difference to find.
    ASSERT_EQ(InsertProgramInSynthBank(0, renamed.data(), 5), ZELCOM_OK);
    ASSERT_EQ(Synth().object(SynthObject::Program, 5), renamed);

    size_t from = Tap().size();
    GetAllDatabaseInfo(0);
    const Bytes sent = Since(from);
    const auto commands = Commands(sent);
    // One object differs, so one full read is expected.
    EXPECT_EQ(std::count(commands.begin(), commands.end(), SX_READ_DATA), 1);
    // One header request for each of 512 programs and 512 keymaps, and one for each sample id up
    // to the firmware's limit.
    EXPECT_EQ(std::count(commands.begin(), commands.end(), SX_READ_HEADER),
              1024 + static_cast<long>(Synth().sampleIdLimit()));
    EXPECT_EQ(owner.progress.back(), 100u);
    // Program 5 is the renamed one on the device, so this also proves that the full read replaced
    // the factory version in the bank.
    ExpectSynthBank([](SynthObject kind, WORD id) { return Synth().object(kind, id); });
}

// A reset on either firmware empties the synthesizer's RAM (1.0 by deleting every id, 1.1 by
// one reset frame) and reloads the synth bank from ROM.ZBF, whose path becomes the last bank
// loaded; the bank counts as replaced.
class ZelcomReset : public ZelcomApi, public ::testing::WithParamInterface<uint16_t> {};

TEST_P(ZelcomReset, ReloadsTheFactoryBank) {
    const uint16_t firmware = GetParam();
    StartOne();
    zel::hw::SynthSettings settings;
    settings.firmware = firmware;
    // The firmware is changed after the library has opened the synthesizer. That works because the
    // reset asks for the version itself, as the first command checked below shows.
    Synth().Configure(settings);
    API(ResetSynth, 4);
    API(InsertProgramInSynthBank, 12);
    API(DeleteProgramInSynthBank, 8);
    API(GetCurrentBankName, 12);
    // One program is added and one deleted so that the reset has to remove the first and bring
    // back the second.
    ASSERT_EQ(InsertProgramInSynthBank(0, EditedProgram(300, "Edited").data(), 300), ZELCOM_OK);
    ASSERT_EQ(DeleteProgramInSynthBank(0, 3), ZELCOM_OK);
    // The edits have set this key to 1. It is put back to 0 so that the 1 checked at the end comes
    // from the reset.
    WritePrivateProfileStringA("Zelcom32", "Zelvanor 1 Dirty", "0", "zelcom.ini");

    size_t from = Tap().size();
    ResetSynth(0);
    const auto commands = Commands(Since(from));
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.front(), SX_VERSION);
    if (firmware == 0x0100) {
        const long limit = Synth().sampleIdLimit();
        EXPECT_EQ(std::count(commands.begin(), commands.end(), SX_RESET), 0);
        // The version request is taken off first. The rest is two commands for each sample id from
        // 0 to the limit inclusive, and two runs of 513. With a limit of 512 that would be 1026 +
        // 1026 = 2052.
        EXPECT_EQ(static_cast<long>(commands.size()) - 1, (limit + 1) * 2 + 513 + 513);
    } else {
        EXPECT_EQ(commands, (std::vector<uint8_t>{SX_VERSION, SX_RESET}));
    }
    // Looks at RAM alone, so the edited program must be truly gone and not just absent from the
    // library's bank.
    EXPECT_FALSE(Synth().ramObject(SynthObject::Program, 300));
    ExpectSynthBank([](SynthObject kind, WORD id) { return Synth().romObject(kind, id); });

    char module[MAX_PATH] = {};
    GetModuleFileNameA(g_library, module, sizeof module);
    std::string rom(module);
    // The factory file lies beside the library. Everything up to and including the last separator
    // is kept, so "C:\dir\zelcom32.dll" becomes "C:\dir\ROM.ZBF".
    rom = rom.substr(0, rom.find_last_of("\\/") + 1) + "ROM.ZBF";
    EXPECT_EQ(Ini("Zelvanor 1", "Last Bank Loaded"), rom);
    char name[MAX_PATH] = {};
    // The export and the INI key have to name the same path.
    GetCurrentBankName(0, name, sizeof name);
    EXPECT_EQ(std::string(name), rom);
    EXPECT_EQ(Ini("Zelcom32", "Zelvanor 1 Dirty"), "1");
}

// Each firmware runs as its own test, since the two are reset by different commands.
INSTANTIATE_TEST_SUITE_P(Firmware, ZelcomReset, ::testing::Values(0x0100, 0x0101),
                         [](const auto& info) { return info.param == 0x0100 ? "V10" : "V11"; });

// A halt stops the read at its next step and keeps what was read; a call from the owner's
// window procedure that waits on the read's busy flag goes on after 10 s.
TEST_F(ZelcomApi, AHaltKeepsWhatWasRead) {
    Owner owner;
    WritePrivateProfileStringA("Zelvanor 1", "Quick Load", "0", "zelcom.ini");
    StartOne(&owner);
    API(GetAllDatabaseInfo, 4);
    API(HaltAllProcesses, 0);
    API(GetNumberOfProgramsInSynth, 4);
    API(GetProgramInSynthBank, 12);
    API(GetReverbPreset, 4);
    DWORD waited = 0, preset = 0;
    owner.onProgress = [&](WPARAM percent) {
        // The first report comes while the read holds its busy flag. The export called here waits
        // on that flag in the same thread, so the read cannot go on until the wait times out.
        if (percent == 0) {
            DWORD start = GetTickCount();
            preset = GetReverbPreset(0);
            waited = GetTickCount() - start;
        } else {
            // Called from within the read's own notification at the next report, so the read
            // learns of it when the callback returns.
            HaltAllProcesses();
        }
    };
    GetAllDatabaseInfo(0);
    // After the time-out the call still gives the preset, here 1, and not an error value.
    EXPECT_EQ(preset, 1u);
    EXPECT_GE(waited, 10000u);
    // The upper bound shows that the call waited once and did not start a second wait.
    EXPECT_LT(waited, 10100u);
    // The report at id 30 (2 %) halted the library; the read stopped after its next id.
    EXPECT_EQ(owner.progress, (std::vector<WPARAM>{0, 2}));
    Bytes block(4096);
    // Ids 0 to 31 were read, which makes the 32 programs counted below; 32 is the first one never
    // asked for.
    EXPECT_TRUE(GetProgramInSynthBank(0, block.data(), 31));
    EXPECT_FALSE(GetProgramInSynthBank(0, block.data(), 32));
    EXPECT_EQ(GetNumberOfProgramsInSynth(0), 32u);
}

// The road of one edit: the program goes into the synthesizer after the room was checked
// and only when it differs, the synth bank holds it, the dirty key tells other programs, and
// the program change makes channel 0 play it.
TEST_F(ZelcomApi, InsertProgramWritesOnceAndIsHeard) {
    StartOne();
    API(InsertProgramInSynthBank, 12);
    API(SendProgramChange, 12);
    API(GetProgramInSynthBank, 12);
    API(IsSynthBankDirty, 4);
    Bytes program = EditedProgram(300, "Edited");

    size_t from = Tap().size();
    ASSERT_EQ(InsertProgramInSynthBank(0, program.data(), 300), ZELCOM_OK);
    // The order matters: room is checked first, then the present object is read to compare, and
    // the write comes last.
    EXPECT_EQ(Commands(Since(from)),
              (std::vector<uint8_t>{SX_FREE_MEMORY, SX_READ_DATA, SX_WRITE_OBJECT}));
    EXPECT_EQ(Synth().object(SynthObject::Program, 300), program);
    Bytes held(program.size());
    EXPECT_TRUE(GetProgramInSynthBank(0, held.data(), 300));
    EXPECT_EQ(held, program);
    EXPECT_EQ(Ini("Zelcom32", "Zelvanor 1 Dirty"), "1");
    EXPECT_TRUE(IsSynthBankDirty(0));
    // The program has an id above 127, so this also shows that the library can select programs
    // beyond one MIDI program number.
    SendProgramChange(0, 0, 300);
    EXPECT_EQ(Synth().channel(0).program, 300);

    // The same block again: nothing is written.
    from = Tap().size();
    ASSERT_EQ(InsertProgramInSynthBank(0, program.data(), 300), ZELCOM_OK);
    // The same two questions are asked, but the block read back is equal, so the write is left
    // out.
    EXPECT_EQ(Commands(Since(from)), (std::vector<uint8_t>{SX_FREE_MEMORY, SX_READ_DATA}));

    // Too little patch memory: 139, nothing written.
    zel::hw::SynthSettings settings;
    // The first number is set to exactly the program's size and the insert is still refused, so
    // the free patch memory has to be larger than the block. The second number is ample, so it
    // cannot be the cause.
    settings.fixedFreeMemory =
        std::array<uint32_t, 2>{static_cast<uint32_t>(program.size()), 1000000};
    Synth().Configure(settings);
    Bytes other = EditedProgram(301, "Other");
    from = Tap().size();
    EXPECT_EQ(InsertProgramInSynthBank(0, other.data(), 301), ZELCOM_ERR_PATCH_RAM);
    // The refusal comes right after the memory question, before the present object is read.
    EXPECT_EQ(Commands(Since(from)), (std::vector<uint8_t>{SX_FREE_MEMORY}));
    EXPECT_FALSE(Synth().object(SynthObject::Program, 301));
}

// A sample header goes when nothing names it and it is not a ROM header: a RAM header without
// a sample behind it (made, never downloaded) goes like one that plays a WAV file's sample.
TEST_F(ZelcomApi, DeletingASampleHeaderKeepsRomHeadersAndNamedOnes) {
    StartOne();
    API(InsertSampleHdrInScratchBank, 12);
    API(InsertSampleHdrInSynthBank, 12);
    API(InsertKeymapInScratchBank, 12);
    API(DeleteSampleHdrInScratchBank, 8);
    API(DeleteSampleHdrInSynthBank, 8);
    API(GetSizeOfSampleHdrInScratchBank, 8);
    API(GetSizeOfSampleHdrInSynthBank, 8);
    auto header = [](WORD id) {
        // A copy of ROM header 0 under another id: valid contents, with no sample of its own
        // downloaded for it.
        Bytes b = *Synth().romObject(SynthObject::SampleHeader, 0);
        b[2] = static_cast<BYTE>(id);
        b[3] = static_cast<BYTE>(id >> 8);
        return b;
    };
    // A keymap whose one element plays header 402.
    Bytes keymap = Header(1, 7, "Names402", 6);
    keymap[23] = 127;
    keymap[24] = 127;
    // The element's last two bytes are the sample id, low byte first: 402 is 146 + 1 * 256.
    keymap[26] = static_cast<BYTE>(402 & 0xFF);
    keymap[27] = static_cast<BYTE>(402 >> 8);
    ASSERT_EQ(InsertKeymapInScratchBank(0, keymap.data(), 7), ZELCOM_OK);
    struct Case {
        WORD id;
        bool stays;
    };
    // Id 5 is a ROM header, 400 is named by nothing, and 402 is named by the keymap inserted
    // above.
    for (Case c : {Case{5, true}, Case{400, false}, Case{402, true}}) {
        SCOPED_TRACE(c.id);
        ASSERT_EQ(InsertSampleHdrInScratchBank(0, header(c.id).data(), c.id), ZELCOM_OK);
        // The delete returns OK even when the header is kept, so the size is asked for afterwards
        // to see what happened.
        EXPECT_EQ(DeleteSampleHdrInScratchBank(0, c.id), ZELCOM_OK);
        EXPECT_EQ(GetSizeOfSampleHdrInScratchBank(0, c.id) != 0, c.stays);
    }
    // In the synth bank the synthesizer loses it too.
    ASSERT_EQ(InsertSampleHdrInSynthBank(0, header(400).data(), 400), ZELCOM_OK);
    ASSERT_TRUE(Synth().object(SynthObject::SampleHeader, 400));
    size_t from = Tap().size();
    EXPECT_EQ(DeleteSampleHdrInSynthBank(0, 400), ZELCOM_OK);
    // One delete command and no other traffic: the check for keymaps that name the header is made
    // in the library's own bank.
    EXPECT_EQ(Commands(Since(from)), std::vector<uint8_t>{SX_DELETE_OBJECT});
    EXPECT_FALSE(Synth().object(SynthObject::SampleHeader, 400));
    EXPECT_EQ(GetSizeOfSampleHdrInSynthBank(0, 400), 0u);
}

// The dirty key under [Zelcom32]: an edit sets it, undoing it clears it unless the bank was
// replaced (a reset) since the owner last synced; a sync re-reads only when another program
// set the key under [Zelcom].
TEST_F(ZelcomApi, DirtyKeyFollowsEditsUndoResetAndSync) {
    StartOne();
    API(InsertProgramInScratchBank, 12);
    API(DeleteProgramInSynthBank, 8);
    API(UndoActionWasPerformed, 4);
    API(IsSynthBankDirty, 4);
    API(ResetSynth, 4);
    API(SyncSynthBankData, 4);
    API(IsScratchBankDirty, 4);
    API(UndoActionWasPerformedOnScratchBank, 4);

    ASSERT_EQ(DeleteProgramInSynthBank(0, 400), ZELCOM_OK);
    EXPECT_EQ(Ini("Zelcom32", "Zelvanor 1 Dirty"), "1");
    UndoActionWasPerformed(0);  // 1 -> -1
    EXPECT_FALSE(IsSynthBankDirty(0));
    EXPECT_EQ(Ini("Zelcom32", "Zelvanor 1 Dirty"), "0");

    size_t from = Tap().size();
    ResetSynth(0);
    // Without a Configure call the device answers as the newer firmware, so a single reset frame
    // follows the version request.
    EXPECT_EQ(Commands(Since(from)), (std::vector<uint8_t>{SX_VERSION, SX_RESET}));
    EXPECT_EQ(Ini("Zelcom32", "Zelvanor 1 Dirty"), "1") << "a reset marks the bank replaced";
    // The same edit and undo as before the reset, so the different outcome can be put down to the
    // replaced flag.
    ASSERT_EQ(DeleteProgramInSynthBank(0, 400), ZELCOM_OK);
    UndoActionWasPerformed(0);
    EXPECT_EQ(Ini("Zelcom32", "Zelvanor 1 Dirty"), "1") << "replaced: the undo leaves the key";

    // Returns false because nothing was re-read, yet the call still clears the replaced flag, as
    // the next edit and undo show.
    EXPECT_FALSE(SyncSynthBankData(0)) << "nobody set the key under [Zelcom]: no read";
    ASSERT_EQ(DeleteProgramInSynthBank(0, 400), ZELCOM_OK);
    UndoActionWasPerformed(0);
    EXPECT_EQ(Ini("Zelcom32", "Zelvanor 1 Dirty"), "0") << "the sync cleared the replaced flag";

    // The scratch bank has a dirty state of its own, raised by the edit and dropped by its own
    // undo export.
    Bytes program = EditedProgram(3, "Scratch");
    ASSERT_EQ(InsertProgramInScratchBank(0, program.data(), 3), ZELCOM_OK);
    EXPECT_TRUE(IsScratchBankDirty(0));
    UndoActionWasPerformedOnScratchBank(0);
    EXPECT_FALSE(IsScratchBankDirty(0));
}

// Bad input, export by export: each call answers as the table says, sends nothing to the
// synthesizer when marked silent, and no call marks the synth bank changed.
TEST_F(ZelcomApi, BadInputIsRefused) {
    StartOne();
    API(GetSynthName, 8);
    API(GetCurrentBankName, 12);
    API(IsProgramDirty, 8);
    API(IsSampleDirty, 8);
    API(SyncSynthBankData, 4);
    API(ReportVersionInfo, 4);
    API(ReportConfiguration, 12);
    API(ReportFreeMemory, 12);
    API(SetSynthVolume, 8);
    API(GetSynthVolume, 4);
    API(SetTuning, 12);
    API(GetTuning, 8);
    API(SetReverbLevel, 12);
    API(SetChorusLevel, 12);
    API(SendProgramChange, 12);
    API(SetReverbPreset, 8);
    API(GetReverbPreset, 4);
    API(SetDaughterboardReverbPreset, 8);
    API(SetDaughterboardChorusLevel, 8);
    API(SelectAuditionInput, 4);
    API(GetSampleName, 12);
    API(IsSampleExternalInSynth, 8);
    API(IsSampleAnAliasInScratchBank, 12);
    API(GetSampleFileNameInScratchBank, 16);
    API(GetSampleRateOfSampleInScratchBank, 8);
    API(GetResolutionOfSampleInSynth, 8);
    API(GetSampleUsageCountInSynthBank, 8);
    API(FindUnusedKeymapSlotInScratchBank, 12);
    API(FindUnusedSampleSlotInSynthBank, 12);
    API(GetProgramFromSynth, 12);
    API(GetKeymapFromSynth, 12);
    API(GetSampleHdrFromSynth, 12);
    API(SetProgramInSynth, 16);
    API(SetKeymapInSynth, 16);
    API(GetSizeOfProgramInSynthBank, 8);
    API(GetProgramInScratchBank, 12);
    API(InsertProgramInSynthBank, 12);
    API(InsertProgramInScratchBank, 12);
    API(InsertKeymapInScratchBank, 12);
    API(DeleteProgramInSynthBank, 8);
    API(DeleteKeymapInScratchBank, 8);
    API(DeleteSampleHdrInScratchBank, 8);
    API(InsertAliasInSynthBank, 8);
    API(InsertAliasInScratchBank, 8);
    API(GetNumberOfProgramsInSynth, 4);
    API(GetNumberOfKeymapsInScratchBank, 4);
    API(GetProgramNamesAndIDsInScratchBank, 8);
    API(CopyEntireSynthBankToScratchBank, 8);
    API(TransferProgramFromSynthToScratchBank, 20);
    API(OpenKZDatabaseIntoSynthBank, 8);
    API(SaveScratchBankToKZDatabase, 8);

    Bytes buffer(4096, 0xAA);
    Bytes program = EditedProgram(5, "P");
    const DWORD size = static_cast<DWORD>(program.size());
    // A well-formed keymap of 28 bytes, used both as a valid block and as one of the wrong type
    // for program calls.
    Bytes keymap = Header(OBJECT_KEYMAP, 5, "K", 6);
    // Just the 22 header bytes exist in memory while the length field claims far more, so a call
    // has to refuse it on the header alone.
    Bytes huge = Header(OBJECT_PROGRAM, 5, "Huge", 0);
    huge[4] = 0xEA, huge[5] = 0x0D;  // length 3562: 3,584 bytes with the header
    Bytes wrapping = Header(OBJECT_KEYMAP, 5, "Wrap", 0);
    // 65,514 + 22 is 65,536, one more than 16 bits can hold; a 16-bit sum would wrap to 0 and look
    // small.
    wrapping[4] = 0xEA, wrapping[5] = 0xFF;  // length 65514: above 65,535 with the header
    // Two alias records for id 400: one pointing at itself, the other at 512, the first id out of
    // range.
    AliasRecord self = {OBJECT_ALIAS, 0, 400, 400}, outside = {OBJECT_ALIAS, 0, 400, 512};
    // A marker value: a refused call must leave its output as it was.
    DWORD out = 0x5A5A;
    char text[32];

    struct Row {
        const char* what;
        // Calls without a result return a constant, or a value read back afterwards, so that each
        // row can be compared in the same way.
        std::function<DWORD()> call;
        DWORD expected;
        // When true, not one byte may go out. When false the traffic is not checked, because the
        // call may have to ask the synthesizer.
        bool silent;
    };
    // The rows run in this order and share the text buffer, the output variable and the library's
    // state, so a new row that changes a setting can affect the ones after it.
    const std::vector<Row> rows = {
        // A synthesizer or scratch-bank index not below the count.
        {"insert, bad synth", [&] { return InsertProgramInSynthBank(1, program.data(), 5); }, 114,
         true},
        {"insert, bad bank", [&] { return InsertProgramInScratchBank(1, program.data(), 5); }, 115,
         true},
        {"free slot, bad synth",
         [&] { return FindUnusedSampleSlotInSynthBank(1, 400, &out) * 0x10000 + (out & 0xFFFF); },
         114 * 0x10000 + 0x5A5A, true},
        {"count, bad synth", [&] { return GetNumberOfProgramsInSynth(1); }, 0, true},
        {"external, bad synth", [&] { return DWORD(IsSampleExternalInSynth(1, 0)); }, 0, true},
        {"sync, bad synth", [&] { return DWORD(SyncSynthBankData(1)); }, 0, true},
        {"version, bad synth",
         [&] {
             VersionInfo v = ReportVersionInfo(1);
             // The fields are combined with OR, so the result is 0 just when all three are 0.
             return DWORD(v.Firmware | v.Database | v.SoundRom);
         },
         0, true},
        {"name, bad synth",
         [&] {
             // Filled beforehand so that an emptied name can be told from a buffer that was not
             // touched.
             std::strcpy(text, "x");
             GetSynthName(1, text);
             return DWORD(text[0]);
         },
         0, true},
        {"KZ, bad synth", [&] { return OpenKZDatabaseIntoSynthBank(1, "C:\\x.kz"); }, 0, true},
        {"KZ, good bank", [&] { return SaveScratchBankToKZDatabase(0, "C:\\x.kz"); }, 1, true},
        // Texts.
        {"name, null text",
         [&] {
             // Returning at all is what is tested here; the 0 is a constant.
             GetSynthName(0, nullptr);
             return DWORD(0);
         },
         0, true},
        {"bank name, size 0",
         [&] {
             // With size 0 there is no room even for a terminator, so the "x" has to be left
             // alone.
             std::strcpy(text, "x");
             GetCurrentBankName(0, text, 0);
             return DWORD(text[0]);
         },
         'x', true},
        {"bank name, null",
         [&] {
             GetCurrentBankName(0, nullptr, 10);
             return DWORD(0);
         },
         0, true},
        {"sample name, 16 bytes at most",
         [&] {
             // Byte 16 keeps its "#" when the name takes the first 16 bytes at most and no
             // terminator is written behind them.
             std::memset(text, '#', sizeof text);
             GetSampleName(0, 0, text);
             return DWORD(text[16]);
         },
         '#', false},
        {"file name, null text",
         [&] { return GetSampleFileNameInScratchBank(0, 400, nullptr, 10); }, 135, true},
        {"file name, size 0", [&] { return GetSampleFileNameInScratchBank(0, 400, text, 0); }, 135,
         true},
        {"file name, not external",
         [&] { return GetSampleFileNameInScratchBank(0, 400, text, 10); }, 6, true},
        // Ids and values out of range; only the low 16 bits of an id count.
        {"program dirty, id 512", [&] { return DWORD(IsProgramDirty(0, 512)); }, 0, true},
        {"program dirty, id 0x10005", [&] { return DWORD(IsProgramDirty(0, 0x10005)); }, 1, true},
        {"sample dirty, id 512", [&] { return DWORD(IsSampleDirty(0, 512)); }, 0, true},
        {"volume above 127",
         [&] {
             // Too high a volume is limited, not refused: 200 reads back as 127.
             SetSynthVolume(0, 200);
             return GetSynthVolume(0);
         },
         127, true},
        {"tuning, channel 17",
         [&] {
             // A channel out of range is ignored by the setter and read as 0 by the getter.
             SetTuning(0, 17, 50);
             return DWORD(GetTuning(0, 17));
         },
         0, true},
        {"tuning, cents clamped",
         [&] {
             // On a valid channel the value is limited instead: 500 cents become 100. This one
             // does reach the synthesizer, so the row is not silent.
             SetTuning(0, 3, 500);
             return DWORD(GetTuning(0, 3));
         },
         100, false},
        {"reverb level, channel 17",
         [&] {
             SetReverbLevel(0, 17, 10);
             return DWORD(0);
         },
         0, true},
        {"chorus level 128",
         [&] {
             SetChorusLevel(0, 0, 128);
             return DWORD(0);
         },
         0, true},
        {"program change, channel 16",
         [&] {
             // MIDI channels run from 0 to 15, so 16 is the first one refused.
             SendProgramChange(0, 16, 5);
             return DWORD(0);
         },
         0, true},
        {"program change, program 512",
         [&] {
             SendProgramChange(0, 0, 512);
             return DWORD(0);
         },
         0, true},
        {"reverb preset 128",
         [&] {
             // Unlike the volume, a preset out of range is refused and not limited: the earlier
             // value 1 is still there.
             SetReverbPreset(0, 128);
             return GetReverbPreset(0);
         },
         1, true},
        {"daughterboard preset 128",
         [&] {
             SetDaughterboardReverbPreset(0, 128);
             return DWORD(0);
         },
         0, true},
        {"daughterboard level 128",
         [&] {
             SetDaughterboardChorusLevel(0, 128);
             return DWORD(0);
         },
         0, true},
        {"audition, no such input", [&] { return DWORD(SelectAuditionInput(0x7FFF)); }, 0, true},
        {"configuration, null outputs",
         [&] {
             // The configuration is still asked for when neither result is wanted.
             ReportConfiguration(0, nullptr, nullptr);
             return DWORD(0);
         },
         0, false},
        {"free memory, one null output",
         [&] {
             // The null output is skipped and the other one is filled. It is zeroed first, since
             // an earlier row left the marker in it.
             out = 0;
             ReportFreeMemory(0, nullptr, &out);
             return DWORD(out > 0);
         },
         1, false},
        {"alias, null target", [&] { return DWORD(IsSampleAnAliasInScratchBank(0, 400, nullptr)); },
         0, true},
        {"rate, ROM sample", [&] { return GetSampleRateOfSampleInScratchBank(0, 0); }, 31200, true},
        {"rate, id 512", [&] { return GetSampleRateOfSampleInScratchBank(0, 512); }, 0, true},
        {"resolution, ROM sample", [&] { return GetResolutionOfSampleInSynth(0, 1); }, 8, true},
        {"usage, id 512", [&] { return GetSampleUsageCountInSynthBank(0, 512); }, 0, true},
        {"size, id 512", [&] { return GetSizeOfProgramInSynthBank(0, 512); }, 0, true},
        {"free keymap slot, null output",
         [&] { return FindUnusedKeymapSlotInScratchBank(0, 5, nullptr); }, 135, true},
        {"program from synth, null buffer", [&] { return GetProgramFromSynth(0, nullptr, 0); }, 135,
         true},
        {"program from synth, id 512", [&] { return GetProgramFromSynth(0, buffer.data(), 512); },
         134, true},
        {"keymap from synth, none", [&] { return GetKeymapFromSynth(0, buffer.data(), 300); }, 136,
         true},
        {"sample header from synth, id 512",
         [&] { return GetSampleHdrFromSynth(0, buffer.data(), 512); }, 137, true},
        {"scratch program, null buffer",
         [&] { return DWORD(GetProgramInScratchBank(0, nullptr, 0)); }, 0, true},
        {"scratch program, id 600",
         [&] { return DWORD(GetProgramInScratchBank(0, buffer.data(), 600)); }, 0, true},
        // Blocks handed in.
        {"set, null block", [&] { return SetProgramInSynth(0, nullptr, 5, size); }, 135, true},
        {"set, another type", [&] { return SetProgramInSynth(0, keymap.data(), 5, 28); }, 135,
         true},
        {"set, size below 22", [&] { return SetKeymapInSynth(0, keymap.data(), 5, 21); }, 135,
         true},
        {"set, size not length + 22",
         [&] { return SetProgramInSynth(0, program.data(), 5, size - 1); }, 135, true},
        {"set, above one frame", [&] { return SetProgramInSynth(0, huge.data(), 5, 3584); }, 138,
         true},
        {"set, id 512", [&] { return SetProgramInSynth(0, program.data(), 512, size); }, 134, true},
        {"insert, null block", [&] { return InsertProgramInSynthBank(0, nullptr, 5); }, 135, true},
        {"insert, above one frame", [&] { return InsertProgramInSynthBank(0, huge.data(), 5); },
         138, true},
        {"insert, id 512", [&] { return InsertProgramInSynthBank(0, program.data(), 0x10200); },
         134, true},
        {"scratch insert, another type",
         [&] { return InsertProgramInScratchBank(0, keymap.data(), 5); }, 135, true},
        {"scratch insert, above 65,535",
         [&] { return InsertKeymapInScratchBank(0, wrapping.data(), 5); }, 135, true},
        {"scratch insert, id 512", [&] { return InsertKeymapInScratchBank(0, keymap.data(), 512); },
         136, true},
        {"delete, id 512", [&] { return DeleteProgramInSynthBank(0, 512); }, 0, true},
        {"scratch delete, id 512", [&] { return DeleteKeymapInScratchBank(0, 512); }, 0, true},
        {"delete ROM sample header", [&] { return DeleteSampleHdrInScratchBank(0, 5); }, 0, true},
        {"alias, null record", [&] { return InsertAliasInSynthBank(0, nullptr); }, 135, true},
        {"alias, to itself", [&] { return InsertAliasInSynthBank(0, &self); }, 135, true},
        {"alias, target 512", [&] { return InsertAliasInScratchBank(0, &outside); }, 135, true},
        {"names, null array", [&] { return GetProgramNamesAndIDsInScratchBank(0, nullptr); }, 0,
         true},
        {"transfer, null block",
         [&] { return TransferProgramFromSynthToScratchBank(0, 0, nullptr, size, 5); }, 135, true},
        {"transfer, size 25",
         [&] { return TransferProgramFromSynthToScratchBank(0, 0, program.data(), 25, 5); }, 135,
         true},
        {"transfer, not a program",
         [&] { return TransferProgramFromSynthToScratchBank(0, 0, keymap.data(), 28, 5); }, 135,
         true},
        {"transfer, above one frame",
         [&] { return TransferProgramFromSynthToScratchBank(0, 0, huge.data(), 3584, 5); }, 135,
         true},
        {"transfer, target 512",
         [&] { return TransferProgramFromSynthToScratchBank(0, 0, program.data(), size, 512); },
         134, true},
        {"copy, bad bank", [&] { return CopyEntireSynthBankToScratchBank(0, 1); }, 115, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Taken anew for each row, so that bytes sent by a row that is not silent are not charged
        // to the next.
        size_t from = Tap().size();
        EXPECT_EQ(row.call(), row.expected);
        if (row.silent) {
            // Since waits before it looks, so a message sent late is still caught.
            EXPECT_TRUE(Since(from).empty());
        }
    }
    // The key must not exist at all. A 0 would mean that something had marked the bank and then
    // cleared it.
    EXPECT_EQ(Ini("Zelcom32", "Zelvanor 1 Dirty"), "<none>") << "nothing was marked";
    // Refused presets must not be stored either, or they would come back the next time the
    // settings are read.
    EXPECT_EQ(Ini("Zelvanor 1", "Reverb Preset"), "<none>");
    EXPECT_EQ(Ini("Zelvanor 1", "Daughterboard Reverb Preset"), "<none>");
    // The refused keymap inserts left nothing behind in the scratch bank.
    EXPECT_EQ(GetNumberOfKeymapsInScratchBank(0), 0u);
}

}  // namespace
