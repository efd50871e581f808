/*
 * Tests the version information calls against real module files, from finding the file to querying
 * single values. The fixture tests read prepared modules: they size a buffer, fill it and then
 * query it through the ANSI and wide calls, which share one block. The VersionBlocks tests instead
 * build modules in memory, spoil a length, an offset or a size, and write them to the system
 * folder to be read by name. Error codes are cleared before the failing calls, so that a stale
 * code cannot pass for the expected one.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>

#include "../../kernel32/tests/module_test_support.h"
#include "../../kernel32/tests/resource_builder.h"
#include "zel/paths.h"

namespace {

// zfixture.dll carries version 2.1.3.4 (product 2.0) with strings in table 040904E4.
class VersionInfo : public testing::Test {
  protected:
    // Runs before each VersionInfo test. The tests ask for the fixture in small letters and in
    // capitals, so it must be found whatever the case.
    void SetUp() override {
        zeltest::LinkIntoSystem("zfixture.dll", "ZFIXTURE.DLL");
        zeltest::LinkIntoSystem("zfail.dll", "ZFAIL.DLL");
    }
};

// The handle starts at 1 so that the check for 0 proves the call wrote it. Without version
// information the result is empty, which callers must check before they query it.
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
    // The full path names the file directly, while the bare name has to be found by searching.
    for (const char* file : {"C:\\WINDOWS\\SYSTEM32\\zfixture.dll", "zfixture.dll"}) {
        SCOPED_TRACE(file);
        auto data = ReadInfoA(file);
        ASSERT_FALSE(data.empty()) << GetLastError();
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        // The pointer returned leads into data rather than to a copy, so data must outlive it.
        ASSERT_TRUE(VerQueryValueA(data.data(), "\\", reinterpret_cast<LPVOID*>(&fixed), &length));
        EXPECT_EQ(length, sizeof(VS_FIXEDFILEINFO));
        EXPECT_EQ(fixed->dwSignature, static_cast<DWORD>(VS_FFI_SIGNATURE));
        // Each DWORD holds two parts of the version, the earlier in the high word: 2.1 is
        // 0x00020001 and 3.4 is 0x00030004.
        EXPECT_EQ(fixed->dwFileVersionMS, 0x00020001u);
        EXPECT_EQ(fixed->dwFileVersionLS, 0x00030004u);
        EXPECT_EQ(fixed->dwProductVersionMS, 0x00020000u);
        EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));

        DWORD* translation = nullptr;
        // A wide query on a block that the ANSI call read: the block must serve both.
        ASSERT_TRUE(VerQueryValueW(data.data(), u"\\VarFileInfo\\Translation",
                                   reinterpret_cast<LPVOID*>(&translation), &length));
        EXPECT_EQ(length, 4u);
        // The low word is the language, 0x0409, and the high word the code page, 0x04E4. String
        // table names put the language first, hence 040904E4.
        EXPECT_EQ(*translation, 0x04E40409u);
    }
}

TEST_F(VersionInfo, StringsInBothCharacterSets) {
    std::vector<unsigned char> data(
        GetFileVersionInfoSizeW(u"C:\\WINDOWS\\SYSTEM32\\ZFIXTURE.DLL", nullptr));
    ASSERT_FALSE(data.empty());
    ASSERT_TRUE(GetFileVersionInfoW(u"C:\\WINDOWS\\SYSTEM32\\ZFIXTURE.DLL", 0,
                                    static_cast<DWORD>(data.size()), data.data()));
    // The second key is in small letters, so lookup must ignore case. In the third value the
    // accented letter is U+00E9 in the wide string and the single byte E9 in the ANSI one.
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
        // Widening char by char is enough because the keys are plain ASCII.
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

    // The paths fail at different depths: a string absent from an existing table, a table absent
    // from StringFileInfo, and an absent top-level block.
    for (const char* missing : {"\\StringFileInfo\\040904E4\\ProductName",
                                "\\StringFileInfo\\04070000", "\\NoSuchBlock"}) {
        SetLastError(0);
        EXPECT_FALSE(VerQueryValueA(data.data(), missing, &value, &length)) << missing;
        // The query before the loop left 9 here, for "Zelvanor" and its terminator, so 0 shows
        // that a failed query resets the length.
        EXPECT_EQ(length, 0u);
        EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
    }
}

TEST_F(VersionInfo, FilesWithoutVersionInformation) {
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // anything reads it.
    std::ofstream(zeltest::SystemFolder() / "readme.txt") << "not a module";
    // The running test program itself serves as the module without resources.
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
        // Reading without a successful size call first must fail with the same code, even with a
        // real buffer at hand.
        EXPECT_FALSE(GetFileVersionInfoA(c.file.c_str(), 0, sizeof buffer, buffer));
        EXPECT_EQ(GetLastError(), c.error);
    }
}

// A module file in the system folder carrying `block` as its version resource.
void WriteModule(const std::string& name, const zeltest::Bytes& file) {
    // The VersionBlocks tests have no fixture to prepare the folder, so it is made here; an
    // existing one is no error. Opening the stream truncates, so a name can be written again for
    // each case.
    std::filesystem::create_directories(zeltest::SystemFolder());
    std::ofstream(zeltest::SystemFolder() / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
}

// Type 16 is RT_VERSION, and the block is stored under id 1.
zeltest::Bytes VersionModule(const zeltest::Bytes& block) {
    return zeltest::ModuleFile(zeltest::BuildImage({{16, u"", 1, u"", 0, block}}));
}

TEST(VersionBlocks, LengthWordClaimingMoreThanTheResourceStaysInTheBuffer) {
    // An 8-byte block whose length word says 32, and a block with a string whose length word
    // claims 64 bytes more than it has: the buffer GetFileVersionInfoSize sized, and the ANSI
    // copies VerQueryValueA makes in it, must hold.
    zeltest::Bytes tiny;
    // Four 16-bit words make the 8 bytes; the first is the length word.
    for (uint32_t w : {32, 0, 0, 0}) zeltest::Put16(tiny, w);
    zeltest::Bytes text;
    zeltest::PutText(text, u"Zelvanor", true);
    zeltest::Bytes named = zeltest::VersionNode(u"VS_VERSION_INFO", {}, 0, 0,
                                                {zeltest::VersionNode(u"Name", text, 9, 1, {})});
    // Only the length word changes and no bytes are added, so the claim runs 64 bytes past the
    // block's end.
    zeltest::Set16(named, 0, uint32_t(named.size() + 64));
    struct Case {
        const char* file;
        zeltest::Bytes block;
        bool hasName;
    } cases[] = {{"tiny.dll", tiny, false}, {"named.dll", named, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        WriteModule(c.file, VersionModule(c.block));
        DWORD size = GetFileVersionInfoSizeA(c.file, nullptr);
        // The size follows the real resource and not its length word: the 8-byte block gives 2 * 8
        // + 4 = 20, where the claimed 32 would give 68.
        ASSERT_EQ(size, 2 * c.block.size() + 4);
        // The last 64 bytes are a guard zone. The calls are told only size, so any change beyond
        // it is an overrun.
        std::vector<unsigned char> buffer(size + 64, 0xCC);
        ASSERT_TRUE(GetFileVersionInfoA(c.file, 0, size, buffer.data()));
        LPVOID value = nullptr;
        UINT length = 0;
        EXPECT_TRUE(VerQueryValueA(buffer.data(), "\\", &value, &length));
        if (c.hasName) {
            // The ANSI query comes first, so the wide one after it also shows that the conversion
            // left the original string alone.
            ASSERT_TRUE(VerQueryValueA(buffer.data(), "\\Name", &value, &length));
            EXPECT_STREQ(static_cast<const char*>(value), "Zelvanor");
            ASSERT_TRUE(VerQueryValueW(buffer.data(), u"\\Name", &value, &length));
            EXPECT_EQ(std::u16string(static_cast<const char16_t*>(value)), u"Zelvanor");
        }
        // This runs last so that it covers the queries as well as the read.
        for (size_t i = size; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xCC) << "at " << i;
    }
}

TEST(VersionBlocks, DamagedModuleFilesAreABadFormat) {
    // Section tables, names and resources that lie outside the file, or sizes no file has: the
    // reader must answer with an error, never allocate what a size claims or throw.
    zeltest::Bytes good = VersionModule(zeltest::VersionInfo({}));
    Elf64_Ehdr header;
    memcpy(&header, good.data(), sizeof header);
    // The offset comes from the header of the good file, which fits because each case starts from
    // a copy of it. The pointer leads into the file's buffer and holds only while that is not
    // resized.
    auto section = [&](zeltest::Bytes& file, int i) {
        return reinterpret_cast<Elf64_Shdr*>(file.data() + header.e_shoff + i * sizeof(Elf64_Shdr));
    };
    // The huge values aim at arithmetic that wraps: an offset of 0x1000 plus a size of 2^64-16
    // comes to 0xFF0, which looks inside the file, and 2^32 cut to 32 bits is 0.
    struct Case {
        const char* what;
        void (*damage)(zeltest::Bytes& file, Elf64_Shdr* names, Elf64_Shdr* resources);
    } cases[] = {
        {"names size 2^64-16",
         [](zeltest::Bytes&, Elf64_Shdr* n, Elf64_Shdr*) { n->sh_size = ~0ull - 15; }},
        {"names size past the end",
         [](zeltest::Bytes& f, Elf64_Shdr* n, Elf64_Shdr*) { n->sh_size = f.size(); }},
        {"names offset past the end",
         [](zeltest::Bytes&, Elf64_Shdr* n, Elf64_Shdr*) { n->sh_offset = 1ull << 40; }},
        {"resources size 2^32",
         [](zeltest::Bytes&, Elf64_Shdr*, Elf64_Shdr* r) { r->sh_size = 1ull << 32; }},
        {"resources offset 2^64-8",
         [](zeltest::Bytes&, Elf64_Shdr*, Elf64_Shdr* r) { r->sh_offset = ~0ull - 7; }},
        {"section table past the end",
         [](zeltest::Bytes& f, Elf64_Shdr*, Elf64_Shdr*) {
             // 65535 entries of 64 bytes need 4194240 bytes, far more than the file has. Index 1
             // still names the section names, so the table's extent is what is wrong.
             auto* h = reinterpret_cast<Elf64_Ehdr*>(f.data());
             h->e_shnum = 0xFFFF;
             h->e_shstrndx = 1;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case keeps the damage from adding up.
        zeltest::Bytes file = good;
        c.damage(file, section(file, 1), section(file, 2));
        WriteModule("damaged.dll", file);
        SetLastError(0);
        EXPECT_EQ(GetFileVersionInfoSizeW(u"damaged.dll", nullptr), 0u);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_FORMAT));
        SetLastError(0);
        // The loader must reject the same file with the same code as the version call; with a null
        // result there is no module to free.
        EXPECT_EQ(LoadLibraryExW(u"damaged.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE), nullptr);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_FORMAT));
    }
    // The undamaged file reads.
    WriteModule("good.dll", good);
    // This is the control: it shows that the errors above come from the damage and not from the
    // way the module is built.
    EXPECT_GT(GetFileVersionInfoSizeW(u"good.dll", nullptr), 0u);
}

}  // namespace
