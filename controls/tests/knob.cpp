// "Knob": range and value messages, pointer angles, keys and the shared remembered value,
// bitmap exchange and the drawn indicator.
#include "qctl_fixture.h"

namespace qctltest {
namespace {

class Knob : public QctlTest {
  protected:
    HWND MakeKnob(DWORD style = 0, UINT id = 1033) {
        return Make("knob", style, 10, 10, 27, 28, id);
    }
    static LONG Pos(HWND k) { return LONG(SendMessageA(k, KNB_GETPOS, 0, 0)); }
};

TEST_F(Knob, RangeAndPositionMessages) {
    HWND k = MakeKnob();
    ASSERT_TRUE(k) << "the class name is matched without regard to case";
    EXPECT_EQ(SendMessageA(k, KNB_GETRANGE, 0, 0), MAKELONG(0, 100));
    EXPECT_EQ(Pos(k), 1);
    struct Row {
        UINT msg;
        WPARAM wp;
        LPARAM lp;
        LRESULT result;
        LONG pos;
    } rows[] = {
        {KNB_SETPOS, 0, 150, 1, 100},  // above max: held at max, old value answered
        {KNB_SETPOS, 0, -5, 100, 0},
        {KNB_SETRANGE, 10, 20, MAKELONG(0, 100), 10},  // value re-clamped into the new range
        {KNB_SETRANGE, WPARAM(-1), 0x12345, MAKELONG(10, 20),
         65535},  // min from the low word; min wins over max
        {KNB_GETRANGE, 0, 0, MAKELONG(65535, 0x2345), 65535},
        {KNB_SETRANGE, 5, 5, MAKELONG(65535, 0x2345), 5},  // no span: held at min
    };
    for (const auto& r : rows) {
        EXPECT_EQ(SendMessageA(k, r.msg, r.wp, r.lp), r.result) << r.msg << " " << r.lp;
        EXPECT_EQ(Pos(k), r.pos) << r.msg << " " << r.lp;
    }
    // Dragging a knob without a span keeps it where it is.
    Mouse(k, WM_LBUTTONDOWN, 12, 13);
    Mouse(k, WM_MOUSEMOVE, 20, 3);
    Mouse(k, WM_LBUTTONUP, 20, 3);
    PumpUntilIdle();
    EXPECT_EQ(Pos(k), 5);
    EXPECT_EQ(Notes().size(), 2u) << "button down and up only";
}

TEST_F(Knob, PointerAnglesGiveValues) {
    HWND k = MakeKnob();
    struct Row {
        LONG max;
        int x, y;
        LONG expect;
    } rows[] = {
        {100, 12, 2, 50},                     // straight above the pivot
        {127, 12, 2, 63},   {100, 1, 24, 0},  // lower left: the start of the scale
        {100, 23, 24, 100},                   // lower right: the end
        {100, 12, 25, 7},                     // straight below: dead sector, value unchanged
        {100, 14, 15, 7},                     // within a third of the radius of the pivot
        {100, 20, 13, 7},                     // level with the pivot on its right
        {100, 2, 13, 16},                     // level on its left: a quarter of the way round
    };
    for (const auto& r : rows) {
        SendMessageA(k, KNB_SETRANGE, 0, r.max);
        SendMessageA(k, KNB_SETPOS, 0, 7);
        Mouse(k, WM_LBUTTONDOWN, 12, 13);
        Mouse(k, WM_MOUSEMOVE, r.x, r.y);
        Mouse(k, WM_LBUTTONUP, r.x, r.y);
        PumpUntilIdle();
        EXPECT_EQ(Pos(k), r.expect) << r.x << "," << r.y << " of 0.." << r.max;
    }
}

TEST_F(Knob, MouseNotificationsArePostedInOrder) {
    HWND k = MakeKnob();
    Notes();
    M(k, WM_LBUTTONDOWN, 12, 13);
    // The pointer is held to the face while the knob is turned.
    RECT clip, face = {0, 0, 27, 28};
    MapWindowPoints(k, nullptr, reinterpret_cast<POINT*>(&face), 2);
    GetClipCursor(&clip);
    EXPECT_TRUE(EqualRect(&clip, &face));
    Mouse(k, WM_MOUSEMOVE, 12, 2);
    Mouse(k, WM_MOUSEMOVE, 12, 2);
    Mouse(k, WM_LBUTTONUP, 12, 2);
    std::vector<Note> expect = {{KNBN_BUTTONDOWN, 1033, LPARAM(k), true},
                                {KNBN_CHANGED, 1033, LPARAM(k), true},
                                {KNBN_BUTTONUP, 1033, LPARAM(k), true}};
    EXPECT_EQ(Notes(), expect);
    EXPECT_EQ(GetCapture(), nullptr);
    GetClipCursor(&clip);
    EXPECT_FALSE(EqualRect(&clip, &face)) << "released";

    HWND atEnd = Make("Knob", KNBS_NOTIFYATEND, 60, 10, 27, 28, 1034);
    Notes();
    Click(atEnd, 12, 13);
    EXPECT_EQ(Codes(), (std::vector<UINT>{KNBN_BUTTONDOWN, KNBN_CHANGED, KNBN_BUTTONUP}));
    EXPECT_EQ(Pos(atEnd), 1) << "a click without movement changes nothing";
}

TEST_F(Knob, KeysStepSetAndRestore) {
    HWND k = MakeKnob();
    SetFocus(k);
    SendMessageA(k, KNB_SETPOS, 0, 40);
    Notes();
    struct Row {
        UINT vk;
        bool ctrl;
        LONG pos;
        size_t notes;
    } rows[] = {
        {VK_ADD, false, 41, 2},  // a step posts, then the key posts again
        {VK_NEXT, false, 51, 2},   {VK_DIVIDE, false, 41, 2},
        {VK_ESCAPE, false, 41, 0},  // the remembered value is this knob's value after a key
        {VK_END, false, 100, 1},   {VK_ADD, false, 100, 0},  // held at max
        {VK_SUBTRACT, true, 0, 1},                           // Ctrl with keypad minus: min
        {VK_F1, false, 0, 0},
    };
    for (const auto& r : rows) {
        if (r.ctrl) Key(VK_CONTROL, true);
        Press(r.vk);
        if (r.ctrl) Key(VK_CONTROL, false);
        PumpUntilIdle();
        EXPECT_EQ(Pos(k), r.pos) << r.vk;
        EXPECT_EQ(Notes().size(), r.notes) << r.vk;
    }
}

TEST_F(Knob, FullCircleWrapsAndNotifyAtEndWaitsForTheKeyUp) {
    HWND k = MakeKnob(KNBS_FULLCIRCLE);
    SendMessageA(k, KNB_SETPOS, 0, 100);
    SetFocus(k);
    Notes();
    Press(VK_ADD);
    PumpUntilIdle();
    EXPECT_EQ(Pos(k), 0);
    EXPECT_EQ(Codes(), (std::vector<UINT>{KNBN_WRAPPED, KNBN_CHANGED, KNBN_CHANGED}));

    HWND end = MakeKnob(KNBS_NOTIFYATEND, 1040);
    SetFocus(end);
    Notes();
    Key(VK_HOME, true);
    PumpUntilIdle();
    EXPECT_EQ(Notes().size(), 0u);
    Key(VK_HOME, false);
    EXPECT_EQ(Codes(), (std::vector<UINT>{KNBN_CHANGED}));
    EXPECT_EQ(Pos(end), 0);
}

TEST_F(Knob, SetBmpExchangesHandlesAndChecksItsRecord) {
    HWND k = MakeKnob();
    HDC dc = GetDC(k);
    HBITMAP face = CreateCompatibleBitmap(dc, 30, 30);
    HBITMAP dot = CreateCompatibleBitmap(dc, 3, 3);
    ReleaseDC(k, dc);
    KnbBmpInfo info = {DWORD(UINT_PTR(face)), DWORD(UINT_PTR(dot)), 15, 15, 10};
    static_assert(sizeof(KnbBmpInfo) == 20);
    EXPECT_EQ(SendMessageA(k, KNB_SETBMP, 19, LPARAM(&info)), 0);
    EXPECT_EQ(SendMessageA(k, KNB_SETBMP, 20, 0), 0);
    EXPECT_EQ(SendMessageA(k, KNB_SETBMP, 20, LPARAM(&info)), 1);
    EXPECT_EQ(info.hBmp, 0u);
    EXPECT_EQ(info.hBmpDot, 0u);
    KnbBmpInfo back = {0, 0, 12, 13, 9};
    EXPECT_EQ(SendMessageA(k, KNB_SETBMP, 20, LPARAM(&back)), 1);
    EXPECT_EQ(back.hBmp, DWORD(UINT_PTR(face)));
    EXPECT_EQ(back.hBmpDot, DWORD(UINT_PTR(dot)));
    DestroyWindow(k);
    // The caller's bitmaps stay the caller's.
    EXPECT_EQ(GetObjectType(face), DWORD(OBJ_BITMAP));
    EXPECT_EQ(GetObjectType(dot), DWORD(OBJ_BITMAP));
    DeleteObject(face);
    DeleteObject(dot);
}

TEST_F(Knob, PaintsFaceAndIndicatorInTheSystemColours) {
    HWND line = Make("Knob", 0, 10, 10, 27, 28, 1);
    HWND dot = Make("Knob", KNBS_DOT, 50, 10, 27, 28, 2);
    SendMessageA(line, KNB_SETPOS, 0, 50);
    SendMessageA(dot, KNB_SETPOS, 0, 50);
    PumpUntilIdle();
    // Value 50 points straight up: the line runs from the pivot (12, 13) towards (11.99.., 4),
    // its end truncated to column 11.
    EXPECT_EQ(PixelAt(line, 11, 5), GetSysColor(COLOR_BTNTEXT));
    EXPECT_EQ(PixelAt(line, 12, 12), GetSysColor(COLOR_BTNTEXT));
    EXPECT_EQ(PixelAt(line, 16, 8), GetSysColor(COLOR_BTNFACE));
    // The dot centred at three quarters of the radius, truncated: (11, 6); the 4 by 4 dot
    // spans 9..12 and 4..7, its top-left corner face grey, its inner pixel dark grey.
    EXPECT_EQ(PixelAt(dot, 11, 6), GetSysColor(COLOR_BTNTEXT));
    EXPECT_EQ(PixelAt(dot, 9, 4), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(PixelAt(dot, 10, 5), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(PixelAt(dot, 12, 12), GetSysColor(COLOR_BTNFACE));
    // The face's light edge, recoloured from white to the highlight colour.
    INT idx[] = {COLOR_BTNHIGHLIGHT, COLOR_BTNTEXT};
    COLORREF cols[] = {RGB(255, 255, 0), RGB(0, 0, 255)};
    SetSysColors(2, idx, cols);
    InvalidateRect(line, nullptr, TRUE);
    PumpUntilIdle();
    Snapshot(line, "/tmp/knob.png");
    EXPECT_EQ(PixelAt(line, 5, 5), RGB(255, 255, 0));
    EXPECT_EQ(PixelAt(line, 11, 5), RGB(0, 0, 255));
    WriteIni("QCTL", "NOSYSCOLORS", "1");
    InvalidateRect(line, nullptr, TRUE);
    PumpUntilIdle();
    EXPECT_EQ(PixelAt(line, 5, 5), RGB(255, 255, 255)) << "the bitmap's own white";
    EXPECT_EQ(PixelAt(line, 11, 5), RGB(0, 0, 0));
}

TEST_F(Knob, RecolouringReplacesWhiteBeforeLightGrey) {
    HWND k = MakeKnob();
    INT idx[] = {COLOR_BTNFACE, COLOR_BTNHIGHLIGHT};
    COLORREF cols[] = {RGB(255, 255, 255), RGB(255, 255, 0)};
    SetSysColors(2, idx, cols);
    InvalidateRect(k, nullptr, TRUE);
    PumpUntilIdle();
    EXPECT_EQ(PixelAt(k, 5, 5), RGB(255, 255, 0)) << "the face's white edge: highlight";
    EXPECT_EQ(PixelAt(k, 7, 13), RGB(255, 255, 255))
        << "its light grey: the white face, not the highlight";
}

TEST_F(Knob, SharedBitmapsLiveWithTheKnobs) {
    zel::debug::Clear();
    HWND a = MakeKnob(0, 1);
    HWND b = MakeKnob(0, 2);
    DestroyWindow(a);
    DestroyWindow(b);
    auto lines = zel::debug::CapturedLines();
    auto has = [&](const std::string& prefix) {
        for (const auto& l : lines)
            if (l.rfind(prefix, 0) == 0) return true;
        return false;
    };
    EXPECT_TRUE(has("Loaded hBmpMask ("));
    EXPECT_TRUE(has("Created hBitmapDot ("));
    EXPECT_TRUE(has("cBitmapUsers = 2"));
    EXPECT_TRUE(has("Deleting hBmpKnb ("));
    EXPECT_TRUE(has("cBitmapUsers = 0"));
    EXPECT_TRUE(has("Deleting hBitmapDot ("));
}

}  // namespace
}  // namespace qctltest
