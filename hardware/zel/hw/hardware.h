// The machine's hardware: one bus with the cards and other devices that its set-up names.
// The set-up is the text file "hardware.ini" in the machine root, read when the machine's
// hardware is first used; without the file the machine has one Zelvanor card at the
// configuration library's default resources. Example:
//
//   [card]                      ; one section per card, in slot order
//   model = zelvanor            ; or ketral
//   config port = 0x260         ; jumper: 0x250, 0x260 or 0x270
//   port = 0x290                ; power-on resources of the logical devices
//   irq = 10
//   memory = 0xD0000
//   mpu port = 0x330
//   mpu irq = 5
//   active = yes                ; whether the logical devices decode at power-on
//   board info = 0x22
//   daughterboard = no
//   digital input = no
//   faults = no-reset-answer dsp-ignores-commands config-readback mpu-absent
//            synth-no-reply[=n] synth-malformed=truncated|wrong-command|other-type|other-id|
//            no-end|oversized|unsolicited|late synth-patch-full synth-sample-full
//            synth-slow-reply synth-slow-digest=ms
//   synth version = 0x0101      ; the on-board synthesizer: firmware, database and sound-ROM
//   synth database = 0x0101     ; version words
//   synth sound rom = 0x0101
//   patch memory = 65536        ; bytes; above 100,000 sample ids reach 1023
//   sample memory = 2097152
//   answer delay = 1            ; ms from a request's end to its answer
//   free memory = 0xFFFFFFFF 0  ; a fixed free-memory answer (patch, sample)
//
//   [other device]              ; something else on the bus that holds resources
//   name = network adapter
//   ports = 0x290 16            ; base and count; its ports read 0
//   irq = 10
//   memory = 0xD0000 0x8000     ; base and length; it answers there like memory
#pragma once
#include <zel/hw/api.h>
#include <zel/hw/bus.h>
#include <zel/hw/card.h>
#include <zel/hw/card_config.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zel::hw {

struct OtherDeviceConfig {
    std::string name = "other device";
    uint16_t portBase = 0;
    uint32_t portCount = 0;
    uint8_t irq = 0;
    uint32_t memoryBase = 0;
    uint32_t memoryLength = 0;
    bool operator==(const OtherDeviceConfig&) const = default;
};

struct ZEL_HW_API HardwareSetup {
    std::vector<CardConfig> cards;
    std::vector<OtherDeviceConfig> others;

    static HardwareSetup Default();
    // Parses the set-up text; on a mistake returns nothing and describes it in error.
    static std::optional<HardwareSetup> Parse(const std::string& text, std::string* error);
};

class OtherDevice;

class ZEL_HW_API Hardware {
  public:
    explicit Hardware(const HardwareSetup& setup);
    ~Hardware();
    Hardware(const Hardware&) = delete;
    Hardware& operator=(const Hardware&) = delete;

    Bus& bus() { return bus_; }
    size_t cardCount() const { return cards_.size(); }
    Card& card(size_t index) { return *cards_.at(index); }
    // The time base of every card's timed work; the machine binds its clock here.
    void SetTimeSource(TimeSource* time);

  private:
    Bus bus_;
    std::vector<std::unique_ptr<Card>> cards_;
    std::vector<std::unique_ptr<OtherDevice>> others_;
};

// The machine's hardware, built on first use from the machine root's set-up file. Throws
// std::runtime_error when that file cannot be read or parsed.
ZEL_HW_API Hardware& MachineHardware();

}  // namespace zel::hw
