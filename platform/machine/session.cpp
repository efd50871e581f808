// The table of the machine's processes: a file under the root ("session"), mapped shared by
// every process of the machine. A robust process-shared mutex guards it, so a process killed
// while holding it does not stop the others. Each slot has a futex word; a wake thread in each
// process sleeps on its own and re-examines the process's waits when kicked.
#include "zel/session.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "zel/sched.h"

namespace zel::session {
namespace {

constexpr uint32_t kMagic = 0x5A534553;  // "SESZ"
constexpr uint32_t kVersion = 5;
// The regions of the shared area, in the order of the Region enumeration.
constexpr size_t kRegionSizes[] = {256 * 1024, 128 * 1024, 256 * 1024, 128 * 1024, 4 * 1024};
constexpr size_t kSharedAreaSize = 772 * 1024;

struct Slot {
    int32_t pid;         // 0 free, -1 reserved for a process being started
    int32_t reservedBy;  // the starter's pid while reserved
    uint64_t ticket;     // names the reservation, so that only its own start gives it back
    uint64_t startTime;  // the host's start time of pid, so a reused pid is not taken for it
    int32_t isVirtual;
    int32_t running;                 // the process has a thread that runs (or has not reported yet)
    int32_t tokens;                  // kicks not yet taken
    int32_t deliveries;              // messages sent to it that it has not yet taken in, in all
    int32_t deliveriesFrom[kSlots];  // and from each sender
    uint32_t due;                    // what the kicks ask for (Due bits)
    int64_t deadline;
    int64_t quietDeadline;
    std::atomic<uint32_t> wakeSeq;
    std::atomic<uint32_t> inputIdle;
};

struct Table {
    uint32_t magic;
    uint32_t version;
    uint64_t secret;  // known only to processes that map the table
    uint64_t boots;   // how often a process found the machine without any other process
    pthread_mutex_t mutex;
    std::atomic<Ticks> now;
    // Slots with a process (pid not 0), so that a process alone on the machine knows it
    // without going through the table on every poll of the clock.
    std::atomic<int32_t> occupied;
    uint64_t tickets;  // reservations made so far
    Slot slots[kSlots];
    alignas(64) unsigned char area[kSharedAreaSize];
};

Table* g_table = nullptr;
int g_self = -1;
bool g_virtual = false;
uint64_t g_boot = 0;

std::mutex g_hooksMutex;
std::vector<void (*)()>& KickHooks() {
    static auto* hooks = new std::vector<void (*)()>();
    return *hooks;
}
std::vector<void (*)(int)>& GoneHooks() {
    static auto* hooks = new std::vector<void (*)(int)>();
    return *hooks;
}

long Futex(std::atomic<uint32_t>* word, int op, uint32_t value) {
    return syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), op, value, nullptr, nullptr, 0);
}

// The host's start time of a live (not zombie) process; 0 when it is gone.
uint64_t HostStartTime(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    size_t paren = stat.rfind(')');
    if (paren == std::string::npos) return 0;
    std::istringstream fields(stat.substr(paren + 2));
    std::string field;
    uint64_t start = 0;
    for (int index = 3; index <= 22 && fields >> field; ++index) {
        if (index == 3 && (field == "Z" || field == "X")) return 0;
        if (index == 22) start = std::stoull(field);
    }
    return start;
}

bool LockTable() {
    if (!g_table) return false;
    int rc = pthread_mutex_lock(&g_table->mutex);
    if (rc == EOWNERDEAD) {
        // Its owner died mid-change; slots and objects hold whole values, so the table is
        // usable as it stands, and the dead process is vacated by whoever notices it.
        pthread_mutex_consistent(&g_table->mutex);
        rc = 0;
    }
    return rc == 0;
}
void UnlockTable() {
    pthread_mutex_unlock(&g_table->mutex);
}

void KickLocked(int index) {
    Slot& s = g_table->slots[index];
    if (s.pid == 0) return;
    ++s.tokens;
    s.due |= detail::kDueKick;
    s.wakeSeq.fetch_add(1);
    Futex(&s.wakeSeq, FUTEX_WAKE, INT32_MAX);
}

void KickOthersLocked() {
    for (int i = 0; i < kSlots; ++i)
        if (i != g_self && g_table->slots[i].pid != 0) KickLocked(i);
}

void CountOccupiedLocked() {
    int32_t n = 0;
    for (const Slot& s : g_table->slots) n += s.pid != 0;
    g_table->occupied.store(n);
}

void ClearLocked(int index) {
    Slot& s = g_table->slots[index];
    s.pid = 0;
    CountOccupiedLocked();
    s.reservedBy = 0;
    s.ticket = 0;
    s.startTime = 0;
    s.running = 0;
    s.tokens = 0;
    s.deliveries = 0;
    std::fill(std::begin(s.deliveriesFrom), std::end(s.deliveriesFrom), 0);
    s.due = 0;
    s.deadline = s.quietDeadline = kNever;
    s.inputIdle.store(0);
}

// `died`: it ended without leaving. A process that left had sent what it counted; one that
// died may have counted a delivery it never sent, which no receiver would ever end.
void GoneLocked(int index, bool died) {
    ClearLocked(index);
    for (Slot& other : g_table->slots) {
        if (!died) break;
        other.deliveries -= other.deliveriesFrom[index];
        other.deliveriesFrom[index] = 0;
    }
    std::vector<void (*)(int)> hooks;
    {
        std::lock_guard<std::mutex> lock(g_hooksMutex);
        hooks = GoneHooks();
    }
    for (auto hook : hooks) hook(index);
    KickOthersLocked();
}

// Frees the slots of processes that are gone without leaving, and reservations whose
// starter is gone.
void SweepLocked() {
    for (int i = 0; i < kSlots; ++i) {
        Slot& s = g_table->slots[i];
        if (i == g_self || s.pid == 0) continue;
        bool gone =
            s.pid > 0 ? HostStartTime(s.pid) != s.startTime : HostStartTime(s.reservedBy) == 0;
        if (gone) GoneLocked(i, true);
    }
}

bool CountsLocked(const Slot& s) {
    return s.pid != 0 && s.isVirtual == static_cast<int32_t>(g_virtual);
}

bool AllIdleLocked() {
    for (int i = 0; i < kSlots; ++i) {
        const Slot& s = g_table->slots[i];
        if (CountsLocked(s) && (s.running || s.tokens > 0 || s.deliveries > 0)) return false;
    }
    return true;
}

// The machine is idle: moves the clock to the next deadline and kicks what falls due. Plain
// waiters due at a time are released before Advance waiters due at the same time.
uint32_t AdvanceLocked() {
    for (;;) {
        Ticks now = g_table->now.load();
        for (uint32_t kind : {detail::kDuePlain, detail::kDueQuiet}) {
            uint32_t self = 0;
            bool any = false;
            for (int i = 0; i < kSlots; ++i) {
                Slot& s = g_table->slots[i];
                if (!CountsLocked(s)) continue;
                Ticks d = kind == detail::kDuePlain ? s.deadline : s.quietDeadline;
                if (d > now) continue;
                any = true;
                if (i == g_self) {
                    self = kind;
                    continue;
                }
                ++s.tokens;
                s.due |= kind;
                s.wakeSeq.fetch_add(1);
                Futex(&s.wakeSeq, FUTEX_WAKE, INT32_MAX);
            }
            if (any) return self;
        }
        Ticks earliest = kNever;
        for (const Slot& s : g_table->slots)
            if (CountsLocked(s)) earliest = std::min({earliest, s.deadline, s.quietDeadline});
        // With no deadline anywhere the machine is deadlocked, as it would be on Windows.
        if (earliest == kNever) return 0;
        g_table->now.store(std::max(now, earliest));
    }
}

void RunKickHooks() {
    std::vector<void (*)()> hooks;
    {
        std::lock_guard<std::mutex> lock(g_hooksMutex);
        hooks = KickHooks();
    }
    for (auto hook : hooks) hook();
}

void WakeThreadMain(int index) {
    Slot& s = g_table->slots[index];
    // Ends when the process has left: the slot may then belong to another process.
    while (g_self == index) {
        uint32_t seen = s.wakeSeq.load();
        int tokens = 0;
        uint32_t due = 0;
        if (LockTable()) {
            if (g_self != index) {
                UnlockTable();
                return;
            }
            tokens = s.tokens;
            due = s.due;
            s.due = 0;
            UnlockTable();
        }
        if (tokens == 0 && due == 0) {
            Futex(&s.wakeSeq, FUTEX_WAIT, seen);
            continue;
        }
        if (due & detail::kDueKick) RunKickHooks();
        // Re-examines the waits; the scheduler then takes the tokens back and publishes.
        sched::detail::OnKick(due, tokens);
    }
}

// Whether the machine's processes share a table: not for a process told to stand alone.
bool Wanted() {
    const char* v = std::getenv("ZEL_SESSION");
    return !(v && std::string(v) == "off");
}

bool MapTable(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    flock(fd, LOCK_EX);
    struct stat st {};
    bool fresh = fstat(fd, &st) == 0 && static_cast<size_t>(st.st_size) < sizeof(Table);
    if (fresh && ftruncate(fd, sizeof(Table)) != 0) {
        flock(fd, LOCK_UN);
        ::close(fd);
        return false;
    }
    void* p = mmap(nullptr, sizeof(Table), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
        flock(fd, LOCK_UN);
        ::close(fd);
        return false;
    }
    auto* table = static_cast<Table*>(p);
    if (fresh || table->magic != kMagic || table->version != kVersion) {
        std::memset(static_cast<void*>(table), 0, sizeof(Table));
        pthread_mutexattr_t attr;
        pthread_mutexattr_init(&attr);
        pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
        pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
        pthread_mutex_init(&table->mutex, &attr);
        pthread_mutexattr_destroy(&attr);
        for (Slot& s : table->slots) s.deadline = s.quietDeadline = kNever;
        std::ifstream random("/dev/urandom", std::ios::binary);
        random.read(reinterpret_cast<char*>(&table->secret), sizeof table->secret);
        table->version = kVersion;
        table->magic = kMagic;
    }
    flock(fd, LOCK_UN);
    ::close(fd);  // the mapping stays
    g_table = table;
    return true;
}

}  // namespace

namespace detail {

void Join(const char* root, bool isVirtual) {
    if (g_table || !Wanted()) return;
    if (!MapTable(std::string(root) + "/session")) return;
    g_virtual = isVirtual;
    if (!LockTable()) {
        g_table = nullptr;
        return;
    }
    SweepLocked();
    int self = -1;
    // A starter may have reserved our slot: "slot:ticket".
    if (const char* v = std::getenv("ZEL_SLOT")) {
        char* end = nullptr;
        long index = std::strtol(v, &end, 10);
        uint64_t ticket = *end == ':' ? std::strtoull(end + 1, nullptr, 10) : 0;
        if (index >= 0 && index < kSlots && g_table->slots[index].pid == -1 &&
            g_table->slots[index].reservedBy == getppid() && g_table->slots[index].ticket == ticket)
            self = static_cast<int>(index);
        unsetenv("ZEL_SLOT");
    }
    bool alone = true;
    for (int i = 0; i < kSlots; ++i)
        if (i != self && g_table->slots[i].pid != 0) alone = false;
    if (self < 0)
        for (int i = 0; i < kSlots && self < 0; ++i)
            if (g_table->slots[i].pid == 0) self = i;
    if (self < 0) {
        UnlockTable();
        g_table = nullptr;
        return;
    }
    if (alone) {
        // The machine starts afresh: what it kept only while it ran is gone.
        g_table->now.store(0);
        ++g_table->boots;
        size_t size = 0;
        std::memset(SharedArea(kServiceRegion, &size), 0, size);
    }
    g_boot = g_table->boots;
    Slot& s = g_table->slots[self];
    s.pid = getpid();
    CountOccupiedLocked();
    s.reservedBy = 0;
    s.ticket = 0;
    s.startTime = HostStartTime(getpid());
    s.isVirtual = isVirtual;
    // Running until the main thread reports to the scheduler.
    s.running = 1;
    s.tokens = 0;
    s.due = 0;
    s.deadline = s.quietDeadline = kNever;
    s.inputIdle.store(0);
    g_self = self;
    KickOthersLocked();
    UnlockTable();
    std::thread(WakeThreadMain, self).detach();
    atexit(Leave);
}

std::atomic<Ticks>* SharedNow() {
    return g_table && g_virtual ? &g_table->now : nullptr;
}

uint32_t Publish(const Publication& p) {
    if (g_self < 0 || !LockTable()) return 0;
    if (g_self < 0) {
        UnlockTable();
        return 0;
    }
    Slot& s = g_table->slots[g_self];
    s.running = p.running;
    s.deadline = p.deadline;
    s.quietDeadline = p.quietDeadline;
    uint32_t due = 0;
    if (g_virtual && !p.running && AllIdleLocked()) due = AdvanceLocked();
    UnlockTable();
    return due;
}

bool OthersIdleUntil(Ticks* earliest) {
    *earliest = kNever;
    if (g_table && g_self >= 0 && g_table->occupied.load() <= 1) return true;  // alone
    if (!LockTable()) return true;
    bool idle = true;
    for (int i = 0; i < kSlots && idle; ++i) {
        const Slot& s = g_table->slots[i];
        if (i == g_self || !CountsLocked(s)) continue;
        if (s.running || s.tokens > 0 || s.deliveries > 0) idle = false;
        *earliest = std::min({*earliest, s.deadline, s.quietDeadline});
    }
    UnlockTable();
    return idle;
}

void KickDueOthers(Ticks now) {
    if (!LockTable()) return;
    for (int i = 0; i < kSlots; ++i) {
        Slot& s = g_table->slots[i];
        if (i == g_self || !CountsLocked(s)) continue;
        uint32_t due = (s.deadline <= now ? uint32_t(kDuePlain) : 0u) |
                       (s.quietDeadline <= now ? uint32_t(kDueQuiet) : 0u);
        if (!due) continue;
        ++s.tokens;
        s.due |= due;
        s.wakeSeq.fetch_add(1);
        Futex(&s.wakeSeq, FUTEX_WAKE, INT32_MAX);
    }
    UnlockTable();
}

void TakeTokens(int tokens, const Publication& p, uint32_t* due) {
    *due = 0;
    if (g_self < 0 || !LockTable()) return;
    if (g_self < 0) {
        UnlockTable();
        return;
    }
    Slot& s = g_table->slots[g_self];
    s.tokens = std::max(0, s.tokens - tokens);
    s.running = p.running;
    s.deadline = p.deadline;
    s.quietDeadline = p.quietDeadline;
    if (g_virtual && !p.running && AllIdleLocked()) *due = AdvanceLocked();
    UnlockTable();
}

}  // namespace detail

int SelfSlot() {
    return g_self;
}

int SlotOfProcess(pid_t pid) {
    if (!LockTable()) return -1;
    int found = -1;
    for (int i = 0; i < kSlots; ++i)
        if (g_table->slots[i].pid == pid) found = i;
    UnlockTable();
    return found;
}

void Kick(int slot) {
    if (slot < 0 || slot >= kSlots || !LockTable()) return;
    if (slot != g_self) KickLocked(slot);
    UnlockTable();
}

void KickAll() {
    if (!LockTable()) return;
    KickOthersLocked();
    UnlockTable();
}

void AddKickHook(void (*hook)()) {
    std::lock_guard<std::mutex> lock(g_hooksMutex);
    KickHooks().push_back(hook);
}

void AddGoneHook(void (*hook)(int)) {
    std::lock_guard<std::mutex> lock(g_hooksMutex);
    GoneHooks().push_back(hook);
}

int Reserve(uint64_t* ticket) {
    *ticket = 0;
    if (!LockTable()) return -1;
    int found = -1;
    for (int i = 0; i < kSlots && found < 0; ++i) {
        Slot& s = g_table->slots[i];
        if (s.pid != 0) continue;
        ClearLocked(i);
        s.pid = -1;
        CountOccupiedLocked();
        s.reservedBy = getpid();
        s.ticket = *ticket = ++g_table->tickets;
        s.isVirtual = g_virtual;
        s.running = 1;
        found = i;
    }
    UnlockTable();
    return found;
}

void Unreserve(int slot, uint64_t ticket) {
    if (slot < 0 || slot >= kSlots || !LockTable()) return;
    // The slot may have been taken and left by its process, then reserved again for
    // another start: that reservation is not this one.
    const Slot& s = g_table->slots[slot];
    if (s.pid == -1 && s.reservedBy == getpid() && s.ticket == ticket) GoneLocked(slot, true);
    UnlockTable();
}

void Vacate(pid_t pid) {
    if (pid <= 0 || !LockTable()) return;
    for (int i = 0; i < kSlots; ++i) {
        Slot& s = g_table->slots[i];
        if (i != g_self && s.pid == pid && HostStartTime(pid) != s.startTime) GoneLocked(i, true);
    }
    UnlockTable();
}

void Leave() {
    if (g_self < 0 || !LockTable()) return;
    // The mapping stays: threads of this process may still be finishing.
    GoneLocked(g_self, false);
    g_self = -1;
    UnlockTable();
}

void MarkInputIdle() {
    if (g_self < 0 || !g_table) return;
    if (g_table->slots[g_self].inputIdle.exchange(1) == 0) KickAll();
}

bool IsInputIdle(int slot) {
    return g_table && slot >= 0 && slot < kSlots && g_table->slots[slot].inputIdle.load() != 0;
}

uint64_t Secret() {
    return g_table ? g_table->secret : 0;
}

uint64_t Boot() {
    return g_table ? g_boot : 0;
}

bool RunIfLast(void (*fn)(void*), void* context) {
    if (!LockTable()) return false;
    SweepLocked();
    bool last = true;
    for (int i = 0; i < kSlots; ++i)
        if (i != g_self && g_table->slots[i].pid != 0) last = false;
    if (last) fn(context);
    UnlockTable();
    return last;
}

pid_t PidOfSlot(int slot) {
    if (!g_table || slot < 0 || slot >= kSlots) return 0;
    return __atomic_load_n(&g_table->slots[slot].pid, __ATOMIC_ACQUIRE);
}

bool SlotHeldBy(int slot, pid_t pid) {
    if (!g_table || slot < 0 || slot >= kSlots) return false;
    return __atomic_load_n(&g_table->slots[slot].pid, __ATOMIC_ACQUIRE) == pid;
}

TableLock::TableLock() : held_(LockTable()) {}
TableLock::~TableLock() {
    if (held_) UnlockTable();
}

void* SharedArea(Region region, size_t* size) {
    if (size) *size = g_table ? kRegionSizes[region] : 0;
    if (!g_table) return nullptr;
    size_t offset = 0;
    for (int r = 0; r < region; ++r) offset += kRegionSizes[r];
    return g_table->area + offset;
}

void BeginDelivery(int slot) {
    if (slot < 0 || slot >= kSlots || g_self < 0 || !LockTable()) return;
    Slot& s = g_table->slots[slot];
    if (s.pid != 0) {
        ++s.deliveries;
        ++s.deliveriesFrom[g_self];
    }
    UnlockTable();
}

void CancelDelivery(int slot) {
    if (slot < 0 || slot >= kSlots || g_self < 0 || !LockTable()) return;
    Slot& s = g_table->slots[slot];
    if (s.deliveriesFrom[g_self] > 0) {
        --s.deliveriesFrom[g_self];
        --s.deliveries;
    }
    UnlockTable();
}

void EndDelivery(int from) {
    // The caller's thread runs (it has just taken the message in), so the machine is not
    // idle here; it becomes so, if at all, when that thread next waits.
    if (from < 0 || from >= kSlots || g_self < 0 || !LockTable()) return;
    Slot& s = g_table->slots[g_self];
    if (s.deliveriesFrom[from] > 0) {
        --s.deliveriesFrom[from];
        --s.deliveries;
    }
    UnlockTable();
}

}  // namespace zel::session
