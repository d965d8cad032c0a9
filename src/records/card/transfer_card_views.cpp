/*
 * Exposes the card rules to QML as a singleton. card() turns the raw status and reason numbers
 * from a binding into record facts, runs transferCardView, logs records it cannot show, and
 * returns a TransferCardLook whose catalogue keys are looked up through the owned Translator.
 * preview() converts the record list's entries into PreviewData, lays them out with
 * transferPreviewLayout, and reshapes the tiles and rows into the maps the shared media grid and
 * file list read. The progress methods forward to the free functions, and openSummary uses a toast
 * to stop preview taps on active cards.
 */
#include "transfer_card_views.h"

#include "common/logger/app_logger.h"
#include "core2app/ffi.pb.h"
#include "i18n/translator.h"
#include "platform/platform_helper.h"
#include "transfer_card_view.h"
#include "transfer_preview_layout.h"
#include "ui/theme/app_theme_tokens.h"
#include "ui/toast/app_desktop_toast.h"
#include "ui/toast/toast_controller.h"

using namespace core2app_entity;

namespace {

// Only the exact text "send" selects the send side; any other text, misspelt ones included, counts
// as receive.
TransferCardSide sideOf(const QString& side) {
    return side == QLatin1String("send") ? TransferCardSide::send : TransferCardSide::receive;
}

// Each row's key is exposed as path. Its accessible name is the translated open-file label with
// the row's name filled in.
QVariantList rowList(const QList<TransferPreviewRow>& rows, const Translator& texts) {
    QVariantList list;
    for (const TransferPreviewRow& row : rows) {
        // The shape of the shared file list's items.
        list.push_back(QVariantMap{{QStringLiteral("path"), row.key},
                                   {QStringLiteral("name"), row.name},
                                   {QStringLiteral("sizeText"), row.sizeText},
                                   {QStringLiteral("iconName"), row.icon},
                                   {QStringLiteral("iconColor"), row.iconColor},
                                   {QStringLiteral("kind"), row.kind},
                                   {QStringLiteral("accessibleName"),
                                    texts.t(QStringLiteral("transferPreview.openFileLabel"),
                                            {{QStringLiteral("name"), row.name}})}});
    }
    return list;
}

// The "stateText" of a row of a record list (an object with that property) or of a map.
QString printedState(const QVariant& record) {
    // A record object is used when the variant holds one. Otherwise the variant is read as a map,
    // and anything else gives an empty state.
    if (QObject* row = record.value<QObject*>()) {
        return row->property("stateText").toString();
    }
    return record.toMap().value(QStringLiteral("stateText")).toString();
}

}  // namespace

// The translator is a child of this object, so it is deleted with it; toasts_ is only a reference.
TransferCardViews::TransferCardViews(ToastController& toasts, QObject* parent)
    : QObject(parent), toasts_(toasts), texts_(new Translator(this)) {}

// Built over the engine's own toast controller, so its toasts appear in the layer QML shows. The
// views get no parent here.
TransferCardViews* TransferCardViews::create(QQmlEngine* qmlEngine, QJSEngine* jsEngine) {
    return new TransferCardViews(*ToastController::create(qmlEngine, jsEngine));
}

TransferCardLook TransferCardViews::card(const QString& side, const QVariant& record, int status,
                                         int pausedReason, const QString& pausedBy,
                                         int failedReason, const QString&) const {
    TransferCardRecordFacts facts;
    // The raw status is cast without a check; transferCardView rejects any value outside its six
    // statuses.
    facts.status = static_cast<TransferStatus>(status);
    // The pause facts are always filled in, even for statuses other than paused, and only the
    // paused branch reads them. A reason number outside the enum becomes UNKNOWN, so the cast
    // never produces a value the enum lacks.
    facts.paused = TransferCardPause{TransferPausedReason_IsValid(pausedReason)
                                         ? static_cast<TransferPausedReason>(pausedReason)
                                         : TRANSFER_PAUSED_REASON_UNKNOWN,
                                     pausedBy};
    // In the same way, an invalid failure number becomes UNKNOWN, which gives each side's default
    // failure text.
    facts.failedReason = TransferFailedReason_IsValid(failedReason)
                             ? static_cast<TransferFailedReason>(failedReason)
                             : TRANSFER_FAILED_REASON_UNKNOWN;
    const TransferCardView view = transferCardView(sideOf(side), facts);
    if (view.kind == TransferCardKind::none) {
        // Read only here: printing a record is too dear for every binding.
        const QString facts = QStringLiteral(", ") + printedState(record);
        // A status of UNKNOWN, the proto's default, and any other unhandled value log different
        // messages, each followed by the record's state text.
        if (status == TRANSFER_STATUS_UNKNOWN) {
            logger().error(QStringLiteral("传输实体处于未知状态") + facts);
        } else {
            logger().error(QStringLiteral("传输实体状态不存在") + facts);
        }
    }
    // An unset key gives an empty text rather than a catalogue lookup, so cards with no subtitle
    // or label bind to empty strings.
    const auto text = [this](const QString& key) {
        return key.isEmpty() ? QString() : texts_->t(key);
    };
    TransferCardLook look;
    look.valid = view.kind != TransferCardKind::none;
    look.kind = int(view.kind);
    // Enums go to QML as ints. -1 marks an absent preview context or a button with no command,
    // which matches the look's defaults.
    look.previewContext = view.previewContext ? int(*view.previewContext) : -1;
    look.decisionButtons = view.decisionButtons;
    look.progress = view.progress;
    look.showSpeed = view.showSpeed;
    look.tailGap = view.tailGap;
    look.tail = view.tail;
    look.mutedTitle = view.mutedTitle;
    look.leadingIcon = view.leading.icon;
    look.leadingColor = int(view.leading.color);
    look.title = text(view.titleKey);
    look.subtitle = text(view.subtitleKey);
    // The button fields are filled only when the view has that action; otherwise the matching has
    // flag stays false and the other fields keep their defaults.
    if (const auto& action = view.primaryAction) {
        look.hasPrimary = true;
        look.primaryIcon = action->icon;
        look.primaryColor = int(action->color);
        look.primaryCommand = action->command ? int(*action->command) : -1;
        look.primaryLabel = text(action->labelKey);
    }
    if (const auto& action = view.secondaryAction) {
        look.hasSecondary = true;
        look.secondaryIcon = action->icon;
        look.secondaryColor = int(action->color);
        look.secondaryCommand = action->command ? int(*action->command) : -1;
        look.secondaryLabel = text(action->labelKey);
    }
    return look;
}

QColor TransferCardViews::statusColor(int color, const QVariant& themeColors) const {
    // Theme.colors arrives as a variant and is converted to AppSemanticColors before the role
    // lookup.
    const AppSemanticColors colors = themeColors.value<AppSemanticColors>();
    return TransferStatusColors::of(static_cast<TransferStatusColor>(color), colors);
}

QString TransferCardViews::remainingText(const QString& side, bool hasProgress, qint64 remainingMs,
                                         const QString&) const {
    const auto text = remainingTimeText(sideOf(side), hasProgress, remainingMs);
    if (!text) {
        return {};
    }
    // The key names its own placeholder, so the count is passed under that name: 90 s becomes the
    // minutes key with minutes = 1.
    return texts_->t(text->key, {{text->parameter, QVariant::fromValue<qlonglong>(text->value)}});
}

double TransferCardViews::fraction(qint64 transferredBytes, qint64 totalBytes) const {
    return progressFraction(transferredBytes, totalBytes);
}

QString TransferCardViews::percentText(double fraction) const {
    return progressPercentText(fraction);
}

QString TransferCardViews::detailLine(qint64 transferredBytes, qint64 totalBytes, qint64 speed,
                                      bool showSpeed, const QString& remainingText) const {
    // The speed always reaches the formatter as a known value, so a zero or negative speed is
    // hidden only by the formatter's positive check.
    return progressDetailLine(transferredBytes, totalBytes, speed, showSpeed, remainingText);
}

PreviewData TransferCardViews::previewDataFromEntries(const QVariantList& entries,
                                                      qint64 mediaCount, qint64 fileCount,
                                                      qint64 directoryCount) {
    // Rebuilds typed entries from the role's maps. A missing field reads as 0, empty or false, and
    // an unknown kind name falls back to a plain file.
    PreviewData data;
    for (const QVariant& value : entries) {
        const QVariantMap map = value.toMap();
        PreviewEntry entry;
        entry.fileId = map.value(QStringLiteral("fileId")).toLongLong();
        entry.name = map.value(QStringLiteral("name")).toString();
        entry.kind = previewEntryKindFromName(map.value(QStringLiteral("kind")).toString())
                         .value_or(PreviewEntryKind::file);
        entry.size = map.value(QStringLiteral("size")).toLongLong();
        entry.localPath = map.value(QStringLiteral("localPath")).toString();
        entry.previewPath = map.value(QStringLiteral("previewPath")).toString();
        entry.isLocalFileAvailable = map.value(QStringLiteral("isLocalFileAvailable")).toBool();
        entry.isLivePhoto = map.value(QStringLiteral("isLivePhoto")).toBool();
        data.entries.push_back(entry);
    }
    // totalCount counts the entries actually received, while the three category counts are taken
    // from the caller as given, independent of the list.
    data.totalCount = data.entries.size();
    data.mediaCount = mediaCount;
    data.fileCount = fileCount;
    data.directoryCount = directoryCount;
    return data;
}

QVariantMap TransferCardViews::preview(const QVariantList& entries, qint64 mediaCount,
                                       qint64 fileCount, qint64 directoryCount,
                                       const QString&) const {
    const TransferPreviewLayout layout = transferPreviewLayout(
        previewDataFromEntries(entries, mediaCount, fileCount, directoryCount));
    QVariantList tiles;
    for (const TransferPreviewTile& tile : layout.tiles) {
        // Tiles are numbered from 1, in layout order, for their accessible label.
        const QVariantMap index{{QStringLiteral("index"), tiles.size() + 1}};
        // The shape of the shared media grid's items.
        tiles.push_back(
            QVariantMap{{QStringLiteral("path"), tile.path},
                        {QStringLiteral("previewPath"), tile.previewPath},
                        {QStringLiteral("iconName"), tile.icon},
                        {QStringLiteral("iconColor"), tile.iconColor},
                        {QStringLiteral("isVideo"), tile.video},
                        {QStringLiteral("isLivePhoto"), tile.livePhoto},
                        {QStringLiteral("name"), tile.name},
                        {QStringLiteral("sizeText"), tile.sizeText},
                        {QStringLiteral("loading"), false},
                        {QStringLiteral("accessibleName"),
                         texts_->t(QStringLiteral("transferPreview.openMediaLabel"), index)}});
    }
    return {
        {QStringLiteral("empty"), layout.isEmpty()},
        {QStringLiteral("tiles"), tiles},
        {QStringLiteral("overlayCount"), qlonglong(layout.overlayCount)},
        {QStringLiteral("files"), rowList(layout.files, *texts_)},
        {QStringLiteral("moreFiles"), qlonglong(layout.moreFiles)},
        {QStringLiteral("folders"), rowList(layout.folders, *texts_)},
        {QStringLiteral("moreFolders"), qlonglong(layout.moreFolders)},
        {QStringLiteral("mediaGap"), layout.mediaGap()},
        {QStringLiteral("folderGap"), layout.folderGap()},
    };
}

bool TransferCardViews::isActiveContext(int previewContext) const {
    // Rejects numbers outside the enum's range of 0 to 11 before casting, so the -1 that card()
    // gives for no context counts as inactive.
    if (previewContext < 0 || previewContext > int(TransferPreviewCardContext::sendCanceled)) {
        return false;
    }
    return isActiveCardContext(static_cast<TransferPreviewCardContext>(previewContext));
}

bool TransferCardViews::openSummary(int previewContext) const {
    // An active card shows the info toast and keeps the page closed. Completed, failed and
    // cancelled cards, and invalid contexts, open it.
    if (isActiveContext(previewContext)) {
        AppDesktopToast::show(toasts_,
                              texts_->t(QStringLiteral("transferPreview.browseAfterTransfer")),
                              AppToastKind::info);
        return false;
    }
    return true;
}

// Fixed enum numbers from the FFI protocol, handed to QML so the preview's taps can name a
// category without their own copy of these numbers.
int TransferCardViews::mediaCategory() const {
    return core2app::TRANSFER_CONTENT_CATEGORY_MEDIA;
}
int TransferCardViews::fileCategory() const {
    return core2app::TRANSFER_CONTENT_CATEGORY_FILE;
}
int TransferCardViews::directoryCategory() const {
    return core2app::TRANSFER_CONTENT_CATEGORY_DIRECTORY;
}

QString TransferCardViews::platformIcon(int platform) const {
    // A temporary helper is made for each call to look up the platform's icon name.
    return PlatformHelper().iconFor(platform);
}
