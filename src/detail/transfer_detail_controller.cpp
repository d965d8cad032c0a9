/*
 * Holds the state of one transfer detail page. setTransferId and setInitialCategory take effect
 * only before start, which registers the tile provider, settles the category and asks for the
 * first root page. Root pages go into rootItems_ and the media model. The tree's rows are then
 * either appended or rebuilt from rootItems_ plus the stored children of expanded folders. Folder
 * pages go through fetchFolderPage and updateFolderRows, which patch only that folder's rows.
 * generation_ is bumped on each category change so that replies to older requests are dropped, and
 * announce refreshes the tabs and emits changed after each state change.
 */
#include "detail/transfer_detail_controller.h"

#include <QFileInfo>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantMap>

#include "bridge/proto_enum.h"
#include "core2app/ffi.pb.h"
#include "detail/detail_thumbnail_provider.h"
#include "detail/transfer_detail_items.h"
#include "detail/transfer_detail_services.h"
#include "i18n/translator.h"
#include "ui/toast/toast_sink.h"
#include "ui/transfer_id_text.h"

using namespace transfer_detail;
using core2app::Request_PageTransferItems;

namespace {

// Rejects values not above TRANSFER_CONTENT_CATEGORY_UNKNOWN and values outside the proto enum, so
// a stray number never becomes category_.
bool isKnownCategory(int category) {
    return category > core2app::TRANSFER_CONTENT_CATEGORY_UNKNOWN &&
           isKnownEnumValue<core2app::TransferContentCategory>(category);
}

QList<Item> itemsOf(const core2app::Response_PageTransferItems& page) {
    QList<Item> items;
    items.reserve(page.items_size());
    for (const auto& detail : page.items()) {
        items.append(itemFromCore(detail));
    }
    return items;
}

}  // namespace

// The scheduler starts with the session for id 0 and is moved to the transfer's own session in
// setTransferId. Until start, category_ is folder children.
TransferDetailController::TransferDetailController(TransferDetailServices services, QObject* parent)
    : QObject(parent),
      services_(std::make_unique<const TransferDetailServices>(std::move(services))),
      scheduler_(DetailPreviewScheduler::sessionIdFor(0), services_->thumbnails),
      media_(scheduler_),
      category_(core2app::TRANSFER_CONTENT_CATEGORY_DIRECTORY_CHILD) {}

TransferDetailController::~TransferDetailController() {
    // Pending previews are cancelled before the scheduler and the models are destroyed.
    scheduler_.cancelPending();
}

void TransferDetailController::setTransferId(qint64 id) {
    // Once started, the id is fixed, because the pages already requested belong to it. An equal id
    // does nothing.
    if (started_ || id == transferId_) {
        return;
    }
    transferId_ = id;
    scheduler_.setSessionId(DetailPreviewScheduler::sessionIdFor(id));
    announce();
}

QString TransferDetailController::transferIdText() const {
    return TransferIdText::format(transferId_);
}

void TransferDetailController::setTransferIdText(const QString& id) {
    if (const auto parsed = TransferIdText::parse(id)) {
        setTransferId(*parsed);
    }
}

void TransferDetailController::setInitialCategory(int category) {
    if (started_ || category == initialCategory_) {
        return;
    }
    initialCategory_ = category;
    announce();
}

void TransferDetailController::start() {
    if (started_) {
        return;
    }
    started_ = true;
    // The media grid's tile pictures.
    if (QQmlEngine* engine = qmlEngine(this);
        engine && !engine->imageProvider(QLatin1String(DetailThumbnailProvider::kName))) {
        engine->addImageProvider(QLatin1String(DetailThumbnailProvider::kName),
                                 new DetailThumbnailProvider);
    }
    // An unset or unknown initial category falls back to folder children.
    category_ = isKnownCategory(initialCategory_)
                    ? initialCategory_
                    : static_cast<int>(core2app::TRANSFER_CONTENT_CATEGORY_DIRECTORY_CHILD);
    announce();
    loadNextPage();
}

void TransferDetailController::announce() {
    QList<DetailTab> list;
    // Each available category becomes a tab, marked selected when it is the current category.
    for (const auto& tab : availableCategories(mediaCount_, fileCount_, folderCount_)) {
        list.append({tab, tab.category == category_});
    }
    if (list.size() <= 1) {
        list.clear();
    }
    tabs_.setTabs(list);
    emit changed();
}

bool TransferDetailController::isIncompleteReceive() const {
    return transfer_detail::isIncompleteReceive(direction_, status_);
}

QString TransferDetailController::noticeKind() const {
    if (!isIncompleteReceive()) {
        return {};
    }
    return status_ == core2app_entity::TRANSFER_STATUS_FAILED ? QStringLiteral("failed")
                                                              : QStringLiteral("canceled");
}

bool TransferDetailController::showMediaGrid() const {
    return category_ == core2app::TRANSFER_CONTENT_CATEGORY_MEDIA && !isIncompleteReceive();
}

void TransferDetailController::loadNextPage() {
    // Does nothing before start, while a root page is in flight, or after the list has ended. A
    // failed page leaves rootHasMore_ set, so calling this again retries it.
    if (!started_ || rootLoading_ || !rootHasMore_) {
        return;
    }
    fetchRootPage();
}

void TransferDetailController::reportViewport(qreal remainingBelow) {
    // A view that reports more content below than kLoadMoreExtent asks for nothing. After a
    // failure, scrolling does not retry; only an explicit loadNextPage does.
    if (remainingBelow > kLoadMoreExtent || rootFailed_ || rootLoading_) {
        return;
    }
    // Views report from inside their layout; the request starts once that has settled, unless
    // a page arrived meanwhile: the measure is then stale and the new page's report decides.
    const int generation = generation_;
    // The offset and generation taken now show whether anything came in before the queued call
    // runs: rootOffset_ moves with each page, and generation_ moves with each category change.
    const uint32_t measuredOffset = rootOffset_;
    QMetaObject::invokeMethod(
        this,
        [this, generation, measuredOffset] {
            if (generation == generation_ && measuredOffset == rootOffset_) {
                loadNextPage();
            }
        },
        Qt::QueuedConnection);
}

QCoro::Task<void> TransferDetailController::fetchRootPage() {
    // self guards the code after the await, because the page may be destroyed while the request is
    // out.
    QPointer<TransferDetailController> self(this);
    const int generation = generation_;
    rootLoading_ = true;
    rootFailed_ = false;
    // rootLoading_ is set and announced before the await, so loadNextPage and reportViewport
    // ignore further calls until the reply comes.
    announce();

    Request_PageTransferItems request;
    request.set_transferid(static_cast<uint64_t>(transferId_));
    request.set_category(static_cast<core2app::TransferContentCategory>(category_));
    request.set_parentrelativepath(std::string());
    request.set_offset(rootOffset_);
    request.set_pagesize(kPageSize);
    // The offset that was sent is kept so the code below can check that the reply's cursor moved
    // past it.
    const uint32_t offset = rootOffset_;
    auto reply = co_await services_->pages.pageTransferItems(std::move(request));
    // A reply for an older generation is dropped without touching any state; resetPage has already
    // cleared rootLoading_ for the new category.
    if (!self || generation != generation_) {
        co_return;
    }
    rootLoading_ = false;
    if (!reply) {
        rootFailed_ = true;
        announce();
        co_return;
    }
    // These are read before the reply's direction, status and category can change them.
    const bool gridBefore = showMediaGrid();
    const bool badgesBefore = isIncompleteReceive();
    const QList<Item> items = itemsOf(*reply);
    rootItems_.append(items);
    media_.append(items);
    rootOffset_ = reply->nextoffset();
    mediaCount_ = reply->mediacount();
    fileCount_ = reply->filecount();
    folderCount_ = reply->directorycount();
    direction_ = readEnum(reply->direction());
    status_ = readEnum(reply->transferstatus());
    if (isKnownCategory(reply->category())) {
        category_ = reply->category();
    }
    // A cursor that does not move, or a page that brings nothing, ends the list: asking again
    // would only get the same answer.
    rootHasMore_ = reply->hasmore() && reply->nextoffset() > offset && !items.isEmpty();
    // Example: the first page of an incomplete receive turns badges on, so every row is rebuilt
    // with badges. When neither the grid nor the badges flip, only the new items' rows are
    // appended.
    if (gridBefore != showMediaGrid() || badgesBefore != isIncompleteReceive()) {
        rebuildTree();
    } else {
        appendRootRows(items);
    }
    announce();
    emit rootPageArrived();
}

void TransferDetailController::selectCategory(int category) {
    // Ignores re-selecting the current category and any unknown category.
    if (!started_ || category == category_ || !isKnownCategory(category)) {
        return;
    }
    category_ = category;
    // All folder state is cleared, because folder children, cursors, hints and open state belong
    // to the old category's list.
    folderChildren_.clear();
    folderChildKeys_.clear();
    folderRowHints_.clear();
    statusRowHints_.clear();
    expanded_.clear();
    loadingFolders_.clear();
    failedFolders_.clear();
    folderOffsets_.clear();
    folderHasMore_.clear();
    // resetPage bumps generation_, so any root or folder reply still in flight is ignored when it
    // resumes.
    resetPage();
    announce();
    loadNextPage();
}

void TransferDetailController::resetPage() {
    ++generation_;
    scheduler_.cancelPending();
    rootItems_.clear();
    media_.clear();
    rootOffset_ = 0;
    rootHasMore_ = true;
    rootFailed_ = false;
    rootLoading_ = false;
    // Runs after rootItems_ is cleared, which leaves the tree empty.
    rebuildTree();
    emit jumpToTop();
}

void TransferDetailController::toggleFolder(const QString& folderKey) {
    // Collapsing keeps the folder's loaded children, so opening it again shows them without a new
    // request.
    if (expanded_.contains(folderKey)) {
        expanded_.remove(folderKey);
        rebuildTree();
        return;
    }
    expanded_.insert(folderKey);
    // Opening clears an earlier failure so the retry line goes away. A fetch starts only when the
    // folder has no stored children; those are stored only by a successful page, so a folder whose
    // first page failed fetches again.
    failedFolders_.remove(folderKey);
    rebuildTree();
    if (!folderChildren_.contains(folderKey)) {
        loadFolderPage(folderKey);
    }
}

void TransferDetailController::loadFolderPage(const QString& folderKey) {
    // Allows one fetch per folder at a time; a call for a folder already in flight is ignored.
    if (!started_ || loadingFolders_.contains(folderKey)) {
        return;
    }
    fetchFolderPage(folderKey);
}

QCoro::Task<void> TransferDetailController::fetchFolderPage(QString folderKey) {
    QPointer<TransferDetailController> self(this);
    const int generation = generation_;
    loadingFolders_.insert(folderKey);
    failedFolders_.remove(folderKey);
    // Refreshes the folder's row to show it loading. With no children yet, statusRow shows no line
    // while reading.
    updateFolderRows(folderKey, {});

    Request_PageTransferItems request;
    request.set_transferid(static_cast<uint64_t>(transferId_));
    request.set_category(core2app::TRANSFER_CONTENT_CATEGORY_DIRECTORY_CHILD);
    request.set_parentrelativepath(folderKey.toStdString());
    // Each folder keeps its own cursor; its first page starts at 0.
    const uint32_t offset = folderOffsets_.value(folderKey, 0);
    request.set_offset(offset);
    request.set_pagesize(kPageSize);
    auto reply = co_await services_->pages.pageTransferItems(std::move(request));
    if (!self || generation != generation_) {
        co_return;
    }
    loadingFolders_.remove(folderKey);
    if (!reply) {
        failedFolders_.insert(folderKey);
        updateFolderRows(folderKey, {});
        co_return;
    }
    // Indexing with [] creates both entries on the folder's first successful page. Only the items
    // returned here get rows, and only they count toward whether the folder goes on.
    const QList<Item> added =
        mergeTreeChildren(folderChildren_[folderKey], folderChildKeys_[folderKey], itemsOf(*reply));
    folderOffsets_[folderKey] = reply->nextoffset();
    // As with the root list, a folder ends when its cursor stops moving or a page adds nothing.
    folderHasMore_[folderKey] =
        reply->hasmore() && reply->nextoffset() > offset && !added.isEmpty();
    updateFolderRows(folderKey, added);
}

TransferDetailTreeModel::Row TransferDetailController::itemRow(const Item& item, int depth) const {
    TransferDetailTreeModel::Row row;
    row.kind = TransferDetailTreeModel::RowKind::item;
    row.depth = depth;
    row.item = item;
    const bool folder = item.folder;
    // Only folders carry a key, and the open and loading flags are looked up by it.
    const QString key = folder ? folderKey(item) : QString();
    row.folderKey = key;
    row.expanded = folder && expanded_.contains(key);
    row.folderLoading = folder && loadingFolders_.contains(key);
    // Badges show only for an incomplete receive, marking each item as received or not.
    if (isIncompleteReceive()) {
        row.badge =
            item.transferCompleted ? QStringLiteral("received") : QStringLiteral("notReceived");
    }
    return row;
}

std::optional<TransferDetailTreeModel::Row> TransferDetailController::statusRow(const QString& key,
                                                                                int depth) const {
    using Kind = TransferDetailTreeModel::RowKind;
    const bool noChildren = folderChildren_.value(key).isEmpty();
    TransferDetailTreeModel::Row status;
    status.depth = depth + 1;
    status.folderKey = key;
    // The order of these checks picks one line: reading, then retry, then load more, then empty.
    // Example: a folder reading its first page shows no line, while one reading a later page shows
    // reading. A finished folder that has children and no more pages shows none.
    if (loadingFolders_.contains(key)) {
        if (noChildren) {
            return std::nullopt;
        }
        status.kind = Kind::reading;
    } else if (failedFolders_.contains(key)) {
        status.kind = Kind::retry;
    } else if (folderHasMore_.value(key, false)) {
        status.kind = Kind::loadMore;
    } else if (noChildren) {
        status.kind = Kind::empty;
    } else {
        return std::nullopt;
    }
    return status;
}

void TransferDetailController::appendItemRows(QList<TransferDetailTreeModel::Row>& rows,
                                              const Item& item, int depth,
                                              QSet<QString>& openPath) const {
    rows.append(itemRow(item, depth));
    const QString key = rows.last().folderKey;
    // A folder listed inside itself is shown but not opened again.
    if (!rows.last().expanded || openPath.contains(key)) {
        return;
    }
    // openPath holds only the folders open along the current path and is emptied again after the
    // children. The same folder key can therefore still open in another branch.
    openPath.insert(key);
    const auto children = folderChildren_.value(key);
    for (const auto& child : children) {
        appendItemRows(rows, child, depth + 1, openPath);
    }
    openPath.remove(key);
    // The status line comes after all the children, one level deeper than the folder's row.
    if (auto status = statusRow(key, depth)) {
        rows.append(std::move(*status));
    }
}

void TransferDetailController::appendRootRows(const QList<Item>& items) {
    // With the media grid as the body the tree stays empty, so new items add no rows.
    if (showMediaGrid()) {
        return;
    }
    QList<TransferDetailTreeModel::Row> rows;
    rows.reserve(items.size());
    QSet<QString> openPath;
    for (const auto& item : items) {
        appendItemRows(rows, item, 0, openPath);
    }
    // Rows are inserted at the end, and the rows already shown, with their open folders, stay as
    // they are.
    tree_.replaceRows(tree_.rows().size(), 0, std::move(rows));
}

qsizetype TransferDetailController::folderRowIndex(const QString& key) const {
    const auto& rows = tree_.rows();
    auto isFolderRow = [&](qsizetype at) {
        return at >= 0 && at < rows.size() &&
               rows[at].kind == TransferDetailTreeModel::RowKind::item && rows[at].item.folder &&
               rows[at].folderKey == key;
    };
    // The cached index is tried first and checked, because rows shift when others are inserted; a
    // full scan then refreshes it. The hint map is mutable so this const lookup can update it.
    const qsizetype hint = folderRowHints_.value(key, -1);
    if (isFolderRow(hint)) {
        return hint;
    }
    for (qsizetype at = 0; at < rows.size(); ++at) {
        if (isFolderRow(at)) {
            folderRowHints_[key] = at;
            return at;
        }
    }
    return -1;
}

void TransferDetailController::updateFolderRows(const QString& key, const QList<Item>& added) {
    const auto& rows = tree_.rows();
    const qsizetype at = folderRowIndex(key);
    // A folder that is not shown (under a collapsed parent, or with the grid as body) has no rows
    // to patch; its state stays in the hashes for the next build.
    if (at < 0) {
        return;
    }
    // Depth and open state are copied before any replaceRows call changes the rows that this
    // reference reads.
    const int depth = rows[at].depth;
    const bool wasOpen = rows[at].expanded;
    QList<TransferDetailTreeModel::Row> fresh;
    if (wasOpen) {
        // The folder's rows end at its status line, when it has one, else at the next row
        // that is not below it.
        auto isStatus = [&](qsizetype row) {
            return row > at && row < rows.size() &&
                   rows[row].kind != TransferDetailTreeModel::RowKind::item &&
                   rows[row].depth == depth + 1 && rows[row].folderKey == key;
        };
        // Example: a folder at row 4 with depth 1, children at rows 5 to 7 with depth 2, and a
        // status line at row 8 gives end 8, hasStatus true and tail 8. Without that line the scan
        // stops at the first row of depth 1 or less, so end is 7 and tail is 8.
        qsizetype end = statusRowHints_.value(key, -1);
        if (!isStatus(end)) {
            end = at + 1;
            while (end < rows.size() && rows[end].depth > depth) {
                ++end;
            }
            --end;
        }
        const bool hasStatus = isStatus(end);
        const qsizetype tail = hasStatus ? end : end + 1;
        QSet<QString> openPath{key};
        for (const auto& child : added) {
            appendItemRows(fresh, child, depth + 1, openPath);
        }
        const auto status = statusRow(key, depth);
        if (status) {
            fresh.append(*status);
        }
        // The new rows go in at tail, with the status line last, so this is where the status line
        // lands.
        const qsizetype statusAt = tail + fresh.size() - 1;
        // The old status line, if there is one, is replaced, and the added children go in just
        // before the new one, so the children already shown keep their rows.
        tree_.replaceRows(tail, hasStatus ? 1 : 0, std::move(fresh));
        if (status) {
            statusRowHints_[key] = statusAt;
        } else {
            statusRowHints_.remove(key);
        }
    }
    // The folder's own row is rebuilt last, read fresh from the tree, so that its loading and open
    // flags are current. One row replaces one row.
    tree_.replaceRows(at, 1, {itemRow(tree_.rows()[at].item, depth)});
}

void TransferDetailController::rebuildTree() {
    QList<TransferDetailTreeModel::Row> rows;
    if (showMediaGrid()) {
        tree_.setRows(std::move(rows));
        return;
    }
    rows.reserve(rootItems_.size());
    QSet<QString> openPath;
    for (const auto& item : rootItems_) {
        appendItemRows(rows, item, 0, openPath);
    }
    tree_.setRows(std::move(rows));
}

std::optional<Item> TransferDetailController::itemAt(const QString& source, int row) const {
    // Any source other than "media" reads the tree.
    return source == u"media" ? media_.itemAt(row) : tree_.itemAt(row);
}

void TransferDetailController::toast(const QString& key, AppToastKind kind) {
    services_->toasts.toast(kind, services_->texts.text(key, {}));
}

void TransferDetailController::openRow(const QString& source, int row) {
    const auto item = itemAt(source, row);
    if (!item) {
        return;
    }
    // A folder row opens or closes; any other item is opened as a file.
    if (item->folder) {
        toggleFolder(folderKey(*item));
        return;
    }
    openItem(*item);
}

QCoro::Task<void> TransferDetailController::openItem(Item item) {
    const bool media = item.media;
    const QString localPath = item.localPath;
    // For an incomplete receive, an item that never arrived, or whose completed file is gone, gets
    // its own message instead of opening. A missing item is shown as an error for a failed
    // transfer and as info otherwise.
    if (isIncompleteReceive()) {
        if (!item.transferCompleted) {
            toast(media ? QStringLiteral("transferPreview.receiveIncompleteMediaUnavailable")
                        : QStringLiteral("transferPreview.receiveIncompleteFileUnavailable"),
                  status_ == core2app_entity::TRANSFER_STATUS_FAILED ? AppToastKind::error
                                                                     : AppToastKind::info);
            co_return;
        }
        if (localPath.isEmpty() || !QFileInfo::exists(localPath)) {
            toast(media ? QStringLiteral("transferPreview.receiveCompletedMediaUnavailable")
                        : QStringLiteral("transferPreview.receiveCompletedFileUnavailable"),
                  AppToastKind::error);
            co_return;
        }
    }
    // Only a plain absolute path the core gave goes to the opener; anything else is missing.
    if (!isUsableLocalPath(localPath)) {
        toast(QStringLiteral("transferPreview.missingFile"), AppToastKind::error);
        co_return;
    }
    // The file actions outlive the page.
    DetailFileActions& files = services_->files;
    co_await files.openFile(localPath, QPointer<QObject>(this));
}

bool TransferDetailController::canRevealLocation(const Item& item) const {
    const QString& localPath = item.localPath;
    // Reveal is offered only for a usable path, and not for items an incomplete receive never got.
    if (localPath.isEmpty() || !isUsableLocalPath(localPath)) {
        return false;
    }
    if (isIncompleteReceive() && !item.transferCompleted) {
        return false;
    }
    const QFileInfo info(localPath);
    // isSymLink also accepts a link whose target is gone, which exists alone would reject.
    return info.exists() || info.isSymLink();
}

QVariantList TransferDetailController::menuEntries(const QString& source, int row) const {
    const auto item = itemAt(source, row);
    if (!item) {
        return {};
    }
    const bool folder = item->folder;
    auto entry = [](const QString& value, const QString& key, bool enabled) {
        return QVariantMap{{QStringLiteral("value"), value},
                           {QStringLiteral("labelKey"), key},
                           {QStringLiteral("enabled"), enabled}};
    };
    QVariantList entries;
    entries.append(entry(QStringLiteral("open"),
                         !folder ? QStringLiteral("transferDetail.open")
                         : expanded_.contains(folderKey(*item))
                             ? QStringLiteral("transferDetail.collapse")
                             : QStringLiteral("transferDetail.expand"),
                         true));
    entries.append(entry(QStringLiteral("reveal"),
                         folder ? QStringLiteral("transferDetail.openFolderOriginalLocation")
                                : QStringLiteral("transferDetail.openOriginalLocation"),
                         canRevealLocation(*item)));
    // Copy is listed only when the item has a path; open is always enabled.
    if (!item->localPath.isEmpty()) {
        entries.append(
            entry(QStringLiteral("copy"), QStringLiteral("transferDetail.copyPath"), true));
    }
    return entries;
}

QString TransferDetailController::menuKey(const QString& source, int row) const {
    if (source == u"media") {
        const auto item = media_.itemAt(row);
        // A media item is named by itemKey, and a tree row by its identity; status lines give an
        // empty key.
        return item ? itemKey(*item) : QString();
    }
    const auto& rows = tree_.rows();
    if (row < 0 || row >= rows.size() || rows[row].kind != TransferDetailTreeModel::RowKind::item) {
        return {};
    }
    return rows[row].identity;
}

int TransferDetailController::rowOfMenuKey(const QString& source, const QString& key) const {
    if (key.isEmpty()) {
        return -1;
    }
    if (source == u"media") {
        for (int row = 0; row < media_.rowCount(); ++row) {
            if (const auto item = media_.itemAt(row); item && itemKey(*item) == key) {
                return row;
            }
        }
        return -1;
    }
    const auto& rows = tree_.rows();
    for (int row = 0; row < rows.size(); ++row) {
        if (rows[row].kind == TransferDetailTreeModel::RowKind::item && rows[row].identity == key) {
            return row;
        }
    }
    return -1;
}

void TransferDetailController::triggerMenu(const QString& source, const QString& key,
                                           const QString& value) {
    // The row is found again from the key because pages arriving while the menu was open may have
    // moved it. A missing item, or an unknown value, does nothing.
    const int row = rowOfMenuKey(source, key);
    const auto item = itemAt(source, row);
    if (!item) {
        return;
    }
    if (value == u"open") {
        openRow(source, row);
    } else if (value == u"copy") {
        copyItemPath(*item);
    } else if (value == u"reveal") {
        revealItem(*item);
    }
}

void TransferDetailController::copyItemPath(const Item& item) {
    if (item.localPath.isEmpty()) {
        return;
    }
    services_->files.copyText(item.localPath);
    toast(QStringLiteral("transferDetail.pathCopied"), AppToastKind::info);
}

QCoro::Task<void> TransferDetailController::revealItem(Item item) {
    const QString localPath = item.localPath;
    // An unusable path skips the file actions and is reported as missing.
    DesktopFileRevealResult result = DesktopFileRevealResult::missingPath;
    if (isUsableLocalPath(localPath)) {
        QPointer<TransferDetailController> self(this);
        DetailFileActions& files = services_->files;
        result = co_await files.reveal(localPath, item.folder);
        // The page may be gone after the await, and then no toast is shown.
        if (!self) {
            co_return;
        }
    }
    switch (result) {
        case DesktopFileRevealResult::missingPath:
            toast(QStringLiteral("transferDetail.originalLocationMissing"), AppToastKind::error);
            break;
        case DesktopFileRevealResult::failed:
            toast(QStringLiteral("transferDetail.openOriginalLocationFailed"), AppToastKind::error);
            break;
        case DesktopFileRevealResult::success:
            break;
    }
}
