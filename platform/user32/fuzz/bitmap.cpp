// Fuzz target: images from outside. The first byte picks the way in: a .bmp file, or a
// bitmap, icon or cursor resource of a module file loaded as a data file; and the size and
// flags LoadImage gets. The image is drawn once.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "../../kernel32/tests/resource_builder.h"
#include "zel/machine.h"

namespace {

// The stream is a temporary, so the file is flushed and closed before this returns and LoadImage
// can open it at once. Truncation keeps the tail of a longer earlier input out of a shorter one.
void WriteFile(const std::string& name, const uint8_t* data, size_t size) {
    std::ofstream(zel::machine().DriveC() / name, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

// A group directory with one entry that names image 1.
zeltest::Bytes Group(bool cursor, size_t imageSize) {
    // The result is 20 bytes: a 6-byte header (0, type 1 for icons or 2 for cursors, count 1) and
    // one 14-byte entry.
    zeltest::Bytes v;
    for (uint32_t w : {0u, cursor ? 2u : 1u, 1u}) zeltest::Put16(v, w);
    // Cursor entries hold width and height as 16-bit values, icon entries as single bytes followed
    // by colour count and a reserved byte. Both take four bytes, so the fields after them line up.
    if (cursor) {
        zeltest::Put16(v, 32), zeltest::Put16(v, 64);
    } else {
        v.insert(v.end(), {32, 32, 0, 0});
    }
    zeltest::Put16(v, 1), zeltest::Put16(v, 8);
    zeltest::Put32(v, uint32_t(imageSize));
    zeltest::Put16(v, 1);
    return v;
}

// Takes ownership of the image and destroys it, so a caller must not use the handle afterwards.
void Draw(HANDLE image, UINT type) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP target = CreateCompatibleBitmap(dc, 16, 16);
    HGDIOBJ old = SelectObject(dc, target);
    if (type == IMAGE_BITMAP) {
        HDC src = CreateCompatibleDC(nullptr);
        HGDIOBJ was = SelectObject(src, image);
        BitBlt(dc, 0, 0, 16, 16, src, 0, 0, SRCCOPY);
        // A bitmap must leave its DC before DeleteObject can free it, hence the old object goes
        // back first.
        SelectObject(src, was);
        DeleteDC(src);
        DeleteObject(image);
    } else {
        DrawIcon(dc, 0, 0, static_cast<HICON>(image));
        DestroyIcon(static_cast<HICON>(image));
    }
    SelectObject(dc, old);
    DeleteObject(target);
    DeleteDC(dc);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    uint8_t mode = data[0];
    ++data, --size;
    // Mode 0x32, for example, is an icon (low bits 2) with cx 7 and cy 5. LR_SHARED is not among
    // the flags, so DestroyIcon in Draw really frees each icon.
    int cx = (mode & 0x10) ? 7 : 0, cy = (mode & 0x20) ? 5 : 0;
    UINT flags = ((mode & 0x40) ? LR_CREATEDIBSECTION : 0) | ((mode & 0x80) ? LR_MONOCHROME : 0);
    if ((mode & 3) == 0) {
        WriteFile("fuzz.bmp", data, size);
        HANDLE image =
            LoadImageW(nullptr, u"C:\\fuzz.bmp", IMAGE_BITMAP, cx, cy, flags | LR_LOADFROMFILE);
        if (image) Draw(image, IMAGE_BITMAP);
        return 0;
    }
    zeltest::Bytes bytes(data, data + size);
    std::vector<zeltest::Item> items;
    UINT type = IMAGE_BITMAP;
    if ((mode & 3) == 1) {
        items.push_back({2, u"", 1, u"", 0, bytes});
    } else {
        bool cursor = (mode & 3) == 3;
        type = cursor ? IMAGE_CURSOR : IMAGE_ICON;
        // The image gets id 1, which the group's entry names, and the group is also 1 under its
        // own type, so MAKEINTRESOURCEW(1) below works for each kind.
        items.push_back({cursor ? 1u : 3u, u"", 1, u"", 0, bytes});
        items.push_back({cursor ? 12u : 14u, u"", 1, u"", 0, Group(cursor, size)});
    }
    zeltest::Bytes file = zeltest::ModuleFile(zeltest::BuildImage(items));
    WriteFile("fuzzimg.dll", file.data(), file.size());
    HMODULE module = LoadLibraryExW(u"C:\\fuzzimg.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) return 0;
    HANDLE image = LoadImageW(module, MAKEINTRESOURCEW(1), type, cx, cy, flags);
    if (image) Draw(image, type);
    FreeLibrary(module);
    return 0;
}
