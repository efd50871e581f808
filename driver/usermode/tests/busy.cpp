// A device that another client holds is reported to WinMM callers as allocated, whichever
// device kind it is and whether or not the open falls back to a second device.
#include "chain.h"

namespace {

const WAVEFORMATEX kStereo16 = {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};

HANDLE Hold(const char16_t* link) {
    std::u16string path = std::u16string(u"\\\\.\\") + link;
    return CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                       nullptr);
}

struct BusyCase {
    const char* name;
    std::vector<const char16_t*> held;  // the kernel devices another client holds
    MMRESULT (*open)();                 // opens device 0 of the kind through WinMM
};
void PrintTo(const BusyCase& c, std::ostream* os) {
    *os << c.name;
}

MMRESULT OpenWaveOut() {
    HWAVEOUT h = nullptr;
    MMRESULT rc = waveOutOpen(&h, 0, &kStereo16, 0, 0, CALLBACK_NULL);
    if (rc == MMSYSERR_NOERROR) waveOutClose(h);
    return rc;
}
MMRESULT OpenWaveIn() {
    HWAVEIN h = nullptr;
    MMRESULT rc = waveInOpen(&h, 0, &kStereo16, 0, 0, CALLBACK_NULL);
    if (rc == MMSYSERR_NOERROR) waveInClose(h);
    return rc;
}
MMRESULT OpenMidiOut() {
    HMIDIOUT h = nullptr;
    MMRESULT rc = midiOutOpen(&h, 0, 0, 0, CALLBACK_NULL);
    if (rc == MMSYSERR_NOERROR) midiOutClose(h);
    return rc;
}
MMRESULT OpenMidiIn() {
    HMIDIIN h = nullptr;
    MMRESULT rc = midiInOpen(&h, 0, 0, 0, CALLBACK_NULL);
    if (rc == MMSYSERR_NOERROR) midiInClose(h);
    return rc;
}

class TessvoxBusy : public testing::TestWithParam<BusyCase> {};

TEST_P(TessvoxBusy, HeldDeviceIsReportedAsAllocated) {
    chain::Start();
    const BusyCase& c = GetParam();
    std::vector<HANDLE> holders;
    for (const char16_t* link : c.held) {
        holders.push_back(Hold(link));
        ASSERT_NE(holders.back(), INVALID_HANDLE_VALUE);
    }
    EXPECT_EQ(c.open(), MMSYSERR_ALLOCATED);
    for (HANDLE h : holders) CloseHandle(h);
    EXPECT_EQ(c.open(), MMSYSERR_NOERROR);
}

// Device 0 of a kind is the last one the card lists: the external MIDI input and the
// on-board synthesizer's output.
INSTANTIATE_TEST_SUITE_P(
    Kinds, TessvoxBusy,
    testing::Values(BusyCase{"WaveOut", {u"ZelWaveOut0"}, OpenWaveOut},
                    BusyCase{"WaveIn", {u"ZelWaveIn0"}, OpenWaveIn},
                    BusyCase{"MidiInWithoutSecondDevice", {u"ZelExtIn0"}, OpenMidiIn},
                    BusyCase{
                        "MidiOutAndItsSecondDevice", {u"MPU401Out", u"MPU401Out1"}, OpenMidiOut}),
    [](const testing::TestParamInfo<BusyCase>& info) { return std::string(info.param.name); });

TEST(TessvoxBusyMidiOut, HeldOutputFallsBackToItsSecondDevice) {
    chain::Start();
    HANDLE holder = Hold(u"MPU401Out");
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    HMIDIOUT out = nullptr;
    ASSERT_EQ(midiOutOpen(&out, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    EXPECT_EQ(OpenMidiOut(), MMSYSERR_ALLOCATED);
    EXPECT_EQ(midiOutClose(out), MMSYSERR_NOERROR);
    CloseHandle(holder);
}

}  // namespace
