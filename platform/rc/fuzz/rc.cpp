// Fuzz target: the resource compiler on preprocessed script text. A compile error is the
// expected answer to bad input; any other exception, crash or sanitizer report is a finding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "rc_compiler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    try {
        zel::rc::Compiled compiled = zel::rc::CompilePreprocessed(text, "fuzz.rc", {});
        zel::rc::BuildImage(std::move(compiled.resources));
    } catch (const zel::rc::CompileError&) {
    }
    return 0;
}
