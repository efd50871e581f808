// Builds compiled resource images and the Windows resource formats by hand, for tests and the
// test modules. Usable in constant expressions, so a test module can place an image in its
// ".zelrsrc" section.
#pragma once
#include <elf.h>
#include <stdint.h>
#include <string.h>

#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include "zel/resource_image.h"

namespace zeltest {

using Bytes = std::vector<unsigned char>;

// Appends the low 16 bits in little-endian order and drops the rest, so 0x12345 becomes the bytes
// 45 23. Callers that store a length this way must keep it below 65536.
constexpr void Put16(Bytes& v, uint32_t x) {
    v.push_back(static_cast<unsigned char>(x));
    v.push_back(static_cast<unsigned char>(x >> 8));
}
constexpr void Put32(Bytes& v, uint32_t x) {
    Put16(v, x & 0xFFFF);
    Put16(v, x >> 16);
}
// Overwrites bytes that already exist, for fields whose value is known only after later data has
// been appended. The vector must already reach at least at + 2 bytes.
constexpr void Set16(Bytes& v, size_t at, uint32_t x) {
    v[at] = static_cast<unsigned char>(x);
    v[at + 1] = static_cast<unsigned char>(x >> 8);
}
constexpr void Set32(Bytes& v, size_t at, uint32_t x) {
    Set16(v, at, x & 0xFFFF);
    Set16(v, at + 2, x >> 16);
}
// Pads with zeros, counting from the start of the vector. The alignment therefore holds in the
// final image only if these bytes are placed at an offset aligned at least as strictly.
constexpr void Align(Bytes& v, size_t to) {
    while (v.size() % to) v.push_back(0);
}
constexpr void PutText(Bytes& v, std::u16string_view s, bool terminate) {
    for (char16_t c : s) Put16(v, c);
    if (terminate) Put16(v, 0);
}

// One resource: a numeric type or name when the string is empty.
struct Item {
    uint32_t typeId = 0;
    // The views do not own their text, so the characters must outlive the call that builds the
    // image.
    std::u16string_view typeName;
    uint32_t nameId = 0;
    std::u16string_view nameName;
    uint16_t language = 0;
    Bytes data;
};

// Lays out a 16-byte header, one table entry per item in the given order, then each item's names
// and data. Every offset stored in an entry counts from the start of the image.
constexpr Bytes BuildImage(const std::vector<Item>& items) {
    Bytes v;
    Put32(v, ZEL_RESOURCE_IMAGE_MAGIC);
    Put32(v, static_cast<uint32_t>(items.size()));
    Put32(v, 0);  // total size, set below
    Put32(v, 0);
    size_t table = v.size();
    // The whole table is reserved before any name or data is appended, so the variable-sized part
    // starts after it and the entries can be filled in by offset.
    v.resize(table + items.size() * sizeof(ZelResourceEntry));
    auto putName = [&v](std::u16string_view name) -> uint32_t {
        // Offset 0 can stand for "no name" because the header occupies it, so no real name can
        // start there.
        if (name.empty()) return 0;
        Align(v, 8);
        uint32_t at = static_cast<uint32_t>(v.size());
        Put16(v, static_cast<uint32_t>(name.size()));
        PutText(v, name, false);
        return at;
    };
    for (size_t i = 0; i < items.size(); ++i) {
        const Item& it = items[i];
        // An offset rather than a pointer, because the appends below may reallocate the vector.
        size_t e = table + i * sizeof(ZelResourceEntry);
        uint32_t typeName = putName(it.typeName);
        uint32_t nameName = putName(it.nameName);
        Align(v, 8);
        uint32_t data = static_cast<uint32_t>(v.size());
        v.insert(v.end(), it.data.begin(), it.data.end());
        Set32(v, e + 0, it.typeId);
        Set32(v, e + 4, typeName);
        Set32(v, e + 8, it.nameId);
        Set32(v, e + 12, nameName);
        Set16(v, e + 16, it.language);
        Set16(v, e + 18, 0);
        Set32(v, e + 20, data);
        Set32(v, e + 24, static_cast<uint32_t>(it.data.size()));
    }
    Align(v, 8);
    // The size is known only now. It includes the final padding, so it is a multiple of 8.
    Set32(v, 8, static_cast<uint32_t>(v.size()));
    return v;
}

// A string-table block: 16 strings, each a WORD length and that many UTF-16 units.
constexpr Bytes StringBlock(const std::vector<std::u16string_view>& strings) {
    Bytes v;
    for (size_t i = 0; i < 16; ++i) {
        std::u16string_view s = i < strings.size() ? strings[i] : std::u16string_view();
        Put16(v, static_cast<uint32_t>(s.size()));
        PutText(v, s, false);
    }
    return v;
}

// One node of a version-information tree: header, key, value, children, 32-bit aligned.
constexpr Bytes VersionNode(std::u16string_view key, const Bytes& value, uint32_t valueLength,
                            uint32_t type, const std::vector<Bytes>& children) {
    Bytes v;
    Put16(v, 0);
    Put16(v, valueLength);
    Put16(v, type);
    PutText(v, key, true);
    // For the key "Translation" the header and key take 6 + 24 = 30 bytes, so two zeros put the
    // value at 32.
    Align(v, 4);
    v.insert(v.end(), value.begin(), value.end());
    for (const Bytes& child : children) {
        // A child was padded relative to its own start, so it must begin on a multiple of 4 here
        // for its inner alignment to survive the copy.
        Align(v, 4);
        v.insert(v.end(), child.begin(), child.end());
    }
    // Covers the children and the padding between them, but not the padding a parent adds before
    // the next sibling.
    Set16(v, 0, static_cast<uint32_t>(v.size()));
    return v;
}

struct VersionSpec {
    uint32_t fileMS = 0, fileLS = 0, productMS = 0, productLS = 0;
    // Language and code page in hexadecimal, language first. It names the same pair as translation
    // below, which holds the language in its low word, so change both together.
    std::u16string_view table = u"040904E4";
    std::vector<std::pair<std::u16string_view, std::u16string_view>> strings;
    uint32_t translation = 0x04E40409;  // language 0x0409, code page 1252
};

constexpr Bytes VersionInfo(const VersionSpec& version) {
    Bytes fixed;
    // Thirteen 32-bit values, 52 bytes in all, which is the value length given to the root node.
    // Each version has its high half before its low half.
    for (uint32_t x : {0xFEEF04BDu, 0x00010000u, version.fileMS, version.fileLS, version.productMS,
                       version.productLS, 0x3Fu, 0u, 0x00040004u, 2u, 0u, 0u, 0u})
        Put32(fixed, x);
    std::vector<Bytes> strings;
    for (const auto& [name, text] : version.strings) {
        Bytes value;
        PutText(value, text, true);
        strings.push_back(VersionNode(name, value, static_cast<uint32_t>(text.size() + 1), 1, {}));
    }
    Bytes table = VersionNode(version.table, {}, 0, 1, strings);
    Bytes stringInfo = VersionNode(u"StringFileInfo", {}, 0, 1, {table});
    Bytes translation;
    Put32(translation, version.translation);
    Bytes var = VersionNode(u"Translation", translation, 4, 0, {});
    Bytes varInfo = VersionNode(u"VarFileInfo", {}, 0, 1, {var});
    return VersionNode(u"VS_VERSION_INFO", fixed, static_cast<uint32_t>(fixed.size()), 0,
                       {stringInfo, varInfo});
}

// A constant image as an array, for a section attribute.
template <size_t N, class Make>
constexpr std::array<unsigned char, N> ToArray(Make make) {
    Bytes v = make();
    std::array<unsigned char, N> a{};
    for (size_t i = 0; i < N; ++i) a[i] = v[i];
    return a;
}

// A module file as the loader reads it from disk: the ELF header, the section names, the
// ".zelrsrc" section holding `image`, then the section headers (null, names, resources).
inline Bytes ModuleFile(const Bytes& image) {
    // The leading NUL gives the null section an empty name. ".shstrtab" then starts at offset 1
    // and ".zelrsrc" at 11, the values used for sh_name below.
    static const char kNames[] = "\0.shstrtab\0.zelrsrc";
    Elf64_Ehdr h{};
    memcpy(h.e_ident, ELFMAG, SELFMAG);
    h.e_ident[EI_CLASS] = ELFCLASS64;
    h.e_ident[EI_DATA] = ELFDATA2LSB;
    h.e_ident[EI_VERSION] = EV_CURRENT;
    h.e_type = ET_DYN;
    h.e_machine = EM_X86_64;
    h.e_version = EV_CURRENT;
    h.e_ehsize = sizeof h;
    h.e_shentsize = sizeof(Elf64_Shdr);
    h.e_shnum = 3;
    h.e_shstrndx = 1;
    auto append = [](Bytes& v, const void* data, size_t size) {
        size_t at = v.size();
        v.resize(at + size);
        // An empty vector may have a null data pointer, which must not reach memcpy.
        if (size) memcpy(v.data() + at, data, size);
        return at;
    };
    Bytes v;
    // Room for four section headers although three are written: the spare one more than covers the
    // two alignment gaps of at most 7 bytes each.
    v.reserve(sizeof h + sizeof kNames + image.size() + 4 * sizeof(Elf64_Shdr));
    // Holds the place of the ELF header, which is copied in last because e_shoff depends on where
    // the sections end.
    v.resize(sizeof h);
    size_t namesAt = append(v, kNames, sizeof kNames);
    Align(v, 8);
    size_t imageAt = append(v, image.data(), image.size());
    Align(v, 8);
    h.e_shoff = v.size();
    Elf64_Shdr sections[3]{};
    sections[1].sh_name = 1;
    sections[1].sh_type = SHT_STRTAB;
    sections[1].sh_offset = namesAt;
    sections[1].sh_size = sizeof kNames;
    sections[2].sh_name = 11;
    sections[2].sh_type = SHT_PROGBITS;
    sections[2].sh_offset = imageAt;
    sections[2].sh_size = image.size();
    append(v, sections, sizeof sections);
    memcpy(v.data(), &h, sizeof h);
    return v;
}

}  // namespace zeltest
