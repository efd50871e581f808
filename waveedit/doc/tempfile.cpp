// Temporary file naming and the choice of this process's instance number.
#include "tempfile.h"

#include "vsettings.h"
#include "vutil.h"

namespace {

WORD g_instance = 0xFFFF;
WORD g_sequence = 0;

CString TempFolder() {
    VSectionDefault defaults;
    return defaults.GetTempPath();
}

// Files of the temporary folder named "PCM<prefix>*.tmp" that parse as temporary names.
template <class F>
void ForEachTempFile(const CString& folder, const CString& prefix, F visit) {
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA(folder + "PCM" + prefix + "*.tmp", &found);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        WORD instance = 0, sequence = 0;
        if (ParseTempFileName(found.cFileName, instance, sequence))
            visit(folder + found.cFileName, instance);
    } while (FindNextFileA(h, &found));
    FindClose(h);
}

WORD ChooseInstanceNumber() {
    WORD n = 0;
    VSectionRecovery recovery;
    VSectionRecovery::RECOVERY_DATA entry;
    for (DWORD i = 0; recovery.ReadRecoveryEntry(i, entry); ++i)
        if (entry.instance > n) n = entry.instance;
    while (InstanceHasFiles(n)) ++n;
    return n;
}

}  // namespace

BOOL ParseTempFileName(const CString& path, WORD& instance, WORD& sequence) {
    CString title = GetFileNameOfPath(path);
    int dot = title.ReverseFind('.');
    if (dot >= 0) title = title.Left(dot);
    if (title.GetLength() < 6 || !isdigit(static_cast<unsigned char>(title[3]))) return FALSE;
    int at = title.Find('@');
    if (at <= 3 || at + 1 >= title.GetLength() ||
        !isdigit(static_cast<unsigned char>(title[at + 1])))
        return FALSE;
    WORD value = 0;
    for (int i = 3; i < title.GetLength() && isdigit(static_cast<unsigned char>(title[i])); ++i)
        value = static_cast<WORD>(value * 10 + (title[i] - '0'));
    instance = value;
    value = 0;
    for (int i = at + 1; i < title.GetLength() && isdigit(static_cast<unsigned char>(title[i]));
         ++i)
        value = static_cast<WORD>(value * 10 + (title[i] - '0'));
    sequence = value;
    return TRUE;
}

BOOL FindInstanceBelow(WORD limit, WORD& found) {
    found = 0;
    if (limit == 0) return FALSE;
    BOOL any = FALSE;
    ForEachTempFile(TempFolder(), "", [&](const CString&, WORD instance) {
        if (instance < limit && (!any || instance > found)) found = instance, any = TRUE;
    });
    return any;
}

BOOL InstanceHasFiles(WORD instance) {
    WORD found = 0;
    return FindInstanceBelow(static_cast<WORD>(instance + 1), found) && found == instance;
}

WORD GetInstanceNumber() {
    if (g_instance == 0xFFFF) g_instance = ChooseInstanceNumber();
    return g_instance;
}

CString MakeTempFileName() {
    WORD instance = GetInstanceNumber();
    CString folder = TempFolder();
    for (;;) {
        CString name;
        name.Format("%s%s%0d@%03d.%s", static_cast<LPCSTR>(folder), "PCM", instance, g_sequence,
                    "tmp");
        ++g_sequence;
        if (!FileExists(name)) return name;
    }
}
