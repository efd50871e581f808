#include <gtest/gtest.h>
#include <windows.h>

TEST(Keys, Smoke) {
    HKEY key;
    DWORD disp = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Zel", 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key, &disp));
    EXPECT_EQ(REG_CREATED_NEW_KEY, disp);
    DWORD v = 5;
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, u"x", 0, REG_DWORD, (BYTE*)&v, 4));
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(key));
}
