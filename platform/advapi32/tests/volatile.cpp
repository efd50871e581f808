#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "zel/machine.h"

namespace {

LONG Create(HKEY parent, const char* path, DWORD options, HKEY* key, DWORD* disposition = nullptr) {
    return RegCreateKeyExA(parent, path, 0, nullptr, options, KEY_ALL_ACCESS, nullptr, key,
                           disposition);
}

std::vector<std::string> SubKeys(HKEY key) {
    std::vector<std::string> names;
    char name[64];
    for (DWORD i = 0; RegEnumKeyA(key, i, name, sizeof name) == ERROR_SUCCESS; ++i)
        names.push_back(name);
    return names;
}

TEST(Volatile, RulesAndEnumeration) {
    HKEY parent, key, child;
    ASSERT_EQ(ERROR_SUCCESS, Create(HKEY_LOCAL_MACHINE, "Software\\Mixed", 0, &parent));
    ASSERT_EQ(ERROR_SUCCESS, Create(parent, "Stored B", 0, &key));
    RegCloseKey(key);
    // Missing parents of a volatile key are volatile too.
    ASSERT_EQ(ERROR_SUCCESS, Create(parent, "Vol A\\Inner", REG_OPTION_VOLATILE, &key));
    RegCloseKey(key);
    ASSERT_EQ(ERROR_SUCCESS, Create(parent, "vol c", REG_OPTION_VOLATILE, &key));

    // Volatile and stored keys enumerate together, in one order.
    EXPECT_EQ((std::vector<std::string>{"Stored B", "Vol A", "vol c"}), SubKeys(parent));

    EXPECT_EQ(ERROR_CHILD_MUST_BE_VOLATILE, Create(key, "Stored", 0, &child));
    EXPECT_EQ(ERROR_CHILD_MUST_BE_VOLATILE, Create(parent, "Vol A\\Stored", 0, &child));
    DWORD disposition = 0;
    ASSERT_EQ(ERROR_SUCCESS, Create(key, "Vol", REG_OPTION_VOLATILE, &child, &disposition));
    EXPECT_EQ(REG_CREATED_NEW_KEY, disposition);
    RegCloseKey(child);
    // Opening an existing volatile key without the option is fine.
    ASSERT_EQ(ERROR_SUCCESS, Create(key, "Vol", 0, &child, &disposition));
    EXPECT_EQ(REG_OPENED_EXISTING_KEY, disposition);
    RegCloseKey(child);

    DWORD v = 7;
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "v", 0, REG_DWORD, (const BYTE*)&v, 4));
    DWORD size = 4;
    v = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "v", nullptr, nullptr, (BYTE*)&v, &size));
    EXPECT_EQ(7u, v);
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKeyA(parent, "vol c"));
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyA(key, "Vol"));
    RegCloseKey(key);
    RegCloseKey(parent);
}

TEST(Volatile, KeysVanishWhenTheMachineStops) {
    HKEY parent, key;
    ASSERT_EQ(ERROR_SUCCESS, Create(HKEY_LOCAL_MACHINE, "Software\\Life", 0, &parent));
    ASSERT_EQ(ERROR_SUCCESS, Create(parent, "Stored", 0, &key));
    RegCloseKey(key);
    ASSERT_EQ(ERROR_SUCCESS, Create(parent, "Session", REG_OPTION_VOLATILE, &key));

    zel::machine().Shutdown();

    EXPECT_EQ((std::vector<std::string>{"Stored"}), SubKeys(parent));
    DWORD v = 1;
    EXPECT_EQ(ERROR_KEY_DELETED, RegSetValueExA(key, "v", 0, REG_DWORD, (const BYTE*)&v, 4));
    RegCloseKey(key);
    RegCloseKey(parent);
}

}  // namespace
