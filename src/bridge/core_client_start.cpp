// The start of the bridge and the core, and the core's own errors in replies.
#include "bridge/core_client.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include "bridge/core_events.h"
#include "bridge/receive_port.h"
#include "common/logger/diagnostic_line.h"
#include "i18n/fallback_texts.h"

namespace {

// Gives the "true"/"false" words the start log prints for coreInitialized_.
QString flag(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The answer returned when the client was destroyed during a suspension. It uses code
// initializeFailure and the fixed clientGone text, either alone or wrapped in a stopped-stage
// start failure.
CoreError clientGone() {
    return CoreError(CoreErrorCode::initializeFailure, QLatin1String(CoreMessages::clientGone));
}

}  // namespace

// Runs work on the Qt global thread pool and suspends the coroutine until it ends, so the event
// loop keeps running. The future and its completion are stored in nativeCall_ and nativeCallDone_,
// and each later offThread call overwrites both. The watcher's finished signal arrives on the
// client's thread and completes the wait.
template <class T, class Work>
QCoro::Task<T> CoreClient::offThread(Work work) {
    QFuture<T> future = QtConcurrent::run(std::move(work));
    nativeCall_ = QFuture<void>(future);
    const Completion<bool> done;
    nativeCallDone_ = done;
    // Goes with the client; the client ends the wait itself when it goes first.
    auto* watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [watcher, done] {
        watcher->deleteLater();
        done.complete(true);
    });
    watcher->setFuture(nativeCall_);
    co_await done.wait();
    // Reached only after the wait has ended. When the watcher ended it, the future has finished,
    // so result() returns at once.
    co_return future.result();
}

// Every start-up line goes through the diagnostic writer under the tag "FFICallManager". isError
// marks the failure lines.
void CoreClient::startLog(const QString& message, bool isError) {
    DiagnosticLine::write(QStringLiteral("FFICallManager"), isError, message);
}

// Turns a reply's metadata into a CoreError. A reply without metadata, or with errcode OK, counts
// as success. Example: PARAM_ERROR with errinfo " bad path " gives invalidRequest and the message
// "FFI error: PARAM_ERROR, bad path". Any other non-OK code gives callFailure.
std::optional<CoreError> CoreClient::replyError(const core2app::FFIResponse& response) {
    if (!response.has_metadata() || response.metadata().errcode() == core2app::OK) {
        return std::nullopt;
    }
    const auto code = response.metadata().errcode();
    QString name = QString::fromStdString(core2app::FFIErrorCode_Name(code));
    // The protobuf _Name function returns an empty string for a value outside the enum, so the raw
    // number is printed instead.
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
    // A refusal is attached only when one is present and its reason is not UNKNOWN. The reason is
    // kept as its int value, and the entry as text.
    if (response.metadata().has_refusal() &&
        response.metadata().refusal().reason() != core2app::REFUSAL_REASON_UNKNOWN) {
        error.refusal = CoreRefusal{static_cast<int>(response.metadata().refusal().reason()),
                                    QString::fromStdString(response.metadata().refusal().entry())};
    }
    return error;
}

// Builds the InitCore parameters from the environment. The three lookups run in the order
// documents folder, device name, download path, and the first failure's text is returned. The
// core's logs go under <documents>/logs/core. Both port numbers stay 0 here; initCoreOffThread
// passes the result through withPorts before the native call.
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

// Binds the port API at most once: while portApiReady_ is set, it returns success at once.
// Otherwise it opens the ports on the calling thread, then calls InitializePortApi on a pool
// thread with the receive port's API table. The returned value is then judged by portApiAnswered.
QCoro::Task<CoreStatus> CoreClient::initializeOffThread() {
    protoLog(QStringLiteral("initialize START"));
    if (portApiReady_) {
        protoLog(QStringLiteral("initialize already done"));
        co_return CoreStatus();
    }
    openPorts();
    // Taken before suspending, so that gone(self) can be checked after the await before any member
    // is used.
    const QPointer<CoreClient> self(this);
    PlimoPortApi* api = ReceivePort::portApi();
    auto call = offThread<Result<uint8_t, QString>>(
        [this, api] { return library_.initializePortApi(api); });
    const auto returned = co_await std::move(call);
    if (gone(self)) {
        co_return clientGone();
    }
    co_return portApiAnswered(returned);
}

// Calls the synchronous initialize() first and stops at its error. withPorts then completes the
// parameters, and the InitCore call runs on a pool thread through callNative. coreInitialized_ is
// set only on success, and startWhen and startListening both read it.
QCoro::Task<CoreStatus> CoreClient::initCoreOffThread(core2app::InitCoreParams params) {
    const CoreStatus opened = initialize();
    if (!opened) {
        co_return opened;
    }
    Result<core2app::InitCoreParams, CoreError> full = withPorts(params);
    if (!full) {
        co_return full.error();
    }
    const QPointer<CoreClient> self(this);
    auto call = offThread<CoreStatus>([this, message = std::move(*full)] {
        return callNative(message, "InitCore", &CoreLibrary::initCore);
    });
    CoreStatus started = co_await std::move(call);
    if (gone(self)) {
        co_return clientGone();
    }
    if (started) {
        coreInitialized_ = true;
    }
    co_return started;
}

QCoro::Task<Result<void, CoreStartFailure>> CoreClient::start(bool deferNetworkStart) {
    return startWhen(std::nullopt, deferNetworkStart);
}

// When another start is already running, after is not awaited. This call then only waits for that
// start's outcome.
QCoro::Task<Result<void, CoreStartFailure>> CoreClient::startAfter(QCoro::Task<void> after,
                                                                   bool deferNetworkStart) {
    return startWhen(std::move(after), deferNetworkStart);
}

// Lets only one start run at a time. The first caller sets starting_ and a fresh startDone_
// completion, runs runStart and records any failure in startFailure_. Callers arriving meanwhile
// wait on the same completion and return the recorded failure or success. While coreInitialized_
// is set, a call returns success at once.
QCoro::Task<Result<void, CoreStartFailure>> CoreClient::startWhen(
    std::optional<QCoro::Task<void>> after, bool deferNetworkStart) {
    startLog(QStringLiteral("init START, _initialized=") + flag(coreInitialized_));
    if (coreInitialized_) {
        startLog(QStringLiteral("already initialized, returning"));
        co_return Result<void, CoreStartFailure>();
    }
    const QPointer<CoreClient> self(this);
    if (starting_) {
        // The start that runs answers this call too.
        const Completion<bool> started = *startDone_;
        co_await started.wait();
        if (gone(self)) {
            co_return CoreStartFailure{CoreStartFailure::Stage::stopped, clientGone()};
        }
        if (startFailure_) {
            co_return *startFailure_;
        }
        co_return Result<void, CoreStartFailure>();
    }
    starting_ = true;
    // Clears the previous start's failure, so the waiters of this start see only its outcome.
    startFailure_.reset();
    startDone_.emplace();
    if (after) {
        co_await std::move(*after);
        if (gone(self)) {
            co_return CoreStartFailure{CoreStartFailure::Stage::stopped, clientGone()};
        }
    }
    auto outcome = co_await runStart(deferNetworkStart);
    // Once the client is gone, none of its members may be touched, so runStart's outcome is
    // returned as it is.
    if (!self) {
        co_return outcome;
    }
    // starting_ is cleared before the completion is signalled. A resumed caller that starts again
    // after a failure therefore begins a new start instead of waiting on this finished one.
    starting_ = false;
    if (!outcome) {
        startFailure_ = outcome.error();
    }
    const Completion<bool> done = *startDone_;
    emit startEnded();
    done.complete(true);
    co_return outcome;
}

// Runs the steps in order: bind the port API (a failure is the bridge stage), start event
// forwarding, read the parameters off the UI thread, run InitCore, then listen unless that is
// deferred. Each step after the first reports a failure at the core stage. After every await, a
// destroyed client ends the start as stopped.
QCoro::Task<Result<void, CoreStartFailure>> CoreClient::runStart(bool deferNetworkStart) {
    using Stage = CoreStartFailure::Stage;
    const QPointer<CoreClient> self(this);
    startLog(QStringLiteral("CoreFfi.initialize..."));
    const CoreStatus opened = co_await initializeOffThread();
    if (gone(self)) {
        co_return CoreStartFailure{Stage::stopped, clientGone()};
    }
    // The log reads "null" on success and names the error type otherwise, whatever the error.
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
    // GCC 12 keeps no variable of an if's initialiser across a suspension: plain statements.
    CoreStatus started;
    // The sources read folders and probe the download folder with a synced write: not on the
    // UI thread, which may still be drawing the first screen.
    auto reading = offThread<Result<core2app::InitCoreParams, QString>>(
        [environment = environment_] { return startParams(environment); });
    Result<core2app::InitCoreParams, QString> params = co_await std::move(reading);
    if (gone(self)) {
        co_return CoreStartFailure{Stage::stopped, clientGone()};
    }
    if (params) {
        started = co_await initCoreOffThread(std::move(*params));
        if (gone(self)) {
            co_return CoreStartFailure{Stage::stopped, clientGone()};
        }
    } else {
        // A failed parameter read is given the initCoreFailed text with the reason filled into
        // {error}. It is then reported at the core stage, like a failed InitCore.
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
    // With deferNetworkStart set, the start succeeds without listening, and startListening is left
    // to a later call.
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

// Returns success at once while listening_ is set, and refuses while the core is not initialized.
// startNetwork is called directly, without offThread. listening_ is set only on success, so a
// failed listen can be tried again.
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

// A failure of exchange is returned unchanged. A delivered reply whose metadata carries a non-OK
// code is turned into that CoreError, so callers see a value only for OK replies.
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
