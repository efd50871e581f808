// The classes of the graph tests' filter library.
#pragma once
#include <guiddef.h>

// Converts 22,050 Hz 8-bit mono to 44,100 Hz 16-bit stereo; merit normal.
DEFINE_GUID(CLSID_SpyConverter, 0x3C6A1F10, 0x52B1, 0x4E0D, 0x8A, 0x61, 0x0D, 0x9E, 0x44, 0x21,
            0x7B, 0x01);
// Takes any audio and passes it on; registered with MERIT_DO_NOT_USE.
DEFINE_GUID(CLSID_SpyDoNotUse, 0x3C6A1F11, 0x52B1, 0x4E0D, 0x8A, 0x61, 0x0D, 0x9E, 0x44, 0x21, 0x7B,
            0x01);
