// Inside ntoskrnl.exe: the I/O manager's shared state (names, IRP bookkeeping) between the
// object functions, the user-mode request path and the driver loader.
#pragma once
#include <ntddk.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "zel/ntos.h"

namespace zel::ntos {

struct Request;

// Host data kept in front of every IRP the host allocates.
struct IrpHeader {
    uint32_t magic;
    Request* request;  // null for IRPs a driver allocated
};
constexpr uint32_t kIrpMagic = 0x5A495250;

struct DeviceInfo {
    std::string name;  // "\Device\X" as created, or empty
    int opens = 0;
    bool deleted = false;
};

struct IoState {
    std::recursive_mutex mutex;
    std::map<std::string, PDEVICE_OBJECT> devices;  // upper-cased name
    std::map<std::string, std::string> links;       // upper-cased link -> target as given
    std::map<PDEVICE_OBJECT, DeviceInfo> info;
    std::vector<PDEVICE_OBJECT> shutdown;  // registration order
};
IoState& Io();

// "\??\X" and "\DosDevices\X" are one name; the key for the maps.
std::string NameKey(std::string_view name);

// Creates and frees driver objects (the loader).
PDRIVER_OBJECT CreateDriverObject(const std::string& serviceName);
void FreeDriverObject(PDRIVER_OBJECT driver);
// Frees a deleted device once nothing refers to it (Io().mutex held).
void ReleaseDevice(PDEVICE_OBJECT device);

// The resource claims a driver made (withdrawn when it unloads).
void WithdrawClaims(PDRIVER_OBJECT driver);

}  // namespace zel::ntos
