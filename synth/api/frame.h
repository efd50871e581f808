/*
 * What the synthesizer device shares with the rest of the synth-bank API: the sample-header
 * slot limit, the audition flag, the owner window's status and progress messages, and the
 * library's resources and settings (zelcom.ini in the Windows folder).
 */
#pragma once
#include <afxwin.h>
#include <mmsystem.h>

#include <string>

extern LONG g_sampleSlotLimit; /* 512, or 1024 on a synthesizer with large patch memory */
extern BOOL g_auditionEnabled; /* last value passed to the audition switch */
extern HWND g_ownerWindow;     /* receives the status and progress messages */
extern BOOL g_halted;

class SynthDevice;
class CZelBank;

#define ZELCOM_MAX_SYNTHS 4
#define ZELCOM_MAX_SCRATCH_BANKS 3
#define ZELCOM_OWNERS 32

/* The library's shared state: the synthesizers that discovery kept (the position is the index
   every export takes), the scratch banks, the owner and the busy flag that serialises calls
   from the owner's thread, including calls re-entered while a long operation pumps messages. */
extern DWORD g_synthCount;
extern SynthDevice* g_synths[ZELCOM_MAX_SYNTHS];
extern DWORD g_scratchCount;
extern CZelBank* g_scratchBanks[ZELCOM_MAX_SCRATCH_BANKS];
extern HMIDIIN g_auditionInput;
extern DWORD g_ownerId;
extern DWORD g_ownerTable[ZELCOM_OWNERS];
extern DWORD g_ownerIndex;
extern UINT g_statusMessage, g_progressMessage, g_updateRamMessage;
extern BOOL g_discovered;
extern BOOL g_busy;
extern char g_iniPath[MAX_PATH + 1];

/* Start-up and shut-down of the library (its application object's). */
void ZelcomStartup();
void ZelcomShutdown();

/* Resets, stops and closes the audition input when it is open. */
void ZelcomCloseAuditionInput();

/* The synthesizer or scratch bank with that index; NULL when the index is not below the count. */
SynthDevice* ZelcomSynth(DWORD index);
CZelBank* ZelcomScratchBank(DWORD index);

/* The synthesizer search; runs once. */
void ZelcomDiscover();

/* Waits while another call holds the busy flag, at most 10 s; then goes on either way. */
void WaitWhileBusy();

/* Holds the busy flag for one export: waiting first (W) or not (S); clear on every return. */
class ZelcomBusy {
  public:
    explicit ZelcomBusy(BOOL wait) {
        if (wait) WaitWhileBusy();
        g_busy = TRUE;
    }
    ~ZelcomBusy() { g_busy = FALSE; }
    ZelcomBusy(const ZelcomBusy&) = delete;
    ZelcomBusy& operator=(const ZelcomBusy&) = delete;
};

/* The folder the library was loaded from (no trailing backslash). */
std::string ZelcomLibraryFolder();

/* zelcom.ini through iniPath (the file in the Windows folder). */
UINT ZelcomIniInt(const char* section, const char* key, int defaultValue);
BOOL ZelcomIniWrite(const char* section, const char* key, const char* value);

/* The library's resources (the framework's resource module): its string table and its
   SYSEXSTRINGS resources. */
HINSTANCE ZelcomResources();
std::string ZelcomString(UINT id);
/* The string id's text with %1 replaced by arg. */
std::string ZelcomFormat(UINT id, const char* arg);
/* A message box with OK whose text is the string id formatted with arg; the id is its help
   context. */
void ZelcomMessageBox(UINT id, const char* arg);
void ZelcomMessageBoxText(const char* text);

/* zelcom.ini, through the application object's profile functions. */
UINT ZelcomProfileInt(const char* section, const char* key, int defaultValue);
std::string ZelcomProfileString(const char* section, const char* key, const char* defaultValue);
BOOL ZelcomWriteProfileInt(const char* section, const char* key, int value);

/* "Zelcom Status Message" with the string id formatted with arg, and "Zelcom Progress
   Message" with the percentage of done in total (sent only when it changed). */
void ZelcomStatus(UINT id, const char* arg);
void ZelcomProgress(LONG done, LONG total);
/* "Zelcom Update RAM Message". */
void ZelcomUpdateRam();
/* Lets the thread's pending window messages be handled; FALSE once the quit message came. */
BOOL ZelcomPumpMessages();
