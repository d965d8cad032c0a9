#pragma once

#include <QMetaType>
#include <QString>

#include <optional>

// What happened; callers test it against OK. Declared in this order.
enum class AppErrorCode {
    OK,
    FFI_INITIALIZE_ERROR,
    FFI_CALL_ERROR,
    FFI_CALL_REQUEST_INVALID,
    FFI_CALL_REQUEST_DUPLICATE,
    FFI_CALL_REQUEST_TIMEOUT,
};

// The bare name, e.g. "FFI_CALL_ERROR" (telemetry reason fields).
QString appErrorCodeName(AppErrorCode code);
// "AppErrorCode." + name.
QString appErrorCodeText(AppErrorCode code);

// Why the core refused a request, when it said: the number of its RefusalReason and the entry
// it concerns (a path relative to what was selected).
struct CoreRefusal {
    int reason = 0;
    QString entry;

    bool operator==(const CoreRefusal&) const = default;
};

// The error value that travels beside every result of a core operation.
// It is returned, never thrown.
struct AppError {
    AppErrorCode code = AppErrorCode::OK;
    std::optional<QString> message;
    std::optional<QString> stackTrace;
    std::optional<CoreRefusal> refusal;

    AppError() = default;
    explicit AppError(AppErrorCode c, std::optional<QString> msg = std::nullopt,
                      std::optional<QString> stack = std::nullopt)
        : code(c), message(std::move(msg)), stackTrace(std::move(stack)) {}

    // The one shared success value.
    static const AppError& ok();

    bool isOk() const { return code == AppErrorCode::OK; }

    // "AppError(code: AppErrorCode.X\nmessage: m\nstackTrace: s\n)"; absent parts are "null".
    QString toString() const;

    bool operator==(const AppError&) const = default;
};

Q_DECLARE_METATYPE(AppError)
