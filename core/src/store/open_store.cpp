/*
 * Opens the core's SQLite database and recovers when it is damaged. openChecked builds,
 * integrity-checks, migrates and prepares the database; if a StoreError flagged as damage is
 * thrown, the main file and its -wal and -shm journals are moved aside and a fresh database is
 * opened at the same path. Any other error propagates unchanged.
 */
#include "store/open_store.h"

#include <filesystem>

#include "net/damaged_file.h"
#include "store/migrations.h"

namespace plimo::store {

namespace {

// The integrity check runs before migrate, so damage is reported before any schema step writes to
// the file.
std::unique_ptr<Database> openChecked(const std::string& path) {
    auto db = std::make_unique<Database>(path);
    db->checkIntact();
    migrate(*db);
    db->keepSpaceReclaimable();
    return db;
}

}  // namespace

OpenedStore openStore(const std::string& path) {
    OpenedStore out;
    try {
        out.db = openChecked(path);
        return out;
    } catch (const StoreError& error) {
        if (!error.damaged()) {
            throw;
        }
        out.replacedDamaged = error.what();
    }
    std::string keptAs;
    std::string problem;
    // The journals belong to the damaged file; a fresh database must not replay them.
    for (const std::string& file : {path, path + "-wal", path + "-shm"}) {
        std::error_code ec;
        if (!std::filesystem::exists(file, ec)) {
            continue;
        }
        // If any one file cannot be moved aside, opening stops with a combined error instead of
        // building on a half-cleared set.
        const auto kept = net::keepDamagedAside(file, problem);
        if (!kept) {
            throw StoreError("the database is damaged (" + out.replacedDamaged + ") and " +
                             problem);
        }
        // The reported name is that of the first file moved, which is the main database whenever
        // it existed.
        if (keptAs.empty()) {
            keptAs = std::filesystem::path(*kept).filename().string();
        }
    }
    out.replacedDamaged = "the database was damaged (" + out.replacedDamaged +
                          "); it was kept as " + keptAs + " and an empty one was made";
    out.keptAs = keptAs;
    // A failure on this second open propagates, even one that reports damage.
    out.db = openChecked(path);
    return out;
}

}  // namespace plimo::store
