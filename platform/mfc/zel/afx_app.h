// What the core of the framework asks of the application layer without depending on it.
#pragma once
#include <afx.h>

#include <cstdint>

namespace zel::afx {
// The message box as the framework shows it when no application object takes the request.
int ShowMessageBox(LPCWSTR text, UINT type, UINT helpContext);
// The current application's message box, when an application object is current.
using MessageBoxHook = int (*)(LPCWSTR text, UINT type, UINT helpContext);
MessageBoxHook AppMessageBoxHook();
}  // namespace zel::afx

namespace zel::afx {
// A library's application object starting and ending with the library (its InitInstance and
// ExitInstance); false when it refused to start.
AFX_API BOOL LibraryAttach(AFX_MODULE_STATE* state);
AFX_API void LibraryDetach(AFX_MODULE_STATE* state);
}  // namespace zel::afx

class CCmdTarget;
class CWnd;
// Whether a menu or accelerator command may run: its update handler may have disabled it.
BOOL AfxCommandEnabled(CCmdTarget* target, UINT nID);

namespace zel::afx {
// What each thread keeps for the framework: the window being created, the message being
// handled, and whether a dialog's message filter is running.
struct ThreadState {
    CWnd* wndInit = nullptr;
    HHOOK cbtHook = nullptr;
    HHOOK msgFilterHook = nullptr;
    MSG lastSentMsg{};
    int tempMapLock = 0;
    bool inMsgFilter = false;
    bool pumpFromRun = false;
    AFX_MODULE_STATE* moduleState = nullptr;  // null: the program's
    // The window the framework's procedure saw last, valid while the index generation holds.
    HWND lastWindow = nullptr;
    CWnd* lastObject = nullptr;
    AFX_MODULE_STATE* lastState = nullptr;
    uint64_t lastGeneration = 0;
};
ThreadState& Thread();
void HookWindowCreate(CWnd* wnd);
bool UnhookWindowCreate();  // false when the window to be created never came
void InstallMessageFilter();
// The module state that a window's object belongs to (null for windows without one).
AFX_MODULE_STATE* WindowState(HWND h);
}  // namespace zel::afx

namespace zel::afx {
// The permanent object of a window, in whichever module, and that module's state.
CWnd* WindowObject(HWND h, AFX_MODULE_STATE** state = nullptr);
CWnd* WindowObject(ThreadState& t, HWND h, AFX_MODULE_STATE** state);
}

namespace zel::afx {
// A string in the application's own width, allocated with malloc (the application may free it).
LPCTSTR DuplicateAppString(const CStringA& s, bool wide);
}

namespace zel::afx {
void FreeHandleMaps(AFX_MODULE_STATE* state);
}
