#include "common/logger/log_line.h"

namespace {

constexpr qint64 kUtcPlus8Seconds = 8 * 60 * 60;

// Texts in a line carry names from the network: a newline in one would start
// a forged line of its own.
QString escapedControls(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const auto category = c.category();
        if (category != QChar::Other_Control && category != QChar::Separator_Line &&
            category != QChar::Separator_Paragraph) {
            out += c;
        } else if (c == u'\n') {
            out += u"\\n";
        } else if (c == u'\r') {
            out += u"\\r";
        } else if (c == u'\t') {
            out += u"\\t";
        } else if (c.unicode() < 0x100) {
            out += u"\\x" + QString::number(c.unicode(), 16).toUpper().rightJustified(2, u'0');
        } else {
            out += u"\\u" + QString::number(c.unicode(), 16).toUpper().rightJustified(4, u'0');
        }
    }
    return out;
}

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
    QString line = u'[' + logTimestamp(instant) + u"] " + logLevelWord(level) + u" | " +
                   escapedControls(message);
    if (error) {
        line += u"\n       Error: " + escapedControls(*error);
    }
    return line;
}
