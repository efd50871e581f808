// The start of a framework program: WinMain hands over to the framework's, which runs the
// application object's InitInstance and message loop.
#include <afxwin.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR cmdLine, int show) {
    return AfxWinMain(instance, previous, cmdLine, show);
}
