#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

// How the send views lay out what they are given. Plain functions, read by the views through
// the SendViewRules singleton and tested without QML.
namespace send_view_rules {

// A file name as the list shows it: the stem plainly and the extension (with its dot) dimmed.
// Folders, and names whose last dot is their first or last character or that have none, stay
// whole (empty extension).
struct SplitName {
    QString stem;
    QString extension;
    bool operator==(const SplitName&) const = default;
};
SplitName splitFileName(const QString& name, bool isDirectory);

// The first line of `text` that is not blank, trimmed; lines end at every CR and LF.
// Empty when every line is blank.
QString firstNonBlankLine(const QString& text);

// What the collapsed or expanded media grid shows.
struct MediaGridLayout {
    int shown = 0;      // tiles drawn
    int remaining = 0;  // the "+N" of the last collapsed tile; 0 for none
    int rows = 0;
    bool operator==(const MediaGridLayout&) const = default;
};
MediaGridLayout mediaGridLayout(int count, bool expanded, int maxCollapsed, int columns,
                                std::optional<int> overrideTotal = std::nullopt);

// Peer text on one line: every line break (CR, LF, U+2028, U+2029) becomes a space.
QString singleLine(const QString& text);

// The local paths of dropped items, trimmed, without the empty ones (items that are not
// local files have none).
QStringList dropPaths(const QList<QUrl>& urls);

// Width of one nearby-device row box: two side by side when both get at least 200.
double nearbyRowWidth(double available, double gap = 12);

}  // namespace send_view_rules

// The rules above for views.
class SendViewRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // {stem, extension}
    Q_INVOKABLE QVariantMap splitFileName(const QString& name, bool isDirectory) const;
    Q_INVOKABLE QString firstNonBlankLine(const QString& text) const;
    // {shown, remaining, rows}; overrideTotal < 0 means none.
    Q_INVOKABLE QVariantMap mediaGridLayout(int count, bool expanded, int maxCollapsed, int columns,
                                            int overrideTotal = -1) const;
    Q_INVOKABLE double nearbyRowWidth(double available) const;
    Q_INVOKABLE QString singleLine(const QString& text) const;
    // Dropped URLs (QUrl or text) to paths.
    Q_INVOKABLE QStringList dropPaths(const QVariantList& urls) const;
};
