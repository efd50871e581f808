// A console program for the process tests, with its own main and no window system:
//   zelconsole MS N   sleeps MS on the machine clock, then exits with N
#include <stdlib.h>
#include <windows.h>

int main(int argc, char** argv) {
    if (argc != 3) return 98;
    Sleep((DWORD)atol(argv[1]));
    return atoi(argv[2]);
}
