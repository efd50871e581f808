// The module stub: the image sits in a ".zelrsrc" section of the file on disk, and loading
// the module registers it with its Windows name, its DllMain (or null) and its resources.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "zel/resource_reader.h"

using zel::resources::ImageReader;
using zel::resources::Key;

namespace {

// Checks that a module's resource image is the same on disk and when loaded. One test takes the
// image from the ELF file and looks resources up in it with ImageReader. The other opens two
// modules, which call back into ZelRegisterModule here, and compares what g_registrations then
// holds with the file. The recorded pointers lead into the loaded modules, so they are used only
// before dlclose.
struct Registration {
    std::string name;
    const void* anchor;
    void* dllMain;
    const unsigned char* resources;
    unsigned long size;
};
std::vector<Registration> g_registrations;

// The contents of a named section of an ELF file, read from its section headers.
std::optional<std::vector<uint8_t>> ReadSection(const std::string& path, const std::string& name) {
    // A path that can't be opened yields no bytes, so it ends at the size check below with the
    // same empty result as a file lacking the section.
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
    Elf64_Ehdr eh;
    if (file.size() < sizeof eh) return std::nullopt;
    std::memcpy(&eh, file.data(), sizeof eh);
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64)
        return std::nullopt;
    // The headers are copied out because a place in the byte vector need not be aligned for
    // Elf64_Shdr. The step is the entry size the file states, not sizeof.
    auto header = [&](size_t i) {
        Elf64_Shdr sh;
        std::memcpy(&sh, file.data() + eh.e_shoff + i * eh.e_shentsize, sizeof sh);
        return sh;
    };
    Elf64_Shdr names = header(eh.e_shstrndx);
    for (size_t i = 0; i < eh.e_shnum; ++i) {
        Elf64_Shdr sh = header(i);
        const char* n = reinterpret_cast<const char*>(file.data() + names.sh_offset + sh.sh_name);
        if (name == n) {
            // SHT_PROGBITS means the section's bytes are stored in the file; a SHT_NOBITS section
            // would have a size but nothing to read.
            EXPECT_EQ(sh.sh_type, static_cast<uint32_t>(SHT_PROGBITS));
            return std::vector<uint8_t>(file.begin() + sh.sh_offset,
                                        file.begin() + sh.sh_offset + sh.sh_size);
        }
    }
    return std::nullopt;
}

// Each string is a little-endian 16-bit count followed by that many UTF-16 units, with no
// terminator. Index 1 steps over one string: a count of 0 moves p by 2 bytes, a count of 3 by 8.
// The index must lie within the block, as the size isn't consulted.
std::u16string FirstString(const zel::resources::Found& block, int index) {
    const unsigned char* p = block.data;
    for (int i = 0; i < index; ++i) p += 2 + 2 * (p[0] | p[1] << 8);
    std::u16string s;
    for (int i = 0, n = p[0] | p[1] << 8; i < n; ++i) s.push_back(p[2 + 2 * i] | p[3 + 2 * i] << 8);
    return s;
}

}  // namespace

// Takes the place of the loader's entry for the modules this test opens.
extern "C" __attribute__((visibility("default"))) void ZelRegisterModule(
    const char* windowsName, const void* anchor, void* dllMain, const unsigned char* resources,
    unsigned long resourceSize) {
    g_registrations.push_back({windowsName, anchor, dllMain, resources, resourceSize});
}

TEST(ModuleStub, ResourceSectionIsInTheFileOnDisk) {
    auto section = ReadSection(RCSAMPLE_PATH, ".zelrsrc");
    ASSERT_TRUE(section);
    ImageReader reader(section->data(), section->size());
    ASSERT_TRUE(reader.Valid());
    auto strings = reader.Find(Key::Id(6), Key::Id(1), 0x0409);
    ASSERT_TRUE(strings);
    EXPECT_EQ(FirstString(*strings, 1), u"RcSample");
    auto data = reader.Find(Key::Id(10), Key::Id(42), 0x0409);
    ASSERT_TRUE(data);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data->data), data->size), "zel");

    EXPECT_FALSE(ReadSection(RCPLAIN_PATH, ".zelrsrc"));
}

TEST(ModuleStub, LoadingRegistersNameDllMainAndResources) {
    void* sample = dlopen(RCSAMPLE_PATH, RTLD_NOW);
    ASSERT_NE(sample, nullptr) << dlerror();
    void* plain = dlopen(RCPLAIN_PATH, RTLD_NOW);
    ASSERT_NE(plain, nullptr) << dlerror();

    // The pointer returned leads into the vector, so it holds only until the next registration.
    // Both modules are opened before the first lookup for that reason.
    auto find = [](const std::string& name) -> const Registration* {
        for (const auto& r : g_registrations)
            if (r.name == name) return &r;
        return nullptr;
    };
    const Registration* s = find("RcSample.dll");
    ASSERT_NE(s, nullptr);
    EXPECT_NE(s->dllMain, nullptr);
    Dl_info info{};
    // dladdr names the file whose mapping holds the address, which ties the anchor to this module.
    ASSERT_NE(dladdr(s->anchor, &info), 0);
    EXPECT_STREQ(info.dli_fname, RCSAMPLE_PATH);
    auto section = ReadSection(RCSAMPLE_PATH, ".zelrsrc");
    ASSERT_TRUE(section);
    // The sizes must agree first, or memcmp could read past the shorter image.
    ASSERT_EQ(s->size, section->size());
    EXPECT_EQ(std::memcmp(s->resources, section->data(), s->size), 0);
    // The DllMain handed over is the module's own, not exported to other modules.
    ASSERT_NE(dladdr(s->dllMain, &info), 0);
    EXPECT_STREQ(info.dli_fname, RCSAMPLE_PATH);
    EXPECT_EQ(dlsym(sample, "DllMain"), nullptr);

    const Registration* p = find("rcplain.dll");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->dllMain, nullptr);
    EXPECT_EQ(p->resources, nullptr);
    EXPECT_EQ(p->size, 0u);
    dlclose(plain);
    dlclose(sample);
}
