// The table of peer devices this core has met.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace plimo::store {

class Database;

struct DeviceRow {
    std::string deviceId;
    std::string peerId;
    std::string deviceName;
    std::string userName;
    int32_t platform = 0;
    std::string appVersion;
    bool connected = false;
    int64_t lastConnectedMs = 0;
    bool homeVisible = true;
};

class DeviceStore {
public:
    explicit DeviceStore(Database& db) : db_(db) {}

    // A peer connected: insert or refresh it and show it on the home list again.
    void saveConnected(const DeviceRow& device);
    // Updates name, platform and version of a known device; false when unknown.
    bool updateInfo(const DeviceRow& device);
    // The device of that peer went offline; returns its device id when known.
    std::optional<std::string> markDisconnected(const std::string& peerId, int64_t nowMs);
    void markAllDisconnected();
    // Removes the offline devices that have no transfer record in one of
    // `keptStatuses`; returns how many.
    int64_t forgetDevicesWithoutTransfers(const std::vector<int32_t>& keptStatuses);
    // Removes the offline devices without any transfer record beyond the
    // `kept` most recently connected; returns how many.
    int64_t forgetOfflineWithoutRecordsBeyond(uint32_t kept);
    // Hides a device from the home list; the row stays so records keep its name.
    void hide(const std::string& deviceId);

    std::optional<DeviceRow> find(const std::string& deviceId);
    std::optional<DeviceRow> findByPeer(const std::string& peerId);
    // Most recently connected first.
    std::vector<DeviceRow> list(bool homeVisibleOnly);

private:
    Database& db_;
};

}  // namespace plimo::store
