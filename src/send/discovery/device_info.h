#pragma once

#include <QString>

#include <cstdint>

namespace core2app_entity {
class DeviceInfo;
enum DevicePlatform : int;
enum ConnectionStatus : int;
}  // namespace core2app_entity

// A peer device as the nearby-device list shows it. Two values are equal only when they
// come from the same mapping (every load makes new entries).
struct LocalDeviceInfo {
    QString deviceId;
    QString name;
    // Both start as the messages' zero value, "unknown".
    core2app_entity::DevicePlatform platform{};
    core2app_entity::ConnectionStatus connectionStatus{};
    qint64 lastConnectedTime = 0;

    static LocalDeviceInfo fromPb(const core2app_entity::DeviceInfo& info);

    // Connected first, then disconnected, then the rest; equal ranks by name (UTF-16 order).
    static bool compareByConnectionPriority(const LocalDeviceInfo& a, const LocalDeviceInfo& b);

    bool isOnline() const;

    // "deviceId=…, name=…, platform=…, status=…, lastConnectedTime=…"
    QString toLogText() const;

    bool operator==(const LocalDeviceInfo& other) const { return identity_ == other.identity_; }

private:
    quint64 identity_ = nextIdentity();
    static quint64 nextIdentity();
};
