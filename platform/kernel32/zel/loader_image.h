// Reading a compiled resource image: looking up a resource by type, name and language.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "zel/resource_image.h"

namespace zel::loader {

// A resource type or name: a number, or a string compared without case.
struct ZEL_API ResourceKey {
    bool isId = true;
    WORD id = 0;
    std::u16string name;  // upper-cased

    // From a Win32 argument: MAKEINTRESOURCE number, "#123" or a name.
    static ResourceKey FromWide(LPCWSTR value);
    static ResourceKey FromAnsi(LPCSTR value);
};

class ZEL_API ResourceImage {
  public:
    // The image is not copied; it must outlive this object. An image whose header or entries
    // do not fit is treated as having no resources.
    ResourceImage(const unsigned char* data, size_t size);

    bool valid() const { return valid_; }
    size_t count() const { return entries_.size(); }
    const ZelResourceEntry& entry(size_t i) const { return entries_[i]; }
    const unsigned char* data(size_t i) const { return base_ + entries_[i].DataOffset; }

    bool TypeMatches(size_t i, const ResourceKey& type) const;
    bool NameMatches(size_t i, const ResourceKey& name) const;
    // The type or name of entry i as a key.
    ResourceKey TypeOf(size_t i) const;
    ResourceKey NameOf(size_t i) const;

    // The entry for type, name and language: the exact language, then the same primary
    // language, then a neutral one, then any. LANG_NEUTRAL asks for the user's language
    // (English, United States) after an exactly neutral entry. -1 with the Win32 error in
    // *error when there is none.
    int Find(const ResourceKey& type, const ResourceKey& name, WORD language, DWORD* error) const;

  private:
    bool KeyMatches(uint32_t id, uint32_t nameOffset, const ResourceKey& key) const;
    ResourceKey KeyOf(uint32_t id, uint32_t nameOffset) const;
    const unsigned char* base_;
    bool valid_ = false;
    std::vector<ZelResourceEntry> entries_;
};

}  // namespace zel::loader
