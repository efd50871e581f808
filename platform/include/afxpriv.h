// The framework's private messages and layout records (WM_SETMESSAGESTRING, WM_IDLEUPDATECMDUI,
// WM_KICKIDLE, AFX_SIZEPARENTPARAMS ...), for code that takes part in them.
#pragma once
#include <afxext.h>
