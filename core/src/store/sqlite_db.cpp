/*
 * Wraps one SQLite connection: Database opens and configures it, and Statement prepares, binds,
 * steps and reads one query. Statements made through Database::prepare are taken from and given
 * back to a per-text cache guarded by a mutex. Every Statement given a counter adds its virtual
 * machine step count to it when it is destroyed. The connection also registers the eponymous table
 * bound_rows, whose cursor reads rows from a RowSource passed as a typed pointer parameter. SQLite
 * failures become StoreError, marked damaged on corruption codes. Transaction begins a write
 * transaction and rolls it back on destruction unless committed.
 */
#include "store/sqlite_db.h"

#include <sqlite3.h>

#include <cstring>
#include <new>

namespace plimo::store {

namespace {

bool isDamaged(sqlite3* db) {
    // Extended codes keep the primary code in the low byte, so masking maps e.g.
    // SQLITE_CORRUPT_VTAB (267) to SQLITE_CORRUPT (11); a null handle counts as OK and is never
    // marked damaged.
    const int code = db ? (sqlite3_errcode(db) & 0xff) : SQLITE_OK;
    return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

[[noreturn]] void fail(sqlite3* db, const std::string& what) {
    throw StoreError(what + ": " + (db ? sqlite3_errmsg(db) : "no database"), isDamaged(db));
}

// sqlite3_value_pointer returns null unless the pointer was bound with this same tag, so only
// pointers from bindRows reach the cursor.
constexpr const char* kRowsPointer = "plimo.bound_rows";
// The hidden source column follows the eight data columns, so its index is 8.
constexpr int kSourceColumn = RowSource::kColumns;

struct RowsCursor : sqlite3_vtab_cursor {
    const RowSource* source = nullptr;
    size_t row = 0;
};

int rowsConnect(sqlite3* db, void*, int, const char* const*, sqlite3_vtab** table, char**) {
    // The declared columns c0 to c7 must match RowSource::kColumns; the hidden column is what
    // bound_rows(?N) fills with its argument.
    const int rc =
        sqlite3_declare_vtab(db, "CREATE TABLE x(c0, c1, c2, c3, c4, c5, c6, c7, source HIDDEN)");
    if (rc != SQLITE_OK) {
        return rc;
    }
    // Allocated with sqlite3_malloc because rowsDisconnect frees it with sqlite3_free; zeroing
    // clears the fields SQLite reads, such as the error message pointer.
    auto* made = static_cast<sqlite3_vtab*>(sqlite3_malloc(sizeof(sqlite3_vtab)));
    if (made == nullptr) {
        return SQLITE_NOMEM;
    }
    std::memset(made, 0, sizeof(*made));
    *table = made;
    return SQLITE_OK;
}

int rowsDisconnect(sqlite3_vtab* table) {
    sqlite3_free(table);
    return SQLITE_OK;
}

// Only a plan that is given the source can read rows.
int rowsBestIndex(sqlite3_vtab*, sqlite3_index_info* info) {
    // Passing the source as argvIndex 1 makes it argv[0] in rowsFilter, and omit spares SQLite a
    // second check. Plans without a usable equality on the source are refused, so the planner
    // cannot choose a scan that has no rows to read.
    for (int n = 0; n < info->nConstraint; ++n) {
        const auto& constraint = info->aConstraint[n];
        if (constraint.iColumn != kSourceColumn || constraint.op != SQLITE_INDEX_CONSTRAINT_EQ) {
            continue;
        }
        if (!constraint.usable) {
            return SQLITE_CONSTRAINT;
        }
        info->aConstraintUsage[n].argvIndex = 1;
        info->aConstraintUsage[n].omit = 1;
        info->estimatedCost = 1;
        return SQLITE_OK;
    }
    return SQLITE_CONSTRAINT;
}

int rowsOpen(sqlite3_vtab*, sqlite3_vtab_cursor** cursor) {
    // The nothrow form turns out-of-memory into SQLITE_NOMEM instead of throwing through SQLite's
    // C code.
    auto* made = new (std::nothrow) RowsCursor();
    if (made == nullptr) {
        return SQLITE_NOMEM;
    }
    *cursor = made;
    return SQLITE_OK;
}

int rowsClose(sqlite3_vtab_cursor* cursor) {
    delete static_cast<RowsCursor*>(cursor);
    return SQLITE_OK;
}

int rowsFilter(sqlite3_vtab_cursor* cursor, int, const char*, int argc, sqlite3_value** argv) {
    auto* rows = static_cast<RowsCursor*>(cursor);
    // With no argument, or a pointer bound with another tag, the source is null and rowsEof ends
    // the scan at once.
    rows->source = argc > 0
                       ? static_cast<const RowSource*>(sqlite3_value_pointer(argv[0], kRowsPointer))
                       : nullptr;
    // SQLite may filter the same cursor again, so the position starts over each time.
    rows->row = 0;
    return SQLITE_OK;
}

int rowsNext(sqlite3_vtab_cursor* cursor) {
    ++static_cast<RowsCursor*>(cursor)->row;
    return SQLITE_OK;
}

int rowsEof(sqlite3_vtab_cursor* cursor) {
    const auto* rows = static_cast<RowsCursor*>(cursor);
    // With rowCount 3 the cursor yields rows 0, 1 and 2, then ends.
    return rows->source == nullptr || rows->row >= rows->source->rowCount();
}

int rowsColumn(sqlite3_vtab_cursor* cursor, sqlite3_context* context, int column) {
    const auto* rows = static_cast<RowsCursor*>(cursor);
    // NULL is set first, so any column the source leaves unset, and the hidden source column,
    // reads as NULL.
    sqlite3_result_null(context);
    if (column < RowSource::kColumns) {
        RowSource::Value value(context);
        rows->source->column(rows->row, column, value);
    }
    return SQLITE_OK;
}

int rowsRowid(sqlite3_vtab_cursor* cursor, sqlite3_int64* rowid) {
    *rowid = static_cast<sqlite3_int64>(static_cast<RowsCursor*>(cursor)->row);
    return SQLITE_OK;
}

// Eponymous only: usable as bound_rows(...) without CREATE VIRTUAL TABLE.
const sqlite3_module& rowsModule() {
    // Built once on first call by a static initialiser; callbacks left null include xUpdate, so
    // the table cannot be written.
    static const sqlite3_module module = [] {
        sqlite3_module made{};
        made.xConnect = rowsConnect;
        made.xBestIndex = rowsBestIndex;
        made.xDisconnect = rowsDisconnect;
        made.xOpen = rowsOpen;
        made.xClose = rowsClose;
        made.xFilter = rowsFilter;
        made.xNext = rowsNext;
        made.xEof = rowsEof;
        made.xColumn = rowsColumn;
        made.xRowid = rowsRowid;
        return made;
    }();
    return module;
}

}  // namespace

void RowSource::Value::setInt(int64_t value) {
    sqlite3_result_int64(context_, value);
}

void RowSource::Value::setText(std::string_view value) {
    // An empty view may carry a null data pointer, so "" gives SQLite a valid address for zero
    // bytes; SQLITE_STATIC makes SQLite use the bytes without copying them.
    sqlite3_result_text(context_, value.data() != nullptr ? value.data() : "",
                        static_cast<int>(value.size()), SQLITE_STATIC);
}

void RowSource::Value::setBlob(std::string_view bytes) {
    sqlite3_result_blob(context_, bytes.data() != nullptr ? bytes.data() : "",
                        static_cast<int>(bytes.size()), SQLITE_STATIC);
}

// A statement made this way is never cached: its destructor finalises it.
Statement::Statement(sqlite3* db, std::string_view sql, std::atomic<uint64_t>* work)
    : db_(db), work_(work) {
    if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) !=
        SQLITE_OK) {
        fail(db_, "prepare failed");
    }
}

Statement::Statement(Database& home, std::string_view sql)
    : db_(home.db_), stmt_(home.takeKept(sql)), work_(&home.work_), home_(&home) {
    if (stmt_ == nullptr &&
        sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                           &stmt_, nullptr) != SQLITE_OK) {
        fail(db_, "prepare failed");
    }
}

Statement::~Statement() {
    // A statement that ran 120 steps adds 120 to the counter.
    if (work_ != nullptr && stmt_ != nullptr) {
        // A kept statement starts its count again for its next user.
        const int steps =
            sqlite3_stmt_status(stmt_, SQLITE_STMTSTATUS_VM_STEP, home_ != nullptr ? 1 : 0);
        work_->fetch_add(static_cast<uint64_t>(steps), std::memory_order_relaxed);
    }
    // Cached statements go back to their Database; all others are finalised.
    if (home_ != nullptr && stmt_ != nullptr) {
        home_->keep(stmt_);
    } else {
        sqlite3_finalize(stmt_);
    }
}

Statement& Statement::bind(int index, int64_t value) {
    if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) {
        fail(db_, "bind failed");
    }
    return *this;
}

Statement& Statement::bind(int index, uint64_t value) {
    // Values above INT64_MAX are stored as negatives and columnU64 casts them back, so 2^64-1
    // round-trips through -1.
    return bind(index, static_cast<int64_t>(value));
}

Statement& Statement::bind(int index, std::string_view value) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes before returning, so the view may end right
    // after the call.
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
    // SQLITE_STATIC: SQLite reads the caller's bytes directly, for as long as the statement runs.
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

Statement& Statement::bindRows(int index, const RowSource& rows) {
    // No destructor is passed, so the Statement never owns or frees the source.
    if (sqlite3_bind_pointer(stmt_, index, const_cast<RowSource*>(&rows), kRowsPointer, nullptr) !=
        SQLITE_OK) {
        fail(db_, "bind failed");
    }
    return *this;
}

bool Statement::step() {
    // A finished statement is not stepped again, since SQLite would start it over; step() keeps
    // returning false until reset() or rewind().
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
    // Any other code, such as busy after the timeout, a constraint failure or corruption, throws.
    fail(db_, "step failed");
}

void Statement::run() {
    while (step()) {
    }
}

void Statement::reset() {
    // Bindings are cleared to NULL as well; rewind() keeps them.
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
    // Text is fetched before its length so the length matches the converted text; NULL reads as an
    // empty string, which columnIsNull tells apart.
    const auto* text = sqlite3_column_text(stmt_, column);
    const int size = sqlite3_column_bytes(stmt_, column);
    return text ? std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(size))
                : std::string();
}

std::string Statement::columnBlob(int column) const {
    // A zero-length blob comes back as a null pointer and also yields an empty string.
    const void* blob = sqlite3_column_blob(stmt_, column);
    const int size = sqlite3_column_bytes(stmt_, column);
    return blob ? std::string(static_cast<const char*>(blob), static_cast<size_t>(size))
                : std::string();
}

bool Statement::columnIsNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

Database::Database(const std::string& path) {
    // FULLMUTEX serialises use of this connection across threads; CREATE makes a missing file.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        std::string message = "cannot open database " + path;
        // A failed open may still leave a handle holding the error text, which must be closed.
        if (db_) {
            message += ": ";
            message += sqlite3_errmsg(db_);
            sqlite3_close(db_);
            db_ = nullptr;
        }
        throw StoreError(message);
    }
    // A locked database is retried for up to 5 seconds before reporting busy.
    sqlite3_busy_timeout(db_, 5000);
    // A throwing constructor never runs the destructor, so the catch releases the checkpointer,
    // cached statements and connection itself before rethrowing.
    try {
        if (sqlite3_create_module(db_, "bound_rows", &rowsModule(), nullptr) != SQLITE_OK) {
            fail(db_, "cannot register bound_rows");
        }
        // A fresh file frees space as rows go (keepSpaceReclaimable for older ones).
        // Set only while the file is empty: on an existing one the pragma writes its
        // header, which must stay untouched until checkIntact has read it.
        if (pageCount() == 0) {
            execFixed("PRAGMA auto_vacuum=INCREMENTAL");
        }
        // In WAL mode, NORMAL syncs at checkpoints rather than at every commit.
        execFixed("PRAGMA journal_mode=WAL");
        execFixed("PRAGMA synchronous=NORMAL");
        // The log shrinks back to this once copied, after a large commit.
        execFixed("PRAGMA journal_size_limit=16777216");
        // SQLite leaves foreign keys off for each new connection.
        execFixed("PRAGMA foreign_keys=ON");
        // An in-memory database does not report wal, so it gets no checkpointer.
        if (inWalMode()) {
            checkpointer_ = std::make_unique<WalCheckpointer>(path);
            checkpointer_->watch(db_);
        }
    } catch (...) {
        checkpointer_.reset();
        finalizeKept();
        sqlite3_close(db_);
        throw;
    }
}

bool Database::inWalMode() {
    Statement mode(db_, "PRAGMA journal_mode");
    return mode.step() && mode.columnText(0) == "wal";
}

void Database::checkIntact() {
    // quick_check returns one row "ok", or one row per problem; the first row becomes the message,
    // and the rest are read to finish the statement.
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

// auto_vacuum reads 0 for none, 1 for full and 2 for incremental; a change from another mode only
// takes effect once VACUUM rewrites the file.
void Database::keepSpaceReclaimable() {
    {
        Statement mode(db_, "PRAGMA auto_vacuum");
        if (mode.step() && mode.columnInt(0) == 2) {
            return;
        }
    }
    execFixed("PRAGMA auto_vacuum=INCREMENTAL");
    execFixed("VACUUM");
}

int64_t Database::pageCount() {
    Statement pages(db_, "PRAGMA page_count");
    return pages.step() ? pages.columnInt(0) : 0;
}

int64_t Database::freePages() {
    Statement free(db_, "PRAGMA freelist_count");
    return free.step() ? free.columnInt(0) : 0;
}

int64_t Database::reclaimSpace(int pages) {
    execFixed(("PRAGMA incremental_vacuum(" + std::to_string(pages) + ")").c_str());
    return freePages();
}

bool Database::emptyLog() {
    // The first column is 0 when the checkpoint completed and 1 when it was blocked.
    Statement checkpoint(db_, "PRAGMA wal_checkpoint(TRUNCATE)");
    return checkpoint.step() && checkpoint.columnInt(0) == 0;
}

Database::~Database() {
    // The checkpointer's thread stops first; cached statements are finalised before closing, since
    // sqlite3_close refuses a connection with live statements.
    checkpointer_.reset();
    finalizeKept();
    sqlite3_close(db_);
}

void Database::finalizeKept() {
    const std::lock_guard lock(keptMutex_);
    for (auto& [sql, stmt] : kept_) {
        sqlite3_finalize(stmt);
    }
    kept_.clear();
}

sqlite3_stmt* Database::takeKept(std::string_view sql) {
    const std::lock_guard lock(keptMutex_);
    // The transparent comparator lets a string_view look up the map without building a string.
    const auto it = kept_.find(sql);
    if (it == kept_.end()) {
        return nullptr;
    }
    sqlite3_stmt* stmt = it->second;
    // Erased while in use, so two Statements never share one sqlite3_stmt; a second user of the
    // same text compiles its own.
    kept_.erase(it);
    return stmt;
}

void Database::keep(sqlite3_stmt* stmt) {
    // Reset and cleared before caching, so the next user starts with no pending row or old
    // bindings.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    const char* sql = sqlite3_sql(stmt);
    {
        const std::lock_guard lock(keptMutex_);
        // With two live statements of one text, the first one returned is kept and the second is
        // finalised; at 96 cached statements each returned one is finalised.
        if (sql != nullptr && kept_.size() < kKeptStatements &&
            kept_.try_emplace(sql, stmt).second) {
            return;
        }
    }
    sqlite3_finalize(stmt);
}

void Database::execFixed(const char* sql) {
    char* error = nullptr;
    // The error text is allocated by SQLite and must be released with sqlite3_free.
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
    // IMMEDIATE takes the write lock at once, so contention surfaces here, after the busy timeout,
    // and not at the first write.
    db_.execFixed("BEGIN IMMEDIATE");
}

Database::Transaction::~Transaction() {
    // Unwinding from an exception rolls back too; a failing ROLLBACK is swallowed because a
    // destructor must not throw.
    if (!done_) {
        try {
            db_.execFixed("ROLLBACK");
        } catch (...) {
        }
    }
}

void Database::Transaction::commit() {
    db_.execFixed("COMMIT");
    // done_ is set only after COMMIT succeeds, so a failed commit is still rolled back by the
    // destructor.
    done_ = true;
}

}  // namespace plimo::store
