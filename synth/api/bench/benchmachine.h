// The machine a benchmark of the MIDI chain runs on: one card at its default resources, the
// kernel driver started and tessvox named to WinMM, in the machine root ZEL_ROOT names.
#pragma once
#include <stdlib.h>
#include <windows.h>
#include <zel/hw/hardware.h>
#include <zel/ntos.h>

#include <fstream>
#include <string>
#include <utility>

namespace benchmachine {

inline HKEY Key(const std::string& path) {
    HKEY key = nullptr;
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                    nullptr);
    return key;
}

inline void Dword(HKEY key, const char* name, DWORD value) {
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
}

// One card at its default resources, the kernel driver started and tessvox named to WinMM;
// `settings` adds lines to the card's section of hardware.ini.
inline bool StartMachine(const std::string& settings = "") {
    std::ofstream(std::string(getenv("ZEL_ROOT")) + "/hardware.ini") << "[card]\n" << settings;
    zel::hw::MachineHardware();
    const std::string service = "SYSTEM\\CurrentControlSet\\Services\\zelvanor";
    HKEY key = Key(service);
    Dword(key, "Type", 1);
    Dword(key, "Start", 3);
    const char image[] = "\\SystemRoot\\System32\\drivers\\zelvanor.sys";
    RegSetValueExA(key, "ImagePath", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(image),
                   sizeof image);
    RegCloseKey(key);
    HKEY card = Key(service + "\\Parameters\\Device0");
    const std::pair<const char*, DWORD> values[] = {
        {"Port", 0x290},   {"PnP Port", 0x260}, {"MPU Port", 0x330},
        {"Interrupt", 10}, {"MPU IRQ", 5},      {"Bus Address", 0xD0000},
        {"BitMode", 16},   {"WaitState", 0},    {"Patchbay", 0},
        {"Type", 1},       {"Load Type", 0}};
    for (auto& [name, value] : values) Dword(card, name, value);
    RegCloseKey(card);
    if (zel::ntos::LoadDriver("zelvanor") != STATUS_SUCCESS) return false;
    HKEY drivers = Key("Software\\Microsoft\\Windows NT\\CurrentVersion\\Drivers32");
    for (const char* alias : {"wave", "midi", "mixer", "aux"})
        RegSetValueExA(drivers, alias, 0, REG_SZ, reinterpret_cast<const BYTE*>("tessvox.dll"), 12);
    RegCloseKey(drivers);
    return true;
}

}  // namespace benchmachine
