#include "winhelp.h"

using namespace wintest;

namespace {

RECT g_lastPaint;
BOOL g_lastErase;

LRESULT CALLBACK Painter(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_PAINT) {
        PAINTSTRUCT ps;
        BeginPaint(h, &ps);
        g_lastPaint = ps.rcPaint;
        g_lastErase = ps.fErase;
        EndPaint(h, &ps);
        return 0;
    }
    return DefWindowProcW(h, m, w, l);
}

}  // namespace

TEST(Paint, ShowingAWindowPaintsFrameBackgroundAndClientInOrder) {
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    auto spy = MessageSpy::SpyOnCreate();
    HWND hwnd = TopLevel(Class(u"Painted", 0, Painter, red), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                         120, 90);
    // Showing paints the frame and background at once; the client comes through the queue.
    std::vector<UINT> shown = spy->Ids({WM_NCPAINT, WM_ERASEBKGND, WM_PAINT, WM_WINDOWPOSCHANGED});
    EXPECT_EQ(std::vector<UINT>(shown.end() - 3, shown.end()),
              (std::vector<UINT>{WM_NCPAINT, WM_ERASEBKGND, WM_WINDOWPOSCHANGED}));
    spy->Clear();
    PumpUntilIdle();
    EXPECT_EQ(spy->Ids({WM_NCPAINT, WM_ERASEBKGND, WM_PAINT}), (std::vector<UINT>{WM_PAINT}));
    RECT client;
    GetClientRect(hwnd, &client);
    EXPECT_TRUE(EqualRect(&g_lastPaint, &client));
    EXPECT_FALSE(g_lastErase);
    EXPECT_EQ(PixelAt(hwnd, 5, 5), RGB(255, 0, 0));  // the class brush
    // The classic frame: active caption colour below the border, 3D face on the edge.
    EXPECT_EQ(PixelAt(hwnd, 30, 8, true), GetSysColor(COLOR_ACTIVECAPTION));
    EXPECT_EQ(PixelAt(hwnd, 0, 40, true), GetSysColor(COLOR_3DLIGHT));
    // Nothing more to paint.
    spy->Clear();
    PumpUntilIdle();
    EXPECT_TRUE(spy->Ids().empty());
}

TEST(Paint, UpdateRegionsGrowShrinkAndAreClearedByPainting) {
    HWND hwnd = TopLevel(Class(u"Region", 0, Painter), WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
    PumpUntilIdle();
    RECT rc;
    EXPECT_FALSE(GetUpdateRect(hwnd, &rc, FALSE));
    RECT a{10, 10, 20, 20}, b{30, 5, 40, 15};
    InvalidateRect(hwnd, &a, FALSE);
    InvalidateRect(hwnd, &b, FALSE);
    ASSERT_TRUE(GetUpdateRect(hwnd, &rc, FALSE));
    EXPECT_EQ(rc.left, 10);
    EXPECT_EQ(rc.top, 5);
    EXPECT_EQ(rc.right, 40);
    EXPECT_EQ(rc.bottom, 20);
    ValidateRect(hwnd, &b);
    GetUpdateRect(hwnd, &rc, FALSE);
    EXPECT_TRUE(EqualRect(&rc, &a));
    MessageSpy spy(hwnd);
    UpdateWindow(hwnd);  // paints at once, without the queue
    EXPECT_EQ(spy.Ids(), (std::vector<UINT>{WM_PAINT}));
    EXPECT_FALSE(spy.Messages()[0].posted);
    EXPECT_TRUE(EqualRect(&g_lastPaint, &a));
    EXPECT_FALSE(GetUpdateRect(hwnd, &rc, FALSE));
    // A region outside the client area is clipped away.
    RECT outside{200, 200, 300, 300};
    InvalidateRect(hwnd, &outside, TRUE);
    EXPECT_FALSE(GetUpdateRect(hwnd, nullptr, FALSE));
}

TEST(Paint, ResizingRepaintsAllOrOnlyWhatIsNewByClassStyle) {
    struct Case {
        UINT style;
        RECT expected;
    } cases[] = {
        {0, {0, 0, 150, 100}},  // bounding box of the two new strips
        {CS_HREDRAW | CS_VREDRAW, {0, 0, 150, 100}},
    };
    int n = 0;
    for (auto& c : cases) {
        WCHAR name[] = u"Resize0";
        name[6] = static_cast<WCHAR>(u'0' + n++);
        HWND hwnd = TopLevel(Class(name, c.style, Painter), WS_POPUP | WS_VISIBLE, 0, 0, 100, 80);
        PumpUntilIdle();
        MoveWindow(hwnd, 0, 0, 150, 100, TRUE);
        HRGN rgn = CreateRectRgn(0, 0, 0, 0);
        GetUpdateRgn(hwnd, rgn, FALSE);
        // Without the redraw styles the old area stays valid.
        EXPECT_EQ(PtInRegion(rgn, 10, 10), c.style != 0) << c.style;
        EXPECT_TRUE(PtInRegion(rgn, 120, 10));
        EXPECT_TRUE(PtInRegion(rgn, 10, 90));
        DeleteObject(rgn);
        PumpUntilIdle();
        EXPECT_TRUE(EqualRect(&g_lastPaint, &c.expected));
    }
}

namespace {
struct Invalidator {
    HWND hwnd;
};
DWORD WINAPI InvalidateLater(LPVOID p) {
    Sleep(20);
    InvalidateRect(static_cast<Invalidator*>(p)->hwnd, nullptr, TRUE);
    return 0;
}
}  // namespace

TEST(Paint, InvalidationFromAnotherThreadWakesTheOwner) {
    HWND hwnd = TopLevel(Class(u"Woken", 0, Painter), WS_POPUP | WS_VISIBLE, 0, 0, 50, 50);
    PumpUntilIdle();
    Invalidator inv{hwnd};
    HANDLE thread = CreateThread(nullptr, 0, InvalidateLater, &inv, 0, nullptr);
    MSG msg;
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_PAINT));
    EXPECT_EQ(msg.hwnd, hwnd);
    DispatchMessageW(&msg);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}

TEST(Paint, ChildrenPaintAfterTheirParentAndClipChildrenKeepsTheirPixels) {
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    HWND parent = TopLevel(Class(u"ParentP", 0, Painter, blue),
                           WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 100, 100);
    HWND child = Child(Class(u"ChildP", 0, Painter, green), parent, 1, 10, 10, 30, 30);
    MessageSpy spy(parent, true);
    PumpUntilIdle();
    std::vector<HWND> order;
    for (auto& m : spy.Messages())
        if (m.msg == WM_PAINT) order.push_back(m.hwnd);
    EXPECT_EQ(order, (std::vector<HWND>{parent, child}));
    // Invalidated child first, parent second: the parent still paints first.
    spy.Clear();
    InvalidateRect(child, nullptr, TRUE);
    InvalidateRect(parent, nullptr, TRUE);
    PumpUntilIdle();
    order.clear();
    for (auto& m : spy.Messages())
        if (m.msg == WM_PAINT) order.push_back(m.hwnd);
    EXPECT_EQ(order, (std::vector<HWND>{parent, child}));
    EXPECT_EQ(PixelAt(parent, 5, 5), RGB(0, 0, 255));
    EXPECT_EQ(PixelAt(parent, 15, 15), RGB(0, 255, 0));
    // Repainting the parent leaves the child's pixels alone.
    RedrawWindow(parent, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_NOCHILDREN);
    EXPECT_EQ(PixelAt(parent, 15, 15), RGB(0, 255, 0));
    // Hiding the child uncovers the parent there; the hidden child is not painted even with
    // its update region left over.
    InvalidateRect(child, nullptr, TRUE);
    ShowWindow(child, SW_HIDE);
    spy.Clear();
    UpdateWindow(parent);
    for (auto& m : spy.Messages()) EXPECT_NE(m.hwnd, child) << m.msg;
    EXPECT_EQ(PixelAt(parent, 15, 15), RGB(0, 0, 255));
}

// A DC draws only where its window shows: inside every ancestor's client area, outside the
// siblings above an ancestor that clips its siblings and outside the children of a window that
// clips its children; nowhere while an ancestor is hidden.
TEST(Paint, DrawingStaysInsideAncestorsAndOutsideClippedSiblingsAndChildren) {
    HWND top = TopLevel(Class(u"ClipTop", 0, Painter), WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
    // Created first, so above the clipped window in the z-order.
    Child(Class(u"ClipCover", 0, Painter), top, 1, 50, 40, 30, 10);
    HWND clipped = Child(Class(u"ClipMiddle", 0, Painter), top, 2, 10, 10, 50, 50,
                         WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    // Reaches out of its parent's right and bottom edges.
    HWND inner = Child(Class(u"ClipInner", 0, Painter), clipped, 3, 30, 30, 40, 40);
    PumpUntilIdle();
    auto fill = [](HWND hwnd, COLORREF colour) {
        HDC dc = GetDC(hwnd);
        RECT all{-1000, -1000, 1000, 1000};
        HBRUSH brush = CreateSolidBrush(colour);
        FillRect(dc, &all, brush);
        DeleteObject(brush);
        ReleaseDC(hwnd, dc);
    };
    const COLORREF red = RGB(255, 0, 0), blue = RGB(0, 0, 255), green = RGB(0, 255, 0);
    fill(inner, red);
    EXPECT_EQ(PixelAt(top, 45, 45), red);
    EXPECT_EQ(PixelAt(top, 55, 55), red);
    EXPECT_NE(PixelAt(top, 55, 45), red);  // under the sibling above
    EXPECT_NE(PixelAt(top, 65, 65), red);  // beyond the parent's client area
    fill(clipped, blue);
    EXPECT_EQ(PixelAt(top, 15, 15), blue);
    EXPECT_EQ(PixelAt(top, 45, 45), red);  // the child's pixels stay
    EXPECT_NE(PixelAt(top, 55, 45), blue);
    ShowWindow(clipped, SW_HIDE);
    fill(inner, green);
    EXPECT_NE(PixelAt(top, 45, 45), green);
}

TEST(Paint, SystemColoursCanBeChangedForTests) {
    HWND hwnd = TopLevel(Class(u"Colours", 0, Painter), WS_POPUP | WS_VISIBLE, 0, 0, 40, 40);
    PumpUntilIdle();
    EXPECT_EQ(PixelAt(hwnd, 1, 1), RGB(255, 255, 255));
    INT index = COLOR_WINDOW;
    COLORREF colour = RGB(10, 20, 30);
    MessageSpy spy(hwnd);
    ASSERT_TRUE(SetSysColors(1, &index, &colour));
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), colour);
    PumpUntilIdle();
    EXPECT_EQ(spy.Ids({WM_SYSCOLORCHANGE}).size(), 1u);
    EXPECT_EQ(PixelAt(hwnd, 1, 1), colour);
}

TEST(Paint, ScrollingMovesPixelsAndInvalidatesTheUncoveredStrip) {
    HWND hwnd = TopLevel(Class(u"Scrolled", 0, Painter), WS_POPUP | WS_VISIBLE, 0, 0, 60, 40);
    HWND child = Child(Class(u"Scrolled"), hwnd, 1, 10, 10, 5, 5, WS_CHILD);
    PumpUntilIdle();
    HDC hdc = GetDC(hwnd);
    SetPixel(hdc, 20, 30, RGB(255, 0, 0));
    ReleaseDC(hwnd, hdc);
    ASSERT_TRUE(ScrollWindow(hwnd, 0, -10, nullptr, nullptr));
    EXPECT_EQ(PixelAt(hwnd, 20, 20), RGB(255, 0, 0));
    RECT rc;
    ASSERT_TRUE(GetUpdateRect(hwnd, &rc, FALSE));
    EXPECT_EQ(rc.top, 30);
    EXPECT_EQ(rc.bottom, 40);
    RECT childRect;
    GetWindowRect(child, &childRect);
    EXPECT_EQ(childRect.top, 0);  // children move with the contents
}
