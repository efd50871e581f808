/*
 * Converts between the bytes of a compound file and a tree of Entry objects. Parse hands the image
 * to a Reader, which loads the sector allocation table first, then the directory and the mini
 * stream, and then walks the directory from the root, copying each stream's data into its entry.
 * Serialize goes the other way: it numbers the entries, assigns sectors to everything, and only
 * then writes the header, tables and data. Sizes, sector numbers and links read from the image are
 * checked before use, and chains and trees are guarded against loops.
 */
#include "cfb.h"

#include <string.h>

#include <algorithm>
#include <functional>

namespace zel::ole32::cfb {
namespace {

constexpr BYTE kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr DWORD kFree = 0xFFFFFFFF, kEnd = 0xFFFFFFFE, kFatSector = 0xFFFFFFFD,
                kDifSector = 0xFFFFFFFC;
// Sector numbers above this are marks such as kEnd and kFree, so they must not be turned into file
// offsets.
constexpr DWORD kMaxRegular = 0xFFFFFFFA;
constexpr DWORD kNoStream = 0xFFFFFFFF;
// Streams shorter than this live in 64-byte units of the mini stream; longer ones get sectors of
// their own. Serialize uses the value and also records it in the header.
constexpr DWORD kCutoff = 4096;
constexpr size_t kMaxEntries = 1 << 20;

// Assembled byte by byte, so neither the alignment of the pointer nor the byte order of the
// processor matters.
DWORD Le32(const BYTE* p) {
    return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24;
}
WORD Le16(const BYTE* p) {
    return WORD(p[0] | p[1] << 8);
}
void Put32(BYTE* p, DWORD v) {
    for (int i = 0; i < 4; i++) p[i] = BYTE(v >> (8 * i));
}
void Put16(BYTE* p, WORD v) {
    p[0] = BYTE(v);
    p[1] = BYTE(v >> 8);
}

// Folds only ASCII letters. Other characters are compared by their plain code value.
char16_t Upper(char16_t c) {
    return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
}

// Reads one image, which it borrows and which must outlive it. The tables grow by appending, so an
// instance is meant for a single Run.
class Reader {
  public:
    Reader(const BYTE* image, size_t size) : m_image(image), m_size(size) {}

    HRESULT Run(Entry* root) {
        // An image without the signature is not a compound file at all and gets its own result,
        // distinct from the corruption reported by the later checks.
        if (m_size < 512 || memcmp(m_image, kSignature, 8) != 0) return STG_E_FILEALREADYEXISTS;
        WORD major = Le16(m_image + 0x1A);
        WORD shift = Le16(m_image + 0x1E);
        if (Le16(m_image + 0x1C) != 0xFFFE) return STG_E_DOCFILECORRUPT;
        // Version 3 goes with sectors of 512 bytes and version 4 with 4096. Other pairs are
        // refused, so the sector size is one of these two from here on.
        if (!((major == 3 && shift == 9) || (major == 4 && shift == 12)))
            return STG_E_DOCFILECORRUPT;
        if (Le16(m_image + 0x20) != 6) return STG_E_DOCFILECORRUPT;
        m_sector = size_t(1) << shift;
        m_perSector = m_sector / 4;
        DWORD fatCount = Le32(m_image + 0x2C);
        DWORD firstDir = Le32(m_image + 0x30);
        m_cutoff = Le32(m_image + 0x38);
        DWORD firstMiniFat = Le32(m_image + 0x3C);
        DWORD firstDifat = Le32(m_image + 0x44);
        // The sectors of the allocation table: 109 in the header, the rest in a chain.
        std::vector<DWORD> fatSectors;
        for (DWORD i = 0; i < 109 && fatSectors.size() < fatCount; i++)
            fatSectors.push_back(Le32(m_image + 0x4C + 4 * i));
        DWORD difat = firstDifat;
        size_t guard = 0;
        while (fatSectors.size() < fatCount && difat != kEnd && difat != kFree) {
            const BYTE* s = SectorAt(difat);
            // Each pass uses up one sector, so more passes than the file has sectors means that
            // the chain loops.
            if (!s || ++guard > m_size / m_sector) return STG_E_DOCFILECORRUPT;
            // The last number in such a sector is the link to the next one, which leaves 127 table
            // sectors per 512-byte sector.
            for (size_t i = 0; i + 1 < m_perSector && fatSectors.size() < fatCount; i++)
                fatSectors.push_back(Le32(s + 4 * i));
            difat = Le32(s + 4 * (m_perSector - 1));
        }
        if (fatSectors.size() < fatCount || fatCount > m_size / m_sector + 1)
            return STG_E_DOCFILECORRUPT;
        // Joined in order, these sectors make m_fat a linked list by index: m_fat[n] is the sector
        // that follows sector n.
        for (DWORD f : fatSectors) {
            const BYTE* s = SectorAt(f);
            if (!s) return STG_E_DOCFILECORRUPT;
            for (size_t i = 0; i < m_perSector; i++) m_fat.push_back(Le32(s + 4 * i));
        }
        std::vector<BYTE> dir;
        if (!ReadChain(
                m_fat, firstDir, &dir, [&](DWORD s) { return SectorAt(s); }, m_sector))
            return STG_E_DOCFILECORRUPT;
        m_dir.assign(dir.begin(), dir.end());
        m_entries = m_dir.size() / 128;
        if (m_entries == 0 || m_entries > kMaxEntries) return STG_E_DOCFILECORRUPT;
        const BYTE* r = m_dir.data();
        if (r[0x42] != kRoot) return STG_E_DOCFILECORRUPT;
        // The mini stream (the root's data) and its allocation table.
        if (!ReadChain(
                m_fat, Le32(r + 0x74), &m_mini, [&](DWORD s) { return SectorAt(s); }, m_sector))
            return STG_E_DOCFILECORRUPT;
        // Cuts the mini stream to the size stored in the root, so that padding in its last sector
        // cannot be read as stream data.
        m_mini.resize(std::min<size_t>(m_mini.size(), Le32(r + 0x78)));
        std::vector<BYTE> miniFat;
        if (firstMiniFat != kEnd && firstMiniFat != kFree &&
            !ReadChain(
                m_fat, firstMiniFat, &miniFat, [&](DWORD s) { return SectorAt(s); }, m_sector))
            return STG_E_DOCFILECORRUPT;
        for (size_t i = 0; i + 4 <= miniFat.size(); i += 4)
            m_miniFat.push_back(Le32(miniFat.data() + i));
        m_visited.assign(m_entries, false);
        // The root counts as visited from the start, so a link from any entry back to it is
        // reported as corruption.
        m_visited[0] = true;
        *root = Entry{};
        root->type = kRoot;
        if (!ReadEntry(0, root)) return STG_E_DOCFILECORRUPT;
        if (!ReadChildren(Le32(r + 0x4C), root, 0)) return STG_E_DOCFILECORRUPT;
        return S_OK;
    }

  private:
    // The header occupies the first sector's place, so with 512-byte sectors number 2 starts at
    // byte 1536. Returns null for marks and for a sector that does not lie wholly inside the
    // image.
    const BYTE* SectorAt(DWORD n) {
        if (n > kMaxRegular) return nullptr;
        size_t at = (size_t(n) + 1) * m_sector;
        if (at + m_sector > m_size) return nullptr;
        return m_image + at;
    }
    const BYTE* MiniAt(DWORD n) {
        size_t at = size_t(n) * 64;
        if (at + 64 > m_mini.size()) return nullptr;
        return m_mini.data() + at;
    }
    // Follows a chain through `table` and appends `unit` bytes per step, using `at` to find them;
    // the same code thus serves sectors and mini sectors. A start of kEnd gives empty data and
    // succeeds.
    template <class At>
    bool ReadChain(const std::vector<DWORD>& table, DWORD start, std::vector<BYTE>* out, At at,
                   size_t unit) {
        out->clear();
        DWORD n = start;
        size_t steps = 0;
        while (n != kEnd) {
            // The bound on the index also rejects marks such as kFree in mid-chain. A chain longer
            // than its table must contain a loop.
            if (n >= table.size() || ++steps > table.size()) return false;
            const BYTE* s = at(n);
            if (!s) return false;
            out->insert(out->end(), s, s + unit);
            n = table[n];
        }
        return true;
    }
    // Decodes one 128-byte directory entry. For a stream it loads the data as well; the links to
    // siblings and children are left to ReadChildren.
    bool ReadEntry(size_t index, Entry* e) {
        const BYTE* p = m_dir.data() + index * 128;
        WORD nameBytes = Le16(p + 0x40);
        if (nameBytes > 64 || nameBytes % 2) return false;
        // The stored length is in bytes and includes the terminator: 6 bytes mean 2 characters.
        size_t chars = nameBytes ? nameBytes / 2 - 1 : 0;
        e->name.clear();
        for (size_t i = 0; i < chars; i++) e->name += char16_t(Le16(p + 2 * i));
        e->type = p[0x42];
        memcpy(&e->clsid, p + 0x50, 16);
        e->stateBits = Le32(p + 0x60);
        memcpy(&e->created, p + 0x64, 8);
        memcpy(&e->modified, p + 0x6C, 8);
        if (e->type != kStream) return e->type == kStorage || e->type == kRoot;
        DWORD start = Le32(p + 0x74);
        ULONGLONG size = Le32(p + 0x78);
        // The upper half of the size counts only with 4096-byte sectors. In the other version it
        // is ignored, whatever it contains.
        if (m_sector == 4096) size |= ULONGLONG(Le32(p + 0x7C)) << 32;
        if (size > m_size) return false;  // a stream cannot hold more than the file
        bool ok = size < m_cutoff
                      ? ReadChain(
                            m_miniFat, start, &e->data, [&](DWORD s) { return MiniAt(s); }, 64)
                      : ReadChain(
                            m_fat, start, &e->data, [&](DWORD s) { return SectorAt(s); }, m_sector);
        // An empty stream owns no sectors, so its start field need not be a valid chain and a
        // failure to follow it does not count.
        if (size == 0) ok = true, e->data.clear();
        if (!ok || e->data.size() < size) return false;
        // Chains hold whole units, so the padding is cut off: a stream of 100 bytes was read as
        // 128.
        e->data.resize(size_t(size));
        return true;
    }
    // The children of a storage are a binary tree through the left and right siblings.
    bool ReadChildren(DWORD index, Entry* parent, int depth) {
        if (index == kNoStream) return true;
        if (depth > 64 || index >= m_entries || m_visited[index]) return false;
        // Siblings are taken from an explicit stack, so a long one-sided tree does not use up the
        // call stack. Recursion happens only for nested storages, which `depth` limits.
        std::vector<DWORD> stack{index};
        while (!stack.empty()) {
            DWORD i = stack.back();
            stack.pop_back();
            if (i == kNoStream) continue;
            // An entry reached twice means a loop or a shared subtree; both are refused. This also
            // bounds the walk by the number of entries.
            if (i >= m_entries || m_visited[i]) return false;
            m_visited[i] = true;
            const BYTE* p = m_dir.data() + size_t(i) * 128;
            auto child = std::make_unique<Entry>();
            if (!ReadEntry(i, child.get())) return false;
            if (child->type == kRoot) return false;
            if (child->type == kStorage && !ReadChildren(Le32(p + 0x4C), child.get(), depth + 1))
                return false;
            // Children are kept in the order of the walk, not sorted. Find does not depend on
            // their order, and Tree sorts them again for writing.
            parent->children.push_back(std::move(child));
            stack.push_back(Le32(p + 0x44));
            stack.push_back(Le32(p + 0x48));
        }
        return true;
    }

    const BYTE* m_image;
    size_t m_size;
    size_t m_sector = 512, m_perSector = 128;
    DWORD m_cutoff = kCutoff;
    std::vector<DWORD> m_fat, m_miniFat;
    std::vector<BYTE> m_dir, m_mini;
    size_t m_entries = 0;
    std::vector<bool> m_visited;
};

// A directory entry being prepared for writing. Its position in the vector is its number in the
// file, which is what `left`, `right` and `child` refer to. The Entry is borrowed from the
// caller's tree.
struct Flat {
    const Entry* entry;
    DWORD left = kNoStream, right = kNoStream, child = kNoStream;
    DWORD start = kEnd;
    ULONGLONG size = 0;
};

// Lays the children of a storage out as a balanced binary tree; returns the root index.
DWORD Tree(const Entry& storage, std::vector<Flat>& flat) {
    std::vector<const Entry*> sorted;
    for (auto& c : storage.children) sorted.push_back(c.get());
    // The tree must follow the order of CompareNames, because readers search it by comparing
    // names.
    std::sort(sorted.begin(), sorted.end(),
              [](const Entry* a, const Entry* b) { return CompareNames(a->name, b->name) < 0; });
    std::vector<DWORD> index(sorted.size());
    for (size_t i = 0; i < sorted.size(); i++) {
        // All siblings get their numbers before any substorage is entered, and the numbers are
        // remembered because the nested calls append further entries.
        index[i] = DWORD(flat.size());
        flat.push_back({sorted[i]});
    }
    for (size_t i = 0; i < sorted.size(); i++)
        if (sorted[i]->type == kStorage) {
            // The nested call can move the vector's storage, so its result is kept first and the
            // element is looked up afterwards.
            DWORD c = Tree(*sorted[i], flat);
            flat[index[i]].child = c;
        }
    std::function<DWORD(size_t, size_t)> build = [&](size_t lo, size_t hi) -> DWORD {
        if (lo >= hi) return kNoStream;
        // The middle entry becomes the parent of both halves: of three children, number 1 is on
        // top with 0 on its left and 2 on its right.
        size_t mid = (lo + hi) / 2;
        flat[index[mid]].left = build(lo, mid);
        flat[index[mid]].right = build(mid + 1, hi);
        return index[mid];
    };
    return build(0, sorted.size());
}

}  // namespace

Entry* Entry::Find(std::u16string_view child) const {
    for (auto& c : children)
        if (CompareNames(c->name, child) == 0) return c.get();
    return nullptr;
}

// Orders by length first and by folded characters second, so "Z" comes before "AA". Zero means
// equal apart from ASCII case.
int CompareNames(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    for (size_t i = 0; i < a.size(); i++) {
        char16_t x = Upper(a[i]), y = Upper(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

// Turns a failed allocation into a result. After a failure the contents of `root` may be
// incomplete and should not be used.
HRESULT Parse(const BYTE* image, size_t size, Entry* root) {
    try {
        return Reader(image, size).Run(root);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

std::vector<BYTE> Serialize(const Entry& root) {
    // The root takes number 0 and Tree appends the rest, so the loops over streams start at 1.
    std::vector<Flat> flat{{&root}};
    flat[0].child = Tree(root, flat);
    // Small streams go to the mini stream, the others to sectors of their own.
    std::vector<BYTE> mini;
    std::vector<DWORD> miniFat;
    std::vector<const std::vector<BYTE>*> big;
    std::vector<size_t> bigOwner;
    for (size_t i = 1; i < flat.size(); i++) {
        const Entry* e = flat[i].entry;
        if (e->type != kStream) continue;
        flat[i].size = e->data.size();
        if (e->data.empty()) continue;
        if (e->data.size() < kCutoff) {
            DWORD first = DWORD(miniFat.size());
            // Rounds up to whole mini sectors: 100 bytes take 2, linked as first, first + 1, kEnd.
            size_t count = (e->data.size() + 63) / 64;
            for (size_t k = 0; k < count; k++)
                miniFat.push_back(k + 1 < count ? DWORD(first + k + 1) : kEnd);
            flat[i].start = first;
            mini.insert(mini.end(), e->data.begin(), e->data.end());
            // Pads to a full unit, so that mini sector n always begins at byte n * 64.
            mini.resize(miniFat.size() * 64, 0);
        } else {
            big.push_back(&e->data);
            bigOwner.push_back(i);
        }
    }
    auto sectors = [](size_t bytes) { return (bytes + 511) / 512; };
    size_t dirN = sectors(flat.size() * 128);
    size_t miniFatN = sectors(miniFat.size() * 4);
    size_t miniN = sectors(mini.size());
    size_t bigN = 0;
    for (auto* d : big) bigN += sectors(d->size());
    size_t others = dirN + miniFatN + miniN + bigN;
    size_t fatN = 1, difatN = 0;
    // The allocation table also has to describe its own sectors, so its size is raised until it
    // fits. With 128 other sectors, one table sector is too few, as 129 entries are needed; two
    // hold the 130 needed then, and the loop ends.
    for (;;) {
        // The header lists 109 table sectors and each extra sector 127 more, so the 110th is the
        // first to need one.
        difatN = fatN > 109 ? (fatN - 109 + 126) / 127 : 0;
        size_t need = (others + fatN + difatN + 127) / 128;
        if (need <= fatN) break;
        fatN = need;
    }
    size_t total = fatN + difatN + others;
    std::vector<DWORD> fat(fatN * 128, kFree);
    DWORD next = 0;
    std::vector<DWORD> fatSectors, difatSectors;
    for (size_t i = 0; i < fatN; i++) fat[next] = kFatSector, fatSectors.push_back(next++);
    for (size_t i = 0; i < difatN; i++) fat[next] = kDifSector, difatSectors.push_back(next++);
    // Reserves `count` consecutive sectors and links them in the table. The order of the calls
    // fixes the layout of the file; three sectors from 5 on become 5, 6, 7, kEnd.
    auto chain = [&](size_t count) -> DWORD {
        if (count == 0) return kEnd;
        DWORD first = next;
        for (size_t k = 0; k < count; k++, next++) fat[next] = k + 1 < count ? next + 1 : kEnd;
        return first;
    };
    DWORD dirStart = chain(dirN);
    DWORD miniFatStart = chain(miniFatN);
    DWORD miniStart = chain(miniN);
    // The root entry has no data of its own; its start and size fields describe the mini stream.
    flat[0].start = miniStart;
    flat[0].size = mini.size();
    for (size_t b = 0; b < big.size(); b++)
        flat[bigOwner[b]].start = chain(sectors(big[b]->size()));

    // One more than the counted sectors, for the header. The zero fill also serves as padding
    // after data that ends inside a sector.
    std::vector<BYTE> image((total + 1) * 512, 0);
    BYTE* h = image.data();
    memcpy(h, kSignature, 8);
    Put16(h + 0x18, 0x003E);
    Put16(h + 0x1A, 3);
    Put16(h + 0x1C, 0xFFFE);
    Put16(h + 0x1E, 9);
    Put16(h + 0x20, 6);
    Put32(h + 0x2C, DWORD(fatN));
    Put32(h + 0x30, dirStart);
    Put32(h + 0x38, kCutoff);
    Put32(h + 0x3C, miniFatN ? miniFatStart : kEnd);
    Put32(h + 0x40, DWORD(miniFatN));
    Put32(h + 0x44, difatN ? difatSectors[0] : kEnd);
    Put32(h + 0x48, DWORD(difatN));
    for (size_t i = 0; i < 109; i++)
        Put32(h + 0x4C + 4 * i, i < fatSectors.size() ? fatSectors[i] : kFree);
    auto sector = [&](DWORD n) { return image.data() + (size_t(n) + 1) * 512; };
    for (size_t d = 0; d < difatN; d++) {
        BYTE* s = sector(difatSectors[d]);
        for (size_t i = 0; i < 127; i++) {
            size_t f = 109 + d * 127 + i;
            Put32(s + 4 * i, f < fatSectors.size() ? fatSectors[f] : kFree);
        }
        Put32(s + 508, d + 1 < difatN ? difatSectors[d + 1] : kEnd);
    }
    for (size_t f = 0; f < fatN; f++)
        for (size_t i = 0; i < 128; i++) Put32(sector(fatSectors[f]) + 4 * i, fat[f * 128 + i]);
    // Copies data along a chain already laid out in `fat`. For empty data it writes nothing,
    // whatever the start is.
    auto writeChain = [&](DWORD start, const BYTE* data, size_t size) {
        for (DWORD n = start; size && n != kEnd; n = fat[n]) {
            size_t k = std::min<size_t>(512, size);
            memcpy(sector(n), data, k);
            data += k;
            size -= k;
        }
    };
    std::vector<BYTE> dir(dirN * 512, 0);
    // Fills the directory's last sector up to its four entries. Unused ones keep zeros apart from
    // the three links, where 0 would name the root.
    for (size_t i = 0; i < dirN * 4; i++) {
        BYTE* p = dir.data() + i * 128;
        Put32(p + 0x44, kNoStream);
        Put32(p + 0x48, kNoStream);
        Put32(p + 0x4C, kNoStream);
        if (i >= flat.size()) continue;
        const Flat& f = flat[i];
        const Entry* e = f.entry;
        // The name field has 64 bytes including the terminator, which leaves room for 31
        // characters.
        std::u16string name = i == 0 ? u"Root Entry" : e->name.substr(0, 31);
        for (size_t k = 0; k < name.size(); k++) Put16(p + 2 * k, name[k]);
        Put16(p + 0x40, WORD((name.size() + 1) * 2));
        p[0x42] = i == 0 ? BYTE(kRoot) : e->type;
        p[0x43] = 1;  // black
        Put32(p + 0x44, f.left);
        Put32(p + 0x48, f.right);
        Put32(p + 0x4C, f.child);
        memcpy(p + 0x50, &e->clsid, 16);
        Put32(p + 0x60, e->stateBits);
        memcpy(p + 0x64, &e->created, 8);
        memcpy(p + 0x6C, &e->modified, 8);
        bool hasData = i == 0 || e->type == kStream;
        // Streams and the root get kEnd when they have no data, while storages, which have none by
        // nature, get 0.
        Put32(p + 0x74, hasData && f.size ? f.start : (hasData ? kEnd : 0));
        Put32(p + 0x78, DWORD(f.size));
    }
    writeChain(dirStart, dir.data(), dir.size());
    // Filled with 0xFF so that slots beyond the last mini sector read as kFree.
    std::vector<BYTE> miniFatBytes(miniFatN * 512, 0xFF);
    for (size_t i = 0; i < miniFat.size(); i++) Put32(miniFatBytes.data() + 4 * i, miniFat[i]);
    writeChain(miniFatStart, miniFatBytes.data(), miniFatBytes.size());
    writeChain(miniStart, mini.data(), mini.size());
    for (size_t b = 0; b < big.size(); b++)
        writeChain(flat[bigOwner[b]].start, big[b]->data(), big[b]->size());
    return image;
}

}  // namespace zel::ole32::cfb
