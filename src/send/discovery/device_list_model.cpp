/*
 * Keeps the home device list in step with the core. Each load publishes a loading state, asks the
 * core for home-visible devices, keeps the first entry for each id, sorts them and publishes the
 * result. publish hands the list to the base model's syncRows, keyed by device id. init loads once
 * and only then subscribes to the two device events, each of which starts another load. The shared
 * alive flag, cleared by the destructor, lets coroutines that resume after the model is gone stop
 * early. close() disconnects the events and stops all publishing.
 */
#include "send/discovery/device_list_model.h"

#include <QSet>
#include <QStringList>

#include <algorithm>
#include <exception>

#include "bridge/core_events.h"
#include "bridge/core_requests.h"
#include "common/logger/app_logger.h"
#include "i18n/locale_settings.h"
#include "platform/platform_helper.h"

DeviceListModel::DeviceListModel(CoreRequests& caller, CoreEvents& events, QObject* parent)
    : KeyedRowListModel<LocalDeviceInfo>(parent), caller_(caller), events_(events) {
    init();
}

DeviceListModel::~DeviceListModel() {
    *alive_ = false;
    close();
}

QCoro::Task<void> DeviceListModel::init() {
    auto alive = alive_;
    co_await loadDevices();
    // The events are subscribed only after the first load, so an event during that load starts no
    // second one. If the model was closed or destroyed meanwhile, no subscription is made at all.
    if (!*alive || closed_) {
        co_return;
    }
    connectionChanges_ = connect(&events_, &CoreEvents::connectedDeviceChanged, this, [this] {
        logger().debug(QStringLiteral("收到设备变更事件，刷新设备列表"));
        loadDevices();
    });
    infoChanges_ = connect(&events_, &CoreEvents::deviceInfoChanged, this, [this] {
        logger().debug(QStringLiteral("收到设备信息变更事件，刷新设备列表"));
        loadDevices();
    });
}

void DeviceListModel::close() {
    if (closed_) {
        return;
    }
    QObject::disconnect(connectionChanges_);
    QObject::disconnect(infoChanges_);
    closed_ = true;
}

// Compares everything the roles show except the device id, which rowKey already matches rows by.
bool DeviceListModel::rowUnchanged(const LocalDeviceInfo& before,
                                   const LocalDeviceInfo& after) const {
    return before.name == after.name && before.platform == after.platform &&
           before.connectionStatus == after.connectionStatus &&
           before.lastConnectedTime == after.lastConnectedTime;
}

void DeviceListModel::publish(DeviceListState next) {
    // LocalDeviceInfo compares by identity, so a freshly loaded list never equals the old one
    // unless both are empty. In practice this check mostly drops a second loading state published
    // while a load is already running.
    if (closed_ || next == state_) {
        return;
    }
    state_ = std::move(next);
    // countChanged is emitted only when syncRows returns true. stateChanged follows every accepted
    // state.
    if (syncRows(state_.devices())) {
        emit countChanged();
    }
    emit stateChanged();
}

QCoro::Task<void> DeviceListModel::loadDevices() {
    if (closed_) {
        co_return;
    }
    auto alive = alive_;
    // The devices and any earlier error message are kept, so the view can still show the old list
    // while the load runs.
    publish(state_.copyWith(std::nullopt, DeviceListStatus::loading));
    try {
        core2app::Request_GetAllDeviceInfos request;
        request.set_homevisibleonly(true);
        auto reply = co_await caller_.getAllDeviceInfos(request);
        // Checked after the await, because the model may have been destroyed while the core was
        // answering.
        if (!*alive) {
            co_return;
        }
        if (!reply) {
            const CoreError& error = reply.error();
            publish(state_.copyWith(std::nullopt, DeviceListStatus::error,
                                    std::optional<std::optional<QString>>(error.message)));
            logger().error(QStringLiteral("设备列表加载失败: ") +
                           error.message.value_or(QStringLiteral("null")));
            co_return;
        }
        QList<LocalDeviceInfo> devices;
        devices.reserve(reply->deviceinfos_size());
        QSet<QString> ids;
        for (const auto& info : reply->deviceinfos()) {
            LocalDeviceInfo device = LocalDeviceInfo::fromPb(info);
            // A device the reply repeats is listed once, as it first came.
            if (!ids.contains(device.deviceId)) {
                ids.insert(device.deviceId);
                devices.append(std::move(device));
            }
        }
        // std::sort is not stable, so devices with the same rank and name may come out in either
        // order.
        std::sort(devices.begin(), devices.end(), &LocalDeviceInfo::compareByConnectionPriority);
        QStringList lines;
        for (const auto& device : devices) {
            lines << device.toLogText();
        }
        publish(state_.copyWith(devices, DeviceListStatus::loaded,
                                std::optional<std::optional<QString>>(std::in_place)));
        logger().debug(QStringLiteral("设备列表加载成功，数量: ") +
                       QString::number(devices.size()) + QStringLiteral(", devices=[") +
                       lines.join(QStringLiteral("; ")) + QStringLiteral("]"));
    } catch (const std::exception& e) {
        if (!*alive) {
            co_return;
        }
        const QString text = QString::fromUtf8(e.what());
        publish(state_.copyWith(std::nullopt, DeviceListStatus::error,
                                std::optional<std::optional<QString>>(text)));
        logger().error(QStringLiteral("设备列表加载异常"), text);
    }
}

QCoro::Task<CoreStatus> DeviceListModel::deleteOfflineDevice(LocalDeviceInfo device) {
    if (device.connectionStatus != core2app_entity::CONNECTION_STATUS_DISCONNECTED) {
        // Checked before any request: a connected or unknown device gets the localized error, and
        // nothing is sent to the core.
        co_return CoreError(CoreErrorCode::callFailure, t().home().onlyOfflineDeviceCanDelete());
    }
    auto alive = alive_;
    core2app::Request_DeleteDevice request;
    request.set_deviceid(device.deviceId.toStdString());
    auto deleted = co_await caller_.deleteDevice(request);
    if (!deleted) {
        logger().error(QStringLiteral("删除设备失败: deviceId=") + device.deviceId +
                       QStringLiteral(", error=") +
                       deleted.error().message.value_or(QStringLiteral("null")));
        co_return std::move(deleted).error();
    }
    // The list is reloaded only while the model still exists. Once the delete has succeeded, OK is
    // returned either way.
    if (*alive) {
        co_await loadDevices();
    }
    co_return CoreStatus();
}

void DeviceListModel::reload() {
    loadDevices();
}

QVariantMap DeviceListModel::deviceById(const QString& deviceId) const {
    for (const auto& device : state_.devices()) {
        if (device.deviceId == deviceId) {
            return {{QStringLiteral("deviceId"), device.deviceId},
                    {QStringLiteral("name"), device.name},
                    {QStringLiteral("platform"), static_cast<int>(device.platform)},
                    {QStringLiteral("connectionStatus"), static_cast<int>(device.connectionStatus)},
                    {QStringLiteral("online"), device.isOnline()},
                    {QStringLiteral("lastConnectedTime"), device.lastConnectedTime}};
        }
    }
    return {};
}

QVariant DeviceListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const LocalDeviceInfo& device = rows_.at(index.row());
    switch (role) {
        case Qt::DisplayRole:
        case NameRole:
            return device.name;
        case DeviceIdRole:
            return device.deviceId;
        case PlatformRole:
            return static_cast<int>(device.platform);
        case ConnectionStatusRole:
            return static_cast<int>(device.connectionStatus);
        case OnlineRole:
            return device.isOnline();
        case LastConnectedTimeRole:
            return device.lastConnectedTime;
        case PlatformIconRole:
            return PlatformHelper::toIcon(device.platform);
        default:
            return {};
    }
}

QHash<int, QByteArray> DeviceListModel::roleNames() const {
    return {{DeviceIdRole, "deviceId"},
            {NameRole, "name"},
            {PlatformRole, "platform"},
            {ConnectionStatusRole, "connectionStatus"},
            {OnlineRole, "online"},
            {LastConnectedTimeRole, "lastConnectedTime"},
            {PlatformIconRole, "platformIcon"}};
}
