// zelrc: compiles a resource script into a C++ source that embeds the module's resources.
//   zelrc [--cc compiler] [-I dir]... [-D name[=value]]... [--symbol name]
//         [--image file] [--depfile file] -o output.inc script.rc
#include <cstdio>
#include <fstream>
#include <string>

#include "rc_compiler.h"

namespace {

// Reads the command line into compile options, then runs the chain from script to resources to
// image bytes to C++ source, and writes the requested files. The optional image and dependency
// file are written before the main output. The exit code is 2 for bad usage, 1 for a failed
// compile or write and 0 for success.
int Usage() {
    std::fprintf(stderr,
                 "usage: zelrc [--cc compiler] [-I dir] [-D name[=value]] [--symbol name]\n"
                 "             [--image file] [--depfile file] -o output script.rc\n");
    return 2;
}

std::string EscapeForMake(const std::string& path) {
    std::string out;
    for (char c : path) {
        if (c == ' ' || c == '#') out.push_back('\\');
        if (c == '$') out.push_back('$');
        out.push_back(c);
    }
    return out;
}

bool WriteFile(const std::string& path, const void* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    zel::rc::Options options;
    const char* cc = std::getenv("CC");
    // An empty CC counts as unset and leaves the default from Options. A later --cc overrides
    // either.
    if (cc && *cc) options.preprocessor = cc;
    std::string output, image, depfile, input, symbol = "zel_resource_image";
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next argument and advances i, so the loop does not see it again. Returns false
        // when the option is the last argument.
        auto value = [&](std::string& into) {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            return true;
        };
        if (a == "-o") {
            if (!value(output)) return Usage();
        } else if (a == "--cc") {
            if (!value(options.preprocessor)) return Usage();
        } else if (a == "--image") {
            if (!value(image)) return Usage();
        } else if (a == "--depfile") {
            if (!value(depfile)) return Usage();
        } else if (a == "--symbol") {
            if (!value(symbol)) return Usage();
        } else if (a.rfind("-I", 0) == 0) {
            // Accepts both "-Idir" and "-I dir": an empty remainder means the directory is the
            // next argument. -D works the same way.
            std::string dir = a.substr(2);
            if (dir.empty() && !value(dir)) return Usage();
            options.includeDirs.push_back(dir);
        } else if (a.rfind("-D", 0) == 0) {
            std::string def = a.substr(2);
            if (def.empty() && !value(def)) return Usage();
            options.defines.push_back(def);
        } else if (!a.empty() && a[0] == '-') {
            return Usage();
        } else if (input.empty()) {
            input = a;
        } else {
            return Usage();
        }
    }
    if (input.empty() || output.empty()) return Usage();

    try {
        zel::rc::Compiled compiled = zel::rc::CompileFile(input, options);
        // Only the resources are moved out; compiled.dependencies is still needed for the
        // dependency file below.
        std::vector<uint8_t> bytes = zel::rc::BuildImage(std::move(compiled.resources));
        std::string source = zel::rc::EmitImageSource(bytes, symbol);
        if (!image.empty() && !WriteFile(image, bytes.data(), bytes.size())) {
            std::fprintf(stderr, "%s: error: cannot write\n", image.c_str());
            return 1;
        }
        if (!depfile.empty()) {
            // Builds one rule, "output: \", with each dependency on its own continued line, so
            // make rebuilds when a file that was read changes.
            std::string deps = EscapeForMake(output) + ":";
            for (const auto& d : compiled.dependencies) deps += " \\\n  " + EscapeForMake(d);
            deps += "\n";
            if (!WriteFile(depfile, deps.data(), deps.size())) {
                std::fprintf(stderr, "%s: error: cannot write\n", depfile.c_str());
                return 1;
            }
        }
        if (!WriteFile(output, source.data(), source.size())) {
            std::fprintf(stderr, "%s: error: cannot write\n", output.c_str());
            return 1;
        }
    } catch (const zel::rc::CompileError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        // Removes output left by an earlier run, so that a build tool does not take it for the
        // result of this failed one.
        std::remove(output.c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: error: %s\n", input.c_str(), e.what());
        std::remove(output.c_str());
        return 1;
    }
    return 0;
}
