// The Windows constants that resource scripts use without including a header.
#pragma once
#include <cstdint>
#include <string>

namespace zel::rc {

bool LookupSymbol(const std::string& name, uint32_t& value);

}  // namespace zel::rc
