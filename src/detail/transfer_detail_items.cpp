/*
 * Turns the core's per-item transfer detail into the page's Item, then derives from Items the
 * keys, preview entries and category tabs the detail page uses. itemKey and mergeTreeChildren
 * together keep a folder's child list free of repeats as further pages arrive. availableCategories
 * builds the tab bar from per-kind counts, and the path and name helpers vet strings from the core
 * or a peer before they reach the opener or the screen.
 */
#include "detail/transfer_detail_items.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include "bridge/proto_enum.h"
#include "common/text/shown_name.h"
#include "core2app/ffi.pb.h"

namespace transfer_detail {

namespace {

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

}  // namespace

Item itemFromCore(const core2app::TransferItemDetail& detail) {
    Item item;
    item.fileId = detail.fileid();
    item.name = text(detail.name());
    item.relativePath = text(detail.relativepath());
    item.localPath = text(detail.localpath());
    item.previewPath = text(detail.previewpath());
    // Only the first paired-video resource with a non-empty local path is kept. An item with none
    // keeps pairedVideoPath empty.
    for (const auto& resource : detail.mediaresources()) {
        if (readEnum(resource.role()) ==
                core2app_entity::TRANSFER_MEDIA_RESOURCE_ROLE_PAIRED_VIDEO &&
            !resource.localpath().empty()) {
            item.pairedVideoPath = text(resource.localpath());
            break;
        }
    }
    item.size = detail.size();
    item.directoryFileCount = detail.directoryfilecount();
    item.folder = readEnum(detail.nodetype()) == core2app_entity::TRANSFER_ITEM_NODE_TYPE_DIRECTORY;
    const auto mediaType = readEnum(detail.mediatype());
    // Any known media type, video included, counts as media; video is the narrower flag.
    item.media = mediaType != core2app::TRANSFER_MEDIA_TYPE_UNKNOWN;
    item.video = mediaType == core2app::TRANSFER_MEDIA_TYPE_VIDEO;
    const auto kind = readEnum(detail.sourcemediakind());
    item.live = kind == core2app_entity::TRANSFER_MEDIA_KIND_IOS_LIVE_PHOTO ||
                kind == core2app_entity::TRANSFER_MEDIA_KIND_ANDROID_MOTION_PHOTO;
    item.transferCompleted = detail.transfercompleted();
    return item;
}

QString folderKey(const Item& item) {
    return item.relativePath;
}

QString itemKey(const Item& item) {
    if (!item.relativePath.isEmpty()) {
        return item.relativePath;
    }
    // Without a relative path the key falls back to the file id, so two such items with different
    // ids stay apart.
    return u"file-id:" + QString::number(item.fileId);
}

// keys must already hold the key of each entry in children, and both are updated together. So a
// key repeated within items is appended once: children keyed {a} and items a, b, b append and
// return only [b].
QList<Item> mergeTreeChildren(QList<Item>& children, QSet<QString>& keys,
                              const QList<Item>& items) {
    QList<Item> added;
    for (const Item& item : items) {
        const QString key = itemKey(item);
        if (!keys.contains(key)) {
            keys.insert(key);
            children.append(item);
            added.append(item);
        }
    }
    return added;
}

PreviewEntry previewEntryFromTransferItem(const Item& item) {
    PreviewEntry entry;
    entry.fileId = static_cast<int64_t>(item.fileId);
    entry.name = item.name;
    entry.kind = item.video ? PreviewEntryKind::video : PreviewEntryKind::image;
    entry.size = static_cast<int64_t>(item.size);
    entry.localPath = item.localPath;
    entry.previewPath = item.previewPath;
    // The disk is checked at call time, so two calls for the same item can differ.
    entry.isLocalFileAvailable = !entry.localPath.isEmpty() && QFileInfo::exists(entry.localPath);
    entry.isLivePhoto = item.live;
    if (!item.pairedVideoPath.isEmpty()) {
        entry.pairedVideoPath = item.pairedVideoPath;
    }
    return entry;
}

QList<CategoryTab> availableCategories(qint64 media, qint64 files, qint64 folders) {
    QList<CategoryTab> tabs;
    // For example media 3, files 0, folders 2 gives 2 kinds, so the tabs are All 5, Media 3,
    // Folders 2. One kind gives only its own tab, and none gives an empty list.
    const int kinds = (media > 0 ? 1 : 0) + (files > 0 ? 1 : 0) + (folders > 0 ? 1 : 0);
    if (kinds >= 2) {
        tabs.append({core2app::TRANSFER_CONTENT_CATEGORY_DIRECTORY_CHILD,
                     QStringLiteral("transferDetail.all"), media + files + folders});
    }
    if (media > 0) {
        tabs.append({core2app::TRANSFER_CONTENT_CATEGORY_MEDIA,
                     QStringLiteral("transferDetail.media"), media});
    }
    if (files > 0) {
        tabs.append({core2app::TRANSFER_CONTENT_CATEGORY_FILE,
                     QStringLiteral("transferDetail.files"), files});
    }
    if (folders > 0) {
        tabs.append({core2app::TRANSFER_CONTENT_CATEGORY_DIRECTORY,
                     QStringLiteral("transferDetail.folders"), folders});
    }
    return tabs;
}

bool isIncompleteReceive(core2app::TransferDetailDirection direction,
                         core2app_entity::TransferStatus status) {
    return direction == core2app::TRANSFER_DETAIL_DIRECTION_RECEIVE &&
           (status == core2app_entity::TRANSFER_STATUS_CANCELLED ||
            status == core2app_entity::TRANSFER_STATUS_FAILED);
}

bool isUsableLocalPath(const QString& path) {
    if (path.isEmpty() || !QDir::isAbsolutePath(path)) {
        return false;
    }
    for (const QChar c : path) {
        if (c.category() == QChar::Other_Control) {
            return false;
        }
    }
    const QString clean = QDir::cleanPath(path);
    // cleanPath drops a trailing slash, so "/a/b/" cleans to "/a/b" and passes. "/a/./b" also
    // cleans to "/a/b" but fails, since it differs.
    return clean == path || clean + u'/' == path;
}

QString displayName(const QString& name) {
    return shownName(name);
}

}  // namespace transfer_detail
