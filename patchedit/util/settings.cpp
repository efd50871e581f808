// Reading the editor's settings from its profile file.
#include "settings.h"

CStringA EditorIniPath() {
    char path[MAX_PATH] = {};
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    CStringA folder(path, static_cast<int>(length));
    int slash = folder.ReverseFind('\\');
    folder = slash >= 0 ? folder.Left(slash + 1) : CStringA();
    return folder + "zeledit.ini";
}

UINT EditorProfileInt(LPCSTR section, LPCSTR key, int defaultValue) {
    // The editor's application names zeledit.ini as its profile; code that runs without it
    // reads the same file directly.
    if (CWinApp* app = AfxGetApp()) return app->GetProfileInt(section, key, defaultValue);
    return GetPrivateProfileIntA(section, key, defaultValue, EditorIniPath());
}
