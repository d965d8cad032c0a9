// A thin RAII layer over sqlite3: one connection, prepared statements with
// bound parameters only.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "store/wal_checkpointer.h"

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_context;

namespace plimo::store {

class Database;

class StoreError : public std::runtime_error {
public:
    explicit StoreError(const std::string& message, bool damaged = false)
        : std::runtime_error(message), damaged_(damaged) {}
    // The file is not a database, or its contents are corrupt.
    bool damaged() const { return damaged_; }

private:
    bool damaged_;
};

// Rows a statement reads as the table bound_rows(?N), N bound with
// Statement::bindRows: columns c0 to c7, each value asked for when SQLite
// reads it. A whole list goes into a table in one run of one statement.
class RowSource {
public:
    static constexpr int kColumns = 8;

    // Where one value of a row goes.
    class Value {
    public:
        explicit Value(sqlite3_context* context) : context_(context) {}
        void setInt(int64_t value);
        // The bytes must stay until the statement ran.
        void setText(std::string_view value);
        void setBlob(std::string_view bytes);

    private:
        sqlite3_context* context_;
    };

    virtual ~RowSource() = default;
    virtual size_t rowCount() const = 0;
    // A column the source does not fill reads as NULL.
    virtual void column(size_t row, int column, Value& value) const = 0;
};

class Statement {
public:
    // With `work`, the statement adds the virtual machine steps it ran to it
    // when it is finalised.
    Statement(sqlite3* db, std::string_view sql, std::atomic<uint64_t>* work = nullptr);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameters are 1-based as in SQLite.
    Statement& bind(int index, int64_t value);
    Statement& bind(int index, uint64_t value);
    Statement& bind(int index, int value) { return bind(index, static_cast<int64_t>(value)); }
    Statement& bind(int index, std::string_view value);
    Statement& bindBlob(int index, std::string_view bytes);
    // Bound without a copy: the bytes must stay until the statement ran.
    Statement& bindUncopied(int index, std::string_view value);
    Statement& bindBlobUncopied(int index, std::string_view bytes);
    Statement& bindNull(int index);
    // The rows must stay until the statement ran.
    Statement& bindRows(int index, const RowSource& rows);

    // True while a row is available.
    bool step();
    // Runs a statement that returns no rows.
    void run();
    void reset();
    // Resets keeping the bound values, for a statement run again with each
    // parameter bound anew.
    void rewind();

    int64_t columnInt(int column) const;
    uint64_t columnU64(int column) const { return static_cast<uint64_t>(columnInt(column)); }
    std::string columnText(int column) const;
    std::string columnBlob(int column) const;
    bool columnIsNull(int column) const;

private:
    friend class Database;
    // A statement of `home`: one it keeps prepared when it has one for `sql`,
    // given back to it when this one goes.
    Statement(Database& home, std::string_view sql);

    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    std::atomic<uint64_t>* work_;
    Database* home_ = nullptr;
    bool done_ = false;
};

class Database {
public:
    // Opens (creating if needed) the file in WAL mode; the log is copied back
    // into the file on a thread of its own.
    explicit Database(const std::string& path);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Statements are kept prepared between uses, one per text, so running
    // the same text again skips compiling it.
    Statement prepare(std::string_view sql) { return Statement(*this, sql); }
    // Virtual machine steps of all finalised statements prepared here: how
    // many rows the reads touched, give or take a constant per row.
    uint64_t work() const { return work_.load(std::memory_order_relaxed); }
    // Throws a damaged StoreError when SQLite's quick check finds the file corrupt.
    void checkIntact();
    // Only for fixed statements without parameters (schema, pragmas).
    void execFixed(const char* sql);
    int64_t changes() const;
    // Null for a database without a write-ahead log (in memory).
    WalCheckpointer* checkpointer() { return checkpointer_.get(); }
    // Makes a file written before pages were given back able to give them
    // back (rewrites it once).
    void keepSpaceReclaimable();
    int64_t pageCount();
    int64_t freePages();
    // Gives up to `pages` free pages back to the file system; returns the
    // free pages left.
    int64_t reclaimSpace(int pages);
    // Copies the whole log back into the file and empties it; false when
    // another copy was under way (nothing done).
    bool emptyLog();

    class Transaction {
    public:
        explicit Transaction(Database& db);
        ~Transaction();
        void commit();

    private:
        Database& db_;
        bool done_ = false;
    };

private:
    friend class Statement;
    static constexpr size_t kKeptStatements = 96;

    bool inWalMode();
    // A kept statement for `sql`, or null; the caller owns it until keep().
    sqlite3_stmt* takeKept(std::string_view sql);
    // Resets `stmt` and keeps it for its text, or finalises it when one is
    // kept already or the cache is full.
    void keep(sqlite3_stmt* stmt);
    void finalizeKept();

    sqlite3* db_ = nullptr;
    std::mutex keptMutex_;
    std::map<std::string, sqlite3_stmt*, std::less<>> kept_;
    std::unique_ptr<WalCheckpointer> checkpointer_;
    std::atomic<uint64_t> work_{0};
};

}  // namespace plimo::store
