// Fuzz target: a menu from a MENUTEMPLATE or MENUEX template in memory, its items read back.
#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "template_buffer.h"

namespace {

void Walk(HMENU menu, int depth) {
    int count = GetMenuItemCount(menu);
    for (int i = 0; i < count && i < 256; ++i) {
        char16_t text[64];
        GetMenuStringW(menu, UINT(i), text, 64, MF_BYPOSITION);
        GetMenuState(menu, UINT(i), MF_BYPOSITION);
        HMENU sub = GetSubMenu(menu, i);
        if (sub && depth < 16) Walk(sub, depth + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static zelfuzz::TemplateBuffer buffer(256 * 1024);
    const auto* t = static_cast<const uint8_t*>(buffer.Place(data, size));
    // Templates are WORD-aligned: items that start at an odd offset are not a template at all,
    // and the fill could not end them.
    if (!t || (t[2] & 1)) return 0;
    HMENU menu = LoadMenuIndirectW(static_cast<const MENUTEMPLATEW*>(t));
    if (menu) {
        Walk(menu, 0);
        DestroyMenu(menu);
    }
    return 0;
}
