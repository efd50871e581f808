// The piano keyboard in a host window: its geometry from the dialog base units, the notes it
// sends for presses and drags, and its exclusive-or mark.
#include <gtest/gtest.h>
#include <windows.h>

#include <math.h>

#include <vector>

#include "mmnull.h"
#include "piano.h"
#include "zel/testing.h"

namespace {

using zel::user::testing::PixelAt;

class ZeleditPiano : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(NullDrvRegister(u"midi", u"mmnull.dll"));
        ASSERT_EQ(midiOutOpen(&midi, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
        host = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 420, 120, nullptr,
                               nullptr, nullptr, nullptr);
        ASSERT_TRUE(host);
    }
    void TearDown() override {
        DestroyWindow(host);
        midiOutClose(midi);
    }
    void Paint(VPianoKeyboard& piano) {
        HDC dc = GetDC(host);
        // Six whole octaves of 10-pixel white keys: the last key laid out is a white one, so the
        // keys' area reaches the bottom.
        piano.Paint(dc, 0, 0, 420, 100);
        ReleaseDC(host, dc);
    }
    // The MIDI bytes sent since the last call.
    std::vector<BYTE> Sent() {
        auto take = reinterpret_cast<NULLDRV_TAKEOUTPUT>(
            GetProcAddress(GetModuleHandleA("mmnull.dll"), "NullDrvTakeOutput"));
        std::vector<BYTE> bytes(256);
        bytes.resize(take(NULLDRV_MIDIOUT, 0, bytes.data(), static_cast<DWORD>(bytes.size())));
        return bytes;
    }

    HMIDIOUT midi = nullptr;
    HWND host = nullptr;
};

TEST_F(ZeleditPiano, GeometryFollowsTheDialogBaseUnits) {
    // With the 8 x 16 base units of the system font the key-range control's keyboard has white
    // keys of 10, black keys of 6 at 7 and 30 high, labels at 3 and 10.
    LONG units = GetDialogBaseUnits();
    double bx = LOWORD(units), by = HIWORD(units);
    auto round = [](double x) { return static_cast<int>(floor(x + 0.5)); };
    VPianoKeyboard piano(3, 1, 100, 0, nullptr, 45, 10, 1);
    EXPECT_EQ(piano.m_whiteWidth, round(10 * bx / 8));
    EXPECT_EQ(piano.m_octaveWidth, 7 * piano.m_whiteWidth);
    EXPECT_EQ(piano.m_blackWidth, round(6 * bx / 8));
    EXPECT_EQ(piano.m_blackOffset, piano.m_whiteWidth - piano.m_blackWidth / 2);
    EXPECT_EQ(piano.m_blackHeight, round(30 * by / 16));
    EXPECT_EQ(piano.m_labelX, round(3 * bx / 8));
    EXPECT_EQ(piano.m_labelY, round(16 * by / 16) - round(6 * by / 16));
    Paint(piano);
    EXPECT_EQ(piano.m_visibleOctaves, (420 + piano.m_octaveWidth - 1) / piano.m_octaveWidth);
    // The top octave: only keys 120 to 127 are laid out, whatever the width.
    piano.SetFirstOctave(10);
    Paint(piano);
    EXPECT_EQ(piano.m_lastKey, 7);
}

TEST_F(ZeleditPiano, PressesAndDragsPlayTheKeyUnderTheMouse) {
    VPianoKeyboard piano(3, 1, 100, 2, midi, 45, 10, 1);
    Paint(piano);
    Sent();
    // The black key C#3 (37) over the white keys; the lower part of C (36).
    EXPECT_TRUE(piano.Mouse(host, 10, 5, WM_LBUTTONDOWN));
    EXPECT_EQ(Sent(), (std::vector<BYTE>{0x92, 37, 100}));
    EXPECT_TRUE(piano.Mouse(host, 10, 5, WM_LBUTTONUP));
    EXPECT_EQ(Sent(), (std::vector<BYTE>{0x82, 37, 0}));
    EXPECT_TRUE(piano.Mouse(host, 5, 80, WM_LBUTTONDOWN));
    EXPECT_EQ(Sent(), (std::vector<BYTE>{0x92, 36, 100}));
    // Dragging on to D, then within D.
    EXPECT_TRUE(piano.Mouse(host, 15, 80, WM_MOUSEMOVE));
    EXPECT_EQ(Sent(), (std::vector<BYTE>{0x82, 36, 0, 0x92, 38, 100}));
    EXPECT_TRUE(piano.Mouse(host, 17, 70, WM_MOUSEMOVE));
    EXPECT_TRUE(Sent().empty());
    // Out of the keys the note keeps sounding until the button comes up.
    EXPECT_FALSE(piano.Mouse(host, 15, 110, WM_MOUSEMOVE));
    EXPECT_TRUE(Sent().empty());
    EXPECT_FALSE(piano.Mouse(host, 15, 110, WM_LBUTTONUP));
    EXPECT_EQ(Sent(), (std::vector<BYTE>{0x82, 38, 0}));
}

TEST_F(ZeleditPiano, TheMarkIsUndoneByItsRelease) {
    VPianoKeyboard piano(3, 1, 100, 0, midi, 45, 10, 1);
    Paint(piano);
    COLORREF whiteKey = PixelAt(host, 25, 80), blackKey = PixelAt(host, 20, 10);
    piano.Mouse(host, 25, 80, WM_LBUTTONDOWN);  // E
    EXPECT_NE(PixelAt(host, 25, 80), whiteKey);
    piano.Mouse(host, 20, 10, WM_MOUSEMOVE);  // on to D#
    EXPECT_EQ(PixelAt(host, 25, 80), whiteKey);
    EXPECT_NE(PixelAt(host, 20, 10), blackKey);
    piano.Mouse(host, 20, 10, WM_LBUTTONUP);
    EXPECT_EQ(PixelAt(host, 20, 10), blackKey);
}

}  // namespace
