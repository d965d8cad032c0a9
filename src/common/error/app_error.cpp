/*
 * Turns error codes and errors into the text used in logs.
 */
#include "common/error/app_error.h"

QString appErrorCodeName(AppErrorCode code) {
    switch (code) {
        case AppErrorCode::OK:
            return QStringLiteral("OK");
        case AppErrorCode::FFI_INITIALIZE_ERROR:
            return QStringLiteral("FFI_INITIALIZE_ERROR");
        case AppErrorCode::FFI_CALL_ERROR:
            return QStringLiteral("FFI_CALL_ERROR");
        case AppErrorCode::FFI_CALL_REQUEST_INVALID:
            return QStringLiteral("FFI_CALL_REQUEST_INVALID");
        case AppErrorCode::FFI_CALL_REQUEST_DUPLICATE:
            return QStringLiteral("FFI_CALL_REQUEST_DUPLICATE");
        case AppErrorCode::FFI_CALL_REQUEST_TIMEOUT:
            return QStringLiteral("FFI_CALL_REQUEST_TIMEOUT");
    }
    // A value outside the listed enumerators falls through the switch and names as "OK".
    return QStringLiteral("OK");
}

QString appErrorCodeText(AppErrorCode code) {
    return QStringLiteral("AppErrorCode.") + appErrorCodeName(code);
}

const AppError& AppError::ok() {
    // Built once on first use; its code is OK and every optional part is empty.
    static const AppError value;
    return value;
}

QString AppError::toString() const {
    const QString null = QStringLiteral("null");
    // For example, FFI_CALL_ERROR with message "x" and no stack gives "AppError(code:
    // AppErrorCode.FFI_CALL_ERROR\nmessage: x\nstackTrace: null\n)"; the refusal is not printed.
    return QStringLiteral("AppError(code: ") + appErrorCodeText(code) +
           QStringLiteral("\nmessage: ") + message.value_or(null) +
           QStringLiteral("\nstackTrace: ") + stackTrace.value_or(null) + QStringLiteral("\n)");
}
