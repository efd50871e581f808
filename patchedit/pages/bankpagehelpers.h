// Small helpers of the Bank page's sources: its resource texts, its list lines and the
// movable blocks of its clipboard and undo store.
#pragma once
#include <afxwin.h>
#include <string.h>

#include <unordered_map>

#include "bankpagerc.h"
#include "zeleditrc.h"

namespace bankpage {

inline HINSTANCE EditorResources() {
    static HINSTANCE module = GetModuleHandleA("zeledit.dll");
    return module;
}

// The editor's string `id`. The strings never change while it runs, and some (the status
// line's labels) are asked for at every page switch: each is loaded once.
inline CStringA Text(UINT id) {
    static std::unordered_map<UINT, CStringA> loaded;
    auto found = loaded.find(id);
    if (found != loaded.end()) return found->second;
    char text[512] = {};
    LoadStringA(EditorResources(), id, text, sizeof text);
    return loaded.emplace(id, text).first->second;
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
