// The format chooser answered as a user does: a tag and attributes picked, the caller's format
// preselected, cancelled, the help button, and a buffer too small for the choice.
#include "support.h"
#include "zel/testing.h"

using namespace acmtest;
using zel::user::testing::SetModalHandler;

namespace {

// Holds what the tests share: fc.pwfx points into buf, so buf must keep its size and storage once
// SetUp has run. A test installs its modal handler before calling acmFormatChooseA, because the
// handler answers the dialog while that call is still running. TearDown removes it so that no
// answer leaks into the next test.
struct Choose : ::testing::Test {
    std::vector<BYTE> buf = std::vector<BYTE>(64);
    ACMFORMATCHOOSEA fc{};
    void SetUp() override {
        RegisterDrivers();
        fc.cbStruct = sizeof fc;
        fc.pwfx = reinterpret_cast<WAVEFORMATEX*>(buf.data());
        fc.cbwfx = static_cast<DWORD>(buf.size());
    }
    void TearDown() override { SetModalHandler(nullptr); }
};

std::u16string Selected(HWND combo) {
    // Zeroed first, so a lookup that copies nothing gives an empty string and the comparison fails
    // plainly.
    WCHAR text[128] = {};
    LRESULT i = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    return text;
}

void Pick(HWND dlg, int id, int index) {
    HWND combo = GetDlgItem(dlg, id);
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    // CB_SETCURSEL sends no notification of its own, so the dialog hears of the choice only
    // through this message.
    SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
}

TEST_F(Choose, PicksATagAndItsAttributes) {
    SetModalHandler([](HWND dlg) {
        WCHAR title[64] = {};
        GetWindowTextW(dlg, title, 64);
        EXPECT_EQ(std::u16string(title), u"Sound Selection");
        HWND tags = GetDlgItem(dlg, IDD_ACMFORMATCHOOSE_CMB_FORMATTAG);
        // Three drivers give four tags, since the G.711 driver brings both A-Law and u-Law.
        EXPECT_EQ(SendMessageW(tags, CB_GETCOUNT, 0, 0), 4);
        EXPECT_EQ(Selected(tags), u"PCM");
        EXPECT_FALSE(GetDlgItem(dlg, IDD_ACMFORMATCHOOSE_BTN_HELP));
        Pick(dlg, IDD_ACMFORMATCHOOSE_CMB_FORMATTAG, 1);  // IMA ADPCM
        // Read after the tag was picked, because the list of formats depends on the tag.
        HWND formats = GetDlgItem(dlg, IDD_ACMFORMATCHOOSE_CMB_FORMAT);
        EXPECT_EQ(SendMessageW(formats, CB_GETCOUNT, 0, 0), 8);
        // Each rate lists mono and then stereo, so index 5 is the third rate in stereo: 22.050
        // kHz.
        Pick(dlg, IDD_ACMFORMATCHOOSE_CMB_FORMAT, 5);
        SendMessageW(dlg, WM_COMMAND, IDOK, 0);
    });
    ASSERT_EQ(acmFormatChooseA(&fc), 0u);
    EXPECT_STREQ(fc.szFormatTag, "IMA ADPCM");
    EXPECT_STREQ(fc.szFormat, "22.050 kHz, 4 Bit, Stereo");
    auto* ima = reinterpret_cast<IMAADPCMWAVEFORMAT*>(buf.data());
    EXPECT_EQ(ima->wfx.wFormatTag, WAVE_FORMAT_IMA_ADPCM);
    EXPECT_EQ(ima->wfx.nSamplesPerSec, 22050u);
    // A stereo block of 1024 bytes has two 4-byte headers; the other 1016 bytes hold 4-bit samples
    // for two channels, and the headers add one sample.
    EXPECT_EQ(ima->wSamplesPerBlock, 1017);  // (1024 - 8) * 8 / 8 + 1
}

TEST_F(Choose, StartsAtTheCallersFormatAndCancels) {
    WAVEFORMATEX law = Pcm(11025, 8, 2);
    law.wFormatTag = WAVE_FORMAT_MULAW;
    memcpy(buf.data(), &law, sizeof law);
    fc.fdwStyle = ACMFORMATCHOOSE_STYLEF_INITTOWFXSTRUCT | ACMFORMATCHOOSE_STYLEF_SHOWHELP;
    // A static can be used by the window procedure without a capture, which a lambda turned into a
    // plain function pointer may not have. It outlives the test, hence the reset.
    static UINT helps;
    helps = 0;
    WNDCLASSW wc{};
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        // Registering the same string again returns the same message number, so this matches what
        // the chooser sends.
        if (m == RegisterWindowMessageW(ACMHELPMSGSTRINGW)) ++helps;
        return DefWindowProcW(h, m, w, l);
    };
    wc.lpszClassName = u"AcmOwner";
    RegisterClassW(&wc);
    fc.hwndOwner = CreateWindowExW(0, u"AcmOwner", u"", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                   nullptr, nullptr, nullptr, nullptr);
    SetModalHandler([](HWND dlg) {
        EXPECT_EQ(Selected(GetDlgItem(dlg, IDD_ACMFORMATCHOOSE_CMB_FORMATTAG)), u"CCITT u-Law");
        EXPECT_EQ(Selected(GetDlgItem(dlg, IDD_ACMFORMATCHOOSE_CMB_FORMAT)),
                  u"11.025 kHz, 8 Bit, Stereo");
        // Help goes first, as cancelling ends the dialog.
        SendMessageW(dlg, WM_COMMAND, IDD_ACMFORMATCHOOSE_BTN_HELP, 0);
        SendMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(acmFormatChooseA(&fc), static_cast<MMRESULT>(ACMERR_CANCELED));
    EXPECT_EQ(helps, 1u);
    EXPECT_EQ(memcmp(buf.data(), &law, sizeof law), 0);  // untouched
    DestroyWindow(fc.hwndOwner);
}

TEST_F(Choose, FailsWithoutRoomOrDrivers) {
    fc.cbwfx = 18;  // a PCM or G.711 record fits, an IMA one does not
    SetModalHandler([](HWND dlg) {
        Pick(dlg, IDD_ACMFORMATCHOOSE_CMB_FORMATTAG, 1);
        SendMessageW(dlg, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(acmFormatChooseA(&fc), static_cast<MMRESULT>(ACMERR_NOTPOSSIBLE));
    SetModalHandler(nullptr);
    // SetUp registers all three again for the next test.
    for (auto alias : {u"msacm.imaadpcm", u"msacm.msg711", u"msacm.pcmconv"})
        ASSERT_TRUE(SetDriver(alias, nullptr));
    // With room restored, the missing drivers are the only reason left to fail.
    fc.cbwfx = static_cast<DWORD>(buf.size());
    EXPECT_EQ(acmFormatChooseA(&fc), static_cast<MMRESULT>(ACMERR_NOTPOSSIBLE));
    // The drivers are still missing here, so this code shows that the structure size is checked
    // before them.
    fc.cbStruct = 8;
    EXPECT_EQ(acmFormatChooseA(&fc), static_cast<MMRESULT>(MMSYSERR_INVALPARAM));
}

}  // namespace
