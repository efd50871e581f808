/*
 * Checks the Static control by what a program can observe: the pixels it paints, the messages its
 * parent receives and the values it returns. The fixture gives each test a parent window with a
 * spy on it; tests create controls with Make, then read pixels, often through Ink, or notification
 * codes through Codes. Painting happens while messages are pumped, so pixels are read after a
 * pump. The spy's list accumulates, so tests clear it before a step whose messages must stand
 * alone.
 */
#include <memory>

#include "winhelp.h"

using namespace wintest;

namespace {

class StaticTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The parent's creation and first paint are pumped away before the spy is attached, so the
        // spy's list starts without them.
        parent_ = TopLevel(Class(u"StaticParent"), WS_POPUP | WS_VISIBLE, 0, 0, 300, 200);
        PumpUntilIdle();
        spy_ = std::make_unique<MessageSpy>(parent_);
    }

    // For a child window the menu argument holds the control identifier, which is why the id is
    // cast to HMENU; the parent gets it back in WM_COMMAND and WM_DRAWITEM. The pump at the end
    // lets the first paint finish, so callers can read pixels at once.
    HWND Make(DWORD style, LPCWSTR text, int x, int y, int cx, int cy, int id = 7) {
        HWND h = CreateWindowExW(0, u"Static", text, WS_CHILD | WS_VISIBLE | style, x, y, cx, cy,
                                 parent_, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)),
                                 nullptr, nullptr);
        PumpUntilIdle();
        return h;
    }

    // A control's WM_COMMAND carries its window handle in lParam and the notification code in the
    // high word of wParam. Filtering by handle keeps apart controls that share the parent, and the
    // codes stay in the order the spy lists them.
    std::vector<WORD> Codes(HWND ctl) const {
        std::vector<WORD> codes;
        for (const auto& m : spy_->Messages())
            if (m.msg == WM_COMMAND && reinterpret_cast<HWND>(m.lParam) == ctl)
                codes.push_back(HIWORD(m.wParam));
        return codes;
    }

    HWND parent_ = nullptr;
    std::unique_ptr<MessageSpy> spy_;
};

// The box around the pixels of a w x h area that differ from its background.
template <class Pixel>
RECT Ink(int w, int h, COLORREF ground, Pixel pixel) {
    // The box starts inside out, so the first differing pixel sets all four sides. As in any RECT,
    // right and bottom lie one past the last pixel: a lone pixel at (3, 4) gives 3,4-4,5. If
    // nothing differs, right stays -1, which callers use as the sign that nothing was drawn.
    RECT box{w, h, -1, -1};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (pixel(x, y) != ground) {
                box.left = std::min<LONG>(box.left, x), box.top = std::min<LONG>(box.top, y);
                box.right = std::max<LONG>(box.right, x + 1);
                box.bottom = std::max<LONG>(box.bottom, y + 1);
            }
    return box;
}

}  // namespace

TEST_F(StaticTest, TextIsPlacedAsDrawTextPlacesIt) {
    const int w = 160, h = 40;
    // Pairs a control style with the DrawText flags that must give the same pixels. SS_SIMPLE and
    // SS_CENTERIMAGE mean a single line, while SS_LEFTNOWORDWRAP merely gives up word breaking.
    struct Case {
        DWORD style;
        UINT format;
    } cases[] = {
        {SS_LEFT, DT_LEFT | DT_WORDBREAK | DT_EXPANDTABS},
        {SS_CENTER, DT_CENTER | DT_WORDBREAK | DT_EXPANDTABS},
        {SS_RIGHT, DT_RIGHT | DT_WORDBREAK | DT_EXPANDTABS},
        {SS_LEFTNOWORDWRAP, DT_LEFT | DT_EXPANDTABS},
        {SS_SIMPLE, DT_LEFT | DT_SINGLELINE},
        {SS_CENTER | SS_CENTERIMAGE, DT_CENTER | DT_SINGLELINE | DT_VCENTER},
        {SS_RIGHT | SS_NOPREFIX, DT_RIGHT | DT_WORDBREAK | DT_NOPREFIX},
    };
    // The ampersand makes prefix handling visible: normally it vanishes and underlines the O, but
    // with SS_NOPREFIX it is drawn as a character and widens the text.
    LPCWSTR text = u"&Open file";
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    // The bitmap is made from the screen DC, because a new memory DC holds a monochrome bitmap and
    // a bitmap compatible with it would have no colours.
    HBITMAP bmp = CreateCompatibleBitmap(screen, w, h);
    ReleaseDC(nullptr, screen);
    HGDIOBJ oldBmp = SelectObject(mem, bmp);
    // The control was never given a font and so draws in the system font; the reference has to use
    // the same one. The transparent mode keeps the filled ground behind the letters.
    SelectObject(mem, GetStockObject(SYSTEM_FONT));
    SetBkMode(mem, TRANSPARENT);
    COLORREF ground = GetSysColor(COLOR_3DFACE);  // what the parent's default colours give
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        HWND s = Make(c.style, text, 20, 20, w, h);
        RECT shown = Ink(w, h, ground, [&](int x, int y) { return PixelAt(s, x, y); });
        // The bitmap is reused by all cases, so it is filled afresh here; text left from the case
        // before would enlarge the expected box.
        RECT rc{0, 0, w, h};
        FillRect(mem, &rc, GetSysColorBrush(COLOR_3DFACE));
        DrawTextW(mem, text, -1, &rc, c.format);
        RECT expected = Ink(w, h, ground, [&](int x, int y) { return GetPixel(mem, x, y); });
        // Two empty boxes would compare equal, so this makes sure that the control drew something.
        EXPECT_GE(shown.right, 0);
        EXPECT_TRUE(EqualRect(&shown, &expected))
            << shown.left << "," << shown.top << "-" << shown.right << "," << shown.bottom << " vs "
            << expected.left << "," << expected.top << "-" << expected.right << ","
            << expected.bottom;
        DestroyWindow(s);
    }
    // A bitmap can't be deleted while it is selected into a DC, so the old one goes back first.
    SelectObject(mem, oldBmp);
    DeleteObject(bmp);
    DeleteDC(mem);
}

TEST_F(StaticTest, RectanglesFramesAndEtchedLinesUseTheSystemColours) {
    // System colour indexes start at zero, so -1 can't be mistaken for one.
    const int kGround = -1;  // not drawn by the static: the parent's background shows
    // edge is the colour index expected at the corner pixel (0, 0), inside the one at (20, 15),
    // the middle of the 40 x 30 control. Filled rectangles have the same colour at both; frames
    // and the etched line leave the middle to the parent.
    struct Case {
        DWORD style;
        int edge, inside;
    } cases[] = {
        {SS_BLACKRECT, COLOR_3DDKSHADOW, COLOR_3DDKSHADOW},
        {SS_GRAYRECT, COLOR_3DSHADOW, COLOR_3DSHADOW},
        {SS_WHITERECT, COLOR_3DHILIGHT, COLOR_3DHILIGHT},
        {SS_BLACKFRAME, COLOR_3DDKSHADOW, kGround},
        {SS_GRAYFRAME, COLOR_3DSHADOW, kGround},
        {SS_WHITEFRAME, COLOR_3DHILIGHT, kGround},
        {SS_ETCHEDFRAME, COLOR_3DSHADOW, kGround},
        {SS_ETCHEDHORZ, COLOR_3DSHADOW, kGround},
    };
    // Distinct colours, so that a wrong entry of the table shows.
    INT indexes[] = {COLOR_3DDKSHADOW, COLOR_3DSHADOW, COLOR_3DHILIGHT, COLOR_WINDOW};
    COLORREF colours[] = {RGB(10, 0, 0), RGB(0, 100, 0), RGB(0, 0, 200), RGB(250, 250, 240)};
    ASSERT_TRUE(SetSysColors(4, indexes, colours));
    // The parent was painted with the old colours, and frames let its background show through, so
    // it has to be erased again with the new COLOR_WINDOW.
    RedrawWindow(parent_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    PumpUntilIdle();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        HWND s = Make(c.style, u"", 20, 20, 40, 30);
        EXPECT_EQ(PixelAt(s, 0, 0), GetSysColor(c.edge));
        EXPECT_EQ(PixelAt(s, 20, 15),
                  c.inside == kGround ? GetSysColor(COLOR_WINDOW) : GetSysColor(c.inside));
        DestroyWindow(s);
        // The next control goes to the same place. Erasing the parent at once removes what the
        // last one drew, which could otherwise pass for the next one's pixels.
        RedrawWindow(parent_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    }
    // The etched frame's inner line is the highlight.
    HWND etched = Make(SS_ETCHEDFRAME, u"", 20, 20, 40, 30);
    EXPECT_EQ(PixelAt(etched, 1, 1), GetSysColor(COLOR_3DHILIGHT));
    // A sunken static has a thin sunken edge outside its client area.
    HWND sunken = Make(SS_LEFT | SS_SUNKEN, u"", 80, 20, 40, 30);
    EXPECT_TRUE(GetWindowLongW(sunken, GWL_EXSTYLE) & WS_EX_STATICEDGE);
    RECT client;
    GetClientRect(sunken, &client);
    // The static edge takes one pixel from each side, so a window 40 wide keeps a client width of
    // 38.
    EXPECT_EQ(client.right, 38);
    EXPECT_EQ(PixelAt(sunken, 0, 0, true), GetSysColor(COLOR_3DSHADOW));
}

TEST_F(StaticTest, OnlyNotifyingStaticsTakeTheMouse) {
    HWND plain = Make(SS_LEFT, u"plain", 10, 10, 60, 20, 1);
    HWND notify = Make(SS_LEFT | SS_NOTIFY, u"notify", 10, 40, 60, 20, 2);
    EXPECT_EQ(SendMessageW(plain, WM_GETDLGCODE, 0, 0), DLGC_STATIC);
    // A static without SS_NOTIFY is transparent to hit testing, so the press lands on the parent
    // beneath it and no WM_COMMAND follows.
    Click(plain, 5, 5);
    PumpUntilIdle();
    EXPECT_EQ(spy_->Ids({WM_LBUTTONDOWN, WM_COMMAND}), (std::vector<UINT>{WM_LBUTTONDOWN}));
    EXPECT_TRUE(Codes(plain).empty());
    spy_->Clear();
    // The long wait keeps the earlier click from pairing with the next one. The short wait between
    // the two clicks below lets them pair, so the second is reported as STN_DBLCLK and not as
    // another STN_CLICKED.
    PumpFor(1000);
    Click(notify, 5, 5);
    PumpFor(50);
    Click(notify, 5, 5);
    PumpUntilIdle();
    EXPECT_EQ(spy_->Ids({WM_LBUTTONDOWN}), std::vector<UINT>{});
    EXPECT_EQ(Codes(notify), (std::vector<WORD>{STN_CLICKED, STN_DBLCLK}));
    spy_->Clear();
    // EnableWindow sends its messages before it returns, so the codes can be read without pumping.
    EnableWindow(notify, FALSE);
    EnableWindow(notify, TRUE);
    EnableWindow(plain, FALSE);
    EXPECT_EQ(Codes(notify), (std::vector<WORD>{STN_DISABLE, STN_ENABLE}));
    EXPECT_TRUE(Codes(plain).empty());

    // A label lying over a control lets the click through to the control.
    HWND under = CreateWindowExW(0, u"Button", u"B", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 100, 10,
                                 80, 30, parent_, reinterpret_cast<HMENU>(3), nullptr, nullptr);
    HWND label = Make(SS_LEFT, u"over", 110, 15, 40, 20, 4);
    // Without raising the label, the button could lie on top and take the click directly, and the
    // test would prove nothing. The click at (5, 5) in the label is (115, 20) in the parent, which
    // is also inside the button.
    SetWindowPos(label, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    PumpUntilIdle();
    spy_->Clear();
    PumpFor(1000);
    Click(label, 5, 5);
    PumpUntilIdle();
    EXPECT_EQ(Codes(under), (std::vector<WORD>{BN_CLICKED}));
}

TEST_F(StaticTest, IconAndBitmapStaticsFitTheirImages) {
    // The text names the icon; a null instance means the system's icons.
    HWND icon = Make(SS_ICON, u"#32513", 10, 10, 5, 5);
    // System icons are shared: loading one again gives the same handle, so comparing handles is
    // enough.
    HICON red = LoadIconW(nullptr, MAKEINTRESOURCEW(32513));
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(icon, STM_GETICON, 0, 0)), red);
    RECT rc;
    GetClientRect(icon, &rc);
    EXPECT_EQ(rc.right, GetSystemMetrics(SM_CXICON));
    EXPECT_EQ(rc.bottom, GetSystemMetrics(SM_CYICON));
    EXPECT_EQ(PixelAt(icon, 16, 16), RGB(255, 0, 0));
    HICON yellow = LoadIconW(nullptr, MAKEINTRESOURCEW(32515));
    // Setting an image returns the one it replaces, here the red icon named by the control's text.
    EXPECT_EQ(reinterpret_cast<HICON>(
                  SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(yellow), 0)),
              red);
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(icon, STM_GETIMAGE, IMAGE_ICON, 0)), yellow);
    // The image type has to match the control's style. An icon static has no bitmap to give and
    // ignores one that is set, so the yellow icon must still be there when the pixel is read.
    EXPECT_EQ(SendMessageW(icon, STM_GETIMAGE, IMAGE_BITMAP, 0), 0);
    EXPECT_EQ(SendMessageW(icon, STM_SETIMAGE, IMAGE_BITMAP, 1), 0);
    PumpUntilIdle();
    EXPECT_EQ(PixelAt(icon, 16, 16), RGB(255, 255, 0));

    HDC screen = GetDC(nullptr);
    HBITMAP bmp = CreateCompatibleBitmap(screen, 12, 6);
    HDC mem = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(mem, bmp);
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    RECT all{0, 0, 12, 6};
    FillRect(mem, &all, blue);
    // A bitmap can be selected into one DC at a time, so it must leave this one before a control
    // can draw it.
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(blue);

    // The image is 12 x 6. A plain SS_BITMAP control shrinks from 40 x 30 to that size, so (11, 5)
    // is its last pixel and no pixel is outside. With SS_CENTERIMAGE it stays 40 x 30 and the
    // image covers x 14 to 25 and y 12 to 17, so (20, 15) is in it and (2, 2) is not.
    struct Case {
        DWORD style;
        int cx, cy;      // the control's size after the image is set
        int x, y;        // a pixel inside the image
        int outX, outY;  // a pixel outside it, or -1
    } cases[] = {
        {SS_BITMAP, 12, 6, 11, 5, -1, -1},
        {SS_BITMAP | SS_CENTERIMAGE, 40, 30, 20, 15, 2, 2},
    };
    for (const auto& c : cases) {
        HWND s = Make(c.style, u"", 60, 60, 40, 30);
        // A bitmap static refuses an icon. The next call returns 0 as well, because no earlier
        // image was stored.
        EXPECT_EQ(SendMessageW(s, STM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(red)), 0);
        EXPECT_EQ(SendMessageW(s, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bmp)), 0);
        EXPECT_EQ(reinterpret_cast<HBITMAP>(SendMessageW(s, STM_GETIMAGE, IMAGE_BITMAP, 0)), bmp);
        EXPECT_EQ(SendMessageW(s, STM_GETICON, 0, 0), 0);
        PumpUntilIdle();
        GetClientRect(s, &rc);
        EXPECT_EQ(rc.right, c.cx);
        EXPECT_EQ(rc.bottom, c.cy);
        EXPECT_EQ(PixelAt(s, c.x, c.y), RGB(0, 0, 255));
        if (c.outX >= 0) {
            EXPECT_NE(PixelAt(s, c.outX, c.outY), RGB(0, 0, 255));
        }
        // The same bitmap is given to the next case's control, so it has to outlive this one.
        DestroyWindow(s);
    }
}

TEST_F(StaticTest, SetTextRepaintsAndOwnerDrawnStaticsAskTheParent) {
    HWND s = Make(SS_LEFT, u"", 10, 10, 100, 20);
    COLORREF ground = GetSysColor(COLOR_3DFACE);
    // Reads the pixels anew at each call, so the same check serves before and after the text is
    // set. With no text, Ink leaves right at -1.
    auto inked = [&] {
        RECT r = Ink(100, 20, ground, [&](int x, int y) { return PixelAt(s, x, y); });
        return r.right > 0;
    };
    EXPECT_FALSE(inked());
    SetWindowTextA(s, "Hello");
    PumpUntilIdle();
    EXPECT_TRUE(inked());
    char buffer[16];
    EXPECT_EQ(GetWindowTextA(s, buffer, sizeof buffer), 5);

    // The parent is asked to draw during the pump inside Make, so the spy is cleared before the
    // control is created.
    spy_->Clear();
    HWND owner = Make(SS_OWNERDRAW, u"", 10, 40, 50, 20, 9);
    auto drawn = spy_->Messages();
    auto it = std::find_if(drawn.begin(), drawn.end(),
                           [](const auto& m) { return m.msg == WM_DRAWITEM; });
    ASSERT_NE(it, drawn.end());
    // For a control, wParam of WM_DRAWITEM is its identifier, the 9 passed to Make.
    EXPECT_EQ(it->wParam, 9u);
    EXPECT_EQ(spy_->Ids({WM_CTLCOLORSTATIC}), std::vector<UINT>{});
    (void)owner;
}
