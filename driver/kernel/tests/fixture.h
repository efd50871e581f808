// Test fixture of the kernel driver: the machine's hardware set-up, the service and card keys
// as the configuration library writes them, and device I/O as the user-mode library sends it.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <windows.h>
#include <zel/clock.h>
#include <zel/machine.h>
#include <zel/hw/hardware.h>
#include <zel/ntos.h>

#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zelcard.h"
#include "zelhw.h"
#include "zelsnd.h"

namespace zt {

inline const std::string kService = "SYSTEM\\CurrentControlSet\\Services\\zelvanor";

// The machine's hardware set-up; written before anything touches the hardware.
inline void WriteHardware(const std::string& text) {
    std::ofstream(std::string(getenv("ZEL_ROOT")) + "/hardware.ini") << text;
}

// A card's values as the configuration library writes them.
struct CardValues {
    DWORD port = 0x290, pnpPort = 0x260, mpuPort = 0x330, irq = 10, mpuIrq = 5;
    DWORD busAddress = 0xD0000, type = 1;
};

inline HKEY CreateKey(const std::string& path) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    return key;
}

inline void SetDword(HKEY key, const char* name, DWORD value) {
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
}

inline void InstallService() {
    // The hardware is built first: the kernel host attaches to it when it starts.
    zel::hw::MachineHardware();
    HKEY key = CreateKey(kService);
    SetDword(key, "Type", 1);
    SetDword(key, "Start", 3);
    const char image[] = "\\SystemRoot\\System32\\drivers\\zelvanor.sys";
    RegSetValueExA(key, "ImagePath", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(image),
                   sizeof(image));
    RegCloseKey(key);
    RegCloseKey(CreateKey(kService + "\\Parameters"));
}

inline std::string CardKey(int card) {
    return kService + "\\Parameters\\Device" + std::to_string(card);
}

inline void AddCard(int card, const CardValues& v = {}) {
    HKEY key = CreateKey(CardKey(card));
    SetDword(key, "Port", v.port);
    SetDword(key, "PnP Port", v.pnpPort);
    SetDword(key, "MPU Port", v.mpuPort);
    SetDword(key, "Interrupt", v.irq);
    SetDword(key, "MPU IRQ", v.mpuIrq);
    SetDword(key, "Bus Address", v.busAddress);
    SetDword(key, "BitMode", 16);
    SetDword(key, "WaitState", 0);
    SetDword(key, "Patchbay", 0);
    SetDword(key, "Type", v.type);
    SetDword(key, "Load Type", 0);
    RegCloseKey(key);
}

inline std::optional<DWORD> ReadDword(const std::string& path, const char* name) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    DWORD type = 0, value = 0, size = 4;
    LONG r = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    if (r != ERROR_SUCCESS || type != REG_DWORD) return std::nullopt;
    return value;
}

inline std::vector<BYTE> ReadBinary(const std::string& path, const char* name) {
    HKEY key;
    std::vector<BYTE> data(256);
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return {};
    }
    DWORD type = 0, size = static_cast<DWORD>(data.size());
    LONG r = RegQueryValueExA(key, name, nullptr, &type, data.data(), &size);
    RegCloseKey(key);
    if (r != ERROR_SUCCESS) return {};
    data.resize(size);
    return data;
}

inline void WriteBinary(const std::string& path, const char* name, const std::vector<BYTE>& data) {
    HKEY key = CreateKey(path);
    RegSetValueExA(key, name, 0, REG_BINARY, data.data(), static_cast<DWORD>(data.size()));
    RegCloseKey(key);
}

// The card's Devices list: value name -> kind.
inline std::map<std::string, DWORD> DevicesList(int card) {
    std::map<std::string, DWORD> list;
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, (CardKey(card) + "\\Devices").c_str(), 0, KEY_READ,
                      &key) != ERROR_SUCCESS) {
        return list;
    }
    for (DWORD i = 0;; ++i) {
        char name[64];
        DWORD nameLength = sizeof(name), type = 0, value = 0, size = 4;
        if (RegEnumValueA(key, i, name, &nameLength, nullptr, &type,
                          reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS) {
            break;
        }
        list[name] = value;
    }
    RegCloseKey(key);
    return list;
}

// Opens "\\.\Name" for reading, or for reading and writing.
inline zel::ntos::DeviceFileRef Open(const std::string& name, bool write,
                                     NTSTATUS* status = nullptr) {
    zel::ntos::DeviceFileRef file;
    ACCESS_MASK access = GENERIC_READ | (write ? GENERIC_WRITE : 0);
    NTSTATUS s = zel::ntos::OpenDevice("\\\\.\\" + name, access, FILE_SHARE_READ, &file);
    if (status) *status = s;
    return file;
}

inline zel::ntos::IoResult Ioctl(const zel::ntos::DeviceFileRef& file, ULONG code, const void* in,
                                 ULONG inLength, void* out, ULONG outLength) {
    zel::ntos::IoRequest r;
    r.kind = zel::ntos::IoKind::DeviceControl;
    r.controlCode = code;
    r.input = in;
    r.inputLength = inLength;
    r.output = out;
    r.outputLength = outLength;
    return zel::ntos::Call(file, r);
}

// Queues a mixer notification request, which the driver holds until a change comes: the
// change lands in `answer` and the completion in `done`. `request` carries the time of the
// last change seen and must stay alive while the request is pending.
struct PendingNotify {
    NTSTATUS submitted;
    std::shared_ptr<zel::ntos::IoResult> done;
};
inline PendingNotify RequestNotify(const zel::ntos::DeviceFileRef& mixer,
                                   const MIXER_DD_REQUEST_NOTIFY& request,
                                   MIXER_DD_REQUEST_NOTIFY& answer) {
    zel::ntos::IoRequest r;
    r.kind = zel::ntos::IoKind::DeviceControl;
    r.controlCode = IOCTL_MIX_REQUEST_NOTIFY;
    r.input = &request;
    r.inputLength = 16;
    r.output = &answer;
    r.outputLength = 16;
    auto done = std::make_shared<zel::ntos::IoResult>();
    done->status = STATUS_PENDING;
    NTSTATUS submitted =
        zel::ntos::Submit(mixer, r, [done](const zel::ntos::IoResult& res) { *done = res; });
    return {submitted, done};
}

inline zel::ntos::IoResult Write(const zel::ntos::DeviceFileRef& file, const void* data,
                                 ULONG length, LONGLONG offset = 0) {
    zel::ntos::IoRequest r;
    r.kind = zel::ntos::IoKind::Write;
    r.input = data;
    r.inputLength = length;
    r.offset = offset;
    return zel::ntos::Call(file, r);
}

// Records every write to a port range; reads float (0xFF) so that the card's answers pass.
struct PortLog : zel::hw::PortDevice {
    std::vector<std::pair<uint16_t, uint8_t>> writes;
    uint8_t ReadPort(uint16_t) override { return 0xFF; }
    void WritePort(uint16_t port, uint8_t value) override { writes.push_back({port, value}); }
};

// A word of the card's shared memory, by its bank 0 offset.
inline uint16_t SharedWord(size_t card, uint32_t offset) {
    return zel::hw::MachineHardware().card(card).dsp().Word(
        static_cast<uint16_t>(SMA_BANK0_DSP + offset / 2));
}

// Wave helpers: formats, states, positions and requests left pending.
#pragma pack(push, 1)
struct Format {
    USHORT tag, channels;
    ULONG rate, bytesPerSec;
    USHORT blockAlign, bits, extra;
};
#pragma pack(pop)

inline void AdvanceMs(int64_t ms) {
    zel::machine().clock().Advance(ms * zel::kTicksPerMs);
}

inline Format Pcm(ULONG rate, USHORT bits, USHORT channels) {
    USHORT align = static_cast<USHORT>(bits / 8 * channels);
    return {1, channels, rate, rate * align, align, bits, 0};
}

inline NTSTATUS SetFormat(const zel::ntos::DeviceFileRef& file, const Format& f) {
    return Ioctl(file, IOCTL_WAVE_SET_FORMAT, &f, 16, nullptr, 0).status;
}

inline NTSTATUS SetState(const zel::ntos::DeviceFileRef& file, ULONG state) {
    return Ioctl(file, IOCTL_WAVE_SET_STATE, &state, 4, nullptr, 0).status;
}

inline WAVE_DD_POSITION Position(const zel::ntos::DeviceFileRef& file) {
    WAVE_DD_POSITION p{};
    EXPECT_EQ(Ioctl(file, IOCTL_WAVE_GET_POSITION, nullptr, 0, &p, sizeof(p)).status,
              STATUS_SUCCESS);
    return p;
}

// One request submitted without waiting; its buffer lives as long as the request.
struct Pending {
    std::vector<uint8_t> buffer;
    std::shared_ptr<zel::ntos::IoResult> result = std::make_shared<zel::ntos::IoResult>();
};

inline std::unique_ptr<Pending> Submit(const zel::ntos::DeviceFileRef& file, zel::ntos::IoKind kind,
                                       std::vector<uint8_t> bytes) {
    auto p = std::make_unique<Pending>();
    p->buffer = std::move(bytes);
    zel::ntos::IoRequest r;
    r.kind = kind;
    if (kind == zel::ntos::IoKind::Write) {
        r.input = p->buffer.data();
        r.inputLength = static_cast<ULONG>(p->buffer.size());
    } else {
        r.output = p->buffer.data();
        r.outputLength = static_cast<ULONG>(p->buffer.size());
    }
    auto result = p->result;
    zel::ntos::Submit(file, r, [result](const zel::ntos::IoResult& done) { *result = done; });
    return p;
}

inline std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7 + i / 251);
    return bytes;
}

// Every byte the card's DAC played, in order.
inline std::vector<uint8_t> DacBytes(size_t card = 0) {
    std::vector<uint8_t> all;
    for (const auto& block : zel::hw::MachineHardware().card(card).dsp().Played())
        all.insert(all.end(), block.bytes.begin(), block.bytes.end());
    return all;
}

}  // namespace zt
