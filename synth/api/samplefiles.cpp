/*
 * Locating WAV files for the dump file, the bank download and program transfers.
 */
#include "samplefiles.h"

#include <afxdlgs.h>
#include <afxwin.h>
#include <string.h>

#include "frame.h"

namespace {

const UINT IDS_WAV_FILTER = 110;
const UINT IDS_LOAD_WAV_TITLE = 111;
const UINT IDS_FILE_MISSING = 666;

}  // namespace

BOOL FileExists(const char* path) {
    if (path == NULL || *path == 0) return FALSE;
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void FolderOfPath(CString& path) {
    char full[MAX_PATH];
    char* name = NULL;
    // On success name points at the file part inside full, and writing a zero there leaves the
    // folder. It is NULL for a path that ends in a backslash. Relative paths are resolved against
    // the current directory.
    DWORD n = GetFullPathNameA(path, MAX_PATH, full, &name);
    if (n == 0 || n >= MAX_PATH) {
        // When the full path cannot be had, the text itself is cut after its last backslash.
        // Without one the result is empty.
        int slash = path.ReverseFind('\\');
        path = slash >= 0 ? path.Left(slash + 1) : CString();
        return;
    }
    if (name) *name = 0;
    path = full;
    if (path.IsEmpty() || path[path.GetLength() - 1] != '\\') path += "\\";
}

void AddFolderOf(SampleSearchList& list, const char* filePath) {
    if (filePath == NULL || *filePath == 0) return;
    CString folder = filePath;
    FolderOfPath(folder);
    for (const CString& f : list)
        if (f == folder) return;
    list.push_back(folder);
}

int FindInFolders(const SampleSearchList& list, CString& out, const char* fileName) {
    for (const CString& folder : list) {
        // Plain joining works because AddFolderOf stores folders with their closing backslash.
        CString path = folder + fileName;
        if (FileExists(path)) {
            out = path;
            return 1;
        }
    }
    out.Empty();
    return 0;
}

BOOL AskForSubstitute(const char* fileName) {
    CString text;
    AfxFormatString1(text, IDS_FILE_MISSING, fileName);
    return AfxMessageBox(text, MB_OKCANCEL, IDS_FILE_MISSING) == IDOK;
}

int LocateSampleFile(CString& out, SampleSearchList& list, const char* filePath) {
    // The full path is tried first, then the bare name in the listed folders, and the user is
    // asked last.
    if (FileExists(filePath)) {
        out = filePath;
        return 1;
    }
    CString name = filePath ? filePath : "";
    int slash = name.ReverseFind('\\');
    if (slash >= 0) name = name.Mid(slash + 1);
    if (FindInFolders(list, out, name)) return 1;
    if (!AskForSubstitute(name)) return 0;
    char chosen[MAX_PATH] = {};
    // One byte less than the zeroed buffer is copied, so the name stays terminated.
    strncpy(chosen, name, MAX_PATH - 1);
    if (!ChooseWaveFile(chosen)) return 0;
    // Later files from the same folder are then found without asking again.
    AddFolderOf(list, chosen);
    out = chosen;
    return 1;
}

int ChooseWaveFile(char* fileName) {
    /* Every occurrence of the filter string's last character separates its parts. */
    std::string filter = ZelcomString(IDS_WAV_FILTER);
    if (!filter.empty()) {
        char separator = filter.back();
        for (char& c : filter)
            if (c == separator) c = 0;
    }
    // "WAV|*.wav|" becomes two zero-terminated parts, and this extra zero ends the list as the
    // dialog expects.
    filter.push_back(0);
    std::string title = ZelcomString(IDS_LOAD_WAV_TITLE);
    CFileDialog dialog(TRUE, "*.WAV", fileName, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_SHOWHELP,
                       NULL, g_ownerWindow ? CWnd::FromHandle(g_ownerWindow) : NULL);
    // The dialog keeps only pointers, so filter and title must outlive DoModal.
    dialog.m_ofn.lpstrFilter = filter.c_str();
    dialog.m_ofn.nFilterIndex = 1;
    dialog.m_ofn.lpstrTitle = title.c_str();
    if (dialog.DoModal() != IDOK) return 0;
    CString path = dialog.GetPathName();
    strncpy(fileName, path, MAX_PATH - 1);
    fileName[MAX_PATH - 1] = 0;
    return 1;
}

int WavNameFromSampleHdr(const BYTE* block, CString& fileName, LONG* channelSelect) {
    if (block == NULL) return 0;
    // The seventeenth byte terminates a name that uses all 16.
    char name[17] = {};
    memcpy(name, block + 6, 16);
    const char* dot = strchr(name, '.');
    if (dot == NULL) return 0;
    CString ext(dot);
    ext.MakeLower();
    CString base(name, int(dot - name));
    LONG channel;
    if (ext == ".wavl")
        channel = 1;
    else if (ext == ".wavr")
        channel = 2;
    else if (ext == ".wav")
        channel = 1;
    else
        return 0;
    // Four characters of the extension are kept in their own case: "Kick.WAVL" gives "Kick.WAV"
    // with channel 1.
    fileName = base + CString(dot).Left(4);
    if (channelSelect) *channelSelect = channel;
    return 1;
}
