/*
 * Implements the device-list value: its constructor, copyWith (which rebuilds the value with some
 * fields replaced), text forms for logs, and a hash over device ids, status and error message.
 */
#include "send/discovery/device_list_state.h"

#include <QHashFunctions>
#include <QStringList>

QString toString(DeviceListStatus status) {
    switch (status) {
        case DeviceListStatus::idle:
            return QStringLiteral("DeviceListStatus.idle");
        case DeviceListStatus::loading:
            return QStringLiteral("DeviceListStatus.loading");
        case DeviceListStatus::loaded:
            return QStringLiteral("DeviceListStatus.loaded");
        case DeviceListStatus::error:
            return QStringLiteral("DeviceListStatus.error");
    }
    // Reached only for a value outside the four enumerators, and returns an empty string.
    return {};
}

DeviceListState::DeviceListState(QList<LocalDeviceInfo> devices, DeviceListStatus status,
                                 std::optional<QString> errorMessage)
    : devices_(std::move(devices)), status_(status), errorMessage_(std::move(errorMessage)) {}

DeviceListState DeviceListState::copyWith(
    std::optional<QList<LocalDeviceInfo>> devices, std::optional<DeviceListStatus> status,
    std::optional<std::optional<QString>> errorMessage) const {
    // For errorMessage, the outer optional chooses between keep and replace, and the inner one is
    // the new value. nullopt keeps the old message, optional(nullopt) clears it, and optional("x")
    // sets "x".
    return DeviceListState(devices ? std::move(*devices) : devices_, status.value_or(status_),
                           errorMessage ? std::move(*errorMessage) : errorMessage_);
}

QString DeviceListState::toString() const {
    QStringList devices;
    for (const auto& device : devices_) {
        devices << QStringLiteral("LocalDeviceInfo(") + device.toLogText() + QStringLiteral(")");
    }
    return QStringLiteral("DeviceListState(devices: [") + devices.join(QStringLiteral(", ")) +
           QStringLiteral("], status: ") + ::toString(status_) +
           QStringLiteral(", errorMessage: ") + errorMessage_.value_or(QStringLiteral("null")) +
           QStringLiteral(")");
}

// Hashes the device ids rather than the entries' identities. Equal states therefore hash equal,
// but two states with the same ids, status and message also hash alike even when operator== tells
// them apart.
size_t qHash(const DeviceListState& state, size_t seed) {
    QtPrivate::QHashCombine combine;
    seed = combine(seed, state.devices().size());
    for (const auto& device : state.devices()) {
        seed = combine(seed, device.deviceId);
    }
    seed = combine(seed, static_cast<int>(state.status()));
    return combine(seed, state.errorMessage().value_or(QString()));
}
