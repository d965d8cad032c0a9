/*
 * Decodes image bytes in memory, scales them during decoding so the longer side equals
 * maxDimension, and re-encodes the result as PNG. A separate full decode runs only when the header
 * gives no size.
 */
#include "common/utils/helper/image_thumbnail.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

ImageThumbnailResult buildImagePng(const QByteArray& encoded, int maxDimension) {
    ImageThumbnailResult result;
    // A local copy gives QBuffer a modifiable QByteArray to open, since `encoded` is const.
    QByteArray data = encoded;
    QBuffer input(&data);
    input.open(QIODevice::ReadOnly);
    QImageReader reader(&input);
    reader.setAutoTransform(true);
    QSize size = reader.size();
    if (!size.isValid()) {
        // Some formats only know their size once decoded.
        QBuffer probeInput(&data);
        probeInput.open(QIODevice::ReadOnly);
        QImageReader probe(&probeInput);
        const QImage full = probe.read();
        if (full.isNull()) {
            result.error = u"image decode failed: " + probe.errorString();
            return result;
        }
        size = full.size();
    }
    // A zero-area image returns an empty png with no error.
    if (size.width() <= 0 || size.height() <= 0) {
        return result;
    }
    // Longer side to maxDimension, the other by the aspect ratio.
    QSize target;
    // For example, 4000x3000 at 512 gives 512x384 and 100x10000 gives 5x512. The qint64 product
    // avoids int overflow, and max keeps a thin side at least 1 pixel.
    if (size.width() >= size.height()) {
        target = {maxDimension,
                  std::max(1, int(qint64(size.height()) * maxDimension / size.width()))};
    } else {
        target = {std::max(1, int(qint64(size.width()) * maxDimension / size.height())),
                  maxDimension};
    }
    // This first reader has not read yet, so it decodes the image again, directly at the target
    // size.
    reader.setScaledSize(target);
    const QImage image = reader.read();
    if (image.isNull()) {
        result.error = u"image decode failed: " + reader.errorString();
        return result;
    }
    QBuffer output(&result.png);
    output.open(QIODevice::WriteOnly);
    QImageWriter writer(&output, "png");
    // Quality 80 is zlib level 1: several times faster than the default, a little larger.
    writer.setQuality(80);
    if (!writer.write(image)) {
        result.png.clear();
        result.error = QStringLiteral("png encoding failed");
    }
    return result;
}
