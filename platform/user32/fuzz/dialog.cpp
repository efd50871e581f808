// Fuzz target: creating a dialog from a DLGTEMPLATE or DLGTEMPLATEEX in memory, showing and
// painting it, then destroying it.
#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "template_buffer.h"

namespace {

INT_PTR CALLBACK Proc(HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Each control may carry up to 64 KB of creation data: the fill leaves room for the
    // largest template of at most 16 controls.
    static zelfuzz::TemplateBuffer buffer(17 * 68 * 1024);
    const auto* t = static_cast<const uint8_t*>(buffer.Place(data, size));
    if (!t) return 0;
    bool extended = t[0] == 1 && t[1] == 0 && t[2] == 0xFF && t[3] == 0xFF;
    size_t countAt = extended ? 16 : 8;
    if ((t[countAt] | t[countAt + 1] << 8) > 16) return 0;
    HWND dlg = CreateDialogIndirectParamW(GetModuleHandleW(nullptr),
                                          reinterpret_cast<LPCDLGTEMPLATEW>(t), nullptr, Proc, 0);
    if (dlg) {
        ShowWindow(dlg, SW_SHOW);
        UpdateWindow(dlg);
        DestroyWindow(dlg);
    }
    MSG msg;
    for (int i = 0; i < 1000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i)
        DispatchMessageW(&msg);
    return 0;
}
