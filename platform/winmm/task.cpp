// Multimedia tasks: the threads drivers start for their devices, with a per-thread signal
// count for mmTaskBlock and mmTaskSignal.
#include <mmddk.h>

#include <map>

#include "zel/sched.h"

namespace {

namespace sched = zel::sched;

struct TaskStart {
    LPTASKCALLBACK fn;
    DWORD_PTR instance;
};

std::map<DWORD, int>& Signals() {  // guarded by the dispatcher lock
    static auto* signals = new std::map<DWORD, int>;
    return *signals;
}

DWORD WINAPI TaskThread(LPVOID param) {
    TaskStart start = *static_cast<TaskStart*>(param);
    delete static_cast<TaskStart*>(param);
    start.fn(start.instance);
    sched::Lock lock(sched::DispatcherMutex());
    Signals().erase(GetCurrentThreadId());
    return 0;
}

}  // namespace

UINT APIENTRY mmTaskCreate(LPTASKCALLBACK lpfn, HANDLE* lph, DWORD_PTR dwInst) {
    if (!lpfn) return TASKERR_NOTASKSUPPORT;
    auto* start = new TaskStart{lpfn, dwInst};
    HANDLE thread = CreateThread(nullptr, 0, TaskThread, start, 0, nullptr);
    if (!thread) {
        delete start;
        return TASKERR_OUTOFMEMORY;
    }
    if (lph)
        *lph = thread;
    else
        CloseHandle(thread);
    return 0;
}

VOID APIENTRY mmTaskBlock(DWORD h) {
    if (h != GetCurrentThreadId()) return;  // a task blocks only itself
    sched::Lock lock(sched::DispatcherMutex());
    int& count = Signals()[h];  // made here: the wait condition must not allocate
    sched::BlockUntil(
        lock, [&] { return count > 0; }, zel::kNever);
    --count;
}

BOOL APIENTRY mmTaskSignal(DWORD h) {
    if (!h) return FALSE;
    sched::Lock lock(sched::DispatcherMutex());
    ++Signals()[h];
    sched::Wake(lock);
    return TRUE;
}

VOID APIENTRY mmTaskYield(VOID) {
    Sleep(0);
}

DWORD APIENTRY mmGetCurrentTask(VOID) {
    return GetCurrentThreadId();
}
