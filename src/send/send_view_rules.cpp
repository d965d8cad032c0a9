/*
 * Implements the send views' text, drop and width rules as free functions. The SendViewRules
 * singleton's invokable methods forward to them, so QML and tests run the same code; dropPaths
 * first turns each QVariant into a QUrl.
 */
#include "send_view_rules.h"
#include "common/text/shown_name.h"

#include <QRegularExpression>

#include <algorithm>

namespace send_view_rules {

QString firstNonBlankLine(const QString& text) {
    // Static so the pattern is compiled once. CR and LF are split apart, so a CRLF pair leaves an
    // empty piece between them, which the blank check skips.
    static const QRegularExpression lineBreak(QStringLiteral("[\\r\\n]"));
    for (const QString& line : text.split(lineBreak)) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty()) {
            return trimmed;
        }
    }
    return {};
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
    // Example: available 500 with gap 12 gives 244; available 300 gives 144, which is raised to
    // the 200 floor.
    return std::max((available - gap) / 2.0, 200.0);
}

}  // namespace send_view_rules

QString SendViewRules::firstNonBlankLine(const QString& text) const {
    return send_view_rules::firstNonBlankLine(text);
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
        // A value that is not a QUrl is parsed from its text, so a bare path with no file scheme
        // is not a local file and is dropped.
        list.append(value.typeId() == QMetaType::QUrl ? value.toUrl() : QUrl(value.toString()));
    }
    return send_view_rules::dropPaths(list);
}
