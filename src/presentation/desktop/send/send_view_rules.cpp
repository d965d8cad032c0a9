/*
 * Pure layout and text helpers for the send views. The SendViewRules methods wrap each one for
 * QML, converting QVariant arguments and results to and from the plain C++ types.
 */
#include "send_view_rules.h"

#include <QRegularExpression>

#include <algorithm>

namespace send_view_rules {

SplitName splitFileName(const QString& name, bool isDirectory) {
    if (isDirectory) {
        return {name, {}};
    }
    const qsizetype dot = name.lastIndexOf(u'.');
    // dot <= 0 covers names with no dot (-1) and a leading dot (".profile"); a trailing dot ("a.")
    // stays whole too. For "photo.tar.gz" the result is "photo.tar" and ".gz".
    if (dot <= 0 || dot >= name.size() - 1) {
        return {name, {}};
    }
    return {name.left(dot), name.mid(dot)};
}

QString firstNonBlankLine(const QString& text) {
    // A CRLF pair splits into an empty piece between CR and LF, which the blank check below skips.
    static const QRegularExpression lineBreak(QStringLiteral("[\\r\\n]"));
    for (const QString& line : text.split(lineBreak)) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty()) {
            return trimmed;
        }
    }
    return {};
}

MediaGridLayout mediaGridLayout(int count, bool expanded, int maxCollapsed, int columns,
                                std::optional<int> overrideTotal) {
    MediaGridLayout layout;
    if (count <= 0) {
        return layout;
    }
    // A negative maxCollapsed behaves as 0.
    maxCollapsed = std::max(0, maxCollapsed);
    layout.shown = expanded ? count : std::min(maxCollapsed, count);
    const int total = overrideTotal.value_or(count);
    // remaining counts against the total, which may exceed count. With count 10, maxCollapsed 6
    // and collapsed, shown is 6 and remaining 4; with count 6 and overrideTotal 20, remaining is
    // 14.
    layout.remaining = expanded || maxCollapsed >= total ? 0 : total - maxCollapsed;
    // Columns below 1 count as 1, which keeps the division defined. rows rounds up: 7 tiles in 3
    // columns give 3 rows.
    const int perRow = std::max(1, columns);
    layout.rows = (layout.shown + perRow - 1) / perRow;
    return layout;
}

QString singleLine(const QString& text) {
    QString line = text;
    for (QChar& c : line) {
        if (c == u'\r' || c == u'\n' || c == QChar(0x2028) || c == QChar(0x2029)) {
            c = u' ';
        }
    }
    return line;
}

QStringList dropPaths(const QList<QUrl>& urls) {
    QStringList paths;
    for (const QUrl& url : urls) {
        const QString path = url.isLocalFile() ? url.toLocalFile().trimmed() : QString();
        if (!path.isEmpty()) {
            paths.append(path);
        }
    }
    return paths;
}

double nearbyRowWidth(double available, double gap) {
    // With available 500 and gap 12 each box is 244 wide; with available 300 the half would be
    // 144, so 200 is returned.
    return std::max((available - gap) / 2.0, 200.0);
}

}  // namespace send_view_rules

QVariantMap SendViewRules::splitFileName(const QString& name, bool isDirectory) const {
    const auto split = send_view_rules::splitFileName(name, isDirectory);
    return {{QStringLiteral("stem"), split.stem}, {QStringLiteral("extension"), split.extension}};
}

QString SendViewRules::firstNonBlankLine(const QString& text) const {
    return send_view_rules::firstNonBlankLine(text);
}

QVariantMap SendViewRules::mediaGridLayout(int count, bool expanded, int maxCollapsed, int columns,
                                           int overrideTotal) const {
    const auto layout = send_view_rules::mediaGridLayout(
        count, expanded, maxCollapsed, columns,
        overrideTotal < 0 ? std::nullopt : std::optional<int>(overrideTotal));
    return {{QStringLiteral("shown"), layout.shown},
            {QStringLiteral("remaining"), layout.remaining},
            {QStringLiteral("rows"), layout.rows}};
}

double SendViewRules::nearbyRowWidth(double available) const {
    return send_view_rules::nearbyRowWidth(available);
}

QString SendViewRules::singleLine(const QString& text) const {
    return send_view_rules::singleLine(text);
}

QStringList SendViewRules::dropPaths(const QVariantList& urls) const {
    QList<QUrl> list;
    for (const QVariant& value : urls) {
        // Text is parsed as a URL, so only strings with the file scheme yield a local path.
        list.append(value.typeId() == QMetaType::QUrl ? value.toUrl() : QUrl(value.toString()));
    }
    return send_view_rules::dropPaths(list);
}
