// The compound file format: reading a whole image into a tree of storages and streams, and
// writing a tree out as an image (version 3, 512-byte sectors).
#pragma once
#include <objidl.h>

#include <memory>
#include <string>
#include <vector>

namespace zel::ole32::cfb {

enum : BYTE { kStorage = 1, kStream = 2, kRoot = 5 };

struct Entry {
    std::u16string name;
    BYTE type = kStream;
    CLSID clsid{};
    DWORD stateBits = 0;
    FILETIME created{}, modified{};
    std::vector<BYTE> data;                        // streams
    std::vector<std::unique_ptr<Entry>> children;  // storages
    Entry* Find(std::u16string_view child) const;
};

// Element names compare without case, shorter names first, as the format orders them.
int CompareNames(std::u16string_view a, std::u16string_view b);

// S_OK with the tree, STG_E_FILEALREADYEXISTS when the image is not a compound file at all,
// STG_E_DOCFILECORRUPT when it is one but broken. Nothing outside the image is read.
HRESULT Parse(const BYTE* image, size_t size, Entry* root);
std::vector<BYTE> Serialize(const Entry& root);

}  // namespace zel::ole32::cfb
