#pragma once

#include <QString>

#include <optional>

// The core client's own failures, declared in this order.
enum class CoreFfiErrorCode {
    initializeFailure,
    invalidRequest,
    duplicateRequest,
    timeout,
    nativeCallFailure,
};

// "CoreFfiErrorCode." + the value's name.
QString coreFfiErrorCodeText(CoreFfiErrorCode code);

// A failure of the core client; returned, never thrown.
struct CoreFfiError {
    CoreFfiErrorCode code = CoreFfiErrorCode::nativeCallFailure;
    QString message;
    // The text of the caught error, when one was caught.
    std::optional<QString> cause;
    std::optional<QString> stackTrace;

    bool operator==(const CoreFfiError&) const = default;
};

// The fixed messages of the client.
namespace CoreFfiMessages {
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
}  // namespace CoreFfiMessages
