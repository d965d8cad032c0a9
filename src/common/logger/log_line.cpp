#include "common/logger/log_line.h"

namespace {

constexpr qint64 kUtcPlus8Seconds = 8 * 60 * 60;

}  // namespace

QString logLevelWord(LogLevel level) {
    switch (level) {
        case LogLevel::debug:
            return QStringLiteral("DEBUG");
        case LogLevel::info:
            return QStringLiteral("INFO");
        case LogLevel::warning:
            return QStringLiteral("WARN");
        case LogLevel::error:
            return QStringLiteral("ERROR");
    }
    return QString();
}

QString logTimestamp(const QDateTime& instant) {
    const QDateTime shifted = instant.toUTC().addSecs(kUtcPlus8Seconds);
    const QDate date = shifted.date();
    const QTime time = shifted.time();
    const QChar zero = u'0';
    return QStringLiteral("%1-%2-%3 %4:%5:%6")
        .arg(date.year())
        .arg(date.month(), 2, 10, zero)
        .arg(date.day(), 2, 10, zero)
        .arg(time.hour(), 2, 10, zero)
        .arg(time.minute(), 2, 10, zero)
        .arg(time.second(), 2, 10, zero);
}

QString formatLogLine(LogLevel level, const QDateTime& instant, const QString& message,
                      const std::optional<QString>& error) {
    QString line = u'[' + logTimestamp(instant) + u"] " + logLevelWord(level) + u" | " + message;
    if (error) {
        line += u"\n       Error: " + *error;
    }
    return line;
}
