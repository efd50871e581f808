// Card keys under the driver's Parameters key, the values of one card's record, and the
// kernel driver's service: the registry and service side of the configuration library.
#include <stdio.h>

#include "zelcfg.h"

namespace {

const WCHAR kCardKeyFormat[] = u"Device%d";
// The library writes the patch bay value under this spelling; the driver compares names
// without regard to case.
const WCHAR kPatchbay[] = u"Patchbay";

// wsprintfW is not told the size of the buffer, so the buffer must hold the longest name: six
// letters, up to 11 characters for a signed number and the terminator, 18 in all. Both callers
// pass 32.
void CardKeyName(DWORD number, WCHAR* name, size_t size) {
    wsprintfW(name, kCardKeyFormat, static_cast<int>(number));
    name[size - 1] = 0;
}

// The service handle of the node's service, or none.
SC_HANDLE OpenNodeService(PREG_ACCESS node) {
    // StopDriverService and DeleteDriverService read the last error to tell a missing service from
    // other failures. Setting it here keeps an old ERROR_SERVICE_DOES_NOT_EXIST from being taken
    // for the answer when there is no manager handle.
    if (!node->ServiceManagerHandle) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return DrvOpenService(node);
}

}  // namespace

// Every direct subkey counts as a card, whatever its name. The count is cleared first, so a caller
// that ignores the result sees no cards after a failure.
LONG CountCardKeys(PREG_ACCESS node, DWORD* count) {
    *count = 0;
    HKEY parameters = DrvOpenRegKey(node->DriverName, u"");
    if (!parameters) return ERROR_FILE_NOT_FOUND;
    DWORD subkeys = 0;
    LONG rc = RegQueryInfoKeyW(parameters, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(parameters);
    if (rc == ERROR_SUCCESS) *count = subkeys;
    return rc;
}

// A new card key never takes the name of one that exists: the first free number from the
// count of keys upwards, so that a gap left by a removal cannot make a new card overwrite
// (and, when cancelled, delete) a configured one.
HKEY CreateCardKey(LPCWSTR service, DWORD* number) {
    // CountCardKeys uses only the driver name of the node, so a node without a service manager
    // handle is enough here.
    REG_ACCESS node{};
    node.DriverName = service;
    DWORD count = 0;
    CountCardKeys(&node, &count);
    HKEY parameters = DrvOpenRegKey(service, u"");
    if (!parameters) return nullptr;
    WCHAR name[32];
    DWORD n = count;
    // With Device1 and Device2 present the count is 2. Device2 is taken, so the new key becomes
    // Device3 and the gap at Device0 stays.
    for (;; ++n) {
        CardKeyName(n, name, 32);
        HKEY existing = nullptr;
        if (RegOpenKeyExW(parameters, name, 0, KEY_READ, &existing) != ERROR_SUCCESS) break;
        RegCloseKey(existing);
    }
    RegCloseKey(parameters);
    *number = n;
    // The key is made by this call, and the caller closes the handle. The number is already stored
    // by then, so the caller can delete the same key by number later.
    return DrvOpenRegKey(service, name);
}

// Deletes one card key by name; a key that still has subkeys (the running driver's volatile
// device list) stays.
static BOOL DeleteNamedCardKey(LPCWSTR service, LPCWSTR name) {
    HKEY parameters = DrvOpenRegKey(service, u"");
    if (!parameters) return FALSE;
    BOOL deleted = FALSE;
    HKEY card = nullptr;
    if (RegOpenKeyExW(parameters, name, 0, KEY_READ, &card) == ERROR_SUCCESS) {
        DWORD subkeys = 0;
        LONG rc = RegQueryInfoKeyW(card, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr, nullptr);
        // The card's own handle is closed before the delete, because a deleted registry key
        // lingers until its last handle is closed.
        RegCloseKey(card);
        if (rc == ERROR_SUCCESS && subkeys == 0)
            deleted = RegDeleteKeyW(parameters, name) == ERROR_SUCCESS;
    }
    RegCloseKey(parameters);
    return deleted;
}

// The number is the one CreateCardKey returned, not a position. With Device0 and Device2 present,
// number 1 finds nothing and gives FALSE, while number 2 deletes the second key.
BOOL DeleteCardKey(LPCWSTR service, DWORD number) {
    WCHAR name[32];
    CardKeyName(number, name, 32);
    return DeleteNamedCardKey(service, name);
}

// Turns an enumeration position into a name and deletes by that name. The positions of the
// remaining keys can shift afterwards, so a caller must count again before it uses another one.
BOOL DeleteCardKeyAt(LPCWSTR service, DWORD position) {
    HKEY parameters = DrvOpenRegKey(service, u"");
    if (!parameters) return FALSE;
    WCHAR name[MAX_PATH];
    // The length goes in as the buffer's size in characters, terminator included. Registry key
    // names have at most 255 characters, so MAX_PATH holds any of them.
    DWORD length = MAX_PATH;
    LONG rc =
        RegEnumKeyExW(parameters, position, name, &length, nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(parameters);
    return rc == ERROR_SUCCESS && DeleteNamedCardKey(service, name);
}

// The caller closes the returned handle. A position past the last key gives null, which the read
// functions report as ERROR_FILE_NOT_FOUND.
HKEY OpenCardKey(LPCWSTR service, DWORD position) {
    HKEY parameters = DrvOpenRegKey(service, u"");
    if (!parameters) return nullptr;
    WCHAR name[MAX_PATH];
    DWORD length = MAX_PATH;
    HKEY card = nullptr;
    if (RegEnumKeyExW(parameters, position, name, &length, nullptr, nullptr, nullptr, nullptr) ==
            ERROR_SUCCESS &&
        RegOpenKeyExW(parameters, name, 0, KEY_ALL_ACCESS, &card) != ERROR_SUCCESS)
        card = nullptr;
    RegCloseKey(parameters);
    return card;
}

// Card 0 is written through "Device0" by name (made when missing); the others by position.
static HKEY OpenCardKeyForWrite(LPCWSTR service, DWORD position) {
    // Opening by name lets the first write for card 0 succeed before any card key exists. For the
    // other positions a missing key is an error and nothing is made.
    if (position == 0) return DrvOpenRegKey(service, u"Device0");
    return OpenCardKey(service, position);
}

// The destination changes only when a REG_DWORD of the right size was read. ReadCardRecord relies
// on this: a missing or mistyped value leaves the field as it was.
LONG ReadCardValue(PREG_ACCESS node, DWORD position, LPCWSTR name, DWORD* value) {
    HKEY card = OpenCardKey(node->DriverName, position);
    if (!card) return ERROR_FILE_NOT_FOUND;
    DWORD type = 0, data = 0, size = sizeof data;
    LONG rc = RegQueryValueExW(card, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size);
    RegCloseKey(card);
    if (rc == ERROR_SUCCESS && (type != REG_DWORD || size != sizeof data))
        return ERROR_FILE_NOT_FOUND;
    if (rc == ERROR_MORE_DATA) return ERROR_FILE_NOT_FOUND;  // another type, larger than a DWORD
    if (rc == ERROR_SUCCESS) *value = data;
    return rc;
}

// A value larger than the destination is not read at all.
LONG ReadCardBinary(PREG_ACCESS node, DWORD position, LPCWSTR name, BYTE* data, DWORD size) {
    HKEY card = OpenCardKey(node->DriverName, position);
    if (!card) return ERROR_FILE_NOT_FOUND;
    DWORD type = 0, length = 0;
    // The first query asks only for type and length, so a value of another type or one that is too
    // long is turned down before any data is fetched.
    LONG rc = RegQueryValueExW(card, name, nullptr, &type, nullptr, &length);
    if (rc == ERROR_SUCCESS && type != REG_BINARY) rc = ERROR_FILE_NOT_FOUND;
    if (rc == ERROR_SUCCESS && length > size) rc = ERROR_MORE_DATA;
    if (rc == ERROR_SUCCESS) {
        BYTE buffer[256] = {};
        // The second query is limited again, since the value may have grown since the first. It
        // then fails with ERROR_MORE_DATA and the destination stays untouched. Values above 256
        // bytes fail the same way, even for a larger destination.
        length = sizeof buffer < size ? sizeof buffer : size;
        rc = RegQueryValueExW(card, name, nullptr, &type, buffer, &length);
        if (rc == ERROR_SUCCESS) memcpy(data, buffer, length);
    }
    RegCloseKey(card);
    return rc;
}

LONG WriteCardValue(PREG_ACCESS node, DWORD position, LPCWSTR name, DWORD value) {
    HKEY card = OpenCardKeyForWrite(node->DriverName, position);
    if (!card) return ERROR_FILE_NOT_FOUND;
    LONG rc = RegSetValueExW(card, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                             sizeof value);
    RegCloseKey(card);
    return rc;
}

LONG WriteCardBinary(PREG_ACCESS node, DWORD position, LPCWSTR name, const BYTE* data, DWORD size) {
    HKEY card = OpenCardKeyForWrite(node->DriverName, position);
    if (!card) return ERROR_FILE_NOT_FOUND;
    LONG rc = RegSetValueExW(card, name, 0, REG_BINARY, data, size);
    RegCloseKey(card);
    return rc;
}

// Fills the record in memory only; nothing reaches the registry until WriteCardRecord. The port,
// interrupt and memory values all occur in the lists of the hardware page, so the page can show
// them without falling back to another entry.
void DefaultCardRecord(CardRecord& record, DWORD index) {
    static const BYTE kVolume[] = {0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x00, 0xFF, 0xF7};
    record = CardRecord{};
    record.Index = index;
    record.PnpPort = 0x260;
    record.Port = 0x290;
    record.MpuPort = 0x330;
    record.Interrupt = 10;
    record.MpuIrq = 5;
    record.BusAddress = 0xD0000;
    record.BitMode = 16;
    record.Type = CardTypeZel;
    record.Flags = CARD_NEW;
    memcpy(record.Volume, kVolume, sizeof kVolume);
}

// The caller must set Index first, as it selects the card key. Results are ignored on purpose of
// the loop below: each value that cannot be read keeps what the record held before.
void ReadCardRecord(PREG_ACCESS node, CardRecord& record) {
    struct Field {
        LPCWSTR name;
        DWORD CardRecord::*field;
    };
    static const Field kFields[] = {
        {SOUND_REG_PORT, &CardRecord::Port},
        {SOUND_REG_PNPPORT, &CardRecord::PnpPort},
        {SOUND_REG_MPUPORT, &CardRecord::MpuPort},
        {SOUND_REG_INTERRUPT, &CardRecord::Interrupt},
        {SOUND_REG_MPUIRQ, &CardRecord::MpuIrq},
        {SOUND_REG_BUSADDRESS, &CardRecord::BusAddress},
        {SOUND_REG_BITMODE, &CardRecord::BitMode},
        {SOUND_REG_TYPE, &CardRecord::Type},
        {SOUND_REG_BOARDINFO, &CardRecord::BoardInfo},
        {SOUND_REG_WAITSTATE, &CardRecord::WaitState},
        {kPatchbay, &CardRecord::Patchbay},
        {SOUND_REG_LOADTYPE, &CardRecord::LoadType},
    };
    for (const Field& f : kFields) ReadCardValue(node, record.Index, f.name, &(record.*f.field));
    // Type has just been read by the loop, so this test uses the stored type. Without the
    // daughterboard bit, volume values left in the registry from earlier are not looked at.
    if (!(record.Type & CardTypeDaughterboard)) return;
    ReadCardValue(node, record.Index, SOUND_REG_MIDIVOLUMETYPE, &record.VolumeType);
    if (record.VolumeType == 6)
        ReadCardBinary(node, record.Index, SOUND_REG_MIDIVOLUME, record.Volume,
                       sizeof record.Volume);
}

BOOL WriteCardRecord(PREG_ACCESS node, const CardRecord& record) {
    // On AT machines the IRQ 2 line arrives as IRQ 9, so 2 is stored as 9; a value such as 10
    // passes unchanged.
    auto irq = [](DWORD value) { return value == 2 ? 9u : value; };
    const struct {
        LPCWSTR name;
        DWORD value;
    } values[] = {
        {SOUND_REG_PORT, record.Port},          {SOUND_REG_PNPPORT, record.PnpPort},
        {SOUND_REG_MPUPORT, record.MpuPort},    {SOUND_REG_INTERRUPT, irq(record.Interrupt)},
        {SOUND_REG_MPUIRQ, irq(record.MpuIrq)}, {SOUND_REG_BUSADDRESS, record.BusAddress},
        {SOUND_REG_BITMODE, record.BitMode},    {SOUND_REG_WAITSTATE, record.WaitState},
        {kPatchbay, record.Patchbay},           {SOUND_REG_TYPE, record.Type},
        {SOUND_REG_LOADTYPE, record.LoadType},
    };
    // The first failing write ends the work, and values written before it stay in the registry.
    // LoadType comes last, so it is written only after all the others succeeded.
    for (const auto& v : values)
        if (WriteCardValue(node, record.Index, v.name, v.value) != ERROR_SUCCESS) return FALSE;
    if (!(record.Type & CardTypeDaughterboard)) return TRUE;
    if (WriteCardValue(node, record.Index, SOUND_REG_MIDIVOLUMETYPE, record.VolumeType) !=
        ERROR_SUCCESS)
        return FALSE;
    if (record.VolumeType == 6 &&
        WriteCardBinary(node, record.Index, SOUND_REG_MIDIVOLUME, record.Volume,
                        sizeof record.Volume) != ERROR_SUCCESS)
        return FALSE;
    return TRUE;
}

// A driver that is still stopping counts as running, because it is still loaded. A missing service
// or a failed query counts as not running.
BOOL IsDriverRunning(PREG_ACCESS node) {
    SC_HANDLE service = OpenNodeService(node);
    if (!service) return FALSE;
    SERVICE_STATUS status{};
    BOOL running =
        QueryServiceStatus(service, &status) && status.dwServiceType == SERVICE_KERNEL_DRIVER &&
        (status.dwCurrentState == SERVICE_RUNNING || status.dwCurrentState == SERVICE_STOP_PENDING);
    DrvCloseService(node, service);
    return running;
}

BOOL StartDriverService(PREG_ACCESS node) {
    SC_HANDLE service = OpenNodeService(node);
    if (!service) return FALSE;
    BOOL started = StartServiceW(service, 0, nullptr);
    DWORD error = GetLastError();
    // Only a driver that has started is set to load at system start. One that fails keeps the
    // demand start set by StopDriverService and is not tried at each boot.
    if (started)
        ChangeServiceConfigW(service, SERVICE_NO_CHANGE, SERVICE_SYSTEM_START, SERVICE_NO_CHANGE,
                             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    DrvCloseService(node, service);
    SetLastError(error);
    return started;
}

// A service that does not exist counts as stopped, so callers can go on.
BOOL StopDriverService(PREG_ACCESS node) {
    SC_HANDLE service = OpenNodeService(node);
    if (!service) return GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST;
    // The start type is lowered before the stop, and if that fails no stop is requested. A service
    // already stopped needs no control request and gives TRUE.
    BOOL ok =
        ChangeServiceConfigW(service, SERVICE_NO_CHANGE, SERVICE_DEMAND_START, SERVICE_NO_CHANGE,
                             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    SERVICE_STATUS status{};
    if (ok && QueryServiceStatus(service, &status) && status.dwCurrentState != SERVICE_STOPPED)
        ok = ControlService(service, SERVICE_CONTROL_STOP, &status);
    DrvCloseService(node, service);
    return ok;
}

// Callers change the registry first and then restart the driver through this function. The first
// failing step ends it, so a driver that refuses to stop is not started again; if only the start
// fails, the driver stays stopped.
BOOL ReloadDriver(LPCWSTR service, PREG_ACCESS node) {
    if (!DrvCreateServicesNode(service, SOUND_KERNEL_MODE_DRIVER_TYPE, node, TRUE)) return FALSE;
    if (!StopDriverService(node)) return FALSE;
    return StartDriverService(node);
}

// The database lock is tried a bounded number of times, so that a program that never lets
// it go cannot hang the control panel.
BOOL DeleteDriverService(PREG_ACCESS node) {
    SC_HANDLE service = OpenNodeService(node);
    if (!service) return GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST;
    SC_LOCK lock = nullptr;
    for (int attempt = 0; attempt < DRV_SERVICE_LOCK_RETRIES; ++attempt) {
        lock = LockServiceDatabase(node->ServiceManagerHandle);
        // Only a locked database is worth waiting for; any other error ends the loop at once.
        if (lock || GetLastError() != ERROR_SERVICE_DATABASE_LOCKED) break;
        Sleep(100);
    }
    BOOL deleted = FALSE;
    DWORD error = GetLastError();
    if (lock) {
        // DeleteService only marks the service. It disappears once the driver is stopped and the
        // open handles are closed, including the one closed below.
        deleted = DeleteService(service);
        error = GetLastError();
        UnlockServiceDatabase(lock);
    }
    DrvCloseService(node, service);
    SetLastError(error);
    return deleted;
}

LONG DrvRemoveDriver(PREG_ACCESS node) {
    // The state is taken before the stop, since afterwards it could no longer tell the two
    // successes apart: 2 for a driver that was running, 1 for one that was not. 0 means the
    // service was not deleted.
    BOOL running = IsDriverRunning(node);
    if (running) StopDriverService(node);
    if (!DeleteDriverService(node)) return 0;
    return running ? 2 : 1;
}
