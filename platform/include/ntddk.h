/* The NT kernel's interface for drivers: executive, I/O manager, kernel objects, registry and
 * the hardware abstraction layer. Drivers run in ntoskrnl.exe's host process; ports and
 * device memory reach the machine's bus only through the HAL's READ_/WRITE_ functions. */
#pragma once
#include <ntdef.h>
#include <ntstatus.h>
#include <winreg.h>

typedef PVOID PSECURITY_DESCRIPTOR;
typedef ULONG_PTR KSPIN_LOCK, *PKSPIN_LOCK;
typedef UCHAR KIRQL, *PKIRQL;
typedef ULONG_PTR KAFFINITY, *PKAFFINITY;
typedef CCHAR KPROCESSOR_MODE;
typedef ULONG DEVICE_TYPE;

/* KernelMode is 0 and UserMode is 1, so both fit the one-byte KPROCESSOR_MODE that waits, page
   locking and an IRP's RequestorMode carry. */
typedef enum _MODE { KernelMode, UserMode, MaximumMode } MODE;

/* Interrupt request levels. Device levels (above DISPATCH_LEVEL) exclude the interrupt
 * service routines: raising to one waits for a running routine and holds the others off. */
#define PASSIVE_LEVEL 0
#define LOW_LEVEL 0
#define APC_LEVEL 1
/* DPC routines and spin lock holders run at this level. Code here must not block or touch paged
   memory, because the thread scheduler itself is held off. */
#define DISPATCH_LEVEL 2
#define PROFILE_LEVEL 27
#define CLOCK1_LEVEL 28
#define CLOCK2_LEVEL 28
#define IPI_LEVEL 29
#define POWER_LEVEL 30
#define HIGH_LEVEL 31

#define MAXIMUM_WAIT_OBJECTS 64
#define THREAD_WAIT_OBJECTS 3
#define PAGE_SIZE 0x1000
/* The base-two logarithm of PAGE_SIZE (1 << 12 = 0x1000). The two must change together, since the
   page macros mix masks made from one with shifts by the other. */
#define PAGE_SHIFT 12
/* Clears the offset within the page: 0x12345678 becomes 0x12345000. PAGE_SIZE is a signed int, so
   the mask is sign-extended and keeps the upper half of a 64-bit address; an unsigned constant
   would clear that half. */
#define PAGE_ALIGN(Va) ((PVOID)((ULONG_PTR)(Va) & ~(PAGE_SIZE - 1)))
#define BYTE_OFFSET(Va) ((ULONG)((LONG_PTR)(Va) & (PAGE_SIZE - 1)))
/* Rounds up to whole pages: 0 stays 0, 1 gives 0x1000, 0x1000 stays and 0x1001 gives 0x2000. A
   size within a page of the top of the range wraps round to 0. */
#define ROUND_TO_PAGES(Size) (((ULONG_PTR)(Size) + PAGE_SIZE - 1) & ~(PAGE_SIZE - 1))
/* Counts the pages a buffer touches, which depends on where it starts. Two bytes at page offset
   0xFFF give (2 + 0xFFF + 0xFFF) >> 12 = 2 pages, although the size alone would fit in one. */
#define ADDRESS_AND_SIZE_TO_SPAN_PAGES(Va, Size) \
    ((ULONG)((((ULONG_PTR)(Size)) + BYTE_OFFSET(Va) + PAGE_SIZE - 1) >> PAGE_SHIFT))

#define IO_NO_INCREMENT 0
#define IO_SOUND_INCREMENT 8
#define EVENT_INCREMENT 1

/* ---- Memory, lists and strings ---- */
/* Spelled exactly as kernel32's header spells them, so both headers can be included. */
#define CopyMemory(Destination, Source, Length) memcpy((Destination), (Source), (Length))
/* Source and destination may overlap here, because memmove allows it; CopyMemory is memcpy and
   needs separate ranges. */
#define MoveMemory(Destination, Source, Length) memmove((Destination), (Source), (Length))
/* The length comes before the fill value, the reverse of memset's order. Swapped arguments still
   compile. */
#define FillMemory(Destination, Length, Fill) memset((Destination), (Fill), (Length))
#define ZeroMemory(Destination, Length) memset((Destination), 0, (Length))
#define RtlCopyMemory CopyMemory
#define RtlMoveMemory MoveMemory
#define RtlFillMemory FillMemory
#define RtlZeroMemory ZeroMemory
/* Gives 1 when the ranges match and 0 when they differ. The negation matters, as memcmp returns 0
   for equal memory; a length of 0 counts as equal. */
#define RtlEqualMemory(Destination, Source, Length) (!memcmp((Destination), (Source), (Length)))

#ifdef __cplusplus
#include <cstring>
#else
#include <string.h>
#endif

/* An empty list is a head that points to itself both ways, so the routines below need no null
   checks. A head that is merely zeroed is not an empty list and must be initialised before use. */
static inline void InitializeListHead(PLIST_ENTRY ListHead) {
    ListHead->Flink = ListHead->Blink = ListHead;
}
static inline BOOLEAN IsListEmpty(const LIST_ENTRY* ListHead) {
    return (BOOLEAN)(ListHead->Flink == ListHead);
}
/* Joins the two neighbours and returns TRUE when the list is now empty, since both neighbours are
   then the head. The entry keeps its old links, so it must not be removed a second time before it
   is inserted again. There is no locking here; callers serialise access to the list. */
static inline BOOLEAN RemoveEntryList(PLIST_ENTRY Entry) {
    PLIST_ENTRY Blink = Entry->Blink;
    PLIST_ENTRY Flink = Entry->Flink;
    Blink->Flink = Flink;
    Flink->Blink = Blink;
    return (BOOLEAN)(Flink == Blink);
}
/* On an empty list this returns the head itself and not NULL, so callers check IsListEmpty first.
   Otherwise they would treat the head as an entry of their own record type. */
static inline PLIST_ENTRY RemoveHeadList(PLIST_ENTRY ListHead) {
    PLIST_ENTRY Entry = ListHead->Flink;
    RemoveEntryList(Entry);
    return Entry;
}
/* Takes the most recent entry of a list filled with InsertTailList, and like RemoveHeadList hands
   back the head when the list is empty. */
static inline PLIST_ENTRY RemoveTailList(PLIST_ENTRY ListHead) {
    PLIST_ENTRY Entry = ListHead->Blink;
    RemoveEntryList(Entry);
    return Entry;
}
/* Together with RemoveHeadList this makes a first-in, first-out queue. On an empty list Blink is
   the head, so the same four stores set both of the head's links without a special case. */
static inline void InsertTailList(PLIST_ENTRY ListHead, PLIST_ENTRY Entry) {
    PLIST_ENTRY Blink = ListHead->Blink;
    Entry->Flink = ListHead;
    Entry->Blink = Blink;
    Blink->Flink = Entry;
    ListHead->Blink = Entry;
}
/* Puts the entry in front of the others, so RemoveHeadList returns it next. The old first entry is
   read before the head's Flink is overwritten; otherwise the rest of the list would be lost. */
static inline void InsertHeadList(PLIST_ENTRY ListHead, PLIST_ENTRY Entry) {
    PLIST_ENTRY Flink = ListHead->Flink;
    Entry->Flink = Flink;
    Entry->Blink = ListHead;
    Flink->Blink = Entry;
    ListHead->Flink = Entry;
}

/* ---- Pool ---- */
typedef enum _POOL_TYPE {
    /* Memory that may be touched at raised IRQL, as interrupt and DPC code needs. PagedPool is for
       data used below DISPATCH_LEVEL. */
    NonPagedPool,
    PagedPool,
    NonPagedPoolMustSucceed,
    DontUseThisType,
    /* The cache-aligned kinds are the plain kinds plus 4: 0 becomes 4, 1 becomes 5 and 2 becomes
       6. Reordering the list would break that relation. */
    NonPagedPoolCacheAligned,
    PagedPoolCacheAligned,
    NonPagedPoolCacheAlignedMustS,
    MaxPoolType
} POOL_TYPE;

/* ---- Dispatcher objects. Their state lives in the records; the host keeps no copy, so a
 * record must stay in place (and be initialised) while it is used. ---- */
typedef struct _DISPATCHER_HEADER {
    /* The wait functions take a plain PVOID, so events, mutexes, semaphores and timers all start
       with this header, and Type tells them apart. The header must therefore stay the first member
       of those records. */
    UCHAR Type;
    UCHAR Absolute;
    UCHAR Size;
    UCHAR Inserted;
    /* Above zero means signalled. An event holds 0 or 1, a semaphore its remaining count, and a
       mutex counts down from 1 as its owner acquires it again. */
    LONG SignalState;
    LIST_ENTRY WaitListHead;
} DISPATCHER_HEADER;

/* A notification event stays signalled until it is reset and releases all its waiters. A
   synchronization event releases one waiter and resets itself as the wait is satisfied. */
typedef enum _EVENT_TYPE { NotificationEvent, SynchronizationEvent } EVENT_TYPE;
typedef enum _TIMER_TYPE { NotificationTimer, SynchronizationTimer } TIMER_TYPE;
/* WaitAll is 0, so a zero passed as the wait type asks for all the objects and not for the first
   one. */
typedef enum _WAIT_TYPE { WaitAll, WaitAny } WAIT_TYPE;
typedef enum _KWAIT_REASON {
    Executive,
    FreePage,
    PageIn,
    PoolAllocation,
    DelayExecution,
    Suspended,
    UserRequest,
    WrExecutive,
    WrFreePage,
    WrPageIn,
    WrPoolAllocation,
    WrDelayExecution,
    WrSuspended,
    WrUserRequest,
    WrEventPair,
    WrQueue,
    WrLpcReceive,
    WrLpcReply,
    WrVirtualMemory,
    WrPageOut,
    WrRendezvous,
    MaximumWaitReason
} KWAIT_REASON;

typedef struct _KEVENT {
    DISPATCHER_HEADER Header;
} KEVENT, *PKEVENT, *PRKEVENT;

struct _KTHREAD;
typedef struct _KTHREAD *PKTHREAD, *PRKTHREAD;

/* A mutex is free at SignalState 1 and owned at 1 - (recursion count) by OwnerThread. */
typedef struct _KMUTANT {
    /* Traced through SignalState: a free mutex has 1, the first acquire makes it 0 and a nested
       acquire by the same thread makes it -1. Two releases are then needed before another thread
       can own it. */
    DISPATCHER_HEADER Header;
    LIST_ENTRY MutantListEntry;
    PKTHREAD OwnerThread;
    BOOLEAN Abandoned;
    UCHAR ApcDisable;
    ULONG Level;
} KMUTANT, *PKMUTANT, *PRKMUTANT, KMUTEX, *PKMUTEX, *PRKMUTEX;

typedef struct _KSEMAPHORE {
    DISPATCHER_HEADER Header;
    /* The upper bound for the count in SignalState. A release that would pass it raises an
       exception and does not clip the count. */
    LONG Limit;
} KSEMAPHORE, *PKSEMAPHORE, *PRKSEMAPHORE;

/* Ties one waiting thread to one object, so a wait on several objects needs one block per object. */
typedef struct _KWAIT_BLOCK {
    LIST_ENTRY WaitListEntry;
    PKTHREAD Thread;
    PVOID Object;
    struct _KWAIT_BLOCK* NextWaitBlock;
    USHORT WaitKey;
    USHORT WaitType;
} KWAIT_BLOCK, *PKWAIT_BLOCK, *PRKWAIT_BLOCK;

struct _KDPC;
/* Called at DISPATCH_LEVEL. DeferredContext is fixed by KeInitializeDpc, while the two system
   arguments come from the KeInsertQueueDpc call that queued it. */
typedef VOID (*PKDEFERRED_ROUTINE)(struct _KDPC* Dpc, PVOID DeferredContext, PVOID SystemArgument1,
                                   PVOID SystemArgument2);

/* A deferred procedure call. Lock is non-null while the call is queued. */
typedef struct _KDPC {
    CSHORT Type;
    UCHAR Number;
    UCHAR Importance;
    LIST_ENTRY DpcListEntry;
    PKDEFERRED_ROUTINE DeferredRoutine;
    PVOID DeferredContext;
    PVOID SystemArgument1;
    PVOID SystemArgument2;
    PULONG_PTR Lock;
} KDPC, *PKDPC, *PRKDPC;

typedef enum _KDPC_IMPORTANCE { LowImportance, MediumImportance, HighImportance } KDPC_IMPORTANCE;

typedef struct _KTIMER {
    DISPATCHER_HEADER Header;
    ULARGE_INTEGER DueTime;
    LIST_ENTRY TimerListEntry;
    /* Queued when the timer expires; NULL when waiters are the only ones to be told. */
    PKDPC Dpc;
    /* In milliseconds, unlike the 100-ns due time. Zero makes the timer fire once. */
    LONG Period;
} KTIMER, *PKTIMER, *PRKTIMER;

/* ---- Interrupts ---- */
struct _KINTERRUPT;
typedef struct _KINTERRUPT *PKINTERRUPT, *PRKINTERRUPT;
/* These values match CM_RESOURCE_INTERRUPT_LEVEL_SENSITIVE (0) and CM_RESOURCE_INTERRUPT_LATCHED
   (1), so the interrupt flags of a resource descriptor and this mode use the same numbers. */
typedef enum _KINTERRUPT_MODE { LevelSensitive, Latched } KINTERRUPT_MODE;
/* Returns TRUE when the driver's own device raised the interrupt. On a shared vector, FALSE tells
   the kernel that the interrupt belongs to someone else, so the routine must check its hardware
   first. */
typedef BOOLEAN (*PKSERVICE_ROUTINE)(PKINTERRUPT Interrupt, PVOID ServiceContext);
typedef BOOLEAN (*PKSYNCHRONIZE_ROUTINE)(PVOID SynchronizeContext);

/* ---- Buses and resources ---- */
typedef enum _INTERFACE_TYPE {
    /* Starting at -1 makes Internal 0, Isa 1 and PCIBus 5. The numbers are stored in registry
       resource lists, so entries must keep their positions. */
    InterfaceTypeUndefined = -1,
    Internal,
    Isa,
    Eisa,
    MicroChannel,
    TurboChannel,
    PCIBus,
    VMEBus,
    NuBus,
    PCMCIABus,
    CBus,
    MPIBus,
    MPSABus,
    ProcessorInternal,
    InternalPowerBus,
    PNPISABus,
    MaximumInterfaceType
} INTERFACE_TYPE,
    *PINTERFACE_TYPE;

typedef enum _BUS_DATA_TYPE {
    /* A separate numbering from INTERFACE_TYPE: PCIConfiguration is 4 here while PCIBus is 5
       there. HalGetBusData takes this type and HalTranslateBusAddress the other. */
    ConfigurationSpaceUndefined = -1,
    Cmos,
    EisaConfiguration,
    Pos,
    CbusConfiguration,
    PCIConfiguration,
    VMEConfiguration,
    NuBusConfiguration,
    PCMCIAConfiguration,
    MPIConfiguration,
    MPSAConfiguration,
    PNPISAConfiguration,
    MaximumBusDataType
} BUS_DATA_TYPE,
    *PBUS_DATA_TYPE;

typedef enum _CONFIGURATION_TYPE {
    ArcSystem,
    CentralProcessor,
    FloatingPointProcessor,
    PrimaryIcache,
    PrimaryDcache,
    SecondaryIcache,
    SecondaryDcache,
    SecondaryCache,
    EisaAdapter,
    TcAdapter,
    ScsiAdapter,
    DtiAdapter,
    MultiFunctionAdapter,
    DiskController,
    TapeController,
    CdromController,
    WormController,
    SerialController,
    NetworkController,
    DisplayController,
    ParallelController,
    PointerController,
    KeyboardController,
    AudioController,
    OtherController,
    MaximumType
} CONFIGURATION_TYPE,
    *PCONFIGURATION_TYPE;

/* Called for each match that IoQueryDeviceDescription finds. The bus, controller and peripheral
   arguments follow the three pairs of type and number filters given to that call, and Context is
   passed through. */
typedef NTSTATUS (*PIO_QUERY_DEVICE_ROUTINE)(PVOID Context, PUNICODE_STRING PathName,
                                             INTERFACE_TYPE BusType, ULONG BusNumber,
                                             PVOID* BusInformation,
                                             CONFIGURATION_TYPE ControllerType,
                                             ULONG ControllerNumber, PVOID* ControllerInformation,
                                             CONFIGURATION_TYPE PeripheralType,
                                             ULONG PeripheralNumber, PVOID* PeripheralInformation);

/* A descriptor's Type chooses the valid member of its union u: Port for 1, Interrupt for 2, Memory
   for 3, Dma for 4 and DeviceSpecificData for 5. */
#define CmResourceTypeNull 0
#define CmResourceTypePort 1
#define CmResourceTypeInterrupt 2
#define CmResourceTypeMemory 3
#define CmResourceTypeDma 4
#define CmResourceTypeDeviceSpecific 5

typedef enum _CM_SHARE_DISPOSITION {
    CmResourceShareUndetermined,
    CmResourceShareDeviceExclusive,
    CmResourceShareDriverExclusive,
    CmResourceShareShared
} CM_SHARE_DISPOSITION;

/* The meaning of a descriptor's Flags depends on its Type. The value 1 is a latched interrupt,
   read-only memory or a port in I/O space, so Type must be tested first. */
#define CM_RESOURCE_INTERRUPT_LEVEL_SENSITIVE 0
#define CM_RESOURCE_INTERRUPT_LATCHED 1
#define CM_RESOURCE_MEMORY_READ_WRITE 0x0000
#define CM_RESOURCE_MEMORY_READ_ONLY 0x0001
#define CM_RESOURCE_MEMORY_WRITE_ONLY 0x0002
#define CM_RESOURCE_PORT_MEMORY 0x0000
#define CM_RESOURCE_PORT_IO 0x0001

/* Resource lists are packed to four bytes, as the registry stores them. */
#pragma pack(push, 4)
typedef struct _CM_PARTIAL_RESOURCE_DESCRIPTOR {
    UCHAR Type;
    UCHAR ShareDisposition;
    USHORT Flags;
    /* The four bytes before the union and the 4-byte packing put it at offset 4. Natural alignment
       of the 64-bit addresses could move it to 8, and stored lists would then be misread. */
    union {
        struct {
            PHYSICAL_ADDRESS Start;
            ULONG Length;
        } Generic;
        struct {
            PHYSICAL_ADDRESS Start;
            ULONG Length;
        } Port;
        struct {
            ULONG Level;
            ULONG Vector;
            KAFFINITY Affinity;
        } Interrupt;
        struct {
            PHYSICAL_ADDRESS Start;
            ULONG Length;
        } Memory;
        struct {
            ULONG Channel;
            ULONG Port;
            ULONG Reserved1;
        } Dma;
        struct {
            /* Counts the bytes of driver data that follow directly after this descriptor. Plain
               array indexing does not skip them, so such a descriptor belongs at the end of its
               list. */
            ULONG DataSize;
            ULONG Reserved1;
            ULONG Reserved2;
        } DeviceSpecificData;
    } u;
} CM_PARTIAL_RESOURCE_DESCRIPTOR, *PCM_PARTIAL_RESOURCE_DESCRIPTOR;

typedef struct _CM_PARTIAL_RESOURCE_LIST {
    USHORT Version;
    USHORT Revision;
    ULONG Count;
    /* Declared with one element, but Count gives the real number. The header before it takes 2 + 2
       + 4 = 8 bytes, so a list of three needs 8 + 3 * sizeof(CM_PARTIAL_RESOURCE_DESCRIPTOR)
       bytes. */
    CM_PARTIAL_RESOURCE_DESCRIPTOR PartialDescriptors[1];
} CM_PARTIAL_RESOURCE_LIST, *PCM_PARTIAL_RESOURCE_LIST;

typedef struct _CM_FULL_RESOURCE_DESCRIPTOR {
    INTERFACE_TYPE InterfaceType;
    ULONG BusNumber;
    CM_PARTIAL_RESOURCE_LIST PartialResourceList;
} CM_FULL_RESOURCE_DESCRIPTOR, *PCM_FULL_RESOURCE_DESCRIPTOR;

typedef struct _CM_RESOURCE_LIST {
    ULONG Count;
    /* Elements vary in length with their partial lists, so List[1] is at the right address only if
       List[0] holds exactly one partial descriptor. Otherwise step past the last partial
       descriptor to reach the next element. */
    CM_FULL_RESOURCE_DESCRIPTOR List[1];
} CM_RESOURCE_LIST, *PCM_RESOURCE_LIST;
#pragma pack(pop)

/* Device registers are mapped MmNonCached, so that accesses reach the device and are not answered
   from the cache. */
typedef enum _MEMORY_CACHING_TYPE { MmNonCached = FALSE, MmCached = TRUE } MEMORY_CACHING_TYPE;

/* ---- I/O manager records ---- */
#include <winioctl.h>




/* Device characteristics. */
#define FILE_REMOVABLE_MEDIA 0x00000001
#define FILE_READ_ONLY_DEVICE 0x00000002
#define FILE_FLOPPY_DISKETTE 0x00000004
#define FILE_WRITE_ONCE_MEDIA 0x00000008
#define FILE_REMOTE_DEVICE 0x00000010
#define FILE_DEVICE_IS_MOUNTED 0x00000020
#define FILE_VIRTUAL_VOLUME 0x00000040
#define FILE_DEVICE_SECURE_OPEN 0x00000100

/* Device object flags. */
#define DO_VERIFY_VOLUME 0x00000002
/* Reads and writes go through a system copy of the caller's data, found in
   AssociatedIrp.SystemBuffer. This flag and DO_DIRECT_IO do not affect device control requests,
   whose control code names its own transfer method. */
#define DO_BUFFERED_IO 0x00000004
#define DO_EXCLUSIVE 0x00000008
/* Reads and writes get the caller's locked buffer, described by the IRP's MdlAddress, without a
   copy. With neither this nor DO_BUFFERED_IO set, the driver receives the raw address in
   UserBuffer. */
#define DO_DIRECT_IO 0x00000010
#define DO_MAP_IO_BUFFER 0x00000020
#define DO_DEVICE_HAS_NAME 0x00000040
#define DO_DEVICE_INITIALIZING 0x00000080
#define DO_SHUTDOWN_REGISTERED 0x00000800

/* Alignments are masks, one less than the byte count: 0 for bytes, 1 for words and 3 for longs. An
   address fits when address & mask is 0. */
#define FILE_BYTE_ALIGNMENT 0x00000000
#define FILE_WORD_ALIGNMENT 0x00000001
#define FILE_LONG_ALIGNMENT 0x00000003

/* Major function codes. */
#define IRP_MJ_CREATE 0x00
#define IRP_MJ_CREATE_NAMED_PIPE 0x01
#define IRP_MJ_CLOSE 0x02
#define IRP_MJ_READ 0x03
#define IRP_MJ_WRITE 0x04
#define IRP_MJ_QUERY_INFORMATION 0x05
#define IRP_MJ_SET_INFORMATION 0x06
#define IRP_MJ_QUERY_EA 0x07
#define IRP_MJ_SET_EA 0x08
#define IRP_MJ_FLUSH_BUFFERS 0x09
#define IRP_MJ_QUERY_VOLUME_INFORMATION 0x0a
#define IRP_MJ_SET_VOLUME_INFORMATION 0x0b
#define IRP_MJ_DIRECTORY_CONTROL 0x0c
#define IRP_MJ_FILE_SYSTEM_CONTROL 0x0d
#define IRP_MJ_DEVICE_CONTROL 0x0e
#define IRP_MJ_INTERNAL_DEVICE_CONTROL 0x0f
#define IRP_MJ_SHUTDOWN 0x10
#define IRP_MJ_LOCK_CONTROL 0x11
/* Sent when the last handle to an open is closed, and the time to cancel requests still queued for
   it. IRP_MJ_CLOSE follows once the last reference to the file object is gone. */
#define IRP_MJ_CLEANUP 0x12
#define IRP_MJ_CREATE_MAILSLOT 0x13
#define IRP_MJ_QUERY_SECURITY 0x14
#define IRP_MJ_SET_SECURITY 0x15
/* The highest index and not a count, so loops over MajorFunction run up to and including it. Codes
   0x16 to 0x1b have slots in the table but no names here. */
#define IRP_MJ_MAXIMUM_FUNCTION 0x1b

#define SL_PENDING_RETURNED 0x01
/* The three invoke bits live in a stack location's Control and choose the outcomes for which its
   completion routine is called. With none of them set the routine is skipped. */
#define SL_INVOKE_ON_CANCEL 0x20
#define SL_INVOKE_ON_SUCCESS 0x40
#define SL_INVOKE_ON_ERROR 0x80

typedef struct _IO_STATUS_BLOCK {
    union {
        NTSTATUS Status;
        PVOID Pointer;
    };
    /* Usually the number of bytes transferred. For buffered requests it also decides how much of
       the system buffer is copied back to the caller, so it must not exceed the output length. */
    ULONG_PTR Information;
} IO_STATUS_BLOCK, *PIO_STATUS_BLOCK;

/* A memory descriptor list: describes a caller's buffer. In this flat address space the
 * system address of a locked buffer is its own address. */
typedef struct _MDL {
    struct _MDL* Next;
    CSHORT Size;
    CSHORT MdlFlags;
    PVOID Process;
    PVOID MappedSystemVa;
    /* The page-aligned start of the buffer. ByteOffset holds the rest of the address, so
       0x12345678 is kept as StartVa 0x12345000 and ByteOffset 0x678. */
    PVOID StartVa;
    ULONG ByteCount;
    ULONG ByteOffset;
} MDL, *PMDL;

#define MDL_MAPPED_TO_SYSTEM_VA 0x0001
#define MDL_PAGES_LOCKED 0x0002
#define MDL_SOURCE_IS_NONPAGED_POOL 0x0004
#define MDL_ALLOCATED_FIXED_SIZE 0x0008
#define MDL_PARTIAL 0x0010
#define MDL_IO_SPACE 0x0800

/* Joins the page and the offset back into the address the buffer was described with. To reach the
   data a driver asks MmGetSystemAddressForMdl instead. */
#define MmGetMdlVirtualAddress(Mdl) ((PVOID)((PCHAR)((Mdl)->StartVa) + (Mdl)->ByteOffset))
#define MmGetMdlByteCount(Mdl) ((Mdl)->ByteCount)
#define MmGetMdlByteOffset(Mdl) ((Mdl)->ByteOffset)

/* Names what is done to the memory and not to the device. A read request stores data into the
   caller's buffer, so its pages are locked with IoWriteAccess. */
typedef enum _LOCK_OPERATION { IoReadAccess, IoWriteAccess, IoModifyAccess } LOCK_OPERATION;

/* In C, a struct first named inside a parameter list is local to that prototype. Declaring the
   tags here makes the function types below refer to the records defined later. */
struct _DEVICE_OBJECT;
struct _DRIVER_OBJECT;
struct _IRP;
struct _FILE_OBJECT;

/* Returns the status it stored in IoStatus, or STATUS_PENDING after IoMarkIrpPending. Once the IRP
   is completed or passed on it may already be freed, so the status is kept in a local variable. */
typedef NTSTATUS (*PDRIVER_DISPATCH)(struct _DEVICE_OBJECT* DeviceObject, struct _IRP* Irp);
/* Entered with the cancel spin lock held. The routine must release it with
   IoReleaseCancelSpinLock, passing the IRP's CancelIrql, before it completes the IRP with
   STATUS_CANCELLED. */
typedef VOID (*PDRIVER_CANCEL)(struct _DEVICE_OBJECT* DeviceObject, struct _IRP* Irp);
typedef VOID (*PDRIVER_STARTIO)(struct _DEVICE_OBJECT* DeviceObject, struct _IRP* Irp);
/* Undoes what DriverEntry set up: interrupts, timers, symbolic links and devices. Nothing may call
   into the driver's code after it returns. */
typedef VOID (*PDRIVER_UNLOAD)(struct _DRIVER_OBJECT* DriverObject);
typedef NTSTATUS (*PDRIVER_INITIALIZE)(struct _DRIVER_OBJECT* DriverObject,
                                       PUNICODE_STRING RegistryPath);
/* Returning STATUS_MORE_PROCESSING_REQUIRED stops completion and leaves the IRP with this driver,
   which must finish or free it later. Other values let completion go on to the driver above. */
typedef NTSTATUS (*PIO_COMPLETION_ROUTINE)(struct _DEVICE_OBJECT* DeviceObject, struct _IRP* Irp,
                                           PVOID Context);
typedef VOID (*PIO_DPC_ROUTINE)(PKDPC Dpc, struct _DEVICE_OBJECT* DeviceObject, struct _IRP* Irp,
                                PVOID Context);

typedef struct _KDEVICE_QUEUE_ENTRY {
    LIST_ENTRY DeviceListEntry;
    ULONG SortKey;
    BOOLEAN Inserted;
} KDEVICE_QUEUE_ENTRY, *PKDEVICE_QUEUE_ENTRY;

typedef struct _IO_SECURITY_CONTEXT {
    PVOID SecurityQos;
    PVOID AccessState;
    ACCESS_MASK DesiredAccess;
    ULONG FullCreateOptions;
} IO_SECURITY_CONTEXT, *PIO_SECURITY_CONTEXT;

typedef struct _DRIVER_EXTENSION {
    struct _DRIVER_OBJECT* DriverObject;
    PVOID AddDevice;
    ULONG Count;
    UNICODE_STRING ServiceKeyName;
} DRIVER_EXTENSION, *PDRIVER_EXTENSION;

typedef struct _DRIVER_OBJECT {
    CSHORT Type;
    CSHORT Size;
    /* Head of the driver's devices, linked through NextDevice. IoDeleteDevice takes a device off
       the list and may free it, so an unload loop reads NextDevice before the delete. */
    struct _DEVICE_OBJECT* DeviceObject;
    ULONG Flags;
    PVOID DriverStart;
    ULONG DriverSize;
    PVOID DriverSection;
    PDRIVER_EXTENSION DriverExtension;
    UNICODE_STRING DriverName;
    PUNICODE_STRING HardwareDatabase;
    PVOID FastIoDispatch;
    PDRIVER_INITIALIZE DriverInit;
    PDRIVER_STARTIO DriverStartIo;
    PDRIVER_UNLOAD DriverUnload;
    /* Indexed by the IRP_MJ_ codes, with 0x1b + 1 = 28 slots. DriverEntry fills in the requests
       the driver supports. */
    PDRIVER_DISPATCH MajorFunction[IRP_MJ_MAXIMUM_FUNCTION + 1];
} DRIVER_OBJECT, *PDRIVER_OBJECT;

typedef struct _DEVICE_OBJECT {
    CSHORT Type;
    USHORT Size;
    LONG ReferenceCount;
    struct _DRIVER_OBJECT* DriverObject;
    struct _DEVICE_OBJECT* NextDevice;
    struct _DEVICE_OBJECT* AttachedDevice;
    struct _IRP* CurrentIrp;
    PVOID Timer;
    ULONG Flags;
    ULONG Characteristics;
    PVOID Vpb;
    /* The driver's own state for the device, DeviceExtensionSize bytes allocated along with the
       object. It goes away with IoDeleteDevice and is not freed separately. */
    PVOID DeviceExtension;
    DEVICE_TYPE DeviceType;
    /* How many stack locations an IRP sent to this device needs. A caller of IoAllocateIrp passes
       it on, so the drivers below each have a location to use. */
    CCHAR StackSize;
    LIST_ENTRY Queue;
    ULONG AlignmentRequirement;
    /* The one DPC that IoInitializeDpcRequest and IoRequestDpc use. Several interrupts before it
       runs give a single call, so the interrupt routine must record its pending work in the device
       extension. */
    KDPC Dpc;
    ULONG ActiveThreadCount;
    PSECURITY_DESCRIPTOR SecurityDescriptor;
    KEVENT DeviceLock;
    USHORT SectorSize;
    USHORT Spare1;
    PVOID DeviceObjectExtension;
    PVOID Reserved;
} DEVICE_OBJECT, *PDEVICE_OBJECT;

/* One open of a device. Its address identifies the open to the driver; FsContext and
 * FsContext2 are the driver's. */
typedef struct _FILE_OBJECT {
    CSHORT Type;
    CSHORT Size;
    PDEVICE_OBJECT DeviceObject;
    PVOID Vpb;
    PVOID FsContext;
    PVOID FsContext2;
    PVOID SectionObjectPointer;
    PVOID PrivateCacheMap;
    NTSTATUS FinalStatus;
    struct _FILE_OBJECT* RelatedFileObject;
    BOOLEAN LockOperation;
    BOOLEAN DeletePending;
    BOOLEAN ReadAccess;
    BOOLEAN WriteAccess;
    BOOLEAN DeleteAccess;
    BOOLEAN SharedRead;
    BOOLEAN SharedWrite;
    BOOLEAN SharedDelete;
    ULONG Flags;
    UNICODE_STRING FileName;
    LARGE_INTEGER CurrentByteOffset;
    ULONG Waiters;
    ULONG Busy;
    PVOID LastLock;
    KEVENT Lock;
    KEVENT Event;
    PVOID CompletionContext;
} FILE_OBJECT, *PFILE_OBJECT;

typedef struct _IO_STACK_LOCATION {
    UCHAR MajorFunction;
    UCHAR MinorFunction;
    UCHAR Flags;
    UCHAR Control;
    /* MajorFunction decides which member is valid: Create for opens, Read and Write for transfers
       and DeviceIoControl for control requests. Others gives the same storage as plain arguments. */
    union {
        struct {
            PIO_SECURITY_CONTEXT SecurityContext;
            ULONG Options;
            USHORT FileAttributes;
            USHORT ShareAccess;
            ULONG EaLength;
        } Create;
        struct {
            ULONG Length;
            ULONG Key;
            LARGE_INTEGER ByteOffset;
        } Read;
        struct {
            ULONG Length;
            ULONG Key;
            LARGE_INTEGER ByteOffset;
        } Write;
        struct {
            /* With buffered control codes, input and output share one SystemBuffer. The driver
               must take what it needs from the input before it writes output over it. */
            ULONG OutputBufferLength;
            ULONG InputBufferLength;
            ULONG IoControlCode;
            /* The caller's raw input address for METHOD_NEITHER codes. It must be checked with
               ProbeForRead and used in the caller's context. */
            PVOID Type3InputBuffer;
        } DeviceIoControl;
        struct {
            PVOID Argument1;
            PVOID Argument2;
            PVOID Argument3;
            PVOID Argument4;
        } Others;
    } Parameters;
    PDEVICE_OBJECT DeviceObject;
    PFILE_OBJECT FileObject;
    /* Set by the driver above, which writes them into the location of the driver it calls. A
       driver must therefore leave these two alone in its own location. */
    PIO_COMPLETION_ROUTINE CompletionRoutine;
    PVOID Context;
} IO_STACK_LOCATION, *PIO_STACK_LOCATION;

typedef struct _IRP {
    CSHORT Type;
    USHORT Size;
    PMDL MdlAddress;
    ULONG Flags;
    union {
        struct _IRP* MasterIrp;
        LONG IrpCount;
        /* The system copy of the data for buffered requests. It shares storage with MasterIrp and
           IrpCount, so it has meaning only when the transfer method is buffered. */
        PVOID SystemBuffer;
    } AssociatedIrp;
    LIST_ENTRY ThreadListEntry;
    /* Filled in before IoCompleteRequest, as the I/O manager reports the result from here. */
    IO_STATUS_BLOCK IoStatus;
    KPROCESSOR_MODE RequestorMode;
    /* Tells a completion routine that a lower driver marked the IRP pending. The routine then
       calls IoMarkIrpPending itself, so that the mark reaches the locations above. */
    BOOLEAN PendingReturned;
    CHAR StackCount;
    CHAR CurrentLocation;
    /* Set by IoCancelIrp before it takes the cancel routine. A driver that queues an IRP installs
       its routine first and then tests this flag, so a cancellation that came just before is not
       missed. */
    BOOLEAN Cancel;
    KIRQL CancelIrql;
    CCHAR ApcEnvironment;
    UCHAR AllocationFlags;
    PIO_STATUS_BLOCK UserIosb;
    PKEVENT UserEvent;
    union {
        struct {
            PVOID UserApcRoutine;
            PVOID UserApcContext;
        } AsynchronousParameters;
        LARGE_INTEGER AllocationSize;
    } Overlay;
    volatile PDRIVER_CANCEL CancelRoutine;
    PVOID UserBuffer;
    union {
        struct {
            union {
                /* Shares its storage with DriverContext, so a driver can use those four pointers
                   only while the IRP is not in a device queue. */
                KDEVICE_QUEUE_ENTRY DeviceQueueEntry;
                struct {
                    PVOID DriverContext[4];
                };
            };
            PVOID Thread;
            PCHAR AuxiliaryBuffer;
            struct {
                /* Free for the driver's own queue while it holds the IRP. The queue gets the IRP
                   back from the entry's address with CONTAINING_RECORD. */
                LIST_ENTRY ListEntry;
                struct _IO_STACK_LOCATION* CurrentStackLocation;
            };
            struct _FILE_OBJECT* OriginalFileObject;
        } Overlay;
        PVOID CompletionKey;
    } Tail;
} IRP, *PIRP;

static inline PIO_STACK_LOCATION IoGetCurrentIrpStackLocation(PIRP Irp) {
    return Irp->Tail.Overlay.CurrentStackLocation;
}
/* The stack is used from high addresses to low. In an IRP with two locations, the top driver has
   index 1 and the next one index 0. The driver at index 0 has no next location and must not call
   this. */
static inline PIO_STACK_LOCATION IoGetNextIrpStackLocation(PIRP Irp) {
    return Irp->Tail.Overlay.CurrentStackLocation - 1;
}
/* Called before the IRP is queued or started, because another thread may complete and free it at
   once. The dispatch routine must then return STATUS_PENDING. */
static inline void IoMarkIrpPending(PIRP Irp) {
    IoGetCurrentIrpStackLocation(Irp)->Control |= SL_PENDING_RETURNED;
}
static inline void IoCopyCurrentIrpStackLocationToNext(PIRP Irp) {
    PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(Irp);
    /* Stops before CompletionRoutine, so the function codes, parameters and file object are copied
       but this driver's own completion routine and context are not. */
    memcpy(next, IoGetCurrentIrpStackLocation(Irp),
           FIELD_OFFSET(IO_STACK_LOCATION, CompletionRoutine));
    /* The copy brought this driver's Control bits along. Clearing them keeps the lower location
       from claiming to be pending or calling a stale routine. For the same reason
       IoSetCompletionRoutine must come after this function. */
    next->Control = 0;
}
static inline void IoSetCompletionRoutine(PIRP Irp, PIO_COMPLETION_ROUTINE Routine, PVOID Context,
                                          BOOLEAN OnSuccess, BOOLEAN OnError, BOOLEAN OnCancel) {
    /* The routine goes into the next driver's location, so a driver with no location below it
       cannot use this. Success and error together give Control 0x40 | 0x80 = 0xC0; with the three
       choices FALSE the routine is not called. */
    PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(Irp);
    next->CompletionRoutine = Routine;
    next->Context = Context;
    next->Control = 0;
    if (OnSuccess) next->Control |= SL_INVOKE_ON_SUCCESS;
    if (OnError) next->Control |= SL_INVOKE_ON_ERROR;
    if (OnCancel) next->Control |= SL_INVOKE_ON_CANCEL;
}
/* Sets the routine that IoCancelIrp calls; returns the previous one. Atomic, as callers
 * race it against cancellation. */
static inline PDRIVER_CANCEL IoSetCancelRoutine(PIRP Irp, PDRIVER_CANCEL CancelRoutine) {
    /* When a routine had been set, a null result here means that cancellation took it first. The
       cancel routine then completes the IRP, and the caller must leave it alone. */
    return __atomic_exchange_n(&Irp->CancelRoutine, CancelRoutine, __ATOMIC_SEQ_CST);
}

/* The cast works because the parameters line up: DeferredContext carries the device object, and
   IoRequestDpc passes the IRP and context as the two system arguments. The macro uses DeviceObject
   twice, so the argument should have no side effects. */
#define IoInitializeDpcRequest(DeviceObject, DpcRoutine) \
    KeInitializeDpc(&(DeviceObject)->Dpc, (PKDEFERRED_ROUTINE)(DpcRoutine), (DeviceObject))
#define IoRequestDpc(DeviceObject, Irp, Context) \
    KeInsertQueueDpc(&(DeviceObject)->Dpc, (Irp), (Context))

typedef enum _WORK_QUEUE_TYPE {
    CriticalWorkQueue,
    DelayedWorkQueue,
    HyperCriticalWorkQueue,
    MaximumWorkQueue
} WORK_QUEUE_TYPE;
/* Runs in a system thread at PASSIVE_LEVEL, so code at DISPATCH_LEVEL uses a work item for steps
   that may block, such as registry access. */
typedef VOID (*PWORKER_THREAD_ROUTINE)(PVOID Parameter);
/* Storage belongs to the caller and must stay in place until the routine has been called. An item
   already in the queue must not be queued again, since its List links are in use. */
typedef struct _WORK_QUEUE_ITEM {
    LIST_ENTRY List;
    PWORKER_THREAD_ROUTINE WorkerRoutine;
    PVOID Parameter;
} WORK_QUEUE_ITEM, *PWORK_QUEUE_ITEM;
/* The null Flink marks the item as not queued. The do-while wrapper makes the three stores one
   statement, so the macro can stand after an if without braces. */
#define ExInitializeWorkItem(Item, Routine, Context) \
    do {                                             \
        (Item)->WorkerRoutine = (Routine);           \
        (Item)->Parameter = (Context);               \
        (Item)->List.Flink = NULL;                   \
    } while (0)

/* ---- Registry ---- */
typedef enum _KEY_INFORMATION_CLASS {
    KeyBasicInformation,
    KeyNodeInformation,
    KeyFullInformation
} KEY_INFORMATION_CLASS;
typedef struct _KEY_BASIC_INFORMATION {
    LARGE_INTEGER LastWriteTime;
    ULONG TitleIndex;
    /* In bytes and not characters, and Name has no terminator: a name of four characters gives 8.
       A caller that needs a terminated string must add the zero itself. */
    ULONG NameLength;
    WCHAR Name[1];
} KEY_BASIC_INFORMATION, *PKEY_BASIC_INFORMATION;
typedef struct _KEY_NODE_INFORMATION {
    LARGE_INTEGER LastWriteTime;
    ULONG TitleIndex;
    ULONG ClassOffset;
    ULONG ClassLength;
    ULONG NameLength;
    WCHAR Name[1];
} KEY_NODE_INFORMATION, *PKEY_NODE_INFORMATION;
typedef struct _KEY_FULL_INFORMATION {
    LARGE_INTEGER LastWriteTime;
    ULONG TitleIndex;
    ULONG ClassOffset;
    ULONG ClassLength;
    ULONG SubKeys;
    /* The longest subkey name in bytes, without a terminator. It lets a caller size one buffer for
       a whole ZwEnumerateKey loop. */
    ULONG MaxNameLen;
    ULONG MaxClassLen;
    ULONG Values;
    ULONG MaxValueNameLen;
    ULONG MaxValueDataLen;
    WCHAR Class[1];
} KEY_FULL_INFORMATION, *PKEY_FULL_INFORMATION;

typedef enum _KEY_VALUE_INFORMATION_CLASS {
    KeyValueBasicInformation,
    KeyValueFullInformation,
    KeyValuePartialInformation
} KEY_VALUE_INFORMATION_CLASS;
typedef struct _KEY_VALUE_BASIC_INFORMATION {
    ULONG TitleIndex;
    ULONG Type;
    ULONG NameLength;
    WCHAR Name[1];
} KEY_VALUE_BASIC_INFORMATION, *PKEY_VALUE_BASIC_INFORMATION;
typedef struct _KEY_VALUE_FULL_INFORMATION {
    ULONG TitleIndex;
    ULONG Type;
    /* Counted from the start of the record, because the variable-length name lies between the
       fixed members and the data. */
    ULONG DataOffset;
    ULONG DataLength;
    ULONG NameLength;
    WCHAR Name[1];
} KEY_VALUE_FULL_INFORMATION, *PKEY_VALUE_FULL_INFORMATION;
typedef struct _KEY_VALUE_PARTIAL_INFORMATION {
    ULONG TitleIndex;
    ULONG Type;
    ULONG DataLength;
    /* Starts at offset 4 + 4 + 4 = 12, so a query for a four-byte value needs a buffer of 16
       bytes. String data is as long as it was stored and may lack a terminator. */
    UCHAR Data[1];
} KEY_VALUE_PARTIAL_INFORMATION, *PKEY_VALUE_PARTIAL_INFORMATION;

/* ZwCreateKey dispositions (REG_CREATED_NEW_KEY, REG_OPENED_EXISTING_KEY) and options
 * (REG_OPTION_VOLATILE) are winreg.h's. */

typedef NTSTATUS (*PRTL_QUERY_REGISTRY_ROUTINE)(PWSTR ValueName, ULONG ValueType, PVOID ValueData,
                                                ULONG ValueLength, PVOID Context,
                                                PVOID EntryContext);
/* Tables are arrays that end with an entry whose QueryRoutine and Name are both NULL, so a zeroed
   last element is needed to stop the scan. */
typedef struct _RTL_QUERY_REGISTRY_TABLE {
    PRTL_QUERY_REGISTRY_ROUTINE QueryRoutine;
    ULONG Flags;
    PWSTR Name;
    /* Passed to QueryRoutine as its last argument. With RTL_QUERY_REGISTRY_DIRECT it is the
       address that receives the value. */
    PVOID EntryContext;
    ULONG DefaultType;
    PVOID DefaultData;
    ULONG DefaultLength;
} RTL_QUERY_REGISTRY_TABLE, *PRTL_QUERY_REGISTRY_TABLE;

/* Name is a subkey, and the entries after it are looked up there until another subkey or
   RTL_QUERY_REGISTRY_TOPKEY changes the place. */
#define RTL_QUERY_REGISTRY_SUBKEY 0x00000001
#define RTL_QUERY_REGISTRY_TOPKEY 0x00000002
#define RTL_QUERY_REGISTRY_REQUIRED 0x00000004
#define RTL_QUERY_REGISTRY_NOVALUE 0x00000008
#define RTL_QUERY_REGISTRY_NOEXPAND 0x00000010
/* Stores the value without calling QueryRoutine. The destination must suit the type found in the
   registry: a string needs an initialised UNICODE_STRING, and a REG_DWORD needs a ULONG. */
#define RTL_QUERY_REGISTRY_DIRECT 0x00000020
#define RTL_QUERY_REGISTRY_DELETE 0x00000040

#define RTL_REGISTRY_ABSOLUTE 0
#define RTL_REGISTRY_SERVICES 1
#define RTL_REGISTRY_CONTROL 2
#define RTL_REGISTRY_WINDOWS_NT 3
#define RTL_REGISTRY_DEVICEMAP 4
#define RTL_REGISTRY_USER 5
#define RTL_REGISTRY_MAXIMUM 6
/* Combined with the RelativeTo argument to say that Path is really an open key handle. */
#define RTL_REGISTRY_HANDLE 0x40000000
#define RTL_REGISTRY_OPTIONAL 0x80000000

ZEL_BEGIN_DECLS

/* Every driver exports its entry point under this name. */
ZEL_API NTSTATUS DriverEntry(PDRIVER_OBJECT DriverObject, PUNICODE_STRING RegistryPath);

/* ---- Executive ---- */
NTKERNELAPI PVOID ExAllocatePool(POOL_TYPE PoolType, SIZE_T NumberOfBytes);
NTKERNELAPI PVOID ExAllocatePoolWithTag(POOL_TYPE PoolType, SIZE_T NumberOfBytes, ULONG Tag);
NTKERNELAPI VOID ExFreePool(PVOID P);
NTKERNELAPI VOID ExFreePoolWithTag(PVOID P, ULONG Tag);
NTKERNELAPI VOID ExQueueWorkItem(PWORK_QUEUE_ITEM WorkItem, WORK_QUEUE_TYPE QueueType);
/* Does not return: control goes to the nearest exception handler, so locks and resources must be
   released before the call or by that handler. */
NTKERNELAPI VOID ExRaiseStatus(NTSTATUS Status);
NTKERNELAPI VOID KeBugCheckEx(ULONG BugCheckCode, ULONG_PTR P1, ULONG_PTR P2, ULONG_PTR P3,
                              ULONG_PTR P4);
NTKERNELAPI VOID KeBugCheck(ULONG BugCheckCode);
NTSYSAPI ULONG DbgPrint(PCSTR Format, ...);
NTSYSAPI VOID DbgBreakPoint(void);

/* ---- Kernel objects and waits ---- */
NTKERNELAPI VOID KeInitializeEvent(PRKEVENT Event, EVENT_TYPE Type, BOOLEAN State);
/* Returns the previous signal state. Wait is TRUE only when the very next call is a wait, because
   the function then returns with the IRQL still raised. */
NTKERNELAPI LONG KeSetEvent(PRKEVENT Event, KPRIORITY Increment, BOOLEAN Wait);
NTKERNELAPI VOID KeClearEvent(PRKEVENT Event);
NTKERNELAPI LONG KeResetEvent(PRKEVENT Event);
NTKERNELAPI LONG KeReadStateEvent(PRKEVENT Event);
NTKERNELAPI LONG KePulseEvent(PRKEVENT Event, KPRIORITY Increment, BOOLEAN Wait);
NTKERNELAPI VOID KeInitializeMutex(PRKMUTEX Mutex, ULONG Level);
/* Must be called by the owning thread, once for each acquire. */
NTKERNELAPI LONG KeReleaseMutex(PRKMUTEX Mutex, BOOLEAN Wait);
NTKERNELAPI LONG KeReadStateMutex(PRKMUTEX Mutex);
NTKERNELAPI VOID KeInitializeSemaphore(PRKSEMAPHORE Semaphore, LONG Count, LONG Limit);
NTKERNELAPI LONG KeReleaseSemaphore(PRKSEMAPHORE Semaphore, KPRIORITY Increment, LONG Adjustment,
                                    BOOLEAN Wait);
NTKERNELAPI LONG KeReadStateSemaphore(PRKSEMAPHORE Semaphore);
NTKERNELAPI VOID KeInitializeTimer(PKTIMER Timer);
NTKERNELAPI VOID KeInitializeTimerEx(PKTIMER Timer, TIMER_TYPE Type);
/* Uses the time convention described for time-outs below, so -10000 is one millisecond from now.
   Setting a timer that is still pending replaces its due time, and TRUE reports that it was
   pending. */
NTKERNELAPI BOOLEAN KeSetTimer(PKTIMER Timer, LARGE_INTEGER DueTime, PKDPC Dpc);
NTKERNELAPI BOOLEAN KeSetTimerEx(PKTIMER Timer, LARGE_INTEGER DueTime, LONG Period, PKDPC Dpc);
/* FALSE means the timer was not pending. Its DPC may already be queued by then, so a driver
   freeing the record must also deal with the DPC. */
NTKERNELAPI BOOLEAN KeCancelTimer(PKTIMER Timer);
NTKERNELAPI BOOLEAN KeReadStateTimer(PKTIMER Timer);
/* Time-outs are in 100-ns units: negative is relative, positive an absolute system time,
 * NULL waits for ever. */
NTKERNELAPI NTSTATUS KeWaitForSingleObject(PVOID Object, KWAIT_REASON WaitReason,
                                           KPROCESSOR_MODE WaitMode, BOOLEAN Alertable,
                                           PLARGE_INTEGER Timeout);
/* WaitBlockArray may be NULL for up to THREAD_WAIT_OBJECTS (3) objects, as the thread has blocks
   of its own. More, up to MAXIMUM_WAIT_OBJECTS, need an array from the caller that stays valid
   during the wait. */
NTKERNELAPI NTSTATUS KeWaitForMultipleObjects(ULONG Count, PVOID Object[], WAIT_TYPE WaitType,
                                              KWAIT_REASON WaitReason, KPROCESSOR_MODE WaitMode,
                                              BOOLEAN Alertable, PLARGE_INTEGER Timeout,
                                              PKWAIT_BLOCK WaitBlockArray);
#define KeWaitForMutexObject KeWaitForSingleObject
NTKERNELAPI NTSTATUS KeDelayExecutionThread(KPROCESSOR_MODE WaitMode, BOOLEAN Alertable,
                                            PLARGE_INTEGER Interval);
/* Spins without giving up the processor, so it suits hardware delays of a few microseconds. Longer
   delays belong in KeDelayExecutionThread or a timer. */
NTHALAPI VOID KeStallExecutionProcessor(ULONG MicroSeconds);
NTKERNELAPI PKTHREAD KeGetCurrentThread(void);

/* ---- IRQL, spin locks, DPCs ---- */
NTHALAPI KIRQL KeGetCurrentIrql(void);
/* Stores the old level for the matching KeLowerIrql. NewIrql must not be below the current level. */
NTHALAPI VOID KeRaiseIrql(KIRQL NewIrql, PKIRQL OldIrql);
NTHALAPI VOID KeLowerIrql(KIRQL NewIrql);
NTKERNELAPI KIRQL KeRaiseIrqlToDpcLevel(void);
NTKERNELAPI VOID KeInitializeSpinLock(PKSPIN_LOCK SpinLock);
NTHALAPI VOID KeAcquireSpinLock(PKSPIN_LOCK SpinLock, PKIRQL OldIrql);
NTHALAPI VOID KeReleaseSpinLock(PKSPIN_LOCK SpinLock, KIRQL NewIrql);
/* For callers already at DISPATCH_LEVEL, such as DPC routines. It neither raises nor saves the
   IRQL, so it pairs with KeReleaseSpinLockFromDpcLevel. */
NTKERNELAPI VOID KeAcquireSpinLockAtDpcLevel(PKSPIN_LOCK SpinLock);
NTKERNELAPI VOID KeReleaseSpinLockFromDpcLevel(PKSPIN_LOCK SpinLock);
NTKERNELAPI VOID KeInitializeDpc(PRKDPC Dpc, PKDEFERRED_ROUTINE DeferredRoutine,
                                 PVOID DeferredContext);
/* Returns FALSE when the DPC is already queued, and the new arguments are then dropped. Data that
   must not be lost has to travel some other way. */
NTKERNELAPI BOOLEAN KeInsertQueueDpc(PRKDPC Dpc, PVOID SystemArgument1, PVOID SystemArgument2);
NTKERNELAPI BOOLEAN KeRemoveQueueDpc(PRKDPC Dpc);
/* Runs the routine at the interrupt's synchronize level with its lock held, so it cannot overlap
   the service routine. It returns the routine's result, and the routine must be short and must not
   wait. */
NTKERNELAPI BOOLEAN KeSynchronizeExecution(PKINTERRUPT Interrupt,
                                           PKSYNCHRONIZE_ROUTINE SynchronizeRoutine,
                                           PVOID SynchronizeContext);

/* ---- Time ---- */
NTKERNELAPI VOID KeQuerySystemTime(PLARGE_INTEGER CurrentTime);
NTKERNELAPI VOID KeQueryTickCount(PLARGE_INTEGER TickCount);
/* The 100-ns units that one tick adds to the system time. With an increment of 100000, 250 ticks
   are 25000000 units, or 2.5 seconds. */
NTKERNELAPI ULONG KeQueryTimeIncrement(void);
NTHALAPI LARGE_INTEGER KeQueryPerformanceCounter(PLARGE_INTEGER PerformanceFrequency);

/* ---- I/O manager ---- */
NTKERNELAPI NTSTATUS IoCreateDevice(PDRIVER_OBJECT DriverObject, ULONG DeviceExtensionSize,
                                    PUNICODE_STRING DeviceName, DEVICE_TYPE DeviceType,
                                    ULONG DeviceCharacteristics, BOOLEAN Exclusive,
                                    PDEVICE_OBJECT* DeviceObject);
NTKERNELAPI VOID IoDeleteDevice(PDEVICE_OBJECT DeviceObject);
/* Gives the device a second name through which Win32 programs can open it. The link does not go
   away with the device, so IoDeleteSymbolicLink must be called as well. */
NTKERNELAPI NTSTATUS IoCreateSymbolicLink(PUNICODE_STRING SymbolicLinkName,
                                          PUNICODE_STRING DeviceName);
NTKERNELAPI NTSTATUS IoDeleteSymbolicLink(PUNICODE_STRING SymbolicLinkName);
NTKERNELAPI NTSTATUS IoCallDriver(PDEVICE_OBJECT DeviceObject, PIRP Irp);
/* The IRP must not be touched after this call. The boost raises the waiting thread's priority:
   IO_SOUND_INCREMENT for sound devices, IO_NO_INCREMENT when the request was finished at once. */
NTKERNELAPI VOID IoCompleteRequest(PIRP Irp, CCHAR PriorityBoost);
NTKERNELAPI BOOLEAN IoCancelIrp(PIRP Irp);
NTKERNELAPI VOID IoAcquireCancelSpinLock(PKIRQL Irql);
NTKERNELAPI VOID IoReleaseCancelSpinLock(KIRQL Irql);
NTKERNELAPI PIRP IoAllocateIrp(CCHAR StackSize, BOOLEAN ChargeQuota);
NTKERNELAPI VOID IoFreeIrp(PIRP Irp);
/* Describes the buffer but does not lock it; MmProbeAndLockPages or MmBuildMdlForNonPagedPool must
   follow before the memory is used through the MDL. A NULL result means that no MDL was allocated. */
NTKERNELAPI PMDL IoAllocateMdl(PVOID VirtualAddress, ULONG Length, BOOLEAN SecondaryBuffer,
                               BOOLEAN ChargeQuota, PIRP Irp);
NTKERNELAPI VOID IoFreeMdl(PMDL Mdl);
NTKERNELAPI NTSTATUS IoRegisterShutdownNotification(PDEVICE_OBJECT DeviceObject);
NTKERNELAPI VOID IoUnregisterShutdownNotification(PDEVICE_OBJECT DeviceObject);
/* Claims (or, with an empty or NULL list, withdraws) resources for a driver or one of its
 * devices. A claim that overlaps another owner's non-shared claim, or a resource that other
 * hardware decodes, sets *ConflictDetected and is not recorded unless OverrideConflict. */
NTKERNELAPI NTSTATUS IoReportResourceUsage(PUNICODE_STRING DriverClassName,
                                           PDRIVER_OBJECT DriverObject,
                                           PCM_RESOURCE_LIST DriverList, ULONG DriverListSize,
                                           PDEVICE_OBJECT DeviceObject,
                                           PCM_RESOURCE_LIST DeviceList, ULONG DeviceListSize,
                                           BOOLEAN OverrideConflict, PBOOLEAN ConflictDetected);
NTKERNELAPI NTSTATUS IoQueryDeviceDescription(
    PINTERFACE_TYPE BusType, PULONG BusNumber, PCONFIGURATION_TYPE ControllerType,
    PULONG ControllerNumber, PCONFIGURATION_TYPE PeripheralType, PULONG PeripheralNumber,
    PIO_QUERY_DEVICE_ROUTINE CalloutRoutine, PVOID Context);
/* The service routine may be called before this returns, so its context and lock must be ready
   first. Vector, Irql and the affinity mask come from HalGetInterruptVector. */
NTKERNELAPI NTSTATUS IoConnectInterrupt(PKINTERRUPT* InterruptObject,
                                        PKSERVICE_ROUTINE ServiceRoutine, PVOID ServiceContext,
                                        PKSPIN_LOCK SpinLock, ULONG Vector, KIRQL Irql,
                                        KIRQL SynchronizeIrql, KINTERRUPT_MODE InterruptMode,
                                        BOOLEAN ShareVector, KAFFINITY ProcessorEnableMask,
                                        BOOLEAN FloatingSave);
NTKERNELAPI VOID IoDisconnectInterrupt(PKINTERRUPT InterruptObject);

/* ---- Memory manager ---- */
NTKERNELAPI VOID MmProbeAndLockPages(PMDL MemoryDescriptorList, KPROCESSOR_MODE AccessMode,
                                     LOCK_OPERATION Operation);
/* Undoes MmProbeAndLockPages and must come before IoFreeMdl. MDLs from MmBuildMdlForNonPagedPool
   were not locked and are not unlocked. */
NTKERNELAPI VOID MmUnlockPages(PMDL MemoryDescriptorList);
NTKERNELAPI VOID MmBuildMdlForNonPagedPool(PMDL MemoryDescriptorList);
NTKERNELAPI PVOID MmMapLockedPages(PMDL MemoryDescriptorList, KPROCESSOR_MODE AccessMode);
NTKERNELAPI VOID MmUnmapLockedPages(PVOID BaseAddress, PMDL MemoryDescriptorList);
NTKERNELAPI PVOID MmGetSystemAddressForMdl(PMDL Mdl);
NTKERNELAPI PVOID MmGetSystemAddressForMdlSafe(PMDL Mdl, ULONG Priority);
NTKERNELAPI BOOLEAN MmIsAddressValid(PVOID VirtualAddress);
NTKERNELAPI SIZE_T MmSizeOfMdl(PVOID Base, SIZE_T Length);
NTKERNELAPI PVOID MmMapIoSpace(PHYSICAL_ADDRESS PhysicalAddress, SIZE_T NumberOfBytes,
                               MEMORY_CACHING_TYPE CacheType);
/* Takes the same address and byte count as the MmMapIoSpace call it undoes. */
NTKERNELAPI VOID MmUnmapIoSpace(PVOID BaseAddress, SIZE_T NumberOfBytes);
/* Check that a caller's buffer can be read or written; raise STATUS_ACCESS_VIOLATION (the
 * I/O manager fails the request with it) when it cannot. */
NTKERNELAPI VOID ProbeForRead(const volatile VOID* Address, SIZE_T Length, ULONG Alignment);
NTKERNELAPI VOID ProbeForWrite(volatile VOID* Address, SIZE_T Length, ULONG Alignment);

/* ---- Registry ---- */
NTSYSAPI NTSTATUS ZwOpenKey(PHANDLE KeyHandle, ACCESS_MASK DesiredAccess,
                            POBJECT_ATTRIBUTES ObjectAttributes);
NTSYSAPI NTSTATUS ZwCreateKey(PHANDLE KeyHandle, ACCESS_MASK DesiredAccess,
                              POBJECT_ATTRIBUTES ObjectAttributes, ULONG TitleIndex,
                              PUNICODE_STRING Class, ULONG CreateOptions, PULONG Disposition);
NTSYSAPI NTSTATUS ZwDeleteKey(HANDLE KeyHandle);
/* Callers count Index up from 0 until STATUS_NO_MORE_ENTRIES. Deleting keys on the way shifts the
   remaining indexes, so a loop that deletes stays at the same index or runs backwards. */
NTSYSAPI NTSTATUS ZwEnumerateKey(HANDLE KeyHandle, ULONG Index,
                                 KEY_INFORMATION_CLASS KeyInformationClass, PVOID KeyInformation,
                                 ULONG Length, PULONG ResultLength);
NTSYSAPI NTSTATUS ZwQueryKey(HANDLE KeyHandle, KEY_INFORMATION_CLASS KeyInformationClass,
                             PVOID KeyInformation, ULONG Length, PULONG ResultLength);
NTSYSAPI NTSTATUS ZwEnumerateValueKey(HANDLE KeyHandle, ULONG Index,
                                      KEY_VALUE_INFORMATION_CLASS KeyValueInformationClass,
                                      PVOID KeyValueInformation, ULONG Length, PULONG ResultLength);
NTSYSAPI NTSTATUS ZwQueryValueKey(HANDLE KeyHandle, PUNICODE_STRING ValueName,
                                  KEY_VALUE_INFORMATION_CLASS KeyValueInformationClass,
                                  PVOID KeyValueInformation, ULONG Length, PULONG ResultLength);
/* DataSize is in bytes and, for strings, includes the terminating zero: a four-character string
   takes (4 + 1) * 2 = 10. */
NTSYSAPI NTSTATUS ZwSetValueKey(HANDLE KeyHandle, PUNICODE_STRING ValueName, ULONG TitleIndex,
                                ULONG Type, PVOID Data, ULONG DataSize);
NTSYSAPI NTSTATUS ZwDeleteValueKey(HANDLE KeyHandle, PUNICODE_STRING ValueName);
NTSYSAPI NTSTATUS ZwClose(HANDLE Handle);
NTSYSAPI NTSTATUS RtlQueryRegistryValues(ULONG RelativeTo, PCWSTR Path,
                                         PRTL_QUERY_REGISTRY_TABLE QueryTable, PVOID Context,
                                         PVOID Environment);
NTSYSAPI NTSTATUS RtlWriteRegistryValue(ULONG RelativeTo, PCWSTR Path, PCWSTR ValueName,
                                        ULONG ValueType, PVOID ValueData, ULONG ValueLength);
NTSYSAPI NTSTATUS RtlDeleteRegistryValue(ULONG RelativeTo, PCWSTR Path, PCWSTR ValueName);
NTSYSAPI NTSTATUS RtlCheckRegistryKey(ULONG RelativeTo, PWSTR Path);
NTSYSAPI NTSTATUS RtlCreateRegistryKey(ULONG RelativeTo, PWSTR Path);

/* ---- Strings ---- */
NTSYSAPI VOID RtlInitUnicodeString(PUNICODE_STRING DestinationString, PCWSTR SourceString);
NTSYSAPI VOID RtlInitAnsiString(PANSI_STRING DestinationString, PCSTR SourceString);
NTSYSAPI VOID RtlInitString(PSTRING DestinationString, PCSTR SourceString);
/* Appends within the destination's existing MaximumLength and does not allocate. When the text
   does not fit, it fails with STATUS_BUFFER_TOO_SMALL and leaves the destination as it was. */
NTSYSAPI NTSTATUS RtlAppendUnicodeToString(PUNICODE_STRING Destination, PCWSTR Source);
NTSYSAPI NTSTATUS RtlAppendUnicodeStringToString(PUNICODE_STRING Destination,
                                                 PCUNICODE_STRING Source);
/* Text longer than the destination's MaximumLength is cut off without an error, so callers that
   care compare the lengths first. */
NTSYSAPI VOID RtlCopyUnicodeString(PUNICODE_STRING DestinationString,
                                   PCUNICODE_STRING SourceString);
NTSYSAPI NTSTATUS RtlIntegerToUnicodeString(ULONG Value, ULONG Base, PUNICODE_STRING String);
NTSYSAPI NTSTATUS RtlUnicodeStringToInteger(PCUNICODE_STRING String, ULONG Base, PULONG Value);
NTSYSAPI LONG RtlCompareUnicodeString(PCUNICODE_STRING String1, PCUNICODE_STRING String2,
                                      BOOLEAN CaseInSensitive);
NTSYSAPI BOOLEAN RtlEqualUnicodeString(PCUNICODE_STRING String1, PCUNICODE_STRING String2,
                                       BOOLEAN CaseInSensitive);
NTSYSAPI NTSTATUS RtlUpcaseUnicodeString(PUNICODE_STRING DestinationString,
                                         PCUNICODE_STRING SourceString,
                                         BOOLEAN AllocateDestinationString);
NTSYSAPI VOID RtlFreeUnicodeString(PUNICODE_STRING UnicodeString);
NTSYSAPI VOID RtlFreeAnsiString(PANSI_STRING AnsiString);
/* With AllocateDestinationString TRUE the buffer is allocated here and must be released with
   RtlFreeUnicodeString. With FALSE the destination must already have a large enough buffer. */
NTSYSAPI NTSTATUS RtlAnsiStringToUnicodeString(PUNICODE_STRING DestinationString,
                                               PCANSI_STRING SourceString,
                                               BOOLEAN AllocateDestinationString);
NTSYSAPI NTSTATUS RtlUnicodeStringToAnsiString(PANSI_STRING DestinationString,
                                               PCUNICODE_STRING SourceString,
                                               BOOLEAN AllocateDestinationString);
/* The Win32 error that user mode reports for a status. */
NTSYSAPI ULONG RtlNtStatusToDosError(NTSTATUS Status);

/* ---- HAL ---- */
NTHALAPI ULONG HalGetBusData(BUS_DATA_TYPE BusDataType, ULONG BusNumber, ULONG SlotNumber,
                             PVOID Buffer, ULONG Length);
NTHALAPI ULONG HalGetBusDataByOffset(BUS_DATA_TYPE BusDataType, ULONG BusNumber, ULONG SlotNumber,
                                     PVOID Buffer, ULONG Offset, ULONG Length);
/* Turns a bus's own interrupt level into the system vector, and fills in the Irql and Affinity
   that IoConnectInterrupt needs. The raw bus level must not be passed to IoConnectInterrupt. */
NTHALAPI ULONG HalGetInterruptVector(INTERFACE_TYPE InterfaceType, ULONG BusNumber,
                                     ULONG BusInterruptLevel, ULONG BusInterruptVector, PKIRQL Irql,
                                     PKAFFINITY Affinity);
/* AddressSpace: 1 for I/O ports (the translated address is then the port number, used with
 * READ_PORT_/WRITE_PORT_), 0 for memory (map it with MmMapIoSpace). */
NTHALAPI BOOLEAN HalTranslateBusAddress(INTERFACE_TYPE InterfaceType, ULONG BusNumber,
                                        PHYSICAL_ADDRESS BusAddress, PULONG AddressSpace,
                                        PPHYSICAL_ADDRESS TranslatedAddress);

NTHALAPI UCHAR READ_PORT_UCHAR(PUCHAR Port);
NTHALAPI USHORT READ_PORT_USHORT(PUSHORT Port);
NTHALAPI ULONG READ_PORT_ULONG(PULONG Port);
/* Reads the same port Count times into successive bytes of Buffer; the port does not advance. In
   the wider forms Count is in units, so 4 in the USHORT form moves 8 bytes. */
NTHALAPI VOID READ_PORT_BUFFER_UCHAR(PUCHAR Port, PUCHAR Buffer, ULONG Count);
NTHALAPI VOID READ_PORT_BUFFER_USHORT(PUSHORT Port, PUSHORT Buffer, ULONG Count);
NTHALAPI VOID READ_PORT_BUFFER_ULONG(PULONG Port, PULONG Buffer, ULONG Count);
NTHALAPI VOID WRITE_PORT_UCHAR(PUCHAR Port, UCHAR Value);
NTHALAPI VOID WRITE_PORT_USHORT(PUSHORT Port, USHORT Value);
NTHALAPI VOID WRITE_PORT_ULONG(PULONG Port, ULONG Value);
NTHALAPI VOID WRITE_PORT_BUFFER_UCHAR(PUCHAR Port, PUCHAR Buffer, ULONG Count);
NTHALAPI VOID WRITE_PORT_BUFFER_USHORT(PUSHORT Port, PUSHORT Buffer, ULONG Count);
NTHALAPI VOID WRITE_PORT_BUFFER_ULONG(PULONG Port, PULONG Buffer, ULONG Count);
/* Device memory mapped with MmMapIoSpace is reached only through these. */
NTHALAPI UCHAR READ_REGISTER_UCHAR(volatile UCHAR* Register);
NTHALAPI USHORT READ_REGISTER_USHORT(volatile USHORT* Register);
NTHALAPI ULONG READ_REGISTER_ULONG(volatile ULONG* Register);
/* Unlike the port buffer functions, the register address advances along with the buffer, so this
   copies a block of device memory and does not drain a single data register. */
NTHALAPI VOID READ_REGISTER_BUFFER_UCHAR(volatile UCHAR* Register, PUCHAR Buffer, ULONG Count);
NTHALAPI VOID READ_REGISTER_BUFFER_USHORT(volatile USHORT* Register, PUSHORT Buffer, ULONG Count);
NTHALAPI VOID READ_REGISTER_BUFFER_ULONG(volatile ULONG* Register, PULONG Buffer, ULONG Count);
NTHALAPI VOID WRITE_REGISTER_UCHAR(volatile UCHAR* Register, UCHAR Value);
NTHALAPI VOID WRITE_REGISTER_USHORT(volatile USHORT* Register, USHORT Value);
NTHALAPI VOID WRITE_REGISTER_ULONG(volatile ULONG* Register, ULONG Value);
NTHALAPI VOID WRITE_REGISTER_BUFFER_UCHAR(volatile UCHAR* Register, PUCHAR Buffer, ULONG Count);
NTHALAPI VOID WRITE_REGISTER_BUFFER_USHORT(volatile USHORT* Register, PUSHORT Buffer, ULONG Count);
NTHALAPI VOID WRITE_REGISTER_BUFFER_ULONG(volatile ULONG* Register, PULONG Buffer, ULONG Count);

ZEL_END_DECLS
