#pragma once

#include <QString>

#include <cstdint>

#include "core2app/entity/device.pb.h"

// A peer device as the nearby-device list shows it. Two values are equal only when they
// come from the same mapping (every load makes new entries).
struct LocalDeviceInfo {
    QString deviceId;
    QString name;
    core2app_entity::DevicePlatform platform = core2app_entity::PLATFORM_UNKNOWN;
    core2app_entity::ConnectionStatus connectionStatus = core2app_entity::CONNECTION_STATUS_UNKNOWN;
    qint64 lastConnectedTime = 0;

    static LocalDeviceInfo fromPb(const core2app_entity::DeviceInfo& info);

    // Connected first, then disconnected, then the rest; equal ranks by name (UTF-16 order).
    static bool compareByConnectionPriority(const LocalDeviceInfo& a, const LocalDeviceInfo& b);

    bool isOnline() const {
        return connectionStatus == core2app_entity::CONNECTION_STATUS_CONNECTED;
    }

    // "deviceId=…, name=…, platform=…, status=…, lastConnectedTime=…"
    QString toLogText() const;

    bool operator==(const LocalDeviceInfo& other) const { return identity_ == other.identity_; }

private:
    quint64 identity_ = nextIdentity();
    static quint64 nextIdentity();
};
