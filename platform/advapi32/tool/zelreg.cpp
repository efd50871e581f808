// zelreg: loads REGEDIT4 files into the machine's registry and writes keys out as them.
//   zelreg import FILE.reg
//   zelreg export KEY [FILE.reg]      (standard output without FILE)
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "zel/regedit.h"

namespace {

int Usage() {
    std::cerr << "usage: zelreg import FILE.reg\n"
                 "       zelreg export KEY [FILE.reg]\n";
    return 2;
}

int Import(const char* file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::cerr << "zelreg: cannot read " << file << "\n";
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string diagnostic;
    LONG error = zel::reg::ImportRegedit4(text.str(), &diagnostic);
    if (error != ERROR_SUCCESS) {
        std::cerr << "zelreg: " << file << ": "
                  << (diagnostic.empty() ? "error " + std::to_string(error) : diagnostic) << "\n";
        return 1;
    }
    return 0;
}

int Export(const char* key, const char* file) {
    std::string text;
    LONG error = zel::reg::ExportRegedit4(key, &text);
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_BAD_PATHNAME) {
        std::cerr << "zelreg: no key " << key << "\n";
        return 1;
    }
    if (error != ERROR_SUCCESS) {
        std::cerr << "zelreg: cannot export " << key << ": error " << error << "\n";
        return 1;
    }
    if (!file) {
        std::cout << text;
        return std::cout.flush() ? 0 : 1;
    }
    std::ofstream out(file, std::ios::binary);
    if (!(out << text) || !out.flush()) {
        std::cerr << "zelreg: cannot write " << file << "\n";
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    std::string command = argv[1];
    if (command == "import" && argc == 3) return Import(argv[2]);
    if (command == "export" && (argc == 3 || argc == 4))
        return Export(argv[2], argc == 4 ? argv[3] : nullptr);
    return Usage();
}
