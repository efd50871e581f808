/*
 * Tests windows and their classes: which messages creation, moving, showing, enabling and
 * destruction send and in what order, and what the functions return or report when they fail. A
 * typical test creates its windows, attaches a spy, makes a call and compares the recorded
 * messages with an exact list. When creation itself is the subject, the spy is armed before the
 * window exists. Where errors are checked, the last error is cleared first so that an old code
 * can't match.
 */
#include "winhelp.h"

#include <cstring>

using namespace wintest;

namespace {

// A class registered before main, as static class objects of programs do.
const ATOM g_earlyClass = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    // Extra bytes are reached as longs by byte offset, so 8 class bytes give offsets 0 and 4, and
    // 12 window bytes give 0, 4 and 8. A later test uses the last offset of each.
    wc.cbClsExtra = 8;
    wc.cbWndExtra = 12;
    wc.lpszClassName = "EarlyClass";
    return RegisterClassA(&wc);
}();

// Returns ids without those listed in drop, leaving the order and any repeats of the others as
// they were. Tests use it to set aside messages, such as those of painting, that aren't part of
// the sequence being compared.
std::vector<UINT> Keep(const std::vector<UINT>& ids, std::vector<UINT> drop) {
    std::vector<UINT> out;
    for (UINT id : ids)
        if (std::find(drop.begin(), drop.end(), id) == drop.end()) out.push_back(id);
    return out;
}

}  // namespace

TEST(Window, CreationMessagesOfAVisibleTopLevelWindowComeInWindowsOrder) {
    // Many of these messages are sent inside CreateWindowEx, before the caller has a handle to
    // attach to, so the spy must be armed first.
    auto spy = MessageSpy::SpyOnCreate();
    HWND hwnd = TopLevel(Class(u"Order"));
    ASSERT_TRUE(hwnd);
    // WM_GETMINMAXINFO comes even before WM_NCCREATE. From WM_SHOWWINDOW on, the messages come
    // from showing and activating the window, with the focus set before WM_WINDOWPOSCHANGED closes
    // the sequence.
    std::vector<UINT> expected = {
        WM_GETMINMAXINFO, WM_NCCREATE,   WM_NCCALCSIZE,        WM_CREATE,      WM_SIZE,
        WM_MOVE,          WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_ACTIVATEAPP, WM_NCACTIVATE,
        WM_ACTIVATE,      WM_SETFOCUS,   WM_WINDOWPOSCHANGED};
    EXPECT_EQ(Keep(spy->Ids(), {WM_NCPAINT, WM_ERASEBKGND, WM_GETTEXT, WM_SETCURSOR}), expected);
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_EQ(GetActiveWindow(), hwnd);
    EXPECT_EQ(GetFocus(), hwnd);
}

TEST(Window, ChildCreationNotifiesTheParentAfterItsOwnMessages) {
    LPCWSTR cls = Class(u"Kid");
    HWND parent = TopLevel(cls);
    // Attached once the parent exists, so its list holds just what the child's creation causes.
    MessageSpy parentSpy(parent);
    auto spy = MessageSpy::SpyOnCreate();
    HWND child = Child(cls, parent, 7, 5, 6, 50, 40);
    ASSERT_TRUE(child);
    EXPECT_EQ(Keep(spy->Ids(), {WM_NCPAINT, WM_ERASEBKGND}),
              (std::vector<UINT>{WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE,
                                 WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED}));
    auto notes = parentSpy.Messages();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].msg, WM_PARENTNOTIFY);
    // The low word names the event and the high word is the child's identifier.
    EXPECT_EQ(notes[0].wParam, MAKEWPARAM(WM_CREATE, 7));
    EXPECT_EQ(reinterpret_cast<HWND>(notes[0].lParam), child);
    EXPECT_EQ(GetDlgCtrlID(child), 7);
    EXPECT_EQ(GetDlgItem(parent, 7), child);
    RECT rc;
    GetClientRect(child, &rc);
    EXPECT_EQ(rc.right, 50);
    POINT pt{0, 0};
    // The child has no border, so its client origin is its position in the parent, (5, 6).
    MapWindowPoints(child, parent, &pt, 1);
    EXPECT_EQ(pt.x, 5);
    EXPECT_EQ(pt.y, 6);
}

// Refuses creation in a way chosen by the creation parameter. lParam points to a CREATESTRUCT in
// WM_NCCREATE and WM_CREATE alone, so cs is read for those two messages and mode is 0 for the
// others.
static LRESULT CALLBACK FailingCreate(HWND h, UINT m, WPARAM w, LPARAM l) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(l);
    intptr_t mode =
        (m == WM_NCCREATE || m == WM_CREATE) ? reinterpret_cast<intptr_t>(cs->lpCreateParams) : 0;
    if (m == WM_NCCREATE && mode == 1) return FALSE;
    if (m == WM_CREATE && mode == 2) return -1;
    if (m == WM_CREATE && mode == 3) return 5;  // anything but -1 is success
    return DefWindowProcW(h, m, w, l);
}

TEST(Window, CreationFailsOnlyWhenNcCreateRefusesOrCreateReturnsMinusOne) {
    LPCWSTR cls = Class(u"Failing", 0, FailingCreate);
    struct Case {
        intptr_t mode;
        bool created;
        // Only the end of the sequence is compared. A window refused at WM_NCCREATE gets
        // WM_NCDESTROY but no WM_DESTROY, while one refused at WM_CREATE gets both. The successful
        // one ends with WM_MOVE because it is created hidden.
        std::vector<UINT> tail;
    } cases[] = {
        {1, false, {WM_NCCREATE, WM_NCDESTROY}},
        {2, false, {WM_CREATE, WM_DESTROY, WM_NCDESTROY}},
        {3, true, {WM_CREATE, WM_SIZE, WM_MOVE}},
    };
    for (auto& c : cases) {
        auto spy = MessageSpy::SpyOnCreate();
        HWND h = CreateWindowExW(0, cls, u"x", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                 reinterpret_cast<LPVOID>(c.mode));
        EXPECT_EQ(h != nullptr, c.created) << c.mode;
        auto ids = spy->Ids();
        // The iterator arithmetic below needs at least as many messages as the tail has, so a
        // shorter list stops the test here.
        ASSERT_GE(ids.size(), c.tail.size());
        EXPECT_EQ(std::vector<UINT>(ids.end() - c.tail.size(), ids.end()), c.tail) << c.mode;
    }
}

TEST(Window, DestroySendsDestroyTopDownAndNcDestroyBottomUpAfterOwnedWindows) {
    LPCWSTR cls = Class(u"Tree");
    HWND top = TopLevel(cls);
    HWND child = Child(cls, top, 1, 0, 0, 20, 20);
    HWND grandchild = Child(cls, child, 2, 0, 0, 10, 10);
    // The last argument makes top the owner, not the parent: this window is destroyed along with
    // top but is not in its child tree.
    HWND owned = TopLevel(cls, WS_POPUP | WS_VISIBLE, 0, 0, 30, 30, top);
    MessageSpy spy(top, true);
    // The owned window is not a child of top, so it is attached separately to the same spy. One
    // list for all the windows is what lets their order be compared.
    spy.Attach(owned);
    ASSERT_TRUE(DestroyWindow(top));
    std::vector<std::pair<HWND, UINT>> got;
    for (auto& m : spy.Messages())
        if (m.msg == WM_DESTROY || m.msg == WM_NCDESTROY) got.push_back({m.hwnd, m.msg});
    std::vector<std::pair<HWND, UINT>> expected = {
        {owned, WM_DESTROY},   {owned, WM_NCDESTROY},    {top, WM_DESTROY},
        {child, WM_DESTROY},   {grandchild, WM_DESTROY}, {grandchild, WM_NCDESTROY},
        {child, WM_NCDESTROY}, {top, WM_NCDESTROY}};
    EXPECT_EQ(got, expected);
    for (HWND h : {top, child, grandchild, owned}) EXPECT_FALSE(IsWindow(h));
    // The handle is dead once the window is destroyed, so using it again must fail with an error
    // and not find another window.
    SetLastError(0);
    EXPECT_FALSE(DestroyWindow(top));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST(Window, ErrorsAreReportedAsWindowsReportsThem) {
    LPCWSTR cls = Class(u"Errors");
    // This window stays alive through the cases. It keeps its class in use, which makes
    // unregistering fail, and it is the valid window in the cases where just the index or the
    // command is bad.
    HWND top = TopLevel(cls);
    WNDCLASSW dup{};
    dup.lpfnWndProc = PlainProc;
    dup.lpszClassName = u"ERRORS";  // names compare without case
    // call returns true when the function under test fails as expected; error is the code it must
    // leave behind.
    struct Case {
        const char* what;
        std::function<bool()> call;
        DWORD error;
    } cases[] = {
        {"unknown class",
         [] {
             return !CreateWindowExW(0, u"NoSuchClass", u"", 0, 0, 0, 1, 1, nullptr, nullptr,
                                     nullptr, nullptr);
         },
         ERROR_CANNOT_FIND_WND_CLASS},
        {"child without parent",
         [&] {
             return !CreateWindowExW(0, cls, u"", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                                     nullptr);
         },
         ERROR_TLW_WITH_WSCHILD},
        {"bad parent",
         [&] {
             return !CreateWindowExW(0, cls, u"", WS_CHILD, 0, 0, 1, 1,
                                     reinterpret_cast<HWND>(0x1234), nullptr, nullptr, nullptr);
         },
         ERROR_INVALID_WINDOW_HANDLE},
        {"duplicate class", [&] { return RegisterClassW(&dup) == 0; }, ERROR_CLASS_ALREADY_EXISTS},
        {"class in use", [&] { return !UnregisterClassW(cls, nullptr); }, ERROR_CLASS_HAS_WINDOWS},
        {"missing class", [] { return !UnregisterClassW(u"Nope", nullptr); },
         ERROR_CLASS_DOES_NOT_EXIST},
        {"bad window long", [&] { return GetWindowLongW(top, 4) == 0; }, ERROR_INVALID_INDEX},
        {"bad window", [] { return !IsWindowEnabled(reinterpret_cast<HWND>(0x4444)); },
         ERROR_INVALID_WINDOW_HANDLE},
        {"bad GetWindow command", [&] { return !GetWindow(top, 99); }, ERROR_INVALID_GW_COMMAND},
    };
    for (auto& c : cases) {
        SetLastError(0);
        EXPECT_TRUE(c.call()) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
}

TEST(Window, ClassesAndWindowsCarryTheirExtraBytesAndLongs) {
    ASSERT_NE(g_earlyClass, 0);
    // The class is found although the case differs, and GetClassName then reports the spelling it
    // was registered with.
    HWND hwnd = CreateWindowExA(0, "earlyclass", "Early", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                nullptr, nullptr);
    ASSERT_TRUE(hwnd);
    char name[32];
    EXPECT_EQ(GetClassNameA(hwnd, name, sizeof(name)), 10);
    EXPECT_STREQ(name, "EarlyClass");
    EXPECT_EQ(GetClassLongW(hwnd, GCL_CBWNDEXTRA), 12u);
    EXPECT_EQ(GetClassLongW(hwnd, GCW_ATOM), g_earlyClass);
    // Setting a long returns its previous value, which is 0 here because extra bytes start zeroed.
    EXPECT_EQ(SetClassLongW(hwnd, 4, 77), 0u);
    EXPECT_EQ(GetClassLongW(hwnd, 4), 77u);
    EXPECT_EQ(SetWindowLongW(hwnd, 8, 0x1234), 0);
    EXPECT_EQ(GetWindowLongW(hwnd, 8), 0x1234);
    EXPECT_EQ(SetWindowLongPtrW(hwnd, GWLP_USERDATA, 99), 0);
    EXPECT_EQ(GetWindowLongPtrW(hwnd, GWLP_USERDATA), 99);
    // Whether a window is Unicode follows from how its procedure was registered; RegisterClassA
    // makes this one ANSI.
    EXPECT_FALSE(IsWindowUnicode(hwnd));
    char text[16];
    EXPECT_EQ(GetWindowTextA(hwnd, text, sizeof(text)), 5);
    EXPECT_STREQ(text, "Early");
}

TEST(Window, StyleChangesAtRunTimeAreAnnounced) {
    HWND hwnd = TopLevel(Class(u"Styled"), WS_POPUP);
    // The spy comes after creation, so the exact list below holds nothing but what the style
    // change sends.
    MessageSpy spy(hwnd);
    LONG old = SetWindowLongW(hwnd, GWL_STYLE, WS_POPUP | WS_BORDER);
    // The previous style is returned. The window was created without WS_VISIBLE, so WS_POPUP is
    // the whole of it.
    EXPECT_EQ(static_cast<DWORD>(old), static_cast<DWORD>(WS_POPUP));
    EXPECT_EQ(spy.Ids(), (std::vector<UINT>{WM_STYLECHANGING, WM_STYLECHANGED}));
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)),
              static_cast<DWORD>(WS_POPUP | WS_BORDER));
}

// A window procedure has no argument for extra state, so the test hands the replaced procedure to
// WideSubclass through this variable. The value can be a handle instead of an address, so it must
// be called through CallWindowProc and never directly.
static WNDPROC g_oldProc;
// Holds the text as the ANSI procedure received it. It is copied because the pointer is good only
// while the message is being handled.
static std::string g_seenAnsi;

static LRESULT CALLBACK AnsiProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_SETTEXT && l) g_seenAnsi = reinterpret_cast<const char*>(l);
    return DefWindowProcA(h, m, w, l);
}

static LRESULT CALLBACK WideSubclass(HWND h, UINT m, WPARAM w, LPARAM l) {
    // No text in the test has this length, so getting 42 back proves that the query went through
    // the subclass.
    if (m == WM_GETTEXTLENGTH) return 42;
    return CallWindowProcW(g_oldProc, h, m, w, l);
}

TEST(Window, SubclassingAcrossCharacterSetsConvertsText) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = AnsiProc;
    wc.lpszClassName = "AnsiWindow";
    ASSERT_TRUE(RegisterClassA(&wc));
    HWND hwnd = CreateWindowExA(0, "AnsiWindow", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                nullptr, nullptr);
    ASSERT_TRUE(hwnd);
    // Setting the procedure with the W function makes the window a Unicode one, although the class
    // beneath is still ANSI. From here on, text crosses from one character set to the other on its
    // way to AnsiProc.
    g_oldProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(WideSubclass)));
    // The ANSI procedure comes back to a Unicode caller as a handle, not as itself.
    EXPECT_NE(g_oldProc, reinterpret_cast<WNDPROC>(AnsiProc));
    EXPECT_TRUE(IsWindowUnicode(hwnd));
    EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwnd, GWLP_WNDPROC)), WideSubclass);

    EXPECT_TRUE(SetWindowTextW(hwnd, u"caf\u00e9"));
    // U+00E9 has become the single byte E9 by the time the ANSI procedure sees it.
    EXPECT_EQ(g_seenAnsi, "caf\xe9");
    char ansi[16];
    // The ANSI request passes through the Unicode subclass to the ANSI procedure, and the text is
    // converted on the way back. The count of 4 leaves out the closing zero.
    EXPECT_EQ(SendMessageA(hwnd, WM_GETTEXT, sizeof(ansi), reinterpret_cast<LPARAM>(ansi)), 4);
    EXPECT_STREQ(ansi, "caf\xe9");
    WCHAR wide[16];
    EXPECT_EQ(GetWindowTextW(hwnd, wide, 16), 4);
    EXPECT_EQ(std::u16string(wide), u"caf\u00e9");
    EXPECT_EQ(GetWindowTextLengthW(hwnd), 42);

    // Restoring the original procedure makes the window ANSI again.
    SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_oldProc));
    EXPECT_FALSE(IsWindowUnicode(hwnd));
    // Asked through the A function, the window gives the ANSI procedure's real address, since no
    // conversion is needed.
    EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrA(hwnd, GWLP_WNDPROC)), AnsiProc);
}

TEST(Window, ParentsOwnersAndTheTree) {
    LPCWSTR cls = Class(u"Family");
    HWND top = TopLevel(cls);
    HWND child = Child(cls, top, 1, 0, 0, 10, 10);
    HWND second = Child(cls, top, 2, 0, 0, 10, 10);
    // A child can't own a window, so although child is passed here, its top-level window becomes
    // the owner.
    HWND popup = TopLevel(cls, WS_POPUP, 0, 0, 10, 10, child);
    // GetParent gives the owner for WS_POPUP windows only, so this overlapped window has an owner
    // but reports no parent.
    HWND ownedOverlapped = TopLevel(cls, WS_OVERLAPPED, 0, 0, 200, 100, top);
    // The handles are fetched while the table is built, so all the windows must exist by now.
    // Several top-level windows here share the class, so the FindWindow case checks that one is
    // found and not which.
    struct Case {
        const char* what;
        HWND got, expected;
    } cases[] = {
        {"child's parent", GetParent(child), top},
        {"popup's owner is the top-level window", GetParent(popup), top},
        {"owned overlapped window has no parent", GetParent(ownedOverlapped), nullptr},
        {"GW_OWNER", GetWindow(popup, GW_OWNER), top},
        {"GA_PARENT of a top-level window", GetAncestor(top, GA_PARENT), GetDesktopWindow()},
        {"GA_ROOT", GetAncestor(child, GA_ROOT), top},
        {"GA_ROOTOWNER", GetAncestor(popup, GA_ROOTOWNER), top},
        {"first child", GetWindow(top, GW_CHILD), child},
        {"next sibling", GetWindow(child, GW_HWNDNEXT), second},
        {"FindWindow without case", FindWindowW(u"FAMILY", nullptr) ? top : nullptr, top},
    };
    for (auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
    EXPECT_TRUE(IsChild(top, child));
    // Being owned doesn't make a window a child.
    EXPECT_FALSE(IsChild(top, popup));
    std::vector<HWND> seen;
    EnumChildWindows(
        top,
        [](HWND h, LPARAM l) {
            // A lambda used as a C callback can't capture, so the vector comes in through lParam.
            // Returning TRUE continues the enumeration.
            reinterpret_cast<std::vector<HWND>*>(l)->push_back(h);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&seen));
    // Children are listed from the top of the Z order down; a new child goes below its siblings,
    // so this is also the order of creation.
    EXPECT_EQ(seen, (std::vector<HWND>{child, second}));
    EXPECT_TRUE(SetPropW(top, u"Thing", reinterpret_cast<HANDLE>(5)));
    // One property answers to the ANSI and Unicode functions and to names in any case. Removing it
    // returns the stored value, after which a lookup gives null.
    EXPECT_EQ(GetPropA(top, "THING"), reinterpret_cast<HANDLE>(5));
    EXPECT_EQ(RemovePropW(top, u"thing"), reinterpret_cast<HANDLE>(5));
    EXPECT_EQ(GetPropW(top, u"Thing"), nullptr);
}

TEST(Window, SetWindowPosReportsWhatChangedAndKeepsZOrder) {
    LPCWSTR cls = Class(u"Mover");
    HWND top = TopLevel(cls);
    HWND a = Child(cls, top, 1, 0, 0, 10, 10);
    HWND b = Child(cls, top, 2, 0, 0, 10, 10);
    MessageSpy spy(a);
    ASSERT_TRUE(MoveWindow(a, 20, 30, 40, 50, TRUE));
    EXPECT_EQ(spy.Ids({WM_WINDOWPOSCHANGING, WM_NCCALCSIZE, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}),
              (std::vector<UINT>{WM_WINDOWPOSCHANGING, WM_NCCALCSIZE, WM_WINDOWPOSCHANGED, WM_MOVE,
                                 WM_SIZE}));
    auto msgs = spy.Messages();
    auto size = std::find_if(msgs.begin(), msgs.end(), [](auto& m) { return m.msg == WM_SIZE; });
    // WM_SIZE carries the client size, which equals the 40 x 50 window size because the child has
    // no border.
    EXPECT_EQ(size->lParam, MAKELPARAM(40, 50));
    spy.Clear();
    // The flags make the call ignore the zero size and the null insert-after window, so it is a
    // pure move and no WM_SIZE may follow.
    SetWindowPos(a, nullptr, 25, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    EXPECT_EQ(spy.Ids({WM_MOVE, WM_SIZE}), (std::vector<UINT>{WM_MOVE}));

    EXPECT_EQ(GetWindow(top, GW_CHILD), a);
    // Sending a to the bottom leaves b as the first child, with a after it.
    SetWindowPos(a, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(GetWindow(top, GW_CHILD), b);
    EXPECT_EQ(GetWindow(b, GW_HWNDNEXT), a);

    RECT rc;
    GetWindowRect(a, &rc);
    // GetWindowRect answers in screen coordinates, while a child is placed relative to its
    // parent's client area, so that area's origin is added to the expected 25.
    POINT origin{0, 0};
    ClientToScreen(top, &origin);
    EXPECT_EQ(rc.left, origin.x + 25);
    EXPECT_EQ(rc.bottom - rc.top, 50);
}

TEST(Window, EnableWindowSendsEnableAndReturnsThePreviousState) {
    HWND hwnd = TopLevel(Class(u"Enable"));
    MessageSpy spy(hwnd);
    // The return value tells whether the window was disabled before the call, so disabling an
    // enabled window gives FALSE.
    EXPECT_FALSE(EnableWindow(hwnd, FALSE));  // was enabled
    EXPECT_TRUE(EnableWindow(hwnd, FALSE));   // already disabled: no message
    EXPECT_TRUE(EnableWindow(hwnd, TRUE));
    // Three calls give two WM_ENABLE messages, since the second changes nothing. WM_CANCELMODE
    // comes first and only when the window is being disabled.
    EXPECT_EQ(spy.Ids({WM_ENABLE, WM_CANCELMODE}),
              (std::vector<UINT>{WM_CANCELMODE, WM_ENABLE, WM_ENABLE}));
    // The index is into the unfiltered list, so this also requires that nothing came between
    // WM_CANCELMODE and WM_ENABLE.
    EXPECT_EQ(spy.Messages()[1].wParam, static_cast<WPARAM>(FALSE));
}

TEST(Window, ShowWindowStatesAndPlacement) {
    HWND hwnd = TopLevel(Class(u"Shown"), WS_OVERLAPPEDWINDOW, 10, 20, 300, 200);
    MessageSpy spy(hwnd);
    // ShowWindow returns whether the window was visible before the call, and this one was created
    // hidden.
    EXPECT_FALSE(ShowWindow(hwnd, SW_SHOWNORMAL));
    EXPECT_TRUE(ShowWindow(hwnd, SW_MAXIMIZE));
    EXPECT_TRUE(IsZoomed(hwnd));
    auto sizes = spy.Messages();
    // The search runs from the end because showing the window may already have sent a WM_SIZE; the
    // last one belongs to the maximizing.
    auto last =
        std::find_if(sizes.rbegin(), sizes.rend(), [](auto& m) { return m.msg == WM_SIZE; });
    ASSERT_NE(last, sizes.rend());
    EXPECT_EQ(last->wParam, static_cast<WPARAM>(SIZE_MAXIMIZED));
    WINDOWPLACEMENT wp{};
    // GetWindowPlacement requires the caller to fill in length beforehand.
    wp.length = sizeof(wp);
    ASSERT_TRUE(GetWindowPlacement(hwnd, &wp));
    EXPECT_EQ(wp.showCmd, static_cast<UINT>(SW_SHOWMAXIMIZED));
    // While the window is maximized, the placement still holds the rectangle to restore: left 10
    // and width 300 give right 310.
    EXPECT_EQ(wp.rcNormalPosition.left, 10);
    EXPECT_EQ(wp.rcNormalPosition.right, 310);
    ShowWindow(hwnd, SW_RESTORE);
    RECT rc;
    GetWindowRect(hwnd, &rc);
    EXPECT_EQ(rc.right - rc.left, 300);
    // Cleared so that the list below holds the messages of hiding alone.
    spy.Clear();
    EXPECT_TRUE(ShowWindow(hwnd, SW_HIDE));
    EXPECT_EQ(spy.Ids({WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED}),
              (std::vector<UINT>{WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED}));
    EXPECT_FALSE(IsWindowVisible(hwnd));
}
