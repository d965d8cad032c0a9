#pragma once

#include <QtQml/qqmlregistration.h>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <memory>

#include "bridge/core_error.h"
#include "send/discovery/device_list_state.h"
#include "ui/keyed_row_list_model.h"

class CoreRequests;
class CoreEvents;

// The devices the core knows and shows on the home list, connected first. Reads the core on
// every load and reloads on the core's device events. Rows change one by one (inserted,
// moved, removed, updated), never by a reset.
//
// QML: made by DeviceListServices for the page, which owns it (close() or destruction ends its
// subscriptions).
class DeviceListModel : public KeyedRowListModel<LocalDeviceInfo> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the send page context")
    // DeviceListStatus as a number: 0 idle, 1 loading, 2 loaded, 3 error.
    Q_PROPERTY(int status READ statusValue NOTIFY stateChanged)
    Q_PROPERTY(bool loading READ isLoading NOTIFY stateChanged)
    // "" when there is none.
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY stateChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        DeviceIdRole = Qt::UserRole + 1,
        NameRole,
        PlatformRole,          // DevicePlatform number
        ConnectionStatusRole,  // ConnectionStatus number
        OnlineRole,            // connection status is connected
        LastConnectedTimeRole,
        PlatformIconRole,  // icon name, PlatformHelper::toIcon
    };
    Q_ENUM(Role)

    enum Status { Idle, Loading, Loaded, Error };
    Q_ENUM(Status)

    DeviceListModel(CoreRequests& caller, CoreEvents& events, QObject* parent = nullptr);
    ~DeviceListModel() override;

    const DeviceListState& state() const { return state_; }
    bool isClosed() const { return closed_; }

    // Publishes `loading`, then the core's list (or `error`, keeping the devices). Never fails.
    QCoro::Task<void> loadDevices();
    // Only a disconnected device; reloads before answering OK.
    QCoro::Task<CoreStatus> deleteOfflineDevice(LocalDeviceInfo device);

    // Views: start a reload.
    Q_INVOKABLE void reload();
    // {deviceId, name, platform, connectionStatus, online, lastConnectedTime}; {} when none.
    Q_INVOKABLE QVariantMap deviceById(const QString& deviceId) const;
    // Ends the subscriptions; no more states are published.
    Q_INVOKABLE void close();

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return static_cast<int>(state_.devices().size()); }
    int statusValue() const { return static_cast<int>(state_.status()); }
    bool isLoading() const { return state_.status() == DeviceListStatus::loading; }
    QString errorMessageText() const { return state_.errorMessage().value_or(QString()); }

signals:
    void stateChanged();
    void countChanged();

protected:
    QString rowKey(const LocalDeviceInfo& row) const override { return row.deviceId; }
    bool rowUnchanged(const LocalDeviceInfo& before, const LocalDeviceInfo& after) const override;

private:
    QCoro::Task<void> init();
    void publish(DeviceListState next);

    CoreRequests& caller_;
    CoreEvents& events_;
    DeviceListState state_;
    QMetaObject::Connection connectionChanges_;
    QMetaObject::Connection infoChanges_;
    bool closed_ = false;
    // Outlives the model, so work that finishes after it is gone can tell.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
