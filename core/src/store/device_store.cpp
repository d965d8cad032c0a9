/*
 * Reads and writes the devices table through the shared Database, using prepared statements with
 * numbered parameters. Each SELECT uses the same column list, which readRow maps back to a
 * DeviceRow by position. Connection state flows through saveConnected (an upsert that marks the
 * device connected and home-visible), markDisconnected and markAllDisconnected; the cleanup
 * methods delete offline devices that have no records, or none in chosen statuses, while hide only
 * clears home visibility so the row stays.
 */
#include "store/device_store.h"

#include "store/sqlite_db.h"

namespace plimo::store {

namespace {

// The column order here fixes the indexes readRow uses; adding or moving a column means changing
// both.
constexpr const char* kColumns =
    "device_id, peer_id, device_name, user_name, platform, app_version, connected, "
    "last_connected_ms, home_visible";

DeviceRow readRow(const Statement& row) {
    DeviceRow device;
    device.deviceId = row.columnText(0);
    device.peerId = row.columnText(1);
    device.deviceName = row.columnText(2);
    device.userName = row.columnText(3);
    device.platform = static_cast<int32_t>(row.columnInt(4));
    device.appVersion = row.columnText(5);
    // Integer flags count any nonzero value as true.
    device.connected = row.columnInt(6) != 0;
    device.lastConnectedMs = row.columnInt(7);
    device.homeVisible = row.columnInt(8) != 0;
    return device;
}

}  // namespace

// An upsert keyed on device_id: new and known devices both end with connected = 1 and home_visible
// = 1, and every other column takes the given row's value, so a hidden device reappears when it
// reconnects.
void DeviceStore::saveConnected(const DeviceRow& device) {
    db_.prepare(
           "INSERT INTO devices(device_id, peer_id, device_name, user_name, platform, "
           "app_version, connected, last_connected_ms, home_visible) "
           "VALUES(?1, ?2, ?3, ?4, ?5, ?6, 1, ?7, 1) "
           "ON CONFLICT(device_id) DO UPDATE SET peer_id = excluded.peer_id, "
           "device_name = excluded.device_name, user_name = excluded.user_name, "
           "platform = excluded.platform, app_version = excluded.app_version, connected = 1, "
           "last_connected_ms = excluded.last_connected_ms, home_visible = 1")
        .bind(1, device.deviceId)
        .bind(2, device.peerId)
        .bind(3, device.deviceName)
        .bind(4, device.userName)
        .bind(5, device.platform)
        .bind(6, device.appVersion)
        .bind(7, device.lastConnectedMs)
        .run();
}

bool DeviceStore::updateInfo(const DeviceRow& device) {
    db_.prepare(
           "UPDATE devices SET device_name = ?2, user_name = ?3, platform = ?4, "
           "app_version = ?5 WHERE device_id = ?1")
        .bind(1, device.deviceId)
        .bind(2, device.deviceName)
        .bind(3, device.userName)
        .bind(4, device.platform)
        .bind(5, device.appVersion)
        .run();
    // When the update touched no row, no device has that device_id.
    return db_.changes() > 0;
}

std::optional<std::string> DeviceStore::markDisconnected(const std::string& peerId, int64_t nowMs) {
    // Looked up by peer id; when several rows share a peer, only the most recently connected one
    // is marked offline.
    auto device = findByPeer(peerId);
    if (!device) {
        return std::nullopt;
    }
    // last_connected_ms becomes the disconnect time, so ordering by it reflects when the device
    // was last seen.
    db_.prepare("UPDATE devices SET connected = 0, last_connected_ms = ?2 WHERE device_id = ?1")
        .bind(1, device->deviceId)
        .bind(2, nowMs)
        .run();
    return device->deviceId;
}

void DeviceStore::markAllDisconnected() {
    db_.prepare("UPDATE devices SET connected = 0 WHERE connected != 0").run();
}

int64_t DeviceStore::forgetDevicesWithoutTransfers(const std::vector<int32_t>& keptStatuses) {
    int64_t removed = 0;
    // All deletions happen inside one transaction, committed only after every device has been
    // checked.
    Database::Transaction transaction(db_);
    // list(false) includes hidden devices, so they are swept too.
    for (const auto& device : list(false)) {
        if (device.connected) {
            continue;
        }
        bool kept = false;
        // One existence query per status; an empty keptStatuses keeps nothing and removes every
        // offline device. Example: with {1, 2}, an offline device holding a status-2 record is
        // kept. Once kept is true, the short-circuit skips stepping the remaining queries.
        for (int32_t status : keptStatuses) {
            auto query = db_.prepare(
                "SELECT 1 FROM records WHERE peer_device_id = ?1 AND status = ?2 LIMIT 1");
            query.bind(1, device.deviceId).bind(2, status);
            kept = kept || query.step();
        }
        if (!kept) {
            db_.prepare("DELETE FROM devices WHERE device_id = ?1").bind(1, device.deviceId).run();
            ++removed;
        }
    }
    transaction.commit();
    return removed;
}

int64_t DeviceStore::forgetOfflineWithoutRecordsBeyond(uint32_t kept) {
    // The inner SELECT ranks offline devices without any record newest first, with rowid breaking
    // ties, and skips the first `kept`; LIMIT -1 means no limit. Example: five such devices and
    // kept = 2 deletes the three least recently connected.
    db_.prepare(
           "DELETE FROM devices WHERE device_id IN (SELECT d.device_id FROM devices d "
           "WHERE d.connected = 0 AND NOT EXISTS "
           "(SELECT 1 FROM records r WHERE r.peer_device_id = d.device_id) "
           "ORDER BY d.last_connected_ms DESC, d.rowid DESC LIMIT -1 OFFSET ?1)")
        .bind(1, static_cast<int64_t>(kept))
        .run();
    // The number of rows this DELETE removed; 0 when `kept` covers every candidate.
    return db_.changes();
}

void DeviceStore::hide(const std::string& deviceId) {
    db_.prepare("UPDATE devices SET home_visible = 0 WHERE device_id = ?1").bind(1, deviceId).run();
}

std::optional<DeviceRow> DeviceStore::find(const std::string& deviceId) {
    auto query =
        db_.prepare(std::string("SELECT ") + kColumns + " FROM devices WHERE device_id = ?1");
    query.bind(1, deviceId);
    if (!query.step()) {
        return std::nullopt;
    }
    return readRow(query);
}

std::optional<DeviceRow> DeviceStore::findByPeer(const std::string& peerId) {
    // peer_id is not unique, so the ORDER BY makes the newest row win when a peer id repeats.
    auto query = db_.prepare(std::string("SELECT ") + kColumns +
                             " FROM devices WHERE peer_id = ?1 ORDER BY last_connected_ms DESC");
    query.bind(1, peerId);
    if (!query.step()) {
        return std::nullopt;
    }
    return readRow(query);
}

std::vector<DeviceRow> DeviceStore::list(bool homeVisibleOnly) {
    // When ?1 = 0 the visibility filter is off, so one statement serves both modes; device_id
    // gives devices with equal timestamps a stable order.
    auto query = db_.prepare(std::string("SELECT ") + kColumns +
                             " FROM devices WHERE ?1 = 0 OR home_visible = 1 "
                             "ORDER BY last_connected_ms DESC, device_id");
    query.bind(1, homeVisibleOnly ? 1 : 0);
    std::vector<DeviceRow> devices;
    while (query.step()) {
        devices.push_back(readRow(query));
    }
    return devices;
}

}  // namespace plimo::store
