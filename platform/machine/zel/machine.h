// The machine: one object per process that owns the root folder (drive C: and the persistent
// registry live below it), the clock, and the components that later modules attach to it
// (registry, kernel host, cards). Every platform module reaches it through zel::machine().
#pragma once
#include <winnt.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <vector>

namespace zel {

class Clock;

class ZEL_API Machine {
public:
    // The folder that holds the machine: from ZEL_ROOT, else a per-user default.
    const std::filesystem::path& Root() const { return root_; }
    // The host folder that is drive C:.
    std::filesystem::path DriveC() const { return root_ / "c"; }
    Clock& clock() { return *clock_; }

    // The process's current directory, as a normalised Windows path ("C:\\FOLDER").
    std::string WorkingDirectory();
    void SetWorkingDirectory(const std::string& normalisedWindowsPath);

    // A component of the machine, created on first use and destroyed, in the reverse order
    // of creation, when the machine stops.
    template <class T>
    T& Component() {
        std::lock_guard<std::mutex> lock(componentsMutex_);
        for (auto& c : components_)
            if (c.type == std::type_index(typeid(T))) return *static_cast<T*>(c.object.get());
        auto* object = new T();
        components_.push_back({std::type_index(typeid(T)),
                               std::shared_ptr<void>(object, [](void* p) { delete static_cast<T*>(p); })});
        return *object;
    }

    // Stops the machine: destroys its components. Called at process exit.
    void Shutdown();

    Machine();
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

private:
    struct Entry {
        std::type_index type;
        std::shared_ptr<void> object;
    };
    std::filesystem::path root_;
    std::unique_ptr<Clock> clock_;
    std::mutex cwdMutex_;
    std::string cwd_;
    std::mutex componentsMutex_;
    std::vector<Entry> components_;
};

// The process's machine, created on first use.
ZEL_API Machine& machine();

// Adds a function that runs once when the process's machine starts (at once if it already
// has). It receives the machine being started and must not call machine() itself.
ZEL_API void AddMachineStartHook(void (*hook)(Machine&));

}  // namespace zel
