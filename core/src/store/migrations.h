// Brings a database up to the current schema, one numbered step at a time.
#pragma once

#include <cstdint>

namespace plimo::store {

class Database;

void migrate(Database& db);
// Only the steps up to `version`: a database as an older core left it.
void migrateUpTo(Database& db, int64_t version);

}  // namespace plimo::store
