#pragma once

#include <QCoro/QCoroTask>

#include <optional>

#include "bridge/proto_fwd.h"
#include "media/gallery_export/gallery_export_coordinator.h"
#include "media/gallery_export/receive_gallery_export_repository.h"

// Saves a received record's media into the photo library. On the desktop the files
// stay where they were received: nothing is saved.
class ReceiveAutoGallerySaveService {
public:
    ReceiveAutoGallerySaveService(GalleryExportCoordinator* coordinator,
                                  ReceiveGalleryExportRepository* repository);

    QCoro::Task<std::optional<GallerySaveResult>> saveRecord(core2app_entity::ReceiveRecord record);

private:
    GalleryExportCoordinator* coordinator_;
    ReceiveGalleryExportRepository* repository_;
};
