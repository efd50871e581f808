#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>

#include "../../kernel32/tests/module_test_support.h"
#include "zel/paths.h"

namespace {

// zfixture.dll carries version 2.1.3.4 (product 2.0) with strings in table 040904E4.
class VersionInfo : public testing::Test {
  protected:
    void SetUp() override {
        zeltest::LinkIntoSystem("zfixture.dll", "ZFIXTURE.DLL");
        zeltest::LinkIntoSystem("zfail.dll", "ZFAIL.DLL");
    }
};

std::vector<unsigned char> ReadInfoA(const char* file) {
    DWORD handle = 1;
    DWORD size = GetFileVersionInfoSizeA(file, &handle);
    EXPECT_EQ(handle, 0u);
    std::vector<unsigned char> data(size);
    if (size) {
        EXPECT_TRUE(GetFileVersionInfoA(file, 0, size, data.data()));
    }
    return data;
}

TEST_F(VersionInfo, FixedInfoAndTranslationFromTheFile) {
    for (const char* file : {"C:\\WINDOWS\\SYSTEM32\\zfixture.dll", "zfixture.dll"}) {
        SCOPED_TRACE(file);
        auto data = ReadInfoA(file);
        ASSERT_FALSE(data.empty()) << GetLastError();
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        ASSERT_TRUE(VerQueryValueA(data.data(), "\\", reinterpret_cast<LPVOID*>(&fixed), &length));
        EXPECT_EQ(length, sizeof(VS_FIXEDFILEINFO));
        EXPECT_EQ(fixed->dwSignature, static_cast<DWORD>(VS_FFI_SIGNATURE));
        EXPECT_EQ(fixed->dwFileVersionMS, 0x00020001u);
        EXPECT_EQ(fixed->dwFileVersionLS, 0x00030004u);
        EXPECT_EQ(fixed->dwProductVersionMS, 0x00020000u);
        EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));

        DWORD* translation = nullptr;
        ASSERT_TRUE(VerQueryValueW(data.data(), u"\\VarFileInfo\\Translation",
                                   reinterpret_cast<LPVOID*>(&translation), &length));
        EXPECT_EQ(length, 4u);
        EXPECT_EQ(*translation, 0x04E40409u);
    }
}

TEST_F(VersionInfo, StringsInBothCharacterSets) {
    std::vector<unsigned char> data(
        GetFileVersionInfoSizeW(u"C:\\WINDOWS\\SYSTEM32\\ZFIXTURE.DLL", nullptr));
    ASSERT_FALSE(data.empty());
    ASSERT_TRUE(GetFileVersionInfoW(u"C:\\WINDOWS\\SYSTEM32\\ZFIXTURE.DLL", 0,
                                    static_cast<DWORD>(data.size()), data.data()));
    struct Case {
        const char* key;
        std::u16string wide;
        std::string ansi;
    } cases[] = {
        {"\\StringFileInfo\\040904E4\\FileVersion", u"2.1.3.4", "2.1.3.4"},
        {"\\stringfileinfo\\040904e4\\companyname", u"Zelvanor", "Zelvanor"},
        {"\\StringFileInfo\\040904E4\\FileDescription", u"Caf\u00e9 fixture", "Caf\xe9 fixture"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        LPVOID value = nullptr;
        UINT length = 0;
        std::u16string key(c.key, c.key + strlen(c.key));
        ASSERT_TRUE(VerQueryValueW(data.data(), key.c_str(), &value, &length));
        EXPECT_EQ(length, c.wide.size() + 1);
        EXPECT_EQ(std::u16string(static_cast<const char16_t*>(value)), c.wide);
        ASSERT_TRUE(VerQueryValueA(data.data(), c.key, &value, &length));
        EXPECT_EQ(length, c.ansi.size() + 1);
        EXPECT_EQ(std::string(static_cast<const char*>(value)), c.ansi);
    }
    // The ANSI copies leave the wide strings intact.
    LPVOID value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(
        VerQueryValueW(data.data(), u"\\StringFileInfo\\040904E4\\CompanyName", &value, &length));
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(value)), u"Zelvanor");

    for (const char* missing : {"\\StringFileInfo\\040904E4\\ProductName",
                                "\\StringFileInfo\\04070000", "\\NoSuchBlock"}) {
        SetLastError(0);
        EXPECT_FALSE(VerQueryValueA(data.data(), missing, &value, &length)) << missing;
        EXPECT_EQ(length, 0u);
        EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
    }
}

TEST_F(VersionInfo, FilesWithoutVersionInformation) {
    std::ofstream(zeltest::SystemFolder() / "readme.txt") << "not a module";
    std::string program = zel::paths::ToWindows(std::filesystem::read_symlink("/proc/self/exe"));
    struct Case {
        std::string file;
        DWORD error;
    } cases[] = {
        {"C:\\WINDOWS\\SYSTEM32\\nosuch.dll", ERROR_FILE_NOT_FOUND},
        {"C:\\WINDOWS\\SYSTEM32\\readme.txt", ERROR_RESOURCE_DATA_NOT_FOUND},
        {program, ERROR_RESOURCE_DATA_NOT_FOUND},      // a module without resources
        {"zfail.dll", ERROR_RESOURCE_TYPE_NOT_FOUND},  // resources, but no version
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        SetLastError(0);
        DWORD handle = 1;
        EXPECT_EQ(GetFileVersionInfoSizeA(c.file.c_str(), &handle), 0u);
        EXPECT_EQ(GetLastError(), c.error);
        char buffer[64];
        SetLastError(0);
        EXPECT_FALSE(GetFileVersionInfoA(c.file.c_str(), 0, sizeof buffer, buffer));
        EXPECT_EQ(GetLastError(), c.error);
    }
}

}  // namespace
