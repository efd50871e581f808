// Files dropped on a window that accepts them, read back as the window's program reads them;
// and the special folders the programs ask for, recorded in the registry and made on request.
#include <gtest/gtest.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "zel/drop_testing.h"
#include "zel/testing.h"

namespace {

// What the window procedure read from the drop, kept for the test to check after the messages have
// been pumped. The file names are copied because the drop handle is gone by then.
struct Dropped {
    UINT count = 0;
    std::vector<UINT> lengths;
    std::vector<std::u16string> names;
    std::string firstAnsi;
    UINT shortCopy = 0;
    POINT pt{};
    BOOL client = FALSE;
    int drops = 0;
};
Dropped g_dropped;

// Reads everything it can from the drop while the handle is valid and stores it in g_dropped.
// Other messages get the default handling.
LRESULT CALLBACK DropTarget(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_DROPFILES) {
        auto drop = reinterpret_cast<HDROP>(w);
        Dropped& d = g_dropped;
        ++d.drops;
        // The index 0xFFFFFFFF asks for the number of files instead of a name.
        d.count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < d.count; ++i) {
            // With a null buffer the call returns the length the name needs, without its
            // terminator.
            d.lengths.push_back(DragQueryFileW(drop, i, nullptr, 0));
            WCHAR buf[MAX_PATH];
            DragQueryFileW(drop, i, buf, MAX_PATH);
            d.names.push_back(buf);
        }
        char ansi[MAX_PATH];
        DragQueryFileA(drop, 0, ansi, MAX_PATH);
        d.firstAnsi = ansi;
        WCHAR small[4];
        // Room for four characters holds three and the terminator, so "C:\Samples\one.wav" is cut
        // to "C:\" and 3 comes back.
        d.shortCopy = DragQueryFileW(drop, 0, small, 4);
        // Valid indexes end at count - 1, so count itself is the first one that must yield
        // nothing.
        EXPECT_EQ(DragQueryFileW(drop, d.count, small, 4), 0u);
        d.client = DragQueryPoint(drop, &d.pt);
        // DragFinish frees the drop's memory, so it has to follow the last query.
        DragFinish(drop);
        return 0;
    }
    return DefWindowProcW(h, m, w, l);
}

TEST(DropFilesTest, AWindowThatAcceptsFilesReadsWhatWasDropped) {
    // The record is global and its vectors are appended to, so an earlier run's results have to be
    // cleared.
    g_dropped = {};
    WNDCLASSW wc{};
    wc.lpfnWndProc = DropTarget;
    wc.lpszClassName = u"DropTarget";
    RegisterClassW(&wc);
    HWND frame = CreateWindowExW(0, u"DropTarget", u"", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200,
                                 nullptr, nullptr, nullptr, nullptr);
    // The child sits at (50, 40) in the frame and never accepts files itself, which forces the
    // search upwards to its parent.
    HWND view = CreateWindowExW(0, u"Static", u"", WS_CHILD | WS_VISIBLE, 50, 40, 100, 100, frame,
                                nullptr, nullptr, nullptr);
    // Nothing takes files yet.
    EXPECT_FALSE(zel::shell::testing::DropFiles(view, {10, 10}, {u"C:\\a.wav"}));
    DragAcceptFiles(frame, TRUE);
    EXPECT_TRUE(GetWindowLongW(frame, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
    // Dropped on the child, the files reach the frame that accepts them, at the frame's point.
    EXPECT_TRUE(zel::shell::testing::DropFiles(view, {10, 10},
                                               {u"C:\\Samples\\one.wav", u"Z:\\tmp\\Two.WAV"}));
    // WM_DROPFILES is posted, not sent, so g_dropped is filled only once the queue has been
    // pumped.
    zel::user::testing::PumpUntilIdle();
    EXPECT_EQ(g_dropped.drops, 1);
    EXPECT_EQ(g_dropped.count, 2u);
    EXPECT_EQ(g_dropped.names,
              (std::vector<std::u16string>{u"C:\\Samples\\one.wav", u"Z:\\tmp\\Two.WAV"}));
    // "C:\Samples\one.wav" has 18 characters and "Z:\tmp\Two.WAV" has 14.
    EXPECT_EQ(g_dropped.lengths, (std::vector<UINT>{18, 14}));
    EXPECT_EQ(g_dropped.firstAnsi, "C:\\Samples\\one.wav");
    EXPECT_EQ(g_dropped.shortCopy, 3u);
    // The point (10, 10) in the child moves by the child's offset of (50, 40) to become (60, 50)
    // in the frame.
    EXPECT_EQ(g_dropped.pt.x, 60);
    EXPECT_EQ(g_dropped.pt.y, 50);
    EXPECT_TRUE(g_dropped.client);
    // Turning acceptance off must bring back the first state, in which a drop finds no taker.
    DragAcceptFiles(frame, FALSE);
    EXPECT_FALSE(zel::shell::testing::DropFiles(view, {10, 10}, {u"C:\\a.wav"}));
    EXPECT_EQ(DragQueryFileW(nullptr, 0xFFFFFFFF, nullptr, 0), 0u);
    EXPECT_FALSE(DragQueryPoint(nullptr, nullptr));
    DestroyWindow(frame);
}

// Reads a string value, giving a marker text in place of an error, so a failed comparison shows
// whether the key or the value was absent.
std::u16string Registered(HKEY root, const char16_t* key, const char16_t* value) {
    HKEY k;
    if (RegOpenKeyExW(root, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return u"<no key>";
    WCHAR buf[MAX_PATH] = {};
    // The size leaves out the last character of the zeroed buffer, so the text ends in a null even
    // when the stored data has none.
    DWORD size = sizeof buf - 2;
    LONG r = RegQueryValueExW(k, value, nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(k);
    return r == ERROR_SUCCESS ? buf : u"<no value>";
}

const char16_t kShellFolders[] =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const char16_t kUserShellFolders[] =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

TEST(ShellFoldersTest, FoldersAreMadeOnRequestAndRecorded) {
    // One request and the place where its path must then be recorded: root, key and value name.
    // The rows cover both folder keys and the machine-wide one.
    struct Case {
        int csidl;
        const char16_t* path;
        HKEY root;
        const char16_t* key;
        const char16_t* value;
    } cases[] = {
        {CSIDL_FAVORITES, u"C:\\WINDOWS\\Favorites", HKEY_CURRENT_USER, kShellFolders,
         u"Favorites"},
        {CSIDL_PROGRAMS | CSIDL_FLAG_CREATE, u"C:\\WINDOWS\\Start Menu\\Programs",
         HKEY_CURRENT_USER, kUserShellFolders, u"Programs"},
        {CSIDL_FONTS, u"C:\\WINDOWS\\Fonts", HKEY_CURRENT_USER, kShellFolders, u"Fonts"},
        {CSIDL_PROGRAM_FILES_COMMON, u"C:\\Program Files\\Common Files", HKEY_LOCAL_MACHINE,
         u"Software\\Microsoft\\Windows\\CurrentVersion", u"CommonFilesDir"},
    };
    for (const Case& c : cases) {
        WCHAR path[MAX_PATH] = {};
        // The last argument asks for the folder to be created, which the directory check below
        // relies on.
        ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, path, c.csidl, TRUE));
        EXPECT_EQ(std::u16string(path), c.path);
        DWORD a = GetFileAttributesW(path);
        EXPECT_TRUE(a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY));
        EXPECT_EQ(Registered(c.root, c.key, c.value), c.path);
    }
    // A folder the registry names elsewhere is that folder.
    HKEY k;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kShellFolders, 0, nullptr, 0, KEY_WRITE, nullptr,
                              &k, nullptr),
              ERROR_SUCCESS);
    const char16_t moved[] = u"C:\\Elsewhere\\Favs";
    // The byte count is sizeof the array, so the terminator is stored with the text, as REG_SZ
    // expects.
    RegSetValueExW(k, u"Favorites", 0, REG_SZ, reinterpret_cast<const BYTE*>(moved), sizeof moved);
    RegCloseKey(k);
    char ansi[MAX_PATH];
    // The moved folder does not exist yet: without the create flag the call fails, and with it the
    // next call makes the folder and returns its path.
    EXPECT_FALSE(SHGetSpecialFolderPathA(nullptr, ansi, CSIDL_FAVORITES, FALSE));
    EXPECT_TRUE(SHGetSpecialFolderPathA(nullptr, ansi, CSIDL_FAVORITES, TRUE));
    EXPECT_STREQ(ansi, "C:\\Elsewhere\\Favs");
    WCHAR path[MAX_PATH];
    // An unknown folder number and a null output buffer must both be refused, even with creation
    // asked for.
    EXPECT_FALSE(SHGetSpecialFolderPathW(nullptr, path, 0x77, TRUE));
    EXPECT_FALSE(SHGetSpecialFolderPathW(nullptr, nullptr, CSIDL_FONTS, TRUE));
}

}  // namespace
