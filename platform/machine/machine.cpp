#include "zel/machine.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "zel/clock.h"
#include "zel/paths.h"
#include "zel/session.h"

namespace zel {
namespace {

std::filesystem::path DefaultRoot() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::filesystem::path(xdg) / "zelvanor";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local/share/zelvanor";
    return std::filesystem::path("/tmp") / ("zelvanor-" + std::to_string(getuid()));
}

}  // namespace

Machine::Machine() {
    // A test program prepares its machine (fresh root, virtual clock) in main; a library it
    // links may reach the machine from its start-up code first, so let the program prepare now.
    using Prepare = void (*)();
    if (auto prepare = reinterpret_cast<Prepare>(dlsym(RTLD_DEFAULT, "ZelTestingEnvironment")))
        prepare();
    const char* env = std::getenv("ZEL_ROOT");
    root_ = (env && *env) ? std::filesystem::path(env) : DefaultRoot();
    std::error_code ec;
    root_ = std::filesystem::absolute(root_, ec);
    for (const char* dir : {"c/WINDOWS/SYSTEM32/drivers", "c/TEMP"})
        std::filesystem::create_directories(root_ / dir, ec);
    const char* clockMode = std::getenv("ZEL_CLOCK");
    clock_ = std::make_unique<Clock>(clockMode && std::string(clockMode) == "virtual");
    session::detail::Join(root_.c_str(), clock_->IsVirtual());
    if (auto* shared = session::detail::SharedNow()) clock_->now_ = shared;
}

Machine::~Machine() { Shutdown(); }

void Machine::Shutdown() {
    std::vector<Entry> components;
    {
        std::lock_guard<std::mutex> lock(componentsMutex_);
        components.swap(components_);
    }
    while (!components.empty()) components.pop_back();
}

std::string Machine::WorkingDirectory() {
    std::lock_guard<std::mutex> lock(cwdMutex_);
    if (cwd_.empty()) {
        std::error_code ec;
        auto host = std::filesystem::current_path(ec);
        cwd_ = ec ? "C:\\" : paths::ToWindows(host);
    }
    return cwd_;
}

void Machine::SetWorkingDirectory(const std::string& path) {
    std::lock_guard<std::mutex> lock(cwdMutex_);
    cwd_ = path;
}

namespace {

struct StartHooks {
    std::mutex mutex;
    std::vector<void (*)(Machine&)> hooks;
    Machine* started = nullptr;
};

StartHooks& startHooks() {
    static StartHooks* hooks = new StartHooks();
    return *hooks;
}

}  // namespace

Machine& machine() {
    // Never destroyed by static destruction: threads and modules may still use it while the
    // process exits. Components are stopped explicitly by Shutdown().
    static Machine* instance = [] {
        auto* m = new Machine();
        StartHooks& s = startHooks();
        std::lock_guard<std::mutex> lock(s.mutex);
        s.started = m;
        for (auto hook : s.hooks) hook(*m);
        return m;
    }();
    return *instance;
}

void AddMachineStartHook(void (*hook)(Machine&)) {
    StartHooks& s = startHooks();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.hooks.push_back(hook);
    if (s.started) hook(*s.started);
}

}  // namespace zel
