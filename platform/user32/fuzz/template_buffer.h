// In-memory templates carry no length: dialog and menu templates are read until their own
// counts and end flags say stop. A fuzz input is therefore laid at the start of a large buffer
// whose rest is filled with DWORDs 0x00000080. Read in any phase, that fill ends every menu
// level (MF_END with an empty text, or a MENUEX item whose resinfo is the end flag), ends every
// string, and gives short creation data, so no reading leaves the buffer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace zelfuzz {

class TemplateBuffer {
  public:
    explicit TemplateBuffer(size_t size) : bytes_(size) { Fill(0, size); }

    // The input at the start of the buffer (nullptr when it does not fit), until the next call.
    const void* Place(const uint8_t* data, size_t size) {
        if (size + 64 > bytes_.size()) return nullptr;
        Fill(0, used_);
        memcpy(bytes_.data(), data, size);
        used_ = size;
        return bytes_.data();
    }

  private:
    void Fill(size_t from, size_t to) {
        for (size_t i = from & ~size_t{3}; i < to; i += 4) {
            static const uint8_t kFill[4] = {0x80, 0, 0, 0};
            memcpy(bytes_.data() + i, kFill, 4);
        }
    }

    std::vector<uint8_t> bytes_;
    size_t used_ = 0;
};

}  // namespace zelfuzz
