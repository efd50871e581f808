// zelrc: compiles a Windows resource script into the module resource image.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace zel::rc {

// Anything the compiler cannot compile; the message starts with "file:line: error:".
struct CompileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A resource type or name: a number, or an upper-cased string.
struct NameOrId {
    uint32_t id = 0;
    std::u16string name;
    bool IsName() const { return !name.empty(); }
    bool operator==(const NameOrId&) const = default;
};

struct Resource {
    NameOrId type;
    NameOrId name;
    uint16_t language = 0;
    std::vector<uint8_t> data;
};

struct Options {
    std::string preprocessor = "cc";  // the C compiler, run as "<cc> -E -x c"
    std::vector<std::string> includeDirs;
    std::vector<std::string> defines;  // NAME or NAME=VALUE
};

struct Compiled {
    std::vector<Resource> resources;
    std::vector<std::string> dependencies;  // every file read: the script, its includes, data
};

// Preprocesses and compiles a script. Throws CompileError.
Compiled CompileFile(const std::string& path, const Options& options);

// Compiles already preprocessed text (with "# line "file"" markers). Files that resources
// reference are looked up next to the file that names them, then in `includeDirs`.
Compiled CompilePreprocessed(const std::string& text, const std::string& mainFile,
                             const std::vector<std::string>& includeDirs);

// Lays the resources out as one image (see zel/resource_image.h).
std::vector<uint8_t> BuildImage(std::vector<Resource> resources);

// A C++ source that places `image` in the module's ".zelrsrc" section as `symbol`.
std::string EmitImageSource(const std::vector<uint8_t>& image, const std::string& symbol);

}  // namespace zel::rc
