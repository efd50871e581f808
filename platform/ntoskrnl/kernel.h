// Inside ntoskrnl.exe: the host's threads, the processor state each thread carries (IRQL), the
// device-level gate that keeps interrupt routines apart from code at device level, and helpers
// the areas share.
#pragma once
#include <ntddk.h>

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "zel/sched.h"

namespace zel::hw {
class Hardware;
}

namespace zel::ntos {

// What ExRaiseStatus and the probe functions throw; the I/O manager fails the request with it.
struct RaisedStatus {
    NTSTATUS status;
};

// A host thread (DPCs, interrupts, work items): an attached scheduler thread that sleeps in the
// wait core until it has work, so the virtual clock moves while it is idle.
class ServiceThread {
  public:
    // hasWork runs under the dispatcher lock. runOne runs with the lock held and may release
    // it while it works (it must hold it again on return).
    ServiceThread(std::function<bool()> hasWork, std::function<void(sched::Lock&)> runOne);
    ~ServiceThread();
    ServiceThread(const ServiceThread&) = delete;
    ServiceThread& operator=(const ServiceThread&) = delete;
    bool IsCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }
    // Waits (dispatcher lock held) until the thread has no work queued and runs none.
    void Drain(sched::Lock& lock);
    // Runs the queued work on the calling thread (dispatcher lock held) unless the thread is
    // running some; true when any ran.
    bool RunHere(sched::Lock& lock);
    // While held (dispatcher lock), the thread leaves queued work to the holder's RunHere.
    void Hold() { ++held_; }
    void Unhold() { --held_; }

  private:
    void Run(sched::Lock& lock);
    int held_ = 0;  // dispatcher lock

    std::function<bool()> hasWork_;
    std::function<void(sched::Lock&)> runOne_;
    bool stop_ = false;  // dispatcher lock
    bool busy_ = false;  // dispatcher lock: a routine is running
    std::thread thread_;
};

// The kernel host of the machine: created on first use, after the machine's hardware, so that
// it stops before the hardware goes.
class Host {
  public:
    Host();
    ~Host();
    // DPC queue (dispatcher lock).
    std::deque<PKDPC> dpcs;
    // Latched interrupt lines waiting for their service routines (dispatcher lock).
    uint32_t pendingLines = 0;
    // Work items (dispatcher lock).
    std::deque<PWORK_QUEUE_ITEM> work;
    // The machine's hardware, once attached.
    hw::Hardware* hardware = nullptr;
    // Waits until no DPC, interrupt routine or work item is queued or running, so that a
    // driver image can be unmapped without a host thread still inside its code.
    void Quiesce();
    // Waits until every latched interrupt line has been serviced and the DPCs the service
    // routines requested have run, as a processor would have done by the time the code that
    // provoked the interrupts goes on. Work items are not waited for.
    void SettleInterrupts();
    // A thread that is about to raise lines calls HoldService, then ServiceHere: that runs the
    // service routines of the latched lines and then the queued DPCs on it (dispatcher lock
    // held, released while they run), as a processor that takes an interrupt in whatever code
    // it runs. Meanwhile the host's threads leave that work to it; what they were already
    // running stays theirs.
    void HoldService();
    void ServiceHere(sched::Lock& lock);
    // Threads between HoldService and the end of ServiceHere (dispatcher lock); the host waits
    // for them when it stops.
    int servingHere = 0;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
Host& TheHost();
// The host once it has started (null before), for callers that must not create it.
Host* RunningHost();

// The device-level gate: held by a thread whose IRQL is above DISPATCH_LEVEL, and by the
// interrupt thread while a service routine runs. Recursive.
void EnterDeviceLevel();
void LeaveDeviceLevel();
KIRQL& ThreadIrql();

// Absolute deadline on the machine clock for an NT time-out (NULL: never).
Ticks DeadlineOf(const LARGE_INTEGER* timeout);

// Reports a fatal driver error the way a checked kernel would: to the debug output, then stops.
[[noreturn]] void BugCheck(ULONG code, const std::string& what);
// Reports a driver error that a free kernel lets pass: to the debug output only.
void Complain(const std::string& what);

// Spin locks: also used for the cancel lock and interrupt locks.
void SpinAcquire(PKSPIN_LOCK lock);
void SpinRelease(PKSPIN_LOCK lock);

// Counted strings <-> UTF-8.
std::string Utf8Of(const UNICODE_STRING* s);
std::string Utf8Of(PCWSTR s);
std::u16string WideOf(const UNICODE_STRING* s);

// True when [p, p + length) lies in mapped memory (a null pointer with a length does not).
bool IsMapped(const void* p, size_t length);

// Interrupt lines (hal.cpp): runs the service routines of a latched line.
void ServiceLine(unsigned line);
// Set while the calling thread is going to serve latched lines and requested DPCs itself
// (Host::ServiceHere): raising a line or queueing a DPC then wakes no host thread for it.
bool& ServingHere();
// Binds the card's time base to the machine clock and listens to the bus's interrupt lines.
void AttachHardware(hw::Hardware& hardware);
void DetachHardware(hw::Hardware& hardware);

}  // namespace zel::ntos
