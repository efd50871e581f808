// The test COM server's class and its interface.
#pragma once
#include <objbase.h>

// "Zel Test Object", ProgID "Zel.TestObject".
DEFINE_GUID(CLSID_ZelTestObject, 0x6D1F4E20, 0x3B7A, 0x4C55, 0x9E, 0x21, 0x47, 0x0A, 0x8B, 0x6C,
            0x13, 0xF2);
DEFINE_GUID(IID_ITestValue, 0x6D1F4E21, 0x3B7A, 0x4C55, 0x9E, 0x21, 0x47, 0x0A, 0x8B, 0x6C, 0x13,
            0xF2);

interface ITestValue : public IUnknown {
    STDMETHOD(GetValue)(LONG* value) = 0;
    STDMETHOD(SetValue)(LONG value) = 0;
};
