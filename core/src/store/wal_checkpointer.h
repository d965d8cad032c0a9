// Copies a database's write-ahead log back into the database file; after a
// large commit on a thread of its own, so that the commit does not wait.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

struct sqlite3;

namespace plimo::store {

class WalCheckpointer {
public:
    // The log is copied once it holds this many pages (SQLite's own default).
    static constexpr int kPagesBeforeCheckpoint = 1000;

    explicit WalCheckpointer(std::string path);
    // Waits for a copy under way.
    ~WalCheckpointer();
    WalCheckpointer(const WalCheckpointer&) = delete;
    WalCheckpointer& operator=(const WalCheckpointer&) = delete;

    // Takes over the automatic checkpoints of `db`, a connection to the same file.
    void watch(sqlite3* db);
    // How many copies ran, for tests.
    uint64_t checkpointsRun();

private:
    static int onCommit(void* self, sqlite3* db, const char* schema, int pages);
    void request();
    void run();
    void checkpoint();

    const std::string path_;
    sqlite3* db_ = nullptr;  // used by the thread only, opened on first use
    std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t requested_ = 0;
    uint64_t done_ = 0;
    bool stopping_ = false;
    int pagesSeen_ = 0;   // the log's pages after the last commit; the writer's own
    std::thread thread_;  // started by the first request, under mutex_
};

}  // namespace plimo::store
