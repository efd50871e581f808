// The quick verification of a synth bank against the synthesizer, with the device's code
// linked in: only headers are asked for, and only objects that differ are read in full.
#include <zelsysex.h>

#include <algorithm>

#include "chain.h"
#include "frame.h"
#include "synthdev.h"
#include "zel/testing_gtest.h"

namespace {

using Bytes = std::vector<uint8_t>;
using zel::hw::SynthObject;

zel::hw::Synthesizer& Synth() {
    return zel::hw::MachineHardware().card(0).mpu()->synth();
}

class TestApp : public CWinApp {
  public:
    // The profile name directs the application object's INI reads and writes to zelcom.ini.
    TestApp() : CWinApp("zelcom32") { m_pszProfileName = "zelcom.ini"; }
};

UINT OutputId(const char* name) {
    for (UINT id = 0; id < midiOutGetNumDevs(); ++id) {
        MIDIOUTCAPSA caps{};
        if (midiOutGetDevCapsA(id, &caps, sizeof caps) == MMSYSERR_NOERROR &&
            std::string(caps.szPname) == name)
            return id;
    }
    // The failure is recorded here because 0 is itself a valid device id, so the return value
    // alone cannot tell the caller that nothing matched.
    ADD_FAILURE() << "no MIDI out " << name;
    return 0;
}

size_t Count(const Bytes& bytes, uint8_t command) {
    size_t n = 0;
    // The command byte sits at offset 4 of a frame, so the scan stops where that byte would fall
    // outside. Writing the bound as i + 4 also keeps an empty buffer from underflowing.
    for (size_t i = 0; i + 4 < bytes.size(); ++i)
        n += bytes[i] == 0xF0 && bytes[i + 1] == 0x07 && bytes[i + 4] == command;
    return n;
}

void Store(CZelBank& bank, BYTE type, WORD id, const Bytes& block) {
    switch (type) {
        case OBJECT_PROGRAM:
            bank.ReplaceProgram(id, block.data());
            break;
        case OBJECT_KEYMAP:
            bank.ReplaceKeymap(id, block.data());
            break;
        default:
            bank.ReplaceSampleHdr(id, block.data());
            break;
    }
}

TEST(BankVerify, ReadsOnlyWhatDiffersFromTheFile) {
    chain::Start();
    static TestApp* app = new TestApp;
    (void)app;
    // The device's code is linked into this test program, so its resource lookups are pointed at
    // the library, which holds the strings and dialogs.
    AfxSetResourceHandle(LoadLibraryA("zelcom32.dll"));
    const char* name = "QVS Velt Main Synth Out 1";
    auto device = std::make_unique<SynthDevice>(static_cast<WORD>(OutputId(name)), name, 0);
    ASSERT_TRUE(device->outputHandle && device->inputHandle);
    // VerifyWithSynth is given index 0, so the device has to stand in that slot and be counted
    // first.
    g_synths[0] = device.get();
    g_synthCount = 1;

    // The bank as a file would give it: the synthesizer's objects, but program 5 under another
    // name, and a keymap the synthesizer does not hold.
    const std::pair<BYTE, SynthObject> kinds[] = {{OBJECT_PROGRAM, SynthObject::Program},
                                                  {OBJECT_KEYMAP, SynthObject::Keymap},
                                                  {OBJECT_SAMPLE_HDR, SynthObject::SampleHeader}};
    CZelBank& bank = device->bank;
    for (auto [type, kind] : kinds)
        for (WORD id = 0; id < 512; ++id)
            if (auto object = Synth().object(kind, id)) Store(bank, type, id, *object);
    Bytes renamed = *Synth().object(SynthObject::Program, 5);
    // Flipping this bit changes the first byte of the name and leaves the block's size as it was,
    // so the name is the sole difference to be found.
    renamed[6] ^= 0x20;
    bank.ReplaceProgram(5, renamed.data());
    Bytes stray = *Synth().object(SynthObject::Keymap, 0);
    // The id is stored low byte first: 44 + 1 * 256 = 300.
    stray[2] = 44, stray[3] = 1;  // id 300
    bank.ReplaceKeymap(300, stray.data());
    ASSERT_FALSE(Synth().object(SynthObject::Keymap, 300));

    auto& mpu = *zel::hw::MachineHardware().card(0).mpu();
    // Setup has already sent bytes, so the position is noted here and just the verification's own
    // traffic is counted.
    size_t from = mpu.tap().size();
    bank.VerifyWithSynth(0);
    Sleep(50);
    const Bytes tap = mpu.tap();
    const Bytes sent(tap.begin() + static_cast<long>(from), tap.end());
    EXPECT_EQ(Count(sent, SX_READ_DATA), 1u) << "only the renamed program is read in full";
    // One header request for each of the 512 ids of programs, keymaps and sample headers, whether
    // or not an object is there: 1,536 in all.
    EXPECT_EQ(Count(sent, SX_READ_HEADER), 1024u + 512u);

    for (auto [type, kind] : kinds) {
        for (WORD id = 0; id < 512; ++id) {
            auto object = Synth().object(kind, id);
            const BYTE* mine = bank.Object(type, id);
            // Presence has to agree both ways. Keymap 300 must therefore be gone from the bank,
            // and program 5 must carry the synthesizer's name again, not the file's.
            ASSERT_EQ(mine != nullptr, object.has_value()) << int(type) << " " << id;
            if (object) {
                ASSERT_EQ(bank.ObjectSize(type, id), object->size());
                EXPECT_TRUE(std::equal(object->begin(), object->end(), mine))
                    << int(type) << " " << id;
            }
        }
    }
    // The table holds a plain pointer to the device, which is destroyed when the test body ends,
    // so the slot is emptied first.
    g_synthCount = 0;
    g_synths[0] = nullptr;
}

}  // namespace
