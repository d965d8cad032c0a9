/*
 * Reads and writes single text values in the settings table by key, through statements the
 * Database keeps prepared.
 */
#include "store/settings_store.h"

#include "store/sqlite_db.h"

namespace plimo::store {

std::optional<std::string> SettingsStore::get(const std::string& key) {
    auto query = db_.prepare("SELECT value FROM settings WHERE key = ?1");
    query.bind(1, key);
    // No row means the key was never set, which the caller sees as an empty optional.
    if (!query.step()) {
        return std::nullopt;
    }
    return query.columnText(0);
}

void SettingsStore::set(const std::string& key, const std::string& value) {
    // The upsert replaces the value of an existing key, so each key holds at most one row.
    db_.prepare(
           "INSERT INTO settings(key, value) VALUES(?1, ?2) "
           "ON CONFLICT(key) DO UPDATE SET value = excluded.value")
        .bind(1, key)
        .bind(2, value)
        .run();
}

}  // namespace plimo::store
