// Fuzz target: the register-based API as the card's other drivers call it. The input gives
// the frame (mode, DX, AX, ECX choice, ES:BX) and the bytes of the caller's record; whatever
// the call answers, nothing outside the declared record may change.
#include <stddef.h>
#include <stdint.h>

#include <zel/hw/hardware.h>
#include <zel/vmm_host.h>

#include <cstring>
#include <vector>

namespace {

constexpr DWORD kRecord = 0x30000;
constexpr DWORD kGuard = 64;

std::vector<DEVNODE>& Devnodes() {
    static std::vector<DEVNODE> devnodes = [] {
        static zel::hw::Hardware hardware(zel::hw::HardwareSetup::Default());
        zel::vmm::UseHardware(&hardware);
        auto dn = zel::vmm::AddCardDevnodes();
        if (!zel::vmm::LoadDevice("ZELDSP.VXD")) __builtin_trap();
        for (DEVNODE d : dn) zel::vmm::SendConfig(d, CONFIG_START);
        zel::vmm::DefineSelector(0x0087, kRecord);
        return dn;
    }();
    return devnodes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto& devnodes = Devnodes();
    if (size < 8) return 0;
    CLIENT_REGS c{};
    c.V86Mode = data[0] & 1;
    c.Client_EDX = data[1] | (data[2] & 0x07) << 8;
    c.Client_EAX = data[3] | data[4] << 8;
    c.Client_ECX = data[5] < 0x80 ? devnodes[data[5] % devnodes.size()] : data[5];
    c.Client_ES = c.V86Mode ? static_cast<WORD>(kRecord / 16) : (data[6] & 1 ? 0x0087 : 0x0097);
    c.Client_EBX = data[7] & 0x0F;
    data += 8;
    size -= 8;
    for (DWORD i = 0; i < kGuard; ++i) Vmm_Write8(kRecord + i, i < size ? data[i] : 0xEE);
    zel::vmm::CallApi("ZELDSP.VXD", c);
    // The record starts at BX (in the window of the guard) and ends at its declared size.
    const DWORD start = c.Client_EBX & 0x0F;
    DWORD declared = start + 2 < kGuard ? (Vmm_Read8(kRecord + start) |
                                            Vmm_Read8(kRecord + start + 1) << 8)
                                        : 0;
    for (DWORD i = 0; i < kGuard; ++i) {
        uint8_t before = i < size ? data[i] : 0xEE;
        if ((i < start || i >= start + declared) && Vmm_Read8(kRecord + i) != before) __builtin_trap();
    }
    // Release any acquisitions so the next input starts from a free card.
    for (DEVNODE d : devnodes) {
        CLIENT_REGS r{};
        r.V86Mode = TRUE;
        r.Client_EDX = 0x0303;
        r.Client_ECX = d;
        for (int i = 0; i < 300; ++i) {
            zel::vmm::CallApi("ZELDSP.VXD", r);
            if (r.Client_EFlags & CF_MASK) break;
        }
    }
    return 0;
}
