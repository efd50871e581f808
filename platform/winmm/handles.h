// The multimedia handle table: every HDRVR, HWAVEOUT, HWAVEIN, HMIDIOUT, HMIDIIN, HMIXER and
// HMMIO is an entry here. A value carries its slot and a generation count, fits in 32 bits and
// is at least 0x10000 (so it never looks like a device id); a closed or stale value, or a value
// of another kind, finds nothing.
#pragma once
#include <mmsystem.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace zel::winmm {

enum class Kind { Driver, WaveOut, WaveIn, MidiOut, MidiIn, Mixer, Mmio };

struct Object {
    virtual ~Object() = default;
};

class Handles {
  public:
    static Handles& Get();
    // A new handle value for the object.
    uintptr_t Insert(Kind kind, std::shared_ptr<Object> object);
    // The object of a live handle of that kind, or null.
    std::shared_ptr<Object> Lookup(Kind kind, uintptr_t value);
    template <class T>
    std::shared_ptr<T> LookupAs(Kind kind, const void* value) {
        return std::static_pointer_cast<T>(Lookup(kind, reinterpret_cast<uintptr_t>(value)));
    }
    // Ends the handle; the object goes back to the caller (null when the handle was not live).
    std::shared_ptr<Object> Remove(Kind kind, uintptr_t value);

  private:
    struct Slot {
        std::shared_ptr<Object> object;
        Kind kind = Kind::Driver;
        uint32_t generation = 0;
    };
    Slot* Find(Kind kind, uintptr_t value);
    std::mutex mutex_;
    std::vector<Slot> slots_;
    std::vector<uint32_t> free_;
};

}  // namespace zel::winmm
