/*
 * Plain functions over the core's transfer item details for the detail page. They key items, merge
 * pages of folder children without duplicates, build preview entries, choose category tabs, and
 * screen paths and names reported by the core or a peer. They share no state, and only
 * previewEntryFromTransferItem touches the disk.
 */
#include "presentation/desktop/detail/transfer_detail_items.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include "core_ffi/proto_enum.h"

namespace transfer_detail {

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

QString folderKey(const Item& item) {
    return text(item.relativepath());
}

QString itemKey(const Item& item) {
    if (!item.relativepath().empty()) {
        return text(item.relativepath());
    }
    // Items without a relative path fall back to the file id: id 42 keys as "file-id:42".
    return u"file-id:" + QString::number(item.fileid());
}

bool isFolder(const Item& item) {
    return readEnum(item.nodetype()) == core2app_entity::TRANSFER_ITEM_NODE_TYPE_DIRECTORY;
}

bool isMedia(const Item& item) {
    return readEnum(item.mediatype()) != core2app::TRANSFER_MEDIA_TYPE_UNKNOWN;
}

bool isLiveMedia(const Item& item) {
    const auto kind = readEnum(item.sourcemediakind());
    return kind == core2app_entity::TRANSFER_MEDIA_KIND_IOS_LIVE_PHOTO ||
           kind == core2app_entity::TRANSFER_MEDIA_KIND_ANDROID_MOTION_PHOTO;
}

void mergeTreeChildren(QList<Item>& children, const QList<Item>& items) {
    // Holds keys already present plus those added in this pass, so duplicates within items are
    // dropped too and the first occurrence wins.
    QSet<QString> keys;
    keys.reserve(children.size() + items.size());
    for (const Item& child : children) {
        keys.insert(itemKey(child));
    }
    for (const Item& item : items) {
        const QString key = itemKey(item);
        if (!keys.contains(key)) {
            keys.insert(key);
            children.append(item);
        }
    }
}

PreviewEntry previewEntryFromTransferItem(const Item& item) {
    PreviewEntry entry;
    entry.fileId = static_cast<int64_t>(item.fileid());
    entry.name = text(item.name());
    // Any media type other than video, unknown included, is treated as an image.
    entry.kind = readEnum(item.mediatype()) == core2app::TRANSFER_MEDIA_TYPE_VIDEO
                     ? PreviewEntryKind::video
                     : PreviewEntryKind::image;
    entry.size = static_cast<int64_t>(item.size());
    entry.localPath = text(item.localpath());
    entry.previewPath = text(item.previewpath());
    // Only an existing local file counts as available; an empty path skips the disk check.
    entry.isLocalFileAvailable = !entry.localPath.isEmpty() && QFileInfo::exists(entry.localPath);
    entry.isLivePhoto = isLiveMedia(item);
    // Only the first paired-video resource that has a local path is used.
    for (const auto& resource : item.mediaresources()) {
        if (readEnum(resource.role()) ==
                core2app_entity::TRANSFER_MEDIA_RESOURCE_ROLE_PAIRED_VIDEO &&
            !resource.localpath().empty()) {
            entry.pairedVideoPath = text(resource.localpath());
            break;
        }
    }
    return entry;
}

QList<CategoryTab> availableCategories(qint64 media, qint64 files, qint64 folders) {
    QList<CategoryTab> tabs;
    // Counts the kinds present. Media 3, files 0 and folders 2 give 2 kinds, so the tabs are All
    // (5), Media (3) and Folders (2).
    const int kinds = (media > 0 ? 1 : 0) + (files > 0 ? 1 : 0) + (folders > 0 ? 1 : 0);
    if (kinds >= 2) {
        // The All tab is keyed by the directory-child category and counts every kind.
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
    // Only cancelled or failed receives count; a send never does.
    return direction == core2app::TRANSFER_DETAIL_DIRECTION_RECEIVE &&
           (status == core2app_entity::TRANSFER_STATUS_CANCELLED ||
            status == core2app_entity::TRANSFER_STATUS_FAILED);
}

bool isUsableLocalPath(const QString& path) {
    if (path.isEmpty() || !QDir::isAbsolutePath(path)) {
        return false;
    }
    // Control characters reject the path outright, unlike displayName, which replaces them.
    for (const QChar c : path) {
        if (c.category() == QChar::Other_Control) {
            return false;
        }
    }
    const QString clean = QDir::cleanPath(path);
    // A single trailing separator is allowed because cleanPath strips it. "/a/b/" cleans to "/a/b"
    // and passes, while "/a/./b" also cleans to "/a/b" and fails.
    return clean == path || clean + u'/' == path;
}

QString displayName(const QString& name) {
    QString shown = name;
    // Replaces characters in place, so the length is unchanged; a tab in a name becomes a space.
    for (QChar& c : shown) {
        if (c.category() == QChar::Other_Control) {
            c = u' ';
        }
    }
    return shown;
}

}  // namespace transfer_detail
