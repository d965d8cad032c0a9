/*
 * Keeps one process-wide error handler and counts how many times it has been set, so an owner can
 * clear only the handler it installed.
 */
#include "monitoring/uncaught_error_hook.h"

namespace {

UncaughtErrorHandler& installedHandler() {
    static UncaughtErrorHandler handler;
    return handler;
}

quint64& installation() {
    static quint64 number = 0;
    return number;
}

}  // namespace

quint64 setUncaughtErrorHandler(UncaughtErrorHandler handler) {
    installedHandler() = std::move(handler);
    // Example: two installs return 1 and then 2; clearUncaughtErrorHandler(1) then sees 2 and
    // leaves the newer handler in place.
    return ++installation();
}

void clearUncaughtErrorHandler(quint64 number) {
    if (number == installation()) {
        installedHandler() = {};
    }
}

void reportUncaughtError(const QString& errorType, const QString& message,
                         const QString& stackTrace) {
    // An empty std::function tests false, so with nothing installed the error is dropped.
    if (const UncaughtErrorHandler& handler = installedHandler()) {
        handler(errorType, message, stackTrace);
    }
}
