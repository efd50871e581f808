// The null test driver ("mmnull.dll", and "mmnull2.dll" with other device counts): an
// installable driver for fast tests of code above WinMM. Register it in Drivers32 before the
// first WinMM call, for example:
//   HKLM\Software\Microsoft\Windows NT\CurrentVersion\Drivers32  wave = "mmnull.dll",
//   midi = "mmnull.dll", mixer = "mmnull.dll", aux = "mmnull.dll"
// (NullDrvRegister below does this for one alias.)
//
// Devices of mmnull.dll: one of each class. mmnull2.dll: two wave-out, one wave-in, two
// MIDI-out devices. Names: "<Null|Null2> Wave Out 0", "... Wave In 0", "... MIDI Out 0",
// "... MIDI In 0", "... Mixer 0", "... Aux 0"; manufacturer id 0xFF, product id 1 + class.
// A build with NULLDRV_FIRST_NUMBER numbers its names from that number instead of 0; one with
// NULLDRV_PLAIN_NAMES names its devices "<label> <number>".
//
// Behaviour:
// - Wave out plays a buffer in real time on the machine clock at the format's byte rate and
//   keeps the bytes it played (NullDrvTakeOutput). Pause, restart, reset and position work;
//   loops are not played (each buffer plays once).
// - Wave in records the bytes a test feeds (NullDrvFeedInput) into the queued buffers while
//   started; stop returns a partly filled buffer, reset returns every buffer.
// - MIDI out keeps the bytes of short and long messages; long messages complete at once.
// - MIDI in parses fed bytes: short messages go back as MIM_DATA, SysEx into the queued
//   buffers (MIM_LONGDATA when F7 arrives or the buffer is full).
// - The mixer has one destination (line 0, speakers, 1 channel) with a volume fader (control
//   0, 0..65535) and a mute switch (control 1); setting a value notifies every client that
//   opened it with a callback (MM_MIXM_CONTROL_CHANGE).
// - Headers: the driver prepares them itself unless NULLDRV_NOPREPARE is on, in which case it
//   answers MMSYSERR_NOTSUPPORTED and WinMM prepares them.
#pragma once
#include <mmddk.h>

#define NULLDRV_WAVEOUT 0
#define NULLDRV_WAVEIN 1
#define NULLDRV_MIDIOUT 2
#define NULLDRV_MIDIIN 3
#define NULLDRV_MIXER 4
#define NULLDRV_AUX 5

// Faults, per device (NullDrvSetFaults).
#define NULLDRV_FAIL_OPEN 0x01     // open answers MMSYSERR_ALLOCATED
#define NULLDRV_FAIL_WRITE 0x02    // write, add buffer, short and long data answer MMSYSERR_ERROR
#define NULLDRV_FAIL_PREPARE 0x04  // prepare answers MMSYSERR_NOMEM
#define NULLDRV_NOPREPARE 0x08     // prepare and unprepare answer MMSYSERR_NOTSUPPORTED
#define NULLDRV_FAIL_FORMAT 0x10   // wave open and format queries answer WAVERR_BADFORMAT

// The control functions, found with GetProcAddress on the loaded driver.
typedef void(WINAPI* NULLDRV_SETFAULTS)(UINT cls, UINT device, DWORD faults);
// Moves out up to `size` bytes that a wave-out or MIDI-out device played; returns the count.
typedef DWORD(WINAPI* NULLDRV_TAKEOUTPUT)(UINT cls, UINT device, BYTE* buffer, DWORD size);
// Feeds bytes to a wave-in or MIDI-in device.
typedef void(WINAPI* NULLDRV_FEEDINPUT)(UINT cls, UINT device, const BYTE* data, DWORD size);
// How many prepare messages the driver handled itself (all classes).
typedef DWORD(WINAPI* NULLDRV_PREPARECOUNT)(void);
// The DriverProc messages received so far, in order; returns the count.
typedef DWORD(WINAPI* NULLDRV_DRIVERMESSAGES)(UINT* messages, DWORD max);

#ifdef __cplusplus
#include <string>

#include <winreg.h>

// Registers `file` under a Drivers32 alias ("wave", "midi1", ...).
inline bool NullDrvRegister(const char16_t* alias, const char16_t* file) {
    HKEY key;
    if (RegCreateKeyW(HKEY_LOCAL_MACHINE,
                      u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Drivers32",
                      &key) != ERROR_SUCCESS)
        return false;
    std::u16string value = file;
    LONG rc = RegSetValueExW(key, alias, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

// A control function of a loaded null driver.
template <class Fn>
inline Fn NullDrvFunction(const char* module, const char* name) {
    HMODULE h = GetModuleHandleA(module);
    return h ? reinterpret_cast<Fn>(GetProcAddress(h, name)) : nullptr;
}
#endif
