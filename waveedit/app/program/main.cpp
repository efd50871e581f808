// QKlangmark.exe: the wave editor's program. All of the editor lives in klangmark.dll; the
// program only holds the application object the framework starts.
#include "wavapp.h"

CWavorin32App theApp;
