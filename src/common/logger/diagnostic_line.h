#pragma once

#include <QString>

#include <chrono>

// Diagnostic lines of the bridge and the start-up sequence, for the developer log and the
// debug console only (never the application's log files):
// "[" + local time + "] " + tag + " | " + level + " | " + message.
namespace DiagnosticLine {

// Local ISO-8601 time without zone: milliseconds always, microseconds when not zero.
QString localTimestamp(std::chrono::system_clock::time_point time);

QString format(std::chrono::system_clock::time_point time, const QString& tag, bool isError,
               const QString& message);

// Formats the line with the current time and writes it to the developer log.
void write(const QString& tag, bool isError, const QString& message);

}  // namespace DiagnosticLine
