// Requests from user mode: opening a device through its DOS link, building IRPs for reads,
// writes and device controls with the buffering the device and control code ask for, and
// finishing them (copying back, freeing, telling the caller) when the driver completes them.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "iomgr.h"
#include "kernel.h"
#include "zel/text.h"

namespace zel::ntos {

// Turns an open, read, write, control or close into a Request that owns one IRP, and ends it once
// two things have happened in either order: the driver completed the IRP and its dispatch routine
// returned. Requests are built by NewRequest and go through Dispatch, which lists them as pending
// on their open and calls the driver. Settle joins the two events, then Finish delivers the result
// through the done callback, which WaitFor turns into a blocking call. The close IRP goes out once
// the open is closing and its pending list has run empty.
class DeviceFile {
  public:
    FILE_OBJECT file{};
    PDEVICE_OBJECT device = nullptr;
    std::mutex mutex;
    std::vector<std::shared_ptr<Request>> pending;
    bool closing = false;
    // Set under mutex by whichever of Finish and CloseDevice decides to send IRP_MJ_CLOSE, so the
    // driver gets it once.
    bool closeSent = false;
    // The rights the handle was granted, kept apart from the file object, whose access flags
    // the driver may rewrite.
    bool readGranted = false;
    bool writeGranted = false;
};

// The pending list, a waiting caller and a running completion may all hold references; the IRP,
// its MDLs and the system buffer are freed with the last one.
struct Request : std::enable_shared_from_this<Request> {
    std::shared_ptr<DeviceFile> file;
    IoCompletion done;
    PIRP irp = nullptr;
    void* systemBuffer = nullptr;
    void* copyBackTo = nullptr;  // buffered output
    ULONG copyBackLength = 0;
    IO_SECURITY_CONTEXT security{};
    std::mutex mutex;
    // The mutex above guards these flags: completed and dispatched are the two events Settle
    // joins, and finished lets one caller through to Finish.
    bool completed = false;
    bool dispatched = false;
    bool finished = false;

    ~Request() {
        if (!irp) return;
        for (PMDL mdl = irp->MdlAddress; mdl;) {
            PMDL next = mdl->Next;
            IoFreeMdl(mdl);
            mdl = next;
        }
        free(systemBuffer);
        IoFreeIrp(irp);
    }
};

namespace {

void SendClose(const std::shared_ptr<DeviceFile>& file);

// Runs once both the driver completed the IRP and its dispatch routine returned.
void Finish(const std::shared_ptr<Request>& request) {
    PIRP irp = request->irp;
    IoResult result{irp->IoStatus.Status, irp->IoStatus.Information};
    // NT_ERROR leaves out warnings, so STATUS_BUFFER_OVERFLOW still returns its partial data. The
    // copy is capped at the caller's size: Information 4096 with a 512-byte output copies 512.
    if (request->copyBackTo && !NT_ERROR(result.status)) {
        size_t n = std::min<size_t>(result.information, request->copyBackLength);
        memcpy(request->copyBackTo, request->systemBuffer, n);
    }
    bool sendClose = false;
    auto file = request->file;
    {
        std::lock_guard guard(file->mutex);
        auto& pending = file->pending;
        pending.erase(std::remove(pending.begin(), pending.end(), request), pending.end());
        // Decided in the same locked step that removes the request, so two requests finishing
        // together cannot both send the close. The major code test keeps a finishing close from
        // starting another.
        sendClose = file->closing && !file->closeSent && pending.empty() &&
                    IoGetNextIrpStackLocation(irp)->MajorFunction != IRP_MJ_CLOSE;
        if (sendClose) file->closeSent = true;
    }
    // The callback runs outside the file mutex, since it may submit or cancel on the same open.
    auto done = std::move(request->done);
    if (done) done(result);
    if (!sendClose) return;
    if (ThreadIrql() == PASSIVE_LEVEL) {
        SendClose(file);
        return;
    }
    // The last request of a closed open was completed from a DPC or an interrupt routine: the
    // close is sent at PASSIVE_LEVEL from the kernel's worker thread, as the driver expects it,
    // rather than from inside the routine (with its spin locks held and its IRQL then lost).
    struct DeferredClose {
        WORK_QUEUE_ITEM item;
        std::shared_ptr<DeviceFile> file;
    };
    auto* deferred = new DeferredClose{{}, file};
    ExInitializeWorkItem(
        &deferred->item,
        [](PVOID context) {
            std::unique_ptr<DeferredClose> owned(static_cast<DeferredClose*>(context));
            SendClose(owned->file);
        },
        deferred);
    ExQueueWorkItem(&deferred->item, DelayedWorkQueue);
}

// A driver that completes inside its dispatch routine sets completed first, and Finish runs on the
// submitting thread; one that completes later from elsewhere runs Finish there. Waiting for both
// keeps the IRP from being freed while the dispatch routine may still touch it.
void Settle(const std::shared_ptr<Request>& request, bool fromCompletion) {
    {
        std::lock_guard guard(request->mutex);
        (fromCompletion ? request->completed : request->dispatched) = true;
        if (!request->completed || !request->dispatched || request->finished) return;
        request->finished = true;
    }
    Finish(request);
}

std::shared_ptr<Request> NewRequest(const std::shared_ptr<DeviceFile>& file, UCHAR major,
                                    IoCompletion done) {
    auto request = std::make_shared<Request>();
    request->file = file;
    request->done = std::move(done);
    request->irp = IoAllocateIrp(file->device->StackSize, FALSE);
    reinterpret_cast<IrpHeader*>(reinterpret_cast<char*>(request->irp) - sizeof(IrpHeader))
        ->request = request.get();
    PIRP irp = request->irp;
    irp->RequestorMode = UserMode;
    irp->Tail.Overlay.OriginalFileObject = &file->file;
    PIO_STACK_LOCATION stack = IoGetNextIrpStackLocation(irp);
    stack->MajorFunction = major;
    stack->FileObject = &file->file;
    irp->IoStatus.Status = STATUS_PENDING;
    return request;
}

// For requests the driver has not seen: they are not on the pending list, so this bypasses Settle
// and Finish, and the IRP goes with the last reference.
void FailEarly(const std::shared_ptr<Request>& request, NTSTATUS status) {
    request->irp->IoStatus.Status = status;
    request->irp->IoStatus.Information = 0;
    IoResult result{status, 0};
    auto done = std::move(request->done);
    if (done) done(result);
}

// Calls the driver with the prepared request; the IRP is tracked as pending on its file.
NTSTATUS Dispatch(const std::shared_ptr<Request>& request) {
    auto& file = request->file;
    {
        std::lock_guard guard(file->mutex);
        // Listed before the call, so that CancelIo can find the request and a concurrent close
        // waits for it while the dispatch routine is still running.
        file->pending.push_back(request);
    }
    NTSTATUS status;
    try {
        status = IoCallDriver(file->device, request->irp);
    } catch (const RaisedStatus& raised) {
        // An exception the driver let escape: the request fails with it.
        bool completed;
        {
            std::lock_guard guard(request->mutex);
            completed = request->completed;
        }
        // If the driver completed the IRP before raising, that result stands. Otherwise the
        // exception takes the place of the completion, and the cancel routine is cleared so that a
        // later cancel does not enter the driver.
        if (!completed) {
            request->irp->IoStatus.Status = raised.status;
            request->irp->IoStatus.Information = 0;
            request->irp->CancelRoutine = nullptr;
            Settle(request, true);
        }
        status = raised.status;
    }
    // Undoes a level the driver left raised. It must precede Settle, because Finish may run there
    // and chooses by this level whether to send the close directly.
    ThreadIrql() = PASSIVE_LEVEL;
    Settle(request, false);
    return status;
}

// Blocks until the callback handed to submit has run. The status submit returns is ignored, so
// submit must run the callback on failure too.
IoResult WaitFor(const std::function<NTSTATUS(IoCompletion)>& submit) {
    struct Shared {
        bool done = false;
        IoResult result;
    };
    auto shared = std::make_shared<Shared>();
    submit([shared](const IoResult& r) {
        // The flag changes under the mutex the waiter holds while testing it, so the wake-up
        // cannot slip in between its test and its sleep.
        sched::Lock lock(sched::DispatcherMutex());
        shared->result = r;
        shared->done = true;
        sched::Wake(lock);
    });
    sched::Lock lock(sched::DispatcherMutex());
    sched::BlockUntil(
        lock, [&] { return shared->done; }, kNever);
    return shared->result;
}

void SendClose(const std::shared_ptr<DeviceFile>& file) {
    auto request = NewRequest(file, IRP_MJ_CLOSE, {});
    WaitFor([&](IoCompletion done) {
        request->done = std::move(done);
        return Dispatch(request);
    });
    std::lock_guard guard(Io().mutex);
    auto it = Io().info.find(file->device);
    if (it != Io().info.end()) {
        // The open is given back only after the driver has finished the close, so an exclusive
        // device stays busy until then.
        --it->second.opens;
        ReleaseDevice(file->device);
    }
}

std::string DeviceNameFor(std::string_view name) {
    std::string n(name);
    if (n.rfind("\\\\.\\", 0) == 0) n = "\\DosDevices\\" + n.substr(4);
    std::lock_guard guard(Io().mutex);
    // Links may lead to further links; the limit of eight hops also ends a circular chain. A name
    // without a link is returned as it stands.
    for (int hops = 0; hops < 8; ++hops) {
        auto link = Io().links.find(NameKey(n));
        if (link == Io().links.end()) break;
        n = link->second;
    }
    return n;
}

}  // namespace

void FinishRequest(Request* request) {
    Settle(request->shared_from_this(), true);
}

NTSTATUS OpenDevice(std::string_view name, ACCESS_MASK access, ULONG shareAccess,
                    DeviceFileRef* file) {
    TheHost();
    std::string target = DeviceNameFor(name);
    auto open = std::make_shared<DeviceFile>();
    {
        std::lock_guard guard(Io().mutex);
        auto it = Io().devices.find(NameKey(target));
        if (it == Io().devices.end()) return STATUS_OBJECT_NAME_NOT_FOUND;
        PDEVICE_OBJECT device = it->second;
        auto& info = Io().info[device];
        // Test and count form one step under the Io mutex, so two racing opens of an exclusive
        // device cannot both pass, even while the first create is still in the driver.
        if ((device->Flags & DO_EXCLUSIVE) && info.opens > 0) return STATUS_ACCESS_DENIED;
        ++info.opens;
        open->device = device;
    }
    FILE_OBJECT& fo = open->file;
    fo.Type = 5;
    fo.Size = sizeof(FILE_OBJECT);
    fo.DeviceObject = open->device;
    fo.ReadAccess = (access & (GENERIC_READ | GENERIC_ALL | FILE_READ_DATA)) != 0;
    fo.WriteAccess =
        (access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA)) != 0;
    open->readGranted = fo.ReadAccess;
    open->writeGranted = fo.WriteAccess;
    fo.SharedRead = (shareAccess & FILE_SHARE_READ) != 0;
    fo.SharedWrite = (shareAccess & FILE_SHARE_WRITE) != 0;
    fo.SharedDelete = (shareAccess & FILE_SHARE_DELETE) != 0;
    KeInitializeEvent(&fo.Event, NotificationEvent, FALSE);
    KeInitializeEvent(&fo.Lock, SynchronizationEvent, FALSE);

    auto request = NewRequest(open, IRP_MJ_CREATE, {});
    request->security.DesiredAccess = access;
    PIO_STACK_LOCATION stack = IoGetNextIrpStackLocation(request->irp);
    stack->Parameters.Create.SecurityContext = &request->security;
    stack->Parameters.Create.ShareAccess = static_cast<USHORT>(shareAccess);
    IoResult result = WaitFor([&](IoCompletion done) {
        request->done = std::move(done);
        return Dispatch(request);
    });
    if (!NT_SUCCESS(result.status)) {
        std::lock_guard guard(Io().mutex);
        // A failed create is followed by no cleanup or close IRP, so the count is undone here
        // instead of in SendClose.
        --Io().info[open->device].opens;
        ReleaseDevice(open->device);
        return result.status;
    }
    *file = open;
    return STATUS_SUCCESS;
}

// Refusals run done as well, which Call depends on. The return value is what the dispatch routine
// returned, possibly STATUS_PENDING; the final result goes to done.
NTSTATUS Submit(const DeviceFileRef& file, const IoRequest& r, IoCompletion done) {
    UCHAR major = r.kind == IoKind::Read            ? IRP_MJ_READ
                  : r.kind == IoKind::Write         ? IRP_MJ_WRITE
                  : r.kind == IoKind::DeviceControl ? IRP_MJ_DEVICE_CONTROL
                                                    : IRP_MJ_INTERNAL_DEVICE_CONTROL;
    if (!file || file->closing) {
        IoResult result{STATUS_FILE_CLOSED, 0};
        if (done) done(result);
        return STATUS_FILE_CLOSED;
    }
    auto request = NewRequest(file, major, std::move(done));
    PIRP irp = request->irp;
    PIO_STACK_LOCATION stack = IoGetNextIrpStackLocation(irp);
    ULONG flags = file->device->Flags;
    auto fail = [&](NTSTATUS status) {
        FailEarly(request, status);
        return status;
    };
    auto systemBuffer = [&](size_t size) {
        // At least one byte, so a zero-length read or write still gets a non-null address. Zeroing
        // means bytes the driver leaves unfilled reach the caller as zeros.
        request->systemBuffer = calloc(1, size ? size : 1);
        irp->AssociatedIrp.SystemBuffer = request->systemBuffer;
    };
    auto lockedMdl = [&](void* buffer, ULONG length) {
        PMDL mdl = IoAllocateMdl(buffer, length, FALSE, FALSE, irp);
        mdl->MdlFlags |= MDL_PAGES_LOCKED;
    };

    if (r.kind == IoKind::Read || r.kind == IoKind::Write) {
        bool read = r.kind == IoKind::Read;
        void* buffer = read ? r.output : const_cast<void*>(r.input);
        ULONG length = read ? r.outputLength : r.inputLength;
        // Parameters.Read serves writes too, as the Write member has the same layout.
        stack->Parameters.Read.Length = length;
        stack->Parameters.Read.ByteOffset.QuadPart = r.offset;
        irp->UserBuffer = buffer;
        if (length && !IsMapped(buffer, length)) return fail(STATUS_ACCESS_VIOLATION);
        if (flags & DO_BUFFERED_IO) {
            systemBuffer(length);
            if (read) {
                request->copyBackTo = buffer;
                request->copyBackLength = length;
            } else if (length) {
                memcpy(request->systemBuffer, buffer, length);
            }
        } else if ((flags & DO_DIRECT_IO) && length) {
            lockedMdl(buffer, length);
        }
    } else {
        ULONG code = r.controlCode;
        // A control code names the access it needs (bits 14-15); a handle that was not
        // granted it is refused before the driver sees the request. Internal codes come from
        // kernel mode and are not checked.
        ULONG needed = (code >> 14) & 3;
        if (r.kind == IoKind::DeviceControl &&
            (((needed & FILE_READ_ACCESS) && !file->readGranted) ||
             ((needed & FILE_WRITE_ACCESS) && !file->writeGranted)))
            return fail(STATUS_ACCESS_DENIED);
        stack->Parameters.DeviceIoControl.IoControlCode = code;
        stack->Parameters.DeviceIoControl.InputBufferLength = r.inputLength;
        stack->Parameters.DeviceIoControl.OutputBufferLength = r.outputLength;
        irp->UserBuffer = r.output;
        ULONG method = code & 3;
        if (method != METHOD_NEITHER) {
            if (r.inputLength && !IsMapped(r.input, r.inputLength))
                return fail(STATUS_ACCESS_VIOLATION);
            if (r.outputLength && !IsMapped(r.output, r.outputLength))
                return fail(STATUS_ACCESS_VIOLATION);
        }
        switch (method) {
            case METHOD_BUFFERED:
                if (r.inputLength || r.outputLength) {
                    // Input and output share one buffer: 8 bytes in and 64 out give 64 bytes, the
                    // first 8 holding the input until the driver overwrites them.
                    systemBuffer(std::max(r.inputLength, r.outputLength));
                    if (r.inputLength) memcpy(request->systemBuffer, r.input, r.inputLength);
                }
                request->copyBackTo = r.output;
                request->copyBackLength = r.outputLength;
                break;
            case METHOD_IN_DIRECT:
            case METHOD_OUT_DIRECT:
                if (r.inputLength) {
                    systemBuffer(r.inputLength);
                    memcpy(request->systemBuffer, r.input, r.inputLength);
                }
                // The driver reaches the caller's memory through the MDL, so copyBackTo stays null
                // and Finish copies nothing.
                if (r.outputLength) lockedMdl(r.output, r.outputLength);
                break;
            default:
                stack->Parameters.DeviceIoControl.Type3InputBuffer = const_cast<void*>(r.input);
                break;
        }
    }
    return Dispatch(request);
}

IoResult Call(const DeviceFileRef& file, const IoRequest& request) {
    return WaitFor([&](IoCompletion done) { return Submit(file, request, std::move(done)); });
}

void CancelIo(const DeviceFileRef& file) {
    std::vector<std::shared_ptr<Request>> pending;
    {
        std::lock_guard guard(file->mutex);
        // Cancelling may complete a request at once, and Finish then locks this mutex and edits
        // the list, so the loop works on a copy taken under the lock. The copied references also
        // keep the IRPs alive.
        pending = file->pending;
    }
    for (auto& request : pending) {
        bool finished;
        {
            std::lock_guard guard(request->mutex);
            finished = request->finished || request->completed;
        }
        if (!finished) IoCancelIrp(request->irp);
    }
}

void CloseDevice(const DeviceFileRef& file) {
    {
        std::lock_guard guard(file->mutex);
        if (file->closing) return;
        file->closing = true;
    }
    // Requests may still be pending when the cleanup is sent, which is the driver's chance to
    // complete them. If some remain afterwards, the last one to finish sends the close from
    // Finish.
    auto cleanup = NewRequest(file, IRP_MJ_CLEANUP, {});
    WaitFor([&](IoCompletion done) {
        cleanup->done = std::move(done);
        return Dispatch(cleanup);
    });
    bool sendNow;
    {
        std::lock_guard guard(file->mutex);
        // With nothing else pending, the finishing cleanup has normally claimed the close already,
        // which closeSent shows.
        sendNow = file->pending.empty() && !file->closeSent;
        if (sendNow) file->closeSent = true;
    }
    if (sendNow) SendClose(file);
}

PFILE_OBJECT FileObjectOf(const DeviceFileRef& file) {
    return &file->file;
}

}  // namespace zel::ntos
