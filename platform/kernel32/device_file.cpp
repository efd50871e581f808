// Device handles: CreateFile on "\\.\name", ReadFile/WriteFile, DeviceIoControl, the overlapped
// completion of pending requests, GetOverlappedResult, CancelIo, ReadFileEx and WriteFileEx.
#include <memory>

#include "zel/device.h"
#include "zel/sched.h"
#include "zel/sync.h"

namespace zel::devio {
namespace {

// What a submitter and the request's completion share. Guarded by the dispatcher lock.
struct Pending {
    OVERLAPPED* ov = nullptr;
    LPOVERLAPPED_COMPLETION_ROUTINE routine = nullptr;
    sched::ThreadRef thread;  // where the completion routine runs
    bool completed = false;
    bool leftPending = false;  // the submitting call returned with the request pending
    ntos::IoResult result;
};

void QueueRoutine(sched::Lock& lock, const std::shared_ptr<Pending>& p) {
    sched::QueueApc(lock, *p->thread, [p] {
        p->routine(ErrorFromStatus(p->result.status), DWORD(p->result.information), p->ov);
    });
}

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// A failed request hands back no count; a warning (such as a buffer overflow) keeps its count.
DWORD CountOf(const ntos::IoResult& r) {
    return NT_ERROR(r.status) ? 0 : DWORD(r.information);
}

// Sends one request. Without an overlapped handle and record the call waits for the request;
// with them a request the driver leaves pending returns ERROR_IO_PENDING (or TRUE from the Ex
// functions, which always report through their routine).
BOOL Issue(DeviceFile& device, const ntos::IoRequest& request, OVERLAPPED* ov, DWORD* done,
           LPOVERLAPPED_COMPLETION_ROUTINE routine = nullptr) {
    const KernelHost* kernel = Kernel();
    if (!kernel) return FALSE;
    if (!device.overlapped || !ov) {
        ntos::IoResult r = kernel->Call(device.Ref(), request);
        if (ov) {
            ov->Internal = ULONG_PTR(ULONG(r.status));
            ov->InternalHigh = r.information;
            if (ov->hEvent) SetEvent(ov->hEvent);
        }
        if (done) *done = CountOf(r);
        if (!NT_SUCCESS(r.status)) return Fail(ErrorFromStatus(r.status));
        return TRUE;
    }

    ov->Internal = ULONG_PTR(ULONG(STATUS_PENDING));
    ov->InternalHigh = 0;
    if (ov->hEvent) ResetEvent(ov->hEvent);
    auto p = std::make_shared<Pending>();
    p->ov = ov;
    p->routine = routine;
    if (routine) p->thread = sched::AttachCurrentThread();
    HANDLE event = ov->hEvent;
    NTSTATUS status = kernel->Submit(device.Ref(), request, [p, event](const ntos::IoResult& r) {
        {
            sched::Lock lock(sched::DispatcherMutex());
            p->ov->InternalHigh = r.information;
            p->ov->Internal = ULONG_PTR(ULONG(r.status));
            p->result = r;
            p->completed = true;
            if (p->routine && p->leftPending) QueueRoutine(lock, p);
            sched::Wake(lock);
        }
        if (event) SetEvent(event);
    });

    sched::Lock lock(sched::DispatcherMutex());
    if (status == STATUS_PENDING) {
        p->leftPending = true;
        if (p->completed && routine) QueueRoutine(lock, p);
        lock.unlock();
        if (routine) {
            SetLastError(ERROR_SUCCESS);
            return TRUE;
        }
        return Fail(ERROR_IO_PENDING);
    }
    // Completed in the call: the completion has run or is about to.
    sched::BlockUntil(
        lock, [&] { return p->completed; }, kNever);
    ntos::IoResult r = p->result;
    if (!NT_SUCCESS(r.status)) {
        lock.unlock();
        return Fail(ErrorFromStatus(r.status));
    }
    if (routine) QueueRoutine(lock, p);
    lock.unlock();
    if (done) *done = CountOf(r);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

LONGLONG OffsetOf(const OVERLAPPED* ov) {
    return ov ? LONGLONG((ULONGLONG(ov->OffsetHigh) << 32) | ov->Offset) : 0;
}

ntos::IoRequest TransferRequest(bool write, void* buffer, DWORD size, LONGLONG offset) {
    ntos::IoRequest request;
    request.kind = write ? ntos::IoKind::Write : ntos::IoKind::Read;
    if (write) {
        request.input = buffer;
        request.inputLength = size;
    } else {
        request.output = buffer;
        request.outputLength = size;
    }
    request.offset = offset;
    return request;
}

DWORD OpenDeviceFile(const std::string& name, DWORD access, DWORD share, DWORD flags,
                     std::shared_ptr<files::FileObject>* object) {
    const KernelHost* kernel = Kernel();
    if (!kernel) return ERROR_FILE_NOT_FOUND;
    ntos::DeviceFileRef ref;
    NTSTATUS status =
        kernel->OpenDevice("\\\\.\\" + name, files::MapFileAccess(access), share, &ref);
    if (!NT_SUCCESS(status)) return ErrorFromStatus(status);
    auto file = std::make_shared<DeviceFile>(std::move(ref));
    file->overlapped = flags & FILE_FLAG_OVERLAPPED;
    *object = std::move(file);
    return ERROR_SUCCESS;
}

// Device names reach this module from CreateFile once kernel32 is loaded.
[[maybe_unused]] const bool g_registered = (files::SetDeviceOpener(&OpenDeviceFile), true);

std::shared_ptr<files::FileObject> LookupFile(HANDLE handle, DWORD* access = nullptr) {
    auto file = HandleTable::Get().LookupAs<files::FileObject>(handle, access);
    if (!file) SetLastError(ERROR_INVALID_HANDLE);
    return file;
}

// ReadFileEx and WriteFileEx.
BOOL TransferEx(HANDLE handle, bool write, void* buffer, DWORD size, OVERLAPPED* ov,
                LPOVERLAPPED_COMPLETION_ROUTINE routine) {
    DWORD access = 0;
    auto file = LookupFile(handle, &access);
    if (!file) return FALSE;
    if (!ov || !routine || !file->overlapped) return Fail(ERROR_INVALID_PARAMETER);
    DWORD needed = write ? DWORD(FILE_WRITE_DATA | FILE_APPEND_DATA) : DWORD(FILE_READ_DATA);
    if (!(access & needed)) return Fail(ERROR_ACCESS_DENIED);
    if (!buffer && size) return Fail(ERROR_NOACCESS);
    if (auto* device = dynamic_cast<DeviceFile*>(file.get()))
        return Issue(*device, TransferRequest(write, buffer, size, OffsetOf(ov)), ov, nullptr,
                     routine);
    // Other files transfer at once; the routine still runs only in an alertable wait.
    BOOL ok = write ? WriteFile(handle, buffer, size, nullptr, ov)
                    : ReadFile(handle, buffer, size, nullptr, ov);
    if (!ok) return FALSE;
    sched::Lock lock(sched::DispatcherMutex());
    sched::QueueApc(lock, *sched::AttachCurrentThread(),
                    [routine, ov] { routine(ERROR_SUCCESS, DWORD(ov->InternalHigh), ov); });
    lock.unlock();
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

}  // namespace

DeviceFile::~DeviceFile() {
    if (const KernelHost* kernel = Kernel()) kernel->CloseDevice(file_);
}

DWORD DeviceFile::Read(void* buffer, DWORD size, LONGLONG offset, DWORD* done) {
    const KernelHost* kernel = Kernel();
    ntos::IoResult r =
        kernel->Call(file_, TransferRequest(false, buffer, size, offset < 0 ? 0 : offset));
    *done = CountOf(r);
    return NT_SUCCESS(r.status) ? ERROR_SUCCESS : ErrorFromStatus(r.status);
}

DWORD DeviceFile::Write(const void* buffer, DWORD size, LONGLONG offset, DWORD* done) {
    const KernelHost* kernel = Kernel();
    ntos::IoResult r = kernel->Call(
        file_, TransferRequest(true, const_cast<void*>(buffer), size, offset < 0 ? 0 : offset));
    *done = CountOf(r);
    return NT_SUCCESS(r.status) ? ERROR_SUCCESS : ErrorFromStatus(r.status);
}

BOOL Transfer(DeviceFile& device, bool write, void* buffer, DWORD size, DWORD* done,
              OVERLAPPED* ov) {
    return Issue(device, TransferRequest(write, buffer, size, OffsetOf(ov)), ov, done);
}

}  // namespace zel::devio

using namespace zel;
using namespace zel::devio;

extern "C" {

BOOL WINAPI DeviceIoControl(HANDLE handle, DWORD code, LPVOID in, DWORD inSize, LPVOID out,
                            DWORD outSize, LPDWORD returned, LPOVERLAPPED ov) {
    if (returned) *returned = 0;
    DWORD access = 0;
    auto file = LookupFile(handle, &access);
    if (!file) return FALSE;
    auto* device = dynamic_cast<DeviceFile*>(file.get());
    if (!device) return Fail(ERROR_INVALID_FUNCTION);
    // The control code names the access its caller's handle must have been opened with.
    DWORD required = (code >> 14) & 3;
    if (((required & FILE_READ_ACCESS) && !(access & FILE_READ_DATA)) ||
        ((required & FILE_WRITE_ACCESS) && !(access & FILE_WRITE_DATA)))
        return Fail(ERROR_ACCESS_DENIED);
    ntos::IoRequest request;
    request.kind = ntos::IoKind::DeviceControl;
    request.controlCode = code;
    request.input = in;
    request.inputLength = inSize;
    request.output = out;
    request.outputLength = outSize;
    return Issue(*device, request, ov, returned);
}

BOOL WINAPI GetOverlappedResult(HANDLE handle, LPOVERLAPPED ov, LPDWORD transferred, BOOL wait) {
    if (!LookupFile(handle)) return FALSE;
    if (!ov) return Fail(ERROR_INVALID_PARAMETER);
    constexpr ULONG_PTR kPending = ULONG(STATUS_PENDING);
    if (ov->Internal == kPending) {
        if (!wait) return Fail(ERROR_IO_INCOMPLETE);
        if (ov->hEvent) {
            if (WaitForSingleObject(ov->hEvent, INFINITE) != WAIT_OBJECT_0) return FALSE;
        }
        // Without an event (or when someone else reset it) the record itself tells.
        sched::Lock lock(sched::DispatcherMutex());
        sched::BlockUntil(
            lock, [ov] { return ov->Internal != kPending; }, kNever);
    }
    if (transferred) *transferred = DWORD(ov->InternalHigh);
    ULONG status = ULONG(ov->Internal);
    if (status == 0) return TRUE;
    // Device requests leave an NT status; disk files, which complete at once, a Win32 error.
    if (status & 0x80000000u) {
        // Errors carry no count; warnings (a buffer overflow) keep theirs.
        if (NT_ERROR(NTSTATUS(status)) && transferred) *transferred = 0;
        return Fail(ErrorFromStatus(NTSTATUS(status)));
    }
    if (status < 0x10000) return Fail(status);
    return TRUE;
}

BOOL WINAPI CancelIo(HANDLE handle) {
    auto file = LookupFile(handle);
    if (!file) return FALSE;
    if (auto* device = dynamic_cast<DeviceFile*>(file.get())) {
        if (const KernelHost* kernel = Kernel()) kernel->CancelIo(device->Ref());
    }
    return TRUE;
}

BOOL WINAPI ReadFileEx(HANDLE handle, LPVOID buffer, DWORD size, LPOVERLAPPED ov,
                       LPOVERLAPPED_COMPLETION_ROUTINE routine) {
    return TransferEx(handle, false, buffer, size, ov, routine);
}

BOOL WINAPI WriteFileEx(HANDLE handle, LPCVOID buffer, DWORD size, LPOVERLAPPED ov,
                        LPOVERLAPPED_COMPLETION_ROUTINE routine) {
    return TransferEx(handle, true, const_cast<LPVOID>(buffer), size, ov, routine);
}

}  // extern "C"
