#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

#include "ui/transfer_entry_views.h"

// How the send views lay out what they are given. Plain functions, read by the views through
// the SendViewRules singleton and tested without QML.
namespace send_view_rules {

// The file list's and media grid's rules, shared with the record cards.
using transfer_entry_views::MediaGridLayout;
using transfer_entry_views::mediaGridLayout;
using transfer_entry_views::singleLine;
using transfer_entry_views::splitFileName;
using transfer_entry_views::SplitName;

// The first line of `text` that is not blank, trimmed; lines end at every CR and LF.
// Empty when every line is blank.
QString firstNonBlankLine(const QString& text);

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

    Q_INVOKABLE QString firstNonBlankLine(const QString& text) const;
    Q_INVOKABLE double nearbyRowWidth(double available) const;
    Q_INVOKABLE QString singleLine(const QString& text) const;
    // Dropped URLs (QUrl or text) to paths.
    Q_INVOKABLE QStringList dropPaths(const QVariantList& urls) const;
};
