// Fuzz target: the driver's device I/O as user mode sends it. The driver is loaded once for a
// card; each input opens one of its devices and sends it a run of requests:
//   [device] then per request [code] [output length / 8] [input length] [input bytes]
// where the code picks a control code of the driver's interface, a raw control code, a write,
// a read or a step of the clock. Requests left pending are cancelled when the device closes.
#include <stdlib.h>
#include <windows.h>
#include <zel/clock.h>
#include <zel/hw/hardware.h>
#include <zel/machine.h>
#include <zel/ntos.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "zelcard.h"
#include "zelhw.h"
#include "zelsnd.h"

namespace {

const ULONG kCodes[] = {
    IOCTL_WAVE_QUERY_FORMAT,      IOCTL_WAVE_SET_FORMAT,
    IOCTL_WAVE_GET_CAPABILITIES,  IOCTL_WAVE_SET_STATE,
    IOCTL_WAVE_GET_STATE,         IOCTL_WAVE_GET_POSITION,
    IOCTL_WAVE_SET_VOLUME,        IOCTL_WAVE_GET_VOLUME,
    IOCTL_WAVE_SET_PITCH,         IOCTL_WAVE_GET_PITCH,
    IOCTL_WAVE_SET_PLAYBACK_RATE, IOCTL_WAVE_GET_PLAYBACK_RATE,
    IOCTL_WAVE_SET_LOW_PRIORITY,  IOCTL_WAVE_CALIBRATE_AD,
    IOCTL_MIDI_GET_CAPABILITIES,  IOCTL_MIDI_SET_STATE,
    IOCTL_MIDI_GET_STATE,         IOCTL_MIDI_SET_VOLUME,
    IOCTL_MIDI_GET_VOLUME,        IOCTL_MIDI_PLAY,
    IOCTL_MIDI_CACHE_PATCHES,     IOCTL_MIDI_CACHE_DRUM_PATCHES,
    IOCTL_AUX_GET_CAPABILITIES,   IOCTL_AUX_SET_VOLUME,
    IOCTL_AUX_GET_VOLUME,         IOCTL_SOUND_GET_CHANGED_VOLUME,
    IOCTL_MIX_GET_CONFIGURATION,  IOCTL_MIX_GET_CONTROL_DATA,
    IOCTL_MIX_GET_LINE_DATA,      IOCTL_MIX_REQUEST_NOTIFY,
};
constexpr size_t kCodeCount = sizeof kCodes / sizeof kCodes[0];

const char* const kDevices[] = {"ZelWaveOut0", "ZelWaveIn0", "MPU401Out", "MPU401In0",
                                "ZelExtOut",   "ZelExtIn0",  "ZelAux0",   "ZelMixer0"};

const std::string kService = "SYSTEM\\CurrentControlSet\\Services\\zelvanor";

HKEY CreateKey(const std::string& path) {
    HKEY key = nullptr;
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                    nullptr);
    return key;
}

void SetDword(HKEY key, const char* name, DWORD value) {
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
}

// The machine's card, the driver's service and the card's values as setup writes them.
bool StartDriver() {
    std::ofstream(std::string(getenv("ZEL_ROOT")) + "/hardware.ini") << "[card]\n";
    zel::hw::MachineHardware();
    HKEY key = CreateKey(kService);
    SetDword(key, "Type", 1);
    SetDword(key, "Start", 3);
    const char image[] = "\\SystemRoot\\System32\\drivers\\zelvanor.sys";
    RegSetValueExA(key, "ImagePath", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(image),
                   sizeof image);
    RegCloseKey(key);
    key = CreateKey(kService + "\\Parameters\\Device0");
    const std::pair<const char*, DWORD> values[] = {
        {"Port", 0x290},   {"PnP Port", 0x260}, {"MPU Port", 0x330},
        {"Interrupt", 10}, {"MPU IRQ", 5},      {"Bus Address", 0xD0000},
        {"BitMode", 16},   {"WaitState", 0},    {"Patchbay", 0},
        {"Type", 1},       {"Load Type", 0}};
    for (const auto& [name, value] : values) SetDword(key, name, value);
    RegCloseKey(key);
    return zel::ntos::LoadDriver("zelvanor") == STATUS_SUCCESS;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = StartDriver();
    if (!started) abort();  // the harness itself is broken
    if (size < 1) return 0;
    const char* device = kDevices[data[0] % (sizeof kDevices / sizeof kDevices[0])];
    zel::ntos::DeviceFileRef file;
    if (zel::ntos::OpenDevice(std::string("\\\\.\\") + device, GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ, &file) != STATUS_SUCCESS)
        return 0;
    size_t p = 1;
    for (int n = 0; n < 16 && p + 3 <= size; ++n) {
        uint8_t pick = data[p];
        ULONG outLength = ULONG(data[p + 1]) * 8;
        size_t inLength = std::min<size_t>(data[p + 2], size - p - 3);
        std::vector<uint8_t> input(data + p + 3, data + p + 3 + inLength);
        p += 3 + inLength;
        if (pick == 0xFF) {
            zel::machine().clock().Advance(10 * zel::kTicksPerMs);
            continue;
        }
        zel::ntos::IoRequest r;
        r.kind = zel::ntos::IoKind::DeviceControl;
        if (pick < kCodeCount) {
            r.controlCode = kCodes[pick];
        } else if (pick == 0xFE && input.size() >= 4) {
            memcpy(&r.controlCode, input.data(), 4);
        } else if (pick >= 0xF0) {
            r.kind = pick & 1 ? zel::ntos::IoKind::Read : zel::ntos::IoKind::Write;
        } else {
            r.controlCode = kCodes[pick % kCodeCount];
        }
        // The buffers live until the request completes, however late that is.
        auto buffers = std::make_shared<std::pair<std::vector<uint8_t>, std::vector<uint8_t>>>(
            std::move(input), std::vector<uint8_t>(outLength));
        r.input = buffers->first.empty() ? nullptr : buffers->first.data();
        r.inputLength = ULONG(buffers->first.size());
        r.output = buffers->second.empty() ? nullptr : buffers->second.data();
        r.outputLength = outLength;
        zel::ntos::Submit(file, r, [buffers](const zel::ntos::IoResult&) {});
    }
    zel::ntos::CancelIo(file);
    zel::ntos::CloseDevice(file);
    return 0;
}
