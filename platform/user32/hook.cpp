// Hooks: chains per hook type, newest first, for one thread or (with a module) every thread
// of the process. A hook type does not run again on a thread while it is already running
// there, so a hook procedure that sends messages does not recurse into itself.
#include "queue.h"
#include "wm.h"

namespace zel::user {

namespace {

// One installed hook. Chains hold it by shared_ptr, so an entry removed by UnhookWindowsHookEx
// stays valid for a thread that is still walking a copy of the chain.
struct Hook {
    HHOOK handle;
    int id;
    HOOKPROC proc;
    uint32_t tid;  // 0: every thread
    bool unicode;
};

// Guarded by Lock(). Handles count up from 0x20010 in steps of 4 and are not reused, so the handle
// of a removed hook does not come to name a newer one.
struct Hooks {
    std::vector<std::shared_ptr<Hook>> all;  // newest first
    uintptr_t next = 0x20010;
};

Hooks& TheHooks() {
    static auto* hooks = new Hooks();
    return *hooks;
}

// The added 1 is for WH_MSGFILTER, which is -1 and so takes bit 0.
thread_local int runningMask = 0;  // bit (id + 1) while a chain of that type runs

// Copies the matching hooks, so the caller can walk them without the lock while other threads
// install or remove hooks.
std::vector<std::shared_ptr<Hook>> Chain(int id) {
    auto guard = Lock();
    std::vector<std::shared_ptr<Hook>> chain;
    uint32_t tid = GetCurrentThreadId();
    for (auto& h : TheHooks().all)
        if (h->id == id && (h->tid == 0 || h->tid == tid)) chain.push_back(h);
    return chain;
}

// Calls just the first hook still installed at or after start. The rest run only if that procedure
// calls CallNextHookEx, which comes back here with a later start. The guard ends before the call,
// so a procedure runs without the lock.
LRESULT RunFrom(const std::vector<std::shared_ptr<Hook>>& chain, size_t start, int code, WPARAM wp,
                LPARAM lp) {
    for (size_t i = start; i < chain.size(); ++i) {
        // Skip hooks removed while the chain ran.
        {
            auto guard = Lock();
            auto& all = TheHooks().all;
            if (std::find(all.begin(), all.end(), chain[i]) == all.end()) continue;
        }
        return chain[i]->proc(code, wp, lp);
    }
    return 0;
}

HHOOK SetHook(int id, HOOKPROC proc, HINSTANCE module, DWORD tid, bool unicode) {
    if (id < WH_MIN || id > WH_MAX || id == 8) {
        SetLastError(ERROR_INVALID_HOOK_FILTER);
        return nullptr;
    }
    if (!proc) {
        SetLastError(ERROR_INVALID_FILTER_PROC);
        return nullptr;
    }
    if (tid == 0 && !module) {
        SetLastError(ERROR_HOOK_NEEDS_HMOD);
        return nullptr;
    }
    // Only another thread's id is looked up. The dispatcher lock is released at the end of this
    // block, before Lock() is taken below.
    if (tid != 0 && tid != GetCurrentThreadId()) {
        // The thread must exist: it has a message queue once it used the window system.
        sched::Lock lock(sched::DispatcherMutex());
        if (!QueueOf(lock, tid)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
    }
    EnsureQueue();
    auto guard = Lock();
    auto& hooks = TheHooks();
    auto h =
        std::make_shared<Hook>(Hook{reinterpret_cast<HHOOK>(hooks.next), id, proc, tid, unicode});
    hooks.next += 4;
    // Inserting at the front keeps the newest-first order that Chain copies.
    hooks.all.insert(hooks.all.begin(), h);
    return h->handle;
}

}  // namespace

// Also false while a chain of this type runs on the thread, since CallHooks would then return 0
// without calling anything.
bool HasHooks(int id) {
    if (runningMask & (1 << (id + 1))) return false;
    auto guard = Lock();
    uint32_t tid = GetCurrentThreadId();
    for (auto& h : TheHooks().all)
        if (h->id == id && (h->tid == 0 || h->tid == tid)) return true;
    return false;
}

// Returns 0 both when nothing ran and when a procedure returned 0, so callers that must tell these
// apart ask HasHooks first.
LRESULT CallHooks(int id, int code, WPARAM wp, LPARAM lp) {
    int bit = 1 << (id + 1);
    if (runningMask & bit) return 0;
    auto chain = Chain(id);
    if (chain.empty()) return 0;
    runningMask |= bit;
    LRESULT r = RunFrom(chain, 0, code, wp, lp);
    runningMask &= ~bit;
    return r;
}

// The CWPSTRUCT lives on this stack frame, so a procedure may use the pointer only during the
// call. WPARAM is 1 unless the message being handled was sent from another thread.
void CallWndProcHooks(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool unicode) {
    (void)unicode;
    CWPSTRUCT cwp{lp, wp, msg, hwnd};
    CallHooks(WH_CALLWNDPROC, HC_ACTION, InSendMessage() ? 0 : 1, reinterpret_cast<LPARAM>(&cwp));
}

}  // namespace zel::user

using namespace zel::user;

extern "C" {

HHOOK WINAPI SetWindowsHookExA(int id, HOOKPROC proc, HINSTANCE module, DWORD tid) {
    return SetHook(id, proc, module, tid, false);
}
HHOOK WINAPI SetWindowsHookExW(int id, HOOKPROC proc, HINSTANCE module, DWORD tid) {
    return SetHook(id, proc, module, tid, true);
}

BOOL WINAPI UnhookWindowsHookEx(HHOOK hhk) {
    auto guard = Lock();
    auto& all = TheHooks().all;
    auto it = std::find_if(all.begin(), all.end(), [&](auto& h) { return h->handle == hhk; });
    if (it == all.end()) {
        SetLastError(ERROR_INVALID_HOOK_HANDLE);
        return FALSE;
    }
    all.erase(it);
    return TRUE;
}

// Finds the caller's own place in a fresh copy of the chain and goes on behind it: with hooks A,
// B, C, a call from A starts at index 1. A handle no longer installed ends the chain with 0. The
// running bit set by CallHooks is not tested here, as it is normally set already.
LRESULT WINAPI CallNextHookEx(HHOOK hhk, int code, WPARAM wp, LPARAM lp) {
    int id = 0;
    {
        auto guard = Lock();
        bool found = false;
        for (auto& h : TheHooks().all)
            if (h->handle == hhk) id = h->id, found = true;
        if (!found) return 0;
    }
    auto chain = Chain(id);
    for (size_t i = 0; i < chain.size(); ++i)
        if (chain[i]->handle == hhk) return RunFrom(chain, i + 1, code, wp, lp);
    return 0;
}

// The system-wide filter type goes first, and a nonzero answer from it keeps the WH_MSGFILTER
// hooks from seeing the message.
static BOOL MsgFilter(LPMSG msg, int code) {
    if (!msg) return FALSE;
    if (HasHooks(WH_SYSMSGFILTER) &&
        CallHooks(WH_SYSMSGFILTER, code, 0, reinterpret_cast<LPARAM>(msg)))
        return TRUE;
    return HasHooks(WH_MSGFILTER) &&
           CallHooks(WH_MSGFILTER, code, 0, reinterpret_cast<LPARAM>(msg)) != 0;
}

BOOL WINAPI CallMsgFilterA(LPMSG msg, int code) {
    return MsgFilter(msg, code);
}
BOOL WINAPI CallMsgFilterW(LPMSG msg, int code) {
    return MsgFilter(msg, code);
}

}  // extern "C"
