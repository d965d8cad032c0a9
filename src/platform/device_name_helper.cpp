/*
 * Derives a device name from the PRETTY_HOSTNAME in /etc/machine-info, unquoted as a shell value,
 * or from the host name when that value is absent or blank. Either source is normalized by
 * trimming white space, collapsing inner runs to one space and cutting to kMaxCodePoints code
 * points. Both sources are injectable, and any exception yields an empty name.
 */
#include "platform/device_name_helper.h"

#include <QFile>
#include <QSysInfo>

namespace {

constexpr QLatin1StringView kMachineInfoPath("/etc/machine-info");

// White space as trimmed: Unicode White_Space plus U+FEFF.
bool isTrimmedSpace(char16_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// White space as collapsed: the regular-expression class \s (no U+0085).
bool isCollapsedSpace(char16_t c) {
    // So U+0085 is trimmed at the ends but kept as it is inside the name.
    return c != 0x85 && isTrimmedSpace(c);
}

QString trimmed(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmedSpace(text.at(begin).unicode())) {
        ++begin;
    }
    while (end > begin && isTrimmedSpace(text.at(end - 1).unicode())) {
        --end;
    }
    return text.mid(begin, end - begin);
}

QString collapseSpaces(const QString& text) {
    QString out;
    out.reserve(text.size());
    bool inRun = false;
    for (QChar c : text) {
        if (isCollapsedSpace(c.unicode())) {
            if (!inRun) {
                // A run of spaces, tabs or line breaks becomes one plain space; e.g. "a\t \nb"
                // gives "a b".
                out += u' ';
            }
            inRun = true;
        } else {
            out += c;
            inRun = false;
        }
    }
    return out;
}

// The first `count` code points; a surrogate pair counts once.
QString leftCodePoints(const QString& text, qsizetype count) {
    qsizetype index = 0;
    for (qsizetype taken = 0; taken < count && index < text.size(); ++taken) {
        // An unpaired surrogate counts as one code point, so the cut never splits a valid pair.
        const bool pair = text.at(index).isHighSurrogate() && index + 1 < text.size() &&
                          text.at(index + 1).isLowSurrogate();
        index += pair ? 2 : 1;
    }
    return text.left(index);
}

// A shell-style value: "double quoted" with backslash escapes, 'single quoted', or bare.
QString unquote(QStringView value) {
    QString out;
    QChar quote;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (quote.isNull()) {
            // A quote opens a quoted part anywhere, so 'a'b"c" gives abc; an unterminated quote
            // runs to the end.
            if (c == u'"' || c == u'\'') {
                quote = c;
            } else if (c == u'\\' && i + 1 < value.size()) {
                // Outside quotes a backslash takes the next character literally, and a trailing
                // backslash is kept.
                out += value.at(++i);
            } else {
                out += c;
            }
        } else if (c == quote) {
            quote = QChar();
        } else if (quote == u'"' && c == u'\\' && i + 1 < value.size() &&
                   QStringView(u"\"\\$`").contains(value.at(i + 1))) {
            // Inside double quotes only ", \, $ and ` are escaped; before any other character the
            // backslash stays, as in a shell.
            out += value.at(++i);
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<QByteArray> readMachineInfo() {
    QFile file(kMachineInfoPath);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // The file holds a few short lines; a bound keeps a broken file from costing much.
    return file.read(64 * 1024);
}

}  // namespace

QString DeviceNameHelper::getSystemDeviceName() {
    return getSystemDeviceName({&readMachineInfo, &QSysInfo::machineHostName});
}

QString DeviceNameHelper::getSystemDeviceName(const Sources& sources) {
    try {
        if (sources.machineInfo) {
            // A PRETTY_HOSTNAME that normalizes to nothing falls through to the host name.
            if (const std::optional<QByteArray> info = sources.machineInfo()) {
                if (const std::optional<QString> pretty = prettyHostName(*info)) {
                    const QString name = normalize(*pretty);
                    if (!name.isEmpty()) {
                        return name;
                    }
                }
            }
        }
        return sources.hostName ? normalize(sources.hostName()) : QString();
    } catch (...) {
        return QString();
    }
}

QString DeviceNameHelper::normalize(const QString& name) {
    const QString collapsed = collapseSpaces(trimmed(name));
    if (collapsed.isEmpty()) {
        return QString();
    }
    return leftCodePoints(collapsed, kMaxCodePoints);
}

std::optional<QString> DeviceNameHelper::prettyHostName(const QByteArray& machineInfo) {
    constexpr QLatin1StringView key("PRETTY_HOSTNAME=");
    std::optional<QString> result;
    // Trimming each line also drops a trailing carriage return, so CRLF files parse too.
    const QStringList lines = QString::fromUtf8(machineInfo).split(u'\n');
    for (const QString& rawLine : lines) {
        const QString line = rawLine.trimmed();
        // Only an exact PRETTY_HOSTNAME= prefix after trimming matches; a line with a space before
        // the = is ignored.
        if (line.startsWith(key)) {
            // The last assignment wins, as in a shell.
            result = unquote(QStringView(line).mid(key.size()));
        }
    }
    return result;
}
