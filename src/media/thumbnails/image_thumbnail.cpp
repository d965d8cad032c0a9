/*
 * Decodes an image file into a PNG thumbnail with Qt's image reader. It checks the file size
 * first, then the pixel count, before doing the scaled decode. Every reader comes from openReader,
 * so each one starts at the file's beginning with orientation applied and the allocation limit
 * set.
 */
#include "media/thumbnails/image_thumbnail.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <memory>

namespace {

// Enough for one decoded frame at the pixel cap (4 bytes a pixel), in MiB.
constexpr int kAllocationLimitMb = int(image_thumbnail::kMaxPixels * 4 / (1024 * 1024));

QString tooManyPixels(QSize size) {
    return QStringLiteral("image too large: %1 x %2 pixels (limit %3)")
        .arg(size.width())
        .arg(size.height())
        .arg(image_thumbnail::kMaxPixels);
}

std::unique_ptr<QImageReader> openReader(QFile& file) {
    // A reader reads from the device's current position, so a fresh reader created after a full
    // decode must start over from byte 0.
    file.seek(0);
    auto reader = std::make_unique<QImageReader>(&file);
    reader->setAutoTransform(true);
    reader->setAllocationLimit(kAllocationLimitMb);
    return reader;
}

}  // namespace

ImageThumbnailResult buildImagePngFromFile(const QString& path, int maxDimension) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return ImageThumbnailResult::failure(u"cannot read: " + file.errorString());
    }
    if (file.size() > image_thumbnail::kMaxFileBytes) {
        return ImageThumbnailResult::failure(
            QStringLiteral("image file too large: %1 bytes (limit %2)")
                .arg(file.size())
                .arg(image_thumbnail::kMaxFileBytes));
    }
    auto reader = openReader(file);
    QSize size = reader->size();
    if (!size.isValid()) {
        // Some formats only know their size once decoded; the allocation limit bounds it.
        const QImage full = reader->read();
        if (full.isNull()) {
            return ImageThumbnailResult::failure(u"image decode failed: " + reader->errorString());
        }
        size = full.size();
        // The full decode used up the reader, so a new one is needed to decode again at the scaled
        // size.
        reader = openReader(file);
    }
    // A zero or negative side gives success with empty bytes, not an error.
    if (size.width() <= 0 || size.height() <= 0) {
        return ImageThumbnailResult::success(QByteArray());
    }
    // The multiplication is done in 64 bits so large sides cannot wrap before the comparison.
    if (qint64(size.width()) * size.height() > image_thumbnail::kMaxPixels) {
        return ImageThumbnailResult::failure(tooManyPixels(size));
    }
    // Longer side to maxDimension, the other by the aspect ratio.
    QSize target;
    // For example, 4000 x 3000 at 512 gives 512 x 384, and a very thin side is floored at 1 pixel.
    if (size.width() >= size.height()) {
        target = {maxDimension,
                  std::max(1, int(qint64(size.height()) * maxDimension / size.width()))};
    } else {
        target = {std::max(1, int(qint64(size.width()) * maxDimension / size.height())),
                  maxDimension};
    }
    reader->setScaledSize(target);
    const QImage image = reader->read();
    if (image.isNull()) {
        return ImageThumbnailResult::failure(u"image decode failed: " + reader->errorString());
    }
    QByteArray png;
    QBuffer output(&png);
    output.open(QIODevice::WriteOnly);
    QImageWriter writer(&output, "png");
    // Quality 80 is zlib level 1: several times faster than the default, a little larger.
    writer.setQuality(80);
    if (!writer.write(image)) {
        return ImageThumbnailResult::failure(QStringLiteral("png encoding failed"));
    }
    return ImageThumbnailResult::success(png);
}
