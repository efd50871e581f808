// The host's threads and its place in the machine.
#include <sys/mman.h>
#include <unistd.h>

#include <zel/hw/hardware.h>

#include <atomic>
#include <cstdlib>

#include "kernel.h"
#include "zel/debug.h"
#include "zel/machine.h"

namespace zel::ntos {

ServiceThread::ServiceThread(std::function<bool()> hasWork,
                             std::function<void(sched::Lock&)> runOne)
    : hasWork_(std::move(hasWork)), runOne_(std::move(runOne)) {
    auto state = sched::PrepareThread();
    thread_ = std::thread([this, state] {
        sched::AdoptThreadState(state);
        sched::Lock lock(sched::DispatcherMutex());
        for (;;) {
            sched::BlockUntil(
                lock, [this] { return stop_ || (!busy_ && !held_ && hasWork_()); }, kNever);
            if (stop_) break;
            // Another thread may have run the work here since this one was woken.
            if (busy_ || !hasWork_()) continue;
            Run(lock);
        }
        lock.unlock();
        sched::DetachCurrentThread();
    });
}

void ServiceThread::Run(sched::Lock& lock) {
    busy_ = true;
    runOne_(lock);
    busy_ = false;
    sched::Wake(lock);
}

bool ServiceThread::RunHere(sched::Lock& lock) {
    bool ran = false;
    while (!stop_ && !busy_ && hasWork_()) {
        Run(lock);
        ran = true;
    }
    return ran;
}

ServiceThread::~ServiceThread() {
    {
        sched::Lock lock(sched::DispatcherMutex());
        stop_ = true;
        sched::Wake(lock);
        // Work run on another thread uses this object until it ends.
        sched::BlockUntil(
            lock, [this] { return !busy_; }, kNever);
    }
    sched::OutsideWait outside;
    thread_.join();
}

void ServiceThread::Drain(sched::Lock& lock) {
    if (IsCurrent()) return;
    sched::BlockUntil(
        lock, [this] { return stop_ || (!busy_ && !held_ && !hasWork_()); }, kNever);
}

struct Host::Impl {
    std::unique_ptr<ServiceThread> dpc, interrupts, worker;
};

namespace {
std::atomic<Host*> g_running{nullptr};
}

Host* RunningHost() {
    return g_running.load();
}

Host::Host() : impl_(std::make_unique<Impl>()) {
    g_running = this;
    impl_->dpc = std::make_unique<ServiceThread>(
        [this] { return !dpcs.empty(); },
        [this](sched::Lock& lock) {
            PKDPC dpc = dpcs.front();
            dpcs.pop_front();
            PVOID a1 = dpc->SystemArgument1, a2 = dpc->SystemArgument2;
            dpc->Lock = nullptr;
            lock.unlock();
            ThreadIrql() = DISPATCH_LEVEL;
            dpc->DeferredRoutine(dpc, dpc->DeferredContext, a1, a2);
            if (ThreadIrql() != DISPATCH_LEVEL) Complain("a DPC routine returned at another IRQL");
            ThreadIrql() = PASSIVE_LEVEL;
            lock.lock();
        });
    impl_->interrupts =
        std::make_unique<ServiceThread>([this] { return pendingLines != 0; },
                                        [this](sched::Lock& lock) {
                                            uint32_t lines = pendingLines;
                                            pendingLines = 0;
                                            lock.unlock();
                                            for (unsigned line = 0; line < 32; ++line)
                                                if (lines & (1u << line)) ServiceLine(line);
                                            lock.lock();
                                        });
    impl_->worker = std::make_unique<ServiceThread>([this] { return !work.empty(); },
                                                    [this](sched::Lock& lock) {
                                                        PWORK_QUEUE_ITEM item = work.front();
                                                        work.pop_front();
                                                        lock.unlock();
                                                        item->List.Flink = nullptr;
                                                        item->WorkerRoutine(item->Parameter);
                                                        ThreadIrql() = PASSIVE_LEVEL;
                                                        lock.lock();
                                                    });
}

void Host::Quiesce() {
    sched::Lock lock(sched::DispatcherMutex());
    // Each may queue work for the others (an interrupt routine requests a DPC), so repeat
    // until all three are idle at once.
    for (;;) {
        impl_->interrupts->Drain(lock);
        impl_->dpc->Drain(lock);
        impl_->worker->Drain(lock);
        if (pendingLines == 0 && dpcs.empty() && work.empty()) break;
    }
}

void Host::HoldService() {
    ++servingHere;
    impl_->interrupts->Hold();
    impl_->dpc->Hold();
}

void Host::ServiceHere(sched::Lock& lock) {
    // Service routines first, with the lines they raise again and the DPCs they request left
    // to this loop; then the DPCs, with the interrupt thread free again, since a DPC may wait
    // for a line's service routine.
    ServingHere() = true;
    impl_->interrupts->RunHere(lock);
    ServingHere() = false;
    impl_->interrupts->Unhold();
    impl_->dpc->RunHere(lock);
    impl_->dpc->Unhold();
    // What the host's threads were busy with, they find when they are done; a stopping host
    // waits for this thread to leave.
    if ((--servingHere == 0 && g_running.load() != this) || pendingLines || !dpcs.empty())
        sched::Wake(lock);
}

bool& ServingHere() {
    thread_local bool serving = false;
    return serving;
}

void Host::SettleInterrupts() {
    sched::Lock lock(sched::DispatcherMutex());
    // A service routine may request a DPC, and a DPC may touch the device and raise a line
    // again, so repeat until both threads are idle at once.
    for (;;) {
        impl_->interrupts->Drain(lock);
        impl_->dpc->Drain(lock);
        if (pendingLines == 0 && dpcs.empty()) break;
    }
}

Host::~Host() {
    if (hardware) DetachHardware(*hardware);
    {
        sched::Lock lock(sched::DispatcherMutex());
        g_running = nullptr;
        sched::BlockUntil(
            lock, [this] { return servingHere == 0; }, kNever);
    }
    impl_.reset();
}

Host& TheHost() {
    // The hardware first: the machine destroys components in reverse order of creation.
    // The component table is locked while a component is built, so the host attaches to the
    // hardware after it is built.
    auto& hardware = hw::MachineHardware();
    Host& host = machine().Component<Host>();
    static std::once_flag attached;
    std::call_once(attached, [&] {
        AttachHardware(hardware);
        host.hardware = &hardware;
    });
    return host;
}

KIRQL& ThreadIrql() {
    thread_local KIRQL irql = PASSIVE_LEVEL;
    return irql;
}

// The gate and contended spin locks wait in the wait core, so that a waiter counts as blocked
// exactly while the holder keeps it out, and runs again as soon as it is let in.
namespace {
uint32_t g_gateOwner = 0;  // dispatcher lock
int g_gateDepth = 0;
int g_gateWaiters = 0;  // dispatcher lock
std::atomic<int> g_spinWaiters{0};
}  // namespace

void EnterDeviceLevel() {
    uint32_t me = sched::CurrentThreadId();
    sched::Lock lock(sched::DispatcherMutex());
    auto take = [me] {
        if (g_gateOwner != 0 && g_gateOwner != me) return false;
        g_gateOwner = me;
        ++g_gateDepth;
        return true;
    };
    ++g_gateWaiters;
    sched::BlockUntil(lock, take, kNever);
    --g_gateWaiters;
}

void LeaveDeviceLevel() {
    sched::Lock lock(sched::DispatcherMutex());
    if (--g_gateDepth == 0) {
        g_gateOwner = 0;
        if (g_gateWaiters > 0) sched::Wake(lock);
    }
}

namespace {
bool TryTake(PKSPIN_LOCK lock) {
    ULONG_PTR expected = 0;
    return __atomic_compare_exchange_n(lock, &expected, 1, false, __ATOMIC_ACQUIRE,
                                       __ATOMIC_RELAXED);
}
}  // namespace

void SpinAcquire(PKSPIN_LOCK lock) {
    if (TryTake(lock)) return;
    ++g_spinWaiters;
    {
        sched::Lock guard(sched::DispatcherMutex());
        sched::BlockUntil(
            guard, [lock] { return TryTake(lock); }, kNever);
    }
    --g_spinWaiters;
}

void SpinRelease(PKSPIN_LOCK lock) {
    __atomic_store_n(lock, 0, __ATOMIC_RELEASE);
    if (g_spinWaiters.load() > 0) {
        sched::Lock guard(sched::DispatcherMutex());
        sched::Wake(guard);
    }
}

Ticks DeadlineOf(const LARGE_INTEGER* timeout) {
    if (!timeout) return kNever;
    auto& clock = sched::TheClock();
    if (timeout->QuadPart < 0) {
        Ticks now = clock.Now();
        Ticks delta = -timeout->QuadPart;
        return delta > kNever - now ? kNever : now + delta;
    }
    Ticks since = timeout->QuadPart - clock.BootFileTime();
    return since < 0 ? 0 : since;
}

void Complain(const std::string& what) {
    debug::Output("*** kernel: " + what + "\n");
}

void BugCheck(ULONG code, const std::string& what) {
    char text[64];
    snprintf(text, sizeof text, "*** STOP: 0x%08X ", code);
    debug::Output(std::string(text) + what + "\n");
    fprintf(stderr, "%s%s\n", text, what.c_str());
    std::abort();
}

bool IsMapped(const void* p, size_t length) {
    if (length == 0) return true;
    if (!p) return false;
    static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    uintptr_t start = reinterpret_cast<uintptr_t>(p) & ~(page - 1);
    uintptr_t end = reinterpret_cast<uintptr_t>(p) + length;
    if (end < reinterpret_cast<uintptr_t>(p)) return false;
    size_t pages = (end - start + page - 1) / page;
    std::vector<unsigned char> residency(pages);
    return mincore(reinterpret_cast<void*>(start), end - start, residency.data()) == 0;
}

}  // namespace zel::ntos

using namespace zel;
using namespace zel::ntos;

extern "C" {

VOID ExRaiseStatus(NTSTATUS Status) {
    throw RaisedStatus{Status};
}

VOID KeBugCheckEx(ULONG BugCheckCode, ULONG_PTR P1, ULONG_PTR P2, ULONG_PTR P3, ULONG_PTR P4) {
    char text[96];
    snprintf(text, sizeof text, "(0x%lX, 0x%lX, 0x%lX, 0x%lX)", (unsigned long)P1,
             (unsigned long)P2, (unsigned long)P3, (unsigned long)P4);
    BugCheck(BugCheckCode, text);
}

VOID KeBugCheck(ULONG BugCheckCode) {
    BugCheck(BugCheckCode, "");
}

VOID DbgBreakPoint(void) {
    Complain("break point");
}

VOID ExQueueWorkItem(PWORK_QUEUE_ITEM WorkItem, WORK_QUEUE_TYPE) {
    Host& host = TheHost();
    sched::Lock lock(sched::DispatcherMutex());
    host.work.push_back(WorkItem);
    WorkItem->List.Flink = &WorkItem->List;
    sched::Wake(lock);
}

}  // extern "C"
