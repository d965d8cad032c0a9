#pragma once

#include <QList>

#include "common/storage/settings_store.h"
#include "media/gallery_export/receive_gallery_export_item.h"

// The export records kept in the preferences store. This system only reads them.
class ReceiveGalleryExportRepository {
public:
    static inline const Setting<QString> kItems{QStringLiteral("receive_gallery_export_items_v2"),
                                                {}};
    static inline const Setting<QString> kLegacy{
        QStringLiteral("receive_auto_gallery_saved_transfer_ids_v1"), {}};

    explicit ReceiveGalleryExportRepository(SettingsStore* settings);

    // Reads the stored items on the first call; drops the legacy key and legacy items.
    void load();
    // Forgets what was read, so the next load reads again.
    void invalidate() { loaded_ = false; }
    QList<ReceiveGalleryExportItem> all() const { return items_; }

private:
    SettingsStore* settings_;
    bool loaded_ = false;
    QList<ReceiveGalleryExportItem> items_;
};
