// Each test process gets a fresh machine root in a temporary folder, the virtual clock and no
// X11 presenter, before anything creates the machine; a modal window no test answers fails
// the test. ZEL_KEEP_ROOT=1 keeps the folder for a
// look inside. The environment is set before anything creates the machine, also when a
// library's start-up code does so before main.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace {
// The root made here, removed at the end unless kept. Plain storage: it may be set by static
// initialisers of the program that run before any constructor of this file.
char g_root[4096];
}

// Sets up the test machine's environment once. Called from main, and by the machine itself
// when a library that the test program links reaches the machine from its start-up code,
// before main has run.
extern "C" __attribute__((visibility("default"))) void ZelTestingEnvironment() {
    static bool done = false;
    if (done) return;
    done = true;
    if (!getenv("ZEL_ROOT")) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zeltest-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) abort();
        snprintf(g_root, sizeof g_root, "%s", tmpl.c_str());
        setenv("ZEL_ROOT", g_root, 1);
    }
    if (!getenv("ZEL_CLOCK")) setenv("ZEL_CLOCK", "virtual", 1);
    // Windows stay off the developer's screen unless a test asks for the presenter itself.
    if (!getenv("ZEL_PRESENTER")) setenv("ZEL_PRESENTER", "off", 1);
}

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    ZelTestingEnvironment();
    // In programs with the window system, a modal window that no test answers fails the test.
    using FailHook = void (*)(void (*)(const char*));
    if (auto hook =
            reinterpret_cast<FailHook>(dlsym(RTLD_DEFAULT, "ZelTestingFailOnUnexpectedModals")))
        hook([](const char* what) { ADD_FAILURE() << what; });
    int result = RUN_ALL_TESTS();
    const char* keep = getenv("ZEL_KEEP_ROOT");
    if (*g_root && !(keep && *keep == '1')) {
        std::error_code ec;
        std::filesystem::remove_all(g_root, ec);
    }
    return result;
}
