// The Reverse Filter: sends the positioned range of its input out frame-reversed.
#pragma once
#include <objbase.h>

// {2D4ECD61-A03E-11D0-BAF6-008048B8252B}
DEFINE_GUID(CLSID_ReverseFilter, 0x2D4ECD61, 0xA03E, 0x11D0, 0xBA, 0xF6, 0x00, 0x80, 0x48, 0xB8,
            0x25, 0x2B);
