/*
 * Decides whether a received record is saved to the photo library. In the shown code every path
 * returns no result, so nothing is saved and only the log line differs.
 */
#include "media/gallery_export/receive_auto_gallery_save_service.h"

#include "common/logger/app_logger.h"
#include "core2app/entity/record.pb.h"
#include "media/preview/receive_record_helper.h"

ReceiveAutoGallerySaveService::ReceiveAutoGallerySaveService(
    GalleryExportCoordinator* coordinator, ReceiveGalleryExportRepository* repository)
    : coordinator_(coordinator), repository_(repository) {}

QCoro::Task<std::optional<GallerySaveResult>> ReceiveAutoGallerySaveService::saveRecord(
    core2app_entity::ReceiveRecord record) {
    // A record with transfer id zero returns at once, without any log line.
    if (record.transferid() == 0) {
        co_return std::nullopt;
    }
    const QString id = QString::number(record.transferid());
    const PreviewData preview = ReceiveRecordHelper::getPreviewData(record);
    // A record with parsed media entries logs a skip. One with none is logged as an invalid
    // manifest, with the declared count shown as 'unknown' when mediacount is 0.
    if (!preview.mediaEntries().isEmpty()) {
        logger().info(
            u"[ReceiveAutoGallerySave] skip gallery save on macOS, local file only, "
            u"transferId=" +
            id);
        co_return std::nullopt;
    }
    const QString declared =
        record.mediacount() != 0 ? QString::number(record.mediacount()) : QStringLiteral("unknown");
    logger().warn(u"[ReceiveAutoGallerySave] media manifest invalid, transferId=" + id +
                  u", declaredMediaCount=" + declared + u", parsedMediaCount=0");
    co_return std::nullopt;
}
