// Module states: the program's, created on first use, and the one current on each thread.
#include <afx.h>

#include "zel/afx_app.h"


AFX_MODULE_STATE::AFX_MODULE_STATE(BOOL dll) : m_bDLL(dll) {}
AFX_MODULE_STATE::~AFX_MODULE_STATE() { zel::afx::FreeHandleMaps(this); }

AFX_MODULE_STATE* AfxGetAppModuleState() {
    // Never destroyed: window procedures and exception reports may still ask for it while
    // static objects of other modules go away at exit.
    static AFX_MODULE_STATE* state = [] {
        auto* s = new AFX_MODULE_STATE(FALSE);
        s->m_hCurrentInstanceHandle = GetModuleHandleW(nullptr);
        s->m_hCurrentResourceHandle = s->m_hCurrentInstanceHandle;
        return s;
    }();
    return state;
}

AFX_MODULE_STATE* AfxGetModuleState() {
    AFX_MODULE_STATE* s = zel::afx::Thread().moduleState;
    return s ? s : AfxGetAppModuleState();
}

AFX_MODULE_STATE* AfxSetModuleState(AFX_MODULE_STATE* state) {
    auto& t = zel::afx::Thread();
    AFX_MODULE_STATE* previous = t.moduleState ? t.moduleState : AfxGetAppModuleState();
    t.moduleState = state;
    return previous;
}

HINSTANCE AfxGetFrameworkHandle() {
    static HINSTANCE self = GetModuleHandleA("MFC42.DLL");
    return self;
}
