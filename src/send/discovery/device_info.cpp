/*
 * Maps the core's device message to LocalDeviceInfo, orders devices for the list and formats them
 * for logs. Each new value takes a fresh identity from a process-wide counter, and operator==
 * compares only that identity. So copies of one value compare equal, but two mappings of the same
 * device never do.
 */
#include "send/discovery/device_info.h"

#include <QStringList>

#include <atomic>

#include "bridge/proto_enum.h"
#include "common/text/shown_name.h"
#include "core2app/entity/device.pb.h"

quint64 LocalDeviceInfo::nextIdentity() {
    // The counter is atomic, so values made on different threads still get distinct identities.
    // The first value gets 1.
    static std::atomic<quint64> counter{0};
    return ++counter;
}

bool LocalDeviceInfo::isOnline() const {
    return connectionStatus == core2app_entity::CONNECTION_STATUS_CONNECTED;
}

LocalDeviceInfo LocalDeviceInfo::fromPb(const core2app_entity::DeviceInfo& info) {
    LocalDeviceInfo device;
    device.deviceId = QString::fromStdString(info.deviceid());
    device.name = shownName(QString::fromStdString(info.devicename()));
    device.platform = readEnum(info.deviceplatform());
    device.connectionStatus = readEnum(info.connectionstatus());
    device.lastConnectedTime = static_cast<qint64>(info.lastconnectedtime());
    return device;
}

namespace {
// Every status other than connected and disconnected, including the zero "unknown", shares rank 2
// and so sorts last.
int connectionRank(core2app_entity::ConnectionStatus status) {
    switch (status) {
        case core2app_entity::CONNECTION_STATUS_CONNECTED:
            return 0;
        case core2app_entity::CONNECTION_STATUS_DISCONNECTED:
            return 1;
        default:
            return 2;
    }
}
}  // namespace

bool LocalDeviceInfo::compareByConnectionPriority(const LocalDeviceInfo& a,
                                                  const LocalDeviceInfo& b) {
    const int rankA = connectionRank(a.connectionStatus);
    const int rankB = connectionRank(b.connectionStatus);
    if (rankA != rankB) {
        // For example, a connected "Zed" sorts before a disconnected "Alpha". Between two
        // connected devices "alpha" and "Beta", "Beta" comes first, because uppercase code units
        // are smaller.
        return rankA < rankB;
    }
    // QString compares UTF-16 code units, case-sensitively.
    return QString::compare(a.name, b.name, Qt::CaseSensitive) < 0;
}

QString LocalDeviceInfo::toLogText() const {
    return QStringLiteral("deviceId=") + deviceId + QStringLiteral(", name=") + name +
           QStringLiteral(", platform=") + QString::fromUtf8(enumName(platform)) +
           QStringLiteral(", status=") + QString::fromUtf8(enumName(connectionStatus)) +
           QStringLiteral(", lastConnectedTime=") + QString::number(lastConnectedTime);
}
