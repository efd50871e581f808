// Bitmaps from resources and files, shared by LoadBitmap, LoadImage and the static control.
#pragma once
#include <windows.h>

namespace zel::user {

// A bitmap resource of the module (or, with LR_LOADFROMFILE, a .bmp file at a Windows path),
// stretched to cx by cy when they are not zero; LR_CREATEDIBSECTION and LR_MONOCHROME as
// LoadImage takes them. Null with the last error set when it cannot be loaded.
HBITMAP LoadBitmapImage(HINSTANCE instance, LPCWSTR name, int cx, int cy, UINT flags);

}  // namespace zel::user
