#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>
#include <QVariantList>
#include <QVariantMap>

#include "common/utils/helper/preview_data.h"

class Translator;

// What the record cards show, for QML: every choice of the cards is made here and the views
// only bind. Texts come from the current table; bindings pass Texts.revision along so they
// follow a change of language.
class TransferCardViews : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit TransferCardViews(QObject* parent = nullptr);

    // The card of a record: {valid, kind, previewContext, decisionButtons, progress, showSpeed,
    // tailGap, tail, mutedTitle, leading: {icon, color}, title, subtitle,
    // primary/secondary: {icon, color, command, label} or null}. `side` is "receive" or "send";
    // the colours are TransferStatusColor numbers (see statusColor()).
    // A record of another status gives {valid: false} and logs it with `transferId` (the id's
    // decimal text).
    Q_INVOKABLE QVariantMap card(const QString& side, const QString& transferId, int status,
                                 int pausedReason, const QString& pausedBy, int failedReason,
                                 int revision = 0) const;
    // A status colour number of card() in the theme's colours (Theme.colors).
    Q_INVOKABLE QColor statusColor(int color, const QVariant& themeColors) const;

    Q_INVOKABLE QString remainingText(const QString& side, bool hasProgress, qint64 remainingMs,
                                      int revision = 0) const;
    Q_INVOKABLE double fraction(qint64 transferredBytes, qint64 totalBytes) const;
    Q_INVOKABLE QString percentText(double fraction) const;
    Q_INVOKABLE QString detailLine(qint64 transferredBytes, qint64 totalBytes, qint64 speed,
                                   bool showSpeed, const QString& remainingText) const;

    // The preview section: {empty, tiles: [{path, previewPath, video, livePhoto}], overlayCount,
    // files/folders: [{key, name, sizeText, icon, directory}], moreFiles, moreFolders,
    // mediaGap, folderGap}. `entries` as the record lists' previewEntries role holds them.
    Q_INVOKABLE QVariantMap preview(const QVariantList& entries, qint64 mediaCount,
                                    qint64 fileCount, qint64 directoryCount) const;
    // Waiting, running or paused: the preview's taps only tell to come back later.
    Q_INVOKABLE bool isActiveContext(int previewContext) const;
    // A tap on the preview: true when the detail page should open; for an active card it
    // shows the "browse after the transfer" toast instead.
    Q_INVOKABLE bool openSummary(int previewContext) const;
    // The TransferContentCategory numbers the preview's taps open.
    Q_INVOKABLE int mediaCategory() const;
    Q_INVOKABLE int fileCategory() const;
    Q_INVOKABLE int directoryCategory() const;

    Q_INVOKABLE QString platformIcon(int platform) const;

    static PreviewData previewDataFromEntries(const QVariantList& entries, qint64 mediaCount,
                                              qint64 fileCount, qint64 directoryCount);

private:
    Translator* texts_;
};
