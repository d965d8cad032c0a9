/*
 * photoManager returns a new NoPhotoLibrary on each call, and every write it offers reports
 * failure: none for images and videos, false for live photos, and for deletion an error text
 * naming the asset.
 */
#include "media/gallery_export/gallery_write_actions.h"

namespace {

class NoPhotoLibrary : public GalleryWriteActions {
public:
    QCoro::Task<std::optional<GalleryImageWriteResult>> saveImage(QString,
                                                                  std::optional<QString>) override {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QString>> saveVideo(QString) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> deleteAsset(QString assetId) override {
        co_return u"gallery asset was not deleted: " + assetId;
    }
    QCoro::Task<bool> saveLivePhoto(QString, QString, QString) override { co_return false; }
};

}  // namespace

std::unique_ptr<GalleryWriteActions> GalleryWriteActions::photoManager() {
    return std::make_unique<NoPhotoLibrary>();
}
