// How one card is fitted in the machine: its model, its configuration-port jumper, the
// resources its logical devices hold at power-on, its board and the faults switched on.
#pragma once

#include <cstdint>
#include <string>

#include <zel/hw/synth.h>

namespace zel::hw {

enum class CardModel { Zelvanor, Ketral };

// Faults a test or user can switch on to see what the drivers report.
struct CardFaults {
    bool noResetAnswer = false;        // the DSP never comes out of reset (no 0x12, no 0x06)
    bool dspIgnoresCommands = false;   // after its boot the DSP takes no command or host word
    bool configReadbackFails = false;  // the configuration chip loses every register write
    bool mpuAbsent = false;            // nothing answers at the MPU-401's ports
    bool operator==(const CardFaults&) const = default;
};

struct CardConfig {
    CardModel model = CardModel::Zelvanor;
    uint16_t configPort = 0x260;  // jumper: 0x250, 0x260 or 0x270
    // Power-on resources (what the system firmware left programmed): the configuration
    // library's defaults.
    uint16_t port = 0x290;
    uint8_t irq = 10;
    uint32_t memory = 0xD0000;
    uint16_t mpuPort = 0x330;
    uint8_t mpuIrq = 5;
    bool activeAtPowerOn = true;
    // Board information byte: bits 0-2 revision code (2 = "G"), bits 4-7 synthesizer ROM code.
    uint8_t boardInfo = 0x22;
    // A daughterboard synthesizer sits on the header. The DSP's header connector works either
    // way; the device that answers there is attached with Dsp::SetHeaderResponder.
    bool daughterboard = false;
    bool digitalInput = false;
    CardFaults faults;
    // The on-board synthesizer's settings and switched-on faults (Zelvanor only).
    SynthSettings synth;
    SynthFaults synthFaults;
    bool operator==(const CardConfig&) const = default;
};

}  // namespace zel::hw
