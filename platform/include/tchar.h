/* Generic-text mappings. */
#pragma once
#include <winnt.h>
/* Gives literals and characters the width set by winnt.h. */
#define _T(x) __TEXT(x)
#define _TEXT(x) __TEXT(x)
typedef TCHAR _TCHAR;
