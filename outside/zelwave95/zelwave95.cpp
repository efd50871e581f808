/*
 * Opening runs in a fixed order: call 0x0302 must succeed, call 0x0301 then supplies a record in
 * VM memory, the window address and port are read from that record, and the queue is laid out only
 * after a successful boot. A failure after the first call issues 0x0303, the same call that
 * closing makes. No state is kept here between calls.
 */
#include "zelwave95.h"

#include <zel/hw/firmware.h>
#include <zel/vmm_host.h>

namespace {

// Where the driver keeps its copy of the card's configuration record in the VM (segment).
constexpr WORD kRecordSegment = 0x2000;
// A real-mode segment times 16 is its linear address: 0x2000 gives 0x20000.
constexpr DWORD kRecordLinear = kRecordSegment * 16u;
constexpr DWORD kRecordSize = 28;
constexpr DWORD kPollLimit = 200;
constexpr DWORD kHostWordLimit = 20000;

// The result is the carry flag, so nonzero means failure. ES:EBX points at the record for every
// call.
DWORD CallZeldsp(WORD function, DWORD ecx, DWORD* eax = nullptr) {
    CLIENT_REGS c{};
    c.V86Mode = TRUE;
    c.Client_EDX = function;
    c.Client_ECX = ecx;
    c.Client_ES = kRecordSegment;
    c.Client_EBX = 0;
    zel::vmm::CallApi("ZELDSP.VXD", c);
    if (eax) *eax = c.Client_EAX;
    return c.Client_EFlags & CF_MASK;
}

bool Boot(WORD port, DWORD window) {
    using namespace zel::hw::firmware;
    _outp(static_cast<WORD>(port + 4), 0);
    for (DWORD i = 0; i < kPermanentCodeSize; ++i) Vmm_Write8(window + i, kPermanentCode[i]);
    _outp(static_cast<WORD>(port + 4), 2);
    bool ready = false;
    // Each wait has a poll limit, so a card that does not answer makes Boot return false instead
    // of hanging.
    for (DWORD i = 0; i < kPollLimit && !ready; ++i)
        ready = _inp(static_cast<WORD>(port + 1)) == 0x12;
    if (!ready) return false;
    // Sends three bytes per pass, each triple after bit 0x02 at port + 2 is set. The data's size
    // must be a multiple of 3.
    for (DWORD i = 0; i < kInitDataSize; i += 3) {
        bool empty = false;
        for (DWORD t = 0; t < kHostWordLimit && !empty; ++t)
            empty = _inp(static_cast<WORD>(port + 2)) & 0x02;
        if (!empty) return false;
        _outp(static_cast<WORD>(port + 5), kInitData[i]);
        _outp(static_cast<WORD>(port + 6), kInitData[i + 1]);
        _outp(static_cast<WORD>(port + 7), kInitData[i + 2]);
    }
    (void)_inp(static_cast<WORD>(port + 7));
    (void)_inp(static_cast<WORD>(port + 1));
    for (DWORD i = 0; i < kPollLimit; ++i)
        if (Vmm_Read16(window) == 0) return true;
    return false;
}

// The play queue: its job list at byte 0x6C00 (card address 0x7600) with 24 words, and the
// first job's data at the front of the window (card address 0x4000).
void LayOutPlayQueue(DWORD window) {
    Vmm_Write16(window + 0x7F00, 0x7600);
    Vmm_Write16(window + 0x7F02, 23);
    Vmm_Write16(window + 0x7F04, 0);
    Vmm_Write16(window + 0x7F06, 0);
    Vmm_Write16(window + 0x6C00, 0x4000);
}

}  // namespace

extern "C" {

BOOL ZelWave95_Open(DEVNODE dspDevnode) {
    if (CallZeldsp(0x0302, dspDevnode)) return FALSE;
    // The record's first word holds its size and is written before the call that fills it.
    Vmm_Write16(kRecordLinear, kRecordSize);
    if (CallZeldsp(0x0301, dspDevnode)) {
        CallZeldsp(0x0303, dspDevnode);
        return FALSE;
    }
    const DWORD window = Vmm_Read32(kRecordLinear + 12);
    const WORD port = Vmm_Read16(kRecordLinear + 16);
    if (!Boot(port, window)) {
        CallZeldsp(0x0303, dspDevnode);
        return FALSE;
    }
    LayOutPlayQueue(window);
    return TRUE;
}

void ZelWave95_Close(DEVNODE dspDevnode) {
    CallZeldsp(0x0303, dspDevnode);
}

void ZelWave95_Install(void) {
    zel::vmm::SetWaveDevice({[](DEVNODE dn) { return ZelWave95_Open(dn) != FALSE; },
                             [](DEVNODE dn) { ZelWave95_Close(dn); }});
}

}  // extern "C"
