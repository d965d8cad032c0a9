#include "store/wal_checkpointer.h"

#include <sqlite3.h>

#include <utility>

namespace plimo::store {

WalCheckpointer::WalCheckpointer(std::string path) : path_(std::move(path)) {}

WalCheckpointer::~WalCheckpointer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    // No request starts the thread once stopping_ is set.
    if (thread_.joinable()) {
        thread_.join();
    }
    sqlite3_close(db_);
}

void WalCheckpointer::watch(sqlite3* db) {
    sqlite3_wal_hook(db, &WalCheckpointer::onCommit, this);
}

// A commit that alone filled the log (a large record) leaves the copy to the
// thread and answers at once. Smaller commits copy it themselves, as SQLite
// does: a writer that copies cannot be writing meanwhile, so the log starts
// over and stays short however often it is written.
int WalCheckpointer::onCommit(void* self, sqlite3* db, const char* schema, int pages) {
    auto* checkpointer = static_cast<WalCheckpointer*>(self);
    const int before = pages >= checkpointer->pagesSeen_ ? checkpointer->pagesSeen_ : 0;
    checkpointer->pagesSeen_ = pages;
    if (pages < kPagesBeforeCheckpoint) {
        return SQLITE_OK;
    }
    if (pages - before >= kPagesBeforeCheckpoint) {
        checkpointer->request();
    } else {
        sqlite3_wal_checkpoint(db, schema);
    }
    return SQLITE_OK;
}

// The thread starts with the first request: most runs never fill the log.
void WalCheckpointer::request() {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) {
            return;
        }
        ++requested_;
        if (!thread_.joinable()) {
            thread_ = std::thread([this] { run(); });
        }
    }
    changed_.notify_all();
}

uint64_t WalCheckpointer::checkpointsRun() {
    std::lock_guard lock(mutex_);
    return done_;
}

void WalCheckpointer::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stopping_ || requested_ > done_; });
        if (stopping_) {
            return;
        }
        // Requests that came meanwhile are served by the same copy.
        const uint64_t serving = requested_;
        lock.unlock();
        checkpoint();
        lock.lock();
        done_ = serving;
        changed_.notify_all();
    }
}

// Passive: never waits for readers or the writer, as SQLite's automatic
// checkpoint; pages it cannot copy yet are copied by a later one.
void WalCheckpointer::checkpoint() {
    if (db_ == nullptr) {
        // A connection knows the file is in WAL mode once it read it.
        if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK ||
            sqlite3_exec(db_, "PRAGMA schema_version", nullptr, nullptr, nullptr) != SQLITE_OK) {
            sqlite3_close(db_);
            db_ = nullptr;
            return;
        }
    }
    sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
}

}  // namespace plimo::store
