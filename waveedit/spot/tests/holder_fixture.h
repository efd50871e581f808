// A spot holder in a window for the tests: a control bar whose spots a test builds, which
// records every notification, on a background bitmap of the test program's resources.
#pragma once
#include <afxwin.h>

#include <functional>
#include <utility>
#include <vector>

#include "holder.h"
#include "skin_fixture.h"
#include "zel/testing.h"
#include "zel/testing_gtest.h"

namespace skintest {

using namespace zel::user::testing;

// Resource ids of the test skin.
enum : WORD {
    kBackground = 300,   // 120x40 green
    kRound = 20,         // 20x20 red with transparent 4x4 corners
    kRoundPressed = 21,  // the same in blue
    kLatched = 22,       // white
    kDisabled = 23,      // black
    kLedOff = 30,        // 4x6 black
    kLedOn = 31,         // 4x6 red
};

inline int Round(int x, int y, int color) {
    return (x < 4 || x > 15) && (y < 4 || y > 15) ? 3 : color;
}

inline void RegisterTestSkin() {
    auto bmz = [](int w, int h, std::function<int(int, int)> f) {
        return MakeBmz(MakeBmpFile(MakeDib(w, h, 8, f)));
    };
    RegisterProgramResources({
        {true, kBackground, bmz(120, 40, [](int, int) { return 2; })},
        {true, kRound, bmz(20, 20, [](int x, int y) { return Round(x, y, 1); })},
        {true, kRoundPressed, bmz(20, 20, [](int x, int y) { return Round(x, y, 4); })},
        {true, kLatched, bmz(20, 20, [](int x, int y) { return Round(x, y, 5); })},
        {true, kDisabled, bmz(20, 20, [](int x, int y) { return Round(x, y, 0); })},
        {true, kLedOff, bmz(4, 6, [](int, int) { return 0; })},
        {true, kLedOn, bmz(4, 6, [](int, int) { return 1; })},
    });
}

class TestBar : public CControlBarSpotHolder {
  public:
    std::function<void(TestBar&)> build;
    UINT background = kBackground;
    std::vector<std::pair<WORD, UINT>> notes;
    std::vector<UINT> unhandledKeys;

    BOOL CreateSpots() override {
        if (build) build(*this);
        return TRUE;
    }
    UINT GetBackgroundImageId() override { return background; }
    void OnSpotNotify(CSpot* spot, UINT code, UINT, LPARAM) override {
        notes.push_back({spot->m_id, code});
    }
    void OnUnhandledKey(UINT key, BOOL down, UINT, UINT) override {
        if (down) unhandledKeys.push_back(key);
    }
    // The codes sent since the last call, leaving out focus changes.
    std::vector<std::pair<WORD, UINT>> Taken() {
        PumpUntilIdle();
        std::vector<std::pair<WORD, UINT>> out;
        for (auto n : notes)
            if (n.second != SPN_SETFOCUS && n.second != SPN_KILLFOCUS) out.push_back(n);
        notes.clear();
        return out;
    }
};

class HolderTest : public testing::Test {
  protected:
    void SetUp() override {
        FailOnUnexpectedModals();
        RegisterTestSkin();
        ASSERT_TRUE(parent_.CreateEx(0, AfxRegisterWndClass(0), "host",
                                     WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                                     nullptr));
        PumpUntilIdle();
    }
    void TearDown() override {
        if (bar_.m_hWnd) bar_.DestroyWindow();
        if (parent_.m_hWnd) parent_.DestroyWindow();
        PumpUntilIdle();
    }
    bool Create(std::function<void(TestBar&)> build) {
        bar_.build = std::move(build);
        bool ok = bar_.CreateBar(&parent_, WS_CHILD | WS_VISIBLE, 0xE800, CRect(0, 0, 10, 10));
        PumpUntilIdle();
        return ok;
    }
    // The colour the bar shows at a point once pending messages and painting are done.
    COLORREF Shown(int x, int y) {
        PumpUntilIdle();
        bar_.UpdateWindow();
        return PixelAt(bar_.m_hWnd, x, y);
    }
    void M(UINT msg, int x, int y) {
        Mouse(bar_.m_hWnd, msg, x, y);
        PumpUntilIdle();
    }

    CWnd parent_;
    TestBar bar_;
};

// A shaped push button of the test skin.
inline CVBtn* RoundButton(WORD id, int x, int y, DWORD flags = 0) {
    auto* b = new CVBtn(id, x, y, 0, 0, flags);
    b->SetImages(kRound, kRoundPressed);
    return b;
}

}  // namespace skintest
