// One Zelvanor (or Ketral) card on the bus: its configuration chip, which is always decoded at
// the jumpered port, and the logical devices that decode what the chip assigns them: the DSP
// (logical device 0) and, on the Zelvanor, the MPU-401 of the on-board synthesizer (1).
#pragma once
#include <zel/hw/api.h>
#include <zel/hw/bus.h>
#include <zel/hw/card_config.h>
#include <zel/hw/config_chip.h>
#include <zel/hw/dsp.h>
#include <zel/hw/mpu401.h>

#include <memory>
#include <mutex>
#include <string>

namespace zel::hw {

class ZEL_HW_API Card {
  public:
    Card(Bus& bus, const CardConfig& config, std::string name);
    ~Card();
    Card(const Card&) = delete;
    Card& operator=(const Card&) = delete;

    const CardConfig& config() const { return config_; }
    const std::string& name() const { return name_; }
    ConfigChip& chip() { return chip_; }
    Dsp& dsp() { return dsp_; }
    // The MPU-401, or none on a card without one (Ketral) or with the MPU-401 fault.
    Mpu401* mpu() { return mpu_.get(); }
    // The time base of the card's timed work (audio engines, MIDI at wire speed).
    void SetTimeSource(TimeSource* time);

  private:
    void Activate(unsigned device, const LogicalDeviceResources& r);

    Bus& bus_;
    CardConfig config_;
    std::string name_;
    std::recursive_mutex mutex_;
    ConfigChip chip_;
    Dsp dsp_;
    std::unique_ptr<Mpu401> mpu_;
    Bus::MappingId chipMapping_ = 0;
};

}  // namespace zel::hw
