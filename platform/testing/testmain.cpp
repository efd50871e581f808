// Each test process gets a fresh machine root in a temporary folder, the virtual clock and no
// X11 presenter, before anything creates the machine; a modal window no test answers fails
// the test. ZEL_KEEP_ROOT=1 keeps the folder for a
// look inside.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    std::string root;
    if (!getenv("ZEL_ROOT")) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zeltest-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) return 2;
        root = tmpl;
        setenv("ZEL_ROOT", root.c_str(), 1);
    }
    if (!getenv("ZEL_CLOCK")) setenv("ZEL_CLOCK", "virtual", 1);
    // Windows stay off the developer's screen unless a test asks for the presenter itself.
    if (!getenv("ZEL_PRESENTER")) setenv("ZEL_PRESENTER", "off", 1);
    // In programs with the window system, a modal window that no test answers fails the test.
    using FailHook = void (*)(void (*)(const char*));
    if (auto hook =
            reinterpret_cast<FailHook>(dlsym(RTLD_DEFAULT, "ZelTestingFailOnUnexpectedModals")))
        hook([](const char* what) { ADD_FAILURE() << what; });
    int result = RUN_ALL_TESTS();
    const char* keep = getenv("ZEL_KEEP_ROOT");
    if (!root.empty() && !(keep && *keep == '1')) {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    return result;
}
