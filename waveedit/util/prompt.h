// The file prompt of File Open and Save As: the templates' filters with all files last, and
// the folder of the last file opened and of the last saved, remembered apart in the profile.
#pragma once
#include <afxwin.h>

#include "vwaveformat.h"

// True when the user confirmed a name, which `fileName` then holds.
KM_API BOOL PromptFileName(VWaveFormat& format, CString& fileName, UINT titleId, DWORD extraFlags,
                           BOOL open, CDocTemplate* docTemplate);
