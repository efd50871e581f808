// Linked into every fuzz target: before the fuzzer runs the first input, the process gets a
// fresh machine root in a temporary folder (removed at exit), the virtual clock and no X11
// presenter, as every test process does.
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace {

// Plain storage: it may be set before any constructor of this file has run.
char g_root[4096];

void RemoveRoot() {
    std::error_code ec;
    if (*g_root) std::filesystem::remove_all(g_root, ec);
}

}  // namespace

// Also called by the machine when a library linked into the target reaches it from its
// start-up code, before this file's constructor has run.
extern "C" __attribute__((visibility("default"))) void ZelMachineEnvironment() {
    static bool done = false;
    if (done) return;
    done = true;
    if (!getenv("ZEL_ROOT")) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zelfuzz-XXXXXX").string();
        if (mkdtemp(tmpl.data())) {
            snprintf(g_root, sizeof g_root, "%s", tmpl.c_str());
            setenv("ZEL_ROOT", tmpl.c_str(), 1);
            atexit(RemoveRoot);
        }
    }
    if (!getenv("ZEL_CLOCK")) setenv("ZEL_CLOCK", "virtual", 1);
    if (!getenv("ZEL_PRESENTER")) setenv("ZEL_PRESENTER", "off", 1);
}

namespace {
__attribute__((constructor)) void PrepareMachine() { ZelMachineEnvironment(); }
}  // namespace
