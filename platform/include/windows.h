/* The umbrella header of the platform's Win32 API. */
#pragma once
#include <windef.h>
#include <winerror.h>
#include <winbase.h>
#include <winnls.h>
#include <wingdi.h>
#include <winuser.h>
#include <winreg.h>
#include <winver.h>
#include <winsvc.h>
