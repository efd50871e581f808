// Reading and writing the editor's settings.
#include "settings.h"

#include <stdio.h>
#include <stdlib.h>

namespace {

// zelcom.ini by its bare name, which the profile functions find in the Windows folder.
const char kZelcomIni[] = "zelcom.ini";

}  // namespace

// Maps named settings to keys in two INI files. Most getters and setters go through the
// EditorProfile functions, which use the application object's profile when there is one and
// otherwise open the file at EditorIniPath themselves. SmpHdrAmpAdjust alone goes to zelcom.ini,
// through ReadPrivateInt and WritePrivateInt. Nothing is cached, so each getter call asks the
// profile functions again, and a default is returned without being stored.
CStringA EditorIniPath() {
    char path[MAX_PATH] = {};
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    CStringA folder(path, static_cast<int>(length));
    int slash = folder.ReverseFind('\\');
    // The backslash is kept so that the file name can be appended directly. Without a folder the
    // result is the bare file name, which the profile functions look for in the Windows folder.
    folder = slash >= 0 ? folder.Left(slash + 1) : CStringA();
    return folder + "zeledit.ini";
}

// The editor's application names zeledit.ini as its profile; code that runs without it reads
// and writes the same file directly.
UINT EditorProfileInt(LPCSTR section, LPCSTR key, int defaultValue) {
    if (CWinApp* app = AfxGetApp()) return app->GetProfileInt(section, key, defaultValue);
    return GetPrivateProfileIntA(section, key, defaultValue, EditorIniPath());
}

CStringA EditorProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue) {
    if (CWinApp* app = AfxGetApp())
        return CStringA(app->GetProfileString(section, key, defaultValue));
    // Without an application object, a value longer than MAX_PATH - 1 characters is cut to fit.
    char text[MAX_PATH] = {};
    GetPrivateProfileStringA(section, key, defaultValue, text, sizeof text, EditorIniPath());
    return text;
}

void WriteEditorProfileInt(LPCSTR section, LPCSTR key, int value) {
    if (CWinApp* app = AfxGetApp()) {
        app->WriteProfileInt(section, key, value);
        return;
    }
    // The longest int, "-2147483648", takes 12 bytes with its terminator.
    char text[16];
    snprintf(text, sizeof text, "%d", value);
    WritePrivateProfileStringA(section, key, text, EditorIniPath());
}

// A null value deletes the key on either path, as the profile functions define it.
void WriteEditorProfileString(LPCSTR section, LPCSTR key, LPCSTR value) {
    if (CWinApp* app = AfxGetApp()) {
        app->WriteProfileString(section, key, value);
        return;
    }
    WritePrivateProfileStringA(section, key, value, EditorIniPath());
}

int ReadPrivateInt(LPCSTR section, LPCSTR key, int defaultValue, LPCSTR file) {
    char fallback[16], text[16];
    // The default is turned into text so that a missing key passes through the same conversion as
    // a stored one. A key that holds text without a leading number gives 0, not the default.
    snprintf(fallback, sizeof fallback, "%d", defaultValue);
    GetPrivateProfileStringA(section, key, fallback, text, sizeof text, file);
    return atoi(text);
}

void WritePrivateInt(LPCSTR section, LPCSTR key, int value, LPCSTR file) {
    char text[16];
    snprintf(text, sizeof text, "%d", value);
    WritePrivateProfileStringA(section, key, text, file);
}

namespace {

// The empty default makes a missing key and an empty value look alike: both give FALSE, and the
// caller's string is overwritten with an empty one.
BOOL GetString(LPCSTR section, LPCSTR key, CStringA& value) {
    value = EditorProfileString(section, key, "");
    return !value.IsEmpty();
}

// The cast brings negative settings back from the unsigned result: 4294967284 becomes -12.
int GetInt(LPCSTR section, LPCSTR key, int defaultValue) {
    return static_cast<int>(EditorProfileInt(section, key, defaultValue));
}

}  // namespace

BOOL GetWaveEditor(CStringA& path) {
    return GetString("Defaults", "WaveEditor", path);
}
void SetWaveEditor(LPCSTR path) {
    WriteEditorProfileString("Defaults", "WaveEditor", path);
}
BOOL GetWaveDir(CStringA& folder) {
    return GetString("Defaults", "WaveDir", folder);
}
void SetWaveDir(LPCSTR folder) {
    WriteEditorProfileString("Defaults", "WaveDir", folder);
}
int GetROMAmpAdjust(int d) {
    return GetInt("Defaults", "ROMAmpAdjust", d);
}
void SetROMAmpAdjust(int v) {
    WriteEditorProfileInt("Defaults", "ROMAmpAdjust", v);
}
int GetRAMAmpAdjust(int d) {
    return GetInt("Defaults", "RAMAmpAdjust", d);
}
void SetRAMAmpAdjust(int v) {
    WriteEditorProfileInt("Defaults", "RAMAmpAdjust", v);
}

// The mask and the cast undo the unsigned storage: "244" becomes -12. A default of -12 takes the
// same route and comes out unchanged.
signed char GetSmpHdrAmpAdjust(int d) {
    return static_cast<signed char>(ReadPrivateInt("Defaults", "SmpHdrAmpAdjust", d, kZelcomIni) &
                                    0xFF);
}
// Only the low byte is stored, so -12 is written as 244. Values outside -128 to 127 do not read
// back as they were given.
void SetSmpHdrAmpAdjust(int v) {
    WritePrivateInt("Defaults", "SmpHdrAmpAdjust", v & 0xFF, kZelcomIni);
}

int GetLayerLevel(int d) {
    return GetInt("Defaults", "LayerLevel", d);
}
void SetLayerLevel(int v) {
    WriteEditorProfileInt("Defaults", "LayerLevel", v);
}
// The stored integer is passed on as it is, so a hand-edited 2 comes back as 2. Test the BOOL
// getters for nonzero rather than comparing with TRUE.
BOOL GetLoadDefaultBank(BOOL d) {
    return GetInt("Startup", "LoadDefaultBank", d);
}
void SetLoadDefaultBank(BOOL v) {
    WriteEditorProfileInt("Startup", "LoadDefaultBank", v);
}
BOOL GetGetSynthState(BOOL d) {
    return GetInt("Startup", "GetSynthState", d);
}
void SetGetSynthState(BOOL v) {
    WriteEditorProfileInt("Startup", "GetSynthState", v);
}
BOOL GetDefaultBank(CStringA& path) {
    return GetString("Startup", "DefaultBank", path);
}
void SetDefaultBank(LPCSTR path) {
    WriteEditorProfileString("Startup", "DefaultBank", path);
}
// The section and key texts are the file format: renaming one makes existing settings fall back to
// their defaults.
int GetLayerCopyBank(int d) {
    return GetInt("Startup", "LayerCopyBank", d);
}
void SetLayerCopyBank(int v) {
    WriteEditorProfileInt("Startup", "LayerCopyBank", v);
}
BOOL GetNotesInRootKey(BOOL d) {
    return GetInt("Keymap Options", "NotesInRootKey", d);
}
void SetNotesInRootKey(BOOL v) {
    WriteEditorProfileInt("Keymap Options", "NotesInRootKey", v);
}
BOOL GetLimitSampleRange(BOOL d) {
    return GetInt("Keymap Options", "LimitSampleRange", d);
}
void SetLimitSampleRange(BOOL v) {
    WriteEditorProfileInt("Keymap Options", "LimitSampleRange", v);
}
BOOL GetGraphicEnv(BOOL d) {
    return GetInt("Keymap Options", "GraphicEnv", d);
}
void SetGraphicEnv(BOOL v) {
    WriteEditorProfileInt("Keymap Options", "GraphicEnv", v);
}
int GetGraphicEnvDbRange(int d) {
    return GetInt("Keymap Options", "GraphicEnvDbRange", d);
}
void SetGraphicEnvDbRange(int v) {
    WriteEditorProfileInt("Keymap Options", "GraphicEnvDbRange", v);
}
// This setting and the three audition ones below have getters but no setters here, so they change
// only by editing the file or writing the profile directly.
BOOL GetLoopBeforeStart(BOOL d) {
    return GetInt("Options", "LoopBeforeStart", d);
}
int GetAuditionVelocity(int d) {
    return GetInt("Audition", "Velocity", d);
}
int GetAuditionChannel(int d) {
    return GetInt("Audition", "MIDI Channel", d);
}
int GetAuditionOctave(int d) {
    return GetInt("Audition", "Octave", d);
}
