// Mixers through the null driver: lines, controls, values and change notifications.
#include <cstring>

#include "support.h"

using namespace winmmtest;

namespace {

// Queries and changes a null mixer and checks the answers by line, control and device id. Mixer
// functions take either an id or an open handle in the same parameter, so the tests cast ids to
// HMIXEROBJ, and the flags say how to read them. Values live in the device and not in the handle:
// one client sets a value, another reads it, and clients with callbacks are told. SetUp registers
// the drivers before each test.
class Mixer : public testing::Test {
  protected:
    void SetUp() override { RegisterNullDrivers(); }
};

TEST_F(Mixer, LinesAndControlsInBothCharacterSets) {
    MIXERLINEA line{};
    line.cbStruct = sizeof line;
    line.dwComponentType = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
    auto mixer0 = reinterpret_cast<HMIXEROBJ>(uintptr_t{0});
    ASSERT_EQ(mixerGetLineInfoA(mixer0, &line, MIXER_GETLINEINFOF_COMPONENTTYPE), MMSYSERR_NOERROR);
    EXPECT_STREQ(line.szName, "Speakers");
    EXPECT_EQ(line.cControls, 2u);
    MIXERLINEW wline{};
    wline.cbStruct = sizeof wline;
    wline.dwLineID = 1;
    EXPECT_EQ(mixerGetLineInfoW(mixer0, &wline, MIXER_GETLINEINFOF_LINEID), MIXERR_INVALLINE);
    // The line id is still the invalid one, yet the error changes: the structure size is checked
    // before the line.
    wline.cbStruct = sizeof wline - 1;
    EXPECT_EQ(mixerGetLineInfoW(mixer0, &wline, MIXER_GETLINEINFOF_LINEID), MMSYSERR_INVALPARAM);

    MIXERCONTROLA controls[2] = {};
    MIXERLINECONTROLSA lc{};
    lc.cbStruct = sizeof lc;
    lc.dwLineID = line.dwLineID;
    lc.cControls = 2;
    // The element size tells winmm the stride of the caller's array, which differs between the A
    // and W records.
    lc.cbmxctrl = sizeof(MIXERCONTROLA);
    lc.pamxctrl = controls;
    ASSERT_EQ(mixerGetLineControlsA(mixer0, &lc, MIXER_GETLINECONTROLSF_ALL), MMSYSERR_NOERROR);
    EXPECT_STREQ(controls[0].szName, "Volume");
    EXPECT_EQ(controls[0].dwControlType, DWORD(MIXERCONTROL_CONTROLTYPE_VOLUME));
    EXPECT_EQ(controls[1].dwControlType, DWORD(MIXERCONTROL_CONTROLTYPE_MUTE));
    EXPECT_EQ(controls[0].Bounds.dwMaximum, 0xFFFFu);
    // A query for all controls must ask for exactly the line's count, here 2, so 1 is refused. The
    // same count suits the query by type below, which overwrites controls[0] with the mute
    // control.
    lc.cControls = 1;
    EXPECT_EQ(mixerGetLineControlsA(mixer0, &lc, MIXER_GETLINECONTROLSF_ALL), MMSYSERR_INVALPARAM);
    lc.dwControlType = MIXERCONTROL_CONTROLTYPE_MUTE;
    ASSERT_EQ(mixerGetLineControlsA(mixer0, &lc, MIXER_GETLINECONTROLSF_ONEBYTYPE),
              MMSYSERR_NOERROR);
    EXPECT_STREQ(controls[0].szName, "Mute");
    EXPECT_EQ(mixerGetLineControlsA(mixer0, &lc, 7), MMSYSERR_INVALFLAG);
    // The mixer of a wave device's driver.
    UINT id = 99;
    EXPECT_EQ(mixerGetID(mixer0, &id, MIXER_OBJECTF_WAVEOUT), MMSYSERR_NOERROR);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(mixerGetID(reinterpret_cast<HMIXEROBJ>(uintptr_t{1}), &id, MIXER_OBJECTF_WAVEOUT),
              MMSYSERR_NODRIVER);  // mmnull2 has no mixer
    // The same number 1 was a valid wave device above; read as a mixer id it is out of range, as
    // one mixer is registered.
    EXPECT_EQ(mixerGetID(reinterpret_cast<HMIXEROBJ>(uintptr_t{1}), &id, MIXER_OBJECTF_MIXER),
              MMSYSERR_BADDEVICEID);
}

TEST_F(Mixer, SettingAValueNotifiesTheClientsWithCallbacks) {
    Recorder first, second;
    HMIXER a = nullptr, b = nullptr, quiet = nullptr;
    ASSERT_EQ(mixerOpen(&a, 0, first.Callback(), first.Instance(), CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    ASSERT_EQ(mixerOpen(&b, 0, second.Callback(), second.Instance(), CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    ASSERT_EQ(mixerOpen(&quiet, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    // Starts as a non-null handle so that the test can see the failed open clear it.
    HMIXER refused = a;
    EXPECT_EQ(mixerOpen(&refused, 0, 0, 0, CALLBACK_EVENT), MMSYSERR_INVALFLAG);
    EXPECT_EQ(refused, nullptr);
    MIXERCONTROLDETAILS_UNSIGNED value{0x1234};
    MIXERCONTROLDETAILS cd{};
    cd.cbStruct = sizeof cd;
    cd.dwControlID = 0;
    cd.cChannels = 1;
    cd.cbDetails = sizeof value;
    cd.paDetails = &value;
    ASSERT_EQ(mixerSetControlDetails(reinterpret_cast<HMIXEROBJ>(a), &cd, MIXER_OBJECTF_HMIXER),
              MMSYSERR_NOERROR);
    // Cleared so that 0x1234 can only come from the device, read through a different client than
    // the one that set it.
    value.dwValue = 0;
    ASSERT_EQ(
        mixerGetControlDetailsW(reinterpret_cast<HMIXEROBJ>(quiet), &cd, MIXER_OBJECTF_HMIXER),
        MMSYSERR_NOERROR);
    EXPECT_EQ(value.dwValue, 0x1234u);
    ASSERT_EQ(mixerClose(quiet), MMSYSERR_NOERROR);  // flushes the callbacks
    // The client that made the change is notified too, and opening a mixer sends no message of its
    // own, so each recorder holds exactly one call. Its first parameter is the control id, 0.
    for (auto* rec : {&first, &second}) {
        auto calls = rec->Calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].msg, UINT(MM_MIXM_CONTROL_CHANGE));
        EXPECT_EQ(calls[0].p1, 0u);
    }
    // Each client is called with its own handle, not with the handle that made the change.
    EXPECT_EQ(second.Calls()[0].handle, static_cast<void*>(b));
    cd.dwControlID = 2;
    EXPECT_EQ(mixerSetControlDetails(reinterpret_cast<HMIXEROBJ>(a), &cd, MIXER_OBJECTF_HMIXER),
              MIXERR_INVALCONTROL);
    ASSERT_EQ(mixerClose(a), MMSYSERR_NOERROR);
    ASSERT_EQ(mixerClose(b), MMSYSERR_NOERROR);
    // The details still name the invalid control 2, so this result shows that the handle is
    // checked first.
    EXPECT_EQ(mixerSetControlDetails(reinterpret_cast<HMIXEROBJ>(a), &cd, MIXER_OBJECTF_HMIXER),
              MMSYSERR_INVALHANDLE);
}

TEST_F(Mixer, AuxVolume) {
    // The two halves differ, so a lost or swapped channel would show.
    EXPECT_EQ(auxSetVolume(0, 0xABCD1234), MMSYSERR_NOERROR);
    DWORD volume = 0;
    EXPECT_EQ(auxGetVolume(0, &volume), MMSYSERR_NOERROR);
    EXPECT_EQ(volume, 0xABCD1234u);
    EXPECT_EQ(auxGetVolume(1, &volume), MMSYSERR_BADDEVICEID);
    // The driver doesn't handle this message number, and its refusal must reach the caller.
    EXPECT_EQ(auxOutMessage(0, 0x4321, 0, 0), MMSYSERR_NOTSUPPORTED);
}

}  // namespace
