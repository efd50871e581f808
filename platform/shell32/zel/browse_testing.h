// The test harness's hands on the Browse for Folder dialog: what it shows, and answering it
// as a user does, opening folders and pressing its buttons. Call from the modal handler the
// dialog is announced to; each call acts at once.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace zel::shell::testing {

// True for the window of a Browse for Folder dialog.
ZEL_API bool IsBrowseDialog(HWND hwnd);
// The caller's text above the list; the folder selected (empty while the computer, the
// folder holding the drives, is); the folders listed under it ("..", the way up, first).
ZEL_API std::u16string BrowseTitle(HWND dialog);
ZEL_API std::u16string SelectedFolder(HWND dialog);
ZEL_API std::vector<std::u16string> ListedFolders(HWND dialog);
// Opens a listed folder as a double click does (case-blind; ".." goes up); false when it is
// not listed.
ZEL_API bool OpenFolder(HWND dialog, const std::u16string& name);
// Presses OK (when enabled) or Cancel.
ZEL_API void PressBrowseOk(HWND dialog);
ZEL_API void PressBrowseCancel(HWND dialog);

}  // namespace zel::shell::testing
