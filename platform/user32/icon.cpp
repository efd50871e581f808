// Icons and cursors: the system ones (drawn here) and those of a module's RT_GROUP_ICON and
// RT_GROUP_CURSOR resources, decoded from their DIBs (1, 4, 8, 24 and 32 bits with the AND
// mask). DrawIcon applies the mask and the colour image as Windows does: transparent where
// the mask is set and the colour black, inverted where the mask is set and the colour white.
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>

#include "bitmap.h"
#include "wm.h"

namespace zel::user {

namespace {

// A decoded image, stored top row first with one colour and one mask entry per pixel, so pixel (x,
// y) is at y * width + x in both vectors. Load fills in every field before Insert publishes the
// icon; after that the shown code only reads it, which is why pixels can be used without the
// mutex.
struct Icon {
    int width = 0, height = 0;
    std::vector<COLORREF> color;  // 0x00BBGGRR
    std::vector<uint8_t> mask;    // 1: screen shows through (or is inverted)
    bool shared = false;
    bool cursor = false;
    POINT hotspot{0, 0};
};

// The mutex guards both maps and the counter. The loaded map holds handles, not images, and its
// entries stay valid because DestroyIcon leaves shared icons in the table.
struct Icons {
    std::mutex mutex;
    std::unordered_map<uintptr_t, std::shared_ptr<Icon>> table;
    std::map<std::pair<uintptr_t, std::u16string>, HICON> loaded;  // shared icons by module
    uintptr_t next = 0x30010;
};

Icons& TheIcons() {
    static auto* icons = new Icons();
    return *icons;
}

// Takes the mutex itself. It is not recursive, so a caller must not hold it.
HICON Insert(std::shared_ptr<Icon> icon) {
    Icons& t = TheIcons();
    std::lock_guard<std::mutex> g(t.mutex);
    auto h = reinterpret_cast<HICON>(t.next);
    t.next += 4;
    t.table[reinterpret_cast<uintptr_t>(h)] = std::move(icon);
    return h;
}

// Returns a shared_ptr, so an icon being drawn or copied survives a DestroyIcon on another thread.
// Null for an unknown handle.
std::shared_ptr<Icon> Lookup(HICON h) {
    Icons& t = TheIcons();
    std::lock_guard<std::mutex> g(t.mutex);
    auto it = t.table.find(reinterpret_cast<uintptr_t>(h));
    return it == t.table.end() ? nullptr : it->second;
}

uint32_t Read32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}
uint16_t Read16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// An icon image: a BITMAPINFOHEADER whose height counts the colour image and the mask.
std::shared_ptr<Icon> Decode(const uint8_t* p, size_t size) {
    // The 40 bytes checked here cover every header field read below.
    if (size < 40 || Read32(p) < 40) return nullptr;
    int w = static_cast<int>(Read32(p + 4));
    // A 32-pixel icon states a height of 64. Halving leaves a negative height, the mark of a
    // top-down DIB, at or below 0, so the check below rejects it.
    int h = static_cast<int>(Read32(p + 8)) / 2;
    int bpp = Read16(p + 14);
    uint32_t used = Read32(p + 32);
    if (w <= 0 || h <= 0 || w > 256 || h > 256) return nullptr;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return nullptr;
    // A colour count of 0 means the full palette for the depth, such as 16 for 4 bits. Above 8
    // bits no table is expected and the pixels follow the header directly.
    size_t colors = bpp <= 8 ? (used ? used : (1u << bpp)) : 0;
    // Rows are padded to 32 bits: a 4-bit row of 32 pixels takes 16 bytes, and a mask row of 33
    // pixels takes 8.
    size_t stride = ((w * bpp + 31) / 32) * 4;
    size_t maskStride = ((w + 31) / 32) * 4;
    // Every part is checked as an offset into the image before a pointer is made to it.
    size_t tableAt = Read32(p);
    // For a 32x32 image with 4 bits and a 40-byte header, the table is at 40, the pixels at 40 +
    // 64 = 104 and the mask at 104 + 512 = 616. With 128 mask bytes the image needs 744 in all.
    size_t bitsAt = tableAt + colors * 4;
    size_t maskAt = bitsAt + stride * h;
    if (tableAt > size || maskAt + maskStride * h > size) return nullptr;
    const uint8_t* table = p + tableAt;
    const uint8_t* bits = p + bitsAt;
    const uint8_t* maskBits = p + maskAt;
    auto icon = std::make_shared<Icon>();
    icon->width = w, icon->height = h;
    icon->color.resize(w * h);
    icon->mask.resize(w * h);
    for (int y = 0; y < h; ++y) {
        // DIB rows are stored bottom up, so y = 0 reads the last row and the result comes out top
        // down.
        const uint8_t* row = bits + stride * (h - 1 - y);
        const uint8_t* mrow = maskBits + maskStride * (h - 1 - y);
        for (int x = 0; x < w; ++x) {
            uint32_t index = 0;
            COLORREF c = 0;
            switch (bpp) {
                case 1:
                    // The leftmost pixel is in the highest bit, and likewise in the high half of
                    // the byte for 4-bit images.
                    index = (row[x / 8] >> (7 - x % 8)) & 1;
                    break;
                case 4:
                    index = (row[x / 2] >> (x % 2 ? 0 : 4)) & 15;
                    break;
                case 8:
                    index = row[x];
                    break;
                case 24:
                    // DIB pixels lie in memory as blue, green, red. The fourth byte of a 32-bit
                    // pixel is not read, so transparency comes from the mask alone.
                    c = RGB(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]);
                    break;
                case 32:
                    c = RGB(row[x * 4 + 2], row[x * 4 + 1], row[x * 4]);
                    break;
                default:
                    return nullptr;
            }
            // A short palette may leave indexes without an entry. Those pixels stay black and
            // nothing is read beyond the table.
            if (bpp <= 8 && index < colors)
                c = RGB(table[index * 4 + 2], table[index * 4 + 1], table[index * 4]);
            icon->color[y * w + x] = c;
            icon->mask[y * w + x] = (mrow[x / 8] >> (7 - x % 8)) & 1;
        }
    }
    return icon;
}

// The system icons and cursors, drawn in a few colours on a transparent ground.
std::shared_ptr<Icon> SystemImage(WORD id, bool cursor) {
    auto icon = std::make_shared<Icon>();
    icon->width = icon->height = 32;
    icon->color.assign(32 * 32, 0);
    // Everything starts black with the mask set, which DrawIcon treats as transparent. Each put
    // then makes one pixel opaque, and points outside the image are dropped.
    icon->mask.assign(32 * 32, 1);
    icon->cursor = cursor;
    icon->shared = true;
    auto put = [&](int x, int y, COLORREF c) {
        if (x < 0 || y < 0 || x >= 32 || y >= 32) return;
        icon->color[y * 32 + x] = c;
        icon->mask[y * 32 + x] = 0;
    };
    if (cursor) {
        // An arrow for every shape; the shapes differ only in their hot spot.
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x <= y / 2 + y / 4 && x < 11; ++x)
                put(x, y,
                    (x == 0 || x == y / 2 + y / 4 || y == 15) ? RGB(0, 0, 0) : RGB(255, 255, 255));
        // Ids 32512 and 32516 keep the hot spot at the arrow's tip, (0, 0).
        if (id != 32512 && id != 32516) icon->hotspot = {8, 8};
        return icon;
    }
    COLORREF fill = RGB(255, 255, 255);
    switch (id) {
        case 32513:
            fill = RGB(255, 0, 0);
            break;  // hand (error)
        case 32514:
            fill = RGB(0, 0, 255);
            break;  // question
        case 32515:
            fill = RGB(255, 255, 0);
            break;  // exclamation
        case 32516:
            fill = RGB(0, 0, 255);
            break;  // asterisk (information)
        default:
            break;
    }
    for (int y = 2; y < 30; ++y)
        for (int x = 2; x < 30; ++x) {
            int dx = x - 16, dy = y - 16;
            // Ids 32512 and 32517 fill the whole square, the others a disc of radius 13 around
            // (16, 16). The outline is what lies beyond radius 12: (16, 3) has distance squared
            // 169 and is black, while (16, 4) has 144 and gets the fill. In the square, row 8 is a
            // dividing line, and 32512 has dark blue above it.
            bool inside = id == 32512 || id == 32517 ? true : dx * dx + dy * dy <= 13 * 13;
            bool edge = id == 32512 || id == 32517
                            ? (x == 2 || y == 2 || x == 29 || y == 29 || y == 8)
                            : dx * dx + dy * dy > 12 * 12;
            if (inside)
                put(x, y, edge ? RGB(0, 0, 0) : (id == 32512 && y < 8 ? RGB(0, 0, 128) : fill));
        }
    return icon;
}

// Loads an icon or cursor of the size nearest to `want` (LoadIcon and LoadCursor: the
// standard 32). Shared ones are loaded once per module, name and size and never destroyed.
template <class Str>
HICON Load(HINSTANCE instance, Str name, bool cursor, int want = 32, bool shared = true) {
    // Ids and names share one key form: id 32512 at size 32 gives "#32512/32". The size is part of
    // the key because another size may select another entry of the group.
    std::u16string key;
    if (IS_INTRESOURCE(name))
        key = u"#" + Wide(std::to_string(reinterpret_cast<uintptr_t>(name)).c_str());
    else
        key = Wide(name);
    key += u"/" + Wide(std::to_string(want).c_str());
    Icons& t = TheIcons();
    // This guard must end before the resource is loaded, since Insert locks the same mutex further
    // down.
    if (shared) {
        std::lock_guard<std::mutex> g(t.mutex);
        // Doubling the module handle frees the lowest bit for the kind, so an icon and a cursor
        // with the same name in one module have separate entries: 0x10000 becomes 0x20000 for
        // icons and 0x20001 for cursors.
        auto it = t.loaded.find({reinterpret_cast<uintptr_t>(instance) * 2 + cursor, key});
        if (it != t.loaded.end()) return it->second;
    }
    std::shared_ptr<Icon> icon;
    // Without a module only the predefined ids exist. The wanted size does not matter here, as
    // SystemImage draws at 32x32.
    if (!instance) {
        if (!IS_INTRESOURCE(name)) return SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND), nullptr;
        WORD id = static_cast<WORD>(reinterpret_cast<uintptr_t>(name));
        bool known = cursor ? ((id >= 32512 && id <= 32516) || (id >= 32640 && id <= 32651))
                            : (id >= 32512 && id <= 32517);
        if (!known) return SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND), nullptr;
        icon = SystemImage(id, cursor);
        if (!cursor) icon->hotspot = {16, 16};
    } else {
        LPCWSTR group = MAKEINTRESOURCEW(cursor ? 12 : 14);
        HRSRC res = std::is_same_v<Str, LPCWSTR>
                        ? FindResourceW(instance, reinterpret_cast<LPCWSTR>(name), group)
                        : FindResourceA(instance, reinterpret_cast<LPCSTR>(name),
                                        MAKEINTRESOURCEA(cursor ? 12 : 14));
        if (!res) return nullptr;
        auto* dir = static_cast<const uint8_t*>(LockResource(LoadResource(instance, res)));
        DWORD size = SizeofResource(instance, res);
        // A group starts with 6 bytes: a reserved word, the type and the entry count.
        if (!dir || size < 6) return SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND), nullptr;
        int count = Read16(dir + 4);
        // The entry nearest to the wanted size, with the most colours.
        int best = -1, bestScore = 1 << 30;
        // The count comes from the resource, so the loop also stops at the last entry that fits
        // completely. A group of 34 bytes gives at most two, whatever its count says.
        for (int i = 0; i < count && 6 + 14 * (i + 1) <= static_cast<int>(size); ++i) {
            const uint8_t* e = dir + 6 + 14 * i;
            // Icon entries hold the width in one byte, where 0 stands for 256.
            int w = cursor ? Read16(e) : (e[0] ? e[0] : 256);
            int bits = Read16(e + 6);
            // The lowest score wins. One pixel of width costs 100, more than the usual depths up
            // to 32 can make up. With 32 wanted, a 32-pixel entry scores -8 at 8 bits and -32 at
            // 32 bits, and a 48-pixel entry at 32 bits scores 1568. On a tie the earlier entry
            // stays.
            int score = std::abs(w - want) * 100 - bits;
            if (score < bestScore) bestScore = score, best = i;
        }
        if (best < 0) return SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND), nullptr;
        // The last word of the 14-byte entry is the id of the resource that holds the image.
        WORD id = Read16(dir + 6 + 14 * best + 12);
        HRSRC image =
            FindResourceW(instance, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(cursor ? 1 : 3));
        if (!image) return nullptr;
        auto* p = static_cast<const uint8_t*>(LockResource(LoadResource(instance, image)));
        DWORD n = SizeofResource(instance, image);
        if (!p) return SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND), nullptr;
        POINT hot{0, 0};
        // A cursor's image resource begins with its hot spot, two words ahead of the DIB header,
        // so Decode must start 4 bytes later.
        if (cursor && n >= 4) {
            hot = {Read16(p), Read16(p + 2)};
            p += 4, n -= 4;
        }
        icon = Decode(p, n);
        if (!icon) return SetLastError(ERROR_INVALID_DATA), nullptr;
        icon->cursor = cursor;
        // An icon has no stored hot spot and gets its centre, (16, 16) for a 32x32 image.
        icon->hotspot = cursor ? hot : POINT{icon->width / 2, icon->height / 2};
    }
    // Overrides the flag SystemImage set, so a system image loaded without LR_SHARED can be
    // destroyed like any other.
    icon->shared = shared;
    HICON h = Insert(icon);
    if (!shared) return h;
    std::lock_guard<std::mutex> g(t.mutex);
    t.loaded[{reinterpret_cast<uintptr_t>(instance) * 2 + cursor, key}] = h;
    return h;
}

}  // namespace

}  // namespace zel::user

using namespace zel::user;

extern "C" {

HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR name) {
    return Load(instance, name, false);
}
HICON WINAPI LoadIconW(HINSTANCE instance, LPCWSTR name) {
    return Load(instance, name, false);
}
HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR name) {
    return Load(instance, name, true);
}
HCURSOR WINAPI LoadCursorW(HINSTANCE instance, LPCWSTR name) {
    return Load(instance, name, true);
}

// A clear mask bit copies the colour. A set bit with a colour other than black XORs it with the
// screen, so white over 0x00FF0000 gives 0x0000FFFF; black leaves the pixel alone.
BOOL WINAPI DrawIcon(HDC hdc, int x, int y, HICON h) {
    auto icon = Lookup(h);
    if (!icon) return SetLastError(ERROR_INVALID_CURSOR_HANDLE), FALSE;
    // The image's top-left corner goes to (x, y), for cursors too: the hot spot only matters
    // where the system places the pointer.
    for (int j = 0; j < icon->height; ++j)
        for (int i = 0; i < icon->width; ++i) {
            size_t k = j * icon->width + i;
            COLORREF c = icon->color[k];
            if (!icon->mask[k]) {
                SetPixel(hdc, x + i, y + j, c);
            } else if (c & 0xFFFFFF) {
                COLORREF under = GetPixel(hdc, x + i, y + j);
                // GetPixel gives CLR_INVALID for a point outside the clipping region, which is no
                // colour to combine with.
                if (under != CLR_INVALID) SetPixel(hdc, x + i, y + j, (under ^ c) & 0xFFFFFF);
            }
        }
    return TRUE;
}

// A shared icon stays in the table and the call still succeeds. For others only the table's
// reference goes, so a thread that has already looked the icon up can finish with it.
BOOL WINAPI DestroyIcon(HICON h) {
    Icons& t = TheIcons();
    std::lock_guard<std::mutex> g(t.mutex);
    auto it = t.table.find(reinterpret_cast<uintptr_t>(h));
    if (it == t.table.end()) return SetLastError(ERROR_INVALID_CURSOR_HANDLE), FALSE;
    if (!it->second->shared) t.table.erase(it);  // shared icons live as long as the process
    return TRUE;
}

BOOL WINAPI DestroyCursor(HCURSOR h) {
    return DestroyIcon(h);
}

// For icons and cursors cx alone chooses the group entry. The image keeps that entry's own size
// and is not scaled to cx and cy.
HANDLE WINAPI LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags) {
    if (type == IMAGE_BITMAP) return LoadBitmapImage(instance, name, cx, cy, flags);
    if (type != IMAGE_ICON && type != IMAGE_CURSOR)
        return SetLastError(ERROR_INVALID_PARAMETER), nullptr;
    int size = cx > 0 ? cx : 32;  // LR_DEFAULTSIZE or no size: the system metric
    return Load(instance, name, type == IMAGE_CURSOR, size, (flags & LR_SHARED) != 0);
}

HANDLE WINAPI LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int cx, int cy, UINT flags) {
    if (type == IMAGE_BITMAP) {
        // An integer id travels in the pointer itself and must not be converted as text.
        if (IS_INTRESOURCE(name))
            return LoadBitmapImage(instance, reinterpret_cast<LPCWSTR>(name), cx, cy, flags);
        // The wide copy has to be a named variable so that it outlives the call that reads it.
        std::u16string wide = Wide(name);
        return LoadBitmapImage(instance, wide.c_str(), cx, cy, flags);
    }
    if (type != IMAGE_ICON && type != IMAGE_CURSOR)
        return SetLastError(ERROR_INVALID_PARAMETER), nullptr;
    int size = cx > 0 ? cx : 32;
    return Load(instance, name, type == IMAGE_CURSOR, size, (flags & LR_SHARED) != 0);
}

// The caller receives two new bitmaps and must delete both.
BOOL WINAPI GetIconInfo(HICON h, PICONINFO info) {
    auto icon = Lookup(h);
    if (!icon) return SetLastError(ERROR_INVALID_CURSOR_HANDLE), FALSE;
    if (!info) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
    int w = icon->width, hgt = icon->height;
    // The mask as a monochrome bitmap (word-aligned rows) and the colour image as 32 bits.
    int maskStride = ((w + 15) / 16) * 2;
    std::vector<uint8_t> mask(size_t(maskStride) * hgt, 0);
    std::vector<uint32_t> color(size_t(w) * hgt);
    for (int y = 0; y < hgt; ++y)
        for (int x = 0; x < w; ++x) {
            if (icon->mask[y * w + x]) mask[y * maskStride + x / 8] |= 0x80 >> (x % 8);
            COLORREF c = icon->color[y * w + x];
            // COLORREF has red in the low byte and a 32-bit bitmap has blue there, so the two are
            // swapped: red 0x000000FF becomes 0x00FF0000.
            color[y * w + x] = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
        }
    info->fIcon = !icon->cursor;
    info->xHotspot = static_cast<DWORD>(icon->hotspot.x);
    info->yHotspot = static_cast<DWORD>(icon->hotspot.y);
    info->hbmMask = CreateBitmap(w, hgt, 1, 1, mask.data());
    info->hbmColor = CreateBitmap(w, hgt, 1, 32, color.data());
    return TRUE;
}

HICON WINAPI CopyIcon(HICON h) {
    auto icon = Lookup(h);
    if (!icon) return SetLastError(ERROR_INVALID_CURSOR_HANDLE), nullptr;
    // Copies the pixels, mask and hot spot too, so the new icon does not depend on the old one.
    // Clearing the shared flag lets DestroyIcon free the copy even when the source was a shared
    // icon.
    auto copy = std::make_shared<Icon>(*icon);
    copy->shared = false;
    return Insert(copy);
}

}  // extern "C"
