// The window system's own GDI objects: windows and their DCs leave no GDI object behind, and
// the system-colour brushes are stock objects, not leaks of whoever touched them first.
#include "winhelp.h"
#include "zel/gdi.h"

namespace {

using namespace zel::user::testing;

LRESULT CALLBACK DrawingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        FillRect(dc, &ps.rcPaint, reinterpret_cast<HBRUSH>(COLOR_HIGHLIGHT + 1));
        DrawTextW(dc, u"text", -1, &ps.rcPaint, DT_LEFT);
        EndPaint(h, &ps);
        return 0;
    }
    return DefWindowProcW(h, m, w, l);
}

TEST(WindowObjects, CreatingAndDestroyingWindowsLeavesTheObjectCountWhereItWas) {
    LPCWSTR plain = wintest::Class(u"CountedPlain", 0, DrawingProc);
    LPCWSTR own = wintest::Class(u"CountedOwnDC", CS_OWNDC, DrawingProc);
    HWND warm = wintest::TopLevel(plain);  // first use makes the process-wide objects
    PumpUntilIdle();
    DestroyWindow(warm);
    size_t base = zel::gdi::LiveObjectCount();
    for (int i = 0; i < 3; ++i) {
        HWND top = wintest::TopLevel(i % 2 ? own : plain);
        HWND child = wintest::Child(own, top, 1, 5, 5, 50, 40);
        PumpUntilIdle();
        HDC dc = GetDC(child);
        Rectangle(dc, 0, 0, 10, 10);
        ReleaseDC(child, dc);
        dc = GetWindowDC(top);
        ReleaseDC(top, dc);
        EXPECT_TRUE(GetSysColorBrush(COLOR_BTNFACE));
        DestroyWindow(top);
    }
    EXPECT_EQ(zel::gdi::LiveObjectCount(), base);
}

TEST(WindowObjects, SystemColourBrushesAreStockObjects) {
    size_t base = zel::gdi::LiveObjectCount();
    for (int i = 0; i < 31; ++i) GetSysColorBrush(i);  // every system colour
    EXPECT_EQ(zel::gdi::LiveObjectCount(), base);
    HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
    EXPECT_TRUE(DeleteObject(face));
    EXPECT_EQ(GetObjectType(face), DWORD(OBJ_BRUSH));
    EXPECT_EQ(GetSysColorBrush(COLOR_BTNFACE), face);
}

}  // namespace
