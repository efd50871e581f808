// What the core of the framework asks of the application layer without depending on it.
#pragma once
#include <afx.h>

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
