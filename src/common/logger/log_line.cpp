#include "common/logger/log_line.h"

#include <algorithm>

namespace {

constexpr qint64 kUtcPlus8Seconds = 8 * 60 * 60;

// The code units escaped below: controls (C0, DEL, C1) and the line and paragraph
// separators, the only characters of the categories Cc, Zl and Zp.
bool isControlOrSeparator(QChar c) {
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7f && u <= 0x9f) || u == 0x2028 || u == 0x2029;
}

// Texts in a line carry names from the network: a newline in one would start
// a forged line of its own. An error text keeps its own line breaks (errors
// print on several lines) unless one would start a line with '['.
QString escapedControls(const QString& text, bool keepLineBreaks) {
    // Most texts have nothing to escape: they are used as they are.
    if (std::none_of(text.cbegin(), text.cend(), isControlOrSeparator)) {
        return text;
    }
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
    QString stamp = QString::number(date.year());
    stamp.reserve(stamp.size() + 15);
    const auto append = [&stamp](char16_t separator, int field) {
        stamp += QChar(separator);
        if (field >= 0 && field < 100) {
            stamp += QChar(char16_t(u'0' + field / 10));
            stamp += QChar(char16_t(u'0' + field % 10));
        } else {
            stamp += QString::number(field).rightJustified(2, u'0');
        }
    };
    append(u'-', date.month());
    append(u'-', date.day());
    append(u' ', time.hour());
    append(u':', time.minute());
    append(u':', time.second());
    return stamp;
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
