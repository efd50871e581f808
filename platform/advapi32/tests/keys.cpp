/*
 * Pins down how registry keys behave through the Win32 calls: creating and opening, access rights,
 * enumeration order, deletion and the predefined roots. Create makes or opens a key and leaves the
 * handle for the caller to close, while SubKeysA walks the children of a handle that stays open.
 * Wide and ANSI calls are mixed on the same keys, so both forms have to reach the same store. The
 * tests use separate paths under Software, and some need theirs to be absent at the start, since
 * they expect a new key or an exact list of names.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

// A failure is recorded with EXPECT, because ASSERT cannot be used in a function that returns a
// value, so the test carries on with whatever handle came back. An existing key is opened without
// notice, as the disposition is not requested.
HKEY Create(HKEY parent, const char16_t* path, REGSAM sam = KEY_ALL_ACCESS, DWORD options = 0) {
    HKEY key = nullptr;
    EXPECT_EQ(ERROR_SUCCESS,
              RegCreateKeyExW(parent, path, 0, nullptr, options, sam, nullptr, &key, nullptr));
    return key;
}

// Collects names by rising index until the call reports ERROR_NO_MORE_ITEMS. The handle needs the
// right to enumerate.
std::vector<std::string> SubKeysA(HKEY key) {
    std::vector<std::string> names;
    char name[64];
    for (DWORD i = 0;; ++i) {
        // In and out: it goes in as the room in the buffer and comes back as the name's length
        // without the terminator. Left alone after "Deep" it would be 4, too small for another
        // name of that length.
        DWORD size = sizeof name;
        LONG e = RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
        if (e == ERROR_NO_MORE_ITEMS) break;
        EXPECT_EQ(ERROR_SUCCESS, e);
        EXPECT_EQ(strlen(name), size);
        names.push_back(name);
    }
    return names;
}

TEST(Keys, CreateOpenAndDisposition) {
    HKEY key;
    DWORD disposition = 0;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Zel\\Deep\\Key", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, &disposition));
    EXPECT_EQ(REG_CREATED_NEW_KEY, disposition);
    RegCloseKey(key);
    // The same path in other case must find the key just made, and the disposition must change
    // from created to opened.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\zel\\deep\\KEY", 0,
                                             nullptr, 0, KEY_READ, nullptr, &key, &disposition));
    EXPECT_EQ(REG_OPENED_EXISTING_KEY, disposition);
    RegCloseKey(key);

    // Parents were created on the way, and names keep the case they were written in.
    ASSERT_EQ(ERROR_SUCCESS,
              RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"software\\ZEL", 0, KEY_READ, &key));
    // The second call spelled it "deep", so this also shows that opening a key does not rename it.
    EXPECT_EQ(std::vector<std::string>{"Deep"}, SubKeysA(key));
    // The key handle is a kernel handle: CloseHandle closes it, after which it is invalid.
    EXPECT_TRUE(CloseHandle(reinterpret_cast<HANDLE>(key)));
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegCloseKey(key));

    // Set to something other than null first, so the check below proves that the failed open
    // cleared it.
    key = reinterpret_cast<HKEY>(1);
    EXPECT_EQ(ERROR_FILE_NOT_FOUND,
              RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Missing", 0, KEY_READ, &key));
    EXPECT_EQ(nullptr, key);
    // Subkey paths are relative to the parent handle; one that starts with a backslash is refused
    // as malformed, not reported as missing.
    EXPECT_EQ(ERROR_BAD_PATHNAME,
              RegOpenKeyExA(HKEY_LOCAL_MACHINE, "\\Software", 0, KEY_READ, &key));
}

TEST(Keys, BadHandles) {
    HKEY key;
    // HKEY_PERFORMANCE_DATA is a predefined key, yet it is expected to fail just like null and a
    // number that is no open handle.
    const HKEY bad[] = {nullptr, reinterpret_cast<HKEY>(0x1234), HKEY_PERFORMANCE_DATA};
    for (HKEY h : bad) {
        EXPECT_EQ(ERROR_INVALID_HANDLE, RegOpenKeyExA(h, "x", 0, KEY_READ, &key));
        EXPECT_EQ(ERROR_INVALID_HANDLE, RegSetValueExA(h, "v", 0, REG_SZ, nullptr, 0));
    }
    // A handle of another kind of object is not a key.
    HANDLE process = GetCurrentProcess();
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegCloseKey(reinterpret_cast<HKEY>(process)));
    // The predefined keys need no closing.
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(HKEY_LOCAL_MACHINE));
}

TEST(Keys, OldFormsReturnTheSameHandleWithoutSubkey) {
    HKEY key = Create(HKEY_LOCAL_MACHINE, u"Software\\Old");
    HKEY same = nullptr;
    // No new handle is made here, so `same` must not be closed separately: the single
    // RegCloseKey(key) at the end covers it.
    EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyA(key, nullptr, &same));
    EXPECT_EQ(key, same);
    EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyW(key, u"", &same));
    EXPECT_EQ(key, same);
    HKEY sub = nullptr;
    EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyA(key, "Sub", &sub));
    EXPECT_NE(key, sub);
    // The size of 2 counts the terminator. The write also shows that RegCreateKeyA, which takes no
    // access mask, returns a writable handle.
    EXPECT_EQ(ERROR_SUCCESS, RegSetValueExA(sub, "v", 0, REG_SZ, (const BYTE*)"x", 2));
    RegCloseKey(sub);
    EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyW(key, u"SUB", &sub));
    RegCloseKey(sub);
    RegCloseKey(key);
}

TEST(Keys, ReadOnlyKeyRefusesWrites) {
    // Creates Ro on the way to Existing. The rights tested below belong to each handle, not to the
    // key, so Ro can be reopened with different ones.
    RegCloseKey(Create(HKEY_LOCAL_MACHINE, u"Software\\Ro\\Existing"));
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Ro", 0, KEY_READ, &key));
    DWORD v = 1;
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegSetValueExA(key, "v", 0, REG_DWORD, (BYTE*)&v, 4));
    // The value does not exist, yet the answer is access denied and not file not found: rights are
    // checked before the lookup.
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteValueA(key, "v"));
    HKEY sub = nullptr;
    EXPECT_EQ(ERROR_ACCESS_DENIED,
              RegCreateKeyExA(key, "New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr));
    // Opening an existing key through it is a read.
    EXPECT_EQ(ERROR_SUCCESS,
              RegCreateKeyExA(key, "Existing", 0, nullptr, 0, KEY_READ, nullptr, &sub, nullptr));
    RegCloseKey(sub);
    // Reading works; a write-only key refuses reads.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExA(key, "v", nullptr, nullptr, nullptr, nullptr));
    RegCloseKey(key);
    // Now the reverse case, with the right to set values and nothing else.
    ASSERT_EQ(ERROR_SUCCESS,
              RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Ro", 0, KEY_SET_VALUE, &key));
    EXPECT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "v", 0, REG_DWORD, (BYTE*)&v, 4));
    // The value exists by now, so the refusal can only come from the missing read right.
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegQueryValueExA(key, "v", nullptr, nullptr, nullptr, nullptr));
    char name[8];
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegEnumKeyA(key, 0, name, sizeof name));
    RegCloseKey(key);
    // Generic rights map onto key rights.
    ASSERT_EQ(ERROR_SUCCESS,
              RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Ro", 0, GENERIC_READ, &key));
    // Finds the value written through the earlier handle, which proves that GENERIC_READ includes
    // querying; the next check shows that it does not include setting.
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "v", nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegSetValueExA(key, "v", 0, REG_DWORD, (BYTE*)&v, 4));
    RegCloseKey(key);
}

TEST(Keys, EnumerationIsSortedIgnoringCase) {
    HKEY key = Create(HKEY_LOCAL_MACHINE, u"Software\\Sort");
    // Created out of order, so neither creation order nor plain byte order, which would put GAMMA
    // before beta, gives the expected list.
    for (const char16_t* name : {u"beta", u"Alpha", u"GAMMA", u"alpha2", u"_under", u"Zulu"})
        RegCloseKey(Create(key, name));
    // The underscore shows which way case is folded: it is 0x5F, after 'Z' (0x5A) but before 'a'
    // (0x61). It comes last only if names are compared in upper case.
    EXPECT_EQ((std::vector<std::string>{"Alpha", "alpha2", "beta", "GAMMA", "Zulu", "_under"}),
              SubKeysA(key));

    // Short buffers: ERROR_MORE_DATA, in characters, room for the terminator needed.
    char16_t wname[8];
    DWORD size = 5;  // "Alpha" needs 6
    EXPECT_EQ(ERROR_MORE_DATA,
              RegEnumKeyExW(key, 0, wname, &size, nullptr, nullptr, nullptr, nullptr));
    size = 6;
    EXPECT_EQ(ERROR_SUCCESS,
              RegEnumKeyExW(key, 0, wname, &size, nullptr, nullptr, nullptr, nullptr));
    // The same variable that went in as 6, with the terminator, comes back as 5, without it.
    EXPECT_EQ(5u, size);
    EXPECT_EQ(std::u16string(u"Alpha"), wname);
    char aname[8];
    // Index 1 is "alpha2", six characters plus the terminator: 6 is one too small and 7 just fits.
    EXPECT_EQ(ERROR_MORE_DATA, RegEnumKeyA(key, 1, aname, 6));
    EXPECT_EQ(ERROR_SUCCESS, RegEnumKeyA(key, 1, aname, 7));
    EXPECT_STREQ("alpha2", aname);
    // Six keys occupy the indexes 0 to 5, so 6 is the first one past the end.
    EXPECT_EQ(ERROR_NO_MORE_ITEMS, RegEnumKeyW(key, 6, wname, 8));
    RegCloseKey(key);
}

TEST(Keys, DeleteRefusedWhileSubkeysExist) {
    HKEY key = Create(HKEY_LOCAL_MACHINE, u"Software\\Del\\Child");
    RegCloseKey(key);
    // Deletion is not recursive: Del still has Child and must stay until that is gone.
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Del"));
    // Deletion ignores case too, and the next call shows that the key has really gone.
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Del\\CHILD"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Del\\Child"));
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\Del"));
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKeyA(HKEY_LOCAL_MACHINE, ""));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, RegDeleteKeyA(HKEY_LOCAL_MACHINE, nullptr));
}

TEST(Keys, HandleToDeletedKeyReportsKeyDeleted) {
    // This handle stays open through the deletion, which must succeed all the same.
    HKEY key = Create(HKEY_LOCAL_MACHINE, u"Software\\Gone");
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Gone"));
    // Even once a key of the same name exists again.
    RegCloseKey(Create(HKEY_LOCAL_MACHINE, u"Software\\Gone"));
    // The handle belongs to the key it was opened on, not to the path. If it were resolved by name
    // again, these calls would reach the new, empty key and the write would succeed.
    DWORD v = 1, size = 4;
    EXPECT_EQ(ERROR_KEY_DELETED, RegSetValueExA(key, "v", 0, REG_DWORD, (BYTE*)&v, 4));
    EXPECT_EQ(ERROR_KEY_DELETED, RegQueryValueExA(key, "v", nullptr, nullptr, (BYTE*)&v, &size));
    char name[8];
    EXPECT_EQ(ERROR_KEY_DELETED, RegEnumKeyA(key, 0, name, sizeof name));
    HKEY sub;
    EXPECT_EQ(ERROR_KEY_DELETED, RegCreateKeyA(key, "x", &sub));
    EXPECT_EQ(ERROR_KEY_DELETED,
              RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr));
    // Only the key is gone; the handle is still valid and has to be closed.
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(key));
}

TEST(Keys, PredefinedRootsMapOntoStoredKeys) {
    // The predefined handles are 32-bit numbers with the top bit set, sign-extended to pointer
    // size: 0x80000000 becomes 0xFFFFFFFF80000000.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(HKEY_CLASSES_ROOT), uintptr_t{0xFFFFFFFF80000000});
    EXPECT_EQ(reinterpret_cast<uintptr_t>(HKEY_USERS), uintptr_t{0xFFFFFFFF80000003});

    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyA(HKEY_CLASSES_ROOT, "CLSID\\{1}", &key));
    // A null subkey sets the default value of the key itself. The size passed is 0, yet the whole
    // string must come back below, so its length is taken from the terminator.
    RegSetValueA(key, nullptr, REG_SZ, "server", 0);
    RegCloseKey(key);
    char data[16];
    LONG size = sizeof data;
    // Written through HKEY_CLASSES_ROOT and read through HKEY_LOCAL_MACHINE: both paths must lead
    // to the same stored key.
    EXPECT_EQ(ERROR_SUCCESS,
              RegQueryValueA(HKEY_LOCAL_MACHINE, "Software\\Classes\\CLSID\\{1}", data, &size));
    EXPECT_STREQ("server", data);

    // Something is stored for the current user first, so that HKEY_USERS has an entry to list.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyA(HKEY_CURRENT_USER, "Software\\App", &key));
    RegCloseKey(key);
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_USERS, nullptr, 0, KEY_READ, &key));
    std::vector<std::string> users = SubKeysA(key);
    RegCloseKey(key);
    ASSERT_EQ(1u, users.size());
    // rfind with position 0 tests for a prefix: it returns 0 only if the name starts with
    // "S-1-5-".
    EXPECT_EQ(0u, users[0].rfind("S-1-5-", 0));
    // The key made through HKEY_CURRENT_USER must be found under that user's entry, which shows
    // that the root is an alias and not a separate tree.
    EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyA(HKEY_USERS, (users[0] + "\\Software\\App").c_str(), &key));
    RegCloseKey(key);
}

}  // namespace
