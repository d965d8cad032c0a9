#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

#include "bridge/proto_fwd.h"
#include "send/transfer/picked_media.h"

// Turns the files of a send into WaitSendItem entries: plain files, or media with cover bytes
// for the first four. Files an image picker named "image_picker_…" are renamed on disk first.
class WaitSendItemBuilder {
public:
    static constexpr int kMaxCovers = 4;

    // Cover bytes of one media file; none when it has none.
    using CoverBuilder = std::function<QCoro::Task<std::optional<QByteArray>>(QString path)>;

    // Covers by SendPreviewCacheHelper::buildThumbnailBytesForPath.
    WaitSendItemBuilder();
    explicit WaitSendItemBuilder(CoverBuilder covers);

    // One item per input, in input order.
    QCoro::Task<QList<core2app_entity::WaitSendItem>> buildFileItems(
        QList<PickedMedia> media) const;

    // The path to send: the renamed path of an "image_picker_" file, else the path.
    static QCoro::Task<QString> normalizePathForSend(QString path);
    // The same, on the calling thread. Never replaces an existing file: a name taken
    // meanwhile moves on to the next candidate.
    static QString normalizePathForSendNow(const QString& path);
    // The base name without a leading "image_picker_" (any case) when something follows it.
    static QString sanitizeImagePickerFileName(const QString& path);

private:
    CoverBuilder covers_;
};
