// The Import Converter: converts PCM or compressed audio into the format its downstream takes,
// through the audio compression manager.
#pragma once
#include <objbase.h>

// {FA34DA00-C234-11D0-A417-008048B81FE5}
DEFINE_GUID(CLSID_ImportConverter, 0xFA34DA00, 0xC234, 0x11D0, 0xA4, 0x17, 0x00, 0x80, 0x48, 0xB8,
            0x1F, 0xE5);
