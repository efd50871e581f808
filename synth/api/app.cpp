/*
 * The library's application object. Its profile is zelcom.ini, which the framework's profile
 * functions find in the Windows folder; the rest of the library frame builds on it.
 */
#include <afxwin.h>

namespace {

class CZelcomApp : public CWinApp {
  public:
    CZelcomApp() : CWinApp("zelcom32") { m_pszProfileName = "zelcom.ini"; }
};

CZelcomApp theApp;

}  // namespace
