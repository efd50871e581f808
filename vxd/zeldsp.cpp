// ZELDSP.VXD: the card's Windows 95 virtual device. It takes part in plug-and-play
// configuration of the card's functions, programs the card's configuration registers, checks
// that the card answers, and serves the card's resources to the card's other drivers.
#include "zeldsp.h"

#include <string.h>

// The code keeps the card's resources in g_Cards and fills them in as the configuration manager
// starts the card's functions. ControlProc clears the table at load and registers ConfigHandler
// for new devnodes. A start reads the allocated resources, tells from their shape which function
// it has, records them in a slot and programs the card from that slot; the DSP function is also
// probed before it counts as started. The card's other drivers enter through ApiEntry, name a slot
// by devnode, and read its resources or acquire and release it.
const char* const g_Texts[6] = {
    "Unable to access MIDI port - the MPU-401 is in use by another application.",
    "Unable to play sound - Sound card is in use by another application.",
    "QVS Zelvanor Direct Sound Driver",
    "The memory resource is occupied by something else.  Check for a memory manager in "
    "CONFIG.SYS",
    "The hardware was not found at the specified control port.  Make sure that the I/O port "
    "resource matches the jumper setting on the card",
    "QVS Zelvanor : ZELDSP.VXD",
};

// A zero devnode marks that function as free in a slot. Each kind of function takes the first slot
// where it is free, whatever the other kinds have done there, so the functions of one card meet in
// one slot.
CardSlot g_Cards[ZELDSP_MAX_CARDS];

// Bounds of the busy loops.
static const DWORD kResetWaitReads = 0x20000;
static const DWORD kResetSettleReads = 100;  // loop counts, no port access
// 0x4000 words are 0x8000 bytes, the length that StartFunction demands and StartDspFunction maps.
static const DWORD kWindowWords = 0x4000;

static CONFIGRET ConfigHandler(CONFIGFUNC func, SUBCONFIGFUNC subFunc, DEVNODE devnode,
                               DWORD refData, DWORD flags);

// The DSP's and the MPU-401's devnodes are both keys to a slot; the devnodes of the port functions
// are not. Returns null if no slot matches.
CardSlot* FindCardSlot(DWORD key) {
    for (CardSlot& slot : g_Cards)
        if (slot.dspDevnode == key || slot.mpuDevnode == key) return &slot;
    return nullptr;
}

// `text` indexes g_Texts, and the caption comes from the same table, so the TEXT_ constants and
// the order of the strings must change together.
void ShowText(int text) {
    SHELL_Message(Get_Sys_VM_Handle(), 0x30, g_Texts[text], g_Texts[TEXT_CAPTION], nullptr, 0);
}

// The first port selects a register and the next one carries its data. Reading the value back is
// the only sign that something answers at this address, so a mismatch counts as failure.
static CONFIGRET WriteConfigRegister(BYTE reg, BYTE value, WORD configPort) {
    _outp(configPort, reg);
    _outp(static_cast<WORD>(configPort + 1), value);
    return _inp(static_cast<WORD>(configPort + 1)) == value ? CR_SUCCESS : CR_FAILURE;
}

// Register 0x07 comes first because it selects the logical device that the later writes apply to.
// The first write that does not read back ends the sequence, before the device is activated.
static CONFIGRET ProgramLogicalDevice(const LogicalDeviceConfig& ld, WORD configPort) {
    // The address arrives already shifted by 4 and is shifted again, leaving base >> 8: 0xD0000
    // comes in as 0xD000 and becomes 0x0D00, so register 0x40 gets 0x0D and 0x41 gets 0x00.
    const WORD m = static_cast<WORD>(ld.memory >> 4);
    const BYTE writes[][2] = {
        {0x07, ld.number},
        {0x60, static_cast<BYTE>(ld.io0 >> 8)},
        {0x61, static_cast<BYTE>(ld.io0)},
        {0x62, static_cast<BYTE>(ld.io1 >> 8)},
        {0x63, static_cast<BYTE>(ld.io1)},
        {0x70, static_cast<BYTE>(ld.irq)},
        {0x71, 0},
        {0x40, static_cast<BYTE>(m >> 8)},
        {0x41, static_cast<BYTE>(m)},
    };
    for (const auto& w : writes)
        if (WriteConfigRegister(w[0], w[1], configPort) != CR_SUCCESS) return CR_FAILURE;
    // Only a device with a memory window gets this register; the others pass memory 0.
    if (m != 0 && WriteConfigRegister(0x42, 3, configPort) != CR_SUCCESS) return CR_FAILURE;
    // Activation comes last, so that the device does not decode half-written resources.
    return WriteConfigRegister(0x30, 1, configPort);
}

// Zero is a port never set or since released, 0xFFFF one that was not assigned.
static bool Recorded(WORD value) {
    return value != 0 && value != 0xFFFF;
}

// Programs every recorded function of the slot, not just the one being started. A function that
// started before the DSP had no configuration port to use, and gets its registers when the DSP's
// start supplies one.
static CONFIGRET ConfigureCard(const CardSlot& slot) {
    // Without a configuration port there is nothing to program, and that is success. Zero means
    // the DSP has not started, 0xFFFF that it came without a second port range.
    if (slot.configPort == 0 || slot.configPort == 0xFFFF) return CR_SUCCESS;
    if (slot.configPort != 0x250 && slot.configPort != 0x260 && slot.configPort != 0x270)
        return CR_FAILURE;
    LogicalDeviceConfig devices[4];
    int count = 0;
    // The DSP needs no check of its own, because the configuration port is recorded and cleared
    // together with it.
    devices[count++] = {0, slot.dspPort, 0, slot.dspIrq,
                        static_cast<WORD>(slot.memoryBase >> 4)};
    if (Recorded(slot.mpuPort)) devices[count++] = {1, slot.mpuPort, 0, slot.mpuIrq, 0};
    if (Recorded(slot.dualPort0))
        devices[count++] = {2, slot.dualPort0, slot.dualPort1, slot.dualPortIrq, 0};
    if (Recorded(slot.singlePort)) devices[count++] = {3, slot.singlePort, 0, 0, 0};
    for (int i = 0; i < count; ++i)
        if (ProgramLogicalDevice(devices[i], slot.configPort) != CR_SUCCESS) return CR_FAILURE;
    return CR_SUCCESS;
}

// Something other than the card answers like memory in the window (the card stops decoding
// it while its reset register holds 4).
static CONFIGRET ProbeMemoryWindow(const CardSlot& slot) {
    CONFIGRET result = CR_SUCCESS;
    for (DWORD i = 0; i < kWindowWords; ++i) {
        DWORD address = slot.memoryBase + i * 2;
        // Each word is saved, tested and put back before the next one. The loop goes on after a
        // hit, and no later word can turn the result back to success.
        WORD kept = Vmm_Read16(address);
        Vmm_Write16(address, 0x55AA);
        if (Vmm_Read16(address) == 0x55AA) result = CR_FAILURE;
        Vmm_Write16(address, kept);
    }
    return result;
}

static CONFIGRET ProbeCard(const CardSlot& slot) {
    const WORD p = slot.dspPort;
    CONFIGRET result = CR_FAILURE;
    _outp(static_cast<WORD>(p + 4), 0);
    // The board number is the upper half of the byte: 0x35 gives 3. Outside 2 to 7 the memory test
    // is skipped, and the reset answers below decide alone.
    BYTE board = _inp(static_cast<WORD>(p + 4)) >> 4;
    bool memoryTaken = false;
    if (board >= 2 && board <= 7) {
        // The card must stop decoding its window first, or its own memory would hold the pattern
        // and be taken for a conflict.
        _outp(static_cast<WORD>(p + 4), 4);
        memoryTaken = ProbeMemoryWindow(slot) != CR_SUCCESS;
    }
    if (memoryTaken) {
        ShowText(TEXT_MEMORY_OCCUPIED);
    } else {
        _outp(static_cast<WORD>(p + 4), 2);
        // The empty asm statement keeps the compiler from dropping a loop that has no other
        // effect.
        for (DWORD i = 0; i < kResetSettleReads; ++i) __asm__ volatile("");
        // Waits until port + 2 reads 6, giving up after 0x20000 reads. Only then do the four bytes
        // 00 12 06 0F at port to port + 3 count as the card's answer.
        bool answered = false;
        for (DWORD i = 0; i < kResetWaitReads && !answered; ++i)
            answered = _inp(static_cast<WORD>(p + 2)) == 6;
        if (answered && _inp(p) == 0x00 && _inp(static_cast<WORD>(p + 1)) == 0x12 &&
            _inp(static_cast<WORD>(p + 2)) == 0x06 && _inp(static_cast<WORD>(p + 3)) == 0x0F)
            result = CR_SUCCESS;
        else
            ShowText(TEXT_NOT_FOUND);
    }
    // Written on every path, since the steps above leave 4 or 2 in the register, and with 4 the
    // window would stay switched off.
    _outp(static_cast<WORD>(p + 4), 0);
    return result;
}

// A DSP start that fails leaves its slot as it found it, so that a retry with the same
// resources does not conflict with its own failed attempt.
static CONFIGRET StartDspFunction(DEVNODE devnode, WORD port, BYTE irq, DWORD memoryBase,
                                  WORD configPort) {
    CardSlot* slot = nullptr;
    // The slots before the first free one are checked for conflicts on the way. Sharing just one
    // of port, IRQ or memory base with a started DSP is enough for a refusal.
    for (CardSlot& s : g_Cards) {
        if (s.dspDevnode == 0) {
            slot = &s;
            break;
        }
        if (s.dspPort == port || s.dspIrq == irq || s.memoryBase == memoryBase) return CR_FAILURE;
    }
    if (!slot) return CR_FAILURE;
    const CardSlot before = *slot;
    // Mapped before the slot is touched, so a failure here has nothing to undo.
    DWORD linear = _MapPhysToLinear(memoryBase, 0x8000, 0);
    if (linear == 0xFFFFFFFF) return CR_FAILURE;
    // The slot is filled before the calls below because ConfigureCard and ProbeCard take their
    // values from it.
    slot->dspDevnode = devnode;
    slot->memoryBase = memoryBase;
    slot->memoryLinear = linear;
    slot->dspPort = port;
    slot->dspIrq = irq;
    slot->version = ZELDSP_VERSION;
    slot->configPort = configPort;
    CONFIGRET result = ConfigureCard(*slot);
    // ProbeCard shows its own message, so one is needed here only for a failed configuration.
    if (result != CR_SUCCESS)
        ShowText(TEXT_NOT_FOUND);
    else
        result = ProbeCard(*slot);
    // The copy also holds the fields of functions that already share the slot, so they survive the
    // rollback.
    if (result != CR_SUCCESS) *slot = before;
    return result;
}

// If the slot has no configuration port yet, this succeeds without touching the card, and the
// DSP's later start programs the MPU-401 along with itself.
static CONFIGRET StartMpuFunction(DEVNODE devnode, WORD port, BYTE irq) {
    for (CardSlot& s : g_Cards) {
        if (s.mpuDevnode == 0) {
            s.mpuDevnode = devnode;
            s.mpuPort = port;
            s.mpuIrq = irq;
            s.version = ZELDSP_VERSION;
            return ConfigureCard(s);
        }
        if (s.mpuPort == port || s.mpuIrq == irq) return CR_FAILURE;
    }
    return CR_FAILURE;
}

// The devnode is kept so that ReleaseFunction can find the slot; it does not serve as an API key.
static CONFIGRET StartDualPortFunction(DEVNODE devnode, WORD port0, WORD port1, WORD irq) {
    for (CardSlot& s : g_Cards) {
        if (s.dualPortDevnode == 0) {
            s.dualPortDevnode = devnode;
            s.dualPort0 = port0;
            s.dualPort1 = port1;
            s.dualPortIrq = irq;
            return ConfigureCard(s);
        }
        if (s.dualPort0 == port0 || s.dualPort1 == port1 || s.dualPortIrq == irq)
            return CR_FAILURE;
    }
    return CR_FAILURE;
}

static CONFIGRET StartSinglePortFunction(DEVNODE devnode, WORD port) {
    for (CardSlot& s : g_Cards) {
        if (s.singlePortDevnode == 0) {
            s.singlePortDevnode = devnode;
            s.singlePort = port;
            return ConfigureCard(s);
        }
        if (s.singlePort == port) return CR_FAILURE;
    }
    return CR_FAILURE;
}

// Clears just the fields of the function that `devnode` stands for, so the card's other functions
// stay recorded. An unknown devnode changes nothing.
static void ReleaseFunction(DEVNODE devnode) {
    for (CardSlot& s : g_Cards) {
        if (s.dspDevnode == devnode) {
            s.dspDevnode = 0;
            s.version = 0;
            s.dspPort = 0;
            s.dspIrq = 0;
            s.memoryBase = 0;
            // From here on ConfigureCard leaves the card alone for this slot, until a DSP start
            // brings a port again.
            s.configPort = 0;
            return;
        }
        if (s.mpuDevnode == devnode) {
            s.mpuDevnode = 0;
            s.mpuPort = 0;
            s.mpuIrq = 0;
            return;
        }
        if (s.dualPortDevnode == devnode) {
            s.dualPortDevnode = 0;
            s.dualPort0 = s.dualPort1 = s.dualPortIrq = 0;
            return;
        }
        if (s.singlePortDevnode == devnode) {
            s.singlePortDevnode = 0;
            s.singlePort = 0;
            return;
        }
    }
}

static CONFIGRET StartFunction(DEVNODE devnode) {
    CMCONFIG config;
    memset(&config, 0, sizeof config);
    CONFIGRET result = CM_Get_Alloc_Log_Conf(&config, devnode, ALLOC_LOG_CONF);
    if (result != CR_SUCCESS) return result;
    // A missing port or IRQ becomes 0.
    const WORD firstPort = config.wNumIOPorts ? config.wIOPort_Base[0] : 0;
    const BYTE firstIrq = config.wNumIRQs ? config.bIRQRegisters[0] : 0;
    // The shape of the resources tells the functions apart, and the order of the tests matters.
    // One memory window means the DSP; otherwise one IRQ means the MPU-401, whatever its ports;
    // otherwise two port ranges mean the dual-port function, and the rest is the single-port one.
    if (config.wNumMemWindows == 1) {
        if (config.dMemLength[0] < 0x8000) return CR_FAILURE;
        // The DSP's second port range is the configuration port. 0xFFFF tells ConfigureCard that
        // there is none.
        WORD configPort = config.wNumIOPorts == 2 ? config.wIOPort_Base[1] : 0xFFFF;
        result = StartDspFunction(devnode, firstPort, firstIrq, config.dMemBase[0], configPort);
        // Only the DSP function offers DirectSound a driver: the card has one play channel.
        if (result == CR_SUCCESS) RegisterDsDriver(devnode);
        // Registration does not change the result, so the card starts even when DirectSound gets
        // no driver.
        return result;
    }
    if (config.wNumIRQs == 1) return StartMpuFunction(devnode, firstPort, firstIrq);
    if (config.wNumIOPorts == 2)
        return StartDualPortFunction(devnode, firstPort, config.wIOPort_Base[1], firstIrq);
    return StartSinglePortFunction(devnode, firstPort);
}

static CONFIGRET ConfigHandler(CONFIGFUNC func, SUBCONFIGFUNC subFunc, DEVNODE devnode, DWORD,
                               DWORD) {
    switch (func) {
        case CONFIG_FILTER:
            return CR_SUCCESS;
        case CONFIG_START:
            return StartFunction(devnode);
        case CONFIG_STOP:
        case CONFIG_REMOVE:
        case CONFIG_SHUTDOWN:
            // This comes before the release because it may still have to stop a playing buffer,
            // and the slot holds the card's resources until ReleaseFunction clears them.
            DeregisterDsDriver(devnode);
            ReleaseFunction(devnode);
            return CR_SUCCESS;
        case CONFIG_TEST:
            // Stopping and removing are agreed to; other queries get the default answer.
            return subFunc == CONFIG_TEST_CAN_STOP || subFunc == CONFIG_TEST_CAN_REMOVE
                       ? CR_SUCCESS
                       : CR_DEFAULT;
        default:
            return CR_DEFAULT;
    }
}

// Carry is cleared for every message and set again only for a new devnode, where EAX carries the
// answer.
static void ControlProc(VXD_CONTROL_REGS* regs) {
    regs->EFlags &= ~CF_MASK;
    switch (regs->EAX) {
        case SYS_DYNAMIC_DEVICE_INIT:
            // All zero means that every slot is free and unowned.
            memset(g_Cards, 0, sizeof g_Cards);
            break;
        case PNP_NEW_DEVNODE:
            MMDEVLDR_Register_Device_Driver(regs->EBX, ConfigHandler, 0);
            regs->EAX = CR_SUCCESS;
            regs->EFlags |= CF_MASK;
            break;
        default:
            break;
    }
}

// The register-based API of the card's other drivers.
static void SetCarry(CLIENT_REGS* c, bool carry) {
    if (carry)
        c->Client_EFlags |= CF_MASK;
    else
        c->Client_EFlags &= ~CF_MASK;
}

static void SetAX(CLIENT_REGS* c, WORD ax) {
    c->Client_EAX = (c->Client_EAX & 0xFFFF0000u) | ax;
}

// Copies a slot into the caller's record at ES:BX, whose first word gives its size. Selectors 1
// and 2 first store one word from the record in the slot; others up to 2 only read. On a bad
// record, size, selector or key, AX is 0, carry is set and the record is left alone.
static void ApiGetConfig(CLIENT_REGS* c) {
    DWORD record = Map_Flat_ES_BX(c);
    CardSlot* slot = nullptr;
    WORD size = 0;
    const short selector = static_cast<short>(c->Client_EAX & 0xFFFF);
    bool ok = record != 0xFFFFFFFF && record != 0;
    if (ok) {
        size = Vmm_Read16(record);
        ok = size >= 1 && size <= 44 && selector <= 2;
    }
    if (ok) ok = (slot = FindCardSlot(c->Client_ECX)) != nullptr;
    if (!ok) {
        SetAX(c, 0);
        SetCarry(c, true);
        return;
    }
    // The caller's record ends at its declared size: nothing is read or written beyond it.
    if (selector == 1 && size >= 26) slot->clientWord1 = Vmm_Read16(record + 24);
    // The word at offset 26 ends at byte 28, so a shorter record cannot supply it.
    if (selector == 2 && size >= 28) slot->clientWord2 = Vmm_Read16(record + 26);
    BYTE bytes[28];
    memset(bytes, 0, sizeof bytes);
    auto put16 = [&](int at, WORD v) {
        bytes[at] = static_cast<BYTE>(v);
        bytes[at + 1] = static_cast<BYTE>(v >> 8);
    };
    auto put32 = [&](int at, DWORD v) {
        put16(at, static_cast<WORD>(v));
        put16(at + 2, static_cast<WORD>(v >> 16));
    };
    put32(4, slot->dspDevnode);
    put32(8, slot->mpuDevnode);
    put32(12, slot->memoryBase);
    put16(16, slot->dspPort);
    put16(18, slot->mpuPort);
    put16(20, slot->configPort);
    bytes[22] = slot->dspIrq;
    bytes[23] = slot->mpuIrq;
    put16(24, slot->clientWord1);
    put16(26, slot->clientWord2);
    // The first four bytes, with the size, stay the caller's. A size of 10 gets bytes 4 to 9: the
    // DSP's devnode and the low half of the MPU-401's.
    for (DWORD i = 4; i < 28 && i < size; ++i) Vmm_Write8(record + i, bytes[i]);
    SetAX(c, 1);
    SetCarry(c, false);
}

// EAX becomes 0 when the card is taken, 1 for an unknown key and 2 when the slot's other key holds
// it. The same key may acquire again, and each time needs its own release.
static void ApiAcquire(CLIENT_REGS* c) {
    c->Client_EAX = 1;
    CardSlot* slot = FindCardSlot(c->Client_ECX);
    if (!slot) {
        SetCarry(c, true);
        return;
    }
    if (slot->owner == 0) slot->owner = c->Client_ECX;
    if (slot->owner == c->Client_ECX) {
        ++slot->acquireCount;
        c->Client_EAX = 0;
        SetCarry(c, false);
    } else {
        c->Client_EAX = 2;
        SetCarry(c, true);
    }
}

static void ApiRelease(CLIENT_REGS* c) {
    c->Client_EAX = 1;
    CardSlot* slot = FindCardSlot(c->Client_ECX);
    if (!slot) {
        SetCarry(c, true);
        return;
    }
    if (slot->owner == c->Client_ECX) {
        // The card becomes free only when the last nested acquire is undone; after two acquires
        // the first release leaves the owner in place.
        if (--slot->acquireCount == 0) slot->owner = 0;
        c->Client_EAX = 0;
        SetCarry(c, false);
    } else {
        c->Client_EAX = 3;
        SetCarry(c, true);
    }
}

static void ApiEntry(HVM, CLIENT_REGS* c) {
    const BYTE group = static_cast<BYTE>(c->Client_EDX >> 8);
    const BYTE function = static_cast<BYTE>(c->Client_EDX);
    // The number of functions in each group: group 0 has one, groups 1 and 2 none, group 3 four.
    // DX 0x0302 passes and reaches ApiAcquire, while 0x0001 is refused with carry set.
    static const BYTE kFunctions[4] = {1, 0, 0, 4};
    if (group > 3 || function >= kFunctions[group]) {
        SetCarry(c, true);
        return;
    }
    if (function == 0) {
        SetAX(c, ZELDSP_VERSION);
        SetCarry(c, false);
        return;
    }
    // Only group 3 gets this far, with functions 1 to 3. A larger count in the table would need a
    // case here, or the new function would run as a release.
    switch (function) {
        case 1:
            ApiGetConfig(c);
            break;
        case 2:
            ApiAcquire(c);
            break;
        default:
            ApiRelease(c);
            break;
    }
}

extern "C" {
// ApiEntry stands twice because V86 and protected-mode callers have separate entries and both are
// served alike. The name is padded with blanks to eight characters.
__attribute__((visibility("default"))) VXD_DESC_BLOCK ZELDSP_DDB = {
    0,
    DDK_VERSION,
    ZELDSP_DEVICE_ID,
    4,
    1,
    0,
    {'Z', 'E', 'L', 'D', 'S', 'P', ' ', ' '},
    UNDEFINED_INIT_ORDER,
    ControlProc,
    ApiEntry,
    ApiEntry,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    0,
    nullptr,
};
}
