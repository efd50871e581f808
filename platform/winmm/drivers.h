// Installable drivers and the devices they provide. The drivers named in the Drivers32 key
// (wave, wave1 ... wave9, midi ..., mixer ..., aux ...) are opened at the first device call;
// each class's devices are numbered across its drivers in that order.
#pragma once
#include <mmddk.h>

#include <memory>
#include <vector>

#include "handles.h"

namespace zel::winmm {

enum class DevClass { WaveOut, WaveIn, MidiOut, MidiIn, Mixer, Aux };
constexpr int kDevClasses = 6;

// One device: the driver's message entry and the driver's own number for it.
struct Device {
    DRIVERMSGPROC proc = nullptr;
    UINT local = 0;
    HMODULE module = nullptr;  // the driver module, to find a device's mixer
};

// The devices of a class.
const std::vector<Device>& Devices(DevClass cls);
// Device `id` of the class, or null.
const Device* FindDevice(DevClass cls, UINT id);

// An open device: what the application's handle names.
struct OpenDevice : Object {
    DevClass cls = DevClass::WaveOut;
    UINT id = 0;
    Device device;
    DWORD_PTR instance = 0;  // the driver's instance value, set by its open message
    WAVEFORMATEX* format = nullptr;
    std::vector<unsigned char> formatBytes;  // the format the driver was opened with
};

// Sends a message to an open device's driver with its instance.
inline DWORD Send(const OpenDevice& d, UINT msg, DWORD_PTR p1, DWORD_PTR p2) {
    return d.device.proc(d.device.local, msg, d.instance, p1, p2);
}

// Sends an open message: the driver writes its instance value through the user argument.
inline DWORD SendOpen(OpenDevice& d, UINT msg, DWORD_PTR p1, DWORD_PTR p2) {
    return d.device.proc(d.device.local, msg, reinterpret_cast<DWORD_PTR>(&d.instance), p1, p2);
}

}  // namespace zel::winmm
