// Linked into every fuzz target: before the fuzzer runs the first input, the process gets a
// fresh machine root in a temporary folder (removed at exit), the virtual clock and no X11
// presenter, as every test process does.
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace {

std::string& Root() {
    static std::string root;
    return root;
}

void RemoveRoot() {
    std::error_code ec;
    if (!Root().empty()) std::filesystem::remove_all(Root(), ec);
}

__attribute__((constructor)) void PrepareMachine() {
    if (!getenv("ZEL_ROOT")) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zelfuzz-XXXXXX").string();
        if (mkdtemp(tmpl.data())) {
            Root() = tmpl;
            setenv("ZEL_ROOT", tmpl.c_str(), 1);
            atexit(RemoveRoot);
        }
    }
    if (!getenv("ZEL_CLOCK")) setenv("ZEL_CLOCK", "virtual", 1);
    if (!getenv("ZEL_PRESENTER")) setenv("ZEL_PRESENTER", "off", 1);
}

}  // namespace
