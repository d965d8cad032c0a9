#pragma once

#include <QString>

#include <functional>

// Where work that nobody awaits reports an error it cannot handle. Start-up installs the
// handler that passes such errors to telemetry; the caller still logs the error itself.
using UncaughtErrorHandler = std::function<void(const QString& errorType, const QString& message,
                                                const QString& stackTrace)>;

// Replaces the process's handler (none clears it); returns the number of this installation.
quint64 setUncaughtErrorHandler(UncaughtErrorHandler handler);

// Clears the handler if it is still the one of `installation`.
void clearUncaughtErrorHandler(quint64 installation);

// Passes the error to the installed handler, if any. UI thread only.
void reportUncaughtError(const QString& errorType, const QString& message,
                         const QString& stackTrace = {});
