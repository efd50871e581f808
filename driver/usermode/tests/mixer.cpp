// The mixer device through WinMM on the whole chain: the configuration block's lines, controls
// and texts, values set on the card, and notifications to another client.
#include <cstring>

#include "chain.h"
#include "zelhw.h"

namespace {

using chain::Recorder;

uint16_t OutLevelLeft() {
    return chain::Dsp().Word(SMA_BANK0_DSP + SMA_OUT_LEVEL_LEFT / 2);
}

// Walks from the device to its lines, from a line to a control, and from a control to its item
// texts, as a mixer client would.
TEST(TessvoxMixer, CapabilitiesLinesAndControlsComeFromTheConfigurationBlock) {
    chain::Start();
    ASSERT_EQ(mixerGetNumDevs(), 1u);
    MIXERCAPSW caps{};
    ASSERT_EQ(mixerGetDevCapsW(0, &caps, sizeof caps), MMSYSERR_NOERROR);
    EXPECT_EQ(std::u16string(caps.szPname), u"QVS Velt Series Mixer 1");
    EXPECT_EQ(caps.wMid, 21);
    EXPECT_EQ(caps.wPid, 36);
    EXPECT_EQ(caps.cDestinations, 2u);

    HMIXER mixer = nullptr;
    ASSERT_EQ(mixerOpen(&mixer, 0, 0, 0, 0), MMSYSERR_NOERROR);
    // WinMM takes handles and device ids through the same parameter type. The cast alone does not
    // tell them apart, so the calls below also pass MIXER_OBJECTF_HMIXER.
    HMIXEROBJ obj = reinterpret_cast<HMIXEROBJ>(mixer);
    MIXERLINEW line{};
    // WinMM checks the structure size, so it has to be filled in before each first use.
    line.cbStruct = sizeof line;
    line.dwDestination = 0;
    ASSERT_EQ(mixerGetLineInfoW(obj, &line, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_DESTINATION),
              MMSYSERR_NOERROR);
    EXPECT_EQ(std::u16string(line.szShortName), u"Master");
    EXPECT_EQ(std::u16string(line.szName), u"Master Output Volume");
    EXPECT_EQ(line.cControls, 2u);

    // The wave output line by its target, then its volume control by type.
    MIXERLINEW target{};
    target.cbStruct = sizeof target;
    // This search has to agree in type, maker, product, version and name with the wave-out device,
    // whose product number is 30 while the mixer's own is 36.
    target.Target.dwType = MIXERLINE_TARGETTYPE_WAVEOUT;
    target.Target.wMid = 21;
    target.Target.wPid = 30;
    target.Target.vDriverVersion = 0x100;
    // The name is in lower case while the wave device reports capitals, so the match must ignore
    // case. The 54 bytes are 26 characters and the terminating zero, at two bytes each.
    std::memcpy(target.Target.szPname, u"qvs velt series wave out 1", 54);
    ASSERT_EQ(mixerGetLineInfoW(obj, &target, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_TARGETTYPE),
              MMSYSERR_NOERROR);
    // The line found here is the one whose controls are asked for next.
    EXPECT_EQ(target.dwLineID, 3u);
    EXPECT_EQ(std::u16string(target.szName), u"Wave Output");

    MIXERCONTROLW control{};
    MIXERLINECONTROLSW lc{};
    lc.cbStruct = sizeof lc;
    lc.dwLineID = 3;
    lc.dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
    lc.cControls = 1;
    // This is the size of one control record, not of the whole array; here the two are equal
    // because a single control is requested.
    lc.cbmxctrl = sizeof control;
    lc.pamxctrl = &control;
    ASSERT_EQ(
        mixerGetLineControlsW(obj, &lc, MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ONEBYTYPE),
        MMSYSERR_NOERROR);
    // The setting test below relies on this number being the wave output volume.
    EXPECT_EQ(control.dwControlID, 6u);
    EXPECT_EQ(std::u16string(control.szShortName), u"Wave Output Vol");
    EXPECT_EQ(control.Bounds.dwMaximum, 65535u);

    // The record source selector's items.
    MIXERCONTROLDETAILS_LISTTEXTW texts[3] = {};
    MIXERCONTROLDETAILS details{};
    details.cbStruct = sizeof details;
    details.dwControlID = 2;
    details.cChannels = 1;
    details.cMultipleItems = 3;
    // The size is that of one text entry; the library works out the array from the channel count
    // and the item count, here 1 * 3 entries.
    details.cbDetails = sizeof texts[0];
    details.paDetails = texts;
    ASSERT_EQ(mixerGetControlDetailsW(obj, &details,
                                      MIXER_OBJECTF_HMIXER | MIXER_GETCONTROLDETAILSF_LISTTEXT),
              MMSYSERR_NOERROR);
    EXPECT_EQ(std::u16string(texts[0].szName), u"CD/Line Input");
    EXPECT_EQ(std::u16string(texts[1].szName), u"Mic Input");
    EXPECT_EQ(std::u16string(texts[2].szName), u"Digital Synth");
    mixerClose(mixer);
}

// Checks that numbers beyond the card's configuration and requests of the wrong shape get their
// own error codes, rather than one general failure.
TEST(TessvoxMixer, QueriesOutsideTheConfigurationFail) {
    chain::Start();
    // Here the object is device id 0, not a handle, so the calls in this test leave out
    // MIXER_OBJECTF_HMIXER and nothing needs closing.
    HMIXEROBJ obj = reinterpret_cast<HMIXEROBJ>(static_cast<UINT_PTR>(0));
    MIXERLINEW line{};
    line.cbStruct = sizeof line;
    // Ids start at 0, so with ten lines the last valid one is 9 and this is the first beyond the
    // end.
    line.dwLineID = 10;  // the number of lines of this card's mixer
    EXPECT_EQ(mixerGetLineInfoW(obj, &line, MIXER_GETLINEINFOF_LINEID), MIXERR_INVALLINE);

    MIXERCONTROLW controls[4] = {};
    MIXERLINECONTROLSW lc{};
    lc.cbStruct = sizeof lc;
    lc.dwLineID = 0;
    // A request for all controls must give the line's exact count. The array has room for four, so
    // the refusal comes from the count and not from lack of space.
    lc.cControls = 3;
    lc.cbmxctrl = sizeof controls[0];
    lc.pamxctrl = controls;
    EXPECT_EQ(mixerGetLineControlsW(obj, &lc, MIXER_GETLINECONTROLSF_ALL), MMSYSERR_INVALPARAM);
    // The id shares its storage with the control type in this structure, so it is set only now,
    // for the lookup by id.
    lc.dwControlID = 1000;
    EXPECT_EQ(mixerGetLineControlsW(obj, &lc, MIXER_GETLINECONTROLSF_ONEBYID), MIXERR_INVALCONTROL);

    MIXERCONTROLDETAILS_LISTTEXTW text{};
    MIXERCONTROLDETAILS details{};
    details.cbStruct = sizeof details;
    details.dwControlID = 6;  // a volume: no list texts
    details.cChannels = 1;
    details.cbDetails = sizeof text;
    details.paDetails = &text;
    EXPECT_EQ(mixerGetControlDetailsW(obj, &details, MIXER_GETCONTROLDETAILSF_LISTTEXT),
              MMSYSERR_INVALPARAM);
    // The same control is now asked for its value with three channels, which is refused with a
    // different code from the text request above.
    details.cChannels = 3;
    EXPECT_EQ(mixerGetControlDetailsW(obj, &details, MIXER_GETCONTROLDETAILSF_VALUE),
              MIXERR_INVALVALUE);
}

// Uses two clients of one mixer: one changes a control, the other only listens. It covers the
// card, the notification, the value read back, and notifications after the listener has been
// replaced.
TEST(TessvoxMixer, SettingAControlChangesTheCardAndNotifiesTheOtherClient) {
    chain::Start();
    Recorder watcher;
    HMIXER watching = nullptr, setting = nullptr;
    ASSERT_EQ(mixerOpen(&watching, 0, watcher.Callback(), watcher.Instance(), CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    // The setting client has no callback, so a recorded message can only have come through the
    // watcher's own registration.
    ASSERT_EQ(mixerOpen(&setting, 0, 0, 0, 0), MMSYSERR_NOERROR);
    // Taken before the change, because the test compares levels instead of expecting a fixed
    // register value. It needs a starting left volume other than 0xFFFF.
    uint16_t before = OutLevelLeft();

    // Left at full scale and right at about half, so that swapped or merged channels show up when
    // the values are read back.
    MIXERCONTROLDETAILS_UNSIGNED values[2] = {{0xFFFF}, {0x8000}};
    MIXERCONTROLDETAILS details{};
    details.cbStruct = sizeof details;
    details.dwControlID = 6;  // wave output volume
    details.cChannels = 2;
    details.cbDetails = sizeof values[0];
    details.paDetails = values;
    ASSERT_EQ(mixerSetControlDetails(reinterpret_cast<HMIXEROBJ>(setting), &details,
                                     MIXER_OBJECTF_HMIXER | MIXER_SETCONTROLDETAILSF_VALUE),
              MMSYSERR_NOERROR);
    EXPECT_NE(OutLevelLeft(), before);
    // The notification arrives from another thread, so the test has to wait for it and cannot look
    // straight after the set call.
    ASSERT_TRUE(chain::WaitUntil([&] { return !watcher.Params(MM_MIXM_CONTROL_CHANGE).empty(); }));
    EXPECT_EQ(watcher.Params(MM_MIXM_CONTROL_CHANGE)[0], 6u);

    // A separate zeroed array makes sure the values compared below were written by the driver and
    // are not left over from the request.
    MIXERCONTROLDETAILS_UNSIGNED read[2] = {};
    details.paDetails = read;
    ASSERT_EQ(mixerGetControlDetailsW(reinterpret_cast<HMIXEROBJ>(setting), &details,
                                      MIXER_OBJECTF_HMIXER | MIXER_GETCONTROLDETAILSF_VALUE),
              MMSYSERR_NOERROR);
    EXPECT_EQ(read[0].dwValue, 0xFFFFu);
    EXPECT_EQ(read[1].dwValue, 0x8000u);

    // The watcher's close stops the notification thread; a new watcher starts it again.
    EXPECT_EQ(mixerClose(watching), MMSYSERR_NOERROR);
    Recorder second;
    ASSERT_EQ(mixerOpen(&watching, 0, second.Callback(), second.Instance(), CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    // Only the left value changes, from 0xFFFF to 0x1000, so there is a real change to report to
    // the new watcher.
    values[0].dwValue = 0x1000;
    details.paDetails = values;
    ASSERT_EQ(mixerSetControlDetails(reinterpret_cast<HMIXEROBJ>(setting), &details,
                                     MIXER_OBJECTF_HMIXER | MIXER_SETCONTROLDETAILSF_VALUE),
              MMSYSERR_NOERROR);
    ASSERT_TRUE(chain::WaitUntil([&] { return !second.Params(MM_MIXM_CONTROL_CHANGE).empty(); }));
    // The closed watcher still holds its single message from the first change, so the second one
    // did not reach it.
    EXPECT_EQ(watcher.Params(MM_MIXM_CONTROL_CHANGE).size(), 1u);
    EXPECT_EQ(mixerClose(watching), MMSYSERR_NOERROR);
    EXPECT_EQ(mixerClose(setting), MMSYSERR_NOERROR);
}

}  // namespace
