// The file prompt.
#include "prompt.h"

#include "saveasdlg.h"
#include "vutil.h"

namespace {

// A string of the editor's table, else the application's, else the framework's.
CString AnyString(UINT id) {
    char text[512];
    for (HINSTANCE module : {KmResourceModule(), AfxGetResourceHandle(), AfxGetFrameworkHandle()}) {
        // A null module counts as a miss, and a string over 511 characters is cut to fit the
        // buffer.
        int n = module ? LoadStringA(module, id, text, sizeof text) : 0;
        if (n > 0) return CString(text, n);
    }
    return CString();
}

// Adds "name\0*ext\0" for a template that has both; true when it did.
bool AddTemplateFilter(CDocTemplate* t, std::string& filter, CString& extension) {
    CStringA name, ext;
    if (!t->GetDocString(name, CDocTemplate::filterName) || name.IsEmpty() ||
        !t->GetDocString(ext, CDocTemplate::filterExt) || ext.IsEmpty())
        return false;
    // ".wav" becomes the pattern "*.wav". The text is built as std::string because its length
    // survives the embedded NULs.
    filter += std::string(name) + '\0' + "*" + std::string(ext) + '\0';
    extension = ext;
    return true;
}

}  // namespace

// Returns FALSE and leaves fileName alone unless the dialog ends with OK; format is used only by
// the save dialog.
BOOL PromptFileName(VWaveFormat& format, CString& fileName, UINT titleId, DWORD extraFlags,
                    BOOL open, CDocTemplate* docTemplate) {
    DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | extraFlags;
    std::unique_ptr<CFileDialog> dialog;
    if (open)
        dialog.reset(new CFileDialog(TRUE, nullptr, fileName, flags));
    else
        dialog.reset(new VWaveSaveAsDlg(format, FALSE, nullptr, fileName, flags));
    // m_ofn stores bare pointers, so title, filter, extension and folder must all live, unchanged,
    // until DoModal returns.
    CString title = AnyString(titleId);
    dialog->m_ofn.lpstrTitle = title;

    std::string filter;
    CString defaultExt;
    // Filter positions count from 1; selected stays 0 when no template supplies the default, and
    // the system then starts with the first pair.
    int selected = 0, count = 0;
    if (docTemplate) {
        if (AddTemplateFilter(docTemplate, filter, defaultExt)) selected = ++count;
    } else if (CWinApp* app = AfxGetApp()) {
        bool first = true;
        for (POSITION pos = app->GetFirstDocTemplatePosition(); pos;) {
            CDocTemplate* t = app->GetNextDocTemplate(pos);
            CString ext;
            if (AddTemplateFilter(t, filter, ext)) {
                ++count;
                if (first) defaultExt = ext, selected = count;
            }
            // Cleared even when the template added nothing, so only the very first template can
            // set the default: if it has no filter, a second one is listed but not preselected.
            first = false;
        }
    }
    // The extra NUL ends the whole list.
    filter += std::string(AnyString(AFX_IDS_ALLFILTER)) + '\0' + "*.*" + '\0' + '\0';
    dialog->m_ofn.lpstrFilter = filter.c_str();
    dialog->m_ofn.nFilterIndex = static_cast<DWORD>(selected);
    // The default extension is expected without its dot, so ".wav" becomes "wav".
    CString extension = defaultExt.Left(1) == "." ? defaultExt.Mid(1) : defaultExt;
    if (!extension.IsEmpty()) dialog->m_ofn.lpstrDefExt = extension;

    // Opening and saving each remember their own folder, written back only after OK.
    const char* entry = open ? "LastOpenedPath" : "LastSavedPath";
    CWinApp* app = AfxGetApp();
    CString folder = app ? CString(app->GetProfileString("Settings", entry, "")) : CString();
    if (!folder.IsEmpty()) dialog->m_ofn.lpstrInitialDir = folder;

    if (dialog->DoModal() != IDOK) return FALSE;
    fileName = dialog->GetPathName();
    if (app) app->WriteProfileString("Settings", entry, GetFolderOfPath(fileName));
    return TRUE;
}
