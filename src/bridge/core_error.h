#pragma once

#include <QMetaType>
#include <QString>

#include <optional>

#include "common/error/result.h"

// Why a call to the core failed, declared in this order.
enum class CoreErrorCode {
    // Starting the bridge or the core failed.
    initializeFailure,
    // The call failed: the core reported an error other than a parameter error, answered without
    // the expected reply member, the native call failed or a reply could not be read.
    callFailure,
    // The request was refused as invalid, by the client or by the core (a parameter error).
    invalidRequest,
    // A request with the same id is still waiting.
    duplicateRequest,
    // No reply within the call's time limit.
    timeout,
};

// The name telemetry writes into its reason fields, e.g. "FFI_CALL_ERROR".
QString coreErrorCodeName(CoreErrorCode code);
// The log's form of the code: "AppErrorCode." + the name.
QString coreErrorCodeText(CoreErrorCode code);

// Why the core refused a request, when it said: the number of its RefusalReason and the entry
// it concerns (a path relative to what was selected).
struct CoreRefusal {
    int reason = 0;
    QString entry;

    bool operator==(const CoreRefusal&) const = default;
};

// A failed call to the core; returned, never thrown.
struct CoreError {
    CoreErrorCode code = CoreErrorCode::callFailure;
    std::optional<QString> message;
    std::optional<QString> stackTrace;
    std::optional<CoreRefusal> refusal;
    // The text of the caught error, when one was caught; for the bridge's own log lines.
    std::optional<QString> cause;

    CoreError() = default;
    explicit CoreError(CoreErrorCode c, std::optional<QString> msg = std::nullopt,
                       std::optional<QString> stack = std::nullopt)
        : code(c), message(std::move(msg)), stackTrace(std::move(stack)) {}

    // The message followed by ": " and the cause when there is one.
    QString describe() const;
    // The log's text form: "AppError(code: AppErrorCode.X\nmessage: m\nstackTrace: s\n)";
    // absent parts are "null".
    QString toString() const;

    bool operator==(const CoreError&) const = default;
};

// The same text form for a step that may have failed; a success reads as code "OK".
QString coreErrorText(const std::optional<CoreError>& error);

Q_DECLARE_METATYPE(CoreError)

// The value of a call to the core, or why it failed.
template <class T>
using CoreResult = Result<T, CoreError>;
// A step of the core that yields nothing but may fail.
using CoreStatus = Result<void, CoreError>;

// Why a call failed; none when it succeeded.
template <class T>
std::optional<CoreError> errorOf(const CoreResult<T>& result) {
    return result ? std::nullopt : std::optional<CoreError>(result.error());
}

// Why the start of the bridge and the core stopped: the bridge itself (the library, the ports),
// the core (its parameters, its start, its network, its first answer), or the client closing
// (the application going) before the start ended.
struct CoreStartFailure {
    enum class Stage { bridge, core, stopped };
    Stage stage = Stage::bridge;
    CoreError error;

    bool operator==(const CoreStartFailure&) const = default;
};

// The start of the bridge and the core: nothing, or where and why it stopped.
using CoreStart = Result<void, CoreStartFailure>;

// The fixed messages of the client.
namespace CoreMessages {
inline constexpr auto portApiReturnedFailure = "InitializePortApi returned failure";
inline constexpr auto initializeFailed = "Failed to initialize protocol client";
inline constexpr auto portsNotAvailable = "ProtocolClient ports are not available";
inline constexpr auto startNetworkBeforeInitCore =
    "initCore() must complete successfully before startNetwork()";
inline constexpr auto callBeforeInitCore = "initCore() must complete successfully before call()";
inline constexpr auto emptyRequestId = "requestId must not be empty";
inline constexpr auto duplicateRequestIdPrefix = "Duplicate in-flight requestId: ";
inline constexpr auto timeoutPrefix = "Request timed out: ";
inline constexpr auto startNetworkFailed = "StartNetwork failed";
inline constexpr auto waitFailedPrefix = "Failed while waiting for response: ";
inline constexpr auto nonPointerPayload = "Received non-pointer native port payload";
inline constexpr auto decodeFailed = "Failed to decode native port payload";
inline constexpr auto responseWithoutRequestId = "Received native response without requestId";
inline constexpr auto uncorrelatableResponsePrefix = "Received uncorrelatable native response: ";
inline constexpr auto coreNotStarted = "core is not initialized";
inline constexpr auto clientGone = "the core's client went while the core was starting";
inline constexpr auto clientClosed = "the core's client closed before the call was answered";
}  // namespace CoreMessages
