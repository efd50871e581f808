// Set-up of the tests that run the whole chain: the simulated card, the zelvanor service and
// card keys, the kernel driver started in the kernel host, and tessvox in WinMM's Drivers32.
#pragma once
#include <gtest/gtest.h>
#include <mmddk.h>
#include <stdlib.h>
#include <windows.h>
#include <zel/hw/hardware.h>
#include <zel/ntos.h>

#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace chain {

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

struct Card {
    DWORD port, pnpPort, mpuPort, irq, mpuIrq, busAddress, type;
};
// Resources of the boards in bus order. The fourth board's configuration port lies off the
// three jumper positions, so that a machine can hold more boards than the driver takes keys.
inline constexpr Card kCards[] = {
    {0x290, 0x260, 0x330, 10, 5, 0xD0000, 1},
    {0x2A0, 0x250, 0x300, 11, 7, 0xD8000, 1},
    {0x2B0, 0x270, 0x310, 12, 9, 0xE0000, 1},
    {0x2C0, 0x240, 0x320, 15, 3, 0xE8000, 1},
};

// One board on the bus: its model, and whether the driver's keys name it (the keys take the
// configured boards in bus order).
struct Board {
    bool ketral = false;
    bool configured = true;
};

// Writes the hardware of `boards` and the keys of those configured, starts zelvanor and
// names tessvox as the wave, MIDI, mixer and aux driver.
inline void Start(const std::vector<Board>& boards) {
    // The first board sits at the hardware's default resources, the others where the keys say.
    std::string hardware;
    for (size_t i = 0; i < boards.size(); ++i) {
        const Card& c = kCards[i];
        hardware += "[card]\n";
        if (boards[i].ketral) hardware += "model = ketral\n";
        if (i == 0) continue;
        char section[200];
        snprintf(section, sizeof section,
                 "config port = 0x%X\nport = 0x%X\nirq = %u\nmemory = 0x%X\n"
                 "mpu port = 0x%X\nmpu irq = %u\n",
                 unsigned(c.pnpPort), unsigned(c.port), unsigned(c.irq), unsigned(c.busAddress),
                 unsigned(c.mpuPort), unsigned(c.mpuIrq));
        hardware += section;
    }
    std::ofstream(std::string(getenv("ZEL_ROOT")) + "/hardware.ini") << hardware;
    zel::hw::MachineHardware();  // the kernel host attaches to the hardware as it starts

    const std::string service = "SYSTEM\\CurrentControlSet\\Services\\zelvanor";
    HKEY key = CreateKey(service);
    SetDword(key, "Type", 1);
    SetDword(key, "Start", 3);
    const char image[] = "\\SystemRoot\\System32\\drivers\\zelvanor.sys";
    RegSetValueExA(key, "ImagePath", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(image),
                   sizeof image);
    RegCloseKey(key);
    int keys = 0;
    for (size_t i = 0; i < boards.size(); ++i) {
        if (!boards[i].configured) continue;
        const Card& c = kCards[i];
        HKEY card = CreateKey(service + "\\Parameters\\Device" + std::to_string(keys++));
        SetDword(card, "Port", c.port);
        SetDword(card, "PnP Port", c.pnpPort);
        SetDword(card, "MPU Port", c.mpuPort);
        SetDword(card, "Interrupt", c.irq);
        SetDword(card, "MPU IRQ", c.mpuIrq);
        SetDword(card, "Bus Address", c.busAddress);
        SetDword(card, "BitMode", 16);
        SetDword(card, "WaitState", 0);
        SetDword(card, "Patchbay", 0);
        SetDword(card, "Type", boards[i].ketral ? 2 : c.type);
        SetDword(card, "Load Type", 0);
        RegCloseKey(card);
    }
    ASSERT_EQ(zel::ntos::LoadDriver("zelvanor"), STATUS_SUCCESS);

    HKEY drivers = CreateKey("Software\\Microsoft\\Windows NT\\CurrentVersion\\Drivers32");
    for (const char* alias : {"wave", "midi", "mixer", "aux"})
        RegSetValueExA(drivers, alias, 0, REG_SZ, reinterpret_cast<const BYTE*>("tessvox.dll"), 12);
    RegCloseKey(drivers);
}

// `cards` Zelvanor cards, every one configured.
inline void Start(int cards = 1) {
    Start(std::vector<Board>(static_cast<size_t>(cards)));
}

inline zel::hw::Dsp& Dsp(size_t card = 0) {
    return zel::hw::MachineHardware().card(card).dsp();
}

// Every byte the card's DAC played.
inline std::vector<uint8_t> Played(size_t card = 0) {
    std::vector<uint8_t> all;
    for (const auto& block : Dsp(card).Played())
        all.insert(all.end(), block.bytes.begin(), block.bytes.end());
    return all;
}

// Collects the calls of a CALLBACK_FUNCTION callback (dwInstance points at the recorder).
class Recorder {
  public:
    struct Call {
        UINT msg;
        DWORD_PTR p1, p2;
    };
    static void CALLBACK Proc(HDRVR, UINT msg, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR p2) {
        auto* self = reinterpret_cast<Recorder*>(instance);
        std::lock_guard lock(self->mutex_);
        self->calls_.push_back({msg, p1, p2});
    }
    DWORD_PTR Callback() const { return reinterpret_cast<DWORD_PTR>(&Proc); }
    DWORD_PTR Instance() { return reinterpret_cast<DWORD_PTR>(this); }
    std::vector<Call> Calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::vector<DWORD_PTR> Params(UINT msg) {
        std::vector<DWORD_PTR> out;
        for (auto& c : Calls())
            if (c.msg == msg) out.push_back(c.p1);
        return out;
    }

  private:
    std::mutex mutex_;
    std::vector<Call> calls_;
};

// Waits on the machine clock until `done` holds, at most `ms` milliseconds of machine time.
template <typename F>
bool WaitUntil(F done, DWORD ms = 5000) {
    for (DWORD waited = 0; waited < ms; waited += 5) {
        if (done()) return true;
        Sleep(5);
    }
    return done();
}

}  // namespace chain
