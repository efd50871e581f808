// Browsing for a folder as a program does: a titled dialog, the callback preselecting a
// folder, the user opening folders and pressing OK or Cancel; the item list it returns read
// back as a path; the special folders' item lists.
#include <gtest/gtest.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "zel/browse_testing.h"
#include "zel/testing.h"

using namespace zel::shell::testing;
using zel::user::testing::SetModalHandler;

namespace {

// What the callback heard: the message and, for BFFM_SELCHANGED, the folder's path.
struct Heard {
    UINT msg;
    // Empty for the other messages, and for a selection without a file-system path such as the
    // computer.
    std::u16string path;
    bool operator==(const Heard&) const = default;
};
// Global because the dialog's callback is a plain function; SetUp empties it so that each test
// sees only its own messages.
std::vector<Heard> g_heard;

// Records each message before acting on it. Setting the selection makes the dialog call back again
// before SendMessageW returns, so recording afterwards would put BFFM_INITIALIZED behind the
// selection change it caused.
int CALLBACK Callback(HWND dlg, UINT msg, LPARAM lp, LPARAM data) {
    WCHAR path[MAX_PATH] = {};
    if (msg == BFFM_SELCHANGED) SHGetPathFromIDListW(reinterpret_cast<LPCITEMIDLIST>(lp), path);
    g_heard.push_back({msg, path});
    // TRUE says that the value passed is a path string and not an item list. Without a start
    // folder in data, the dialog keeps its first selection.
    if (msg == BFFM_INITIALIZED && data) SendMessageW(dlg, BFFM_SETSELECTIONW, TRUE, data);
    return 0;
}

// The marker for failure can't be mistaken for a path, so a failed lookup shows up in the
// comparison.
std::u16string PathOf(LPCITEMIDLIST pidl) {
    WCHAR path[MAX_PATH] = {};
    return SHGetPathFromIDListW(pidl, path) ? std::u16string(path) : u"<none>";
}

// Releases a list through the allocator that SHGetMalloc hands out, as older programs do, so the
// tests also check that this allocator accepts the shell's lists.
void Free(void* p) {
    IMalloc* m = nullptr;
    ASSERT_EQ(S_OK, SHGetMalloc(&m));
    m->Free(p);
}

struct BrowseTest : ::testing::Test {
    HWND owner = nullptr;
    void SetUp() override {
        g_heard.clear();
        WCHAR fonts[MAX_PATH];
        // TRUE creates the folder if it is missing, which the next call needs in order to make
        // Extra inside it.
        ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, fonts, CSIDL_FONTS, TRUE));
        ASSERT_TRUE(CreateDirectoryW(u"C:\\WINDOWS\\Fonts\\Extra", nullptr) ||
                    GetLastError() == ERROR_ALREADY_EXISTS);
        owner = CreateWindowExW(0, u"STATIC", u"Options", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                300, 200, nullptr, nullptr, nullptr, nullptr);
    }
    void TearDown() override {
        // The handler captures locals of the test by reference, so it must not outlive the test
        // body.
        SetModalHandler(nullptr);
        DestroyWindow(owner);
    }
};

// SHBrowseForFolderW runs the dialog modally and the handler plays the user inside that call, so
// what is set up before it must include the handler, and the results are checked only after it
// returns.
TEST_F(BrowseTest, CallbackPreselectsAndTheUserOpensAFolder) {
    // Lower case with a trailing backslash, so the test can tell the file system's spelling from a
    // mere copy of this string.
    const char16_t start[] = u"c:\\windows\\";
    WCHAR name[MAX_PATH] = u"unchanged";
    BROWSEINFOW bi{};
    bi.hwndOwner = owner;
    bi.pszDisplayName = name;
    bi.lpszTitle = u"Temporary folder:";
    bi.ulFlags = BIF_RETURNONLYFSDIRS;
    bi.lpfn = Callback;
    bi.lParam = reinterpret_cast<LPARAM>(start);
    // Neither this value nor the initial name is a result the dialog should give, so the checks
    // below prove that it wrote both.
    bi.iImage = -1;
    // Without this flag a dialog that never called the handler would skip the checks inside it
    // unnoticed.
    bool ran = false;
    SetModalHandler([&](HWND dlg) {
        ran = true;
        ASSERT_TRUE(IsBrowseDialog(dlg));
        EXPECT_EQ(owner, GetParent(dlg));
        EXPECT_EQ(u"Temporary folder:", BrowseTitle(dlg));
        // The callback's selection, as the file system spells it.
        EXPECT_EQ(u"C:\\WINDOWS", SelectedFolder(dlg));
        auto listed = ListedFolders(dlg);
        ASSERT_FALSE(listed.empty());
        EXPECT_EQ(u"..", listed[0]);
        EXPECT_NE(listed.end(), std::find(listed.begin(), listed.end(), u"Fonts"));
        EXPECT_TRUE(OpenFolder(dlg, u"fonts"));
        EXPECT_EQ(u"C:\\WINDOWS\\Fonts", SelectedFolder(dlg));
        EXPECT_EQ((std::vector<std::u16string>{u"..", u"Extra"}), ListedFolders(dlg));
        // A failed opening must leave the selection alone: the path returned after OK is still
        // Fonts.
        EXPECT_FALSE(OpenFolder(dlg, u"Missing"));
        PressBrowseOk(dlg);
    });
    LPITEMIDLIST pidl = SHBrowseForFolderW(&bi);
    EXPECT_TRUE(ran);
    ASSERT_NE(nullptr, pidl);
    EXPECT_EQ(u"C:\\WINDOWS\\Fonts", PathOf(pidl));
    // The display name is the last part of the path only.
    EXPECT_EQ(std::u16string(u"Fonts"), name);
    EXPECT_EQ(0, bi.iImage);
    Free(pidl);
    // The computer first, then the callback's folder, then the one opened.
    EXPECT_EQ(g_heard, (std::vector<Heard>{{BFFM_SELCHANGED, u""},
                                           {BFFM_INITIALIZED, u""},
                                           {BFFM_SELCHANGED, u"C:\\WINDOWS"},
                                           {BFFM_SELCHANGED, u"C:\\WINDOWS\\Fonts"}}));
}

TEST_F(BrowseTest, OkNeedsAFileSystemFolderAndCancelReturnsNothing) {
    struct Case {
        UINT flags;
        bool press;  // OK, else Cancel
        bool okOnComputer;
        const char* expected;  // the path returned, null for none
    } cases[] = {
        {BIF_RETURNONLYFSDIRS, true, false, "C:\\"},
        {0, true, true, ""},  // the computer itself: no path
        {BIF_RETURNONLYFSDIRS, false, false, nullptr},
    };
    for (const Case& c : cases) {
        char name[MAX_PATH] = "";
        BROWSEINFOA bi{};
        bi.hwndOwner = owner;
        bi.pszDisplayName = name;
        bi.lpszTitle = "Pick";
        bi.ulFlags = c.flags;
        SetModalHandler([&](HWND dlg) {
            // Up from the root of C: is the computer, listing the drives.
            SendMessageA(dlg, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>("C:\\"));
            EXPECT_EQ(u"C:\\", SelectedFolder(dlg));
            EXPECT_TRUE(OpenFolder(dlg, u".."));
            EXPECT_EQ(u"", SelectedFolder(dlg));
            auto drives = ListedFolders(dlg);
            EXPECT_NE(drives.end(), std::find(drives.begin(), drives.end(), u"C:"));
            // Compared with FALSE because IsWindowEnabled promises only a nonzero value, not 1.
            EXPECT_EQ(c.okOnComputer, IsWindowEnabled(GetDlgItem(dlg, IDOK)) != FALSE);
            if (!c.okOnComputer) {
                EXPECT_TRUE(OpenFolder(dlg, u"C:"));
            }
            if (c.press)
                PressBrowseOk(dlg);
            else
                PressBrowseCancel(dlg);
        });
        LPITEMIDLIST pidl = SHBrowseForFolderA(&bi);
        if (!c.expected) {
            EXPECT_EQ(nullptr, pidl);
            continue;
        }
        ASSERT_NE(nullptr, pidl) << c.flags;
        // Starts as a non-empty string so that the computer's case proves the failing call emptied
        // the buffer.
        char path[MAX_PATH] = "x";
        // For the computer there is a list but no path: expected is an empty string, so the call
        // must return FALSE.
        EXPECT_EQ(*c.expected != 0, SHGetPathFromIDListA(pidl, path) != FALSE);
        EXPECT_STREQ(c.expected, path);
        Free(pidl);
    }
    EXPECT_EQ(nullptr, SHBrowseForFolderW(nullptr));
}

TEST(ItemListTest, SpecialFoldersByItemList) {
    WCHAR fonts[MAX_PATH];
    // Creates the Fonts folder if needed, since SHGetSpecialFolderLocation looks it up without
    // creating it.
    ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, fonts, CSIDL_FONTS, TRUE));
    struct Case {
        int csidl;
        HRESULT hr;
        const char16_t* path;  // null: no file-system path
    } cases[] = {
        {CSIDL_FONTS, S_OK, u"C:\\WINDOWS\\Fonts"},
        {CSIDL_DESKTOP, S_OK, u"C:\\WINDOWS\\Desktop"},
        {CSIDL_DRIVES, S_OK, nullptr},
        {0x77, E_INVALIDARG, nullptr},
    };
    for (const Case& c : cases) {
        // An impossible pointer, so the failing case shows that the call itself reset it to null.
        LPITEMIDLIST pidl = reinterpret_cast<LPITEMIDLIST>(1);
        EXPECT_EQ(c.hr, SHGetSpecialFolderLocation(nullptr, c.csidl, &pidl)) << c.csidl;
        if (FAILED(c.hr)) {
            EXPECT_EQ(nullptr, pidl);
            continue;
        }
        WCHAR path[MAX_PATH] = u"x";
        // The desktop's empty list still yields a path, that of the desktop's directory, while the
        // computer's list yields none.
        EXPECT_EQ(c.path != nullptr, SHGetPathFromIDListW(pidl, path) != FALSE) << c.csidl;
        EXPECT_EQ(std::u16string(c.path ? c.path : u""), path);
        CoTaskMemFree(pidl);
    }
    EXPECT_EQ(E_INVALIDARG, SHGetSpecialFolderLocation(nullptr, CSIDL_FONTS, nullptr));
    WCHAR path[MAX_PATH];
    EXPECT_FALSE(SHGetPathFromIDListW(nullptr, path));
    // A list the shell did not make names nothing.
    const BYTE foreign[] = {6, 0, 'Q', 'Q', 'a', 0, 0, 0};
    // The list is well formed: a six-byte item, then the zero size at offset 6. It gets past the
    // size checks and is turned down only because QQ is not the folder mark.
    EXPECT_FALSE(SHGetPathFromIDListW(reinterpret_cast<LPCITEMIDLIST>(foreign), path));
}

}  // namespace
