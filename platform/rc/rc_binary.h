// Little-endian writer for the binary resource formats.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "rc_compiler.h"

namespace zel::rc {

class ByteWriter {
  public:
    void Byte(uint8_t v) { data_.push_back(v); }
    void Word(uint32_t v) {
        Byte(static_cast<uint8_t>(v));
        Byte(static_cast<uint8_t>(v >> 8));
    }
    void Dword(uint32_t v) {
        Word(v & 0xFFFF);
        Word(v >> 16);
    }
    void Bytes(const void* p, size_t n) {
        auto b = static_cast<const uint8_t*>(p);
        data_.insert(data_.end(), b, b + n);
    }
    // A null-terminated UTF-16 string.
    void Sz(const std::u16string& s) {
        for (char16_t c : s) Word(c);
        Word(0);
    }
    // 0xFFFF and an ordinal, or a null-terminated string (the forms of template names).
    void OrdOrSz(const NameOrId& n) {
        if (n.IsName()) {
            Sz(n.name);
        } else {
            Word(0xFFFF);
            Word(n.id);
        }
    }
    void Align4() {
        while (data_.size() % 4) Byte(0);
    }
    void PatchWord(size_t at, uint32_t v) {
        data_[at] = static_cast<uint8_t>(v);
        data_[at + 1] = static_cast<uint8_t>(v >> 8);
    }
    size_t Size() const { return data_.size(); }
    std::vector<uint8_t>& Data() { return data_; }

  private:
    std::vector<uint8_t> data_;
};

}  // namespace zel::rc
