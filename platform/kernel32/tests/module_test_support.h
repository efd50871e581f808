// Shared set-up for tests that load the test modules: where they are built, linking them into
// the machine's system folder, and the log their DllMain writes.
#pragma once
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "zel/machine.h"

namespace zeltest {

inline std::filesystem::path ProgramFolder() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

// Test modules that lie outside the program's folder.
inline std::filesystem::path FixtureFolder() {
    return ProgramFolder().parent_path() / "fixtures";
}

inline std::filesystem::path SystemFolder() {
    return zel::machine().DriveC() / "WINDOWS/SYSTEM32";
}

// Links a test module into C:\WINDOWS\SYSTEM32 under the given file name.
inline void LinkIntoSystem(const std::string& fixture, const std::string& asName) {
    std::filesystem::create_directories(SystemFolder());
    std::filesystem::create_symlink(FixtureFolder() / fixture, SystemFolder() / asName);
}

inline std::filesystem::path DllMainLog() {
    return zel::machine().Root() / "dllmain.log";
}

inline void StartDllMainLog() {
    setenv("ZEL_TEST_DLLMAIN_LOG", DllMainLog().c_str(), 1);
}

inline std::vector<std::string> ReadDllMainLog() {
    std::vector<std::string> lines;
    std::ifstream in(DllMainLog());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace zeltest
