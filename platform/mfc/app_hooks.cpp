// The application layer's answers to the core: none until an application object exists.
#include "zel/afx_app.h"

namespace zel::afx {

MessageBoxHook AppMessageBoxHook() { return nullptr; }

}  // namespace zel::afx

namespace zel::afx {

BOOL LibraryAttach(AFX_MODULE_STATE*) { return TRUE; }
void LibraryDetach(AFX_MODULE_STATE*) {}

}  // namespace zel::afx
