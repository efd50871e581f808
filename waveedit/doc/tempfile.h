// Names of the editor's temporary WAV files: "<folder>PCM<instance>@<sequence>.tmp", where the
// instance number marks the files of one editor process.
#pragma once
#include <afx.h>

#include "kmapi.h"

// A temporary file name in the TempPath folder that no file has yet.
KM_API CString MakeTempFileName();
// This process's instance number, chosen on first use.
KM_API WORD GetInstanceNumber();
// The instance and sequence numbers of a temporary file name; false when it is none.
KM_API BOOL ParseTempFileName(const CString& name, WORD& instance, WORD& sequence);
// The highest instance number below `limit` that has temporary files.
KM_API BOOL FindInstanceBelow(WORD limit, WORD& found);
KM_API BOOL InstanceHasFiles(WORD instance);
