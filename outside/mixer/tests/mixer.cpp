// The mixer program on the null driver's mixer (one line with a volume fader 0..65535 and a
// mute switch): its sliders and boxes set the controls, and changes made by another client
// move them; without a mixer device it says so.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>
#include <mmsystem.h>

#include <string>

#include "mixer.h"
#include "mmnull.h"
#include "zel/testing_gtest.h"

namespace {

using zel::user::testing::PumpUntilIdle;

DWORD ControlValue(HMIXER mixer, DWORD id) {
    MIXERCONTROLDETAILS_UNSIGNED value{};
    MIXERCONTROLDETAILS details{};
    details.cbStruct = sizeof details;
    details.dwControlID = id;
    details.cChannels = 1;
    details.cbDetails = sizeof value;
    details.paDetails = &value;
    EXPECT_EQ(mixerGetControlDetailsA(reinterpret_cast<HMIXEROBJ>(mixer), &details,
                                      MIXER_OBJECTF_HMIXER | MIXER_GETCONTROLDETAILSF_VALUE),
              MMSYSERR_NOERROR);
    return value.dwValue;
}

TEST(Mixolvan, SlidersAndMuteBoxesSetTheLinesControlsAndFollowOtherClients) {
    zel::user::testing::FailOnUnexpectedModals();
    ASSERT_TRUE(NullDrvRegister(u"mixer", u"mmnull.dll"));
    HWND window = CreateMixerWindow(GetModuleHandleA(nullptr), 0);
    ASSERT_NE(window, nullptr);
    char title[128] = {};
    GetWindowTextA(window, title, sizeof title);
    EXPECT_EQ(std::string(title), "Mixer - Null Mixer 0");
    HWND slider = GetDlgItem(window, MIXOLVAN_SLIDER(0));
    HWND mute = GetDlgItem(window, MIXOLVAN_MUTE(0));
    ASSERT_NE(slider, nullptr);
    ASSERT_NE(mute, nullptr);

    HMIXER other = nullptr;
    ASSERT_EQ(mixerOpen(&other, 0, 0, 0, MIXER_OBJECTF_MIXER), MMSYSERR_NOERROR);
    // Half way along the slider is half the fader's range.
    SendMessageA(slider, TBM_SETPOS, TRUE, 50);
    SendMessageA(window, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, 50),
                 reinterpret_cast<LPARAM>(slider));
    EXPECT_EQ(ControlValue(other, 0), 32767u);
    SendMessageA(mute, BM_CLICK, 0, 0);
    PumpUntilIdle();
    EXPECT_EQ(ControlValue(other, 1), 1u);

    // Another client turns the volume full up and the mute off: the window follows.
    MIXERCONTROLDETAILS_UNSIGNED value{65535};
    MIXERCONTROLDETAILS details{};
    details.cbStruct = sizeof details;
    details.cChannels = 1;
    details.cbDetails = sizeof value;
    details.paDetails = &value;
    ASSERT_EQ(mixerSetControlDetails(reinterpret_cast<HMIXEROBJ>(other), &details,
                                     MIXER_OBJECTF_HMIXER | MIXER_SETCONTROLDETAILSF_VALUE),
              MMSYSERR_NOERROR);
    details.dwControlID = 1;
    value.dwValue = 0;
    mixerSetControlDetails(reinterpret_cast<HMIXEROBJ>(other), &details,
                           MIXER_OBJECTF_HMIXER | MIXER_SETCONTROLDETAILSF_VALUE);
    PumpUntilIdle();
    EXPECT_EQ(SendMessageA(slider, TBM_GETPOS, 0, 0), 100);
    EXPECT_EQ(SendMessageA(mute, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    mixerClose(other);
    DestroyWindow(window);
    PumpUntilIdle();
}

TEST(Mixolvan, WithoutAMixerDeviceItSaysSoAndEnds) {
    std::string text;
    zel::user::testing::SetModalHandler([&](HWND box) {
        char buffer[256] = {};
        HWND label = GetDlgItem(box, 0xFFFF);
        GetWindowTextA(label ? label : box, buffer, sizeof buffer);
        text = buffer;
        SendMessageA(box, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(RunMixer(GetModuleHandleA(nullptr), SW_SHOWNORMAL), 1);
    EXPECT_EQ(text, "No mixer device is installed.");
    zel::user::testing::SetModalHandler(nullptr);
}

}  // namespace
