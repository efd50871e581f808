// Windows of the machine's other processes: the published window list and registered names
// in the machine's process table, and the local sockets that carry messages between
// processes. A message to another process counts as a delivery until the receiver has put it
// in its queue, so the machine's clock cannot move past it (zel/session.h).
#include "remote.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "queue.h"
#include "wm.h"
#include "zel/machine.h"
#include "zel/sched.h"
#include "zel/session.h"
#include "zel/text.h"
#include "zel/socket_io.h"

namespace zel::user {
// Set by the message code: called once a sent message is in the target thread's queue.
extern thread_local std::function<void()>* t_onQueued;
// Set while a message from another process is delivered: broadcasts stay in this process.
extern thread_local bool t_fromRemote;
}  // namespace zel::user

namespace zel::user::remote {
namespace {

// Lets windows of separate processes see and message one another. Publish writes top-level windows
// to a shared table, which is read and changed under session::TableLock. A request finds its
// target there and goes through Transact, over one kept connection per process slot; at the other
// end Serve reads it and Deliver acts on it or hands it to the window's thread. The writing side
// calls BeginDelivery before it writes, and the reading side calls EndDelivery once it has taken
// the message over, so these calls must stay paired.
constexpr uint32_t kHandleRange = 0x40000;
constexpr uint32_t kWindowMagic = 0x4E4E4957;  // "WINN"
constexpr uint32_t kAtomMagic = 0x4D4F5441;    // "ATOM"
constexpr size_t kClassLength = 64;
constexpr size_t kTitleLength = 128;
constexpr size_t kAtomLength = 128;

// Lies in memory that several processes use, so it holds fixed-size values and no pointers. cls
// and title are cut to fit.
struct WindowRecord {
    uint32_t hwnd;  // 0: free
    int32_t slot;
    uint32_t pid;
    uint32_t tid;
    uint32_t style;
    uint32_t reserved;
    uint64_t order;
    char16_t cls[kClassLength];
    char16_t title[kTitleLength];
};

// records is declared with one element but runs to the end of the shared area; capacity holds the
// real count. nextOrder only grows and numbers windows as they are added.
struct WindowArea {
    uint32_t magic;
    uint32_t capacity;
    uint64_t nextOrder;
    WindowRecord records[1];
};

// A name's index plus 0xC000 is its atom. Names are only appended here, so an atom keeps its
// meaning.
struct AtomArea {
    uint32_t magic;
    uint32_t count;
    char16_t names[1][kAtomLength];
};

// Table lock held.
WindowArea* Windows() {
    size_t size = 0;
    auto* area = static_cast<WindowArea*>(session::SharedArea(session::kWindowRegion, &size));
    if (!area) return nullptr;
    // Whoever finds the magic number missing sets the area up; zeroed records have hwnd 0 and so
    // count as free.
    if (area->magic != kWindowMagic) {
        std::memset(static_cast<void*>(area), 0, size);
        // The header takes 16 bytes and a record 416, so an area of 41,616 bytes would hold 100
        // records.
        area->capacity =
            static_cast<uint32_t>((size - offsetof(WindowArea, records)) / sizeof(WindowRecord));
        area->magic = kWindowMagic;
    }
    return area;
}

// Table lock held. The capacity is worked out from the area's size on each call, as AtomArea has
// no field for it.
AtomArea* Atoms(uint32_t* capacity) {
    size_t size = 0;
    auto* area = static_cast<AtomArea*>(session::SharedArea(session::kAtomRegion, &size));
    if (!area) return nullptr;
    *capacity = static_cast<uint32_t>((size - offsetof(AtomArea, names)) /
                                      (kAtomLength * sizeof(char16_t)));
    if (area->magic != kAtomMagic) {
        std::memset(static_cast<void*>(area), 0, size);
        area->magic = kAtomMagic;
    }
    return area;
}

// A process went away: its windows are gone (table lock held).
void ProcessGone(int slot) {
    // Reads the area directly rather than through Windows(), so a departing process does not cause
    // the table to be set up.
    size_t size = 0;
    auto* area = static_cast<WindowArea*>(session::SharedArea(session::kWindowRegion, &size));
    if (!area || area->magic != kWindowMagic) return;
    for (uint32_t i = 0; i < area->capacity; ++i)
        if (area->records[i].hwnd && area->records[i].slot == slot) area->records[i].hwnd = 0;
}
[[maybe_unused]] const bool g_goneHook = (session::AddGoneHook(ProcessGone), true);

bool Joined() {
    machine();
    return session::SelfSlot() >= 0;
}

void Copy(char16_t* out, size_t capacity, const std::u16string& s) {
    // One place is kept for the terminator: a 200-unit title is stored as 127 units and a zero.
    // capacity must be at least 1, or the subtraction wraps.
    size_t n = std::min(s.size(), capacity - 1);
    std::memcpy(out, s.data(), n * sizeof(char16_t));
    out[n] = 0;
}

Entry EntryOf(const WindowRecord& r) {
    return {reinterpret_cast<HWND>(uintptr_t{r.hwnd}), r.pid, r.tid, r.style, r.cls, r.title};
}

// ---- Messages between processes.

enum Kind : uint32_t {
    // These values travel between processes, so sender and receiver must agree on them. Zero is
    // not used and would end in Deliver's default case.
    kPost = 1,
    kSend,
    kCopyData,
    kBroadcastPost,
    kBroadcastSend,
    kShow,
    kForeground,
    kStyle
};

// Copied to the socket as raw bytes, followed by dataLength bytes of payload. Callers leave secret
// and fromSlot zero, as Transact fills them in.
struct Frame {
    uint64_t secret;  // the machine's: a request without it is refused
    uint32_t kind;
    int32_t fromSlot;
    uint32_t hwnd;
    uint32_t msg;
    uint64_t wp;
    uint64_t lp;
    uint64_t dwData;
    uint32_t dataLength;
    uint32_t reserved;
};

// The fields add up without padding: 8 + 4 x 4 + 3 x 8 + 2 x 4 = 56.
static_assert(sizeof(Frame) == 56, "the request's size on the wire");

struct Reply {
    int64_t result;
    uint32_t ok;
    uint32_t error;
};

std::string SocketPath(int slot) {
    return (machine().Root() / "ipc" / std::to_string(slot)).string();
}

using zel::socket_io::ReadAll;
using zel::socket_io::WriteAll;

bool IsLocal(HWND hwnd) {
    return Find(hwnd) != nullptr;
}

// A connection's socket, closed when the last of its users is done with it: a reply written
// by the window's thread after the connection ended must not reach a reused descriptor.
struct Socket {
    int fd;
    explicit Socket(int fd) : fd(fd) {}
    ~Socket() { ::close(fd); }
};
using SocketRef = std::shared_ptr<Socket>;

void SendReply(const SocketRef& socket, int toSlot, const Reply& reply) {
    // Counted before writing, so the clock stays put while the reply is under way. The requester
    // ends the delivery in Transact; after a failed write nobody would, so it is cancelled here.
    session::BeginDelivery(toSlot);
    if (!WriteAll(socket->fd, &reply, sizeof reply)) session::CancelDelivery(toSlot);
}

// A message sent to a window of this process runs on the window's thread, which answers the
// sender itself, so the answer takes no further thread switch.
bool SendOnWindowThread(const SocketRef& socket, const Frame& f, std::vector<char> data) {
    HWND hwnd = reinterpret_cast<HWND>(uintptr_t{f.hwnd});
    uint32_t tid;
    {
        auto guard = Lock();
        Window* w = Find(hwnd);
        if (!w) return false;
        tid = w->tid;
    }
    // Everything is captured by value, since Serve goes on to its next request while this waits
    // for the window's thread. The lambda is mutable so that data.data() gives the non-const
    // pointer lpData needs. False, for a thread without a queue, makes Deliver answer with an
    // error.
    return RunOnThread(tid, [socket, f, data = std::move(data), hwnd]() mutable {
        COPYDATASTRUCT cds{static_cast<ULONG_PTR>(f.dwData), f.dataLength,
                           data.empty() ? nullptr : data.data()};
        LPARAM lp =
            f.kind == kCopyData ? reinterpret_cast<LPARAM>(&cds) : static_cast<LPARAM>(f.lp);
        Reply reply{0, 0, ERROR_INVALID_WINDOW_HANDLE};
        // The window may be gone by the time this runs; the reply prepared above then reports the
        // error.
        if (Find(hwnd)) {
            // The flag is thread_local, so Deliver's own setting does not reach this thread. It
            // keeps Broadcast from sending the message out again.
            t_fromRemote = true;
            reply = {SendMessageW(hwnd, f.msg, f.wp, lp), 1, 0};
            t_fromRemote = false;
        }
        SendReply(socket, f.fromSlot, reply);
    });
}

// Delivers one message from another process; the reply goes back for the sending kinds.
void Deliver(const SocketRef& socket, const Frame& f, std::vector<char>& data) {
    HWND hwnd = reinterpret_cast<HWND>(uintptr_t{f.hwnd});
    Reply reply{0, 0, 0};
    bool ended = false;
    // Ends the sender's delivery at most once, so a case can call it both from the queued hook and
    // afterwards.
    auto end = [&] {
        if (!ended) session::EndDelivery(f.fromSlot);
        ended = true;
    };
    t_fromRemote = true;
    switch (f.kind) {
        case kPost:
            // The delivery ends only after the message has been posted; ending it sooner would let
            // the clock move past it.
            reply.ok = IsLocal(hwnd) && PostMessageW(hwnd, f.msg, f.wp, f.lp);
            end();
            break;
        case kBroadcastPost:
            PostMessageW(HWND_BROADCAST, f.msg, f.wp, f.lp);
            end();
            break;
        case kSend:
        case kCopyData:
            if (SendOnWindowThread(socket, f, std::move(data))) {
                end();  // queued on the window's thread, which answers
                t_fromRemote = false;
                return;
            }
            end();
            break;
        case kBroadcastSend: {
            // queued holds a copy of end, but its captures are references, so both share `ended`.
            // The hook ends the delivery as soon as a message is queued; the later end() covers a
            // broadcast that queued nothing.
            std::function<void()> queued = end;
            t_onQueued = &queued;
            SendMessageW(HWND_BROADCAST, f.msg, f.wp, static_cast<LPARAM>(f.lp));
            reply.ok = 1;
            t_onQueued = nullptr;
            end();
            break;
        }
        case kShow:
            // Ended before the call, so the clock is not held while the window's code reacts. The
            // same goes for the two cases below.
            end();
            reply.result = IsLocal(hwnd) ? ShowWindow(hwnd, static_cast<int>(f.wp)) : 0;
            reply.ok = IsLocal(hwnd);
            break;
        case kForeground:
            end();
            reply.result = IsLocal(hwnd) ? SetForegroundWindow(hwnd) : 0;
            reply.ok = IsLocal(hwnd);
            break;
        case kStyle:
            end();
            reply.result = IsLocal(hwnd) ? GetWindowLongW(hwnd, GWL_STYLE) : 0;
            reply.ok = IsLocal(hwnd);
            break;
        default:
            end();
            break;
    }
    t_fromRemote = false;
    if (!reply.ok) reply.error = ERROR_INVALID_WINDOW_HANDLE;
    // A post gets no reply: Transact does not read one, and an unread reply would be taken as the
    // answer to the next request on this connection.
    if (f.kind == kPost || f.kind == kBroadcastPost) return;
    SendReply(socket, f.fromSlot, reply);
}

// One connection from another process: its requests in order.
void Serve(int fd) {
    auto socket = std::make_shared<Socket>(fd);
    std::vector<char> data;
    for (;;) {
        Frame f{};
        {
            // Waiting for a request must not hold the clock. The scope closes before Deliver runs.
            sched::OutsideWait idle;
            if (!ReadAll(fd, &f, sizeof f)) break;
            // Only processes of this machine may talk to it.
            if (f.secret != session::Secret() || f.dataLength > (64u << 20)) break;
            data.resize(f.dataLength);
            if (f.dataLength && !ReadAll(fd, data.data(), f.dataLength)) {
                session::EndDelivery(f.fromSlot);
                break;
            }
        }
        Deliver(socket, f, data);
    }
}

void AcceptLoop(int listener) {
    for (;;) {
        int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;
        }
        // A thread for each connection, so a request that takes long holds up only the process
        // that sent it.
        std::thread(Serve, fd).detach();
    }
}

// Runs once per process; later calls return at once. A socket file left at this path would make
// bind fail, so it is unlinked first.
void EnsureServer() {
    static std::once_flag once;
    std::call_once(once, [] {
        std::string path = SocketPath(session::SelfSlot());
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
        ::unlink(path.c_str());
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (fd < 0 || path.size() >= sizeof address.sun_path) return;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd, 16) != 0) {
            ::close(fd);
            return;
        }
        std::thread(AcceptLoop, fd).detach();
    });
}

// This process's connection to each other process, one request at a time.
struct Connection {
    // Held for a whole exchange, so that two threads' requests and replies do not mix on one
    // stream.
    std::mutex mutex;
    int fd = -1;
    pid_t pid = 0;  // the process it reaches: a slot taken over by another process reconnects
};
std::array<Connection, session::kSlots>& Connections() {
    static auto* connections = new std::array<Connection, session::kSlots>();
    return *connections;
}

int Connect(int slot) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = SocketPath(slot);
    if (path.size() >= sizeof address.sun_path) {
        ::close(fd);
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends a request to the process in `slot`; with `reply`, waits for the answer. False when
// the process cannot be reached or went away before answering.
bool Transact(int slot, pid_t pid, Frame f, const void* data, Reply* reply) {
    f.fromSlot = session::SelfSlot();
    f.secret = session::Secret();
    Connection& c = Connections()[slot];
    std::lock_guard<std::mutex> lock(c.mutex);
    // A slot can pass to a new process, and the old descriptor would still belong to the former
    // one.
    if (c.fd >= 0 && c.pid != pid) {
        ::close(c.fd);
        c.fd = -1;
    }
    // The second try is for a kept connection whose other end has closed, which shows only when
    // writing.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (c.fd < 0) {
            c.fd = Connect(slot);
            c.pid = pid;
        }
        if (c.fd < 0) return false;
        session::BeginDelivery(slot);
        if (WriteAll(c.fd, &f, sizeof f) && (!f.dataLength || WriteAll(c.fd, data, f.dataLength))) {
            if (!reply) return true;
            bool answered;
            {
                // Waiting for the answer, this thread does not hold the clock: the other
                // process may wait for time to pass before it answers.
                sched::OutsideWait idle;
                answered = ReadAll(c.fd, reply, sizeof *reply);
            }
            if (answered)
                session::EndDelivery(slot);
            else {
                ::close(c.fd);
                // A late reply must not be read as the answer to the next request, so the
                // connection is dropped.
                c.fd = -1;
            }
            // No second try after the request was written: the other process may already have
            // acted on it.
            return answered;
        }
        // A connection the other side closed: try once more on a new one.
        session::CancelDelivery(slot);
        ::close(c.fd);
        c.fd = -1;
    }
    return false;
}

// The slot and pid of another process's window.
bool Owner(HWND hwnd, int* slot, pid_t* pid) {
    session::TableLock table;
    WindowArea* area = table.Held() ? Windows() : nullptr;
    if (!area) return false;
    for (uint32_t i = 0; i < area->capacity; ++i) {
        const WindowRecord& r = area->records[i];
        if (r.hwnd == static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hwnd)) &&
            r.slot != session::SelfSlot()) {
            *slot = r.slot;
            *pid = static_cast<pid_t>(r.pid);
            return true;
        }
    }
    return false;
}

// The slots of the other processes that have top-level windows.
std::vector<std::pair<int, pid_t>> ProcessesWithWindows() {
    std::vector<std::pair<int, pid_t>> out;
    session::TableLock table;
    WindowArea* area = table.Held() ? Windows() : nullptr;
    if (!area) return out;
    for (uint32_t i = 0; i < area->capacity; ++i) {
        const WindowRecord& r = area->records[i];
        if (!r.hwnd || r.slot == session::SelfSlot()) continue;
        bool seen = false;
        for (auto& p : out) seen = seen || p.first == r.slot;
        if (!seen) out.push_back({r.slot, static_cast<pid_t>(r.pid)});
    }
    return out;
}

}  // namespace

uint32_t HandleBase() {
    int slot = Joined() ? session::SelfSlot() : 0;
    // Each slot starts its own block of handles: slot 0 at 0x10020, slot 1 at 0x50020, slot 2 at
    // 0x90020. Handles from different processes stay distinct while each keeps within its 0x40000.
    return 0x10020 + static_cast<uint32_t>(slot) * kHandleRange;
}

void Publish(HWND hwnd) {
    if (!Joined()) return;
    Entry e;
    {
        auto guard = Lock();
        Window* w = Find(hwnd);
        if (!w || !w->parent || w->parent != Desktop()) return;
        // Copied so that the window lock is released before the table lock is taken.
        e = {hwnd, GetCurrentProcessId(), w->tid, w->style, w->cls->name, w->text};
    }
    // Started before the window is listed, since another process may connect as soon as it finds
    // the record.
    EnsureServer();
    session::TableLock table;
    WindowArea* area = table.Held() ? Windows() : nullptr;
    if (!area) return;
    uint32_t value = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hwnd));
    WindowRecord* record = nullptr;
    // A window published before keeps its record and its order; only the other fields are
    // refreshed.
    for (uint32_t i = 0; i < area->capacity && !record; ++i)
        if (area->records[i].hwnd == value) record = &area->records[i];
    if (!record) {
        for (uint32_t i = 0; i < area->capacity && !record; ++i)
            if (!area->records[i].hwnd) record = &area->records[i];
        if (!record) return;
        record->order = ++area->nextOrder;
    }
    record->slot = session::SelfSlot();
    record->pid = e.pid;
    record->tid = e.tid;
    record->style = e.style;
    Copy(record->cls, kClassLength, e.cls);
    Copy(record->title, kTitleLength, e.title);
    // A nonzero hwnd marks the record as in use, so it is written after the rest.
    record->hwnd = value;
}

void Withdraw(HWND hwnd) {
    if (!Joined()) return;
    session::TableLock table;
    WindowArea* area = table.Held() ? Windows() : nullptr;
    if (!area) return;
    uint32_t value = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hwnd));
    for (uint32_t i = 0; i < area->capacity; ++i)
        if (area->records[i].hwnd == value && area->records[i].slot == session::SelfSlot())
            area->records[i].hwnd = 0;
}

std::optional<Entry> Lookup(HWND hwnd) {
    if (!hwnd || !Joined()) return std::nullopt;
    session::TableLock table;
    WindowArea* area = table.Held() ? Windows() : nullptr;
    if (!area) return std::nullopt;
    uint32_t value = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hwnd));
    for (uint32_t i = 0; i < area->capacity; ++i) {
        const WindowRecord& r = area->records[i];
        if (r.hwnd == value && r.slot != session::SelfSlot()) return EntryOf(r);
    }
    return std::nullopt;
}

std::vector<Entry> Others() {
    std::vector<std::pair<uint64_t, Entry>> found;
    if (Joined()) {
        session::TableLock table;
        WindowArea* area = table.Held() ? Windows() : nullptr;
        for (uint32_t i = 0; area && i < area->capacity; ++i) {
            const WindowRecord& r = area->records[i];
            if (r.hwnd && r.slot != session::SelfSlot()) found.push_back({r.order, EntryOf(r)});
        }
    }
    // order is higher for windows listed later, so the newest come first.
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<Entry> out;
    for (auto& f : found) out.push_back(std::move(f.second));
    return out;
}

BOOL Post(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    int slot;
    pid_t pid;
    if (!Owner(hwnd, &slot, &pid)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    Frame f{0,
            kPost,
            0,
            static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hwnd)),
            msg,
            static_cast<uint64_t>(wp),
            static_cast<uint64_t>(lp),
            0,
            0,
            0};
    // TRUE means the request was written; whether the window still existed on arrival is not
    // reported back.
    if (!Transact(slot, pid, f, nullptr, nullptr)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return TRUE;
}

// *ok tells a failed send from a message whose result is 0.
LRESULT Send(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool* ok) {
    *ok = false;
    int slot;
    pid_t pid;
    if (!Owner(hwnd, &slot, &pid)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    Frame f{0,
            kSend,
            0,
            static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hwnd)),
            msg,
            static_cast<uint64_t>(wp),
            static_cast<uint64_t>(lp),
            0,
            0,
            0};
    const void* data = nullptr;
    // lp points into this process's memory, so the struct's fields and its bytes travel instead,
    // and the receiving side builds a new COPYDATASTRUCT.
    if (msg == WM_COPYDATA) {
        auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
        f.kind = kCopyData;
        f.lp = 0;
        if (cds) {
            f.dwData = cds->dwData;
            // Without a data pointer no payload is announced, whatever cbData says; Transact would
            // otherwise read from null.
            f.dataLength = cds->lpData ? cds->cbData : 0;
            data = cds->lpData;
        }
    }
    Reply reply{};
    if (!Transact(slot, pid, f, data, &reply) || !reply.ok) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    *ok = true;
    return static_cast<LRESULT>(reply.result);
}

void Broadcast(UINT msg, WPARAM wp, LPARAM lp, bool send) {
    // A broadcast that arrived from another process is not passed on, or processes would send it
    // back and forth.
    if (t_fromRemote || !Joined()) return;
    for (auto [slot, pid] : ProcessesWithWindows()) {
        Frame f{0,
                send ? kBroadcastSend : kBroadcastPost,
                0,
                0,
                msg,
                static_cast<uint64_t>(wp),
                static_cast<uint64_t>(lp),
                0,
                0,
                0};
        Reply reply{};
        Transact(slot, pid, f, nullptr, send ? &reply : nullptr);
    }
}

BOOL Show(HWND hwnd, int cmd) {
    int slot;
    pid_t pid;
    if (!Owner(hwnd, &slot, &pid)) return SetLastError(ERROR_INVALID_WINDOW_HANDLE), FALSE;
    Frame f{0, kShow,
            0, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hwnd)),
            0, static_cast<uint64_t>(cmd),
            0, 0,
            0, 0};
    Reply reply{};
    if (!Transact(slot, pid, f, nullptr, &reply) || !reply.ok)
        return SetLastError(ERROR_INVALID_WINDOW_HANDLE), FALSE;
    return static_cast<BOOL>(reply.result);
}

BOOL Foreground(HWND hwnd) {
    int slot;
    pid_t pid;
    if (!Owner(hwnd, &slot, &pid)) return SetLastError(ERROR_INVALID_WINDOW_HANDLE), FALSE;
    Frame f{0, kForeground, 0, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hwnd)), 0, 0, 0,
            0, 0,           0};
    Reply reply{};
    if (!Transact(slot, pid, f, nullptr, &reply) || !reply.ok)
        return SetLastError(ERROR_INVALID_WINDOW_HANDLE), FALSE;
    return static_cast<BOOL>(reply.result);
}

std::optional<DWORD> Style(HWND hwnd) {
    int slot;
    pid_t pid;
    // Asks the owner rather than using the table's style, which is only as recent as the last
    // Publish.
    if (!hwnd || !Joined() || !Owner(hwnd, &slot, &pid)) return std::nullopt;
    Frame f{0, kStyle, 0, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hwnd)), 0, 0, 0,
            0, 0,      0};
    Reply reply{};
    if (!Transact(slot, pid, f, nullptr, &reply) || !reply.ok) return std::nullopt;
    return static_cast<DWORD>(reply.result);
}

UINT RegisterName(const std::u16string& name) {
    // A name of 128 units or more would be cut by Copy and then no longer match, so it is refused.
    if (!Joined() || name.size() >= kAtomLength) return 0;
    session::TableLock table;
    uint32_t capacity = 0;
    AtomArea* area = table.Held() ? Atoms(&capacity) : nullptr;
    if (!area) return 0;
    // Both sides are folded, so names that differ only in case share an atom; the first spelling
    // is the one stored.
    std::u16string key = text::FoldUpper(name);
    for (uint32_t i = 0; i < area->count; ++i)
        if (text::FoldUpper(area->names[i]) == key) return static_cast<UINT>(0xC000 + i);
    if (area->count >= capacity) return 0;
    Copy(area->names[area->count], kAtomLength, name);
    // With count 3 the new name gets 0xC003 and count becomes 4.
    return static_cast<UINT>(0xC000 + area->count++);
}

bool RegisteredName(UINT atom, std::u16string* name) {
    if (!Joined() || atom < 0xC000) return false;
    session::TableLock table;
    uint32_t capacity = 0;
    AtomArea* area = table.Held() ? Atoms(&capacity) : nullptr;
    if (!area || atom - 0xC000 >= area->count) return false;
    *name = area->names[atom - 0xC000];
    return true;
}

}  // namespace zel::user::remote

extern "C" {

long WINAPI BroadcastSystemMessageW(DWORD flags, LPDWORD recipients, UINT msg, WPARAM wp,
                                    LPARAM lp) {
    // Only applications receive it here: there are no installable drivers or network windows.
    if (recipients && !(*recipients & (BSM_APPLICATIONS | BSM_ALLDESKTOPS | BSM_ALLCOMPONENTS)))
        return 1;
    if (flags & BSF_POSTMESSAGE)
        PostMessageW(HWND_BROADCAST, msg, wp, lp);
    else
        SendMessageW(HWND_BROADCAST, msg, wp, lp);
    // Callers that pass null still get the broadcast; the others are told that it went to
    // applications.
    if (recipients) *recipients = BSM_APPLICATIONS;
    return 1;
}

long WINAPI BroadcastSystemMessageA(DWORD flags, LPDWORD recipients, UINT msg, WPARAM wp,
                                    LPARAM lp) {
    return BroadcastSystemMessageW(flags, recipients, msg, wp, lp);
}

}  // extern "C"
