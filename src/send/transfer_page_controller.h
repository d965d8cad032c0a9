#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWindow>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

#include "bridge/core_error.h"
#include "common/time/clock.h"
#include "i18n/translator.h"
#include "send/discovery/device_list_model.h"
#include "send/discovery/device_list_state.h"
#include "send/transfer/transfer_selected_item.h"
#include "send/transfer/transfer_selection_controller.h"
#include "send/transfer/transfer_send_use_case.h"
#include "ui/toast/toast_kind.h"

class DangerConfirm;
class DesktopClipboardService;
class HabitRumReporter;
class PathChooser;
class RumEventSink;
class ToastSink;
class TransferSender;

// What the send page does with its device list: the page's DeviceListModel, a fake in tests.
class DeviceListActions {
public:
    virtual ~DeviceListActions() = default;
    virtual QCoro::Task<void> loadDevices() = 0;
    virtual QCoro::Task<CoreStatus> deleteOfflineDevice(LocalDeviceInfo device) = 0;
};

// What the send page decides: the send button's label and state, and every user action with
// its toasts and telemetry. The device card shows the device list model, the file list and the
// media grid the selection's item models, directly. The page binds to it; it lives
// as long as the page (SendPageContext makes it), and work that finishes after the page went
// publishes nothing on it (a send still clears the selection's sending flag).
class TransferPageController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the send page context")
    Q_PROPERTY(TransferSelectionController* selection READ selection WRITE setSelection NOTIFY
                   selectionChanged)
    Q_PROPERTY(DeviceListModel* devices READ devices WRITE setDevices NOTIFY devicesChanged)
    // The window the file and folder choosers open over.
    Q_PROPERTY(QWindow* window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(QString sendLabel READ sendLabel NOTIFY viewChanged)
    Q_PROPERTY(QString blockingText READ blockingText NOTIFY viewChanged)
    Q_PROPERTY(bool sendEnabled READ sendEnabled NOTIFY viewChanged)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)
public:
    // What the page works with.
    struct Dependencies {
        TransferSender& sender;
        ToastSink& toasts;
        DangerConfirm& confirm;
        Clock& clock;
        RumEventSink& telemetry;
        // Shared by every page so that a once-per-session report stays once; null: one of the
        // page's own over `telemetry`.
        std::shared_ptr<HabitRumReporter> habit = nullptr;
        // Null: the system clipboard.
        std::shared_ptr<DesktopClipboardService> clipboard = nullptr;
        // Null: the Qt Quick dialogs over `window`, made on first use.
        std::shared_ptr<PathChooser> chooser = nullptr;
    };

    explicit TransferPageController(Dependencies dependencies, QObject* parent = nullptr);
    ~TransferPageController() override;

    TransferSelectionController* selection() const { return selection_; }
    void setSelection(TransferSelectionController* selection);
    DeviceListModel* devices() const { return devices_; }
    void setDevices(DeviceListModel* devices);
    QWindow* window() const { return window_; }
    void setWindow(QWindow* window);
    // The device list's operations while no DeviceListModel is set (tests); `actions` outlives
    // the controller.
    void useDeviceActions(DeviceListActions& actions) { deviceActions_ = &actions; }

    // The device list as it is now (set by the model, or directly by tests); the card's rows
    // come from the model itself.
    void setDeviceState(const DeviceListState& state);

    QString sendLabel() const;
    QString blockingText() const;
    bool sendEnabled() const;
    bool refreshing() const { return refreshing_; }

    // The page's actions, awaitable for tests.
    QCoro::Task<void> onSendTap();
    QCoro::Task<void> pickFilesTask();
    QCoro::Task<void> pickDirectoryTask();
    QCoro::Task<void> handleDropPaths(QStringList paths);
    QCoro::Task<void> pasteFromClipboard();
    QCoro::Task<void> manualRefresh();
    QCoro::Task<void> confirmAndDeleteOfflineDevice(QString deviceId);

    // Views: fire and forget.
    Q_INVOKABLE void send();
    Q_INVOKABLE void pickFiles();
    Q_INVOKABLE void pickDirectory();
    Q_INVOKABLE void dropPaths(const QStringList& paths);
    Q_INVOKABLE void paste();
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void tapDevice(const QString& deviceId);
    // The "Delete device" entry of an offline row's menu.
    Q_INVOKABLE void deleteDevice(const QString& deviceId);
    Q_INVOKABLE void removeItem(const QString& path);
    Q_INVOKABLE void removeClipboardText();
    Q_INVOKABLE void reveal(const QString& path);
    Q_INVOKABLE void clearSelection();
    Q_INVOKABLE void expandMedia();

signals:
    void selectionChanged();
    void devicesChanged();
    void windowChanged();
    void viewChanged();
    void refreshingChanged();

private:
    void onSelectionState();
    std::optional<LocalDeviceInfo> deviceById(const QString& deviceId) const;
    bool isBlocked() const;
    // The chosen device is listed and online.
    bool targetOnline() const;
    void toast(AppToastKind kind, const QString& message) const;
    Clock& clock() const;
    std::shared_ptr<PathChooser> chooser();
    QCoro::Task<void> loadDevices();
    QCoro::Task<CoreStatus> deleteOfflineDevice(LocalDeviceInfo device);

    Dependencies dependencies_;
    RumEventSink* telemetry_ = nullptr;
    DeviceListActions* deviceActions_ = nullptr;
    // Shared so that a report after the page went still has its reporter.
    std::shared_ptr<HabitRumReporter> habit_;
    Translator texts_;
    QPointer<TransferSelectionController> selection_;
    QPointer<DeviceListModel> devices_;
    QPointer<QWindow> window_;
    DeviceListState deviceState_;
    qint64 previousNoticeId_ = 0;
    bool refreshing_ = false;
    bool awaitingRefreshResult_ = false;
};
