// Runs the C preprocessor over a script, so that it can include headers of #defined ids.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "rc_compiler.h"

// Runs the configured preprocessor as a child process, with its output going to a temporary file,
// then passes that text to CompilePreprocessed. CompileFile first checks that the script opens,
// and each failure becomes a CompileError. TempFile removes the output on every return or throw
// after its construction.
extern char** environ;

namespace zel::rc {

namespace {

// A temporary file removed when it goes out of scope.
class TempFile {
  public:
    TempFile() {
        const char* dir = getenv("TMPDIR");
        // mkstemp replaces the six X characters in place, so path_ ends up holding the real name.
        path_ = std::string(dir && *dir ? dir : "/tmp") + "/zelrc-XXXXXX";
        int fd = mkstemp(path_.data());
        if (fd < 0) throw CompileError("zelrc: error: cannot create a temporary file");
        close(fd);
    }
    ~TempFile() { unlink(path_.c_str()); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

}  // namespace

Compiled CompileFile(const std::string& path, const Options& options) {
    {
        std::ifstream probe(path);
        if (!probe) throw CompileError(path + ": error: cannot open file");
    }
    std::vector<std::string> args = {options.preprocessor, "-E", "-x", "c", "-DRC_INVOKED"};
    for (const auto& d : options.includeDirs) args.push_back("-I" + d);
    for (const auto& d : options.defines) args.push_back("-D" + d);
    args.push_back(path);
    std::vector<char*> argv;
    // These pointers refer into args, which must not change until the spawn is done.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    TempFile out;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 1 is the child's standard output. Its error stream stays inherited, so
    // diagnostics reach the user directly.
    posix_spawn_file_actions_addopen(&actions, 1, out.Path().c_str(), O_WRONLY | O_TRUNC, 0600);
    pid_t pid;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw CompileError(path + ": error: cannot run the preprocessor " + args[0]);
    int status = 0;
    // A signal can interrupt the wait, so it is retried.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw CompileError(path + ": error: the preprocessor failed");

    std::ifstream in(out.Path(), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    Compiled compiled = CompilePreprocessed(text, path, options.includeDirs);
    // Line markers may carry relative names, so these are made absolute.
    for (auto& dep : compiled.dependencies)
        dep = std::filesystem::absolute(dep).lexically_normal().string();
    return compiled;
}

}  // namespace zel::rc
