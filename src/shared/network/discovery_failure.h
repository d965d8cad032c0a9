#pragma once

#include <QString>

#include "common/error/result.h"

// A failure inside discovery: its kind (what telemetry reports as the error
// type), its message and where it happened (kept as the stack trace).
struct DiscoveryFailure {
    QString type;
    QString message;
    QString stackTrace;

    static DiscoveryFailure stateError(const QString& message, const QString& where = {});
    static DiscoveryFailure timeout(const QString& message, const QString& where = {});
    static DiscoveryFailure mdnsError(const QString& message, const QString& where = {});

    // "<type>: <message>".
    QString toString() const;

    bool operator==(const DiscoveryFailure&) const = default;
};

// A discovery step's value (none for DiscoveryResult<>), or the failure that
// kept it from being made.
template <class T = void>
using DiscoveryResult = Result<T, DiscoveryFailure>;
