// The library as a program uses it: loaded as "zelcom32.dll", its exports found by their
// decorated names, over WinMM, tessvox, the kernel driver and the card's synthesizer on the
// virtual clock.
#include <zelcom32.h>
#include <zelsysex.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "chain.h"
#include "mmnull.h"
#include "zel/testing_gtest.h"

namespace {

using Bytes = std::vector<uint8_t>;
using zel::hw::SynthObject;

zel::hw::Synthesizer& Synth(size_t card = 0) {
    return zel::hw::MachineHardware().card(card).mpu()->synth();
}

Bytes Tap() {
    return zel::hw::MachineHardware().card(0).mpu()->tap();
}

// The bytes that went out since `from`, once the output threads passed everything on.
Bytes Since(size_t from) {
    Sleep(50);
    Bytes t = Tap();
    return Bytes(t.begin() + static_cast<long>(from), t.end());
}

// The commands of the SysEx frames among `bytes` (F0 07 21 01 command ...).
std::vector<uint8_t> Commands(const Bytes& bytes) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 4 < bytes.size(); ++i)
        if (bytes[i] == 0xF0 && bytes[i + 1] == 0x07) out.push_back(bytes[i + 4]);
    return out;
}

HMODULE g_library = nullptr;

template <typename F>
F Proc(const char* decorated) {
    auto p = reinterpret_cast<F>(GetProcAddress(g_library, decorated));
    EXPECT_NE(p, nullptr) << decorated;
    return p;
}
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

[[maybe_unused]] Bytes Header(BYTE type, WORD id, const char* name, size_t payload) {
    Bytes b(22 + payload, 0);
    b[0] = type;
    b[2] = static_cast<BYTE>(id);
    b[3] = static_cast<BYTE>(id >> 8);
    b[4] = static_cast<BYTE>(payload);
    b[5] = static_cast<BYTE>(payload >> 8);
    std::strncpy(reinterpret_cast<char*>(b.data() + 6), name, 16);
    return b;
}

// A program that plays ROM keymap `keymap` on one layer, with the factory program's shape:
// taken from ROM program 0 with the name and the keymap changed.
Bytes EditedProgram(WORD id, const char* name) {
    Bytes b = *Synth().romObject(SynthObject::Program, 0);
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
    UINT statusMsg = RegisterWindowMessageA("Zelcom Status Message");
    UINT progressMsg = RegisterWindowMessageA("Zelcom Progress Message");
    UINT updateMsg = RegisterWindowMessageA("Zelcom Update RAM Message");

    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
        auto* self = reinterpret_cast<Owner*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        if (self && msg == self->statusMsg)
            self->status.push_back(reinterpret_cast<const char*>(lp));
        if (self && msg == self->progressMsg) {
            self->progress.push_back(wp);
            if (self->onProgress) self->onProgress(wp);
        }
        if (self && msg == self->updateMsg) ++self->updates;
        return DefWindowProcA(hwnd, msg, wp, lp);
    }

    Owner() {
        WNDCLASSA wc{};
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = "ZelcomOwner";
        RegisterClassA(&wc);
        hwnd = CreateWindowExA(0, "ZelcomOwner", "", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr,
                               nullptr, nullptr, nullptr);
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
};

// One card, the library loaded, the synthesizer initialised for an owner; what the kernel
// sends when the port opens has gone out.
void StartOne(Owner* owner = nullptr) {
    chain::Start();
    Load();
    API(SetOwner, 8);
    API(InitializeSynth, 8);
    SetOwner(0x1234, owner ? owner->hwnd : nullptr);
    HMIDIOUT out = InitializeSynth(0, 0);
    ASSERT_NE(out, nullptr);
    midiOutShortMsg(out, 0xFE);
    Since(0);
}

// The owner halts the library before it goes away, which closes the ports while the program
// still runs (the library's unload would otherwise close them under the loader's lock).
class ZelcomApi : public ::testing::Test {
  protected:
    void TearDown() override {
        if (!g_library) return;
        API(HaltAllProcesses, 0);
        HaltAllProcesses();
    }
};

TEST_F(ZelcomApi, TakesTheCardsSynthesizersAndWritesTheDiagnostics) {
    chain::Start(3);
    ASSERT_TRUE(NullDrvRegister(u"midi1", u"qvsold.dll"));
    WritePrivateProfileStringA("Preferences", "Diagnostics", "1", "zelcom.ini");
    WritePrivateProfileStringA("Ignore Drivers", "QVS Velt Main Synth Out 2", "1", "zelcom.ini");
    WritePrivateProfileStringA("Ignore Drivers", "QVS Velt Series Synth MIDI Out ", "1",
                               "zelcom.ini");
    WritePrivateProfileStringA("Flags", "Reboot", "1", "zelcom.ini");
    WritePrivateProfileStringA("Zelvanor 1", "Last Bank Loaded", "C:\\old.zbf", "zelcom.ini");
    WritePrivateProfileStringA("Old", "Stale", "TRUE", "ZELDIAGS.TXT");
    std::vector<std::string> boxes;
    zel::user::testing::SetModalHandler([&](HWND box) {
        char text[512] = {};
        GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
        boxes.push_back(text);
        PostMessageA(box, WM_COMMAND, IDOK, 0);
    });
    Load();
    API(Initialize, 0);
    API(GetMainSynthCount, 0);
    API(GetSynthName, 8);
    API(GetMainSynthOutputCaps, 8);

    EXPECT_NE(Initialize(), 0u) << "the reboot flag was acted on";
    zel::user::testing::SetModalHandler(nullptr);
    ASSERT_EQ(GetMainSynthCount(), 2u) << "the second card is ignored";
    // In device order; each synthesizer's name is its card digit.
    std::vector<std::string> names;
    for (DWORD i = 0; i < 3; ++i) {
        char name[17];
        GetSynthName(i, name);
        names.push_back(name);
        MIDIOUTCAPSA caps{};
        if (i < 2) {
            EXPECT_EQ(GetMainSynthOutputCaps(i, &caps), MMSYSERR_NOERROR);
            EXPECT_EQ(std::string(caps.szPname).back(), name[9]);
        }
    }
    std::sort(names.begin(), names.begin() + 2);
    EXPECT_EQ(names, (std::vector<std::string>{"Zelvanor 1", "Zelvanor 3", ""}));
    MIDIOUTCAPSA caps{};
    EXPECT_EQ(GetMainSynthOutputCaps(2, &caps), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(GetMainSynthOutputCaps(0, nullptr), MMSYSERR_INVALPARAM);

    // The second kind is taken whatever "Ignore Drivers" says, and refused as outdated.
    EXPECT_EQ(boxes, (std::vector<std::string>{
                         "The MIDI driver 'QVS Velt Series Synth MIDI Out ' is outdated! (This "
                         "version of Control Panel requires the latest driver.)"}));
    EXPECT_EQ(Ini("Synths Found", "Zelvanor 1", "ZELDIAGS.TXT"), "TRUE");
    EXPECT_EQ(Ini("Synths Found", "Zelvanor 3", "ZELDIAGS.TXT"), "TRUE");
    EXPECT_EQ(Ini("Synths Found", "Zelvanor 2", "ZELDIAGS.TXT"), "<none>");
    EXPECT_EQ(Ini("Ignore Drivers", "QVS Velt Main Synth Out 2", "ZELDIAGS.TXT"), "TRUE");
    EXPECT_EQ(Ini("Ignore Drivers", "QVS Velt Series Synth MIDI Out ", "ZELDIAGS.TXT"), "<none>");
    EXPECT_EQ(Ini("Old", "Stale", "ZELDIAGS.TXT"), "<none>") << "the old file was deleted first";

    EXPECT_EQ(Ini("Zelvanor 1", "Last Bank Loaded"), "<none>");
    EXPECT_EQ(Ini("Flags", "Reboot"), "0");
    EXPECT_EQ(Initialize(), 0u);
}

TEST_F(ZelcomApi, TheTableKeeps32OwnersAndMessagesNeedAnOwner) {
    chain::Start();
    Load();
    API(SetOwner, 8);
    API(GetOwner, 0);
    API(GetOwnerWindow, 0);
    API(IsProgramDirty, 8);
    API(InitializeSynth, 8);
    for (DWORD id = 1; id <= 33; ++id) SetOwner(id, nullptr);
    EXPECT_EQ(GetOwner(), 33u);
    EXPECT_EQ(GetOwnerWindow(), nullptr);
    ASSERT_NE(InitializeSynth(0, 0), nullptr);
    EXPECT_TRUE(IsProgramDirty(0, 5)) << "every owner bit is set, the 33rd owner keeps bit 31";
    EXPECT_FALSE(IsProgramDirty(0, 512));
}

// The whole-bank read from the synthesizer: progress every 30 ids, the synth bank equal to
// the synthesizer object for object, and calls from the owner's window procedure meanwhile
// kept off the half-read bank.
TEST_F(ZelcomApi, FullReadMirrorsTheSynthesizer) {
    Owner owner;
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
    WritePrivateProfileStringA("Zelcom", "Zelvanor 1 Dirty", "1", "zelcom.ini");
    std::vector<DWORD> countsMeanwhile;
    owner.onProgress = [&](WPARAM) {
        NameAndId list[512];
        countsMeanwhile.push_back(GetNumberOfProgramsInSynth(0) +
                                  GetProgramNamesAndIDsInSynth(0, list));
        countsMeanwhile.push_back(GetNumberOfProgramsInScratchBank(0) + 1);
    };
    GetAllDatabaseInfo(0);

    EXPECT_EQ(Ini("Zelcom", "Zelvanor 1 Dirty"), "0");
    // 512 + 512 + 512 ids: a report at every multiple of 30 and the final 100 %.
    ASSERT_FALSE(owner.progress.empty());
    EXPECT_EQ(owner.progress.back(), 100u);
    EXPECT_TRUE(std::is_sorted(owner.progress.begin(), owner.progress.end()));
    EXPECT_EQ(std::adjacent_find(owner.progress.begin(), owner.progress.end()),
              owner.progress.end())
        << "only changed percentages are sent";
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

    Bytes block(4096);
    DWORD programs = 0;
    for (WORD id = 0; id < 512; ++id) {
        auto program = Synth().object(SynthObject::Program, id);
        ASSERT_EQ(GetProgramInSynthBank(0, block.data(), id), program.has_value()) << id;
        if (program) {
            EXPECT_TRUE(std::equal(program->begin(), program->end(), block.begin())) << id;
        }
        programs += program.has_value();
        auto keymap = Synth().object(SynthObject::Keymap, id);
        ASSERT_EQ(GetKeymapInSynthBank(0, block.data(), id), keymap.has_value()) << id;
        if (keymap) {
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

TEST_F(ZelcomApi, AHaltKeepsWhatWasRead) {
    Owner owner;
    WritePrivateProfileStringA("Zelvanor 1", "Quick Load", "0", "zelcom.ini");
    StartOne(&owner);
    API(GetAllDatabaseInfo, 4);
    API(HaltAllProcesses, 0);
    API(GetNumberOfProgramsInSynth, 4);
    API(GetProgramInSynthBank, 12);
    owner.onProgress = [&](WPARAM percent) {
        if (percent > 0) HaltAllProcesses();
    };
    GetAllDatabaseInfo(0);
    // The report at id 30 (2 %) halted the library; the read stopped after its next id.
    EXPECT_EQ(owner.progress, (std::vector<WPARAM>{0, 2}));
    Bytes block(4096);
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
    EXPECT_EQ(Commands(Since(from)),
              (std::vector<uint8_t>{SX_FREE_MEMORY, SX_READ_DATA, SX_WRITE_OBJECT}));
    EXPECT_EQ(Synth().object(SynthObject::Program, 300), program);
    Bytes held(program.size());
    EXPECT_TRUE(GetProgramInSynthBank(0, held.data(), 300));
    EXPECT_EQ(held, program);
    EXPECT_EQ(Ini("Zelcom32", "Zelvanor 1 Dirty"), "1");
    EXPECT_TRUE(IsSynthBankDirty(0));
    SendProgramChange(0, 0, 300);
    EXPECT_EQ(Synth().channel(0).program, 300);

    // The same block again: nothing is written.
    from = Tap().size();
    ASSERT_EQ(InsertProgramInSynthBank(0, program.data(), 300), ZELCOM_OK);
    EXPECT_EQ(Commands(Since(from)), (std::vector<uint8_t>{SX_FREE_MEMORY, SX_READ_DATA}));

    // Too little patch memory: 139, nothing written.
    zel::hw::SynthSettings settings;
    settings.fixedFreeMemory =
        std::array<uint32_t, 2>{static_cast<uint32_t>(program.size()), 1000000};
    Synth().Configure(settings);
    Bytes other = EditedProgram(301, "Other");
    from = Tap().size();
    EXPECT_EQ(InsertProgramInSynthBank(0, other.data(), 301), ZELCOM_ERR_PATCH_RAM);
    EXPECT_EQ(Commands(Since(from)), (std::vector<uint8_t>{SX_FREE_MEMORY}));
    EXPECT_FALSE(Synth().object(SynthObject::Program, 301));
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
    EXPECT_EQ(Commands(Since(from)), (std::vector<uint8_t>{SX_VERSION, SX_RESET}));
    EXPECT_EQ(Ini("Zelcom32", "Zelvanor 1 Dirty"), "1") << "a reset marks the bank replaced";
    ASSERT_EQ(DeleteProgramInSynthBank(0, 400), ZELCOM_OK);
    UndoActionWasPerformed(0);
    EXPECT_EQ(Ini("Zelcom32", "Zelvanor 1 Dirty"), "1") << "replaced: the undo leaves the key";

    EXPECT_FALSE(SyncSynthBankData(0)) << "nobody set the key under [Zelcom]: no read";
    ASSERT_EQ(DeleteProgramInSynthBank(0, 400), ZELCOM_OK);
    UndoActionWasPerformed(0);
    EXPECT_EQ(Ini("Zelcom32", "Zelvanor 1 Dirty"), "0") << "the sync cleared the replaced flag";

    Bytes program = EditedProgram(3, "Scratch");
    ASSERT_EQ(InsertProgramInScratchBank(0, program.data(), 3), ZELCOM_OK);
    EXPECT_TRUE(IsScratchBankDirty(0));
    UndoActionWasPerformedOnScratchBank(0);
    EXPECT_FALSE(IsScratchBankDirty(0));
}

}  // namespace
