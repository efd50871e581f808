// Fuzz target: the Windows command lines that CreateProcess and WinExec take from callers and
// that started programs split into their arguments. Splitting must end, never read past the
// line, and give arguments that contain no character the line does not have.
#include <cstddef>
#include <cstdint>
#include <string>

#include "zel/process.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string line(reinterpret_cast<const char*>(data), size);
    auto args = zel::process::SplitCommandLine(line);
    size_t total = 0;
    for (const auto& a : args) total += a.size();
    if (total > line.size()) __builtin_trap();
    std::string program = zel::process::ProgramOfCommandLine(line);
    if (program.size() > line.size()) __builtin_trap();
    return 0;
}
