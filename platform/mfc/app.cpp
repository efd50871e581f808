// Threads and the application: the message loop with idle processing, the message filter that
// lets dialogs' modal loops reach PreTranslateMessage and ProcessMessageFilter, the start and
// end of a program and of a library's application, help, message boxes and the wait cursor.
#include <afxwin.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "zel/afx_app.h"

// Runs an application from start to exit. AfxWinMain fills the CWinApp through AfxWinInit, calls
// InitInstance, then hands control to Run, which alternates OnIdle with PumpMessage until WM_QUIT
// and returns ExitInstance's code. A library's application takes another path: LibraryAttach and
// LibraryDetach start and end it without a loop. The hook handle and the two pump and filter flags
// are per thread, while the module state points at the current application and its name. Strings
// placed in the application's fields are recorded in m_owned, which tells the destructor what it
// may free.
IMPLEMENT_DYNAMIC(CWinThread, CCmdTarget)
IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
    ON_COMMAND(ID_APP_EXIT, OnAppExit)
    ON_COMMAND_EX_RANGE(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE16, OnOpenRecentFile)
    ON_UPDATE_COMMAND_UI(ID_FILE_MRU_FILE1, OnUpdateRecentFileMenu)
END_MESSAGE_MAP()

namespace {

// While the application handles one message, the flag sends nested calls straight down the hook
// chain, so a handler that opens a modal loop of its own does not re-enter the filter. Exceptions
// stop here instead of unwinding into the code that called the hook; handled then stays FALSE and
// the message goes to the next hook.
LRESULT CALLBACK MsgFilterHook(int code, WPARAM wParam, LPARAM lParam) {
    auto& t = zel::afx::Thread();
    if (code < 0 || t.inMsgFilter) return ::CallNextHookEx(t.msgFilterHook, code, wParam, lParam);
    CWinApp* app = AfxGetApp();
    BOOL handled = FALSE;
    if (app) {
        t.inMsgFilter = true;
        try {
            handled = app->ProcessMessageFilter(code, reinterpret_cast<LPMSG>(lParam));
        } catch (CException* e) {
            AfxProcessWndProcException(e, nullptr);
        } catch (...) {
        }
        // Reached after either catch as well; a flag left set would turn the filter off for the
        // rest of the thread's life.
        t.inMsgFilter = false;
    }
    return handled ? TRUE : ::CallNextHookEx(t.msgFilterHook, code, wParam, lParam);
}

}  // namespace

// A copy of a string in the application's own width, allocated as the C library does so that
// the application may free it and set its own.
LPCTSTR zel::afx::DuplicateAppString(const CStringA& s, bool wide) {
    // The result may really point to WCHARs despite its LPCTSTR type, so read it back through
    // AppString, which checks the same width flag.
    if (!wide) return reinterpret_cast<LPCTSTR>(strdup(s.GetString()));
    CStringW w(s);
    // One unit more than the length, for the terminator: "App" takes 4 units.
    auto* copy = static_cast<WCHAR*>(malloc((static_cast<size_t>(w.GetLength()) + 1) * sizeof(WCHAR)));
    memcpy(copy, w.GetString(), (static_cast<size_t>(w.GetLength()) + 1) * sizeof(WCHAR));
    return reinterpret_cast<LPCTSTR>(copy);
}

namespace {
using zel::afx::DuplicateAppString;
#define Duplicate DuplicateAppString

int CallAppMessageBox(LPCWSTR text, UINT type, UINT help) {
    CWinApp* app = AfxGetApp();
    // There is no null check because AppMessageBoxHook hands this function out only when an
    // application exists.
    return app->DoMessageBox(CStringA(text).GetString(), type, help);
}

CStringA ModuleFile(HINSTANCE instance) {
    // Zeroed so that a failed call gives an empty string.
    char path[MAX_PATH] = {};
    ::GetModuleFileNameA(instance, path, MAX_PATH);
    return path;
}

}  // namespace

namespace zel::afx {

void InstallMessageFilter() {
    auto& t = Thread();
    // One hook per thread: a second call does nothing until AfxWinTerm has cleared the handle.
    if (!t.msgFilterHook) t.msgFilterHook = ::SetWindowsHookExA(WH_MSGFILTER, MsgFilterHook, nullptr, ::GetCurrentThreadId());
}

MessageBoxHook AppMessageBoxHook() { return AfxGetApp() ? &CallAppMessageBox : nullptr; }

// A library without an application attaches successfully. A failed InitInstance is still paired
// with ExitInstance, but an exception skips that call and only makes the attach fail.
BOOL LibraryAttach(AFX_MODULE_STATE* state) {
    CWinApp* app = state->m_pCurrentWinApp;
    if (!app) return TRUE;
    try {
        if (!AfxWinInit(state->m_hCurrentInstanceHandle, nullptr, const_cast<LPSTR>(""), SW_SHOWNORMAL)) return FALSE;
        if (!app->InitInstance()) {
            app->ExitInstance();
            return FALSE;
        }
        return TRUE;
    } catch (CException* e) {
        e->ReportError(MB_ICONSTOP, AFX_IDP_INTERNAL_FAILURE);
        e->Delete();
    } catch (...) {
    }
    return FALSE;
}

void LibraryDetach(AFX_MODULE_STATE* state) {
    CWinApp* app = state->m_pCurrentWinApp;
    try {
        if (app) app->ExitInstance();
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    AfxUnlockTempMaps();
}

}  // namespace zel::afx

// ---- Threads ----

CWinThread::CWinThread() = default;
CWinThread::~CWinThread() = default;

BOOL CWinThread::InitInstance() { return FALSE; }
// After WM_QUIT, m_msgCur holds the quit message, so this is the code that was given to
// PostQuitMessage.
int CWinThread::ExitInstance() { return static_cast<int>(m_msgCur.wParam); }
CWnd* CWinThread::GetMainWnd() { return m_pActiveWnd ? m_pActiveWnd : m_pMainWnd; }

BOOL CWinThread::IsIdleMessage(MSG* pMsg) {
    // Mouse moves that do not move, and the caret's blinking, are no reason for idle work.
    if (pMsg->message == WM_MOUSEMOVE || pMsg->message == WM_NCMOUSEMOVE) {
        // The message type is compared too, so moving from client to non-client area at the same
        // point still counts. Two WM_MOUSEMOVE messages at (10,10) in a row give idle work at most
        // for the first.
        if (m_ptCursorLast.x == pMsg->pt.x && m_ptCursorLast.y == pMsg->pt.y && pMsg->message == m_nMsgLast) return FALSE;
        m_ptCursorLast = pMsg->pt;
        m_nMsgLast = pMsg->message;
        return TRUE;
    }
    return pMsg->message != WM_PAINT && pMsg->message != 0x0118;  // WM_SYSTIMER
}

BOOL CWinThread::PumpMessage() {
    auto& t = zel::afx::Thread();
    // Taken and cleared before anything is dispatched, so a pump started by a message handler
    // finds false and knows that it is not the outer loop.
    bool fromRun = t.pumpFromRun;
    t.pumpFromRun = false;
    if (!::GetMessageA(&m_msgCur, nullptr, 0, 0)) {
        // Seen by a pump inside an operation: the loop that owns the thread must see it too.
        if (!fromRun) ::PostQuitMessage(static_cast<int>(m_msgCur.wParam));
        return FALSE;
    }
    // WM_KICKIDLE only wakes the loop; it is neither translated nor dispatched.
    if (m_msgCur.message != WM_KICKIDLE && !PreTranslateMessage(&m_msgCur)) {
        ::TranslateMessage(&m_msgCur);
        ::DispatchMessageA(&m_msgCur);
    }
    return TRUE;
}

int CWinThread::Run() {
    BOOL idle = TRUE;
    LONG idleCount = 0;
    MSG peek;
    ++m_nRunDepth;
    for (;;) {
        // OnIdle is called with 0, 1, 2 and so on while the queue stays empty and it returns TRUE.
        // With CWinApp::OnIdle that means two calls: 0 returns TRUE, 1 returns FALSE, and the pump
        // below then blocks in GetMessage.
        while (idle && !::PeekMessageA(&peek, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!OnIdle(idleCount++)) idle = FALSE;
        }
        do {
            // Set again on each turn because PumpMessage clears it.
            zel::afx::Thread().pumpFromRun = true;
            if (!PumpMessage()) {
                --m_nRunDepth;
                return ExitInstance();
            }
            if (IsIdleMessage(&m_msgCur)) {
                idle = TRUE;
                idleCount = 0;
            }
        } while (::PeekMessageA(&peek, nullptr, 0, 0, PM_NOREMOVE));
    }
}

// TRUE means the message is used up, and PumpMessage then neither translates nor dispatches it.
// The second test leaves out the main window and its children, which the walk has already covered.
BOOL CWinThread::PreTranslateMessage(MSG* pMsg) {
    CWnd* main = GetMainWnd();
    if (CWnd::WalkPreTranslateTree(main ? main->m_hWnd : nullptr, pMsg)) return TRUE;
    // The main window sees messages of other top-level windows (modeless dialogs) too.
    if (main && pMsg->hwnd != main->m_hWnd && !::IsChild(main->m_hWnd, pMsg->hwnd) && main->PreTranslateMessage(pMsg))
        return TRUE;
    return FALSE;
}

BOOL CWinThread::OnIdle(LONG count) {
    if (count <= 0) {
        CWnd* main = m_pMainWnd;
        if (main && main->m_hWnd && main->IsWindowVisible() && !main->IsIconic()) {
            main->SendMessage(WM_IDLEUPDATECMDUI, TRUE);
            main->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE, TRUE);
        }
    } else {
        AfxLockTempMaps();
        // Releasing the last lock on the temporary maps frees the temporary wrapper objects, so
        // code must not keep such pointers across idle time.
        AfxUnlockTempMaps();
    }
    // FALSE for each count that Run passes, since those start at 0; CWinApp::OnIdle asks for the
    // second round itself.
    return count < 0;
}

// Messages of a dialog's or a menu's own loop: the windows they are for (up to the dialog)
// get their PreTranslateMessage.
BOOL CWinThread::ProcessMessageFilter(int code, LPMSG pMsg) {
    if (!pMsg || (code != MSGF_DIALOGBOX && code != MSGF_MENU)) return FALSE;
    // Climbs while the window is a child, so a message for a button inside a dialog ends at the
    // dialog.
    HWND top = pMsg->hwnd;
    while (top && (::GetWindowLongA(top, GWL_STYLE) & WS_CHILD)) top = ::GetParent(top);
    return CWnd::WalkPreTranslateTree(top, pMsg);
}

// ---- The application ----

void CWinApp::SetAppName(LPCSTR appName) {
    if (!appName) return;
    m_strAppName = appName;
    m_pszAppName = Duplicate(m_strAppName, m_bWideStrings);
    m_owned.push_back(const_cast<TCHAR*>(m_pszAppName));
    // Points into m_strAppName's buffer, so it must be set again whenever that string changes.
    m_pModuleState->m_lpszCurrentAppName = m_strAppName.GetString();
}

void CWinApp::SetAppName(LPCWSTR appName) {
    if (appName) SetAppName(CStringA(appName).GetString());
}

void CWinApp::Construct(AFX_MODULE_STATE* state, int charSize) {
    m_pModuleState = state ? state : AfxGetAppModuleState();
    // Fixes the width of the application's string fields: DuplicateAppString writes and AppString
    // reads by this flag.
    m_bWideStrings = charSize == 2;
    m_pModuleState->m_pCurrentWinApp = this;
    m_nThreadID = ::GetCurrentThreadId();
}

CWinApp::~CWinApp() {
    delete m_pDocManager;
    m_pDocManager = nullptr;
    delete m_pRecentFileList;
    m_pRecentFileList = nullptr;
    // Another application may have registered itself since. The name is cleared too, as it points
    // into a member that is about to be destroyed.
    if (m_pModuleState->m_pCurrentWinApp == this) {
        m_pModuleState->m_pCurrentWinApp = nullptr;
        m_pModuleState->m_lpszCurrentAppName = nullptr;
    }
    // Only what still sits in a field: the application may have freed and replaced a string.
    const void* fields[] = {m_pszAppName, m_pszRegistryKey, m_pszExeName, m_pszHelpFilePath, m_pszProfileName, m_lpCmdLine};
    // A pointer that the application set itself, such as a literal, is not in m_owned and is left
    // alone.
    for (const void* f : fields)
        if (f && std::find(m_owned.begin(), m_owned.end(), f) != m_owned.end()) free(const_cast<void*>(f));
}

CStringA CWinApp::AppString(const void* s) const {
    if (!s) return CStringA();
    if (m_bWideStrings) return CStringA(reinterpret_cast<LPCWSTR>(s));
    return CStringA(reinterpret_cast<LPCSTR>(s));
}

// Without an application only the module's handles are set. Values already present, such as the
// resource handle, command line or names, are kept, so whatever the application chose earlier wins
// over these defaults.
BOOL AfxWinInit(HINSTANCE instance, HINSTANCE previous, LPSTR cmdLine, int show) {
    AFX_MODULE_STATE* state = AfxGetModuleState();
    state->m_hCurrentInstanceHandle = instance;
    if (!state->m_hCurrentResourceHandle) state->m_hCurrentResourceHandle = instance;
    CWinApp* app = state->m_pCurrentWinApp;
    if (!app) return TRUE;
    app->m_hInstance = instance;
    app->m_hPrevInstance = previous;
    app->m_nCmdShow = show;
    if (!app->m_lpCmdLine) {
        CStringA line(cmdLine ? cmdLine : "");
        app->m_lpCmdLine = const_cast<LPTSTR>(Duplicate(line, app->m_bWideStrings));
        app->m_owned.push_back(app->m_lpCmdLine);
    }
    CStringA path = ModuleFile(instance);
    // For "C:\APPS\EDIT.EXE" the file is "EDIT.EXE" and the title "EDIT". With no separator both
    // searches give -1, and Mid(0) keeps the whole path.
    CStringA file = path.Mid(std::max(path.ReverseFind('\\'), path.ReverseFind('/')) + 1);
    int dot = file.ReverseFind('.');
    CStringA title = dot > 0 ? file.Left(dot) : file;
    auto set = [&](LPCTSTR& field, const CStringA& value) {
        if (field) return;
        field = Duplicate(value, app->m_bWideStrings);
        app->m_owned.push_back(const_cast<TCHAR*>(field));
    };
    if (!app->m_pszAppName) {
        CStringA name;
        if (!name.LoadString(AFX_IDS_APP_TITLE)) name = title;
        set(app->m_pszAppName, name);
    }
    // Read back from the field, which may hold a name set before this call.
    app->m_strAppName = app->AppString(app->m_pszAppName);
    state->m_lpszCurrentAppName = app->m_strAppName.GetString();
    set(app->m_pszExeName, title);
    // A dot counts only after the last backslash: in "C:\MY.DIR\EDIT" the dot is at 5 and the
    // backslash at 9, so the result is "C:\MY.DIR\EDIT.HLP".
    int pathDot = path.ReverseFind('.');
    set(app->m_pszHelpFilePath, (pathDot > path.ReverseFind('\\') ? path.Left(pathDot) : path) + ".HLP");
    set(app->m_pszProfileName, title + ".INI");
    if (!state->m_bDLL) zel::afx::InstallMessageFilter();
    return TRUE;
}

void AfxWinTerm() {
    auto& t = zel::afx::Thread();
    if (t.msgFilterHook) {
        ::UnhookWindowsHookEx(t.msgFilterHook);
        // Cleared so that InstallMessageFilter can install a hook again.
        t.msgFilterHook = nullptr;
    }
    AfxLockTempMaps();
    AfxUnlockTempMaps();
}

int AfxWinMain(HINSTANCE instance, HINSTANCE previous, LPSTR cmdLine, int show) {
    CWinApp* app = AfxGetApp();
    // Stays -1 when there is no application, initialisation fails or a CException ends the run.
    int code = -1;
    try {
        if (app && AfxWinInit(instance, previous, cmdLine, show) && app->InitApplication()) {
            if (!app->InitInstance()) {
                if (app->m_pMainWnd && app->m_pMainWnd->m_hWnd) app->m_pMainWnd->DestroyWindow();
                // Called here because the loop never started; on the other branch Run calls
                // ExitInstance itself.
                code = app->ExitInstance();
            } else {
                code = app->Run();
            }
        }
    } catch (CException* e) {
        e->ReportError(MB_ICONSTOP, AFX_IDP_INTERNAL_FAILURE);
        e->Delete();
    }
    AfxWinTerm();
    return code;
}

BOOL AfxPumpMessage() {
    // The Run mark is not set here, so PumpMessage posts WM_QUIT again for the outer loop; the
    // code below does the same without an application.
    if (CWinApp* app = AfxGetApp()) return app->PumpMessage();
    MSG msg;
    if (!::GetMessageA(&msg, nullptr, 0, 0)) {
        ::PostQuitMessage(static_cast<int>(msg.wParam));
        return FALSE;
    }
    ::TranslateMessage(&msg);
    ::DispatchMessageA(&msg);
    return TRUE;
}

BOOL CWinApp::InitApplication() { return TRUE; }
BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance() {
    if (!m_pModuleState->m_bDLL) SaveStdProfileSettings();
    return static_cast<int>(m_msgCur.wParam);
}

int CWinApp::Run() {
    if (!m_pMainWnd) {
        // Nothing to run for: the program ends as Windows programs without a window do.
        ::PostQuitMessage(0);
    }
    return CWinThread::Run();
}

BOOL CWinApp::OnIdle(LONG count) {
    if (count <= 0) {
        CWinThread::OnIdle(count);
        // Ignores the base class's FALSE so that Run calls once more with count 1, the round that
        // releases the temporary maps.
        return TRUE;
    }
    if (count == 1) CWinThread::OnIdle(count);
    return count < 1;
}

BOOL CWinApp::PreTranslateMessage(MSG* pMsg) { return CWinThread::PreTranslateMessage(pMsg); }

BOOL CWinApp::ProcessMessageFilter(int code, LPMSG pMsg) {
    // F1 in a message box or a dialog's loop asks for help on what is shown.
    if (pMsg && code == MSGF_DIALOGBOX && pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_F1 &&
        m_pModuleState->m_dwPromptContext != 0) {
        WinHelp(m_pModuleState->m_dwPromptContext, HELP_CONTEXT);
        return TRUE;
    }
    return CWinThread::ProcessMessageFilter(code, pMsg);
}

int CWinApp::DoMessageBox(LPCSTR prompt, UINT type, UINT helpContext) {
    DoWaitCursor(0);
    return zel::afx::ShowMessageBox(CStringW(prompt), type, helpContext);
}

void CWinApp::DoWaitCursor(int code) {
    m_nWaitCursorCount += code;
    if (m_nWaitCursorCount > 0) {
        HCURSOR previous = ::SetCursor(::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_WAIT)));
        // Only the step from 0 to 1 saves the cursor; a nested call would save the hourglass
        // itself. With +1, +1, -1, -1 the saved cursor returns at the last call, and a code of 0
        // just applies the current state again.
        if (code > 0 && m_nWaitCursorCount == 1) m_hcurWaitCursorRestore = previous;
    } else {
        // A surplus end call cannot leave the count negative, which would swallow the next begin.
        m_nWaitCursorCount = 0;
        ::SetCursor(m_hcurWaitCursorRestore);
    }
}

void CWinApp::WinHelp(DWORD_PTR data, UINT cmd) {
    CWnd* main = GetMainWnd();
    CStringA file = AppString(m_pszHelpFilePath);
    if (!::WinHelpA(main ? main->m_hWnd : nullptr, file, cmd, data)) AfxMessageBox(AFX_IDP_FAILED_TO_LAUNCH_HELP);
}

void CWinApp::OnHelp() {
    if (m_pModuleState->m_dwPromptContext) {
        WinHelp(m_pModuleState->m_dwPromptContext);
        return;
    }
    // The active window answers with its own context; without one, the contents.
    HWND active = ::GetLastActivePopup(::GetActiveWindow());
    // A nonzero answer means that the window has shown its own help.
    if (active && ::SendMessageA(active, WM_COMMANDHELP, 0, 0)) return;
    WinHelp(0, HELP_INDEX);
}

void CWinApp::OnHelpIndex() { WinHelp(0, HELP_INDEX); }
void CWinApp::OnHelpFinder() { WinHelp(0, HELP_FINDER); }
void CWinApp::OnHelpUsing() { WinHelp(0, HELP_HELPONHELP); }
void CWinApp::OnContextHelp() {}

void CWinApp::OnAppExit() {
    // Sent as WM_CLOSE, so the main window's own close handling decides whether the program ends.
    if (m_pMainWnd) m_pMainWnd->SendMessage(WM_CLOSE);
}


