#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

struct GalleryImageWriteResult {
    QString assetId;
    QString filePath;
};

// Writes into the system photo library. Failures answer none / false / an error text.
class GalleryWriteActions {
public:
    virtual ~GalleryWriteActions() = default;
    virtual QCoro::Task<std::optional<GalleryImageWriteResult>> saveImage(
        QString path, std::optional<QString> title) = 0;
    virtual QCoro::Task<std::optional<QString>> saveVideo(QString path) = 0;
    // None when the asset is gone; else "gallery asset was not deleted: <id>".
    virtual QCoro::Task<std::optional<QString>> deleteAsset(QString assetId) = 0;
    // Whether the saved asset is a live photo.
    virtual QCoro::Task<bool> saveLivePhoto(QString imagePath, QString title,
                                            QString videoPath) = 0;

    // The platform's photo library; on the desktop a stand-in that saves nothing.
    static std::unique_ptr<GalleryWriteActions> photoManager();
};
