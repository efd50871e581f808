// Finds resources in a module's resource image (zel/resource_image.h) by type, name and
// language. Header-only and independent of the platform libraries, so that the compiler's
// tests, the loader and the version functions (reading a file on disk) can all use it.
#pragma once
#include <zel/resource_image.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace zel::resources {

// A resource type or name as a caller gives it: a number, or a string compared without
// regard to case (names are stored upper-cased).
struct Key {
    uint32_t id = 0;
    std::u16string name;
    static Key Id(uint32_t id) { return Key{id, {}}; }
    static Key Name(std::u16string_view name) { return Key{0, std::u16string(name)}; }
    bool IsName() const { return !name.empty(); }
};

struct Found {
    const unsigned char* data;
    uint32_t size;
    uint16_t language;
};

inline char16_t UpperUnit(char16_t c) {
    if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
        return static_cast<char16_t>(c - 0x20);
    return c;
}

class ImageReader {
  public:
    // `image` may come from memory or from a file; nothing is trusted until Valid().
    ImageReader(const unsigned char* image, size_t size) : image_(image), size_(size) {
        if (!image || size < sizeof(ZelResourceImageHeader)) return;
        std::memcpy(&header_, image, sizeof header_);
        if (header_.Magic != ZEL_RESOURCE_IMAGE_MAGIC || header_.TotalSize > size) return;
        uint64_t table = sizeof header_ + uint64_t{header_.Count} * sizeof(ZelResourceEntry);
        if (table > header_.TotalSize) return;
        for (uint32_t i = 0; i < header_.Count; ++i) {
            ZelResourceEntry e = Entry(i);
            if (uint64_t{e.DataOffset} + e.DataSize > header_.TotalSize) return;
            if (!NameValid(e.TypeNameOffset) || !NameValid(e.NameNameOffset)) return;
        }
        valid_ = true;
    }

    bool Valid() const { return valid_; }
    uint32_t Count() const { return valid_ ? header_.Count : 0; }

    ZelResourceEntry Entry(uint32_t index) const {
        ZelResourceEntry e;
        std::memcpy(&e, image_ + sizeof header_ + index * sizeof e, sizeof e);
        return e;
    }

    // The string at a name offset (empty for a numbered type or name).
    std::u16string NameAt(uint32_t offset) const {
        std::u16string s;
        if (offset == 0) return s;
        uint16_t n = Word(offset);
        for (uint32_t i = 0; i < n; ++i)
            s.push_back(static_cast<char16_t>(Word(offset + 2 + 2 * i)));
        return s;
    }

    Found DataOf(const ZelResourceEntry& e) const {
        return Found{image_ + e.DataOffset, e.DataSize, e.Language};
    }

    // The entry with exactly this language.
    std::optional<Found> Find(const Key& type, const Key& name, uint16_t language) const {
        for (uint32_t i = 0; i < Count(); ++i) {
            ZelResourceEntry e = Entry(i);
            if (e.Language == language && Matches(e.TypeId, e.TypeNameOffset, type) &&
                Matches(e.NameId, e.NameNameOffset, name))
                return DataOf(e);
        }
        return std::nullopt;
    }

    // The first entry of this type and name, whatever its language.
    std::optional<Found> FindAnyLanguage(const Key& type, const Key& name) const {
        for (uint32_t i = 0; i < Count(); ++i) {
            ZelResourceEntry e = Entry(i);
            if (Matches(e.TypeId, e.TypeNameOffset, type) &&
                Matches(e.NameId, e.NameNameOffset, name))
                return DataOf(e);
        }
        return std::nullopt;
    }

    bool Matches(uint32_t id, uint32_t nameOffset, const Key& key) const {
        if (!key.IsName()) return nameOffset == 0 && id == key.id;
        if (nameOffset == 0) return false;
        uint16_t n = Word(nameOffset);
        if (n != key.name.size()) return false;
        for (uint32_t i = 0; i < n; ++i) {
            if (UpperUnit(static_cast<char16_t>(Word(nameOffset + 2 + 2 * i))) !=
                UpperUnit(key.name[i]))
                return false;
        }
        return true;
    }

  private:
    uint16_t Word(uint32_t at) const {
        return static_cast<uint16_t>(image_[at] | image_[at + 1] << 8);
    }
    bool NameValid(uint32_t offset) const {
        if (offset == 0) return true;
        if (uint64_t{offset} + 2 > header_.TotalSize) return false;
        return uint64_t{offset} + 2 + 2 * uint64_t{Word(offset)} <= header_.TotalSize;
    }

    const unsigned char* image_;
    size_t size_;
    ZelResourceImageHeader header_{};
    bool valid_ = false;
};

}  // namespace zel::resources
