// Top-level windows under the X11 presenter, on a private Xvfb server: what X shows equals the
// headless render, the X window follows the window, and X input arrives as Windows input.
// gtest and the window system first: the X headers define None, Bool and Status as macros.
#include "winhelp.h"
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
// clang-format on
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

// The X headers' Window, Bool and None are used below only through these names.
using XWindow = ::Window;

namespace {

using namespace zel::user::testing;

// Process id of the Xvfb child, or 0 when there is none to stop.
pid_t g_server = 0;
// The tests' own connection to the server, used to inspect windows and to fake input. A null value
// also tells SetUp that the server still has to be started.
Display* g_dpy = nullptr;

std::string FindXvfb() {
    const char* path = getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // The bound is inclusive so that the last entry ends the loop by itself: for "/a:/b" the first
    // pass ends at 2 and the second at 5, which sets start to 6, past the size of 5.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/Xvfb";
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

void StopServer() {
    // The connection is closed before the server is killed, since Xlib treats a lost connection as
    // a fatal error and ends the process.
    if (g_dpy) XCloseDisplay(g_dpy), g_dpy = nullptr;
    // The test for a positive id matters because kill with 0 or a negative id signals a whole
    // group of processes.
    if (g_server > 0) {
        kill(g_server, SIGTERM);
        // Waits for the child to end, so it is not left behind as a zombie.
        waitpid(g_server, nullptr, 0);
        g_server = 0;
    }
}

// Starts Xvfb on a display number of its own choosing (-displayfd) and points DISPLAY at it.
// The server is stopped at exit, after the presenter's reader (registered later) has ended.
std::string StartServer() {
    std::string xvfb = FindXvfb();
    if (xvfb.empty()) return "Xvfb is not installed";
    int fds[2];
    if (pipe(fds) != 0) return "no pipe";
    pid_t pid = fork();
    if (pid == 0) {
        // The child keeps only the write end, which stays open across execl so that Xvfb can
        // report through it.
        close(fds[0]);
        std::string fd = std::to_string(fds[1]);
        execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
              "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        // Reached only when execl fails. _exit skips the atexit handlers and stdio buffers copied
        // from the parent, which exit would run and flush a second time.
        _exit(127);
    }
    // The parent must drop its copy of the write end; otherwise the pipe would not report end of
    // file when the server dies early, and the loop below would wait for its full timeout.
    close(fds[1]);
    if (pid < 0) return "cannot fork";
    g_server = pid;
    // Handlers run in reverse order of registration, which is what the order of shutdown relies
    // on.
    atexit(StopServer);
    // The server writes its display number when it is ready to accept clients.
    std::string number;
    // The timeout of 30 seconds applies to each wait for a byte, not to the whole number.
    pollfd p{fds[0], POLLIN, 0};
    while (poll(&p, 1, 30000) > 0) {
        char c;
        // Ends at the newline, at end of file or on a read error. If the server writes "99" and a
        // newline, number becomes "99" and the display ":99".
        if (read(fds[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    close(fds[0]);
    if (number.empty()) return "Xvfb did not start";
    std::string display = ":" + number;
    // Both variables are set in this process before the fixture creates its first window.
    setenv("DISPLAY", display.c_str(), 1);
    setenv("ZEL_PRESENTER", "on", 1);
    g_dpy = XOpenDisplay(display.c_str());
    // An empty result means success; any other text becomes the reason for skipping the test.
    return g_dpy ? "" : "cannot connect to Xvfb";
}

// Pumps until done() holds. Input comes from the X server, another process, so this waits in
// real time, with a deadline.
bool PumpUntil(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        // Queued work is handled before each check, so done() sees the effect of input that has
        // already arrived.
        PumpUntilIdle();
        if (done()) return true;
        // With no handles to wait on, this returns when input arrives or after 10 ms, so the loop
        // neither spins nor misses a condition that changes without a message.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return false;
}

// The X window that presents hwnd (tagged _ZEL_HWND), or 0.
XWindow Presented(HWND hwnd) {
    Atom tag = XInternAtom(g_dpy, "_ZEL_HWND", False);
    XWindow root, parent, *children = nullptr;
    unsigned count = 0;
    XWindow found = 0;
    // Only direct children of the root are searched, which is enough while no window manager puts
    // top-level windows inside frames of its own.
    XQueryTree(g_dpy, DefaultRootWindow(g_dpy), &root, &parent, &children, &count);
    for (unsigned i = 0; i < count && !found; ++i) {
        Atom type;
        int format;
        unsigned long items, after;
        // Reset for each child, because the property data of the previous one has been freed.
        unsigned char* data = nullptr;
        // The request is for one CARDINAL. A window without the tag, or with one of another type,
        // yields no items and is passed over. Xlib returns 32-bit items as unsigned longs, hence
        // the cast in the comparison.
        if (XGetWindowProperty(g_dpy, children[i], tag, 0, 1, False, XA_CARDINAL, &type, &format,
                               &items, &after, &data) == Success &&
            data && items == 1 &&
            *reinterpret_cast<unsigned long*>(data) == reinterpret_cast<uintptr_t>(hwnd))
            found = children[i];
        if (data) XFree(data);
    }
    if (children) XFree(children);
    return found;
}

// Paints a filled band, an ellipse, a slanted line and text, so that the pixel comparison covers
// several kinds of drawing. The tests below rely on the coordinates and colours used here.
LRESULT CALLBACK PaintedProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m != WM_PAINT) return DefWindowProcW(h, m, w, l);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT band{10, 10, 110, 40};
    HBRUSH red = CreateSolidBrush(RGB(200, 30, 40));
    FillRect(dc, &band, red);
    DeleteObject(red);
    HBRUSH blue = CreateSolidBrush(RGB(20, 60, 220));
    HGDIOBJ old = SelectObject(dc, blue);
    Ellipse(dc, 130, 10, 230, 90);
    // The old brush goes back first, since a brush must not be deleted while it is selected into a
    // device context.
    SelectObject(dc, old);
    DeleteObject(blue);
    MoveToEx(dc, 0, 100, nullptr);
    LineTo(dc, 250, 130);
    TextOutW(dc, 12, 60, u"Zelvanor 1024", 13);
    EndPaint(h, &ps);
    return 0;
}

class X11Presenter : public ::testing::Test {
  protected:
    void SetUp() override {
        // The server is started by the first test that needs it and then shared. If that fails,
        // the test is skipped and the next one tries again.
        if (!g_dpy) {
            std::string why = StartServer();
            if (!why.empty()) GTEST_SKIP() << why;
        }
        cls_ = wintest::Class(u"Presented", 0, PaintedProc);
    }
    HWND Show(int x, int y, int cx, int cy) {
        HWND h = CreateWindowExW(0, cls_, u"Presented", WS_OVERLAPPEDWINDOW | WS_VISIBLE, x, y, cx,
                                 cy, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        // Pumping here lets the window be painted and presented before a test looks for it on the
        // X side.
        PumpUntilIdle();
        return h;
    }
    LPCWSTR cls_ = nullptr;
};

TEST_F(X11Presenter, WindowOnXEqualsHeadlessRender) {
    HWND hwnd = Show(40, 30, 320, 200);
    ASSERT_TRUE(hwnd);
    XWindow xw = Presented(hwnd);
    ASSERT_NE(xw, 0u);
    RECT rc;
    GetWindowRect(hwnd, &rc);
    int width = rc.right - rc.left, height = rc.bottom - rc.top;
    // The image covers the full window rectangle, so the frame and caption are compared as well as
    // the client area.
    XImage* image = XGetImage(g_dpy, xw, 0, 0, width, height, AllPlanes, ZPixmap);
    ASSERT_TRUE(image);
    int mismatches = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            COLORREF c = PixelAt(hwnd, x, y, true);
            // A COLORREF keeps red in the low byte, while the X pixel has it on top: RGB(200, 30,
            // 40) is 0x281EC8 as a COLORREF and must be 0xC81E28 here.
            unsigned long expect = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
            // The mask drops bits above the 24 colour bits. Each mismatch is counted, but only the
            // first five are printed, so a wholly wrong image does not flood the log.
            if ((XGetPixel(image, x, y) & 0xffffff) != expect && mismatches++ < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << ": X " << std::hex
                              << XGetPixel(image, x, y) << " headless " << expect;
        }
    XDestroyImage(image);
    EXPECT_EQ(mismatches, 0);
    // The comparison saw the painting, not two blank windows.
    EXPECT_EQ(PixelAt(hwnd, 50, 20), RGB(200, 30, 40));
    // The point 180,50 is the centre of the ellipse bounded by 130,10 and 230,90, and 50,20 above
    // lies inside the red band.
    EXPECT_EQ(PixelAt(hwnd, 180, 50), RGB(20, 60, 220));
}

TEST_F(X11Presenter, XWindowFollowsMoveSizeHideAndDestroy) {
    HWND hwnd = Show(40, 30, 320, 200);
    XWindow xw = Presented(hwnd);
    ASSERT_NE(xw, 0u);
    // Asks the server afresh at each call, so the values are what X holds and not what the window
    // system believes. Element 4 is the map state.
    auto geometry = [&] {
        XWindowAttributes a{};
        XGetWindowAttributes(g_dpy, xw, &a);
        return std::vector<int>{a.x, a.y, a.width, a.height, a.map_state};
    };
    EXPECT_EQ(geometry(), (std::vector<int>{40, 30, 320, 200, IsViewable}));
    MoveWindow(hwnd, 100, 120, 260, 180, TRUE);
    PumpUntilIdle();
    EXPECT_EQ(geometry(), (std::vector<int>{100, 120, 260, 180, IsViewable}));
    ShowWindow(hwnd, SW_HIDE);
    PumpUntilIdle();
    EXPECT_EQ(geometry()[4], IsUnmapped);
    ShowWindow(hwnd, SW_SHOW);
    PumpUntilIdle();
    EXPECT_EQ(geometry()[4], IsViewable);
    DestroyWindow(hwnd);
    // No pump runs after DestroyWindow, so the X window has to be gone without further message
    // handling.
    XSync(g_dpy, False);
    EXPECT_EQ(Presented(hwnd), 0u);
}

TEST_F(X11Presenter, XButtonReachesTheWindowAtItsClientPoint) {
    HWND hwnd = Show(60, 50, 300, 200);
    MessageSpy spy(hwnd);
    POINT pt{30, 20};
    // The fake motion needs screen coordinates; the message is later expected to carry the
    // original client point 30,20 again.
    ClientToScreen(hwnd, &pt);
    // The pointer is moved first because a fake button event has no position of its own.
    XTestFakeMotionEvent(g_dpy, 0, pt.x, pt.y, CurrentTime);
    XTestFakeButtonEvent(g_dpy, 1, True, CurrentTime);
    XTestFakeButtonEvent(g_dpy, 1, False, CurrentTime);
    // Sends the requests out of Xlib's buffer. The wait below makes no X call on this connection,
    // so without this the events could stay unsent until the deadline.
    XSync(g_dpy, False);
    auto ids = [&] { return spy.Ids({WM_LBUTTONDOWN, WM_LBUTTONUP}); };
    ASSERT_TRUE(PumpUntil([&] { return ids().size() == 2; }));
    EXPECT_EQ(ids(), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
    for (auto& m : spy.Messages())
        if (m.msg == WM_LBUTTONDOWN) {
            EXPECT_EQ(m.lParam, MAKELPARAM(30, 20));
            // The flags include the button being pressed and nothing else, as no modifier or other
            // button is down.
            EXPECT_EQ(m.wParam, static_cast<WPARAM>(MK_LBUTTON));
        }
}

TEST_F(X11Presenter, XKeysArriveAsVirtualKeys) {
    HWND hwnd = Show(60, 50, 300, 200);
    // Key messages go to the focus window, so the spy would see nothing if showing the window had
    // not given it the focus.
    ASSERT_EQ(GetFocus(), hwnd);
    RECT rc;
    GetWindowRect(hwnd, &rc);
    // No window manager is started here to hand out the X focus. In the server's default mode keys
    // go to the window under the pointer, so the pointer is placed over this one.
    XTestFakeMotionEvent(g_dpy, 0, rc.left + 50, rc.top + 50, CurrentTime);
    MessageSpy spy(hwnd);
    const struct {
        // Pairs an X key with the virtual key expected in wParam. Letters and digits use their
        // upper-case character code, and the right Shift key is expected as the plain VK_SHIFT.
        KeySym keysym;
        WPARAM vk;
    } keys[] = {{XK_a, 'A'},
                {XK_7, '7'},
                {XK_Left, VK_LEFT},
                {XK_Return, VK_RETURN},
                {XK_Escape, VK_ESCAPE},
                {XK_F5, VK_F5},
                {XK_Delete, VK_DELETE},
                {XK_Shift_R, VK_SHIFT}};
    for (auto& k : keys) {
        SCOPED_TRACE(k.vk);
        spy.Clear();
        // XTest takes key codes, so the symbol is looked up in the server's keyboard map; 0 means
        // that no key produces it.
        KeyCode code = XKeysymToKeycode(g_dpy, k.keysym);
        ASSERT_NE(code, 0);
        XTestFakeKeyEvent(g_dpy, code, True, CurrentTime);
        XTestFakeKeyEvent(g_dpy, code, False, CurrentTime);
        XSync(g_dpy, False);
        // The release is the last event sent, so once WM_KEYUP has arrived the matching WM_KEYDOWN
        // must be in the list too.
        ASSERT_TRUE(PumpUntil([&] { return spy.Ids({WM_KEYUP}).size() == 1; }));
        std::vector<WPARAM> down;
        for (auto& m : spy.Messages())
            if (m.msg == WM_KEYDOWN) down.push_back(m.wParam);
        // Comparing whole lists also catches a key that arrives twice or with an additional key.
        EXPECT_EQ(down, std::vector<WPARAM>{k.vk});
    }
}

}  // namespace
