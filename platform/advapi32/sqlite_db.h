// Small RAII helpers over the SQLite C API for the registry store. Failures throw DbError,
// which the store turns into a Windows error at its edge.
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zel::reg {

struct DbError : std::runtime_error {
    explicit DbError(const std::string& what, int code = SQLITE_ERROR)
        : std::runtime_error(what), code(code) {}
    int code;  // the extended result code
};

class Statement {
  public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
            throw DbError(sqlite3_errmsg(db), sqlite3_extended_errcode(db));
    }
    // Runs a statement prepared earlier and kept by its owner: it is reset, not finalized.
    Statement(sqlite3* db, sqlite3_stmt* kept) : db_(db), stmt_(kept), kept_(true) {}
    ~Statement() {
        if (!kept_) {
            sqlite3_finalize(stmt_);
        } else {
            sqlite3_reset(stmt_);
            sqlite3_clear_bindings(stmt_);
        }
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(int i, int64_t v) {
        Check(sqlite3_bind_int64(stmt_, i, v));
        return *this;
    }
    Statement& Bind(int i, std::string_view v) {
        Check(sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Statement& BindBlob(int i, std::span<const uint8_t> v) {
        // A null pointer would bind SQL NULL; empty data is a zero-length blob.
        static const uint8_t empty = 0;
        Check(sqlite3_bind_blob(stmt_, i, v.empty() ? &empty : v.data(), static_cast<int>(v.size()),
                                SQLITE_TRANSIENT));
        return *this;
    }
    // True while there is a row.
    bool Step() {
        int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw DbError(sqlite3_errmsg(db_), sqlite3_extended_errcode(db_));
    }
    void Run() {
        while (Step()) {
        }
    }
    int64_t Int(int col) { return sqlite3_column_int64(stmt_, col); }
    std::string Text(int col) {
        auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
        return p ? std::string(p, sqlite3_column_bytes(stmt_, col)) : std::string();
    }
    std::vector<uint8_t> Blob(int col) {
        auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(stmt_, col));
        return p ? std::vector<uint8_t>(p, p + sqlite3_column_bytes(stmt_, col))
                 : std::vector<uint8_t>();
    }

  private:
    void Check(int rc) {
        if (rc != SQLITE_OK) throw DbError(sqlite3_errmsg(db_), sqlite3_extended_errcode(db_));
    }
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    bool kept_ = false;
};

// Statements prepared once per connection and kept, keyed by their text's address (each
// caller passes a literal) and by the database they run on.
class StatementCache {
  public:
    ~StatementCache() { Clear(); }
    Statement Get(sqlite3* db, const char* sql, bool onVolatile = false) {
        sqlite3_stmt*& kept = kept_[{sql, onVolatile}];
        if (!kept) {
            std::string text = sql;
            for (size_t at = text.find('%'); at != std::string::npos; at = text.find('%', at))
                text.replace(at, 1, onVolatile ? "vol" : "main");
            if (sqlite3_prepare_v3(db, text.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &kept,
                                   nullptr) != SQLITE_OK) {
                kept = nullptr;
                throw DbError(sqlite3_errmsg(db), sqlite3_extended_errcode(db));
            }
        }
        return Statement(db, kept);
    }
    // Finalizes every kept statement (before their connection is closed).
    void Clear() {
        for (auto& [key, stmt] : kept_) sqlite3_finalize(stmt);
        kept_.clear();
    }
    // Forgets the statements of a connection that must not be touched any more.
    void Abandon() { kept_.clear(); }

  private:
    std::map<std::pair<const char*, bool>, sqlite3_stmt*> kept_;
};

inline void Exec(sqlite3* db, const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = message ? message : "sqlite error";
        sqlite3_free(message);
        throw DbError(text, sqlite3_extended_errcode(db));
    }
}

// A transaction that rolls back unless committed. An immediate one takes the write lock of
// every attached database at the start, so a read inside it can never be invalidated by another
// process's commit; a deferred one locks only what its statements touch, and a write in it
// fails with SQLITE_BUSY (or SQLITE_BUSY_SNAPSHOT) when another process wrote first.
class Transaction {
  public:
    Transaction(sqlite3* db, bool immediate) : db_(db) {
        Exec(db, immediate ? "BEGIN IMMEDIATE" : "BEGIN");
    }
    // The same with the connection's kept statements.
    Transaction(sqlite3* db, bool immediate, StatementCache& cache) : db_(db), cache_(&cache) {
        cache.Get(db, immediate ? "BEGIN IMMEDIATE" : "BEGIN").Run();
    }
    ~Transaction() {
        if (!db_) return;
        if (cache_) {
            try {
                cache_->Get(db_, "ROLLBACK").Run();
                return;
            } catch (const DbError&) {
            }
        }
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void Commit() {
        if (cache_)
            cache_->Get(db_, "COMMIT").Run();
        else
            Exec(db_, "COMMIT");
        db_ = nullptr;
    }

  private:
    sqlite3* db_;
    StatementCache* cache_ = nullptr;
};

}  // namespace zel::reg
