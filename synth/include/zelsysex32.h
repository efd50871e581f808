/*
 * zelsysex32.dll: one SysEx request and its replies with a time-out, and MIDI audition thru.
 * The three handlers are multimedia callback functions for midiOutOpen/midiInOpen.
 */
#pragma once
#include <windows.h>
#include <mmsystem.h>

#include "zelsysex.h"

#ifdef ZELSYSEX32_BUILD
#define ZELSYSEX_API __declspec(dllexport)
#else
#define ZELSYSEX_API __declspec(dllimport)
#endif

extern "C" {
ZELSYSEX_API DWORD WINAPI SendRecvSysex(HMIDIOUT output, LPMIDIHDR request, SysexTransaction* transaction,
                                        DWORD timeout);
ZELSYSEX_API void WINAPI EnableAudition(DWORD on);
ZELSYSEX_API void WINAPI SetAuditionOutput(HMIDIOUT output);
ZELSYSEX_API void WINAPI SetRechannelizeChannel(LONG channel);
ZELSYSEX_API void WINAPI midiInputHandler(HMIDIIN handle, UINT msg, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR p2);
ZELSYSEX_API void WINAPI midiOutputHandler(HMIDIOUT handle, UINT msg, DWORD_PTR instance, DWORD_PTR p1,
                                           DWORD_PTR p2);
ZELSYSEX_API void WINAPI midiAuditionHandler(HMIDIIN handle, UINT msg, DWORD_PTR instance, DWORD_PTR p1,
                                             DWORD_PTR p2);
}
