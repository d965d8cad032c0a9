/*
 * Builds the preview section of a record card from a PreviewData. transferPreviewLayout picks
 * which media become tiles and caps them at the policy's collapsed media count. It takes the
 * overlay count from the transfer's whole media count, then has listed build the file and folder
 * rows with their "more" counts. The two icon helpers both resolve through
 * TransferFileVisualHelper at size 22, so a tile and a row of the same name get the same icon and
 * colour.
 */
#include "transfer_preview_layout.h"

#include <QColor>
#include <QFile>

#include <algorithm>

#include "media/file_types/file_type_tables.h"
#include "media/file_types/transfer_file_visual_helper.h"
#include "transfer_card_view.h"

// Example with collapsedMediaCount 4 and collapsedFileCount 3, collapsed, total 5, mediaCount 6:
// shownMedia is 4 and hiddenMediaCount 2; visibleCount is min(5, 3) = 3 and hiddenFileCount 2.
// Expanded, or with includeFileHidden false, visibleCount stays total and hiddenFileCount is 0.
TransferExpandComputed TransferExpandPolicy::compute(int64_t total, bool expanded,
                                                     int64_t mediaCount,
                                                     bool includeFileHidden) const {
    TransferExpandComputed computed;
    const int64_t shownMedia =
        (expanded || mediaCount < collapsedMediaCount) ? mediaCount : collapsedMediaCount;
    computed.hiddenMediaCount = std::max<int64_t>(0, mediaCount - shownMedia);
    computed.visibleCount = total;
    if (includeFileHidden && !expanded) {
        computed.visibleCount = std::min<int64_t>(total, collapsedFileCount);
    }
    const int64_t hidden = total - computed.visibleCount;
    computed.hiddenFileCount = includeFileHidden && hidden >= 0 ? hidden : 0;
    return computed;
}

QString transferPreviewIconName(const QString& name, bool directory) {
    const SizedFileIcon icon = TransferFileVisualHelper::resolveIcon(name, 22, directory);
    const QString iconName = fileIconName(icon.icon).toString();
    // Falls back to a generic folder or document icon whenever the resolved name has no SVG in the
    // lucide resource set.
    if (QFile::exists(QStringLiteral(":/icons/lucide/") + iconName + QStringLiteral(".svg"))) {
        return iconName;
    }
    return directory ? QStringLiteral("folder-open") : QStringLiteral("file-text");
}

QString transferPreviewIconColor(const QString& name, bool directory) {
    const SizedFileIcon icon = TransferFileVisualHelper::resolveIcon(name, 22, directory);
    // An empty string means the file type carries no colour of its own.
    return icon.color ? icon.color->name(QColor::HexArgb) : QString();
}

namespace {

QList<TransferPreviewRow> listed(const QList<PreviewEntry>& entries, int64_t totalCount,
                                 const TransferExpandPolicy& policy, int64_t& remaining) {
    QList<TransferPreviewRow> rows;
    remaining = 0;
    if (entries.isEmpty()) {
        return rows;
    }
    const int64_t count = entries.size();
    // With includeFileHidden false the policy leaves visibleCount at count, so every entry passed
    // in becomes a row. The clamp only guards the range.
    const TransferExpandComputed computed = policy.compute(count, false, 0, false);
    const int64_t shown = std::clamp<int64_t>(computed.visibleCount, 0, count);
    // The rest of the transfer beyond the rows, bounded to [0, totalCount]. For example, 3 entries
    // with totalCount 10 gives remaining 7, and a totalCount below the shown rows gives 0.
    remaining = std::clamp<int64_t>(totalCount - shown, 0, std::max<int64_t>(0, totalCount));
    for (int64_t i = 0; i < shown; ++i) {
        const PreviewEntry& entry = entries.at(i);
        const bool directory = entry.kind == PreviewEntryKind::directory;
        // The key joins fileId, name, size and "true"/"false" for a directory with ':'.
        rows.push_back(TransferPreviewRow{
            QString::number(entry.fileId) + QLatin1Char(':') + entry.name + QLatin1Char(':') +
                QString::number(entry.size) + QLatin1Char(':') +
                (directory ? QStringLiteral("true") : QStringLiteral("false")),
            entry.name, listSizeText(entry.size), transferPreviewIconName(entry.name, directory),
            transferPreviewIconColor(entry.name, directory), directory,
            int(TransferFileVisualHelper::resolveKind(entry.name, directory))});
    }
    return rows;
}

}  // namespace

TransferPreviewLayout transferPreviewLayout(const PreviewData& data,
                                            const TransferExpandPolicy& policy) {
    TransferPreviewLayout layout;
    // A video whose still frame could not be made still shows, as its icon, name and size; so
    // does every medium when none has a thumbnail (an offer that ended unaccepted keeps none),
    // rather than a card that names nothing of what it held.
    const QList<PreviewEntry> all = data.mediaEntries();
    const bool anyThumbnail = std::any_of(all.begin(), all.end(), [](const PreviewEntry& entry) {
        return !entry.previewPath.isEmpty();
    });
    QList<PreviewEntry> media;
    for (const PreviewEntry& entry : all) {
        // With no thumbnail anywhere, every medium is kept so the card still names them. Otherwise
        // only media with a thumbnail, and videos whose frame failed, are kept.
        if (!anyThumbnail || !entry.previewPath.isEmpty() ||
            entry.kind == PreviewEntryKind::video) {
            media.push_back(entry);
        }
    }
    const int64_t tileCount = std::min<int64_t>(media.size(), policy.collapsedMediaCount);
    for (int64_t i = 0; i < tileCount; ++i) {
        const PreviewEntry& entry = media.at(i);
        layout.tiles.push_back(TransferPreviewTile{
            QString::number(i), entry.previewPath, transferPreviewIconName(entry.name, false),
            transferPreviewIconColor(entry.name, false), entry.kind == PreviewEntryKind::video,
            entry.isLivePhoto, entry.name, listSizeText(entry.size)});
    }
    // The fourth tile counts what the grid does not show of the whole transfer.
    if (tileCount == policy.collapsedMediaCount) {
        // Counts against data.mediaCount, the whole transfer, not the filtered list. For example,
        // 9 media with 4 tiles shows 5.
        layout.overlayCount = std::max<int64_t>(0, data.mediaCount - policy.collapsedMediaCount);
    }
    layout.files = listed(data.fileEntries(), data.fileCount, policy, layout.moreFiles);
    layout.folders =
        listed(data.directoryEntries(), data.directoryCount, policy, layout.moreFolders);
    return layout;
}
