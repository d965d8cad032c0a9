/*
 * Declares the device list's status enum and DeviceListState, an immutable value that loads
 * replace whole through copyWith. Its defaulted equality compares devices, status and message
 * member by member, so device entries compare by identity.
 */
#pragma once

#include <QList>
#include <QString>

#include <optional>

#include "send/discovery/device_info.h"

// Keep this order: DeviceListModel exposes these values to views as the numbers 0 to 3 through
// static_cast.
enum class DeviceListStatus { idle, loading, loaded, error };

// "DeviceListStatus.<name>".
QString toString(DeviceListStatus status);

// The nearby-device list as one immutable value.
class DeviceListState {
public:
    // No devices, idle, no error message.
    DeviceListState() = default;
    DeviceListState(QList<LocalDeviceInfo> devices, DeviceListStatus status,
                    std::optional<QString> errorMessage);

    const QList<LocalDeviceInfo>& devices() const { return devices_; }
    DeviceListStatus status() const { return status_; }
    const std::optional<QString>& errorMessage() const { return errorMessage_; }

    // An absent argument keeps the field; `errorMessage` given as an explicit none clears it.
    DeviceListState copyWith(
        std::optional<QList<LocalDeviceInfo>> devices = std::nullopt,
        std::optional<DeviceListStatus> status = std::nullopt,
        std::optional<std::optional<QString>> errorMessage = std::nullopt) const;

    QString toString() const;

    bool operator==(const DeviceListState&) const = default;

private:
    QList<LocalDeviceInfo> devices_;
    DeviceListStatus status_ = DeviceListStatus::idle;
    std::optional<QString> errorMessage_;
};

size_t qHash(const DeviceListState& state, size_t seed = 0);
