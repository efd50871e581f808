// zeledit.exe: the patch editor's program. All of the editor lives in zeledit.dll; the program
// only holds the application object the framework starts.
#include "zeledit.h"

CZelEditApp theApp;
