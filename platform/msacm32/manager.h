// The compression manager's objects: driver identifiers (one per installed or added driver),
// open drivers and conversion streams, each behind a handle whose value fits in 32 bits.
#pragma once
#include <msacmdrv.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zel::msacm {

enum class Kind { DriverId, Driver, Stream };

struct Object {
    virtual ~Object() = default;
    Kind kind;
    uintptr_t handle = 0;
};

// An installed driver: a Drivers32 "msacm.*" alias opened through OpenDriver, or a function
// that a program added with acmDriverAdd.
struct DriverId : Object {
    std::u16string alias;          // empty for a function driver
    HDRVR hdrvr = nullptr;         // installable drivers
    ACMDRIVERPROC proc = nullptr;  // function drivers
    DWORD_PTR procId = 0;          // what the function driver's DRV_OPEN answered
    ACMDRIVERDETAILSW details{};
    bool enabled = true;
    bool local = false;
    int opens = 0;  // open drivers and streams on it
    LRESULT Send(UINT msg, LPARAM p1, LPARAM p2);
};

struct Driver : Object {
    std::shared_ptr<DriverId> id;
};

struct Stream : Object {
    std::shared_ptr<DriverId> id;
    std::vector<BYTE> src, dst;  // owned copies of the formats
    ACMDRVSTREAMINSTANCE instance{};
    std::mutex convert;  // one conversion at a time
    // Prepared headers and the driver view of each.
    std::vector<std::pair<ACMSTREAMHEADER*, std::unique_ptr<ACMDRVSTREAMHEADER>>> prepared;
};

std::recursive_mutex& Lock();
// The enabled and disabled drivers in priority order, after taking in any change of the
// Drivers32 key.
std::vector<std::shared_ptr<DriverId>> Drivers();
uintptr_t Insert(std::shared_ptr<Object> object);
void Remove(uintptr_t handle);
std::shared_ptr<Object> Lookup(const void* handle);
template <class T>
std::shared_ptr<T> LookupAs(const void* handle, Kind kind) {
    auto o = Lookup(handle);
    return o && o->kind == kind ? std::static_pointer_cast<T>(o) : nullptr;
}
// The driver identifier that `hao` (a driver identifier, an open driver or a stream) names.
std::shared_ptr<DriverId> IdOf(const void* hao);
MMRESULT AddFunctionDriver(HACMDRIVERID* out, HINSTANCE module, ACMDRIVERPROC proc, DWORD priority);
MMRESULT AddNamedDriver(HACMDRIVERID* out, const std::u16string& alias, DWORD priority);
MMRESULT RemoveDriver(const std::shared_ptr<DriverId>& id);
void Reorder(const std::shared_ptr<DriverId>& id, DWORD priority);
DWORD PriorityOf(const std::shared_ptr<DriverId>& id);

// The size of a format record: 16 bytes for PCM, else 18 + cbSize.
inline DWORD FormatSize(const WAVEFORMATEX* w) {
    return w->wFormatTag == WAVE_FORMAT_PCM ? 16 : 18 + DWORD{w->cbSize};
}
// Whether a format is shaped well enough to hand to a driver.
bool Plausible(const WAVEFORMATEX* w);

}  // namespace zel::msacm
