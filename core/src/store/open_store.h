// Opening the core's database at start.
#pragma once

#include <memory>
#include <string>

#include "store/sqlite_db.h"

namespace plimo::store {

struct OpenedStore {
    std::unique_ptr<Database> db;
    // Set when the file was damaged: what was kept aside, and why.
    std::string replacedDamaged;
    // The name (not the path) the damaged file was kept under; empty when there was none.
    std::string keptAs;
};

// Opens the database at `path` and brings its schema up to date. A file that
// is not a database or is corrupt is kept aside renamed (damaged_file.h), with
// its journal files, and an empty database takes its place. Other failures
// throw StoreError.
OpenedStore openStore(const std::string& path);

}  // namespace plimo::store
