/*
 * The library's application object. Its profile is zelcom.ini, which the framework's profile
 * functions find in the Windows folder; it starts the library frame when the library is loaded
 * and shuts it down when it is unloaded.
 */
#include <afxwin.h>

#include "frame.h"

namespace {

class CZelcomApp : public CWinApp {
  public:
    CZelcomApp() : CWinApp("zelcom32") { m_pszProfileName = "zelcom.ini"; }

    BOOL InitInstance() override {
        ZelcomStartup();
        return TRUE;
    }

    int ExitInstance() override {
        ZelcomShutdown();
        return CWinApp::ExitInstance();
    }
};

CZelcomApp theApp;

}  // namespace
