/*
 * Builds preview data from send and receive transfer records and drives thumbnail work for it. A
 * record is first reduced to a RecordView: the item nodes, a file-id-to-local-path lookup, all
 * local paths and the record's counts. buildFromRecord turns that view into directory, media and
 * file entries. rehydrateAvailability later re-checks those entries through a time-limited
 * existence cache. The warm-up and single-entry methods hand local paths to the owned thumbnail
 * service under a session id, which clearSession drops.
 */
#include "media/preview/preview_facade.h"

#include <QFileInfo>
#include <QPointer>

#include <chrono>

#include "bridge/proto_enum.h"
#include "common/logger/app_logger.h"
#include "core2app/entity/record.pb.h"
#include "media/file_types/file_type_to_icon.h"

using namespace core2app_entity;

namespace {

// How long a path's existence answer is reused before the disk is asked again.
constexpr std::chrono::seconds kExistenceTimeToLive{20};

// Borrows from the record: `items` and the map captured by localPathOf are references, so a view
// must not outlive the record it was built from.
struct RecordView {
    const TransferItemContext& items;
    std::function<QString(uint64_t)> localPathOf;
    QStringList allLocalPaths;
    std::optional<int64_t> totalCount, mediaCount, fileCount, directoryCount;
};

// A zero count is read as not carried, so buildFromRecord falls back to counting the entries
// itself.
std::optional<int64_t> presentCount(uint32_t value) {
    return value != 0 ? std::optional<int64_t>(value) : std::nullopt;
}

template <class FileContext>
RecordView viewOf(const TransferItemContext& items, bool hasContext, const FileContext& context,
                  uint32_t total, uint32_t media, uint32_t files, uint32_t dirs) {
    RecordView view{items,
                    {},
                    {},
                    presentCount(total),
                    presentCount(media),
                    presentCount(files),
                    presentCount(dirs)};
    if (hasContext) {
        const auto& map = context.fileinfomap();
        // An unknown file id gives an empty path, and so does a record without a file context
        // (below); an empty path later marks the entry as not available locally.
        view.localPathOf = [&map](uint64_t fileId) {
            const auto it = map.find(fileId);
            return it == map.end() ? QString() : QString::fromStdString(it->second.localfilepath());
        };
        for (const auto& [id, info] : map) {
            view.allLocalPaths.append(QString::fromStdString(info.localfilepath()));
        }
    } else {
        view.localPathOf = [](uint64_t) { return QString(); };
    }
    return view;
}

bool isPrimaryRole(TransferMediaResourceRole role) {
    return role == TRANSFER_MEDIA_RESOURCE_ROLE_PRIMARY_IMAGE ||
           role == TRANSFER_MEDIA_RESOURCE_ROLE_PRIMARY_VIDEO ||
           role == TRANSFER_MEDIA_RESOURCE_ROLE_MOTION_PHOTO_CONTAINER;
}

// Returns none when no resource has a primary role. The first primary-role resource supplies the
// id, local path and preview path, and the first paired-video resource only supplies
// pairedVideoPath. The size sums every resource, so a live photo made of a 3,000,000-byte image
// and a 2,000,000-byte video reports 5,000,000.
std::optional<PreviewEntry> mediaEntry(const TransferMediaBundle& bundle, const RecordView& view) {
    const TransferMediaResource* primary = nullptr;
    const TransferMediaResource* paired = nullptr;
    int64_t size = 0;
    for (const TransferMediaResource& resource : bundle.resources()) {
        const auto role = readEnum(resource.role());
        if (!primary && isPrimaryRole(role)) {
            primary = &resource;
        }
        if (!paired && role == TRANSFER_MEDIA_RESOURCE_ROLE_PAIRED_VIDEO) {
            paired = &resource;
        }
        size += int64_t(resource.filenode().filesize());
    }
    if (!primary) {
        return std::nullopt;
    }
    const auto kind = readEnum(bundle.mediakind());
    PreviewEntry entry;
    entry.fileId = int64_t(primary->filenode().fileid());
    entry.name = QString::fromStdString(bundle.displayname());
    // Only the video media kind becomes a video entry; live and motion photos stay images and are
    // marked by isLivePhoto.
    entry.kind =
        kind == TRANSFER_MEDIA_KIND_VIDEO ? PreviewEntryKind::video : PreviewEntryKind::image;
    entry.size = size;
    entry.localPath = view.localPathOf(primary->filenode().fileid());
    entry.previewPath = QString::fromStdString(primary->filenode().previewpath());
    entry.isLocalFileAvailable = !entry.localPath.isEmpty();
    entry.isLivePhoto = kind == TRANSFER_MEDIA_KIND_IOS_LIVE_PHOTO ||
                        kind == TRANSFER_MEDIA_KIND_ANDROID_MOTION_PHOTO;
    // pairedVideoPath is set only when the paired video resolves to a non-empty local path.
    if (paired) {
        const QString pairedPath = view.localPathOf(paired->filenode().fileid());
        if (!pairedPath.isEmpty()) {
            entry.pairedVideoPath = pairedPath;
        }
    }
    return entry;
}

// Walks the item nodes once in record order, so the entries keep that order. A node whose type and
// payload don't match adds no entry, and neither does a media bundle without a primary resource.
PreviewData buildFromRecord(const RecordView& view) {
    PreviewData data;
    int64_t countedTotal = 0;
    for (const TransferItemNode& node : view.items.transferitemnodelist()) {
        // The fallback total counts nodes that carry a file or directory payload; a media node
        // counts only if it carries one as well.
        if (node.has_filenode() || node.has_dirnode()) {
            ++countedTotal;
        }
        const auto type = readEnum(node.transferitemnodetype());
        if (type == TRANSFER_ITEM_NODE_TYPE_DIRECTORY && node.has_dirnode()) {
            PreviewEntry entry;
            entry.name = QString::fromStdString(node.dirnode().dirname());
            entry.kind = PreviewEntryKind::directory;
            entry.size = int64_t(node.dirnode().totalfilesize());
            // Directories have no file id, so their folder is derived by name from the context's
            // local file paths.
            entry.localPath = PreviewFacade::resolveDirectoryLocalPathFromFilePaths(
                entry.name, view.allLocalPaths);
            data.entries.append(entry);
        } else if (type == TRANSFER_ITEM_NODE_TYPE_MEDIA && node.has_mediabundle()) {
            if (auto entry = mediaEntry(node.mediabundle(), view)) {
                data.entries.append(*entry);
            }
        } else if (type == TRANSFER_ITEM_NODE_TYPE_FILE && node.has_filenode()) {
            const TransferItemFileNode& file = node.filenode();
            PreviewEntry entry;
            entry.fileId = int64_t(file.fileid());
            entry.name = QString::fromStdString(file.filename());
            // The kind is decided from the file name alone, with image checked before video;
            // anything else is a plain file.
            entry.kind = FileTypeToIcon::isImage(entry.name)   ? PreviewEntryKind::image
                         : FileTypeToIcon::isVideo(entry.name) ? PreviewEntryKind::video
                                                               : PreviewEntryKind::file;
            entry.size = int64_t(file.filesize());
            entry.localPath = view.localPathOf(file.fileid());
            entry.isLocalFileAvailable = !entry.localPath.isEmpty();
            if (entry.isMedia()) {
                entry.previewPath = QString::fromStdString(file.previewpath());
            }
            data.entries.append(entry);
        }
    }
    // Counts carried by the record win. For example, a record with mediaCount 0 and two image
    // entries reports 2.
    data.totalCount = view.totalCount.value_or(countedTotal);
    data.mediaCount = view.mediaCount.value_or(data.mediaEntries().size());
    data.fileCount = view.fileCount.value_or(data.fileEntries().size());
    data.directoryCount = view.directoryCount.value_or(data.directoryEntries().size());
    return data;
}

}  // namespace

PreviewFacade::PreviewFacade(QObject* parent)
    : PreviewFacade(PreviewThumbnailService::Options{}, parent) {}

// The thumbnail service is a child of this object, so it is deleted with the facade. A clock given
// in the options also drives the existence cache.
PreviewFacade::PreviewFacade(PreviewThumbnailService::Options thumbnailOptions, QObject* parent)
    : QObject(parent),
      thumbnails_(new PreviewThumbnailService(
          PreviewConfigProvider::instance().config().normalize(), thumbnailOptions, this)),
      existence_(kExistenceTimeToLive,
                 thumbnailOptions.clock != nullptr ? *thumbnailOptions.clock : Clock::system()) {}

PreviewData PreviewFacade::buildForSend(const SendRecord& record) {
    return buildFromRecord(viewOf(
        record.transferitemcontext(), record.has_senderfilecontext(), record.senderfilecontext(),
        record.totalitemcount(), record.mediacount(), record.filecount(), record.directorycount()));
}

PreviewData PreviewFacade::buildForReceive(const ReceiveRecord& record) {
    return buildFromRecord(viewOf(record.transferitemcontext(), record.has_receiverfilecontext(),
                                  record.receiverfilecontext(), record.totalitemcount(),
                                  record.mediacount(), record.filecount(),
                                  record.directorycount()));
}

// Backslashes become slashes only for the search; the slice is cut from the original path. For
// example, C:\Users\a\Photos\x.jpg with "Photos" finds "/Photos/" at index 10 and returns the
// first 17 characters, C:\Users\a\Photos. An empty name or no match gives "".
QString PreviewFacade::resolveDirectoryLocalPathFromFilePaths(const QString& dirName,
                                                              const QStringList& localPaths) {
    if (dirName.isEmpty()) {
        return QString();
    }
    const QString needle = u'/' + dirName + u'/';
    for (const QString& path : localPaths) {
        QString normalized = path;
        normalized.replace(u'\\', u'/');
        const qsizetype index = normalized.indexOf(needle);
        // A match at index 0 has nothing before the folder, so that path is skipped and the next
        // one is tried.
        if (index > 0) {
            return path.left(index + 1 + dirName.size());
        }
    }
    return QString();
}

// Checks each entry's preview path and local path one after the other through the existence cache,
// and collects the updated entries for a fresh copy.
QCoro::Task<PreviewDataPtr> PreviewFacade::rehydrateAvailability(PreviewDataPtr data) {
    QList<PreviewEntry> entries;
    entries.reserve(data->entries.size());
    bool changed = false;
    for (const PreviewEntry& entry : data->entries) {
        bool previewExists = false;
        if (!entry.previewPath.isEmpty()) {
            previewExists = co_await existence_.exists(entry.previewPath);
        }
        bool localAvailable = false;
        if (!entry.localPath.isEmpty()) {
            localAvailable = co_await existence_.exists(entry.localPath);
        }
        PreviewEntry next = entry;
        // A missing preview is cleared in the returned data. An empty local path counts as
        // unavailable without any check.
        if (!previewExists) {
            next.previewPath.clear();
        }
        next.isLocalFileAvailable = localAvailable;
        changed = changed || next.previewPath != entry.previewPath ||
                  next.isLocalFileAvailable != entry.isLocalFileAvailable;
        entries.append(std::move(next));
    }
    // Returning the input pointer lets holders skip work by comparing identity.
    if (!changed) {
        co_return data;
    }
    co_return std::make_shared<const PreviewData>(data->copyWith(std::move(entries)));
}

QCoro::Task<void> PreviewFacade::warmupSelectionPreviews(QList<WarmupItem> items,
                                                         WarmupStartCallback started,
                                                         WarmupCallback callback,
                                                         QString sessionId) {
    // Non-media items are dropped. The filtered queue is shared so all workers drain one list and
    // each item is built once.
    auto queue = std::make_shared<QList<WarmupItem>>();
    for (const WarmupItem& item : items) {
        if (item.isMedia) {
            queue->append(item);
        }
    }
    if (queue->isEmpty()) {
        co_return;
    }
    QStringList loading;
    loading.reserve(queue->size());
    for (const WarmupItem& item : *queue) {
        loading.append(item.path);
    }
    started(loading);
    // There is one worker per item, up to kWarmupWorkers: five media items start three workers,
    // and two items start two.
    const int workerCount = std::min<int>(int(queue->size()), kWarmupWorkers);
    std::vector<QCoro::Task<void>> workers;
    workers.reserve(size_t(workerCount));
    for (int i = 0; i < workerCount; ++i) {
        workers.push_back(warmupWorker(queue, callback, sessionId));
    }
    // Awaiting the workers in turn makes this task finish only after the last of them does.
    for (auto& worker : workers) {
        co_await worker;
    }
}

QCoro::Task<void> PreviewFacade::warmupWorker(std::shared_ptr<QList<WarmupItem>> queue,
                                              WarmupCallback callback, QString sessionId) {
    // Guards against the facade being destroyed while a thumbnail is being built; once that
    // happens the worker stops without reporting.
    QPointer<PreviewFacade> self(this);
    while (!queue->isEmpty()) {
        // The item is taken off the front before the await, so no other worker can pick the same
        // item.
        const WarmupItem item = queue->takeFirst();
        const std::optional<QString> preview =
            co_await thumbnails_->buildAndCachePreview(sessionId, item.path);
        if (!self) {
            co_return;
        }
        // No result and an empty path both count as failure and report an empty preview path.
        // `loading` is always false here because `started` has already reported loading.
        const bool failed = !preview || preview->isEmpty();
        callback(item.path, false, failed, failed ? QString() : *preview);
    }
}

QCoro::Task<QString> PreviewFacade::buildPreviewForLocalMedia(PreviewEntry entry,
                                                              QString sessionId) {
    // Checks the disk directly rather than the existence cache, so a file deleted since the last
    // rehydration gives "".
    if (!entry.isMedia() || !entry.isLocalFileAvailable || entry.localPath.isEmpty() ||
        !QFileInfo::exists(entry.localPath)) {
        co_return QString();
    }
    const std::optional<QString> preview =
        co_await thumbnails_->buildAndCachePreview(sessionId, entry.localPath);
    co_return preview.value_or(QString());
}

QCoro::Task<void> PreviewFacade::clearSession(QString sessionId) {
    co_await thumbnails_->clearSession(sessionId);
}
