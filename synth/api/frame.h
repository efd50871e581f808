/*
 * What the synthesizer device shares with the rest of the synth-bank API: the sample-header
 * slot limit, the audition flag, the owner window's status and progress messages, and the
 * library's resources and settings (zelcom.ini in the Windows folder).
 */
#pragma once
#include <afxwin.h>

#include <string>

extern LONG g_sampleSlotLimit;   /* 512, or 1024 on a synthesizer with large patch memory */
extern BOOL g_auditionEnabled;   /* last value passed to the audition switch */
extern HWND g_ownerWindow;       /* receives the status and progress messages */
extern BOOL g_halted;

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
