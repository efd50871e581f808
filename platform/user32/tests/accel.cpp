/*
 * Checks that key presses turn into commands through accelerator tables, and that the tables
 * themselves can be created, copied and destroyed. Chord queues the keys, Pump offers each message
 * to the table before normal dispatch, and a spy on the window shows which command came out. The
 * first test takes its menu and table from a module's resources. The second builds a table in
 * memory and follows its handle past destruction, when it must be refused.
 */
#include "winhelp.h"

using namespace wintest;

namespace {

HINSTANCE Module() {
    return GetModuleHandleW(u"menutest.exe");
}

// A program's loop: accelerators first, then translation and dispatch.
void Pump(HWND hwnd, HACCEL accel) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (TranslateAcceleratorW(hwnd, accel, &msg)) continue;
        // Posts the WM_CHAR for a key, which comes round as a message of its own; entries for
        // characters rather than virtual keys match at that point.
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// The held keys go down before the key and come up after it, so the modifier state is in place
// when the key arrives.
void Chord(std::initializer_list<UINT> held, UINT key) {
    for (UINT k : held) Key(k, true);
    Press(key);
    for (UINT k : held) Key(k, false);
}

}  // namespace

TEST(Accel, KeysWithModifiersAndCharactersBecomeCommands) {
    HWND hwnd = TopLevel(Class(u"Accel"), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200);
    SetMenu(hwnd, LoadMenuW(Module(), MAKEINTRESOURCEW(1)));  // Save (102) is grayed there
    HACCEL accel = LoadAcceleratorsW(Module(), MAKEINTRESOURCEW(1));
    ASSERT_TRUE(accel);
    // Clears the messages left from creating the window before the first case starts.
    Pump(hwnd, accel);
    struct Case {
        const char* what;
        std::initializer_list<UINT> held;
        UINT key;
        UINT msg;       // WM_COMMAND, WM_SYSCOMMAND or 0 for none
        // A WM_COMMAND from an accelerator has 1 in its high word, so command 101 arrives as
        // 0x00010065. The WM_SYSCOMMAND case expects the bare command.
        WPARAM wParam;  // expected
    } cases[] = {
        {"Ctrl+O", {VK_CONTROL}, 'O', WM_COMMAND, MAKEWPARAM(101, 1)},
        {"O alone", {}, 'O', 0, 0},
        {"Ctrl+Shift+O has a modifier too many", {VK_CONTROL, VK_SHIFT}, 'O', 0, 0},
        {"Ctrl+Shift+S on a grayed item", {VK_CONTROL, VK_SHIFT}, 'S', 0, 0},
        {"the character a", {}, 'A', WM_COMMAND, MAKEWPARAM(501, 1)},
        {"the character A differs", {VK_SHIFT}, 'A', 0, 0},
        {"Ctrl+B as control code 2", {VK_CONTROL}, 'B', WM_COMMAND, MAKEWPARAM(502, 1)},
        {"Alt+X", {VK_MENU}, 'X', WM_COMMAND, MAKEWPARAM(503, 1)},
        {"Ctrl+Q names a system menu command", {VK_CONTROL}, 'Q', WM_SYSCOMMAND, SC_CLOSE},
    };
    for (auto& c : cases) {
        // A new spy for each case, so nothing recorded by an earlier one is counted.
        MessageSpy spy(hwnd);
        Chord(c.held, c.key);
        Pump(hwnd, accel);
        std::vector<WPARAM> got;
        for (auto& m : spy.Messages())
            if (m.msg == WM_COMMAND || m.msg == WM_SYSCOMMAND) got.push_back(m.wParam);
        if (c.msg) {
            ASSERT_EQ(got.size(), 1u) << c.what;
            EXPECT_EQ(got[0], c.wParam) << c.what;
            EXPECT_EQ(spy.Ids({WM_COMMAND, WM_SYSCOMMAND}).front(), c.msg) << c.what;
        } else {
            EXPECT_TRUE(got.empty()) << c.what;
        }
        // SC_CLOSE destroys the window, so that case has to stay last in the table.
        if (c.msg == WM_SYSCOMMAND) {
            EXPECT_FALSE(IsWindow(hwnd)) << c.what;
        } else if (c.key == 'O' && c.msg) {
            // The menu that holds the command is prepared first.
            EXPECT_EQ(spy.Ids({WM_INITMENU, WM_INITMENUPOPUP, WM_COMMAND}),
                      (std::vector<UINT>{WM_INITMENU, WM_INITMENUPOPUP, WM_COMMAND}));
        }
    }
    DestroyAcceleratorTable(accel);
}

TEST(Accel, TablesAreCreatedCopiedAndDestroyed) {
    ACCEL entries[] = {{FVIRTKEY | FCONTROL, 'N', 1}, {0, 'n', 2}, {FALT, 0xE9, 3}};
    HACCEL a = CreateAcceleratorTableA(entries, 3);
    ASSERT_TRUE(a);
    // A null buffer asks for the number of entries.
    EXPECT_EQ(CopyAcceleratorTableW(a, nullptr, 0), 3);
    ACCEL out[3]{};
    // Only two entries fit here; the third keeps its zero fill, which the cmd check below
    // confirms.
    EXPECT_EQ(CopyAcceleratorTableW(a, out, 2), 2);
    EXPECT_EQ(out[0].fVirt, FVIRTKEY | FCONTROL);
    EXPECT_EQ(out[0].key, 'N');
    EXPECT_EQ(out[1].cmd, 2);
    EXPECT_EQ(out[2].cmd, 0);
    EXPECT_EQ(CopyAcceleratorTableA(a, out, 3), 3);
    EXPECT_EQ(out[2].key, 0xE9);  // ANSI in, ANSI out

    SetLastError(0);
    EXPECT_EQ(CreateAcceleratorTableW(entries, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_TRUE(DestroyAcceleratorTable(a));
    SetLastError(0);
    // The handle is stale after the first destroy, so a second one must fail with an error, as
    // must translating with it.
    EXPECT_FALSE(DestroyAcceleratorTable(a));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ACCEL_HANDLE));
    MSG msg{nullptr, WM_KEYDOWN, 'N', 0, 0, {}};
    SetLastError(0);
    EXPECT_EQ(TranslateAcceleratorW(nullptr, a, &msg), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ACCEL_HANDLE));
    SetLastError(0);
    EXPECT_EQ(LoadAcceleratorsW(Module(), MAKEINTRESOURCEW(9)), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
}
