/*
 * Bridges the application to the core through a ProtocolClient. init brings up the client, then
 * the event stream, then the core with parameters built from the start environment, and optionally
 * the network listener. Every outcome is turned into AppError values: exceptions from the client,
 * from the environment sources or from a request are caught and mapped rather than passed on.
 * initialized_ and networkListenStarted_ make init and startKernelListen do their work only once.
 */
#include "native/bridge/ffi_call_manager.h"

#include <QPointer>

#include <exception>

#include "common/process/process_service.h"
#include "core_ffi/core_ffi.h"
#include "core_ffi/diagnostic_line.h"
#include "core_ffi/protocol_client.h"
#include "i18n/fallback_texts.h"
#include "native/eventer/ffi_event_stream.h"

namespace {

// Rethrows the captured exception only to read its what() text. Anything not derived from
// std::exception becomes the fixed text "unknown error".
QString errorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// Looks up the localized text for key and fills its error placeholder with the given text.
QString localizedWithError(QStringView key, const QString& error) {
    return fillParams(lookupText(key), {{u"error", error}});
}

}  // namespace

FFICallManager& FFICallManager::instance() {
    return ProcessService<FFICallManager>::current();
}

FFICallManager::FFICallManager(ProtocolClient& client, FFIEventStream& eventStream,
                               CoreStartEnvironment environment, QObject* parent)
    : QObject(parent),
      client_(client),
      eventStream_(eventStream),
      environment_(std::move(environment)) {}

void FFICallManager::ffiLog(const QString& message, bool isError) {
    DiagnosticLine::write(QStringLiteral("FFICallManager"), isError, message);
}

AppError FFICallManager::mapCoreFfiError(const std::optional<CoreFfiError>& error) {
    if (!error) {
        return AppError::ok();
    }
    // The default covers any client code the switch does not list, so an unexpected code still
    // maps to a generic call error.
    AppErrorCode code = AppErrorCode::FFI_CALL_ERROR;
    switch (error->code) {
        case CoreFfiErrorCode::initializeFailure:
            code = AppErrorCode::FFI_INITIALIZE_ERROR;
            break;
        case CoreFfiErrorCode::invalidRequest:
            code = AppErrorCode::FFI_CALL_REQUEST_INVALID;
            break;
        case CoreFfiErrorCode::duplicateRequest:
            code = AppErrorCode::FFI_CALL_REQUEST_DUPLICATE;
            break;
        case CoreFfiErrorCode::timeout:
            code = AppErrorCode::FFI_CALL_REQUEST_TIMEOUT;
            break;
        case CoreFfiErrorCode::nativeCallFailure:
            code = AppErrorCode::FFI_CALL_ERROR;
            break;
    }
    return AppError(code, error->message, error->stackTrace);
}

std::optional<AppError> FFICallManager::buildResponseError(const core2app::FFIResponse& response) {
    // A reply without metadata counts as a success, as does one with the OK code.
    if (!response.has_metadata() || response.metadata().errcode() == core2app::OK) {
        return std::nullopt;
    }
    const auto code = response.metadata().errcode();
    QString name = QString::fromStdString(core2app::FFIErrorCode_Name(code));
    // An unnamed code falls back to its number, so the message always names something, e.g. "FFI
    // error: PARAM_ERROR, bad path" when info is present.
    if (name.isEmpty()) {
        name = QString::number(static_cast<int>(code));
    }
    QString message = QStringLiteral("FFI error: ") + name;
    const QString info = QString::fromStdString(response.metadata().errinfo()).trimmed();
    if (!info.isEmpty()) {
        message += QStringLiteral(", ") + info;
    }
    // Only PARAM_ERROR is singled out as an invalid request; every other core code becomes a
    // generic call error.
    AppError error(code == core2app::PARAM_ERROR ? AppErrorCode::FFI_CALL_REQUEST_INVALID
                                                 : AppErrorCode::FFI_CALL_ERROR,
                   message);
    // A refusal is attached only when its reason is known, and it carries the reason as an int
    // together with its entry text.
    if (response.metadata().has_refusal() &&
        response.metadata().refusal().reason() != core2app::REFUSAL_REASON_UNKNOWN) {
        error.refusal = CoreRefusal{static_cast<int>(response.metadata().refusal().reason()),
                                    QString::fromStdString(response.metadata().refusal().entry())};
    }
    return error;
}

core2app::InitCoreParams FFICallManager::buildInitCoreParams(
    const CoreStartEnvironment& environment) {
    // The three sources run in this order and any of them may throw; initCore catches that.
    const QString documents = environment.documentsDirectory();
    const QString deviceName = environment.deviceName();
    const QString downloadPath = environment.downloadPath();

    core2app::InitCoreParams params;
    params.set_dbdirpath(documents.toStdString());
    params.set_logdirpath(QString(documents + QStringLiteral("/logs/core")).toStdString());
    params.set_downloadpath(downloadPath.toStdString());
    params.set_devicename(deviceName.toStdString());
    params.set_deviceplatform(environment.platform);
    // App-log push off, app mDNS mode and ports of 0 do not depend on the environment.
    params.set_enableapplogpush(false);
    params.set_mdnsmode(core2app::MDNS_MODE_APP);
    params.set_asynccallport(0);
    params.set_eventport(0);
    return params;
}

AppError FFICallManager::initCore() {
    try {
        // Catches exceptions both from building the parameters and from the client, and reports
        // either one as an initialize error with localized text.
        return mapCoreFfiError(client_.initCore(buildInitCoreParams(environment_)));
    } catch (...) {
        return AppError(
            AppErrorCode::FFI_INITIALIZE_ERROR,
            localizedWithError(u"ffi.initCoreFailed", errorText(std::current_exception())));
    }
}

QCoro::Task<std::pair<AppError, AppError>> FFICallManager::init(bool deferNetworkStart) {
    ffiLog(QStringLiteral("init START, _initialized=") +
           (initialized_ ? QStringLiteral("true") : QStringLiteral("false")));
    // A second init after success returns two OK values without touching the client again. After a
    // failure initialized_ is still false, so init can be retried.
    if (initialized_) {
        ffiLog(QStringLiteral("already initialized, returning"));
        co_return std::pair{AppError::ok(), AppError::ok()};
    }

    ffiLog(QStringLiteral("CoreFfi.initialize..."));
    std::optional<CoreFfiError> initializeError;
    try {
        initializeError = client_.initialize();
        ffiLog(QStringLiteral("CoreFfi.initialize returned: ") +
               (initializeError ? QStringLiteral("Instance of 'CoreFfiError'")
                                : QStringLiteral("null")));
    } catch (...) {
        const QString text = errorText(std::current_exception());
        ffiLog(QStringLiteral("CoreFfi.initialize threw: ") + text, true);
        ffiLog(QStringLiteral("Stack: null"), true);
        initializeError =
            CoreFfiError{CoreFfiErrorCode::initializeFailure,
                         QStringLiteral("CoreFfi.initialize threw: ") + text, text, std::nullopt};
    }
    // If the client itself fails, the core is not started, and the pair carries the bridge error
    // and an OK core error.
    const AppError ffiInitError = mapCoreFfiError(initializeError);
    if (!ffiInitError.isOk()) {
        ffiLog(
            QStringLiteral("FFI 初始化失败，提前返回: ") + ffiInitError.message.value_or(QString()),
            true);
        co_return std::pair{ffiInitError, AppError::ok()};
    }

    ffiLog(QStringLiteral("FFIEventStream.instance.init..."));
    eventStream_.init();
    ffiLog(QStringLiteral("FFIEventStream ready"));

    ffiLog(QStringLiteral("_initCore..."));
    AppError coreInitError = initCore();
    ffiLog(QStringLiteral("_initCore returned: ") + coreInitError.toString());

    if (coreInitError.isOk()) {
        initialized_ = true;
        ffiLog(QStringLiteral("init completed successfully"));
        if (!deferNetworkStart) {
            // The object may be destroyed while the coroutine is suspended. QPointer then turns
            // null, and the code returns without touching members.
            QPointer<FFICallManager> self(this);
            AppError listenError = co_await startKernelListen();
            if (!self) {
                co_return std::pair{ffiInitError, listenError};
            }
            if (!listenError.isOk()) {
                ffiLog(
                    QStringLiteral("内核监听启动失败: ") + listenError.message.value_or(QString()),
                    true);
                // A listen failure is reported in the core slot, but initialized_ stays true, so a
                // later startKernelListen call can try again.
                coreInitError = listenError;
            }
        }
    } else {
        ffiLog(QStringLiteral("init failed with coreInitError: ") +
                   coreInitError.message.value_or(QStringLiteral("null")),
               true);
    }
    co_return std::pair{ffiInitError, coreInitError};
}

QCoro::Task<AppError> FFICallManager::startKernelListen() {
    // Repeat calls after a successful start return OK at once.
    if (networkListenStarted_) {
        co_return AppError::ok();
    }
    // Without a successful initCore, the network is not started.
    if (!initialized_) {
        co_return AppError(AppErrorCode::FFI_INITIALIZE_ERROR,
                           QStringLiteral("core is not initialized"));
    }
    // networkListenStarted_ is set only on success, so a failed start can be retried.
    AppError result = mapCoreFfiError(client_.startNetwork());
    if (result.isOk()) {
        networkListenStarted_ = true;
        ffiLog(QStringLiteral("kernel network listen started"));
    }
    co_return result;
}

QCoro::Task<Result<core2app::FFIResponse>> FFICallManager::call(
    core2app::FFIRequest request, std::optional<std::chrono::milliseconds> timeout) {
    // Every outcome is a Result: a client error, a core error code taken from the reply, or the
    // reply itself. Exceptions thrown while awaiting become a call error.
    try {
        auto outcome = co_await client_.call(std::move(request), timeout);
        // Nothing of this object is used from here on, so it may be gone.
        if (!outcome) {
            co_return mapCoreFfiError(outcome.error());
        }
        if (auto responseError = buildResponseError(*outcome)) {
            co_return std::move(*responseError);
        }
        co_return std::move(outcome).value();
    } catch (...) {
        co_return AppError(
            AppErrorCode::FFI_CALL_ERROR,
            localizedWithError(u"ffi.responseException", errorText(std::current_exception())));
    }
}
