/*
 * Reads a module's resource image, a header with a table of entries followed by names and data,
 * and finds entries in it. The constructor checks every offset once and copies the table; the
 * other methods then read names straight from the caller's bytes without further checks, so those
 * bytes must outlive the object. Callers' types and names become ResourceKey values, with names
 * folded to upper case, and are compared with the stored ones. Find gathers the entries that match
 * both and then picks one by language.
 */
#include <string.h>

#include "zel/loader_image.h"
#include "zel/text.h"

namespace zel::loader {
namespace {

// Tried when a caller asks for the neutral language and there is no exact match.
constexpr WORD kUserLanguage = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

ResourceKey FromText(std::u16string text) {
    ResourceKey key;
    if (!text.empty() && text[0] == u'#') {
        // "#123" names the number 123, as the resource compiler writes numeric ids.
        unsigned value = 0;
        // Stops at the first character that is not a digit, so "#12x" is 12 and a bare "#" is 0.
        for (size_t i = 1; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
            value = value * 10 + (text[i] - u'0');
        key.id = static_cast<WORD>(value);
        return key;
    }
    key.isId = false;
    // Folded once here, so KeyMatches only has to fold the stored name.
    key.name = text::FoldUpper(text);
    return key;
}

}  // namespace

ResourceKey ResourceKey::FromWide(LPCWSTR value) {
    // A value below 0x10000 is an id and not an address, so this test must come before any read
    // through the pointer. Null becomes id 0.
    if (IS_INTRESOURCE(value)) {
        ResourceKey key;
        key.id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(value));
        return key;
    }
    return FromText(std::u16string(value));
}

ResourceKey ResourceKey::FromAnsi(LPCSTR value) {
    if (IS_INTRESOURCE(value)) {
        ResourceKey key;
        key.id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(value));
        return key;
    }
    return FromText(text::AnsiToWide(value));
}

// Any failed check returns early, with no entries and valid_ not set, which Find reports as
// missing resource data.
ResourceImage::ResourceImage(const unsigned char* data, size_t size) : base_(data) {
    if (!data || size < sizeof(ZelResourceImageHeader)) return;
    ZelResourceImageHeader header;
    // Copied out because the bytes may not be aligned for the structure.
    memcpy(&header, data, sizeof header);
    if (header.Magic != ZEL_RESOURCE_IMAGE_MAGIC) return;
    size_t tableEnd = sizeof header + size_t(header.Count) * sizeof(ZelResourceEntry);
    if (tableEnd > size) return;
    entries_.resize(header.Count);
    if (header.Count)
        memcpy(entries_.data(), data + sizeof header, header.Count * sizeof(ZelResourceEntry));
    for (const auto& e : entries_) {
        bool fits = size_t(e.DataOffset) + e.DataSize <= size;
        // A name is a 16-bit length followed by that many UTF-16 units, and offset 0 means there
        // is none. The length itself must lie inside the image before it is read. At offset 100
        // with length 5, the name ends at 100 + 2 + 10 = 112, which must not exceed size.
        for (uint32_t offset : {e.TypeNameOffset, e.NameNameOffset}) {
            if (!offset) continue;
            if (size_t(offset) + 2 > size)
                fits = false;
            else {
                uint16_t length;
                memcpy(&length, data + offset, 2);
                if (size_t(offset) + 2 + 2 * size_t(length) > size) fits = false;
            }
        }
        // One bad entry rejects the whole image, since KeyOf later trusts every offset.
        if (!fits) {
            entries_.clear();
            return;
        }
    }
    valid_ = true;
}

// A name offset other than 0 makes the key a name and the id is ignored. The spelling stays as
// stored, so such a key suits enumeration, while KeyMatches expects a folded one.
ResourceKey ResourceImage::KeyOf(uint32_t id, uint32_t nameOffset) const {
    ResourceKey key;
    if (!nameOffset) {
        key.id = static_cast<WORD>(id);
        return key;
    }
    uint16_t length;
    memcpy(&length, base_ + nameOffset, 2);
    key.isId = false;
    key.name.resize(length);
    memcpy(key.name.data(), base_ + nameOffset + 2, 2 * size_t(length));
    return key;
}

bool ResourceImage::KeyMatches(uint32_t id, uint32_t nameOffset, const ResourceKey& key) const {
    // An id never matches a named entry, even if the numbers agree.
    if (key.isId) return !nameOffset && id == key.id;
    if (!nameOffset) return false;
    return text::FoldUpper(KeyOf(id, nameOffset).name) == key.name;
}

// The index is not checked here or in the three methods below; it must be less than the number of
// entries.
bool ResourceImage::TypeMatches(size_t i, const ResourceKey& type) const {
    return KeyMatches(entries_[i].TypeId, entries_[i].TypeNameOffset, type);
}
bool ResourceImage::NameMatches(size_t i, const ResourceKey& name) const {
    return KeyMatches(entries_[i].NameId, entries_[i].NameNameOffset, name);
}
ResourceKey ResourceImage::TypeOf(size_t i) const {
    return KeyOf(entries_[i].TypeId, entries_[i].TypeNameOffset);
}
ResourceKey ResourceImage::NameOf(size_t i) const {
    return KeyOf(entries_[i].NameId, entries_[i].NameNameOffset);
}

// Returns an index into the table, or -1 with *error set; on success *error is not written.
int ResourceImage::Find(const ResourceKey& type, const ResourceKey& name, WORD language,
                        DWORD* error) const {
    if (!valid_) {
        *error = ERROR_RESOURCE_DATA_NOT_FOUND;
        return -1;
    }
    // Tells an unknown type from a known type without this name.
    bool typeSeen = false;
    std::vector<int> candidates;
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (!TypeMatches(i, type)) continue;
        typeSeen = true;
        if (NameMatches(i, name)) candidates.push_back(static_cast<int>(i));
    }
    if (candidates.empty()) {
        *error = typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND;
        return -1;
    }
    // Candidates are in table order, so the earliest entry wins within each step.
    auto first = [&](auto pred) -> int {
        for (int i : candidates)
            if (pred(entries_[i].Language)) return i;
        return -1;
    };
    auto exact = [&](WORD lang) { return first([&](WORD l) { return l == lang; }); };
    auto primary = [&](WORD lang) {
        return first([&](WORD l) { return PRIMARYLANGID(l) == PRIMARYLANGID(lang); });
    };
    // Goes from the closest language to any at all. A request for 0x0407 with 0x0409 and 0x0807
    // stored has no exact match, but 0x0807 shares primary language 0x07 and is taken.
    int found = exact(language);
    // A neutral request with only 0x0407 and 0x0809 stored gets 0x0809, through the primary
    // language of kUserLanguage.
    if (found < 0 && PRIMARYLANGID(language) == LANG_NEUTRAL) {
        found = exact(kUserLanguage);
        if (found < 0) found = primary(kUserLanguage);
    }
    if (found < 0) found = primary(language);
    if (found < 0) found = exact(MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
    if (found < 0) found = primary(MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
    // A resource that exists is found in whatever language it has; candidates is not empty here.
    if (found < 0) found = candidates.front();
    return found;
}

}  // namespace zel::loader
