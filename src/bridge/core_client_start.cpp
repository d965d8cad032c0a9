// The start of the bridge and the core, and the core's own errors in replies.
#include "bridge/core_client.h"

#include "bridge/core_events.h"
#include "common/logger/diagnostic_line.h"
#include "i18n/fallback_texts.h"

namespace {

QString flag(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

}  // namespace

void CoreClient::startLog(const QString& message, bool isError) {
    DiagnosticLine::write(QStringLiteral("FFICallManager"), isError, message);
}

std::optional<CoreError> CoreClient::replyError(const core2app::FFIResponse& response) {
    if (!response.has_metadata() || response.metadata().errcode() == core2app::OK) {
        return std::nullopt;
    }
    const auto code = response.metadata().errcode();
    QString name = QString::fromStdString(core2app::FFIErrorCode_Name(code));
    if (name.isEmpty()) {
        name = QString::number(static_cast<int>(code));
    }
    QString message = QStringLiteral("FFI error: ") + name;
    const QString info = QString::fromStdString(response.metadata().errinfo()).trimmed();
    if (!info.isEmpty()) {
        message += QStringLiteral(", ") + info;
    }
    CoreError error(
        code == core2app::PARAM_ERROR ? CoreErrorCode::invalidRequest : CoreErrorCode::callFailure,
        message);
    if (response.metadata().has_refusal() &&
        response.metadata().refusal().reason() != core2app::REFUSAL_REASON_UNKNOWN) {
        error.refusal = CoreRefusal{static_cast<int>(response.metadata().refusal().reason()),
                                    QString::fromStdString(response.metadata().refusal().entry())};
    }
    return error;
}

Result<core2app::InitCoreParams, QString> CoreClient::startParams(
    const CoreStartEnvironment& environment) {
    const auto documents = environment.documentsDirectory();
    if (!documents) {
        return documents.error();
    }
    const auto deviceName = environment.deviceName();
    if (!deviceName) {
        return deviceName.error();
    }
    const auto downloadPath = environment.downloadPath();
    if (!downloadPath) {
        return downloadPath.error();
    }

    core2app::InitCoreParams params;
    params.set_dbdirpath(documents->toStdString());
    params.set_logdirpath(QString(*documents + QStringLiteral("/logs/core")).toStdString());
    params.set_downloadpath(downloadPath->toStdString());
    params.set_devicename(deviceName->toStdString());
    params.set_deviceplatform(environment.platform);
    params.set_enableapplogpush(false);
    params.set_mdnsmode(core2app::MDNS_MODE_APP);
    params.set_asynccallport(0);
    params.set_eventport(0);
    return params;
}

QCoro::Task<Result<void, CoreStartFailure>> CoreClient::start(bool deferNetworkStart) {
    using Stage = CoreStartFailure::Stage;
    startLog(QStringLiteral("init START, _initialized=") + flag(coreInitialized_));
    if (coreInitialized_) {
        startLog(QStringLiteral("already initialized, returning"));
        co_return Result<void, CoreStartFailure>();
    }

    startLog(QStringLiteral("CoreFfi.initialize..."));
    const CoreStatus opened = initialize();
    startLog(QStringLiteral("CoreFfi.initialize returned: ") +
             (opened ? QStringLiteral("null") : QStringLiteral("Instance of 'CoreFfiError'")));
    if (!opened) {
        startLog(QStringLiteral("FFI 初始化失败，提前返回: ") +
                     opened.error().message.value_or(QString()),
                 true);
        co_return CoreStartFailure{Stage::bridge, opened.error()};
    }

    startLog(QStringLiteral("FFIEventStream.instance.init..."));
    events_.start();
    startLog(QStringLiteral("FFIEventStream ready"));

    startLog(QStringLiteral("_initCore..."));
    CoreStatus started;
    if (const auto params = startParams(environment_); params) {
        started = initCore(*params);
    } else {
        started =
            CoreError(CoreErrorCode::initializeFailure,
                      fillParams(lookupText(u"ffi.initCoreFailed"), {{u"error", params.error()}}));
    }
    startLog(QStringLiteral("_initCore returned: ") +
             coreErrorText(started ? std::nullopt : std::optional(started.error())));
    if (!started) {
        startLog(QStringLiteral("init failed with coreInitError: ") +
                     started.error().message.value_or(QStringLiteral("null")),
                 true);
        co_return CoreStartFailure{Stage::core, started.error()};
    }

    startLog(QStringLiteral("init completed successfully"));
    if (!deferNetworkStart) {
        const CoreStatus listening = co_await startListening();
        if (!listening) {
            startLog(QStringLiteral("内核监听启动失败: ") +
                         listening.error().message.value_or(QString()),
                     true);
            co_return CoreStartFailure{Stage::core, listening.error()};
        }
    }
    co_return Result<void, CoreStartFailure>();
}

QCoro::Task<CoreStatus> CoreClient::startListening() {
    if (listening_) {
        co_return CoreStatus();
    }
    if (!coreInitialized_) {
        co_return CoreError(CoreErrorCode::initializeFailure,
                            QLatin1String(CoreMessages::coreNotStarted));
    }
    CoreStatus started = startNetwork();
    if (started) {
        listening_ = true;
        startLog(QStringLiteral("kernel network listen started"));
    }
    co_return started;
}

QCoro::Task<CoreResult<core2app::FFIResponse>> CoreClient::call(
    core2app::FFIRequest request, std::optional<std::chrono::milliseconds> timeout) {
    auto outcome = co_await exchange(std::move(request), timeout);
    // Nothing of this object is used from here on, so it may be gone.
    if (!outcome) {
        co_return outcome;
    }
    if (auto error = replyError(*outcome)) {
        co_return std::move(*error);
    }
    co_return outcome;
}
