#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include "common/error/result.h"

// PNG bytes of an image file scaled so its longer side is `maxDimension`, with the
// EXIF orientation applied (empty when the image has no pixels), or why the decoder
// failed or the image is over a cap. The file is decoded from disk, never read whole
// into memory, and refused when it is larger than the caps below. Blocking: call it on
// a worker thread.
using ImageThumbnailResult = Result<QByteArray, QString>;

namespace image_thumbnail {
// Larger image files get no thumbnail: some decoders hold the whole file in memory.
inline constexpr qint64 kMaxFileBytes = 256LL * 1024 * 1024;
// Images claiming more pixels than this (8192 x 8192) are not decoded.
inline constexpr qint64 kMaxPixels = 8192LL * 8192;
}  // namespace image_thumbnail

ImageThumbnailResult buildImagePngFromFile(const QString& path, int maxDimension);
