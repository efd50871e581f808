// Metafile images from arbitrary bytes: an image is refused or plays into a small surface,
// completely or cut short, and leaves no object behind in the DC it was played into.
#include <windows.h>

#include <stddef.h>
#include <stdint.h>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    HMETAFILE hmf = SetMetaFileBitsEx(UINT(size), data);
    if (!hmf) return 0;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateBitmap(64, 48, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, bmp);
    HGDIOBJ pen = GetCurrentObject(dc, OBJ_PEN), brush = GetCurrentObject(dc, OBJ_BRUSH);
    PlayMetaFile(dc, hmf);
    if (GetCurrentObject(dc, OBJ_PEN) != pen || GetCurrentObject(dc, OBJ_BRUSH) != brush) abort();
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
    DeleteMetaFile(hmf);
    return 0;
}
