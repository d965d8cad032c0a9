#pragma once

#include <QtQml/qqmlregistration.h>
#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include "records/model/record_list_dependencies.h"
#include "records/support/record_read_retries.h"
#include "records/support/transfer_record_sync_support.h"
#include "shell/activity/transfer_activity_state.h"
#include "ui/toast/toast_controller.h"

class TransferRumTracker;

// The application-wide watcher of transfers: re-reads every changed record, keeps whether any
// sent and any received transfer is active, and tells when a transfer first completes or fails.
// Every record read and every live progress also goes to the transfer telemetry it is handed.
// A failed or timed-out read is tried again after 0.5 s, 1 s and 2 s; a newer event of the
// transfer reads at once and starts the waits afresh; close() ends them.
//
// What the shell reads of the transfer activity: whether a send and a receive run, and an event
// per completed or failed transfer (see TransferActivityModel).
class TransferActivitySource : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")
    Q_PROPERTY(bool sendActive READ sendActive NOTIFY stateChanged)
    Q_PROPERTY(bool receiveActive READ receiveActive NOTIFY stateChanged)

public:
    using QObject::QObject;

    virtual bool sendActive() const = 0;
    virtual bool receiveActive() const = 0;

signals:
    void stateChanged();
    void activityEvent(int event, int failedReason);
};

// QML: the application's one, handed to the shell through the root view, with `sendActive` and
// `receiveActive`; its `activityEvent(int event, int failedReason)` signal carries a
// TransferActivityEvent number (0 sendCompleted, 1 receiveCompleted, 2 sendFailed, 3
// receiveFailed) and, for a failure, the record's TransferFailedReason number, delivered after
// the code that raised it has finished.
class TransferActivityModel : public TransferActivitySource {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")

public:
    // Over the gateway and the clock of `dependencies`; they and `telemetry` outlive the model.
    TransferActivityModel(RecordListDependencies dependencies, TransferRumTracker& telemetry,
                          QObject* parent = nullptr);
    ~TransferActivityModel() override;

    // Subscribes to the core's record events; once.
    void init();
    // Cancels the subscriptions; later reads change nothing and raise no event.
    void close();
    bool isClosed() const { return closed_; }

    TransferActivityState state() const { return state_; }
    bool sendActive() const override { return state_.sendActive; }
    bool receiveActive() const override { return state_.receiveActive; }

private:
    // An event of the record: reads it now, its failed reads before forgotten.
    void onRecordEvent(TransferActivityDirection direction, qint64 transferId);
    QCoro::Task<void> updateReceiveByTransferId(qint64 transferId);
    QCoro::Task<void> updateSendByTransferId(qint64 transferId);
    void applyStatus(TransferActivityDirection direction, qint64 transferId,
                     core2app_entity::TransferStatus status, int failedReason);
    // A read of `transferId` that started before one already applied is stale.
    quint64 startRead(TransferActivityDirection direction, qint64 transferId);
    bool isLatestRead(TransferActivityDirection direction, qint64 transferId, quint64 read);
    // A read ended; only the last one started for the record waits to read again after a
    // failure, or forgets the failures before it.
    void readEnded(TransferActivityDirection direction, qint64 transferId, quint64 read,
                   bool failed);
    RecordReadRetries& retries(TransferActivityDirection direction);

    RecordListDependencies deps_;
    TransferRumTracker& telemetry_;
    TransferRecordSyncSupport sync_;
    TransferActivityTracker tracker_;
    TransferActivityState state_;
    bool initialized_ = false;
    bool closed_ = false;
    quint64 readCounter_ = 0;
    QHash<qint64, quint64> appliedSendRead_;
    QHash<qint64, quint64> appliedReceiveRead_;
    // The last read started of each record whose read runs.
    QHash<qint64, quint64> startedSendRead_;
    QHash<qint64, quint64> startedReceiveRead_;
    RecordReadRetries sendRetries_;
    RecordReadRetries receiveRetries_;
    QMetaObject::Connection newReceivedSubscription_;
    QMetaObject::Connection sentChangedSubscription_;
    QMetaObject::Connection receivedChangedSubscription_;
};

// The shell's end of the activity events: one toast per event ("Send complete", "Receive
// complete", "Send failed", "Receive failed") on `toasts`, and the shell's log lines. QML:
// `DesktopShellActivityToasts { activity: TransferActivity; toasts: ToastController }`.
class DesktopShellActivityToasts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* activity READ activity WRITE setActivity NOTIFY activityChanged)
    // Where the toasts go; without it events only log a warning.
    Q_PROPERTY(ToastController* toasts READ toasts WRITE setToasts NOTIFY toastsChanged)
    // False once the shell is going; events then only log a warning.
    Q_PROPERTY(bool mounted READ mounted WRITE setMounted NOTIFY mountedChanged)

public:
    explicit DesktopShellActivityToasts(QObject* parent = nullptr);

    QObject* activity() const { return activity_; }
    void setActivity(QObject* activity);
    ToastController* toasts() const { return toasts_; }
    void setToasts(ToastController* toasts);
    bool mounted() const { return mounted_; }
    void setMounted(bool mounted);

    // One event of the activity model; a failure whose cause a person can act on names it.
    void onTransferActivityEvent(int event, int failedReason);

signals:
    void activityChanged();
    void toastsChanged();
    void mountedChanged();

private:
    QObject* activity_ = nullptr;
    QPointer<ToastController> toasts_;
    QMetaObject::Connection subscription_;
    bool mounted_ = true;
};
