// Brings a database up to the current schema, one numbered step at a time.
#pragma once

namespace plimo::store {

class Database;

void migrate(Database& db);

}  // namespace plimo::store
