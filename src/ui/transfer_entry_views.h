#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <optional>

// How the file list and the media grid of a transfer's entries lay out what they are given.
// Plain functions, read by the views through the TransferEntryViews singleton and tested
// without QML.
namespace transfer_entry_views {

// A file name as the list shows it: the stem plainly and the extension (with its dot) dimmed.
// Folders, and names whose last dot is their first or last character or that have none, stay
// whole (empty extension).
struct SplitName {
    QString stem;
    QString extension;
    bool operator==(const SplitName&) const = default;
};
SplitName splitFileName(const QString& name, bool isDirectory);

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

// The URL of a local file, whatever its name holds ("#", "?", "%"); empty for an empty path.
QUrl localFileUrl(const QString& path);

}  // namespace transfer_entry_views

// The rules above for views.
class TransferEntryViews : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // The two parts of splitFileName: a row binds each as plain text, without a map per row.
    Q_INVOKABLE QString fileStem(const QString& name, bool isDirectory) const;
    Q_INVOKABLE QString fileExtension(const QString& name, bool isDirectory) const;
    // {shown, remaining, rows}; overrideTotal < 0 means none.
    Q_INVOKABLE QVariantMap mediaGridLayout(int count, bool expanded, int maxCollapsed, int columns,
                                            int overrideTotal = -1) const;
    Q_INVOKABLE QString singleLine(const QString& text) const;
    Q_INVOKABLE QUrl localFileUrl(const QString& path) const;
};
