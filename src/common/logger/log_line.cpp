#include "common/logger/log_line.h"

namespace {

constexpr qint64 kUtcPlus8Seconds = 8 * 60 * 60;

// Texts in a line carry names from the network: a newline in one would start
// a forged line of its own. An error text keeps its own line breaks (errors
// print on several lines) unless one would start a line with '['.
QString escapedControls(const QString& text, bool keepLineBreaks) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const auto category = c.category();
        const bool startsAnEntry = i + 1 < text.size() && text[i + 1] == u'[';
        if (category != QChar::Other_Control && category != QChar::Separator_Line &&
            category != QChar::Separator_Paragraph) {
            out += c;
        } else if (c == u'\n' && keepLineBreaks && !startsAnEntry) {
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
                   escapedControls(message, false);
    if (error) {
        line += u"\n       Error: " + escapedControls(*error, true);
    }
    return line;
}
