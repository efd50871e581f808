// The Command 32779 Effect: a pass-through effect with a property page that says so.
#pragma once
#include <objbase.h>

// {34D12D80-2118-11D0-A8BC-00A0C9008A48}
DEFINE_GUID(CLSID_Command32779Effect, 0x34D12D80, 0x2118, 0x11D0, 0xA8, 0xBC, 0x00, 0xA0, 0xC9,
            0x00, 0x8A, 0x48);
// {34D12D81-2118-11D0-A8BC-00A0C9008A48}
DEFINE_GUID(CLSID_Command32779Page, 0x34D12D81, 0x2118, 0x11D0, 0xA8, 0xBC, 0x00, 0xA0, 0xC9, 0x00,
            0x8A, 0x48);
