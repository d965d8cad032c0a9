#pragma once

#include <QString>

#include <optional>
#include <variant>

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

// The result of a step that has no value: none on success.
using MaybeFailure = std::optional<DiscoveryFailure>;

// A value or the failure that kept it from being made.
template <class T>
using Fallible = std::variant<T, DiscoveryFailure>;

template <class T>
const DiscoveryFailure* failureOf(const Fallible<T>& result) {
    return std::get_if<DiscoveryFailure>(&result);
}
