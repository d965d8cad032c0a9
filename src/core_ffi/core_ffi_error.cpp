/*
 * Renders an error code as its enum name, prefixed with "CoreFfiErrorCode.".
 */
#include "core_ffi/core_ffi_error.h"

QString coreFfiErrorCodeText(CoreFfiErrorCode code) {
    // This default name also covers any value outside the listed cases, such as one cast from an
    // integer.
    const char* name = "nativeCallFailure";
    switch (code) {
        case CoreFfiErrorCode::initializeFailure:
            name = "initializeFailure";
            break;
        case CoreFfiErrorCode::invalidRequest:
            name = "invalidRequest";
            break;
        case CoreFfiErrorCode::duplicateRequest:
            name = "duplicateRequest";
            break;
        case CoreFfiErrorCode::timeout:
            name = "timeout";
            break;
        case CoreFfiErrorCode::nativeCallFailure:
            name = "nativeCallFailure";
            break;
    }
    return QStringLiteral("CoreFfiErrorCode.") + QLatin1String(name);
}
