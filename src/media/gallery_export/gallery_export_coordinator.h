#pragma once

#include <QList>

#include <QCoro/QCoroTask>

#include <functional>

#include "media/gallery_export/gallery_save_result.h"
#include "media/gallery_export/receive_gallery_export_item.h"

// Saves items into the photo library. This build saves nothing: the result is empty.
class GalleryExportCoordinator {
public:
    explicit GalleryExportCoordinator(std::function<void()> beforeSave = {});
    QCoro::Task<GallerySaveResult> save(QList<ReceiveGalleryExportItem> items);

private:
    std::function<void()> beforeSave_;
};
