// The library's entry point and class registration. The classes are global classes of the
// library, registered as it is loaded, so a program that never calls InitCommonControls still
// finds them (dialog templates name them directly).
#include "common.h"

namespace zel::comctl {

namespace {

// Ties the window classes of the controls to the library's lifetime: loading registers every entry
// of this table, unloading removes them, and the InitCommonControls calls run the same
// registration again. It also holds the helper that sends WM_NOTIFY for a control.
const ControlClass* const kClasses[] = {&kUpDownClass,  &kProgressClass, &kTrackbarClass,
                                        &kTabClass,     &kStatusClass,   &kAnimateClass,
                                        &kToolTipClass, &kHeaderClass,   &kListViewClass};

// Null until the library is attached; InitCommonControls does nothing before that.
HINSTANCE g_module = nullptr;

}  // namespace

void RegisterClasses(HINSTANCE module) {
    for (const ControlClass* c : kClasses) {
        WNDCLASSW wc{};
        // Skipping classes already known makes repeated calls harmless.
        if (GetClassInfoW(module, c->name, &wc)) continue;
        // A global class can be used by other modules without naming this one.
        wc.style = c->style | CS_GLOBALCLASS;
        wc.lpfnWndProc = c->proc;
        wc.cbWndExtra = static_cast<int>(sizeof(void*));
        wc.hInstance = module;
        wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
        wc.lpszClassName = c->name;
        RegisterClassW(&wc);
    }
}

void UnregisterClasses(HINSTANCE module) {
    for (const ControlClass* c : kClasses) UnregisterClassW(c->name, module);
}

// Fills in the header and returns the receiver's answer, or 0 when there is no receiver. Without
// an explicit target the parent is told.
LRESULT Notify(HWND control, UINT code, NMHDR* header, HWND to) {
    if (!to) to = GetParent(control);
    if (!to) return 0;
    header->hwndFrom = control;
    header->idFrom = static_cast<UINT_PTR>(GetWindowLongPtrW(control, GWLP_ID));
    header->code = code;
    return SendMessageW(to, WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(header));
}

}  // namespace zel::comctl

extern "C" {

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        zel::comctl::g_module = module;
        zel::comctl::RegisterClasses(module);
    } else if (reason == DLL_PROCESS_DETACH) {
        zel::comctl::UnregisterClasses(module);
    }
    return TRUE;
}

void WINAPI InitCommonControls(void) {
    if (zel::comctl::g_module) zel::comctl::RegisterClasses(zel::comctl::g_module);
}

BOOL WINAPI InitCommonControlsEx(const INITCOMMONCONTROLSEX* icc) {
    if (!icc || icc->dwSize != sizeof(INITCOMMONCONTROLSEX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The classes asked for in the structure are not consulted: the whole table is registered.
    InitCommonControls();
    return TRUE;
}
}
