/*
 * Keeps a flat list of transfer ids as the rows of a QML list, and turns each record state a
 * subclass publishes into row inserts, removals, resets and per-role change notices. Loading goes
 * through the RecordListPages object the subclass hands to usePages. Page reads are counted, so a
 * single-record read asked for during one waits in readAfterPage_ until no page loads. Each record
 * has at most one readNow loop running: inFlight_ marks it, dirty_ asks that loop for one more
 * pass, and retries_ calls readNow again after a failed read. record_roles turns record data that
 * both sides share into role values.
 */
#include "records/model/transfer_record_list_model.h"

#include <QPointer>
#include <QScopeGuard>

#include <algorithm>

#include "common/logger/app_logger.h"
#include "common/text/shown_name.h"
#include "records/model/record_list_pages.h"
#include "records/support/record_list_perf_metrics.h"
#include "records/support/transfer_record_sync_support.h"
#include "ui/transfer_id_text.h"

// retries_ is declared after deps_, so deps_.clock has already been moved in here. Each retry that
// comes due goes through readNow, and so meets the same page and in-flight checks as any other
// request.
TransferRecordListModel::TransferRecordListModel(QString side, RecordListDependencies dependencies,
                                                 QObject* parent)
    : QAbstractListModel(parent),
      side_(std::move(side)),
      deps_(std::move(dependencies)),
      retries_(deps_.clock, [this](qint64 id) { readNow(id); }) {}

// Ends the connections that follow() made; close() leaves subscriptions_ empty, so after close()
// this loop has nothing to do.
TransferRecordListModel::~TransferRecordListModel() {
    for (const auto& subscription : subscriptions_) {
        QObject::disconnect(subscription);
    }
}

// pages_ is set only by usePages, so this method and isClosed need the subclass to have called
// usePages first.
bool TransferRecordListModel::hasMore() const {
    return pages_->hasMore();
}

bool TransferRecordListModel::isClosed() const {
    return pages_->closed();
}

void TransferRecordListModel::init() {
    initAsync();
}

void TransferRecordListModel::loadRecords() {
    loadRecordsAsync();
}

void TransferRecordListModel::loadMore() {
    loadMoreAsync();
}

QCoro::Task<void> TransferRecordListModel::initAsync() {
    // A second init, or one after close(), does nothing; the flag is set before any await, so two
    // calls in a row start a single load.
    if (initStarted_ || pages_->closed()) {
        co_return;
    }
    initStarted_ = true;
    RecordListPerfMetrics::ensureStarted();
    pages_->publishStatus(RecordListStatus::firstLoading);
    // Followed before page one is read: a change while it loads is read after it.
    if (deps_.events != nullptr) {
        subscriptions_ = follow(*deps_.events);
    }
    co_await loadRecordsAsync();
}

QCoro::Task<void> TransferRecordListModel::loadRecordsAsync() {
    // The model may be destroyed while the page loads; the guarded pointer then turns the signal
    // into a no-op.
    QPointer<TransferRecordListModel> self(this);
    const bool loaded = co_await readPage(pages_->loadFirstPage());
    if (self && loaded) {
        emit pageLoaded();
    }
}

QCoro::Task<void> TransferRecordListModel::loadMoreAsync() {
    QPointer<TransferRecordListModel> self(this);
    const bool loaded = co_await readPage(pages_->loadNextPage());
    if (self && loaded) {
        emit pageLoaded();
    }
}

QCoro::Task<bool> TransferRecordListModel::readPage(QCoro::Task<bool> page) {
    QPointer<TransferRecordListModel> self(this);
    // pageReads_ counts overlapping page loads, such as page one and a next page at once: the
    // first to end lowers it from 2 to 1 and reads nothing, and only the last, at 0, reads the
    // queued records. The scope guard lowers the count even when the awaited page throws.
    ++pageReads_;
    bool loaded = false;
    {
        const auto ended = qScopeGuard([self] {
            if (self) {
                --self->pageReads_;
            }
        });
        loaded = co_await std::move(page);
    }
    if (self && pageReads_ == 0 && !pages_->closed()) {
        // std::exchange empties readAfterPage_ before the loop, so the loop walks a snapshot; with
        // pageReads_ at 0, these readNow calls start reads instead of queueing the id again.
        for (qint64 id : std::exchange(readAfterPage_, {})) {
            readNow(id);
        }
    }
    co_return loaded;
}

void TransferRecordListModel::usePages(RecordListPages& pages) {
    pages_ = &pages;
    // Each page shown is reported to pageShown, which ends the retries that the page makes stale.
    pages.onPageShown(
        [this](const QList<qint64>& ids, bool firstPage) { pageShown(ids, firstPage); });
}

void TransferRecordListModel::close() {
    // Closing the pages first makes readNow's loop and afterRead see closed() and stop. The
    // exchange leaves subscriptions_ empty, so the destructor does not disconnect them a second
    // time.
    pages_->close();
    retries_.clear();
    for (const auto& subscription : std::exchange(subscriptions_, {})) {
        QObject::disconnect(subscription);
    }
}

QCoro::Task<void> TransferRecordListModel::refreshRecord(qint64 transferId) {
    // A change starts the reads afresh: a retry that waits gives way to this read.
    retries_.forget(transferId);
    return readNow(transferId);
}

QCoro::Task<void> TransferRecordListModel::readNow(qint64 transferId) {
    // A page being read may show the record as it was before this change: it is read after.
    if (pageReads_ > 0) {
        readAfterPage_.insert(transferId);
        co_return;
    }
    // dirty_ is a set, so any number of requests during a running read collapse into one entry,
    // which the loop below turns into a single extra pass.
    if (inFlight_.contains(transferId)) {
        dirty_.insert(transferId);
        co_return;
    }
    QPointer<TransferRecordListModel> self(this);
    inFlight_.insert(transferId);
    // However the drain ends, a read that threw included, later requests read again.
    const auto drained = qScopeGuard([self, transferId] {
        if (self) {
            self->inFlight_.remove(transferId);
        }
    });
    do {
        // Cleared before the await, so only requests that arrive during this read mark the record
        // dirty again.
        dirty_.remove(transferId);
        // This read stands for a retry that waits.
        retries_.readStarts(transferId);
        const std::optional<CoreError> error = co_await readRecord(transferId);
        // The model was destroyed during the read, so none of its members may be touched; the
        // guard above skips its removal for the same reason.
        if (!self) {
            co_return;
        }
        // A page began loading during the read, so the repeat that was asked for moves to
        // readAfterPage_ and waits for that page; since dirty_ no longer holds the id, the loop
        // ends.
        if (pageReads_ > 0 && dirty_.remove(transferId)) {
            readAfterPage_.insert(transferId);
        }
        // A request that came meanwhile reads again: this answer is not the last word.
        const bool superseded = dirty_.contains(transferId) || readAfterPage_.contains(transferId);
        afterRead(transferId, error, superseded);
    } while (dirty_.contains(transferId) && !pages_->closed());
}

void TransferRecordListModel::afterRead(qint64 transferId, const std::optional<CoreError>& error,
                                        bool superseded) {
    // A failure is logged on every path, retried or not.
    if (error) {
        logger().error(u"拉取单条记录失败, transferId: " + QString::number(transferId),
                       error->toString());
    }
    // Success, a newer read to follow, or a closed list drops the record's failure history. Only a
    // failure that is the latest answer goes to retries_.failed, which may later call readNow
    // through the constructor's callback.
    if (!error || superseded || pages_->closed()) {
        retries_.forget(transferId);
        return;
    }
    retries_.failed(transferId);
}

void TransferRecordListModel::endRetries(qint64 transferId) {
    // The second argument tells retries_ whether a read of this id is running at this moment.
    retries_.end(transferId, inFlight_.contains(transferId));
}

void TransferRecordListModel::pageShown(const QList<qint64>& ids, bool firstPage) {
    // A page asked for after the read that failed shows the record as it is now; page one
    // also drops the rows it does not list.
    if (firstPage) {
        // Page one ends every record that has a running read or a pending retry, listed or not.
        // The set holds each id once, so id 7, both in flight and retried, gets a single
        // endRetries call.
        QSet<qint64> ended(inFlight_);
        for (qint64 id : retries_.ids()) {
            ended.insert(id);
        }
        for (qint64 id : ended) {
            endRetries(id);
        }
        return;
    }
    // A later page ends only the ids it lists that have a read running or a retry pending.
    for (qint64 id : ids) {
        if (inFlight_.contains(id) || retries_.contains(id)) {
            endRetries(id);
        }
    }
}

int TransferRecordListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat, so only the invalid root parent has children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant TransferRecordListModel::data(const QModelIndex& index, int role) const {
    // checkIndex rejects indexes of other models, rows out of range and child indexes, so rows_.at
    // below stays in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const qint64 id = rows_.at(index.row());
    // The id role is answered here for every side, as text, and also serves DisplayRole; every
    // other role goes to the subclass's entryData.
    if (role == TransferIdRole || role == Qt::DisplayRole) {
        return TransferIdText::format(id);
    }
    return entryData(id, role);
}

QHash<int, QByteArray> TransferRecordListModel::roleNames() const {
    // Built on the first call and then shared. get() walks it, so every role listed here becomes a
    // key of its map.
    static const QHash<int, QByteArray> names = {
        {TransferIdRole, "transferId"},
        {StatusRole, "status"},
        {DeviceIdRole, "deviceId"},
        {DeviceNameRole, "deviceName"},
        {DevicePlatformRole, "devicePlatform"},
        {HasProgressRole, "hasProgress"},
        {TransferredBytesRole, "transferredBytes"},
        {TotalBytesRole, "totalBytes"},
        {SpeedRole, "speed"},
        {RemainingMsRole, "remainingMs"},
        {PausedReasonRole, "pausedReason"},
        {PausedByRole, "pausedBy"},
        {PauseOriginRole, "pauseOrigin"},
        {FailedReasonRole, "failedReason"},
        {CancelledReasonRole, "cancelledReason"},
        {TotalSizeRole, "totalSize"},
        {TotalItemCountRole, "totalItemCount"},
        {TopLevelItemCountRole, "topLevelItemCount"},
        {MediaCountRole, "mediaCount"},
        {FileCountRole, "fileCount"},
        {DirectoryCountRole, "directoryCount"},
        {PreviewEntriesRole, "previewEntries"},
        {PreviewTotalCountRole, "previewTotalCount"},
        {PreviewMediaCountRole, "previewMediaCount"},
        {PreviewFileCountRole, "previewFileCount"},
        {PreviewDirectoryCountRole, "previewDirectoryCount"},
        {StateTextRole, "stateText"},
    };
    return names;
}

bool TransferRecordListModel::maybeLoadMore(qreal distanceToEnd) {
    // A negative distance, as from overscrolling past the end, counts as 0 (for example, -15
    // becomes 0); TransferRecordPagingController makes the decision itself.
    if (!TransferRecordPagingController::shouldLoadMore(std::max<qreal>(0, distanceToEnd),
                                                        hasMore(), loadingMore())) {
        return false;
    }
    loadMore();
    return true;
}

QVariantMap TransferRecordListModel::get(int row) const {
    QVariantMap map;
    // The bound is rows_.size(), so an empty model gives an empty map for any row.
    if (row < 0 || row >= rows_.size()) {
        return map;
    }
    const QModelIndex at = index(row);
    const auto names = roleNames();
    for (auto it = names.constBegin(); it != names.constEnd(); ++it) {
        // Values come through data() with the same index, so get() and the delegates see the same
        // values.
        map.insert(QString::fromUtf8(it.value()), data(at, it.key()));
    }
    return map;
}

int TransferRecordListModel::rowOf(qint64 transferId) const {
    return rowOf_.value(transferId, -1);
}

int TransferRecordListModel::rowOfId(const QString& transferId) const {
    const auto id = TransferIdText::parse(transferId);
    return id ? rowOf(*id) : -1;
}

qint64 TransferRecordListModel::transferIdAt(int row) const {
    // 0 stands for a row out of range.
    return row >= 0 && row < rows_.size() ? rows_.at(row) : 0;
}

void TransferRecordListModel::syncRows(RecordListStatus status, const QList<qint64>& orderedIds,
                                       const QSet<qint64>& changedIds,
                                       const QHash<qint64, QList<int>>& changedRoles) {
    // Taken before any change, so countChanged in the general path fires only when the size really
    // differs.
    const int before = static_cast<int>(rows_.size());
    const auto announceChange = [&](qint64 id) {
        const int row = rowOf_.value(id, -1);
        if (row < 0) {
            return;
        }
        const auto roles = changedRoles.constFind(id);
        if (roles == changedRoles.constEnd()) {
            emit dataChanged(index(row), index(row));
        } else if (!roles->isEmpty()) {
            emit dataChanged(index(row), index(row), *roles);
        }
    };
    // The ids are the same, so no row moves; only contents and status can change.
    if (sameIds(orderedIds, rows_)) {
        for (qint64 id : changedIds) {
            announceChange(id);
        }
        if (status_ != status) {
            status_ = status;
            emit statusChanged();
        }
        return;
    }
    // A later page: the listed ids then new ones, added at the end.
    if (orderedIds.size() > rows_.size() &&
        std::equal(rows_.cbegin(), rows_.cend(), orderedIds.cbegin())) {
        // For example, rows [1,2] with ids [1,2,5,6] give first = 2, and rows 2..3 are inserted.
        const int first = static_cast<int>(rows_.size());
        beginInsertRows({}, first, static_cast<int>(orderedIds.size()) - 1);
        for (int row = first; row < orderedIds.size(); ++row) {
            rows_.push_back(orderedIds.at(row));
            rowOf_.insert(orderedIds.at(row), row);
        }
        endInsertRows();
        // Only rows that existed before the insert get a change notice; the view reads inserted
        // rows fresh.
        for (qint64 id : changedIds) {
            if (rowOf_.value(id, -1) < first) {
                announceChange(id);
            }
        }
        if (status_ != status) {
            status_ = status;
            emit statusChanged();
        }
        // This path always grows the list, so count is announced every time.
        emit countChanged();
        return;
    }
    const QSet<qint64> next(orderedIds.cbegin(), orderedIds.cend());

    // The common ids in the old and the new order: equal means removals and insertions suffice.
    QList<qint64> keptOld;
    // keptOld holds the surviving rows in old order; keptNew holds the new ids already shown, in
    // new order. Rows [1,2,3] going to [3,1,4] give [1,3] and [3,1], which differ, so the model
    // resets. Going to [1,4,3] gives [1,3] both times, so row 1 is removed and id 4 is inserted.
    keptOld.reserve(rows_.size());
    for (qint64 id : rows_) {
        if (next.contains(id)) {
            keptOld.push_back(id);
        }
    }
    QList<qint64> keptNew;
    keptNew.reserve(orderedIds.size());
    for (qint64 id : orderedIds) {
        if (rowOf_.contains(id)) {
            keptNew.push_back(id);
        }
    }
    QSet<qint64> inserted;
    if (!sameIds(keptOld, keptNew)) {
        // The reset rebuilds rowOf_ from scratch; no per-row change notice follows, since the view
        // reads every row again.
        beginResetModel();
        rows_ = orderedIds;
        rowOf_.clear();
        for (int i = 0; i < rows_.size(); ++i) {
            rowOf_.insert(rows_.at(i), i);
        }
        endResetModel();
    } else {
        // Removals, from the end so earlier rows keep their numbers.
        for (int row = static_cast<int>(rows_.size()) - 1; row >= 0;) {
            if (next.contains(rows_.at(row))) {
                --row;
                continue;
            }
            int first = row;
            // Extends the run of dropped rows backward, so each contiguous run is one removal.
            // Rows [1,2,3,4,5] keeping ids 1 and 4 remove row 4, then rows 1..2.
            while (first > 0 && !next.contains(rows_.at(first - 1))) {
                --first;
            }
            beginRemoveRows({}, first, row);
            for (int i = first; i <= row; ++i) {
                rowOf_.remove(rows_.at(i));
            }
            rows_.remove(first, row - first + 1);
            endRemoveRows();
            row = first - 1;
        }
        // Insertions: the rows are now the old ids of the new order; add the runs of new ids.
        const QSet<qint64> old(rows_.cbegin(), rows_.cend());
        // At each step rows_[0..row) equals orderedIds[0..row), because rows_ now lists the kept
        // ids in the new order. A run of new ids therefore belongs exactly at its position in
        // orderedIds.
        for (int row = 0; row < orderedIds.size();) {
            if (old.contains(orderedIds.at(row))) {
                ++row;
                continue;
            }
            int last = row;
            while (last + 1 < orderedIds.size() && !old.contains(orderedIds.at(last + 1))) {
                ++last;
            }
            beginInsertRows({}, row, last);
            for (int i = row; i <= last; ++i) {
                rows_.insert(i, orderedIds.at(i));
                inserted.insert(orderedIds.at(i));
            }
            // Every row from the insertion point on has shifted, so rowOf_ is renumbered up to the
            // end.
            for (int i = row; i < rows_.size(); ++i) {
                rowOf_.insert(rows_.at(i), i);
            }
            endInsertRows();
            row = last + 1;
        }
        // Inserted rows are read fresh, so only kept rows get change notices.
        for (qint64 id : changedIds) {
            if (!inserted.contains(id)) {
                announceChange(id);
            }
        }
    }
    if (status_ != status) {
        status_ = status;
        emit statusChanged();
    }
    if (before != rows_.size()) {
        emit countChanged();
    }
}

namespace record_roles {

// Builds a new list on each call, so each data() call for PreviewEntriesRole makes one map per
// preview entry; an absent pairedVideoPath becomes an empty string.
QVariant previewEntries(const PreviewData& data) {
    QVariantList list;
    list.reserve(data.entries.size());
    for (const PreviewEntry& entry : data.entries) {
        list.push_back(QVariantMap{
            {QStringLiteral("fileId"), QVariant::fromValue<qint64>(entry.fileId)},
            {QStringLiteral("name"), shownName(entry.name)},
            {QStringLiteral("kind"), previewEntryKindName(entry.kind)},
            {QStringLiteral("size"), QVariant::fromValue<qint64>(entry.size)},
            {QStringLiteral("localPath"), entry.localPath},
            {QStringLiteral("previewPath"), entry.previewPath},
            {QStringLiteral("isLocalFileAvailable"), entry.isLocalFileAvailable},
            {QStringLiteral("isLivePhoto"), entry.isLivePhoto},
            {QStringLiteral("pairedVideoPath"), entry.pairedVideoPath.value_or(QString())},
        });
    }
    return list;
}

QVariant progressData(const std::optional<core2app_entity::TransferringContext>& progress,
                      int role) {
    // Without progress, the roles read a default-constructed context, and HasProgressRole tells
    // that case apart from real figures.
    const core2app_entity::TransferringContext empty;
    const auto& p = progress ? *progress : empty;
    switch (role) {
        case TransferRecordListModel::HasProgressRole:
            return progress.has_value();
        case TransferRecordListModel::TransferredBytesRole:
            return QVariant::fromValue<qint64>(static_cast<qint64>(p.transferredsize()));
        case TransferRecordListModel::TotalBytesRole:
            return QVariant::fromValue<qint64>(static_cast<qint64>(p.totalsize()));
        case TransferRecordListModel::SpeedRole:
            return QVariant::fromValue<qint64>(static_cast<qint64>(p.transferspeed()));
        case TransferRecordListModel::RemainingMsRole:
            return QVariant::fromValue<qint64>(static_cast<qint64>(p.estimatedremainingtime()));
        default:
            return {};
    }
}

QVariant deviceData(const core2app_entity::DeviceInfo& device, int role) {
    switch (role) {
        case TransferRecordListModel::DeviceIdRole:
            // Device text arrives as std::string; the name goes through shownName, as preview
            // entry names do.
            return QString::fromStdString(device.deviceid());
        case TransferRecordListModel::DeviceNameRole:
            return shownName(QString::fromStdString(device.devicename()));
        case TransferRecordListModel::DevicePlatformRole:
            // The platform is given as its enum number.
            return static_cast<int>(device.deviceplatform());
        default:
            return {};
    }
}

QVariant previewCounts(const PreviewData& data, int role) {
    switch (role) {
        case TransferRecordListModel::PreviewEntriesRole:
            return previewEntries(data);
        case TransferRecordListModel::PreviewTotalCountRole:
            return QVariant::fromValue<qint64>(data.totalCount);
        case TransferRecordListModel::PreviewMediaCountRole:
            return QVariant::fromValue<qint64>(data.mediaCount);
        case TransferRecordListModel::PreviewFileCountRole:
            return QVariant::fromValue<qint64>(data.fileCount);
        case TransferRecordListModel::PreviewDirectoryCountRole:
            return QVariant::fromValue<qint64>(data.directoryCount);
        default:
            return {};
    }
}

}  // namespace record_roles
