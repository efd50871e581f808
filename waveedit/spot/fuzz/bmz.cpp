// Fuzz target: skin image data from outside. The first byte picks the path: the BMZ decoder on
// its own, a whole image file (a "BM" file or a BMZ container) loaded as the logo is, or the
// program's "BMZ" or bitmap resource of an id loaded through the image cache.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <fstream>

#include "image.h"
#include "resource_builder.h"
#include "zel/machine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    if (data[0] & 2) {
        // What the module stub registers for a program with resources.
        static zeltest::Bytes image;
        zeltest::Bytes payload(data + 1, data + size);
        image = data[0] & 1 ? zeltest::BuildImage({{2, {}, 7, {}, 0x0409, payload}})
                            : zeltest::BuildImage({{0, u"BMZ", 7, {}, 0x0409, payload}});
        ZelRegisterModule("fuzzskin.exe", reinterpret_cast<const void*>(&LLVMFuzzerTestOneInput),
                          nullptr, image.data(), image.size());
        try {
            CImage* loaded = GetImage(7);
            loaded->IsOpaqueAt(POINT{0, 0});
            ReleaseImage(loaded);
        } catch (CException* e) {
            e->Delete();
        }
        return 0;
    }
    if (data[0] & 1) {
        int error = 0;
        DWORD decoded = 0;
        if (HGLOBAL block = DecompressBmz(data + 1, DWORD(size - 1), &error, &decoded)) {
            volatile BYTE sink = 0;
            auto* p = static_cast<const BYTE*>(GlobalLock(block));
            for (DWORD i = 0; i < decoded; ++i) sink = sink ^ p[i];
            GlobalUnlock(block);
            GlobalFree(block);
        }
        return 0;
    }
    std::ofstream(zel::machine().DriveC() / "fuzzlogo.bmp", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data + 1), std::streamsize(size - 1));
    if (CImage* image = GetImageFromFile("C:\\fuzzlogo.bmp")) {
        image->IsOpaqueAt(POINT{1, 1});
        ReleaseImage(image);
    }
    return 0;
}
