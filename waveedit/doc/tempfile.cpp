// Temporary file naming and the choice of this process's instance number.
#include "tempfile.h"

#include "vsettings.h"
#include "vutil.h"

#include <vector>

namespace {

// 0xFFFF means that no number has been chosen yet. EndSaveBeside and RemoveOwnInstance do nothing
// while it stands.
WORD g_instance = 0xFFFF;
// The path this process last saved a document to, as its RECOVERY value names it.
CString g_savedPath;
BOOL g_hasSavedPath = FALSE;

// The prefix is tested separately because ParseTempFileName ignores the first three characters:
// ABC1@000 would parse too.
BOOL IsEditorTempName(const CString& path) {
    WORD instance = 0, sequence = 0;
    return GetFileNameOfPath(path).Left(3).CompareNoCase("PCM") == 0 &&
           ParseTempFileName(path, instance, sequence);
}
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

std::vector<VSectionRecovery::RECOVERY_DATA> ReadRecoveryEntries() {
    std::vector<VSectionRecovery::RECOVERY_DATA> entries;
    VSectionRecovery recovery;
    VSectionRecovery::RECOVERY_DATA entry;
    for (DWORD i = 0; recovery.ReadRecoveryEntry(i, entry); ++i) {
        entries.push_back(entry);
        // A fresh entry for each read keeps a path from carrying over into a value that has none.
        entry = VSectionRecovery::RECOVERY_DATA();
    }
    return entries;
}

// The value is the process id, followed by > and the path if there is one, as in 1234>C:\a.wav.
// Writing with a null path therefore drops a path recorded earlier.
void WriteRecoveryValue(WORD instance, const CString* path) {
    VSectionRecovery recovery;
    if (!recovery.GetStorage()) return;
    CString name, data;
    name.Format("%0d", instance);
    if (path)
        data.Format("%0d>%s", static_cast<int>(GetCurrentProcessId()), static_cast<LPCSTR>(*path));
    else
        data.Format("%0d", static_cast<int>(GetCurrentProcessId()));
    recovery.GetStorage()->SetString(name, data);
}

void DeleteRecoveryValue(WORD instance) {
    VSectionRecovery recovery;
    if (!recovery.GetStorage()) return;
    CString name;
    name.Format("%0d", instance);
    recovery.GetStorage()->DeleteValue(name);
}

// Serialises the choice of numbers between the editor processes of the machine.
class RecoveryLock {
  public:
    // The mutex is created unowned and then waited for, so creating it and opening an existing one
    // take the same course. If a process ends while holding it, Windows passes it on to a waiter
    // instead of blocking the others.
    RecoveryLock() : m_mutex(CreateMutexA(nullptr, FALSE, "Klangmark.Recovery")) {
        if (m_mutex) WaitForSingleObject(m_mutex, INFINITE);
    }
    ~RecoveryLock() {
        if (!m_mutex) return;
        ReleaseMutex(m_mutex);
        CloseHandle(m_mutex);
    }
    RecoveryLock(const RecoveryLock&) = delete;
    RecoveryLock& operator=(const RecoveryLock&) = delete;

  private:
    HANDLE m_mutex;
};

// Entries of this process and of ended processes do not count, so their numbers can be used again.
BOOL NumberHeldByRunningProcess(const std::vector<VSectionRecovery::RECOVERY_DATA>& entries,
                                WORD n) {
    for (const auto& entry : entries)
        if (entry.instance == n && entry.processId != GetCurrentProcessId() &&
            IsProcessRunning(entry.processId))
            return TRUE;
    return FALSE;
}

// The largest recorded number, raised past numbers that have files or belong to a running
// process; the value is written at once, under the lock, so that no other process can take
// the same number meanwhile.
WORD ChooseInstanceNumber() {
    RecoveryLock lock;
    auto entries = ReadRecoveryEntries();
    // With entries 3 and 5 the search starts at 5. If 5 has no files and its process is gone, 5 is
    // reused; otherwise 6 is tried next. With no entries it starts at 0.
    WORD n = 0;
    for (const auto& entry : entries)
        if (entry.instance > n) n = entry.instance;
    while (InstanceHasFiles(n) || NumberHeldByRunningProcess(entries, n)) ++n;
    WriteRecoveryValue(n, nullptr);
    return n;
}

CString SiblingTitle(WORD instance) {
    CString title;
    title.Format("kms%0d.tmp", instance);
    return title;
}

// The instance's temporary files, and the file a save of it writes beside the path its
// RECOVERY value names (left there when the process ended in the middle of that save).
std::vector<CString> InstanceFiles(WORD instance) {
    std::vector<CString> files;
    CString prefix;
    prefix.Format("%0d", instance);
    ForEachTempFile(TempFolder(), prefix, [&](const CString& path, WORD found) {
        if (found == instance) files.push_back(path);
    });
    for (const auto& entry : ReadRecoveryEntries())
        if (entry.instance == instance) {
            // For instance 2 and the path C:\w\a.wav this adds C:\w\kms2.tmp. The file need not
            // exist; after a completed save it has normally been renamed away, and deleting it
            // then just fails.
            if (!entry.path.IsEmpty())
                files.push_back(GetFolderOfPath(entry.path) + SiblingTitle(instance));
            break;
        }
    return files;
}

// Deletes the instance's temporary files of the list; a user's saved file is never among them.
void CleanUpFiles(WORD instance, const std::vector<CString>& files) {
    for (const CString& path : files)
        if (GetExtensionOfPath(path).CompareNoCase("tmp") == 0 &&
            (IsEditorTempName(path) ||
             GetFileNameOfPath(path).CompareNoCase(SiblingTitle(instance)) == 0))
            DeleteFileA(path);
}

}  // namespace

BOOL ParseTempFileName(const CString& path, WORD& instance, WORD& sequence) {
    CString title = GetFileNameOfPath(path);
    int dot = title.ReverseFind('.');
    if (dot >= 0) title = title.Left(dot);
    // Six characters are the shortest form: three letters, a digit, the @ and a digit, as in
    // PCM1@0.
    if (title.GetLength() < 6 || !isdigit(static_cast<unsigned char>(title[3]))) return FALSE;
    int at = title.Find('@');
    // The first comparison also catches the -1 that Find returns when there is no @.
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

// With files of instances 2, 5 and 9 and a limit of 9 the result is 5. The separate flag is needed
// because 0 is a valid instance number and also the starting value of found.
BOOL FindInstanceBelow(WORD limit, WORD& found) {
    found = 0;
    if (limit == 0) return FALSE;
    BOOL any = FALSE;
    ForEachTempFile(TempFolder(), "", [&](const CString&, WORD instance) {
        if (instance < limit && (!any || instance > found)) found = instance, any = TRUE;
    });
    return any;
}

// The highest number below instance + 1 is the instance itself exactly when it has files. For
// 0xFFFF the limit wraps to 0 and the answer is FALSE.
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

BOOL IsProcessRunning(DWORD processId) {
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, processId);
    if (!process) return FALSE;
    SIZE_T low = 0, high = 0;
    BOOL running = GetProcessWorkingSetSize(process, &low, &high);
    CloseHandle(process);
    return running;
}

void WriteOwnRecord() {
    // GetInstanceNumber may take the same lock again inside this one. A Windows mutex lets its
    // owning thread do so, as long as each wait has its own release.
    RecoveryLock lock;
    WriteRecoveryValue(GetInstanceNumber(), nullptr);
}

// The entry is found by process id, so nothing is recorded when this process has no value. The
// path is also remembered here, for EndSaveBeside to restore.
void RecordSavedPath(const CString& path) {
    RecoveryLock lock;
    for (const auto& entry : ReadRecoveryEntries())
        if (entry.processId == GetCurrentProcessId()) {
            WriteRecoveryValue(entry.instance, &path);
            g_savedPath = path;
            g_hasSavedPath = TRUE;
            return;
        }
}

CString BeginSaveBeside(const CString& target) {
    WORD instance = GetInstanceNumber();
    RecoveryLock lock;
    WriteRecoveryValue(instance, &target);
    // Staying in the target's folder keeps the later rename on one volume.
    return GetFolderOfPath(target) + SiblingTitle(instance);
}

void EndSaveBeside(BOOL saved) {
    // After a successful save the value is left as it is, still naming the target.
    if (saved || g_instance == 0xFFFF) return;
    RecoveryLock lock;
    WriteRecoveryValue(g_instance, g_hasSavedPath ? &g_savedPath : nullptr);
}

void CheckRecovery() {
    WriteOwnRecord();
    RecoveryLock lock;
    auto entries = ReadRecoveryEntries();
    WORD limit = 0xFFFF, candidate = 0;
    // Goes down through the instances that have temporary files. The limit drops to each live
    // candidate in turn, so the search ends when none is left below. An instance with files but no
    // recorded running process counts as dead.
    while (FindInstanceBelow(limit, candidate)) {
        BOOL alive = candidate == g_instance;
        for (auto it = entries.rbegin(); !alive && it != entries.rend(); ++it)
            if (it->instance == candidate && IsProcessRunning(it->processId)) alive = TRUE;
        if (!alive) {
            CleanUpFiles(candidate, InstanceFiles(candidate));
            DeleteRecoveryValue(candidate);
            return;
        }
        limit = candidate;
    }
}

void RemoveOwnInstance() {
    if (g_instance == 0xFFFF) return;
    RecoveryLock lock;
    // The list is made before the value is deleted, because InstanceFiles reads the path from that
    // value to find the file beside the target.
    std::vector<CString> files = InstanceFiles(g_instance);
    DeleteRecoveryValue(g_instance);
    CleanUpFiles(g_instance, files);
}
