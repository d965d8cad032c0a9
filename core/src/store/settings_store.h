// Small key/value settings kept by the core (device name, download folder).
#pragma once

#include <optional>
#include <string>

namespace plimo::store {

class Database;

class SettingsStore {
public:
    explicit SettingsStore(Database& db) : db_(db) {}

    std::optional<std::string> get(const std::string& key);
    void set(const std::string& key, const std::string& value);

private:
    Database& db_;
};

namespace setting_keys {
inline constexpr const char* kDeviceName = "device_name";
inline constexpr const char* kDownloadPath = "download_path";
}  // namespace setting_keys

}  // namespace plimo::store
