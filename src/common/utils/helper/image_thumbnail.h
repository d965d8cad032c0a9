#pragma once

#include <QByteArray>
#include <QString>

// PNG bytes of an image scaled so its longer side is `maxDimension`, with the
// EXIF orientation applied. Blocking: call it on a worker thread.
struct ImageThumbnailResult {
    QByteArray png;  // empty when the image has no pixels or could not be decoded
    QString error;   // set when the decoder failed
};

ImageThumbnailResult buildImagePng(const QByteArray& encoded, int maxDimension);
