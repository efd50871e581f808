/*
 * setuphelp32, "setuphelp32.dll": what the package's installer asks of Windows through two
 * exports, installing one of its fonts from the fonts folder (and registering it in win.ini)
 * and checking a wave-output device by name.
 */
#include <afxwin.h>
#include <mmsystem.h>
#include <stdio.h>
#include <string.h>

namespace {

// The font base name fits with its extension in eight-plus-three characters; the folder and
// path buffers hold 143 characters each.
constexpr size_t kMaxBaseName = 7;
constexpr size_t kMaxPath = 143;

class CSetupHelpApp : public CWinApp {};

CSetupHelpApp theApp;

// The fonts folder, or false when it does not fit.
bool FontsFolder(char (&folder)[kMaxPath + 1]) {
    char windows[MAX_PATH] = {};
    UINT n = GetWindowsDirectoryA(windows, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return false;
    int written = snprintf(folder, sizeof folder, "%s\\Fonts", windows);
    return written > 0 && static_cast<size_t>(written) <= kMaxPath;
}

}  // namespace

// Installs "<name>.ttf" (through its ".fot" resource file) or the bitmap font "<name>.fon"
// from the fonts folder. Only the win.ini write decides the result; a name or path longer
// than the buffers hold answers 0 and touches nothing.
extern "C" ZEL_API int __cdecl installFont(LPCSTR name, DWORD trueType) {
    if (!name) return 0;
    size_t length = strlen(name);
    if (length == 0 || length > kMaxBaseName) return 0;
    char folder[kMaxPath + 1];
    if (!FontsFolder(folder)) return 0;
    char fileName[16], path[kMaxPath + 1];
    snprintf(fileName, sizeof fileName, "%s%s", name, trueType ? ".fot" : ".fon");
    int written = snprintf(path, sizeof path, "%s\\%s", folder, fileName);
    if (written < 0 || static_cast<size_t>(written) > kMaxPath) return 0;

    if (trueType) {
        char fontFile[16];
        snprintf(fontFile, sizeof fontFile, "%s.ttf", name);
        RemoveFontResourceA(path);
        CreateScalableFontResourceA(0, path, fontFile, folder);
        AddFontResourceA(path);
        return WritePrivateProfileStringA("fonts", "QRM (TrueType)", fileName, "win.ini");
    }
    RemoveFontResourceA(path);
    AddFontResourceA(path);
    return WriteProfileStringA("fonts", "Quorvel LCD Font", fileName);
}

// 0 when a wave-output device whose capabilities can be read carries the name (compared
// without regard to case, the name read in the Western code page), else 1. Any matching
// device counts, so that the answer does not depend on the order of the devices.
extern "C" ZEL_API DWORD __cdecl waveOutWorks(LPCSTR name) {
    if (!name) return 1;
    WCHAR wanted[MAXPNAMELEN * 2] = {};
    if (!MultiByteToWideChar(1252, 0, name, -1, wanted, MAXPNAMELEN * 2)) return 1;
    UINT count = waveOutGetNumDevs();
    for (UINT i = 0; i < count; ++i) {
        WAVEOUTCAPSW caps{};
        if (waveOutGetDevCapsW(i, &caps, sizeof caps) != MMSYSERR_NOERROR) continue;
        if (lstrcmpiW(caps.szPname, wanted) == 0) return 0;
    }
    return 1;
}
