/*
 * Converts Qt values into telemetry field values and strips private content from them before they
 * are sent. rumValue maps a QVariant onto the JSON-like RumFields tree and recurses into lists and
 * maps. sanitizeRumMap and sanitizeRumValue call each other to walk that tree at every depth,
 * dropping keys that isPrivateRumKey matches and turning binary blobs into hex text. The text
 * helpers stand apart: sanitizeRumText replaces separators, scrubHomeFolder replaces a home
 * directory with "~", and formatRumLocalTimestamp writes a fixed-width time.
 */
#include "common/monitoring/rum_fields.h"

#include <QRegularExpression>

using ombrel::fromStd;
using ombrel::toStd;

RumFields rumValue(const QVariant& value) {
    // Invalid and null variants both become JSON null, so a missing value and an explicit null
    // look the same downstream.
    if (!value.isValid() || value.isNull()) {
        return nullptr;
    }
    switch (value.typeId()) {
        case QMetaType::Bool:
            return value.toBool();
        // Signed types are widened to 64 bits and unsigned ones stay unsigned, so a value such as
        // 2^63 held in a ULongLong does not turn negative.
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
        // Qt::ISODateWithMs keeps the milliseconds in the ISO text.
        case QMetaType::QDateTime:
            return toStd(value.toDateTime().toString(Qt::ISODateWithMs));
        case QMetaType::QStringList:
        // A QStringList arrives here as well; toList yields each string as a variant, and each
        // item is converted in order.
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
                // Keys are copied as given; private keys are not dropped here, only by
                // sanitizeRumMap.
                map[toStd(it.key())] = rumValue(it.value());
            }
            return map;
        }
        // Any other type falls back to QVariant::toString, which is empty for types it cannot
        // convert.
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
    // Matching is case-insensitive: "FilePath" lowers to "filepath", which ends in "path" and is
    // dropped, as is "Device_Name"; "username" is kept because no underscore precedes "name".
    const QString lower = key.toLower();
    // Beyond the listed keys, any key that names a path or a name is dropped too.
    return privateKeys.contains(lower) || lower.endsWith(QStringLiteral("path")) ||
           lower.endsWith(QStringLiteral("_name")) || lower == QStringLiteral("name");
}

RumFields sanitizeRumMap(const RumFields& map) {
    RumFields out = RumFields::object();
    // Input that is not an object yields an empty object, so callers always get a map back.
    if (!map.is_object()) {
        return out;
    }
    for (const auto& [key, value] : map.items()) {
        if (isPrivateRumKey(fromStd(key))) {
            continue;
        }
        // Values under kept keys are sanitized recursively, so a private key inside a map inside a
        // list is removed too.
        out[key] = sanitizeRumValue(value);
    }
    return out;
}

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
    // Binary values become lowercase hex text; for example, the bytes 0x0A 0xFF give "0aff".
    if (value.is_binary()) {
        const auto& bytes = value.get_binary();
        return toStd(QString::fromLatin1(
            QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()))
                .toHex()));
    }
    // A discarded value becomes null rather than being passed on.
    if (value.is_discarded()) {
        return nullptr;
    }
    // Strings, numbers, booleans and null pass through unchanged.
    return value;
}

QString sanitizeRumText(QString text) {
    // Each of the four characters becomes "_" and the length never changes; for example, "a=b;c"
    // becomes "a_b_c".
    for (const QChar c :
         {QLatin1Char(';'), QLatin1Char('='), QLatin1Char('\n'), QLatin1Char('\r')}) {
        text.replace(c, QLatin1Char('_'));
    }
    return text;
}

QString scrubHomeFolder(const QString& text, const QString& homeDir) {
    QString home = homeDir;
    // Trailing slashes are trimmed, but a lone "/" is kept, so "/home/u/" becomes "/home/u".
    while (home.size() > 1 && home.endsWith(QLatin1Char('/'))) {
        home.chop(1);
    }
    // An empty home or the root "/" would match almost any path, so the text is returned
    // unchanged.
    if (home.size() <= 1) {
        return text;
    }
    // The home text is escaped so that regex characters in it match literally. The lookahead
    // requires a separator, the end of the text, or a character other than a word character, dot
    // or dash after the match. With home "/home/u", "/home/u/x" becomes "~/x" but "/home/user"
    // stays.
    const QRegularExpression pattern(QRegularExpression::escape(home) +
                                     QStringLiteral("(?=/|\\\\|$|[^\\w.\\-])"));
    QString out = text;
    out.replace(pattern, QStringLiteral("~"));
    return out;
}

QString formatRumLocalTimestamp(const QDateTime& localTime) {
    const QDate date = localTime.date();
    const QTime time = localTime.time();
    // Every field is zero-padded to a fixed width, so 9:05:03 and 7 ms give "09:05:03:007". The
    // date and time are used as given, with no zone conversion.
    return QStringLiteral("%1-%2-%3 %4:%5:%6:%7")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(time.hour(), 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'))
        .arg(time.second(), 2, 10, QLatin1Char('0'))
        .arg(time.msec(), 3, 10, QLatin1Char('0'));
}
