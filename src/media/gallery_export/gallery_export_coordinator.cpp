/*
 * Calls the beforeSave hook only when items were given and a hook is set, then returns an empty
 * result without saving anything.
 */
#include "media/gallery_export/gallery_export_coordinator.h"

GalleryExportCoordinator::GalleryExportCoordinator(std::function<void()> beforeSave)
    : beforeSave_(std::move(beforeSave)) {}

QCoro::Task<GallerySaveResult> GalleryExportCoordinator::save(
    QList<ReceiveGalleryExportItem> items) {
    if (!items.isEmpty() && beforeSave_) {
        beforeSave_();
    }
    co_return GallerySaveResult{};
}
