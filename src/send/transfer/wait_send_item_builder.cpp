/*
 * Builds the core's WaitSendItem list for a file send and renames image-picker files on disk
 * before they go. buildFileItems queues one rename per path on Qt's thread pool through
 * normalizePathForSendNow, then awaits the results in input order. It classifies each file as
 * media or plain by its extension's MIME type or the icon helper, starts cover tasks for the first
 * kMaxCovers media, and emits one item per input carrying the renamed path and any cover bytes.
 */
#include "send/transfer/wait_send_item_builder.h"

#include <QElapsedTimer>
#include <QMimeDatabase>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <vector>

#include "common/logger/app_logger.h"
#include "core2app/entity/others.pb.h"
#include "media/file_types/file_type_to_icon.h"
#include "media/thumbnails/send_preview_cache_helper.h"
#include "platform/files.h"

namespace {

// Matched without regard to case in both the rename and sanitizeImagePickerFileName; a name that
// is only this prefix is kept, since both require something after it.
constexpr QLatin1StringView kImagePickerPrefix("image_picker_");

// Last path part, with backslashes counted as separators too: "C:\a\b.png" gives "b.png", and a
// path ending in a separator gives an empty string.
QString baseNameOf(const QString& path) {
    QString normalized = path;
    normalized.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString last = normalized.section(QLatin1Char('/'), -1);
    return normalized.contains(QLatin1Char('/')) || !last.isEmpty() ? last : path;
}

struct PreparedFile {
    QString path;
    std::optional<QString> mimeType;
    bool isMedia = false;
    std::optional<QString> displayName;
};

// Looks only at the name, never the file's bytes; the default type application/octet-stream is
// reported as no type, so the icon helper decides instead.
std::optional<QString> mimeTypeByExtension(const QString& path) {
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault()) {
        return std::nullopt;
    }
    return type.name();
}

// The workers are started outside the coroutines: GCC 12 mishandles lambdas built inside them.
QFuture<QString> normalizeOnWorker(const QString& path) {
    return QtConcurrent::run(&WaitSendItemBuilder::normalizePathForSendNow, path);
}

}  // namespace

WaitSendItemBuilder::WaitSendItemBuilder()
    : WaitSendItemBuilder(&SendPreviewCacheHelper::buildThumbnailBytesForPath) {}

WaitSendItemBuilder::WaitSendItemBuilder(CoverBuilder covers) : covers_(std::move(covers)) {}

// Works on the base name only, so any folder part is dropped: "/x/IMAGE_PICKER_cat.png" gives
// "cat.png", "/x/image_picker_" stays "image_picker_", and an empty base gives an empty string.
QString WaitSendItemBuilder::sanitizeImagePickerFileName(const QString& path) {
    const QString base = baseNameOf(path);
    if (base.isEmpty()) {
        return base;
    }
    if (base.size() > kImagePickerPrefix.size() &&
        base.startsWith(kImagePickerPrefix, Qt::CaseInsensitive)) {
        return base.mid(kImagePickerPrefix.size());
    }
    return base;
}

// Returns the input unchanged when stat fails, when the name lacks the prefix, or when no rename
// succeeds; otherwise it returns the new path.
QString WaitSendItemBuilder::normalizePathForSendNow(const QString& path) {
    const std::string from = path.toStdString();
    struct stat st {};
    if (::stat(from.c_str(), &st) != 0) {
        return path;
    }
    // Only the name on disk counts, and only its picker prefix goes: a
    // backslash is an ordinary character of a name here, never a folder.
    const QString onDisk = path.section(QLatin1Char('/'), -1);
    if (onDisk.size() <= kImagePickerPrefix.size() ||
        !onDisk.startsWith(kImagePickerPrefix, Qt::CaseInsensitive)) {
        return path;
    }
    const QString clean = onDisk.mid(kImagePickerPrefix.size());
    // Splits at the last dot only when that dot is neither first nor last: "photo.jpg" gives
    // "photo" and ".jpg", while ".hidden" and "name." keep the whole name as stem, so their
    // numbered names are ".hidden_1" and "name._1".
    const qsizetype dot = clean.lastIndexOf(QLatin1Char('.'));
    const bool splits = dot > 0 && dot < clean.size() - 1;
    const QString stem = splits ? clean.left(dot) : clean;
    const QString extension = splits ? clean.mid(dot) : QString();
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // A bare name with no slash is renamed in ".", so "image_picker_a.png" becomes "./a.png".
    const QString parent = slash >= 0 ? path.left(slash) : QStringLiteral(".");

    // Each candidate is tried by the rename itself, so two files renamed at the same time
    // never end on one name.
    constexpr int kMaxCandidates = 100000;
    // Tries the clean name first, then stem_1 up to stem_100000: with "/tmp/photo.jpg" taken,
    // "/tmp/image_picker_photo.jpg" becomes "/tmp/photo_1.jpg". Only EEXIST moves on; any other
    // errno keeps the original path.
    for (int n = 0; n <= kMaxCandidates; ++n) {
        const QString target =
            parent + QLatin1Char('/') +
            (n == 0 ? clean : stem + QLatin1Char('_') + QString::number(n) + extension);
        const int error = plimo::platform::renameNoReplace(from, target.toStdString());
        if (error == 0) {
            logger().info(QStringLiteral("[WaitSendItemBuilder] rename image_picker file, from=") +
                          path + QStringLiteral(", to=") + target);
            return target;
        }
        if (error != EEXIST) {
            logger().warn(QStringLiteral("[WaitSendItemBuilder] rename image_picker file failed, "
                                         "keep original path=") +
                          path + QStringLiteral(", err=") +
                          QString::fromLocal8Bit(std::strerror(error)));
            return path;
        }
    }
    logger().warn(
        QStringLiteral(
            "[WaitSendItemBuilder] rename image_picker file failed, keep original path=") +
        path + QStringLiteral(", err=no free name"));
    return path;
}

QCoro::Task<QString> WaitSendItemBuilder::normalizePathForSend(QString path) {
    QFuture<QString> future = normalizeOnWorker(path);
    const QString normalized = co_await future;
    co_return normalized;
}

QCoro::Task<QList<core2app_entity::WaitSendItem>> WaitSendItemBuilder::buildFileItems(
    QList<PickedMedia> media) const {
    // Copied before the first co_await; after this the body reads no member, only this copy and
    // static helpers.
    const CoverBuilder covers = covers_;
    QElapsedTimer stopwatch;
    stopwatch.start();

    // All paths at once, each on a worker.
    std::vector<QFuture<QString>> normalizing;
    normalizing.reserve(size_t(media.size()));
    // All renames are queued before any is awaited, so they run side by side; awaiting them by
    // index keeps input order whatever order they finish in.
    for (const auto& input : media) {
        normalizing.push_back(normalizeOnWorker(input.path));
    }
    QList<PreparedFile> prepared;
    prepared.reserve(media.size());
    for (qsizetype i = 0; i < media.size(); ++i) {
        PreparedFile file;
        file.path = co_await normalizing[size_t(i)];
        file.mimeType = mimeTypeByExtension(file.path);
        // Either test alone is enough: an image/ or video/ MIME type, or the icon helper calling
        // the path an image or video.
        file.isMedia = (file.mimeType && (file.mimeType->startsWith(QLatin1String("image/")) ||
                                          file.mimeType->startsWith(QLatin1String("video/")))) ||
                       FileTypeToIcon::isImage(file.path) || FileTypeToIcon::isVideo(file.path);
        file.displayName = media[i].displayName;
        prepared.append(std::move(file));
    }

    // Covers of the first four media, built at once.
    std::vector<qsizetype> coverPositions;
    // Takes the first kMaxCovers media by position, skipping plain files: for [doc, img, img, vid,
    // img, img] covers go to positions 1 to 4 and the last image gets none.
    for (qsizetype i = 0; i < prepared.size() && coverPositions.size() < size_t(kMaxCovers); ++i) {
        if (prepared[i].isMedia) {
            coverPositions.push_back(i);
        }
    }
    std::vector<QCoro::Task<std::optional<QByteArray>>> building;
    building.reserve(coverPositions.size());
    for (const qsizetype position : coverPositions) {
        building.push_back(covers(prepared[position].path));
    }
    QHash<qsizetype, QByteArray> coverBytes;
    for (size_t i = 0; i < building.size(); ++i) {
        const QString& path = prepared[coverPositions[i]].path;
        // A cover that throws a std::exception is logged and its item goes without one; an absent
        // or empty result likewise adds nothing to coverBytes.
        try {
            const std::optional<QByteArray> bytes = co_await building[i];
            if (bytes && !bytes->isEmpty()) {
                coverBytes.insert(coverPositions[i], *bytes);
            }
        } catch (const std::exception& e) {
            logger().warn(QStringLiteral("[WaitSendItemBuilder] cover thumbnail failed, path=") +
                          path + QStringLiteral(", err=") + QString::fromUtf8(e.what()));
        }
    }

    QList<core2app_entity::WaitSendItem> items;
    items.reserve(prepared.size());
    int mediaCount = 0;
    for (qsizetype i = 0; i < prepared.size(); ++i) {
        const PreparedFile& file = prepared[i];
        core2app_entity::WaitSendItem item;
        if (!file.isMedia) {
            item.set_itemtype(core2app_entity::WAIT_SEND_ITEM_TYPE_FILE);
            item.mutable_file()->set_absolutefilepath(file.path.toStdString());
        } else {
            ++mediaCount;
            const bool video =
                (file.mimeType && file.mimeType->startsWith(QLatin1String("video/"))) ||
                FileTypeToIcon::isVideo(file.path);
            item.set_itemtype(core2app_entity::WAIT_SEND_ITEM_TYPE_MEDIA);
            auto* entry = item.mutable_media();
            // Falls back to the base name of the renamed path, so a picker file without a given
            // name shows without its prefix.
            entry->set_displayname(file.displayName.value_or(baseNameOf(file.path)).toStdString());
            entry->set_mediakind(video ? core2app_entity::TRANSFER_MEDIA_KIND_VIDEO
                                       : core2app_entity::TRANSFER_MEDIA_KIND_IMAGE);
            auto* resource = entry->add_resources();
            resource->set_absolutefilepath(file.path.toStdString());
            resource->set_mimetype(file.mimeType.value_or(QString()).toStdString());
            resource->set_role(video ? core2app_entity::TRANSFER_MEDIA_RESOURCE_ROLE_PRIMARY_VIDEO
                                     : core2app_entity::TRANSFER_MEDIA_RESOURCE_ROLE_PRIMARY_IMAGE);
        }
        if (const auto found = coverBytes.constFind(i); found != coverBytes.constEnd()) {
            item.set_cardpreviewbytes(found->constData(), size_t(found->size()));
        }
        items.append(std::move(item));
    }
    logger().info(QStringLiteral("[WaitSendItemBuilder] manifest built, items=") +
                  QString::number(items.size()) + QStringLiteral(", media=") +
                  QString::number(mediaCount) + QStringLiteral(", covers=") +
                  QString::number(coverBytes.size()) + QStringLiteral(", durationMs=") +
                  QString::number(stopwatch.elapsed()));
    co_return items;
}
