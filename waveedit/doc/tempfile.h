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

// ---- Recovery: each running editor records its process id (and the last path it saved)
// under its instance number in the RECOVERY section; a later start removes the temporary
// files of an instance whose process no longer runs. ----

// The process runs (it can be opened and its working set read).
KM_API BOOL IsProcessRunning(DWORD processId);
// This process's value, without a saved path.
KM_API void WriteOwnRecord();
// This process's value gets the path it saved.
KM_API void RecordSavedPath(const CString& path);
// A save writes its new file beside the target and renames it over the target. The new
// file's name is fixed per instance, and the instance's RECOVERY value names the target while
// the save runs, so that the next start removes the file of a process that ended between the
// write and the rename, and the instance's next save there replaces it. EndSaveBeside puts the
// previous value back after a failed save.
KM_API CString BeginSaveBeside(const CString& target);
KM_API void EndSaveBeside(BOOL saved);
// Start-up: the own value, then the files and value of at most one dead instance.
KM_API void CheckRecovery();
// Exit: the own value and the own temporary files go.
KM_API void RemoveOwnInstance();
