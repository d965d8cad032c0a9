#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

enum class LogLevel { debug, info, warning, error };

// "DEBUG", "INFO", "WARN" or "ERROR".
QString logLevelWord(LogLevel level);

// The instant as UTC+8, whatever the machine's zone: "2026-03-07 09:05:03".
QString logTimestamp(const QDateTime& instant);

// "[time] WORD | message", plus "\n       Error: " and the error text when given.
// Control characters and line separators in the texts are escaped ("\n", "\x1B",
// "\u2028"), so no text can forge an entry; the error text keeps its line
// breaks except one that would start a line with '['.
QString formatLogLine(LogLevel level, const QDateTime& instant, const QString& message,
                      const std::optional<QString>& error);
