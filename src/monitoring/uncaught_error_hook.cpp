#include "monitoring/uncaught_error_hook.h"

namespace {

UncaughtErrorHandler& installedHandler() {
    static UncaughtErrorHandler handler;
    return handler;
}

}  // namespace

void setUncaughtErrorHandler(UncaughtErrorHandler handler) {
    installedHandler() = std::move(handler);
}

void reportUncaughtError(const QString& errorType, const QString& message,
                         const QString& stackTrace) {
    if (const UncaughtErrorHandler& handler = installedHandler()) {
        handler(errorType, message, stackTrace);
    }
}
