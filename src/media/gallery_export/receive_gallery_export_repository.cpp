/*
 * Reads the stored export items from the settings store once. They are kept there as one JSON
 * object whose values are item objects.
 */
#include "media/gallery_export/receive_gallery_export_repository.h"

#include <QJsonDocument>
#include <QJsonObject>

ReceiveGalleryExportRepository::ReceiveGalleryExportRepository(SettingsStore* settings)
    : settings_(settings) {}

void ReceiveGalleryExportRepository::load() {
    if (loaded_) {
        return;
    }
    // Set before parsing, so unreadable or empty storage also counts as loaded until invalidate is
    // called.
    loaded_ = true;
    items_.clear();
    const QString stored = settings_->value(kItems);
    const QJsonDocument document = QJsonDocument::fromJson(stored.toUtf8());
    if (document.isObject()) {
        const QJsonObject object = document.object();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!it->isObject()) {
                continue;
            }
            auto item = ReceiveGalleryExportItem::fromJson(it->toObject());
            if (item && item->fileId != u"legacy") {
                items_.append(*item);
            }
        }
    }
    settings_->remove(kLegacy);
}
