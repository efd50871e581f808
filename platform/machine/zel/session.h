// The machine's processes. Every process that starts a machine on a root takes a slot in a
// table that lives in a file under the root and is mapped by all of them. Through it they
// share one virtual clock (the clock moves only when every process of the machine is idle),
// wake each other when shared state changes, and learn when one of them has gone.
#pragma once
#include <winnt.h>
#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "zel/clock.h"

namespace zel::session {

constexpr int kSlots = 64;

// This process's slot, or -1 when the machine's table could not be had (the process then
// runs on its own clock and shares nothing).
ZEL_API int SelfSlot();
// The slot of a process of this machine, or -1.
ZEL_API int SlotOfProcess(pid_t pid);

// Makes the process in `slot` re-examine its waits (and run the kick hooks first). Until it
// has, it counts as running, so the clock cannot move past what the kick will wake.
ZEL_API void Kick(int slot);
// Kick() for every other process of the machine.
ZEL_API void KickAll();
// Runs before each re-examination that a kick causes, without any lock held: for modules
// that must refresh state from outside the process (another process ended, a shared object
// changed).
ZEL_API void AddKickHook(void (*hook)());

// A slot for a process about to be started, counted as running until the process takes it
// (it finds "slot:ticket" in ZEL_SLOT) or the starter gives it back. -1 when the table is
// full. `ticket` names this reservation.
ZEL_API int Reserve(uint64_t* ticket);
// The starter gives back the reservation `ticket` of a process that never took its slot;
// nothing when the slot has been taken, or reserved again since.
ZEL_API void Unreserve(int slot, uint64_t ticket);
// After a process of the machine ended without leaving (killed, crashed): frees its slot,
// releases what it held, and kicks the others. Harmless when it already left.
ZEL_API void Vacate(pid_t pid);
// Leaves the table at the end of this process. Called by the process's last exit handler.
ZEL_API void Leave();

// Functions that run, under the table lock, for a slot whose process has gone (left or
// vacated): shared objects release what it owned.
ZEL_API void AddGoneHook(void (*hook)(int slot));

// Input idle: set by the window system when the process first waits for input with nothing
// to do; read by starters waiting in WaitForInputIdle.
ZEL_API void MarkInputIdle();
ZEL_API bool IsInputIdle(int slot);
// True when process `pid` holds `slot` (a started program has taken the slot reserved for it).
ZEL_API bool SlotHeldBy(int slot, pid_t pid);

// A random number made with the table: processes of this machine prove with it that they
// are (other machines' processes cannot read it). 0 when not joined.
ZEL_API uint64_t Secret();

// Which start of the machine this process belongs to: it counts up each time a process finds
// no other process on the root (the machine was stopped), so state that lasts only while the
// machine runs can be named by it. 0 when not joined.
ZEL_API uint64_t Boot();

// The process holding `slot` (0 free, -1 reserved for a process being started).
ZEL_API pid_t PidOfSlot(int slot);

// Runs `fn` under the table lock when no other process of the machine runs or is being
// started, that is when the machine stops with this process; true when it ran. For clearing
// what lasts only while the machine runs. `fn` must not lock anything.
ZEL_API bool RunIfLast(void (*fn)(void*), void* context);

// The table lock, for shared objects kept in the table's file. It is a leaf: nothing else
// may be locked while it is held. A process that dies holding it does not block the others.
class ZEL_API TableLock {
  public:
    TableLock();
    ~TableLock();
    TableLock(const TableLock&) = delete;
    TableLock& operator=(const TableLock&) = delete;
    bool Held() const { return held_; }

  private:
    bool held_ = false;
};

// Space in the table's file for shared state: one region per kind, zero until first used,
// the same in every process. Null when not joined.
// The service region holds what one process serves for the whole machine (the kernel host);
// it is cleared when the machine starts afresh.
enum Region { kObjectRegion, kAtomRegion, kWindowRegion, kClipboardRegion, kServiceRegion };
ZEL_API void* SharedArea(Region region, size_t* size);

// Messages between processes: the sender counts a delivery to the receiver's slot before it
// sends, the receiver ends it (naming the sender's slot) once the message is in its queue, or
// the sender cancels it when the send failed. Until then the receiver counts as running for
// the machine's clock. A process that goes away takes its pending deliveries with it.
ZEL_API void BeginDelivery(int slot);
ZEL_API void CancelDelivery(int slot);
ZEL_API void EndDelivery(int fromSlot);

namespace detail {
// For the scheduler: the clock cell, the slot publication and the advance of virtual time.
struct Publication {
    bool running;
    Ticks deadline;       // earliest plain deadline of this process's waiters
    Ticks quietDeadline;  // earliest deadline of a Clock::Advance waiter
};
enum Due : uint32_t { kDuePlain = 1, kDueQuiet = 2, kDueKick = 4 };
// The shared clock cell, or null when not joined or not virtual.
std::atomic<Ticks>* SharedNow();
// Publishes this process's state (scheduler lock held). When the machine is then idle, the
// virtual clock moves to the next deadline; the processes that fall due are kicked, and the
// return value tells what falls due in this process (kDuePlain, kDueQuiet or 0).
uint32_t Publish(const Publication& p);
// True when no other process of the machine runs or has a kick pending; then `earliest` is
// the earliest deadline of the other processes.
bool OthersIdleUntil(Ticks* earliest);
// Kicks the other processes that are due at `now` (virtual clock moved by a lone poller).
void KickDueOthers(Ticks now);
// Joins the table under `root` (from the machine's constructor).
void Join(const char* root, bool isVirtual);
// Takes back `tokens` kicks after the scheduler re-examined its waits, and publishes; *due
// as Publish returns it.
void TakeTokens(int tokens, const Publication& p, uint32_t* due);
}  // namespace detail

}  // namespace zel::session
