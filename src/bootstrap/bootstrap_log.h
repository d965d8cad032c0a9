#pragma once

#include <QDateTime>
#include <QString>

// The start-up log line: "[" + local ISO-8601 time + "] orvel_bootstrap | " + level + " | " +
// message. It goes to the developer log and the debug console only.
namespace BootstrapLog {

// "2026-12-14T15:02:29.123", with three more digits of microseconds when they are not zero.
QString localTimestamp(const QDateTime& time, int microseconds = 0);

QString format(const QString& timestamp, bool isError, const QString& message);

// Formats the line with the current time and writes it to the developer log.
void write(bool isError, const QString& message);

}  // namespace BootstrapLog
