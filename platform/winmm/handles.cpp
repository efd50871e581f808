// The multimedia handle table.
#include "handles.h"

namespace zel::winmm {

namespace {
// Maps handle values to shared objects through reusable slots under one mutex. Insert packs the
// slot's index plus one into the low 16 bits and its generation above them. Find, which Lookup and
// Remove call with the mutex held, accepts a value only when slot, generation and kind all match.
constexpr uint32_t kSlotMask = 0xFFFF;
constexpr uint32_t kGenerationMask = 0x7FFF;
}  // namespace

Handles& Handles::Get() {
    static Handles* table = new Handles;  // never destroyed: callbacks may run at process exit
    return *table;
}

uintptr_t Handles::Insert(Kind kind, std::shared_ptr<Object> object) {
    std::lock_guard lock(mutex_);
    uint32_t index;
    if (!free_.empty()) {
        index = free_.back();
        free_.pop_back();
    } else {
        if (slots_.size() > kSlotMask - 1) return 0;
        index = static_cast<uint32_t>(slots_.size());
        slots_.emplace_back();
    }
    Slot& slot = slots_[index];
    // A reused slot gets a new generation, so old values stop matching: the first use of slot 0
    // gives 0x00010001 and the next 0x00020001.
    slot.generation = (slot.generation % kGenerationMask) + 1;  // 1 .. 0x7FFF, never 0
    slot.object = std::move(object);
    slot.kind = kind;
    return (static_cast<uintptr_t>(slot.generation) << 16) | (index + 1);
}

Handles::Slot* Handles::Find(Kind kind, uintptr_t value) {
    if (value > 0xFFFFFFFFu) return nullptr;
    uint32_t index = static_cast<uint32_t>(value & kSlotMask);
    uint32_t generation = static_cast<uint32_t>(value >> 16);
    if (index == 0 || index > slots_.size()) return nullptr;
    Slot& slot = slots_[index - 1];
    if (!slot.object || slot.generation != generation || slot.kind != kind) return nullptr;
    return &slot;
}

std::shared_ptr<Object> Handles::Lookup(Kind kind, uintptr_t value) {
    std::lock_guard lock(mutex_);
    Slot* slot = Find(kind, value);
    return slot ? slot->object : nullptr;
}

std::shared_ptr<Object> Handles::Remove(Kind kind, uintptr_t value) {
    std::lock_guard lock(mutex_);
    Slot* slot = Find(kind, value);
    if (!slot) return nullptr;
    // Moved out so that, if the caller drops the last reference, the destructor runs after the
    // mutex is released.
    auto object = std::move(slot->object);
    slot->object.reset();
    free_.push_back(static_cast<uint32_t>(slot - slots_.data()));
    return object;
}

}  // namespace zel::winmm
