#include "bootstrap/bootstrap_log.h"

#include <QLoggingCategory>

#include <chrono>

Q_LOGGING_CATEGORY(lcBootstrap, "plimo.bootstrap")

namespace BootstrapLog {

QString localTimestamp(const QDateTime& time, int microseconds) {
    QString text = time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    if (microseconds != 0) {
        text += QStringLiteral("%1").arg(microseconds, 3, 10, QLatin1Char('0'));
    }
    return text;
}

QString format(const QString& timestamp, bool isError, const QString& message) {
    return QLatin1Char('[') + timestamp + QStringLiteral("] orvel_bootstrap | ") +
           (isError ? QStringLiteral("ERROR") : QStringLiteral("INFO")) + QStringLiteral(" | ") +
           message;
}

void write(bool isError, const QString& message) {
    using namespace std::chrono;
    const auto sinceEpoch =
        duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(sinceEpoch / 1000);
    const QString line =
        format(localTimestamp(time, static_cast<int>(sinceEpoch % 1000)), isError, message);
    if (isError) {
        qCCritical(lcBootstrap).noquote() << line;
    } else {
        qCInfo(lcBootstrap).noquote() << line;
    }
}

}  // namespace BootstrapLog
