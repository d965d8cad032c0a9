#pragma once

#include <QColor>
#include <QImage>
#include <QObject>
#include <QQuickAsyncImageProvider>
#include <QRunnable>
#include <QSize>
#include <QString>
#include <QThreadPool>

// The media grid's tile pictures: a thumbnail file decoded on a worker thread straight to the
// tile's size and cut to cover it, so the grid draws one small picture per tile 1:1, with no
// clip, and nothing is decoded or scaled on the UI thread.
//   image://plimo-detail-thumbnail/<thumbnail id>, the id from thumbnailId()
class DetailThumbnailProvider : public QQuickAsyncImageProvider {
public:
    static constexpr const char* kName = "plimo-detail-thumbnail";

    DetailThumbnailProvider();
    ~DetailThumbnailProvider() override;

    QQuickImageResponse* requestImageResponse(const QString& id,
                                              const QSize& requestedSize) override;

    // The path as base64url, so no character of it has a meaning in the URL.
    static QString thumbnailId(const QString& path);

    struct Picture {
        QImage image;
        QString error;
    };
    // Reads the picture of `id` at `size` (the source's own size when not valid); opaque
    // unless the source has see-through pixels.
    static Picture render(const QString& id, QSize size);

private:
    QThreadPool pool_;
};

// One decode on the provider's worker; reports to the response on its own thread.
class DetailThumbnailJob : public QObject, public QRunnable {
    Q_OBJECT
public:
    DetailThumbnailJob(QString id, QSize size) : id_(std::move(id)), size_(size) {}
    void run() override;

signals:
    void done(QImage image, QString error);

private:
    QString id_;
    QSize size_;
};
