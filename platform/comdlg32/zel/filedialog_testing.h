// The test harness's hands on a file dialog: what it shows, and answering it as a user does,
// typing names, picking a type and pressing its buttons. Call from the modal handler the
// dialog is announced to; each call acts at once (a message box it raises is announced too).
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace zel::comdlg::testing {

// True for the window of an open or save dialog.
ZEL_API bool IsFileDialog(HWND hwnd);
// The folder shown, the folders and files listed (in their order), the type list's labels and
// the index of the type chosen, the text of the name field.
ZEL_API std::u16string ShownFolder(HWND dialog);
ZEL_API std::vector<std::u16string> ShownFolders(HWND dialog);
ZEL_API std::vector<std::u16string> ShownFiles(HWND dialog);
ZEL_API std::vector<std::u16string> FileTypes(HWND dialog);
ZEL_API int ChosenFileType(HWND dialog);
ZEL_API std::u16string TypedName(HWND dialog);

// Types into the name field (several names are each put in quotes, as the dialog shows a
// multiple selection), picks a type, presses OK or Cancel.
ZEL_API void TypeFileName(HWND dialog, const std::u16string& text);
ZEL_API void TypeFileNames(HWND dialog, const std::vector<std::u16string>& names);
ZEL_API void ChooseFileType(HWND dialog, int index);
ZEL_API void PressOk(HWND dialog);
ZEL_API void PressCancel(HWND dialog);
// True once OK or Cancel has ended the dialog.
ZEL_API bool FileDialogEnded(HWND dialog);

}  // namespace zel::comdlg::testing
