// Mixolvan.exe's entry.
#include "mixer.h"

// RunMixer's result is the exit code: 1 without a window.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
    return RunMixer(instance, show);
}
