// The framework's message box: owned by the last active pop-up of the thread's active window
// (so it stays above the dialog in use), captioned with the application's name, its help
// context kept in the module state while it shows.
#include <afx.h>
#include <afxres.h>

#include "zel/afx_app.h"

namespace {

CStringW Caption() {
    if (LPCSTR name = AfxGetAppName()) return CStringW(name);
    WCHAR path[MAX_PATH] = {};
    GetModuleFileNameW(AfxGetInstanceHandle(), path, MAX_PATH);
    CStringW title(path);
    title = title.Mid(std::max(title.ReverseFind(u'\\'), title.ReverseFind(u'/')) + 1);
    int dot = title.ReverseFind(u'.');
    return dot > 0 ? title.Left(dot) : title;
}

HWND Owner() {
    HWND owner = GetActiveWindow();
    if (owner) owner = GetLastActivePopup(owner);
    return owner;
}

}  // namespace

namespace zel::afx {

int ShowMessageBox(LPCWSTR text, UINT type, UINT helpContext) {
    AFX_MODULE_STATE* state = AfxGetModuleState();
    DWORD saved = state->m_dwPromptContext;
    if (helpContext) state->m_dwPromptContext = helpContext;
    if (!(type & MB_ICONMASK)) {
        switch (type & MB_TYPEMASK) {
            case MB_OK:
            case MB_OKCANCEL:
                type |= MB_ICONEXCLAMATION;
                break;
            case MB_YESNO:
            case MB_YESNOCANCEL:
                type |= MB_ICONQUESTION;
                break;
            default:
                break;
        }
    }
    int result = MessageBoxW(Owner(), text, Caption(), type);
    state->m_dwPromptContext = saved;
    return result;
}

}  // namespace zel::afx

int AfxMessageBox(LPCWSTR text, UINT type, UINT helpContext) {
    if (auto* hook = zel::afx::AppMessageBoxHook()) return hook(text, type, helpContext);
    return zel::afx::ShowMessageBox(text, type, helpContext);
}

int AfxMessageBox(LPCSTR text, UINT type, UINT helpContext) {
    return AfxMessageBox(CStringW(text).GetString(), type, helpContext);
}

int AfxMessageBox(UINT idPrompt, UINT type, UINT helpContext) {
    CStringW text;
    if (!text.LoadString(idPrompt)) {
        TRACE("AfxMessageBox: no string %u\n", idPrompt);
        text.Format(u"%u", idPrompt);
    }
    if (helpContext == static_cast<UINT>(-1)) helpContext = idPrompt;
    return AfxMessageBox(text.GetString(), type, helpContext);
}
