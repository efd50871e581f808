/*
 * The SysEx transport: carries one request to the synthesizer and waits, polling the tick
 * count, until the MIDI-in callback has counted the expected replies or the time-out passed.
 * It never looks into the bytes it carries. Beside it, the audition thru: short messages of a
 * chosen MIDI input go to the synthesizer's output, optionally moved to one channel, and each
 * program change is announced to all top-level windows.
 */
#define ZELSYSEX32_BUILD
#include <zelsysex32.h>

#include <atomic>

namespace {

HMIDIOUT AuditionOutput = nullptr;
std::atomic<DWORD> AuditionOn{1};
std::atomic<LONG> RechannelizeChannel{0};
/* Written by the multimedia callback thread, polled afresh by the waiting thread. */
std::atomic<DWORD> ReplyCount{0};
std::atomic<DWORD> SendDone{0};
DWORD TransactionBusy = 0;
UINT ProgramChangeMessage = 0;

void Keep(DWORD& result, MMRESULT r) {
    if (result == 0 && r != MMSYSERR_NOERROR) result = r;
}

}  // namespace

extern "C" ZELSYSEX_API DWORD WINAPI SendRecvSysex(HMIDIOUT output, LPMIDIHDR request,
                                                   SysexTransaction* transaction, DWORD timeout) {
    if (TransactionBusy) return 1;
    TransactionBusy = 1;
    ReplyCount = 0;
    SendDone = 0;
    if (AuditionOutput == nullptr) AuditionOutput = output;

    DWORD result = 0;
    const WORD expected = transaction->expected;
    HMIDIIN input = transaction->input;
    for (WORD i = 0; i < expected; ++i) {
        MIDIHDR* h = &transaction->headers[i];
        Keep(result, midiInPrepareHeader(input, h, sizeof *h));
        Keep(result, midiInAddBuffer(input, h, sizeof *h));
        Keep(result, midiInStart(input));
    }
    if (request) {
        Keep(result, midiOutPrepareHeader(output, request, sizeof *request));
        Keep(result, midiOutLongMsg(output, request, sizeof *request));
    }

    // Elapsed ticks, not a deadline: the comparison stays right when the tick count wraps.
    const DWORD span = timeout & 0xFFFF;
    DWORD start = GetTickCount();
    bool timedOut = false, seen = false;
    for (;;) {
        transaction->received = static_cast<WORD>(ReplyCount.load());
        if (transaction->received >= expected || seen) break;
        if (request && SendDone.load()) {
            start = GetTickCount();
            SendDone = 0;
        }
        seen = timedOut = GetTickCount() - start > span;
    }
    if (timedOut) result |= SYSEX_TIMED_OUT;

    for (WORD i = 0; i < expected; ++i) {
        MIDIHDR* h = &transaction->headers[i];
        Keep(result, midiInStop(input));
        if (timedOut) Keep(result, midiInReset(input));
        Keep(result, midiInUnprepareHeader(input, h, sizeof *h));
    }
    if (request) {
        if (timedOut) Keep(result, midiOutReset(output));
        Keep(result, midiOutUnprepareHeader(output, request, sizeof *request));
    }
    TransactionBusy = 0;
    return result;
}

extern "C" ZELSYSEX_API void WINAPI EnableAudition(DWORD on) {
    AuditionOn = on;
}

extern "C" ZELSYSEX_API void WINAPI SetAuditionOutput(HMIDIOUT output) {
    if (output != AuditionOutput && AuditionOutput != nullptr) midiOutReset(AuditionOutput);
    AuditionOutput = output;
}

/* Channels beyond 16 would corrupt the status byte of every forwarded message: ignored. */
extern "C" ZELSYSEX_API void WINAPI SetRechannelizeChannel(LONG channel) {
    if (channel >= 0 && channel <= 16) RechannelizeChannel = channel;
}

extern "C" ZELSYSEX_API void WINAPI midiInputHandler(HMIDIIN, UINT msg, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
    if (msg == MIM_LONGDATA || msg == MIM_LONGERROR) ++ReplyCount;
}

extern "C" ZELSYSEX_API void WINAPI midiOutputHandler(HMIDIOUT, UINT msg, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
    if (msg == MOM_DONE) SendDone = 1;
}

extern "C" ZELSYSEX_API void WINAPI midiAuditionHandler(HMIDIIN, UINT msg, DWORD_PTR, DWORD_PTR p1, DWORD_PTR) {
    if (msg != MIM_DATA || !AuditionOn) return;
    DWORD status = p1 & 0xFF;
    if (status == 0xFE) return;
    DWORD data1 = (p1 >> 8) & 0xFF, data2 = (p1 >> 16) & 0xFF;
    LONG channel = RechannelizeChannel;
    if (channel > 0 && status < 0xF0) status = (status & 0xF0) | static_cast<DWORD>(channel - 1);
    midiOutShortMsg(AuditionOutput, status | data1 << 8 | data2 << 16);
    if ((status & 0xF0) == 0xC0)
        PostMessageA(HWND_BROADCAST, ProgramChangeMessage, data1, static_cast<LPARAM>((status & 0x0F) + 1));
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) ProgramChangeMessage = RegisterWindowMessageA("Midi Program Change");
    return TRUE;
}
