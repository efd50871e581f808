// Debug output: what OutputDebugString and other debug sources (the kernel host's DbgPrint)
// write. It is kept as lines for tests to read and, when ZEL_DEBUG_OUTPUT=1 is set in the host
// environment, also written to standard error as it arrives.
#pragma once
#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace zel::debug {

// Appends UTF-8 text. Text without a final line break is continued by the next call, as a
// debugger shows it. Thread-safe.
ZEL_API void Output(std::string_view utf8);

// The lines written so far, without their line breaks, oldest first; an unfinished last line
// is included. Only the most recent lines are kept.
ZEL_API std::vector<std::string> CapturedLines();

// Forgets every captured line.
ZEL_API void Clear();

}  // namespace zel::debug
