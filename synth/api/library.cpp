/*
 * The library frame: its state, start-up and shut-down, the synthesizer search, the busy wait
 * and zelcom.ini through its full path.
 */
#include <zelsysex32.h>

#include <cstring>
#include <new>

#include "bank.h"
#include "frame.h"
#include "synthdev.h"

// Keeps the synthesizers and scratch banks in fixed tables, with counts that bound every lookup by
// index. ZelcomStartup makes the first scratch bank and builds the path that ZelcomIniInt and
// ZelcomIniWrite use, so it has to run before them. ZelcomDiscover fills the synthesizer table
// from the MIDI output devices. ZelcomShutdown sets the halt flag, waits for a running call and
// then frees both tables.
DWORD g_synthCount = 0;
SynthDevice* g_synths[ZELCOM_MAX_SYNTHS] = {};
DWORD g_scratchCount = 0;
CZelBank* g_scratchBanks[ZELCOM_MAX_SCRATCH_BANKS] = {};
HMIDIIN g_auditionInput = NULL;
DWORD g_ownerId = 0;
DWORD g_ownerTable[ZELCOM_OWNERS] = {};
DWORD g_ownerIndex = 0;
UINT g_statusMessage = 0, g_progressMessage = 0, g_updateRamMessage = 0;
BOOL g_discovered = FALSE;
BOOL g_busy = FALSE;
char g_iniPath[MAX_PATH + 1] = "";

namespace {

constexpr UINT IDS_INI_NAME = 112, IDS_MAIN_SYNTH_OUT = 128, IDS_SERIES_SYNTH = 129,
               IDS_WAVETABLE_SYNTH = 130;
constexpr char kDiagnostics[] = "ZELDIAGS.TXT";

bool StartsWith(const char* name, const std::string& prefix) {
    // An empty prefix must match nothing: comparing zero characters would succeed for every device
    // if a resource string failed to load.
    return !prefix.empty() && std::strncmp(name, prefix.c_str(), prefix.size()) == 0;
}

/* NULL when the object cannot be allocated (the framework throws its memory exception). */
template <typename T, typename... Args>
T* Allocate(Args... args) {
    try {
        return new T(args...);
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    return NULL;
}

}  // namespace

void ZelcomCloseAuditionInput() {
    if (g_auditionInput == NULL) return;
    // The reset hands queued buffers back first; midiInClose fails while buffers are still queued.
    midiInReset(g_auditionInput);
    midiInStop(g_auditionInput);
    midiInClose(g_auditionInput);
    g_auditionInput = NULL;
}

void ZelcomStartup() {
    if (g_scratchCount == 0) {
        g_scratchBanks[0] = Allocate<CZelBank>();
        g_scratchCount = g_scratchBanks[0] ? 1 : 0;
    }
    g_statusMessage = RegisterWindowMessageA("Zelcom Status Message");
    g_progressMessage = RegisterWindowMessageA("Zelcom Progress Message");
    g_updateRamMessage = RegisterWindowMessageA("Zelcom Update RAM Message");

    g_iniPath[0] = 0;
    char folder[MAX_PATH + 1];
    UINT length = GetWindowsDirectoryA(folder, sizeof folder);
    // A result above MAX_PATH is the size needed, not a length written, and zero is a failure;
    // both leave g_iniPath empty.
    if (length > 0 && length <= MAX_PATH) {
        std::string path = folder;
        if (length > 3) path += '\\';
        char name[20] = "";
        LoadStringA(ZelcomResources(), IDS_INI_NAME, name, sizeof name);
        path += name;
        if (path.size() <= MAX_PATH) std::strcpy(g_iniPath, path.c_str());
    }
}

void ZelcomShutdown() {
    g_halted = TRUE;
    WaitWhileBusy();
    ZelcomCloseAuditionInput();
    for (DWORD i = 0; i < g_scratchCount; ++i) {
        delete g_scratchBanks[i];
        g_scratchBanks[i] = NULL;
    }
    g_scratchCount = 0;
    for (DWORD i = 0; i < g_synthCount; ++i) {
        delete g_synths[i];
        g_synths[i] = NULL;
    }
    g_synthCount = 0;
}

SynthDevice* ZelcomSynth(DWORD index) {
    return index < g_synthCount ? g_synths[index] : NULL;
}

CZelBank* ZelcomScratchBank(DWORD index) {
    return index < g_scratchCount ? g_scratchBanks[index] : NULL;
}

/* The caller that holds the flag is on this thread (the flag serialises re-entered calls), so
   the wait yields to let the clock move; it ends when the flag clears or after 10 s. Elapsed
   ticks are compared, so a wrap of the tick count does not end it early or hold it forever. */
void WaitWhileBusy() {
    // Unsigned subtraction carries over the wrap: a start of 0xFFFFFFF0 and a present count of
    // 0x10 give 32 ticks.
    DWORD start = GetTickCount();
    while (g_busy && GetTickCount() - start <= 10000) Sleep(10);
}

void ZelcomDiscover() {
    UINT diagnostics = ZelcomProfileInt("Preferences", "Diagnostics", 0);
    if (diagnostics) {
        OFSTRUCT of = {};
        OpenFile(kDiagnostics, &of, OF_DELETE);
    }
    UINT count = midiOutGetNumDevs();
    std::string prefixes[3];
    const UINT ids[3] = {IDS_MAIN_SYNTH_OUT, IDS_SERIES_SYNTH, IDS_WAVETABLE_SYNTH};
    for (int k = 0; k < 3; ++k) {
        char text[40] = "";
        LoadStringA(ZelcomResources(), ids[k], text, sizeof text);
        prefixes[k] = text;
    }
    g_synthCount = 0;
    for (WORD i = 0; i < (WORD)count; ++i) {
        MIDIOUTCAPSA caps;
        // Zeroed so that a failed query leaves an empty name, which matches no prefix.
        std::memset(&caps, 0, sizeof caps);
        midiOutGetDevCapsA(i, &caps, sizeof caps);
        const char* name = caps.szPname;
        UINT ignore = ZelcomProfileInt("Ignore Drivers", name, 0);
        // The ignore setting counts only for the first prefix; a device matching either of the
        // others is taken whatever it says.
        bool taken = (StartsWith(name, prefixes[0]) && ignore == 0) ||
                     StartsWith(name, prefixes[1]) || StartsWith(name, prefixes[2]);
        if (!taken) {
            if (diagnostics)
                WritePrivateProfileStringA("Ignore Drivers", name, "TRUE", kDiagnostics);
            continue;
        }
        // The loop goes on when the table is full, so later devices that are not taken still get
        // their diagnostics entry.
        if (g_synthCount >= ZELCOM_MAX_SYNTHS) continue;
        // The number passed is the slot the device gets if kept. A rejected device leaves the
        // count alone, so the next candidate receives the same number and the table has no gaps.
        SynthDevice* synth = Allocate<SynthDevice>(i, name, (int)g_synthCount);
        if (synth == NULL) continue;
        if (synth->outputHandle && synth->inputHandle) {
            g_synths[g_synthCount++] = synth;
            if (diagnostics)
                WritePrivateProfileStringA("Synths Found", synth->synthName, "TRUE", kDiagnostics);
        } else {
            delete synth;
        }
    }
    g_discovered = TRUE;
}

std::string ZelcomLibraryFolder() {
    char path[MAX_PATH + 1] = "";
    DWORD length = GetModuleFileNameA(ZelcomResources(), path, sizeof path);
    // A truncated path returns the full buffer size, which gives an empty folder here instead of a
    // cut one.
    std::string folder(path, length < sizeof path ? length : 0);
    size_t slash = folder.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : folder.substr(0, slash);
}

UINT ZelcomIniInt(const char* section, const char* key, int defaultValue) {
    return GetPrivateProfileIntA(section, key, defaultValue, g_iniPath);
}

BOOL ZelcomIniWrite(const char* section, const char* key, const char* value) {
    return WritePrivateProfileStringA(section, key, value, g_iniPath);
}
