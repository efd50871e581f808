// The synthesizer device's handling of replies: every read, query and probe meets a reply
// buffer of fuzzed bytes and recorded length. The transport is replaced by one that "receives"
// the input as the reply of each transaction, so nothing but the device's own checks stand
// between the bytes and what it passes on.
#include <zelsysex32.h>

#include <cstring>

#include "frame.h"
#include "synthdev.h"

namespace {
const uint8_t* g_data = nullptr;
size_t g_size = 0;
}  // namespace

extern "C" {
DWORD WINAPI SendRecvSysex(HMIDIOUT, LPMIDIHDR, SysexTransaction* t, DWORD) {
    for (WORD i = 0; i < t->expected; ++i) {
        MIDIHDR* h = &t->headers[i];
        // The first two bytes give the recorded length, which a driver may report wrongly.
        DWORD recorded = g_size >= 2 ? (g_data[0] | g_data[1] << 8) : 0;
        DWORD n = g_size > 2 ? (DWORD)(g_size - 2) : 0;
        if (n > h->dwBufferLength) n = h->dwBufferLength;
        if (n) std::memcpy(h->lpData, g_data + 2, n);
        h->dwBytesRecorded = recorded;
    }
    t->received = t->expected;
    return 0;
}
void WINAPI EnableAudition(DWORD) {}
void WINAPI SetAuditionOutput(HMIDIOUT) {}
void WINAPI SetRechannelizeChannel(LONG) {}
void WINAPI midiInputHandler(HMIDIIN, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {}
void WINAPI midiOutputHandler(HMIDIOUT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {}
void WINAPI midiAuditionHandler(HMIDIIN, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static SynthDevice* device = new SynthDevice(0, "QVS Velt Main Synth Out 1", 0);
    g_data = data + 1;
    g_size = size - 1;
    BYTE block[4096];
    DWORD a = 0, b = 0;
    char name[16];
    switch (data[0] % 12) {
        case 0: device->RequestVersion(); break;
        case 1: device->RequestConfiguration(&a, &b); break;
        case 2: device->RequestFreeMemory(&a, &b); break;
        case 3: device->ReadProgramHeader(5); break;
        case 4: device->ReadKeymapHeader(7); break;
        case 5: device->ReadSampleHdrHeader(9); break;
        case 6: device->ReadProgram(5, block, 3582); break;
        case 7: device->ReadKeymap(7, block, 24 + 4 * (data[0] % 128)); break;
        case 8: device->ReadSampleHdr(9, block, 46); break;
        case 9: device->ReadSampleHdrName(9, name); break;
        case 10: device->ProbeFreeKeymapSlot(); break;
        case 11: {
            BYTE record[22] = {OBJECT_PROGRAM, 0, 5, 0};
            device->ReadHeader(record);
            break;
        }
    }
    return 0;
}
