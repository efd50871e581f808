// The machine's one kernel host, shared by its processes (see device_remote.h). Requests and
// their answers are copied over the socket: the serving process runs each request on buffers
// of its own and sends back the output with the completion. Like messages between windows, a
// request counts as a delivery to the process that has not yet read it, so the machine's
// clock cannot move past it (zel/session.h).
#include "device_remote.h"

#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "zel/machine.h"
#include "zel/sched.h"
#include "zel/session.h"
#include "zel/socket_io.h"

namespace zel::devio::shared {
namespace {

constexpr uint32_t kHostMagic = 0x54534F48;  // "HOST"
constexpr uint32_t kMaxData = 64u << 20;

// Who serves the kernel host, in the machine's service region.
struct HostRecord {
    uint32_t magic;
    int32_t slot;
    int32_t pid;
};

enum Op : uint32_t { kOpen = 1, kSubmit, kCancel, kClose, kLoad, kUnload, kLoaded };
enum ReplyKind : uint32_t { kReturn = 1, kCompletion };

struct Frame {
    uint64_t secret;  // the machine's: a request without it is refused
    uint32_t op;
    int32_t fromSlot;
    uint64_t id;    // the request's number, repeated in its answers
    uint64_t file;  // the serving process's number for an open
    uint32_t access;
    uint32_t share;
    uint32_t kind;  // ntos::IoKind
    uint32_t code;
    int64_t offset;
    uint32_t dataLength;  // bytes that follow: the name or the input
    uint32_t outputLength;
};

struct Reply {
    uint64_t id;
    uint32_t kind;
    int32_t status;
    uint64_t information;
    uint64_t file;
    uint32_t dataLength;  // output bytes that follow a completion
    int32_t reserved;
};

const KernelHost* g_local = nullptr;

using zel::socket_io::ReadAll;
using zel::socket_io::WriteAll;

// Copies between this process's memory and a caller's buffer without faulting on a bad
// address: false when the caller's buffer cannot be read (or written) whole.
bool SafeCopy(void* to, const void* from, size_t size, bool toCaller) {
    if (size == 0) return true;
    iovec local{toCaller ? const_cast<void*>(from) : to, size};
    iovec caller{toCaller ? to : const_cast<void*>(from), size};
    ssize_t n = toCaller ? process_vm_writev(getpid(), &local, 1, &caller, 1, 0)
                         : process_vm_readv(getpid(), &local, 1, &caller, 1, 0);
    return n == static_cast<ssize_t>(size);
}

std::string SocketPath(int slot) {
    return (machine().Root() / "ipc" / ("kernel." + std::to_string(slot))).string();
}

bool Address(const std::string& path, sockaddr_un* address) {
    *address = {};
    address->sun_family = AF_UNIX;
    if (path.size() >= sizeof address->sun_path) return false;
    std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
    return true;
}

// ---- The serving side ----

// True while the host process `pid` runs (a zombie has ended).
bool ProcessRuns(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    size_t paren = stat.rfind(')');
    return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z' &&
           stat[paren + 2] != 'X';
}

struct Client {
    int fd;
    pid_t pid = 0;
    std::mutex writeMutex;
    bool gone = false;
    std::mutex releaseMutex;
    std::mutex filesMutex;
    std::map<uint64_t, ntos::DeviceFileRef> files;
    uint64_t nextFile = 0;
    explicit Client(int fd) : fd(fd) {}
    ~Client() { ::close(fd); }

    ntos::DeviceFileRef File(uint64_t id) {
        std::lock_guard<std::mutex> lock(filesMutex);
        auto it = files.find(id);
        return it == files.end() ? nullptr : it->second;
    }
    // Closes what the client held, as its handles would be closed at its end. A second
    // caller returns once the first has finished.
    void Release() {
        std::unique_lock<std::mutex> releasing(releaseMutex, std::defer_lock);
        {
            // The first caller's closes may need the machine's clock to move.
            sched::OutsideWait idle;
            releasing.lock();
        }
        std::map<uint64_t, ntos::DeviceFileRef> held;
        {
            std::lock_guard<std::mutex> lock(filesMutex);
            held.swap(files);
        }
        for (auto& [id, ref] : held) {
            g_local->CancelIo(ref);
            g_local->CloseDevice(ref);
        }
    }
};

std::mutex& ClientsMutex() {
    static auto* mutex = new std::mutex();
    return *mutex;
}
std::vector<std::weak_ptr<Client>>& Clients() {
    static auto* clients = new std::vector<std::weak_ptr<Client>>();
    return *clients;
}

// Releases what clients that have ended still hold before their connections are seen to
// close, so a device that a killed program held is free as soon as its end is known.
void ReleaseEndedClients() {
    std::vector<std::shared_ptr<Client>> ended;
    {
        std::lock_guard<std::mutex> lock(ClientsMutex());
        std::erase_if(Clients(), [&](const std::weak_ptr<Client>& weak) {
            auto client = weak.lock();
            if (!client) return true;
            if (!client->pid || ProcessRuns(client->pid)) return false;
            ended.push_back(client);
            return true;
        });
    }
    for (auto& client : ended) client->Release();
}

void Answer(const std::shared_ptr<Client>& client, int toSlot, const Reply& reply,
            const void* data = nullptr) {
    std::lock_guard<std::mutex> lock(client->writeMutex);
    if (client->gone) return;
    session::BeginDelivery(toSlot);
    if (!WriteAll(client->fd, &reply, sizeof reply) ||
        (reply.dataLength && !WriteAll(client->fd, data, reply.dataLength))) {
        session::CancelDelivery(toSlot);
        client->gone = true;
    }
}

void Handle(const std::shared_ptr<Client>& client, const Frame& f, std::vector<char>& data) {
    Reply reply{f.id, kReturn, STATUS_SUCCESS, 0, 0, 0, 0};
    ntos::DeviceFileRef file = client->File(f.file);
    // What a client that has ended still holds goes before anything can depend on it.
    if (f.op == kOpen || f.op == kLoad || f.op == kUnload || f.op == kLoaded) ReleaseEndedClients();
    switch (f.op) {
        case kOpen: {
            ntos::DeviceFileRef ref;
            std::string name(data.begin(), data.end());
            reply.status = g_local->OpenDevice(name, f.access, f.share, &ref);
            if (NT_SUCCESS(reply.status)) {
                std::lock_guard<std::mutex> lock(client->filesMutex);
                reply.file = ++client->nextFile;
                client->files[reply.file] = ref;
            }
            break;
        }
        case kSubmit: {
            if (!file) {
                reply.status = STATUS_INVALID_HANDLE;
                Reply done{f.id, kCompletion, STATUS_INVALID_HANDLE, 0, 0, 0, 0};
                Answer(client, f.fromSlot, done);
                break;
            }
            // The request's buffers live until it completes.
            struct Buffers {
                std::vector<char> input, output;
            };
            auto buffers = std::make_shared<Buffers>();
            buffers->input = std::move(data);
            buffers->output.resize(f.outputLength);
            ntos::IoRequest request;
            request.kind = static_cast<ntos::IoKind>(f.kind);
            request.controlCode = f.code;
            request.input = buffers->input.empty() ? nullptr : buffers->input.data();
            request.inputLength = static_cast<ULONG>(buffers->input.size());
            request.output = buffers->output.empty() ? nullptr : buffers->output.data();
            request.outputLength = f.outputLength;
            request.offset = f.offset;
            uint64_t id = f.id;
            int toSlot = f.fromSlot;
            reply.status = g_local->Submit(
                file, request, [client, buffers, id, toSlot](const ntos::IoResult& r) {
                    size_t n = NT_ERROR(r.status)
                                   ? 0
                                   : std::min<size_t>(r.information, buffers->output.size());
                    Reply done{id, kCompletion, r.status, r.information, 0, uint32_t(n), 0};
                    Answer(client, toSlot, done, buffers->output.data());
                });
            break;
        }
        case kCancel:
            if (file) g_local->CancelIo(file);
            break;
        case kClose:
            if (file) {
                {
                    std::lock_guard<std::mutex> lock(client->filesMutex);
                    client->files.erase(f.file);
                }
                g_local->CloseDevice(file);
            }
            break;
        case kLoad:
            reply.status = g_local->LoadDriver(std::string(data.begin(), data.end()));
            break;
        case kUnload:
            reply.status = g_local->UnloadDriver(std::string(data.begin(), data.end()));
            break;
        case kLoaded:
            reply.status = g_local->IsDriverLoaded(std::string(data.begin(), data.end()))
                               ? STATUS_SUCCESS
                               : STATUS_UNSUCCESSFUL;
            break;
        default:
            reply.status = STATUS_INVALID_PARAMETER;
            break;
    }
    Answer(client, f.fromSlot, reply);
}

// One client process: its requests in order. When it goes, what it held is closed, as its
// handles would be at its end.
void Serve(int fd) {
    auto client = std::make_shared<Client>(fd);
    ucred peer{};
    socklen_t length = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0) client->pid = peer.pid;
    {
        std::lock_guard<std::mutex> lock(ClientsMutex());
        Clients().push_back(client);
    }
    std::vector<char> data;
    for (;;) {
        Frame f{};
        {
            sched::OutsideWait idle;
            if (!ReadAll(fd, &f, sizeof f)) break;
            // Only processes of this machine may use its kernel host.
            if (f.secret != session::Secret() || f.dataLength > kMaxData ||
                f.outputLength > kMaxData)
                break;
            data.assign(f.dataLength, 0);
            if (f.dataLength && !ReadAll(fd, data.data(), f.dataLength)) {
                session::EndDelivery(f.fromSlot);
                break;
            }
        }
        session::EndDelivery(f.fromSlot);
        Handle(client, f, data);
    }
    {
        std::lock_guard<std::mutex> lock(client->writeMutex);
        client->gone = true;
    }
    client->Release();
    // The client learns at once that everything it held is closed (it may wait for that at
    // its exit), even while a completion still holds the connection.
    ::shutdown(fd, SHUT_RDWR);
}

void AcceptLoop(int listener) {
    for (;;) {
        int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;
        }
        std::thread(Serve, fd).detach();
    }
}

int Listen(int slot) {
    std::string path = SocketPath(slot);
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    ::unlink(path.c_str());
    sockaddr_un address;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (!Address(path, &address) ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 16) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// ---- The forwarding side ----

const NTSTATUS kHostGone = STATUS_DEVICE_DOES_NOT_EXIST;

// Waits for the answer to one request; guarded by the dispatcher lock.
struct Waiter {
    bool answered = false;
    Reply reply{};
};

struct PendingIo {
    ntos::IoCompletion done;
    void* output = nullptr;
    ULONG outputLength = 0;
};

class Connection : public std::enable_shared_from_this<Connection> {
  public:
    Connection(int fd, int hostSlot) : fd_(fd), hostSlot_(hostSlot) {}
    ~Connection() { ::close(fd_); }

    bool Dead() {
        std::lock_guard<std::mutex> lock(mutex_);
        return dead_;
    }

    // At this process's exit: tells the serving process that it goes and waits until it has
    // closed what this process held, so that nothing is left held once the exit is seen.
    void Finish() {
        ::shutdown(fd_, SHUT_WR);
        std::unique_lock<std::mutex> lock(mutex_);
        ended_.wait_for(lock, std::chrono::seconds(10), [this] { return dead_; });
    }

    void StartReader() {
        std::thread([self = shared_from_this()] { self->Read(); }).detach();
    }

    // Sends a request and waits for its answer; `io` (for a submit) is completed when its
    // completion arrives, or with kHostGone when the serving process goes first.
    Reply Request(Frame f, const void* data, PendingIo* io) {
        f.secret = session::Secret();
        f.fromSlot = session::SelfSlot();
        auto waiter = std::make_shared<Waiter>();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            f.id = ++nextId_;
            if (dead_) {
                if (io && io->done) io->done({kHostGone, 0});
                return Reply{f.id, kReturn, kHostGone, 0, 0, 0, 0};
            }
            // Registered before it is sent: a reader that ends answers it from here on.
            waiters_[f.id] = waiter;
            if (io) pending_[f.id] = std::move(*io);
        }
        {
            std::lock_guard<std::mutex> lock(writeMutex_);
            session::BeginDelivery(hostSlot_);
            bool sent =
                WriteAll(fd_, &f, sizeof f) && (!f.dataLength || WriteAll(fd_, data, f.dataLength));
            if (!sent) {
                session::CancelDelivery(hostSlot_);
                ::shutdown(fd_, SHUT_RDWR);  // the reader ends and fails what waits
            }
        }
        sched::Lock lock(sched::DispatcherMutex());
        sched::BlockUntil(
            lock, [&] { return waiter->answered; }, kNever);
        return waiter->reply;
    }

  private:
    void Read() {
        std::vector<char> data;
        for (;;) {
            Reply r{};
            {
                sched::OutsideWait idle;
                if (!ReadAll(fd_, &r, sizeof r) || r.dataLength > kMaxData) break;
                data.resize(r.dataLength);
                if (r.dataLength && !ReadAll(fd_, data.data(), r.dataLength)) {
                    session::EndDelivery(hostSlot_);
                    break;
                }
            }
            session::EndDelivery(hostSlot_);
            if (r.kind == kCompletion) {
                PendingIo io;
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    auto it = pending_.find(r.id);
                    if (it == pending_.end()) continue;
                    io = std::move(it->second);
                    pending_.erase(it);
                }
                if (io.output && !SafeCopy(io.output, data.data(),
                                           std::min<size_t>(data.size(), io.outputLength), true))
                    r.status = STATUS_ACCESS_VIOLATION;
                if (io.done) io.done({r.status, static_cast<ULONG_PTR>(r.information)});
                continue;
            }
            std::shared_ptr<Waiter> waiter;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                auto it = waiters_.find(r.id);
                if (it == waiters_.end()) continue;
                waiter = it->second;
                waiters_.erase(it);
            }
            sched::Lock lock(sched::DispatcherMutex());
            waiter->reply = r;
            waiter->answered = true;
            sched::Wake(lock);
        }
        // The serving process is gone: whatever waits for it fails.
        std::map<uint64_t, std::shared_ptr<Waiter>> waiters;
        std::map<uint64_t, PendingIo> pending;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            dead_ = true;
            waiters.swap(waiters_);
            pending.swap(pending_);
        }
        ended_.notify_all();
        for (auto& [id, io] : pending)
            if (io.done) io.done({kHostGone, 0});
        sched::Lock lock(sched::DispatcherMutex());
        for (auto& [id, waiter] : waiters) {
            waiter->reply = Reply{id, kReturn, kHostGone, 0, 0, 0, 0};
            waiter->answered = true;
        }
        sched::Wake(lock);
    }

    int fd_;
    int hostSlot_;
    std::mutex writeMutex_;
    std::mutex mutex_;
    std::condition_variable ended_;
    bool dead_ = false;
    uint64_t nextId_ = 0;
    std::map<uint64_t, std::shared_ptr<Waiter>> waiters_;
    std::map<uint64_t, PendingIo> pending_;
};

// An open of a device in the serving process, as this process's device file holds it.
struct RemoteFile {
    std::shared_ptr<Connection> connection;
    uint64_t id;
};

std::mutex& RemoteFilesMutex() {
    static auto* mutex = new std::mutex();
    return *mutex;
}
std::set<const void*>& RemoteFiles() {
    static auto* files = new std::set<const void*>();
    return *files;
}

// A device file of this process refers to the serving process's open when it is one of
// ours; the kernel host's own device files are opaque to this module.
std::shared_ptr<RemoteFile> AsRemote(const ntos::DeviceFileRef& file) {
    std::lock_guard<std::mutex> lock(RemoteFilesMutex());
    if (!file || !RemoteFiles().count(file.get())) return nullptr;
    return std::shared_ptr<RemoteFile>(file, reinterpret_cast<RemoteFile*>(file.get()));
}

ntos::DeviceFileRef MakeRef(std::shared_ptr<Connection> connection, uint64_t id) {
    auto* raw = new RemoteFile{std::move(connection), id};
    {
        std::lock_guard<std::mutex> lock(RemoteFilesMutex());
        RemoteFiles().insert(raw);
    }
    std::shared_ptr<RemoteFile> file(raw, [](RemoteFile* p) {
        {
            std::lock_guard<std::mutex> lock(RemoteFilesMutex());
            RemoteFiles().erase(p);
        }
        delete p;
    });
    // The reference type is the kernel host's; it only ever comes back to this module.
    return ntos::DeviceFileRef(file, reinterpret_cast<ntos::DeviceFile*>(raw));
}

// ---- Who serves ----

std::mutex g_routeMutex;
bool g_serving = false;
std::atomic<bool> g_booted{false};
std::shared_ptr<Connection>* g_connection = new std::shared_ptr<Connection>();
// What the boot of this process's kernel host started, until the first caller takes it.
auto* g_bootResults = new std::optional<std::vector<std::pair<std::string, NTSTATUS>>>();

// Under the table lock: the live serving process of another slot, or this process takes the
// part (with its socket bound before any other process can learn of it). False: we serve.
bool FindOrClaim(int* hostSlot, int* listener) {
    *listener = -1;
    int self = session::SelfSlot();
    if (self < 0) return false;
    session::TableLock table;
    size_t size = 0;
    auto* record =
        table.Held() ? static_cast<HostRecord*>(session::SharedArea(session::kServiceRegion, &size))
                     : nullptr;
    if (!record) return false;
    if (record->magic == kHostMagic && record->slot != self && record->pid > 0 &&
        session::PidOfSlot(record->slot) == record->pid) {
        *hostSlot = record->slot;
        return true;
    }
    *listener = Listen(self);
    record->slot = self;
    record->pid = static_cast<int32_t>(getpid());
    record->magic = kHostMagic;
    return false;
}

std::shared_ptr<Connection> Connect(int hostSlot) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address;
    if (fd < 0) return nullptr;
    if (!Address(SocketPath(hostSlot), &address) ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return nullptr;
    }
    auto connection = std::make_shared<Connection>(fd, hostSlot);
    connection->StartReader();
    return connection;
}

// The connection to the serving process, or null when this process serves.
std::shared_ptr<Connection> Route() {
    int listener = -1;
    {
        std::lock_guard<std::mutex> lock(g_routeMutex);
        if (g_serving) return nullptr;
        if (*g_connection && !(*g_connection)->Dead()) return *g_connection;
        g_connection->reset();
        for (int attempt = 0;; ++attempt) {
            int hostSlot = -1;
            if (!FindOrClaim(&hostSlot, &listener)) break;
            if (auto connection = Connect(hostSlot)) {
                *g_connection = connection;
                // Registered after the machine started, so it runs before the exit is recorded.
                static std::once_flag once;
                std::call_once(once, [] { atexit(shared::FinishAtExit); });
                return connection;
            }
            // The serving process has just gone: look again once the machine has noticed.
            // One that cannot be reached at all is given up after a while.
            session::Vacate(session::PidOfSlot(hostSlot));
            if (attempt > 2000) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        g_serving = true;
    }
    // The drivers boot outside the lock (a driver's start may use the kernel host itself),
    // before any other process's request is taken.
    if (!g_booted.exchange(true)) {
        auto started = g_local->StartSystemDrivers();
        std::lock_guard<std::mutex> lock(g_routeMutex);
        *g_bootResults = std::move(started);
    }
    if (listener >= 0) std::thread(AcceptLoop, listener).detach();
    return nullptr;
}

Reply Simple(const std::shared_ptr<Connection>& connection, Op op, std::string_view name) {
    Frame f{};
    f.op = op;
    f.dataLength = static_cast<uint32_t>(name.size());
    return connection->Request(f, name.data(), nullptr);
}

// ---- The table ----

NTSTATUS LoadDriver(std::string_view service) {
    auto connection = Route();
    if (connection) return Simple(connection, kLoad, service).status;
    ReleaseEndedClients();
    return g_local->LoadDriver(service);
}

NTSTATUS UnloadDriver(std::string_view service) {
    auto connection = Route();
    if (connection) return Simple(connection, kUnload, service).status;
    ReleaseEndedClients();
    return g_local->UnloadDriver(service);
}

bool IsDriverLoaded(std::string_view service) {
    auto connection = Route();
    if (connection) return Simple(connection, kLoaded, service).status == STATUS_SUCCESS;
    ReleaseEndedClients();
    return g_local->IsDriverLoaded(service);
}

// The serving process booted the machine's drivers when it took up its part.
std::vector<std::pair<std::string, NTSTATUS>> StartSystemDrivers() {
    if (Route()) return {};
    {
        std::lock_guard<std::mutex> lock(g_routeMutex);
        if (*g_bootResults) {
            auto started = std::move(**g_bootResults);
            g_bootResults->reset();
            return started;
        }
    }
    return g_local->StartSystemDrivers();
}

NTSTATUS OpenDevice(std::string_view name, ACCESS_MASK access, ULONG share,
                    ntos::DeviceFileRef* file) {
    auto connection = Route();
    if (!connection) {
        ReleaseEndedClients();
        return g_local->OpenDevice(name, access, share, file);
    }
    Frame f{};
    f.op = kOpen;
    f.access = access;
    f.share = share;
    f.dataLength = static_cast<uint32_t>(name.size());
    Reply r = connection->Request(f, name.data(), nullptr);
    if (NT_SUCCESS(r.status)) *file = MakeRef(connection, r.file);
    return r.status;
}

NTSTATUS Submit(const ntos::DeviceFileRef& file, const ntos::IoRequest& request,
                ntos::IoCompletion done) {
    auto remote = AsRemote(file);
    if (!remote) return g_local->Submit(file, request, std::move(done));
    // A buffer the caller does not have fails before it leaves the process.
    std::vector<char> input(request.inputLength), probe(request.outputLength);
    if ((!request.input && request.inputLength) || (!request.output && request.outputLength) ||
        !SafeCopy(input.data(), request.input, input.size(), false) ||
        !SafeCopy(probe.data(), request.output, probe.size(), false)) {
        if (done) done({STATUS_ACCESS_VIOLATION, 0});
        return STATUS_ACCESS_VIOLATION;
    }
    Frame f{};
    f.op = kSubmit;
    f.file = remote->id;
    f.kind = static_cast<uint32_t>(request.kind);
    f.code = request.controlCode;
    f.offset = request.offset;
    f.dataLength = request.inputLength;
    f.outputLength = request.outputLength;
    PendingIo io{std::move(done), request.output, request.outputLength};
    return remote->connection->Request(f, input.data(), &io).status;
}

ntos::IoResult Call(const ntos::DeviceFileRef& file, const ntos::IoRequest& request) {
    if (!AsRemote(file)) return g_local->Call(file, request);
    struct Shared {
        bool done = false;
        ntos::IoResult result;
    };
    auto shared = std::make_shared<Shared>();
    (Submit)(file, request, [shared](const ntos::IoResult& r) {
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

void CancelIo(const ntos::DeviceFileRef& file) {
    auto remote = AsRemote(file);
    if (!remote) return g_local->CancelIo(file);
    Frame f{};
    f.op = kCancel;
    f.file = remote->id;
    remote->connection->Request(f, nullptr, nullptr);
}

void CloseDevice(const ntos::DeviceFileRef& file) {
    auto remote = AsRemote(file);
    if (!remote) return g_local->CloseDevice(file);
    if (remote->id == 0) return;  // closed already
    Frame f{};
    f.op = kClose;
    f.file = remote->id;
    remote->id = 0;
    remote->connection->Request(f, nullptr, nullptr);
}

ULONG NtStatusToDosError(NTSTATUS status) {
    return g_local->NtStatusToDosError(status);
}

}  // namespace

void FinishAtExit() {
    std::shared_ptr<Connection> connection;
    {
        std::lock_guard<std::mutex> lock(g_routeMutex);
        connection = *g_connection;
    }
    if (connection) connection->Finish();
}

const KernelHost* Facade(const KernelHost& local) {
    g_local = &local;
    static const KernelHost facade{
        LoadDriver, UnloadDriver, IsDriverLoaded, StartSystemDrivers, OpenDevice,
        Submit,     Call,         CancelIo,       CloseDevice,        NtStatusToDosError};
    return &facade;
}

}  // namespace zel::devio::shared
