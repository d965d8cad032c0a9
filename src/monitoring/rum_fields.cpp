/*
 * Converts Qt values into plain JSON fields, removes private keys from field trees, and rewrites
 * free text so that paths, file names and URLs are replaced by placeholders. sanitizeRumMap and
 * sanitizeRumValue call each other to walk nested objects and arrays. scrubPathsAndFileNames runs
 * one regular expression, built on first use, whose named groups decide which placeholder each
 * match gets.
 */
#include "monitoring/rum_fields.h"

#include <QRegularExpression>

using ombrel::fromStd;
using ombrel::toStd;

// Invalid and null variants both become JSON null. Signed integer kinds widen to long long and
// unsigned kinds to unsigned long long, so a large unsigned value keeps its sign.
RumFields rumValue(const QVariant& value) {
    if (!value.isValid() || value.isNull()) {
        return nullptr;
    }
    switch (value.typeId()) {
        case QMetaType::Bool:
            return value.toBool();
        case QMetaType::Int:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
            return value.toLongLong();
        case QMetaType::UInt:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
        case QMetaType::UShort:
            return value.toULongLong();
        case QMetaType::Double:
        case QMetaType::Float:
            return value.toDouble();
        case QMetaType::QString:
            return toStd(value.toString());
        case QMetaType::QDateTime:
            return toStd(value.toDateTime().toString(Qt::ISODateWithMs));
        case QMetaType::QStringList:
        case QMetaType::QVariantList: {
            RumFields list = RumFields::array();
            for (const QVariant& item : value.toList()) {
                list.push_back(rumValue(item));
            }
            return list;
        }
        case QMetaType::QVariantMap: {
            RumFields map = RumFields::object();
            const QVariantMap source = value.toMap();
            for (auto it = source.begin(); it != source.end(); ++it) {
                map[toStd(it.key())] = rumValue(it.value());
            }
            return map;
        }
        default:
            return toStd(value.toString());
    }
}

bool isPrivateRumKey(const QString& key) {
    static const QStringList privateKeys = {
        QStringLiteral("path"),
        QStringLiteral("file_name"),
        QStringLiteral("directory_name"),
        QStringLiteral("local_file_path"),
        QStringLiteral("clipboard_text"),
        QStringLiteral("device_name"),
        QStringLiteral("source_device_name"),
        QStringLiteral("display_name"),
    };
    // Matching ignores case, and the suffix rules reach beyond the list: "Local_Path" and
    // "user_name" are dropped, and so is any key that merely ends in "path".
    const QString lower = key.toLower();
    // Beyond the listed keys, any key that names a path or a name is dropped too.
    return privateKeys.contains(lower) || lower.endsWith(QStringLiteral("path")) ||
           lower.endsWith(QStringLiteral("_name")) || lower == QStringLiteral("name");
}

RumFields sanitizeRumMap(const RumFields& map) {
    RumFields out = RumFields::object();
    // A non-object input yields an empty object rather than being passed through.
    if (!map.is_object()) {
        return out;
    }
    for (const auto& [key, value] : map.items()) {
        if (isPrivateRumKey(fromStd(key))) {
            continue;
        }
        out[key] = sanitizeRumValue(value);
    }
    return out;
}

// Objects recurse through sanitizeRumMap and arrays element by element. Binary blobs become
// lowercase hex text and discarded values become null. Numbers, strings, booleans and null come
// back unchanged.
RumFields sanitizeRumValue(const RumFields& value) {
    if (value.is_object()) {
        return sanitizeRumMap(value);
    }
    if (value.is_array()) {
        RumFields list = RumFields::array();
        for (const auto& item : value) {
            list.push_back(sanitizeRumValue(item));
        }
        return list;
    }
    if (value.is_binary()) {
        const auto& bytes = value.get_binary();
        return toStd(QString::fromLatin1(
            QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()))
                .toHex()));
    }
    if (value.is_discarded()) {
        return nullptr;
    }
    return value;
}

// Example: "a=b;c\n" becomes "a_b_c_".
QString sanitizeRumText(QString text) {
    for (const QChar c :
         {QLatin1Char(';'), QLatin1Char('='), QLatin1Char('\n'), QLatin1Char('\r')}) {
        text.replace(c, QLatin1Char('_'));
    }
    return text;
}

namespace {

QRegularExpression buildPathPattern() {
    using namespace Qt::StringLiterals;
    // One character of a path segment: not a separator, space, quote, bracket or ':'.
    const QString nameChar = QStringLiteral(R"([^\s/\\:"'<>|()\[\]{},;*?])");
    // An extension: one to eight letters or digits, at least one a letter.
    const QString extension = QStringLiteral(R"(\.(?=[0-9]*[^\W\d_])[^\W_]{1,8}(?![\w.]))");
    // A segment that may hold a few single spaces, as short as it can be.
    const QString spacedSegment = nameChar + u"+(?: " + nameChar + u"+){0,5}?";
    // At each position the alternatives are tried left to right, so their order picks the
    // placeholder. Quoted text comes before bare paths, and the qrc: and file: URLs come before
    // the general URL rule, which would match them too.
    const QStringList alternatives = {
        // A quoted path or file name, spaces and all.
        uR"((?<quote>["'])(?<quoted>(?:file:|~/|/|[A-Za-z]:[\\/])[^"'\n]*|[^"'\n]*?)"_s +
            extension + uR"()\k<quote>)"_s,
        // URLs: qrc: resources are kept, file: ones are paths.
        uR"((?<qrc>\bqrc:/[^\s"'<>()]*))"_s,
        uR"((?<fileurl>\bfile:/[^\s"'<>()]*))"_s,
        uR"((?<url>\b[A-Za-z][A-Za-z0-9+.\-]*://[^\s"'<>()]*))"_s,
        // An absolute path: "/", "~/" or a drive, then segments.
        uR"((?<path>(?<![\w.~/\\\-])(?:~|[A-Za-z]:)?[/\\](?=)"_s + nameChar + u")(?:" +
            spacedSegment + uR"([/\\])*(?:)"_s + spacedSegment + extension + u'|' + nameChar +
            u"*))",
        // A file name with an extension, maybe behind relative folders.
        uR"((?<name>(?<![\w.\-])(?:[\w\-.+@]+/)*[\w][\w\-+@]*(?:\.[\w\-+@]+)*?)"_s + extension +
            u')',
    };
    // Unicode properties let \w, \s and \d cover non-ASCII characters, so folder and file names in
    // any script count as name characters.
    return QRegularExpression(alternatives.join(u'|'),
                              QRegularExpression::UseUnicodePropertiesOption);
}

const QRegularExpression& pathPattern() {
    // Built once, on the first call, and shared by every later call.
    static const QRegularExpression pattern = buildPathPattern();
    return pattern;
}

bool isPathLike(const QString& quoted) {
    static const QRegularExpression start(QStringLiteral(R"(^(?:file:|~/|/|[A-Za-z]:[\\/]))"));
    return start.match(quoted).hasMatch();
}

}  // namespace

QString scrubPathsAndFileNames(const QString& text) {
    QString out;
    out.reserve(text.size());
    // done marks the end of the previous match; the text between it and the next match is copied
    // unchanged.
    qsizetype done = 0;
    auto matches = pathPattern().globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        out += QStringView(text).mid(done, match.capturedStart() - done);
        done = match.capturedEnd();
        // The quote characters stay around the placeholder, e.g. '/tmp/a b.txt' becomes '<path>'.
        if (match.hasCaptured(u"quote")) {
            const QString quote = match.captured(u"quote");
            out += quote +
                   (isPathLike(match.captured(u"quoted")) ? QStringLiteral("<path>")
                                                          : QStringLiteral("<file>")) +
                   quote;
        } else if (match.hasCaptured(u"qrc")) {
            out += match.captured();
        } else if (match.hasCaptured(u"url")) {
            out += QStringLiteral("<url>");
        } else if (match.hasCaptured(u"name")) {
            out += QStringLiteral("<file>");
        } else {
            // Only the fileurl and path groups reach this branch, and both become "<path>".
            out += QStringLiteral("<path>");
        }
    }
    // Copies the tail after the last match; when nothing matched, the whole text is returned.
    out += QStringView(text).mid(done);
    return out;
}

// Every part is zero-padded and the milliseconds follow a colon, not a dot: 9 h 5 min 3 s 7 ms
// gives "09:05:03:007" after the date.
QString formatRumLocalTimestamp(const QDateTime& localTime) {
    const QDate date = localTime.date();
    const QTime time = localTime.time();
    return QStringLiteral("%1-%2-%3 %4:%5:%6:%7")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(time.hour(), 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'))
        .arg(time.second(), 2, 10, QLatin1Char('0'))
        .arg(time.msec(), 3, 10, QLatin1Char('0'));
}
