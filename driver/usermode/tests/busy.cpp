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

// Programs on one machine share its card: a device one of them holds is allocated for the
// others until it is closed or its holder is killed.
DWORD RunHolder(const char* verb, HANDLE* process = nullptr) {
    std::string line = "Z:" + std::string(ZEL_HOLDER_PROGRAM) + " " + verb;
    for (char& c : line)
        if (c == '/') c = '\\';
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    EXPECT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &si, &pi))
        << GetLastError();
    CloseHandle(pi.hThread);
    if (process) {
        *process = pi.hProcess;
        return 0;
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    return code;
}

struct AcrossCase {
    const char* kind;    // the holder's name for the device kind
    MMRESULT (*open)();  // opens device 0 of the kind here
};
void PrintTo(const AcrossCase& c, std::ostream* os) {
    *os << c.kind;
}

class TessvoxBusyAcrossPrograms : public testing::TestWithParam<AcrossCase> {};

TEST_P(TessvoxBusyAcrossPrograms, DeviceHeldByAnotherProgramIsAllocatedUntilItsHolderEnds) {
    chain::Start();
    const AcrossCase& c = GetParam();
    std::string kind = c.kind, tryIt = "try " + kind, holdIt = "hold " + kind;
    // This process opens first, so it serves the machine's kernel host and its card.
    ASSERT_EQ(c.open(), MMSYSERR_NOERROR);
    EXPECT_EQ(RunHolder(tryIt.c_str()), DWORD(MMSYSERR_NOERROR));

    HANDLE held = CreateEventA(nullptr, FALSE, FALSE, "Zel.Held");
    HANDLE holder = nullptr;
    RunHolder(holdIt.c_str(), &holder);
    ASSERT_EQ(WaitForSingleObject(held, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(c.open(), MMSYSERR_ALLOCATED);
    EXPECT_EQ(RunHolder(tryIt.c_str()), DWORD(MMSYSERR_ALLOCATED));
    EXPECT_TRUE(TerminateProcess(holder, 1));
    WaitForSingleObject(holder, INFINITE);
    CloseHandle(holder);
    EXPECT_EQ(c.open(), MMSYSERR_NOERROR);
    EXPECT_EQ(RunHolder(tryIt.c_str()), DWORD(MMSYSERR_NOERROR));
    CloseHandle(held);
}

INSTANTIATE_TEST_SUITE_P(Kinds, TessvoxBusyAcrossPrograms,
                         testing::Values(AcrossCase{"wave", OpenWaveOut},
                                         AcrossCase{"midi", OpenMidiOut}),
                         [](const testing::TestParamInfo<AcrossCase>& info) {
                             return std::string(info.param.kind);
                         });

// Held here, a device is allocated for another program, and free again once closed.
TEST(TessvoxBusyAcrossProgramsHeldHere, WaveOutHeldHereIsAllocatedForAnotherProgram) {
    chain::Start();
    HWAVEOUT out = nullptr;
    ASSERT_EQ(waveOutOpen(&out, 0, &kStereo16, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    EXPECT_EQ(RunHolder("try wave"), DWORD(MMSYSERR_ALLOCATED));
    EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
    EXPECT_EQ(RunHolder("try wave"), DWORD(MMSYSERR_NOERROR));
}

}  // namespace
