#pragma once

#include <QObject>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>
#include <utility>

#include "common/error/app_error.h"
#include "common/error/result.h"
#include "core2app/ffi.pb.h"
#include "core_ffi/core_ffi_error.h"
#include "native/bridge/core_start_environment.h"

class ProtocolClient;
class FFIEventStream;

// Starts the core once and runs every request, turning each failure of the
// layers below into an AppError. Nothing here throws.
class FFICallManager : public QObject {
    Q_OBJECT
public:
    // The application's bridge (see ProcessService).
    static FFICallManager& instance();
    FFICallManager(ProtocolClient& client, FFIEventStream& eventStream,
                   CoreStartEnvironment environment, QObject* parent = nullptr);

    // Starts the client, the event fan-out and the core, then the network
    // unless deferred. Returns (bridge error, core error).
    QCoro::Task<std::pair<AppError, AppError>> init(bool deferNetworkStart = false);
    // Starts the core's network listening, once.
    QCoro::Task<AppError> startKernelListen();
    QCoro::Task<Result<core2app::FFIResponse>> call(
        core2app::FFIRequest request, std::optional<std::chrono::milliseconds> timeout = {});

    bool isInitialized() const { return initialized_; }
    bool isNetworkListenStarted() const { return networkListenStarted_; }

    // The client's error as an AppError; none gives the shared OK value.
    static AppError mapCoreFfiError(const std::optional<CoreFfiError>& error);
    // The core's own error code of a reply; none when the reply is a success.
    static std::optional<AppError> buildResponseError(const core2app::FFIResponse& response);
    // The InitCoreParams this application starts the core with (ports 0).
    static core2app::InitCoreParams buildInitCoreParams(const CoreStartEnvironment& environment);

private:
    AppError initCore();
    void ffiLog(const QString& message, bool isError = false);

    ProtocolClient& client_;
    FFIEventStream& eventStream_;
    CoreStartEnvironment environment_;
    bool initialized_ = false;
    bool networkListenStarted_ = false;
};
