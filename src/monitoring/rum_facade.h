#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "common/time/clock.h"
#include "monitoring/rum_context_provider.h"
#include "monitoring/rum_event_sink.h"
#include "monitoring/rum_ids.h"
#include "monitoring/rum_lifecycle.h"
#include "ombrel_rum/ombrel.h"
#include "ombrel_rum/page_navigator_observer.h"

enum class RumLogLevel { info, error };

struct RumFacadeOptions {
    QString reportId = ombrel::buildReportId();
    QString baseUrl = ombrel::regionBaseUrl(ombrel::RumRegion::china);
    ombrel::RumTimings timings;
    std::shared_ptr<SettingsStore> store = SettingsStore::user();
    // Null: the application's package information.
    std::shared_ptr<RumContextProvider> context;
    // Null: the process-wide observer.
    ombrel::PageNavigatorObserver* pageObserver = nullptr;
    // Wall time of the records, the monotonic time of the error de-duplication and the
    // client's countdowns; the system clock when null.
    Clock* clock = nullptr;
    QString locale;
    std::size_t queueLimit = 200;
};

// The application's door to telemetry: wraps events into records with
// identity, session, context and device data, strips private fields, queues
// them and feeds them one per event-loop turn to the RUM client.
class RumFacade : public QObject, public RumEventSink {
    Q_OBJECT
public:
    explicit RumFacade(RumFacadeOptions options = {}, QObject* parent = nullptr);
    ~RumFacade() override;

    // Creates the client once. False when the package information failed.
    QCoro::Task<bool> init();
    bool isEnabled() const { return client_ != nullptr; }
    ombrel::Ombrel* client() const { return client_; }

    void reportLog(const QString& name, RumFields fields) override;
    void reportErrorLog(const QString& name, RumFields fields) override;
    // "unhandled_error", dropped when equal to the previous one within 2 s; paths and
    // file names in the message and the stack trace are replaced by placeholders.
    void reportError(const QString& errorType, const QString& message,
                     const std::optional<QString>& stackTrace);

    QCoro::Task<> setDeviceContext(std::optional<QString> deviceId);
    QCoro::Task<> startLifecycleTracking();
    void startSession(const QString& entry = QStringLiteral("cold_start"));
    void endSession(const QString& reason);
    void onLifecycleChange(RumLifecycleState state);

    void updateNetworkType(const QString& type) override;
    QString currentNetworkType() const override;
    std::optional<QString> sessionId() const override { return sessionId_; }

    QString newFlowId() override { return newRumFlowId(); }
    void bindTransferFlow(qint64 transferId, const QString& flowId);
    std::optional<QString> flowIdForTransfer(qint64 transferId) const override;

    std::size_t queuedCount() const { return queue_.size(); }

private:
    struct QueuedLog {
        RumLogLevel level;
        QString name;
        RumFields fields;
        qint64 timestampMs;
        std::optional<QString> sessionId;
        std::shared_ptr<const RumFields> context;
        std::shared_ptr<const RumFields> device;
    };

    void enqueue(const QString& name, RumFields fields, RumLogLevel level);
    void drainNext();
    RumFields buildRecord(const QueuedLog& entry) const;
    void setContextEntry(const char* key, RumFields value);
    QCoro::Task<> initializeLifecycle();

    RumFacadeOptions options_;
    ombrel::Ombrel* client_ = nullptr;
    bool initialised_ = false;
    std::optional<RumPackageInfo> packageInfo_;
    std::optional<QString> sessionId_;
    std::optional<qint64> sessionStartMs_;
    bool lifecycleStarted_ = false;
    bool draining_ = false;
    QString lastErrorKey_;
    std::optional<qint64> lastErrorAtMs_;
    std::shared_ptr<const RumFields> device_;
    std::shared_ptr<const RumFields> context_;
    std::deque<QueuedLog> queue_;
    TransferFlowMap flows_;
};
