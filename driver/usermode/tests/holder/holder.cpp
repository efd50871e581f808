// A program that the busy tests start beside them on the machine. Its command line says what
// it does with wave-out device 0:
//   hold     opens it, sets the event Zel.Held and waits until it is killed
//   try      opens and closes it; the exit code is waveOutOpen's result
#include <string.h>
#include <windows.h>
#include <mmsystem.h>

static const WAVEFORMATEX kStereo16 = {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR line, int) {
    HWAVEOUT out = NULL;
    MMRESULT rc = waveOutOpen(&out, 0, &kStereo16, 0, 0, CALLBACK_NULL);
    if (!strcmp(line, "hold")) {
        HANDLE held = OpenEventA(EVENT_MODIFY_STATE, FALSE, "Zel.Held");
        if (rc != MMSYSERR_NOERROR || !held) return 90;
        SetEvent(held);
        Sleep(INFINITE);
    }
    if (rc == MMSYSERR_NOERROR) waveOutClose(out);
    return (int)rc;
}
