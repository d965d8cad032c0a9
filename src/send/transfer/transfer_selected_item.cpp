/*
 * Builds selection items over immutable shared data, so copies share one block and sameAs compares
 * blocks; copyWith makes a new block and with it a new identity. Also derives display names from
 * paths and orders lists with folders first.
 */
#include "send/transfer/transfer_selected_item.h"

#include <algorithm>

// Each construction makes its own block, so two items built from equal values are still not
// sameAs.
TransferSelectedItem::TransferSelectedItem(QString path, QString displayName,
                                           TransferSelectedItemKind kind, QString sizeText,
                                           QString previewPath, bool loading)
    : d_(std::make_shared<const Data>(Data{std::move(path), std::move(displayName), kind,
                                           std::move(sizeText), std::move(previewPath), loading})) {
}

TransferSelectedItem TransferSelectedItem::copyWith(bool loading,
                                                    std::optional<QString> previewPath) const {
    // Without a given preview the old one stays, so copyWith(true, std::nullopt) marks an item
    // loading and keeps any preview it already shows.
    return TransferSelectedItem(d_->path, d_->displayName, d_->kind, d_->sizeText,
                                previewPath ? std::move(*previewPath) : d_->previewPath, loading);
}

TransferSelectedResource TransferSelectedItem::toResource() const {
    return TransferSelectedResource{d_->path, d_->kind == TransferSelectedItemKind::directory};
}

QString TransferSelectedItem::displayNameOf(const QString& path) {
    QString normalized = path;
    // Backslashes count as separators: "C:\a\b.txt" gives "b.txt", "/x/y/" gives "y", and "///"
    // has no segment, so it is returned as it is.
    normalized.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const auto parts = QStringView(normalized).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return parts.isEmpty() ? path : parts.last().toString();
}

QList<TransferSelectedItem> foldersFirst(QList<TransferSelectedItem> items) {
    // stable_partition keeps the order within the folders and within the other items.
    std::stable_partition(items.begin(), items.end(), [](const TransferSelectedItem& item) {
        return item.kind() == TransferSelectedItemKind::directory;
    });
    return items;
}
