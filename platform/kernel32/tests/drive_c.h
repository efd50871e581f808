// Test helpers that reach files on drive C: directly on the host, to set up and check what the
// Windows file functions see.
#pragma once
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "zel/machine.h"

namespace drive_c {

inline std::filesystem::path Host(const std::string& relative) {
    return zel::machine().DriveC() / relative;
}

inline void Put(const std::string& relative, const std::string& data) {
    std::filesystem::create_directories(Host(relative).parent_path());
    std::ofstream(Host(relative), std::ios::binary) << data;
}

inline std::string Slurp(const std::string& relative) {
    std::ifstream in(Host(relative), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace drive_c
