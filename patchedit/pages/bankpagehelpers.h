// Small helpers of the Bank page's sources: its resource texts, its list lines and the
// movable blocks of its clipboard and undo store.
#pragma once
#include <afxwin.h>
#include <string.h>

#include "bankpagerc.h"
#include "zeleditrc.h"

namespace bankpage {

inline HINSTANCE EditorResources() {
    static HINSTANCE module = GetModuleHandleA("zeledit.dll");
    return module;
}

inline CStringA Text(UINT id) {
    char text[512] = {};
    LoadStringA(EditorResources(), id, text, sizeof text);
    return text;
}

// The text behind the last backslash (the whole path without one).
inline CStringA FilePart(LPCSTR path) {
    const char* slash = strrchr(path, '\\');
    return slash ? slash + 1 : path;
}

// Every list of the page holds one line per program id.
inline CStringA LineText(int id, const char* name) {
    CStringA line;
    char field[17] = {};
    if (name)
        memcpy(field, name, 16);
    else
        lstrcpynA(field, Text(IDS_EMPTY), sizeof field);
    line.Format("%d - %s", id, field);
    return line;
}

inline HGLOBAL NewBlock(DWORD size) {
    return GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
}

inline void FreeBlock(HGLOBAL& handle, BYTE*& block) {
    if (handle) {
        GlobalUnlock(handle);
        GlobalFree(handle);
    }
    handle = nullptr;
    block = nullptr;
}

}  // namespace bankpage
