// What the card's MIDI connections share: the wire's byte time and the hook through which a
// device on the far side of a connection (the on-board synthesizer, a daughterboard, an
// external instrument) answers the bytes the card sends it.
#pragma once

#include <zel/hw/time_source.h>

#include <cstdint>
#include <functional>

namespace zel::hw {

// One byte on a MIDI wire: ten bits at 31,250 baud.
constexpr Ticks kMidiByteTicks = 320 * kTicksPerMicrosecond;

// Called for every byte sent to the device; reply queues a byte that the device sends back.
using MidiResponder = std::function<void(uint8_t byte, const std::function<void(uint8_t)>& reply)>;

}  // namespace zel::hw
