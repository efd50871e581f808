// Mixolvan.exe: the mixer program the wave editor's mixer button starts. Its window shows the
// lines of the first mixer device, each with a volume slider and a mute box where the line has
// those controls, and follows changes that other programs make.
#pragma once
#include <windows.h>

// Control ids of a line's row: the slider and the mute box of row i.
#define MIXOLVAN_SLIDER(i) (1000 + 2 * (i))
#define MIXOLVAN_MUTE(i) (1001 + 2 * (i))
// The slider's range.
#define MIXOLVAN_STEPS 100

// The window of mixer device `device`; none when it cannot be opened.
HWND CreateMixerWindow(HINSTANCE instance, UINT device);
// The program: the window of the first device and its message loop; without a mixer device a
// message box and 1.
int RunMixer(HINSTANCE instance, int show);
