/*
 * The editor's settings: zeledit.ini beside the executable is the application's profile file,
 * so every read and write goes through the framework's profile functions; the few keys of
 * zelcom.ini go through the private-profile helpers.
 */
#pragma once
#include <afxwin.h>

/* The full path of zeledit.ini: the folder of the running executable and the file name. */
CStringA EditorIniPath();
/* The integer under [section] key of the editor's profile, or the default without one. */
UINT EditorProfileInt(LPCSTR section, LPCSTR key, int defaultValue);
CStringA EditorProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue);
void WriteEditorProfileInt(LPCSTR section, LPCSTR key, int value);
void WriteEditorProfileString(LPCSTR section, LPCSTR key, LPCSTR value);

/* An integer of another INI file, read as text (the default formatted "%d") and converted as
   the C library converts text; and its writer, "%d". */
int ReadPrivateInt(LPCSTR section, LPCSTR key, int defaultValue, LPCSTR file);
void WritePrivateInt(LPCSTR section, LPCSTR key, int value, LPCSTR file);

/* One function per key and direction. String getters answer true for a non-empty value. */
BOOL GetWaveEditor(CStringA& path);
void SetWaveEditor(LPCSTR path);
BOOL GetWaveDir(CStringA& folder);
void SetWaveDir(LPCSTR folder);
int GetROMAmpAdjust(int defaultValue = 0);
void SetROMAmpAdjust(int value);
int GetRAMAmpAdjust(int defaultValue = 0);
void SetRAMAmpAdjust(int value);
/* [Defaults] SmpHdrAmpAdjust of zelcom.ini: a signed byte stored as its unsigned value. */
signed char GetSmpHdrAmpAdjust(int defaultValue = -12);
void SetSmpHdrAmpAdjust(int value);
int GetLayerLevel(int defaultValue = 64);
void SetLayerLevel(int value);
BOOL GetLoadDefaultBank(BOOL defaultValue = 0);
void SetLoadDefaultBank(BOOL value);
BOOL GetGetSynthState(BOOL defaultValue = 1);
void SetGetSynthState(BOOL value);
BOOL GetDefaultBank(CStringA& path);
void SetDefaultBank(LPCSTR path);
int GetLayerCopyBank(int defaultValue = 0);
void SetLayerCopyBank(int value);
BOOL GetNotesInRootKey(BOOL defaultValue = 1);
void SetNotesInRootKey(BOOL value);
BOOL GetLimitSampleRange(BOOL defaultValue = 0);
void SetLimitSampleRange(BOOL value);
BOOL GetGraphicEnv(BOOL defaultValue = 1);
void SetGraphicEnv(BOOL value);
int GetGraphicEnvDbRange(int defaultValue = 100);
void SetGraphicEnvDbRange(int value);
BOOL GetLoopBeforeStart(BOOL defaultValue = 0);
int GetAuditionVelocity(int defaultValue = 100);
int GetAuditionChannel(int defaultValue = 0);
int GetAuditionOctave(int defaultValue = 3);
