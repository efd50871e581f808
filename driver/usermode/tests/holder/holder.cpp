// A program that the busy tests start beside them on the machine. Its command line says what
// it does with device 0 of a kind ("wave" for wave-out, "midi" for MIDI-out):
//   hold KIND   opens it (MIDI-out twice, so that its second device is taken too), sets the
//               event Zel.Held and waits until it is killed
//   try KIND    opens and closes it; the exit code is the open's result
#include <string.h>
#include <windows.h>
#include <mmsystem.h>

static const WAVEFORMATEX kStereo16 = {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR line, int) {
    int hold = strncmp(line, "hold ", 5) == 0;
    int midi = strstr(line, "midi") != NULL;
    HWAVEOUT wave = NULL;
    HMIDIOUT out = NULL;
    MMRESULT rc = midi ? midiOutOpen(&out, 0, 0, 0, CALLBACK_NULL)
                       : waveOutOpen(&wave, 0, &kStereo16, 0, 0, CALLBACK_NULL);
    if (hold && midi && rc == MMSYSERR_NOERROR) {
        HMIDIOUT second = NULL;
        rc = midiOutOpen(&second, 0, 0, 0, CALLBACK_NULL);
    }
    if (hold) {
        HANDLE held = OpenEventA(EVENT_MODIFY_STATE, FALSE, "Zel.Held");
        if (rc != MMSYSERR_NOERROR || !held) return 90;
        SetEvent(held);
        Sleep(INFINITE);
    }
    if (rc == MMSYSERR_NOERROR) midi ? midiOutClose(out) : waveOutClose(wave);
    return (int)rc;
}
