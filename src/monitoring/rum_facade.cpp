/*
 * Front end of the telemetry client. It fills default options and builds a shared context
 * snapshot, and init reads package info and creates the client. Logs from any thread are moved to
 * the facade's thread and stamped with time, session, context and device at enqueue. A
 * self-rescheduling drain then sends them one per event-loop turn. Lifecycle changes start and end
 * sessions, and version changes since the last run are reported from stored settings.
 */
#include "monitoring/rum_facade.h"

#include <QDebug>
#include <QLocale>
#include <QThread>
#include <QTimer>

#include "monitoring/monitoring_log.h"

using ombrel::toStd;

Q_LOGGING_CATEGORY(lcRumMonitor, "plimo.rum")

namespace {

// Version and build stored by the last run, compared at lifecycle start to detect first runs and
// updates.
const Setting<QString> kLastVersion{QStringLiteral("rum.last_version"), {}};
const Setting<QString> kLastBuild{QStringLiteral("rum.last_build_number"), {}};

// Given to the client as its version source; the shared_ptr parameter keeps the provider alive
// while it is read.
QCoro::Task<std::optional<QString>> readPackageVersion(
    std::shared_ptr<RumContextProvider> context) {
    const auto info = co_await context->packageInfo();
    if (!info) {
        co_return std::nullopt;
    }
    co_return info->version;
}

}  // namespace

RumFacade::RumFacade(RumFacadeOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {
    if (options_.clock == nullptr) {
        options_.clock = &Clock::system();
    }
    if (options_.locale.isEmpty()) {
        // A system locale such as en_US becomes en-US.
        options_.locale = QLocale::system().name().replace(QLatin1Char('_'), QLatin1Char('-'));
    }
    if (!options_.context) {
        options_.context = defaultRumContextProvider();
    }
    RumFields context = RumFields::object();
    context["event_schema"] = 1;
    context["platform"] = toStd(rumPlatformName());
    context["locale"] = toStd(options_.locale);
    context["network_type"] = "unknown";
    // The context is an immutable shared snapshot, replaced as a whole by setContextEntry.
    context_ = std::make_shared<const RumFields>(std::move(context));
}

RumFacade::~RumFacade() = default;

QCoro::Task<bool> RumFacade::init() {
    // The flag is set before the first await, so a second call during that await returns true at
    // once; a failed init is not retried.
    if (initialised_) {
        co_return true;
    }
    initialised_ = true;
    // Without a report id or base URL no client is made, and enqueue then drops every log.
    if (options_.reportId.isEmpty() || options_.baseUrl.isEmpty()) {
        qCDebug(lcRumMonitor).noquote() << QStringLiteral(
            "[RumMonitor] 未配置上报 ID（RumConfig.rumReportId），跳过 RUM 初始化");
        co_return true;
    }
    QPointer<RumFacade> self(this);
    const auto package = co_await options_.context->packageInfo();
    // The facade may have been destroyed while the provider was awaited.
    if (!self) {
        co_return false;
    }
    if (!package) {
        qCDebug(lcRumMonitor) << "[RumMonitor] package information unavailable";
        co_return false;
    }
    packageInfo_ = package;
    setContextEntry("app_version", toStd(package->version));
    setContextEntry("build_number", toStd(package->buildNumber));
    ombrel::Config config(options_.baseUrl, options_.reportId, package->version);
    ombrel::ClientEnvironment environment;
    environment.store = options_.store;
    environment.timings = options_.timings;
    environment.clock = options_.clock;
    environment.packageVersion = [context = options_.context] {
        return readPackageVersion(context);
    };
    client_ = new ombrel::Ombrel(std::move(config), std::move(environment), this);
    auto* observer =
        options_.pageObserver ? options_.pageObserver : &ombrel::PageNavigatorObserver::instance();
    observer->init(client_);
    qCDebug(lcRumMonitor).noquote() << QStringLiteral("[RumMonitor] RUM 初始化完成, version=") +
                                           package->version + QStringLiteral(", region=china");
    co_return true;
}

// Copy-on-write: logs already queued keep the snapshot they captured, so later changes do not
// reach them.
void RumFacade::setContextEntry(const char* key, RumFields value) {
    auto copy = std::make_shared<RumFields>(*context_);
    (*copy)[key] = std::move(value);
    context_ = std::move(copy);
}

void RumFacade::reportLog(const QString& name, RumFields fields) {
    enqueue(name, std::move(fields), RumLogLevel::info);
}

void RumFacade::reportErrorLog(const QString& name, RumFields fields) {
    enqueue(name, std::move(fields), RumLogLevel::error);
}

void RumFacade::enqueue(const QString& name, RumFields fields, RumLogLevel level) {
    // Calls from other threads are posted to the facade's thread and rerun there, so the queue is
    // only touched on that thread.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this,
            [this, name, fields = std::move(fields), level]() mutable {
                enqueue(name, std::move(fields), level);
            },
            Qt::QueuedConnection);
        return;
    }
    // Drops the log when there is no client, the name is empty, or the queue already holds
    // queueLimit entries.
    if (!client_ || name.isEmpty() || queue_.size() >= options_.queueLimit) {
        return;
    }
    try {
        // Time, session, context and device are captured now, not when the log is sent.
        queue_.push_back(QueuedLog{level, name, std::move(fields), options_.clock->nowMs(),
                                   sessionId_, context_, device_});
    } catch (const std::exception& error) {
        qCDebug(lcRumMonitor) << "[RumMonitor] enqueue log failed: " << error.what();
        return;
    }
    // Only one drain chain runs; later logs join its queue.
    if (!draining_) {
        draining_ = true;
        QTimer::singleShot(0, this, &RumFacade::drainNext);
    }
}

RumFields RumFacade::buildRecord(const QueuedLog& entry) const {
    RumFields record = RumFields::object();
    record["event"] = toStd(entry.name);
    // Each record gets a new event id, and its data fields pass through sanitizeRumMap.
    record["event_id"] = toStd(newRumFlowId());
    record["timestamp"] =
        toStd(formatRumLocalTimestamp(QDateTime::fromMSecsSinceEpoch(entry.timestampMs)));
    if (entry.sessionId) {
        record["session_id"] = toStd(*entry.sessionId);
    }
    record["context"] = *entry.context;
    if (entry.device) {
        record["device"] = *entry.device;
    }
    record["data"] = sanitizeRumMap(entry.fields);
    return record;
}

void RumFacade::drainNext() {
    // Clearing draining_ lets the next enqueue restart the chain.
    if (queue_.empty() || !client_) {
        draining_ = false;
        return;
    }
    const QueuedLog entry = std::move(queue_.front());
    queue_.pop_front();
    try {
        RumFields record = buildRecord(entry);
        // Error logs go through report; all others go through infoAll.
        if (entry.level == RumLogLevel::error) {
            client_->report(std::move(record));
        } else {
            client_->infoAll(std::move(record));
        }
    } catch (const std::exception& error) {
        qCDebug(lcRumMonitor) << "[RumMonitor] report log failed: " << error.what();
    }
    // One entry is sent per event-loop turn; a failed record is logged and the chain goes on.
    QTimer::singleShot(0, this, &RumFacade::drainNext);
}

void RumFacade::reportError(const QString& errorType, const QString& message,
                            const std::optional<QString>& stackTrace) {
    // A repeat with the same type and message hash within 2000 ms on the monotonic clock is
    // dropped. After a report at 10,000 ms, a repeat at 11,500 is dropped and one at 12,100 is
    // sent. The window counts from the last report actually sent.
    const QString key = errorType + QLatin1Char(':') + QString::number(qHash(message), 16);
    const qint64 now = options_.clock->monotonicMs();
    if (key == lastErrorKey_ && lastErrorAtMs_ && now - *lastErrorAtMs_ < 2000) {
        return;
    }
    lastErrorKey_ = key;
    lastErrorAtMs_ = now;
    RumFields fields = RumFields::object();
    fields["error_type"] = toStd(errorType);
    fields["message"] = toStd(scrubPathsAndFileNames(message));
    fields["stack"] = toStd(scrubPathsAndFileNames(stackTrace.value_or(QString())));
    reportErrorLog(QStringLiteral("unhandled_error"), std::move(fields));
}

QCoro::Task<> RumFacade::setDeviceContext(std::optional<QString> deviceId) {
    if (!client_) {
        co_return;
    }
    QPointer<RumFacade> self(this);
    const auto info = co_await options_.context->deviceInfo();
    if (!self || !client_) {
        co_return;
    }
    // Missing or empty values become unknown before sanitizing.
    const QString model =
        sanitizeRumText(info && !info->model.isEmpty() ? info->model : QStringLiteral("unknown"));
    const QString os = sanitizeRumText(
        info && !info->osRelease.isEmpty() ? info->osRelease : QStringLiteral("unknown"));
    const QString platform = rumPlatformName();
    RumFields device = RumFields::object();
    device["platform"] = toStd(platform);
    device["model"] = toStd(model);
    device["os"] = toStd(os);
    device_ = std::make_shared<const RumFields>(device);
    std::optional<QString> uin;
    // An empty device id is passed as none.
    if (deviceId && !deviceId->isEmpty()) {
        uin = deviceId;
    }
    client_->setConfig(platform, model, os, uin);
    qCDebug(lcRumMonitor).noquote() << QStringLiteral("[RumMonitor] 设备上下文已绑定: ") +
                                           QString::fromStdString(ombrel::dumpJson(device));
}

QCoro::Task<> RumFacade::startLifecycleTracking() {
    // Runs once, and only after init has created the client.
    if (!client_ || lifecycleStarted_) {
        co_return;
    }
    lifecycleStarted_ = true;
    watchApplicationLifecycle(this, [this](RumLifecycleState state) { onLifecycleChange(state); });
    co_await initializeLifecycle();
}

QCoro::Task<> RumFacade::initializeLifecycle() {
    startSession();
    if (!packageInfo_) {
        co_return;
    }
    const auto& store = options_.store;
    if (!store) {
        co_return;
    }
    // No stored version means a first run. A changed version, or a changed build where one was
    // stored, means an update: stored 1.2/40 with current 1.2/41 reports app_update. The current
    // pair is stored in every case that reaches the end.
    const auto lastVersion = store->find(kLastVersion);
    const auto lastBuild = store->find(kLastBuild);
    if (!lastVersion) {
        RumFields fields = RumFields::object();
        fields["install_id_source"] = "local_first_run";
        reportLog(QStringLiteral("telemetry_first_seen"), std::move(fields));
    } else if (*lastVersion != packageInfo_->version ||
               (lastBuild && *lastBuild != packageInfo_->buildNumber)) {
        RumFields fields = RumFields::object();
        fields["previous_version"] = toStd(*lastVersion);
        fields["previous_build_number"] = toStd(lastBuild.value_or(QString()));
        reportLog(QStringLiteral("app_update"), std::move(fields));
    }
    store->setValue(kLastVersion, packageInfo_->version);
    store->setValue(kLastBuild, packageInfo_->buildNumber);
}

void RumFacade::startSession(const QString& entry) {
    // A second start while a session is open is ignored.
    if (sessionId_) {
        return;
    }
    sessionId_ = newRumFlowId();
    sessionStartMs_ = options_.clock->nowMs();
    RumFields fields = RumFields::object();
    fields["entry"] = toStd(entry);
    fields["cold_start"] = entry == QStringLiteral("cold_start");
    reportLog(QStringLiteral("session_start"), std::move(fields));
}

void RumFacade::endSession(const QString& reason) {
    if (!sessionId_) {
        return;
    }
    RumFields fields = RumFields::object();
    // Clamped at 0; with no start time, 0 is used as the start.
    fields["duration_ms"] =
        std::max<qint64>(0, options_.clock->nowMs() - sessionStartMs_.value_or(0));
    fields["end_reason"] = toStd(reason);
    // Reported before the reset, so a log enqueued on this thread carries the ending session's id.
    reportLog(QStringLiteral("session_end"), std::move(fields));
    sessionId_.reset();
    sessionStartMs_.reset();
}

void RumFacade::onLifecycleChange(RumLifecycleState state) {
    // resumed opens a session, and paused or detached close it; inactive and hidden change
    // nothing.
    switch (state) {
        case RumLifecycleState::resumed:
            startSession(QStringLiteral("resume"));
            break;
        case RumLifecycleState::paused:
            endSession(QStringLiteral("paused"));
            break;
        case RumLifecycleState::detached:
            endSession(QStringLiteral("detached"));
            break;
        case RumLifecycleState::inactive:
        case RumLifecycleState::hidden:
            break;
    }
}

void RumFacade::updateNetworkType(const QString& type) {
    static const QStringList known = {QStringLiteral("wifi"), QStringLiteral("mobile"),
                                      QStringLiteral("ethernet"), QStringLiteral("none")};
    // Types outside the four known ones are stored as other.
    setContextEntry("network_type", toStd(known.contains(type) ? type : QStringLiteral("other")));
}

QString RumFacade::currentNetworkType() const {
    const auto found = context_->find("network_type");
    // The result is unknown when the entry is missing or is not a string.
    if (found == context_->end() || !found->is_string()) {
        return QStringLiteral("unknown");
    }
    return QString::fromStdString(found->get<std::string>());
}

void RumFacade::bindTransferFlow(qint64 transferId, const QString& flowId) {
    flows_.bind(transferId, flowId);
}

std::optional<QString> RumFacade::flowIdForTransfer(qint64 transferId) const {
    return flows_.flowFor(transferId);
}
