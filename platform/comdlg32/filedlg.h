// The open and save dialogs' state, shared by the files of the dialog's window and of the
// calls that run it.
#pragma once
#include <commdlg.h>

#include <string>
#include <vector>

#include "names.h"

namespace zel::comdlg {

struct FileDialog {
    bool save = false;
    bool ansi = false;
    void* caller = nullptr;  // the caller's OPENFILENAMEA or OPENFILENAMEW
    OPENFILENAMEW ofn{};     // the caller's record with its strings made wide
    std::vector<FilterEntry> filters;
    int type = 0;                               // the chosen filter
    std::vector<std::u16string> typedPatterns;  // wildcards the user typed, in place of the type's
    std::u16string folder;
    std::u16string defExt;
    std::u16string title;
    std::u16string initialName;
    const void* childTemplate = nullptr;
    HWND dlg = nullptr, child = nullptr;
    bool ended = false;
    // The answer.
    std::u16string resultFolder;
    std::vector<std::u16string> resultNames;
    bool readOnly = false;
};

// The state of a file dialog window, or null.
FileDialog* DialogOf(HWND hwnd);

// Runs the dialog; IDOK, IDCANCEL or -1 when it could not be made.
INT_PTR RunFileDialog(FileDialog& d);

// Sends a CDN_ notification to the hook's child dialog; its answer.
LRESULT NotifyHook(FileDialog& d, UINT code);

// The extension a default extension names: "wav" for "wav", ".wav" and "*.wav".
std::u16string DefaultExtensionOf(const std::u16string& defExt);

// The error of the last common dialog call on this thread.
void SetDialogError(DWORD code);

}  // namespace zel::comdlg
