/*
 * Serves the media grid's tile pictures to QML without blocking. Each request builds a
 * TileResponse, which queues a DetailThumbnailJob on the provider's one-thread pool. The job calls
 * render, which turns the base64url id back into a file path, decodes the file scaled and cropped
 * to cover the requested size, and drops an alpha channel that has no see-through pixels. The
 * job's done signal carries the image and the error text back to the response, which stores them
 * and emits finished.
 */
#include "detail/detail_thumbnail_provider.h"

#include <algorithm>

#include <QImageReader>
#include <QQuickTextureFactory>

namespace {

// thumbnailId and render both use these flags, so an id made by one decodes in the other; leaving
// out the '=' padding keeps the id free of characters that mean something in a URL.
constexpr auto kBase64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

class TileResponse : public QQuickImageResponse {
public:
    TileResponse(const QString& id, QSize size, QThreadPool& pool) {
        auto* job = new DetailThumbnailJob(id, size);
        // The job emits done from the pool thread, so the lambda runs on the response's own
        // thread. It stores the result before finished, because textureFactory and errorString
        // read those fields once finished is seen.
        connect(job, &DetailThumbnailJob::done, this, [this](QImage image, QString error) {
            image_ = std::move(image);
            error_ = std::move(error);
            emit finished();
        });
        pool.start(job);
    }

    QQuickTextureFactory* textureFactory() const override {
        return QQuickTextureFactory::textureFactoryForImage(image_);
    }
    QString errorString() const override { return error_; }

private:
    QImage image_;
    QString error_;
};

}  // namespace

void DetailThumbnailJob::run() {
    auto [image, error] = DetailThumbnailProvider::render(id_, size_);
    emit done(std::move(image), std::move(error));
}

DetailThumbnailProvider::DetailThumbnailProvider() {
    // One decode at a time, as the image loader itself does: tiles are small.
    pool_.setMaxThreadCount(1);
}

DetailThumbnailProvider::~DetailThumbnailProvider() {
    // clear drops jobs that have not started, and waitForDone lets a running decode end before the
    // pool is destroyed.
    pool_.clear();
    pool_.waitForDone();
}

QQuickImageResponse* DetailThumbnailProvider::requestImageResponse(const QString& id,
                                                                   const QSize& requestedSize) {
    return new TileResponse(id, requestedSize, pool_);
}

QString DetailThumbnailProvider::thumbnailId(const QString& path) {
    // The path is encoded as UTF-8 and then as base64url without padding; render undoes the same
    // two steps in reverse order.
    return QString::fromLatin1(path.toUtf8().toBase64(kBase64));
}

DetailThumbnailProvider::Picture DetailThumbnailProvider::render(const QString& id, QSize size) {
    const auto decoded = QByteArray::fromBase64Encoding(
        id.toLatin1(), kBase64 | QByteArray::AbortOnBase64DecodingErrors);
    // A malformed id, or one that decodes to nothing, fails here before any file is opened.
    if (!decoded || decoded.decoded.isEmpty()) {
        return {{}, QStringLiteral("bad picture id")};
    }
    QImageReader reader(QString::fromUtf8(decoded.decoded));
    const QSize source = reader.size();
    // An invalid or empty requested size falls back to the source's own size, which can itself be
    // invalid when the reader cannot tell the size.
    const QSize target = size.isValid() && !size.isEmpty() ? size : source;
    // Centres target inside whole. Example: for whole 200x150 and target 100x100 the rect starts
    // at (50,25).
    const auto middle = [&target](QSize whole) {
        return QRect(
            QPoint((whole.width() - target.width()) / 2, (whole.height() - target.height()) / 2),
            target);
    };
    if (source.isValid() && !target.isEmpty()) {
        // Covers the target and keeps its middle, as a picture cropped to the tile would.
        const QSize scaled = source.scaled(target, Qt::KeepAspectRatioByExpanding);
        reader.setScaledSize(scaled);
        reader.setScaledClipRect(middle(scaled));
    }
    QImage picture = reader.read();
    if (picture.isNull()) {
        return {{}, reader.errorString()};
    }
    // Handles the case where the reader ignored the scaled size and clip: the same cover-and-crop
    // is then done on the decoded image.
    if (picture.size() != target && !target.isEmpty()) {
        picture = picture.scaled(target, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        picture = picture.copy(middle(picture.size()));
    }
    // An opaque picture is drawn as a plain copy and hides what lies under it; one with an
    // alpha channel that is opaque throughout would be blended pixel by pixel every frame.
    if (picture.hasAlphaChannel()) {
        const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
        bool opaque = true;
        // The scan stops at the first row that holds a pixel with alpha below 255.
        for (int y = 0; y < argb.height() && opaque; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
            opaque = std::all_of(line, line + argb.width(),
                                 [](QRgb pixel) { return qAlpha(pixel) == 255; });
        }
        if (opaque) {
            picture = argb.convertToFormat(QImage::Format_RGB32);
        }
    }
    return {std::move(picture), {}};
}
