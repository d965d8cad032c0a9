#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>
#include <QVariantList>
#include <QVariantMap>

#include "media/preview/preview_data.h"

class QJSEngine;
class QQmlEngine;
class ToastController;
class Translator;

// What one card shows, as TransferCardViews.card gives it to QML: the card's choices with their
// texts looked up. Colours are TransferStatusColor numbers (see TransferCardViews.statusColor);
// the buttons show only when `hasPrimary` / `hasSecondary`.
class TransferCardLook {
    Q_GADGET
    QML_VALUE_TYPE(transferCardLook)
    Q_PROPERTY(bool valid MEMBER valid)
    Q_PROPERTY(int kind MEMBER kind)
    Q_PROPERTY(int previewContext MEMBER previewContext)
    Q_PROPERTY(bool decisionButtons MEMBER decisionButtons)
    Q_PROPERTY(bool progress MEMBER progress)
    Q_PROPERTY(bool showSpeed MEMBER showSpeed)
    Q_PROPERTY(double tailGap MEMBER tailGap)
    Q_PROPERTY(bool tail MEMBER tail)
    Q_PROPERTY(bool mutedTitle MEMBER mutedTitle)
    Q_PROPERTY(QString leadingIcon MEMBER leadingIcon)
    Q_PROPERTY(int leadingColor MEMBER leadingColor)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString subtitle MEMBER subtitle)
    Q_PROPERTY(bool hasPrimary MEMBER hasPrimary)
    Q_PROPERTY(QString primaryIcon MEMBER primaryIcon)
    Q_PROPERTY(int primaryColor MEMBER primaryColor)
    Q_PROPERTY(int primaryCommand MEMBER primaryCommand)
    Q_PROPERTY(QString primaryLabel MEMBER primaryLabel)
    Q_PROPERTY(bool hasSecondary MEMBER hasSecondary)
    Q_PROPERTY(QString secondaryIcon MEMBER secondaryIcon)
    Q_PROPERTY(int secondaryColor MEMBER secondaryColor)
    Q_PROPERTY(int secondaryCommand MEMBER secondaryCommand)
    Q_PROPERTY(QString secondaryLabel MEMBER secondaryLabel)
public:
    bool valid = false;
    int kind = 0;
    int previewContext = -1;
    bool decisionButtons = false;
    bool progress = false;
    bool showSpeed = false;
    double tailGap = 8;
    bool tail = false;
    bool mutedTitle = false;
    QString leadingIcon;
    int leadingColor = 0;
    QString title;
    QString subtitle;
    bool hasPrimary = false;
    QString primaryIcon;
    int primaryColor = 0;
    int primaryCommand = -1;
    QString primaryLabel;
    bool hasSecondary = false;
    QString secondaryIcon;
    int secondaryColor = 0;
    int secondaryCommand = -1;
    QString secondaryLabel;

    bool operator==(const TransferCardLook&) const = default;
};

// What the record cards show, for QML: every choice of the cards is made here and the views
// only bind. Texts come from the current table; bindings pass Qt.uiLanguage as `language`
// so they are evaluated again in a new language. Its toasts go to the controller it is handed.
class TransferCardViews : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    // `toasts` must outlive the views.
    explicit TransferCardViews(ToastController& toasts, QObject* parent = nullptr);

    // QML's one, with the toast controller QML has (the one the toast layer shows).
    static TransferCardViews* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    // The card of a record. `side` is "receive" or "send". A record of another status gives
    // a look that is not valid and logs it with the printed form of `record` (its "stateText":
    // a row of a record list, or a map).
    Q_INVOKABLE TransferCardLook card(const QString& side, const QVariant& record, int status,
                                      int pausedReason, const QString& pausedBy, int failedReason,
                                      const QString& language = {}) const;
    // A status colour number of card() in the theme's colours (Theme.colors).
    Q_INVOKABLE QColor statusColor(int color, const QVariant& themeColors) const;

    Q_INVOKABLE QString remainingText(const QString& side, bool hasProgress, qint64 remainingMs,
                                      const QString& language = {}) const;
    Q_INVOKABLE double fraction(qint64 transferredBytes, qint64 totalBytes) const;
    Q_INVOKABLE QString percentText(double fraction) const;
    Q_INVOKABLE QString detailLine(qint64 transferredBytes, qint64 totalBytes, qint64 speed,
                                   bool showSpeed, const QString& remainingText) const;

    // The preview section: {empty, tiles: [{path, previewPath, iconName, iconColor, isVideo,
    // isLivePhoto, loading, accessibleName}], overlayCount, files/folders: [{path (the row's
    // key), name, sizeText, iconName, iconColor, kind, accessibleName}], moreFiles,
    // moreFolders, mediaGap, folderGap}: the items of the shared media grid and file list.
    // `entries` as the record lists' previewEntries role holds them.
    Q_INVOKABLE QVariantMap preview(const QVariantList& entries, qint64 mediaCount,
                                    qint64 fileCount, qint64 directoryCount,
                                    const QString& language = {}) const;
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
    ToastController& toasts_;
    Translator* texts_;
};
