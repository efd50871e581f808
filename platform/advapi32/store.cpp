// The registry store: stored keys in a SQLite database under the machine root, volatile keys
// in an in-memory database attached to the same connection, so that one query sees both.
// Several processes may share the database: it runs in WAL mode with a busy time-out and every
// write is one transaction, committed before the call returns, so a write is
// seen by every process at once and survives the writer being killed right after (as on
// Windows, only a crash of the whole system may lose the latest writes: the log is synced to
// disk lazily, at checkpoints, and the database stays whole). Statements are prepared once per
// connection. The one thing kept between calls is the sorted subkey list of the key being
// enumerated, and it is used only while the database is unchanged: no write of this connection
// and the same header in the log's shared index, which every commit of any process rewrites.
// Stored keys have positive ids (never reused), volatile keys negative ones.
#include <unistd.h>

#include <pthread.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "sqlite_db.h"
#include "zel/clock.h"
#include "zel/machine.h"
#include "zel/registry.h"
#include "zel/session.h"
#include "zel/text.h"

namespace zel::reg {
namespace {

const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS %1.keys(
  id INTEGER PRIMARY KEY %2, parent INTEGER NOT NULL, name TEXT NOT NULL,
  folded TEXT NOT NULL, mtime INTEGER NOT NULL, UNIQUE(parent, folded));
CREATE TABLE IF NOT EXISTS %1.vals(
  key INTEGER NOT NULL, folded TEXT NOT NULL, name TEXT NOT NULL, seq INTEGER NOT NULL,
  type INTEGER NOT NULL, data BLOB NOT NULL, PRIMARY KEY(key, folded));
CREATE INDEX IF NOT EXISTS %1.vals_seq ON vals(key, seq);
)";

std::string SchemaFor(const char* db, const char* idOptions) {
    std::string sql = kSchema;
    for (auto [from, to] : {std::pair{"%1", db}, std::pair{"%2", idOptions}}) {
        for (size_t at = sql.find(from); at != std::string::npos; at = sql.find(from, at))
            sql.replace(at, 2, to);
    }
    return sql;
}

std::vector<std::string> SplitPath(std::string_view path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) parts.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Forks of this process so far, counted in the child: a connection opened before the latest
// fork belongs to the parent. Cheaper than asking for the process id on every call.
std::atomic<unsigned> g_forks{0};

void CountForks() {
    static std::once_flag once;
    std::call_once(once, [] { pthread_atfork(nullptr, nullptr, [] { ++g_forks; }); });
}

// The write-ahead log's index header, in bytes.
constexpr size_t kLogHeaderSize = 48;

// What the stored keys looked like at one moment; equal versions, both known, mean that no
// commit came between them.
struct Version {
    bool known = false;
    int64_t dataVersion = -1;
    std::array<uint8_t, kLogHeaderSize> header{};
    std::array<uint8_t, kLogHeaderSize> volatileHeader{};
    bool operator==(const Version& o) const {
        return known && o.known && dataVersion == o.dataVersion && header == o.header &&
               volatileHeader == o.volatileHeader;
    }
};

class SqliteStore final : public Store {
  public:
    SqliteStore() {
        CountForks();
        std::lock_guard<std::mutex> lock(mutex_);
        EnsureOpen();
    }
    ~SqliteStore() override {
        if (db_ && pid_ == getpid()) {
            statements_.Clear();
            sqlite3_close_v2(db_);
            ForgetVolatileWhenLast();
        }
    }

    LONG OpenKey(KeyId base, std::string_view path, KeyId* key) override {
        return Guard(false, [&] {
            if (!path.empty() && path[0] == '\\') return LONG(ERROR_BAD_PATHNAME);
            if (!Exists(base)) return LONG(ERROR_KEY_DELETED);
            KeyId at = base;
            for (const auto& part : SplitPath(path)) {
                at = FindChild(at, part);
                if (!at) return LONG(ERROR_FILE_NOT_FOUND);
            }
            *key = at;
            return LONG(ERROR_SUCCESS);
        });
    }

    LONG CreateKey(KeyId base, std::string_view path, bool isVolatile, KeyId* key,
                   bool* created) override {
        return Guard(true, [&] {
            if (!path.empty() && path[0] == '\\') return LONG(ERROR_BAD_PATHNAME);
            if (!Exists(base)) return LONG(ERROR_KEY_DELETED);
            KeyId at = base;
            bool made = false;
            for (const auto& part : SplitPath(path)) {
                KeyId child = FindChild(at, part);
                made = !child;
                if (!child) {
                    if (at < 0 && !isVolatile) return LONG(ERROR_CHILD_MUST_BE_VOLATILE);
                    child = Insert(at, part, isVolatile);
                }
                at = child;
            }
            *key = at;
            if (created) *created = made;
            return LONG(ERROR_SUCCESS);
        });
    }

    LONG DeleteKey(KeyId key) override {
        return Guard(true, [&] {
            if (key == kMachineRoot || key == kUsersRoot) return LONG(ERROR_ACCESS_DENIED);
            if (!Exists(key)) return LONG(ERROR_KEY_DELETED);
            if (!Children(key).empty()) return LONG(ERROR_ACCESS_DENIED);
            Remove(key);
            return LONG(ERROR_SUCCESS);
        });
    }

    LONG DeleteTree(KeyId key) override {
        return Guard(true, [&] {
            if (key == kMachineRoot || key == kUsersRoot) return LONG(ERROR_ACCESS_DENIED);
            if (!Exists(key)) return LONG(ERROR_KEY_DELETED);
            RemoveTree(key);
            return LONG(ERROR_SUCCESS);
        });
    }

    LONG KeyName(KeyId key, std::string* name) override {
        return Guard(false, [&] {
            Statement s = Prep("SELECT name FROM %.keys WHERE id = ?1", key);
            if (!s.Bind(1, key).Step()) return LONG(ERROR_KEY_DELETED);
            *name = s.Text(0);
            return LONG(ERROR_SUCCESS);
        });
    }

    LONG QueryInfo(KeyId key, KeyInfo* info) override {
        return Guard(false, [&] {
            Statement k = Prep("SELECT mtime FROM %.keys WHERE id = ?1", key);
            if (!k.Bind(1, key).Step()) return LONG(ERROR_KEY_DELETED);
            *info = {};
            info->lastWrite = k.Int(0);
            info->isVolatile = key < 0;
            for (const auto& name : Children(key)) {
                ++info->subKeys;
                info->maxSubKeyLen =
                    std::max<DWORD>(info->maxSubKeyLen, text::Utf8ToWide(name).size());
            }
            Statement v = Prep("SELECT name, length(data) FROM %.vals WHERE key = ?1", key);
            v.Bind(1, key);
            while (v.Step()) {
                ++info->values;
                info->maxValueNameLen =
                    std::max<DWORD>(info->maxValueNameLen, text::Utf8ToWide(v.Text(0)).size());
                info->maxValueData = std::max<DWORD>(info->maxValueData, v.Int(1));
            }
            return LONG(ERROR_SUCCESS);
        });
    }

    LONG EnumKey(KeyId key, DWORD index, std::string* name, int64_t* lastWrite) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!EnsureOpen()) return ERROR_REGISTRY_IO_FAILED;
        try {
            // A full enumeration asks for every index in turn: the sorted list is built once
            // and kept while nothing in the database changes.
            Version now = CurrentVersion();
            if (enum_.key != key || enum_.writes != writes_ || !(enum_.version == now)) {
                enum_ = {};
                Transaction t(db_, false, statements_);
                if (!Exists(key)) return LONG(ERROR_KEY_DELETED);
                Statement s = Prep(
                    "SELECT name, folded, mtime FROM main.keys WHERE parent = ?1 UNION ALL "
                    "SELECT name, folded, mtime FROM vol.keys WHERE parent = ?1 ORDER BY 2");
                s.Bind(1, key);
                while (s.Step()) enum_.children.push_back({s.Text(0), s.Int(2)});
                t.Commit();
                enum_.key = key;
                enum_.writes = writes_;
                // Kept for later calls only when no commit came between the two readings,
                // so the list is the database as it stood at the first.
                if (shm_) {
                    Version after = CurrentVersion();
                    if (after == now) enum_.version = now;
                } else {
                    enum_.version = now;
                }
            }
            if (index >= enum_.children.size()) return LONG(ERROR_NO_MORE_ITEMS);
            *name = enum_.children[index].name;
            if (lastWrite) *lastWrite = enum_.children[index].mtime;
            return LONG(ERROR_SUCCESS);
        } catch (const std::exception&) {
            enum_ = {};
            return LONG(ERROR_REGISTRY_IO_FAILED);
        }
    }

    LONG QueryValue(KeyId key, std::string_view name, DWORD* type,
                    std::vector<uint8_t>* data) override {
        return Guard(false, [&] {
            if (!Exists(key)) return LONG(ERROR_KEY_DELETED);
            Statement s = Prep("SELECT type, data FROM %.vals WHERE key = ?1 AND folded = ?2", key);
            if (!s.Bind(1, key).Bind(2, text::FoldUpperUtf8(name)).Step())
                return LONG(ERROR_FILE_NOT_FOUND);
            *type = static_cast<DWORD>(s.Int(0));
            *data = s.Blob(1);
            return LONG(ERROR_SUCCESS);
        });
    }

    LONG SetValue(KeyId key, std::string_view name, DWORD type,
                  std::span<const uint8_t> data) override {
        return Guard(true, [&] {
            if (!Touch(key)) return LONG(ERROR_KEY_DELETED);
            std::string folded = text::FoldUpperUtf8(name);
            // Replacing a value (the common case) is one update; a new value goes after the
            // key's last one.
            Statement update =
                Prep("UPDATE %.vals SET type = ?3, data = ?4 WHERE key = ?1 AND folded = ?2", key);
            update.Bind(1, key).Bind(2, folded).Bind(3, type).BindBlob(4, data).Run();
            if (sqlite3_changes(db_) > 0) return LONG(ERROR_SUCCESS);
            Statement insert = Prep(
                "INSERT INTO %.vals(key, folded, name, seq, type, data) "
                "VALUES (?1, ?2, ?3, (SELECT COALESCE(MAX(seq), 0) + 1 FROM "
                "%.vals WHERE key = ?1), ?4, ?5)",
                key);
            insert.Bind(1, key).Bind(2, folded).Bind(3, name).Bind(4, type);
            insert.BindBlob(5, data).Run();
            return LONG(ERROR_SUCCESS);
        });
    }

    LONG DeleteValue(KeyId key, std::string_view name) override {
        return Guard(true, [&] {
            if (!Exists(key)) return LONG(ERROR_KEY_DELETED);
            Statement s = Prep("DELETE FROM %.vals WHERE key = ?1 AND folded = ?2", key);
            s.Bind(1, key).Bind(2, text::FoldUpperUtf8(name)).Run();
            if (sqlite3_changes(db_) == 0) return LONG(ERROR_FILE_NOT_FOUND);
            Touch(key);
            return LONG(ERROR_SUCCESS);
        });
    }

    LONG EnumValue(KeyId key, DWORD index, Value* value) override {
        return Guard(false, [&] {
            if (!Exists(key)) return LONG(ERROR_KEY_DELETED);
            Statement s = Prep(
                "SELECT name, type, data FROM %.vals WHERE key = ?1 "
                "ORDER BY seq LIMIT 1 OFFSET ?2",
                key);
            if (!s.Bind(1, key).Bind(2, index).Step()) return LONG(ERROR_NO_MORE_ITEMS);
            value->name = s.Text(0);
            value->type = static_cast<DWORD>(s.Int(1));
            value->data = s.Blob(2);
            return LONG(ERROR_SUCCESS);
        });
    }

  private:
    // Runs body in a transaction under the connection lock; database failures become
    // ERROR_REGISTRY_IO_FAILED. A write starts as a deferred transaction, which locks only the
    // database it writes (not the attached volatile one, nor both logs' read marks): when
    // another process commits between its first read and its first write, the write fails at
    // once with SQLITE_BUSY and the body runs again on the new state. After a few such losses
    // it takes every write lock up front and waits its turn, so it cannot starve.
    template <class F>
    LONG Guard(bool write, F&& body) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!EnsureOpen()) return ERROR_REGISTRY_IO_FAILED;
        if (write) ++writes_;  // counted even when it fails: a rollback may have left changes
        constexpr int kDeferredAttempts = 3;
        for (int attempt = 0;; ++attempt) {
            bool immediate = write && attempt >= kDeferredAttempts;
            LONG result = ERROR_REGISTRY_IO_FAILED;
            bool committed = false, lost = false;
            try {
                Transaction t(db_, immediate, statements_);
                result = body();
                if (result == ERROR_SUCCESS) {
                    t.Commit();
                    committed = true;
                }
            } catch (const DbError& e) {
                result = ERROR_REGISTRY_IO_FAILED;
                lost = write && !immediate && (e.code & 0xFF) == SQLITE_BUSY;
            } catch (const std::exception&) {
                result = ERROR_REGISTRY_IO_FAILED;
            }
            // A block of ids reserved in a transaction that was rolled back is not this
            // process's: another one may take the same block.
            if (idsReserved_ && !committed) ids_ = {};
            idsReserved_ = false;
            if (!lost) return result;
        }
    }

    // Opens the database on first use, again after a failed open, and afresh in a forked
    // child, which must not go on with its parent's connection (it holds none of the parent's
    // file locks). The inherited connection is left alone: closing it could drop locks. A
    // child that uses the registry is best started with exec, as programs are.
    bool EnsureOpen() {
        if (db_ && forks_ == g_forks.load(std::memory_order_relaxed)) return true;
        statements_.Abandon();  // they belong to the inherited or failed connection
        enum_ = {};
        ids_ = {};  // a forked child must not hand out its parent's ids
        db_ = nullptr;
        shm_ = nullptr;
        volShm_ = nullptr;
        pid_ = getpid();
        forks_ = g_forks.load(std::memory_order_relaxed);
        auto file = (machine().Root() / "registry.db").string();
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(file.c_str(), &db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            sqlite3_close_v2(db);
            return false;
        }
        try {
            sqlite3_busy_timeout(db, 60000);
            // Switching to WAL needs a moment alone with the file; another process starting
            // at the same time can hold it briefly.
            for (int attempt = 0;; ++attempt) {
                try {
                    Exec(db, "PRAGMA journal_mode=WAL");
                    break;
                } catch (const DbError&) {
                    if (attempt > 500) throw;
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
            }
            Exec(db, "PRAGMA synchronous=NORMAL");
            // Checkpoints (the only moments the files are synced to disk) come after about
            // 32 MB of log rather than 4 MB: fewer syncs, and each page written there once.
            Exec(db, "PRAGMA wal_autocheckpoint=8000");
            AttachVolatile(db);
            Transaction t(db, true);
            Exec(db, SchemaFor("main", "AUTOINCREMENT").c_str());
            Exec(db, SchemaFor("vol", "").c_str());
            // Volatile ids are handed out from one counter for every process of the machine.
            Exec(db, "CREATE TABLE IF NOT EXISTS vol.ids(n INTEGER PRIMARY KEY AUTOINCREMENT)");
            Statement roots(db,
                            "INSERT OR IGNORE INTO main.keys(id, parent, name, folded, mtime) "
                            "VALUES (1, 0, 'MACHINE', 'MACHINE', ?1), (2, 0, 'USER', 'USER', ?1)");
            roots.Bind(1, Now()).Run();
            t.Commit();
        } catch (const DbError&) {
            sqlite3_close_v2(db);
            return false;
        }
        db_ = db;
        MapLogIndex(db);
        return true;
    }

    // Attaches the volatile keys as "vol": the file of this start of the machine, after the
    // files of earlier starts are removed (no process of theirs is left), or memory when the
    // process shares nothing.
    static void AttachVolatile(sqlite3* db) {
        uint64_t boot = session::Boot();
        if (boot == 0) {
            Exec(db, "ATTACH DATABASE ':memory:' AS vol");
            return;
        }
        std::string name = "volatile-" + std::to_string(boot) + ".db";
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(machine().Root(), ec)) {
            std::string other = entry.path().filename().string();
            if (other.rfind("volatile-", 0) != 0 || other.rfind(name, 0) == 0) continue;
            uint64_t otherBoot = std::strtoull(other.c_str() + 9, nullptr, 10);
            if (otherBoot < boot) std::filesystem::remove(entry.path(), ec);
        }
        Statement attach(db, "ATTACH DATABASE ?1 AS vol");
        attach.Bind(1, (machine().Root() / name).string()).Run();
        for (int attempt = 0;; ++attempt) {
            try {
                Exec(db, "PRAGMA vol.journal_mode=WAL");
                break;
            } catch (const DbError&) {
                if (attempt > 500) throw;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        // Nothing of it needs to survive a crash of the host.
        Exec(db, "PRAGMA vol.synchronous=OFF");
    }

    // The machine stops with this process: its volatile keys go with it.
    static void ForgetVolatileWhenLast() {
        uint64_t boot = session::Boot();
        if (boot == 0) return;
        std::string file =
            (machine().Root() / ("volatile-" + std::to_string(boot) + ".db")).string();
        session::RunIfLast(
            [](void* path) {
                for (const char* suffix : {"", "-wal", "-shm", "-journal"})
                    ::unlink((*static_cast<std::string*>(path) + suffix).c_str());
            },
            &file);
    }

    // The kept statement for sql, with every % naming the database that holds key.
    Statement Prep(const char* sql, KeyId key = 0) { return statements_.Get(db_, sql, key < 0); }

    // Moves whenever another connection commits a change to the stored keys.
    int64_t DataVersion() {
        // Volatile keys change with other processes' commits too.
        Statement s = Prep("PRAGMA main.data_version");
        int64_t stored = s.Step() ? s.Int(0) : -1;
        Statement v = Prep("PRAGMA vol.data_version");
        int64_t changed = v.Step() ? v.Int(0) : -1;
        return (stored << 32) ^ changed;
    }

    // Maps the shared-memory index of the write-ahead log, which every connection to the
    // database has open while it runs in WAL mode. Its first region holds the index header;
    // without it, changes are found through data_version.
    void MapLogIndex(sqlite3* db) {
        shm_ = MapLogIndexOf(db, "main");
        // Volatile keys shared with the machine's other processes live in a database of their
        // own, whose commits move its own index; kept in memory, only this process changes them.
        volShm_ = nullptr;
        volShared_ = session::Boot() != 0;
        if (volShared_) volShm_ = MapLogIndexOf(db, "vol");
    }

    static const volatile uint8_t* MapLogIndexOf(sqlite3* db, const char* schema) {
        sqlite3_file* file = nullptr;
        if (sqlite3_file_control(db, schema, SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
            !file || !file->pMethods || file->pMethods->iVersion < 2 || !file->pMethods->xShmMap)
            return nullptr;
        void volatile* region = nullptr;
        // 32 KB is the size in which SQLite maps the index; a region must always be asked for
        // with the size it was first mapped with.
        if (file->pMethods->xShmMap(file, 0, 32768, 0, &region) == SQLITE_OK && region)
            return static_cast<const volatile uint8_t*>(region);
        return nullptr;
    }

    // One whole index header, or false while a commit is rewriting it: a committing connection
    // rewrites it (its frame count, salts and checksums change with every commit), second copy
    // first, so two equal copies are one whole header.
    static bool ReadLogHeader(const volatile uint8_t* shm,
                              std::array<uint8_t, kLogHeaderSize>& header) {
        std::array<uint8_t, kLogHeaderSize> second;
        for (size_t i = 0; i < kLogHeaderSize; ++i) header[i] = shm[i];
        std::atomic_thread_fence(std::memory_order_acquire);
        for (size_t i = 0; i < kLogHeaderSize; ++i) second[i] = shm[kLogHeaderSize + i];
        constexpr size_t kIsInit = 12;
        return header == second && header[kIsInit] != 0;
    }

    // The state of the keys as one value that moves with every commit of any process. With the
    // log indexes mapped it is their headers, read without a transaction; otherwise the data
    // versions. Unknown while a commit is rewriting a header.
    Version CurrentVersion() {
        Version v;
        if (!shm_ || (volShared_ && !volShm_)) {
            v.dataVersion = DataVersion();
            v.known = v.dataVersion >= 0;
            return v;
        }
        v.known =
            ReadLogHeader(shm_, v.header) && (!volShm_ || ReadLogHeader(volShm_, v.volatileHeader));
        return v;
    }

    // A key's write time, as the system time reads it: it moves once per clock tick (15.625
    // ms, in 100 ns units), so writes within one tick give a key the same time and the key's
    // row need not be written again.
    static int64_t Now() {
        constexpr int64_t kTick = 156250;
        auto& clock = machine().clock();
        int64_t now = clock.BootFileTime() + clock.Now();
        return now - now % kTick;
    }

    bool Exists(KeyId key) {
        Statement s = Prep("SELECT 1 FROM %.keys WHERE id = ?1", key);
        return s.Bind(1, key).Step();
    }

    // The child of parent with the given name, or 0.
    KeyId FindChild(KeyId parent, std::string_view name) {
        std::string folded = text::FoldUpperUtf8(name);
        if (parent > 0) {
            Statement s = Prep("SELECT id FROM main.keys WHERE parent = ?1 AND folded = ?2");
            if (s.Bind(1, parent).Bind(2, folded).Step()) return s.Int(0);
        }
        Statement s = Prep("SELECT id FROM vol.keys WHERE parent = ?1 AND folded = ?2");
        if (s.Bind(1, parent).Bind(2, folded).Step()) return s.Int(0);
        return 0;
    }

    std::vector<std::string> Children(KeyId key) {
        Statement s = Prep(
            "SELECT name FROM main.keys WHERE parent = ?1 "
            "UNION ALL SELECT name FROM vol.keys WHERE parent = ?1");
        s.Bind(1, key);
        std::vector<std::string> names;
        while (s.Step()) names.push_back(s.Text(0));
        return names;
    }

    std::vector<KeyId> ChildIds(KeyId key) {
        Statement s = Prep(
            "SELECT id FROM main.keys WHERE parent = ?1 "
            "UNION ALL SELECT id FROM vol.keys WHERE parent = ?1");
        s.Bind(1, key);
        std::vector<KeyId> ids;
        while (s.Step()) ids.push_back(s.Int(0));
        return ids;
    }

    KeyId Insert(KeyId parent, std::string_view name, bool isVolatile) {
        KeyId id;
        if (isVolatile) {
            Prep("INSERT INTO vol.ids DEFAULT VALUES").Run();
            id = -sqlite3_last_insert_rowid(db_);
            Statement s = Prep(
                "INSERT INTO vol.keys(id, parent, name, folded, mtime) "
                "VALUES (?1, ?2, ?3, ?4, ?5)");
            s.Bind(1, id).Bind(2, parent).Bind(3, name).Bind(4, text::FoldUpperUtf8(name));
            s.Bind(5, Now()).Run();
        } else {
            id = NextStoredId();
            Statement s = Prep(
                "INSERT INTO main.keys(id, parent, name, folded, mtime) "
                "VALUES (?1, ?2, ?3, ?4, ?5)");
            s.Bind(1, id).Bind(2, parent).Bind(3, name).Bind(4, text::FoldUpperUtf8(name));
            s.Bind(5, Now()).Run();
        }
        Touch(parent);
        return id;
    }

    // The id for a new stored key (write transaction open). Ids come from the table's
    // AUTOINCREMENT counter, which only grows, so no id is ever given twice; each process
    // takes them in blocks, one counter write per block, and a creation below the counter
    // writes nothing but the key's own rows. Ids of a block that a process leaves unused are
    // skipped.
    KeyId NextStoredId() {
        if (ids_.next == 0 || ids_.next > ids_.last) {
            int64_t seq = IdCounter();
            Statement reserve =
                Prep("UPDATE main.sqlite_sequence SET seq = ?1 WHERE name = 'keys'");
            reserve.Bind(1, seq + kIdBlock).Run();
            ids_.next = seq + 1;
            ids_.last = seq + kIdBlock;
            idsReserved_ = true;
        }
        return ids_.next++;
    }

    // The highest id given so far (write transaction open); a database whose counter row is
    // missing gets one from its highest key.
    int64_t IdCounter() {
        {
            Statement read = Prep("SELECT seq FROM main.sqlite_sequence WHERE name = 'keys'");
            if (read.Step()) return read.Int(0);
        }
        int64_t top = 0;
        {
            Statement max = Prep("SELECT COALESCE(MAX(id), 0) FROM main.keys");
            if (max.Step()) top = max.Int(0);
        }
        Statement add = Prep("INSERT INTO main.sqlite_sequence(name, seq) VALUES ('keys', ?1)");
        add.Bind(1, top).Run();
        return top;
    }

    // Sets the key's last-write time; false when the key does not exist.
    bool Touch(KeyId key) {
        int64_t now = Now();
        Statement read = Prep("SELECT mtime FROM %.keys WHERE id = ?1", key);
        if (!read.Bind(1, key).Step()) return false;
        if (read.Int(0) == now) return true;
        Statement s = Prep("UPDATE %.keys SET mtime = ?2 WHERE id = ?1", key);
        s.Bind(1, key).Bind(2, now).Run();
        return true;
    }

    void Remove(KeyId key) {
        Statement parent = Prep("SELECT parent FROM %.keys WHERE id = ?1", key);
        KeyId parentId = parent.Bind(1, key).Step() ? parent.Int(0) : 0;
        Statement values = Prep("DELETE FROM %.vals WHERE key = ?1", key);
        values.Bind(1, key).Run();
        Statement row = Prep("DELETE FROM %.keys WHERE id = ?1", key);
        row.Bind(1, key).Run();
        if (parentId) Touch(parentId);
    }

    void RemoveTree(KeyId key) {
        for (KeyId child : ChildIds(key)) RemoveTree(child);
        Remove(key);
    }

    struct Child {
        std::string name;
        int64_t mtime;
    };
    struct Enumeration {
        KeyId key = 0;
        uint64_t writes = 0;
        Version version;
        std::vector<Child> children;
    };

    // Stored-key ids reserved by this process and not yet given out.
    struct IdBlock {
        KeyId next = 0;
        KeyId last = 0;
    };
    static constexpr int64_t kIdBlock = 256;

    std::mutex mutex_;
    IdBlock ids_;
    bool idsReserved_ = false;  // a block was reserved in the open transaction
    sqlite3* db_ = nullptr;
    const volatile uint8_t* shm_ = nullptr;     // the log index, while mapped
    const volatile uint8_t* volShm_ = nullptr;  // the shared volatile keys' log index
    bool volShared_ = false;
    StatementCache statements_;
    uint64_t writes_ = 0;
    Enumeration enum_;
    pid_t pid_ = 0;
    unsigned forks_ = 0;
};

}  // namespace

Store& Registry() {
    return machine().Component<SqliteStore>();
}

std::vector<uint8_t> WideBytes(std::u16string_view text) {
    std::vector<uint8_t> out(text.size() * 2);
    for (size_t i = 0; i < text.size(); ++i) {
        out[2 * i] = static_cast<uint8_t>(text[i] & 0xFF);
        out[2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
    }
    return out;
}

std::u16string BytesToWide(std::span<const uint8_t> data) {
    std::u16string out(data.size() / 2, u'\0');
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    return out;
}

}  // namespace zel::reg
