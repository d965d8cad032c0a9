/*
 * Formats the bridge's diagnostic lines and sends them out through the "plimo.bridge" Qt logging
 * category, which is not in the message handler's routing table and so goes to the console.
 * `write` stamps the current time, `format` builds the line, and `localTimestamp` renders the
 * time.
 */
#include "common/logger/diagnostic_line.h"

#include <QDateTime>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcBridgeDiagnostics, "plimo.bridge")

namespace DiagnosticLine {

QString localTimestamp(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto sinceEpoch = duration_cast<microseconds>(time.time_since_epoch()).count();
    const qint64 millis = sinceEpoch / 1000;
    // For 1,234,567 µs since the epoch, millis is 1234 and micros is 567, so ".234" is followed by
    // "567"; for 1,234,000 µs micros is 0 and only ".234" shows.
    const int micros = static_cast<int>(sinceEpoch % 1000);
    QString text =
        QDateTime::fromMSecsSinceEpoch(millis).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    if (micros != 0) {
        text += QStringLiteral("%1").arg(micros, 3, 10, QLatin1Char('0'));
    }
    return text;
}

QString format(std::chrono::system_clock::time_point time, const QString& tag, bool isError,
               const QString& message) {
    return QLatin1Char('[') + localTimestamp(time) + QStringLiteral("] ") + tag +
           QStringLiteral(" | ") + (isError ? QStringLiteral("ERROR") : QStringLiteral("INFO")) +
           QStringLiteral(" | ") + message;
}

void write(const QString& tag, bool isError, const QString& message) {
    const QString line = format(std::chrono::system_clock::now(), tag, isError, message);
    if (isError) {
        // Error lines go out at warning level and informational lines at info level; `noquote`
        // keeps the line free of added quotes.
        qCWarning(lcBridgeDiagnostics).noquote() << line;
    } else {
        qCInfo(lcBridgeDiagnostics).noquote() << line;
    }
}

}  // namespace DiagnosticLine
