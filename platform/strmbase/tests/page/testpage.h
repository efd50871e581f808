// The property page of the base classes' test library.
#pragma once
#include <guiddef.h>

DEFINE_GUID(CLSID_TestPage, 0x3C6A1F20, 0x52B1, 0x4E0D, 0x8A, 0x61, 0x0D, 0x9E, 0x44, 0x21, 0x7B,
            0x01);

// How many times the page applied its changes (exported as TestPageApplied).
typedef int (*TESTPAGEAPPLIED)();
