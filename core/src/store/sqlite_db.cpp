#include "store/sqlite_db.h"

#include <sqlite3.h>

namespace plimo::store {

namespace {

bool isDamaged(sqlite3* db) {
    const int code = db ? (sqlite3_errcode(db) & 0xff) : SQLITE_OK;
    return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

[[noreturn]] void fail(sqlite3* db, const std::string& what) {
    throw StoreError(what + ": " + (db ? sqlite3_errmsg(db) : "no database"), isDamaged(db));
}

}  // namespace

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
    if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) !=
        SQLITE_OK) {
        fail(db_, "prepare failed");
    }
}

Statement::~Statement() {
    sqlite3_finalize(stmt_);
}

Statement& Statement::bind(int index, int64_t value) {
    if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) {
        fail(db_, "bind failed");
    }
    return *this;
}

Statement& Statement::bind(int index, uint64_t value) {
    return bind(index, static_cast<int64_t>(value));
}

Statement& Statement::bind(int index, std::string_view value) {
    if (sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK) {
        fail(db_, "bind failed");
    }
    return *this;
}

Statement& Statement::bindBlob(int index, std::string_view bytes) {
    if (sqlite3_bind_blob(stmt_, index, bytes.data(), static_cast<int>(bytes.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK) {
        fail(db_, "bind failed");
    }
    return *this;
}

Statement& Statement::bindUncopied(int index, std::string_view value) {
    if (sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()),
                          SQLITE_STATIC) != SQLITE_OK) {
        fail(db_, "bind failed");
    }
    return *this;
}

Statement& Statement::bindBlobUncopied(int index, std::string_view bytes) {
    if (sqlite3_bind_blob(stmt_, index, bytes.data(), static_cast<int>(bytes.size()),
                          SQLITE_STATIC) != SQLITE_OK) {
        fail(db_, "bind failed");
    }
    return *this;
}

Statement& Statement::bindNull(int index) {
    if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) {
        fail(db_, "bind failed");
    }
    return *this;
}

bool Statement::step() {
    if (done_) {
        return false;
    }
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        done_ = true;
        return false;
    }
    fail(db_, "step failed");
}

void Statement::run() {
    while (step()) {
    }
}

void Statement::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    done_ = false;
}

void Statement::rewind() {
    sqlite3_reset(stmt_);
    done_ = false;
}

int64_t Statement::columnInt(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

std::string Statement::columnText(int column) const {
    const auto* text = sqlite3_column_text(stmt_, column);
    const int size = sqlite3_column_bytes(stmt_, column);
    return text ? std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(size))
                : std::string();
}

std::string Statement::columnBlob(int column) const {
    const void* blob = sqlite3_column_blob(stmt_, column);
    const int size = sqlite3_column_bytes(stmt_, column);
    return blob ? std::string(static_cast<const char*>(blob), static_cast<size_t>(size))
                : std::string();
}

bool Statement::columnIsNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

Database::Database(const std::string& path) {
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        std::string message = "cannot open database " + path;
        if (db_) {
            message += ": ";
            message += sqlite3_errmsg(db_);
            sqlite3_close(db_);
            db_ = nullptr;
        }
        throw StoreError(message);
    }
    sqlite3_busy_timeout(db_, 5000);
    try {
        execFixed("PRAGMA journal_mode=WAL");
        execFixed("PRAGMA synchronous=NORMAL");
        execFixed("PRAGMA foreign_keys=ON");
        if (inWalMode()) {
            checkpointer_ = std::make_unique<WalCheckpointer>(path);
            checkpointer_->watch(db_);
        }
    } catch (...) {
        checkpointer_.reset();
        sqlite3_close(db_);
        throw;
    }
}

bool Database::inWalMode() {
    Statement mode(db_, "PRAGMA journal_mode");
    return mode.step() && mode.columnText(0) == "wal";
}

void Database::checkIntact() {
    Statement check(db_, "PRAGMA quick_check");
    std::string verdict;
    while (check.step()) {
        if (verdict.empty()) {
            verdict = check.columnText(0);
        }
    }
    if (verdict != "ok") {
        throw StoreError("the database is corrupt: " + verdict, true);
    }
}

Database::~Database() {
    checkpointer_.reset();
    sqlite3_close(db_);
}

void Database::execFixed(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = std::string("statement failed: ") + (error ? error : "");
        sqlite3_free(error);
        throw StoreError(message, isDamaged(db_));
    }
}

int64_t Database::changes() const {
    return sqlite3_changes64(db_);
}

Database::Transaction::Transaction(Database& db) : db_(db) {
    db_.execFixed("BEGIN IMMEDIATE");
}

Database::Transaction::~Transaction() {
    if (!done_) {
        try {
            db_.execFixed("ROLLBACK");
        } catch (...) {
        }
    }
}

void Database::Transaction::commit() {
    db_.execFixed("COMMIT");
    done_ = true;
}

}  // namespace plimo::store
