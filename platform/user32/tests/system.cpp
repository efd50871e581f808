/*
 * Exercises the clipboard, system metrics and colours, rectangle arithmetic, icons and cursors,
 * and the harness's own snapshot and modal-window hooks. Much of this state outlives a single
 * call, so the order of steps matters: the clipboard is opened, emptied, filled and closed before
 * it is reopened for reading, and the last error is cleared before a failure whose code is
 * checked. Handlers that refer to a test's locals are replaced before that test ends.
 */
#include <cstring>
#include <filesystem>
#include <fstream>

#include <gtest/gtest-spi.h>

#include "winhelp.h"
#include "zel/testing_gtest.h"

using namespace wintest;
namespace harness = zel::user::testing;

namespace {

// SetClipboardData wants movable global memory and owns it once it succeeds, so the tests don't
// free these handles.
HGLOBAL Global(const void* data, size_t size) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size);
    memcpy(GlobalLock(h), data, size);
    GlobalUnlock(h);
    return h;
}

}  // namespace

TEST(Clipboard, HoldsWaveDataAndOffersTextInEveryTextFormat) {
    HWND owner = TopLevel(Class(u"ClipOwner"), WS_POPUP);
    const unsigned char wave[] = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'};
    ASSERT_TRUE(OpenClipboard(owner));
    // Emptying the clipboard makes the window that opened it the owner, and it stays the owner
    // after the clipboard is closed.
    ASSERT_TRUE(EmptyClipboard());
    EXPECT_TRUE(SetClipboardData(CF_WAVE, Global(wave, sizeof(wave))));
    // The size 5 counts four characters and the closing zero. The byte E9 must come back as U+00E9
    // when the text is read as Unicode.
    EXPECT_TRUE(SetClipboardData(CF_TEXT, Global("caf\xe9", 5)));
    UINT mine = RegisterClipboardFormatA("Zelvanor Patch");
    // Format names compare without case, so both spellings give one number; the first spelling is
    // the one reported below.
    EXPECT_EQ(RegisterClipboardFormatW(u"zelvanor patch"), mine);
    EXPECT_TRUE(SetClipboardData(mine, Global("p", 1)));
    EXPECT_TRUE(CloseClipboard());
    EXPECT_EQ(GetClipboardOwner(), owner);

    EXPECT_TRUE(IsClipboardFormatAvailable(CF_WAVE));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_DIB));
    ASSERT_TRUE(OpenClipboard(nullptr));
    // The handle returned still belongs to the clipboard: it may be locked and read while the
    // clipboard is open, but not freed.
    HANDLE h = GetClipboardData(CF_WAVE);
    ASSERT_TRUE(h);
    EXPECT_EQ(GlobalSize(h), sizeof(wave));
    EXPECT_EQ(memcmp(GlobalLock(h), wave, sizeof(wave)), 0);
    GlobalUnlock(h);
    HANDLE text = GetClipboardData(CF_UNICODETEXT);
    ASSERT_TRUE(text);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(GlobalLock(text))), u"caf\u00e9");
    GlobalUnlock(text);
    std::vector<UINT> formats;
    // Enumeration starts from 0, continues from the format last returned and ends when 0 comes
    // back. Formats that were set come first, in the order they were set; the OEM and Unicode
    // forms derived from CF_TEXT follow.
    for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f)) formats.push_back(f);
    EXPECT_EQ(formats, (std::vector<UINT>{CF_WAVE, CF_TEXT, mine, CF_OEMTEXT, CF_UNICODETEXT}));
    char name[32];
    EXPECT_EQ(GetClipboardFormatNameA(mine, name, sizeof(name)), 14);
    EXPECT_STREQ(name, "Zelvanor Patch");
    CloseClipboard();
}

TEST(Clipboard, CallsThatNeedItOpenFail) {
    // Each function returns true when its call fails as it should. The clipboard must be closed
    // when they run.
    struct Case {
        const char* what;
        std::function<bool()> fails;
    } cases[] = {
        {"GetClipboardData", [] { return GetClipboardData(CF_TEXT) == nullptr; }},
        {"SetClipboardData", [] { return SetClipboardData(CF_TEXT, nullptr) == nullptr; }},
        {"EmptyClipboard", [] { return !EmptyClipboard(); }},
        {"CloseClipboard", [] { return !CloseClipboard(); }},
    };
    for (auto& c : cases) {
        // Clearing the error keeps a code left by the case before from satisfying this one.
        SetLastError(0);
        EXPECT_TRUE(c.fails()) << c.what;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLIPBOARD_NOT_OPEN)) << c.what;
    }
}

TEST(System, MetricsColoursBeepsAndRectangles) {
    EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), 19);
    EXPECT_EQ(GetSystemMetrics(SM_CXFRAME), 4);
    EXPECT_GT(GetSystemMetrics(SM_CXSCREEN), 0);
    RECT rc{0, 0, 100, 50};
    // A client area of 100 x 50 grows by the 4 pixel frame on each side and by the 19 pixel
    // caption at the top, as there is no menu: left is -4, top -23 and right 104.
    AdjustWindowRectEx(&rc, WS_OVERLAPPEDWINDOW, FALSE, 0);
    EXPECT_EQ(rc.left, -4);
    EXPECT_EQ(rc.top, -4 - 19);
    EXPECT_EQ(rc.right, 104);
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(192, 192, 192));
    EXPECT_TRUE(GetSysColorBrush(COLOR_BTNFACE));
    EXPECT_TRUE(MessageBeep(MB_ICONEXCLAMATION));
    EXPECT_TRUE(MessageBeep(0xFFFFFFFF));
    EXPECT_EQ(harness::Beeps(), (std::vector<UINT>{MB_ICONEXCLAMATION, 0xFFFFFFFF}));

    RECT a{0, 0, 10, 10}, b{5, 5, 20, 20}, out;
    EXPECT_TRUE(IntersectRect(&out, &a, &b));
    EXPECT_EQ(out.left, 5);
    EXPECT_EQ(out.right, 10);
    RECT apart{30, 30, 40, 40};
    // Rectangles that don't meet give FALSE and also empty the output, so the result of the
    // earlier call doesn't linger in it.
    EXPECT_FALSE(IntersectRect(&out, &a, &apart));
    EXPECT_TRUE(IsRectEmpty(&out));
    EXPECT_TRUE(UnionRect(&out, &a, &b));
    EXPECT_EQ(out.right, 20);
    // The cut spans the full height of a, so what remains is still a rectangle, from x 5 to 10.
    // SubtractRect can't remove a piece that would leave another shape.
    RECT cut{0, 0, 5, 10};
    EXPECT_TRUE(SubtractRect(&out, &a, &cut));
    EXPECT_EQ(out.left, 5);
    // The right and bottom edges are outside a rectangle: 9 is the last x inside one that ends at
    // 10.
    EXPECT_TRUE(PtInRect(&a, POINT{9, 9}));
    EXPECT_FALSE(PtInRect(&a, POINT{10, 9}));
}

TEST(System, IconsAndCursors) {
    HICON app = LoadIconW(nullptr, MAKEINTRESOURCEW(32512));
    ASSERT_TRUE(app);
    EXPECT_EQ(LoadIconW(nullptr, MAKEINTRESOURCEW(32512)), app);  // shared
    EXPECT_TRUE(LoadCursorW(nullptr, MAKEINTRESOURCEW(32513)));
    SetLastError(0);
    EXPECT_FALSE(LoadCursorW(nullptr, MAKEINTRESOURCEW(1)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    EXPECT_FALSE(LoadIconW(GetModuleHandleW(nullptr), u"NoSuchIcon"));

    HWND hwnd = TopLevel(Class(u"IconHost"), WS_POPUP | WS_VISIBLE, 0, 0, 64, 64);
    // The window's own painting has to be over before the icon is drawn straight to its DC, or the
    // later erase would wipe the icon out.
    harness::PumpUntilIdle();
    HDC hdc = GetDC(hwnd);
    ASSERT_TRUE(DrawIcon(hdc, 10, 10, LoadIconW(nullptr, MAKEINTRESOURCEW(32513))));
    ReleaseDC(hwnd, hdc);
    EXPECT_EQ(harness::PixelAt(hwnd, 10 + 16, 10 + 16), RGB(255, 0, 0));    // the error icon's disc
    EXPECT_EQ(harness::PixelAt(hwnd, 10 + 0, 10 + 0), RGB(255, 255, 255));  // transparent corner
    // A copy, unlike the shared icon, belongs to the caller and may be destroyed. Destroying it
    // again fails because the handle is no longer valid.
    HICON copy = CopyIcon(app);
    EXPECT_TRUE(DestroyIcon(copy));
    SetLastError(0);
    EXPECT_FALSE(DestroyIcon(copy));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_CURSOR_HANDLE));
}

TEST(Harness, SnapshotsAndTheModalHook) {
    HBRUSH teal = CreateSolidBrush(RGB(0, 128, 128));
    HWND hwnd = TopLevel(Class(u"Snap", 0, PlainProc, teal), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                         80, 60);
    // The process id in the name keeps test processes running side by side from using the same
    // file.
    auto path = std::filesystem::temp_directory_path() /
                ("zelsnap-" + std::to_string(GetCurrentProcessId()) + ".png");
    ASSERT_TRUE(harness::Snapshot(hwnd, path.string()));
    std::ifstream png(path, std::ios::binary);
    char magic[8] = {};
    png.read(magic, 8);
    // In the PNG signature the letters are the second to fourth bytes, hence the offset of 1.
    EXPECT_EQ(std::string(magic + 1, 3), "PNG");
    std::filesystem::remove(path);

    // Without a handler an appearing modal window is a reported failure and is cancelled.
    std::string reported;
    harness::SetUnexpectedModalReporter([&](HWND, const std::string& what) { reported = what; });
    SetWindowTextW(hwnd, u"Surprise");
    EXPECT_FALSE(harness::ModalWindowAppeared(hwnd));
    EXPECT_NE(reported.find("Surprise"), std::string::npos);
    HWND answered = nullptr;
    harness::SetModalHandler([&](HWND modal) { answered = modal; });
    EXPECT_TRUE(harness::ModalWindowAppeared(hwnd));
    EXPECT_EQ(answered, hwnd);
    // The handler and the reporter refer to locals of this test, so both are replaced before it
    // returns. After that an unhandled modal window is an ordinary test failure again, which the
    // last line expects.
    harness::SetModalHandler(nullptr);
    harness::FailOnUnexpectedModals();
    EXPECT_NONFATAL_FAILURE(harness::ModalWindowAppeared(hwnd), "unexpected modal window");
}
