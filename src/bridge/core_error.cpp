/*
 * Gives CoreError values their code names and log text. coreErrorCodeName maps each code to its
 * telemetry name. toString and coreErrorText both build the same multi-line AppError form through
 * one helper, with absent parts written as null.
 */
#include "bridge/core_error.h"

namespace {

// Example: code callFailure, message "x" and no stack give "AppError(code:
// AppErrorCode.FFI_CALL_ERROR\nmessage: x\nstackTrace: null\n)".
QString textForm(const QString& codeName, const std::optional<QString>& message,
                 const std::optional<QString>& stackTrace) {
    const QString null = QStringLiteral("null");
    return QStringLiteral("AppError(code: AppErrorCode.") + codeName +
           QStringLiteral("\nmessage: ") + message.value_or(null) +
           QStringLiteral("\nstackTrace: ") + stackTrace.value_or(null) + QStringLiteral("\n)");
}

}  // namespace

QString coreErrorCodeName(CoreErrorCode code) {
    switch (code) {
        case CoreErrorCode::initializeFailure:
            return QStringLiteral("FFI_INITIALIZE_ERROR");
        case CoreErrorCode::callFailure:
            return QStringLiteral("FFI_CALL_ERROR");
        case CoreErrorCode::invalidRequest:
            return QStringLiteral("FFI_CALL_REQUEST_INVALID");
        case CoreErrorCode::duplicateRequest:
            return QStringLiteral("FFI_CALL_REQUEST_DUPLICATE");
        case CoreErrorCode::timeout:
            return QStringLiteral("FFI_CALL_REQUEST_TIMEOUT");
    }
    // Reached only for a value outside the enumerators, such as one cast from an int, which falls
    // back to the callFailure name.
    return QStringLiteral("FFI_CALL_ERROR");
}

QString coreErrorCodeText(CoreErrorCode code) {
    return QStringLiteral("AppErrorCode.") + coreErrorCodeName(code);
}

QString CoreError::describe() const {
    // With no message and cause "boom", the result is ": boom". With neither, it is empty.
    return message.value_or(QString()) + (cause ? QStringLiteral(": ") + *cause : QString());
}

QString CoreError::toString() const {
    return textForm(coreErrorCodeName(code), message, stackTrace);
}

QString coreErrorText(const std::optional<CoreError>& error) {
    return error ? error->toString() : textForm(QStringLiteral("OK"), std::nullopt, std::nullopt);
}
