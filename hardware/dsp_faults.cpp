// Faults of the DSP that a test switches on while the card runs.
#include <zel/hw/dsp.h>

namespace zel::hw {

void Dsp::SetCommandRegisterBusy(bool busy) {
    std::lock_guard lock(mutex_);
    commandHeldBusy_ = busy;
}

}  // namespace zel::hw
