// A card: wiring of the configuration chip's activations to the DSP and the MPU-401.
#include <zel/hw/card.h>

namespace zel::hw {

// Assembles a card whose DSP and optional MPU-401 decode whatever resources the configuration chip
// reports. Power-on values go into the chip's registers, and later activation writes by the host
// come back through Activate. The parts share the card's recursive mutex, so Activate can hold it
// while they lock it again.
Card::Card(Bus& bus, const CardConfig& config, std::string name)
    : bus_(bus),
      config_(config),
      name_(std::move(name)),
      chip_(mutex_, config.faults.configReadbackFails),
      dsp_(bus, mutex_, config, name_ + " DSP") {
    // Otherwise mpu_ stays null, which the other methods test for.
    if (config.model == CardModel::Zelvanor && !config.faults.mpuAbsent)
    {
        mpu_ = std::make_unique<Mpu401>(bus, mutex_, name_ + " MPU-401");
        mpu_->synth().Configure(config.synth);
        mpu_->synth().SetFaults(config.synthFaults);
    }
    chip_.SetBase(config.configPort);
    chip_.Preset(0, {config.activeAtPowerOn, config.port, 0, config.irq, config.memory});
    if (config.model == CardModel::Zelvanor)
        chip_.Preset(1, {config.activeAtPowerOn, config.mpuPort, 0, config.mpuIrq, 0});
    chip_.SetActivationHandler(
        [this](unsigned device, const LogicalDeviceResources& r) { Activate(device, r); });
    // Preset fills registers without calling the handler, so the power-on state is applied here.
    for (unsigned d = 0; d < 2; ++d) Activate(d, chip_.Resources(d));
    // Mapped last, so the host reaches the chip once everything behind it is wired.
    chipMapping_ = bus.MapPorts(config.configPort, ConfigChip::kPortCount, &chip_,
                                name_ + " configuration port");
}

Card::~Card() {
    // Goes first, so that no new configuration write can restart decoding during teardown.
    bus_.Unmap(chipMapping_);
    dsp_.StopDecoding();
    if (mpu_) mpu_->StopDecoding();
}

void Card::SetTimeSource(TimeSource* time) {
    dsp_.SetTimeSource(time);
    if (mpu_) mpu_->SetTimeSource(time);
}

// Logical devices 2 and 3 keep their registers but have no function fitted behind them.
void Card::Activate(unsigned device, const LogicalDeviceResources& r) {
    std::lock_guard lock(mutex_);
    if (device == 0) {
        if (r.active)
            dsp_.Decode(r.io0, r.memory, r.irq);
        else
            dsp_.StopDecoding();
    } else if (device == 1 && mpu_) {
        if (r.active)
            mpu_->Decode(r.io0, r.irq);
        else
            mpu_->StopDecoding();
    }
}

}  // namespace zel::hw
