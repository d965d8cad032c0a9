#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <optional>

#include "bridge/proto_enum.h"
#include "common/logger/app_logger.h"
#include "domain/ads/ad_controller.h"
#include "i18n/fallback_texts.h"
#include "media/preview/preview_facade.h"
#include "records/model/record_list_dependencies.h"
#include "records/model/record_list_pages.h"
#include "records/model/record_list_state.h"
#include "records/model/record_progress.h"
#include "records/model/record_role_data.h"
#include "records/model/record_side.h"
#include "records/model/record_state.h"
#include "records/support/record_list_perf_metrics.h"
#include "records/support/transfer_record_sync_support.h"

// The paging, record reads, publishing and preview warm-up shared by both record lists, over
// the list's own sync support and preview facade. `Side` (a RecordSide) names the record, page
// and record-read types of one list, how to read them, what a failed page logs, how the list
// names who paused and its own step when a transfer completes.
template <class Side>
class RecordListCore : public RecordListPages {
public:
    using Record = typename Side::Record;
    using Entry = RecordState<Record>;
    using State = RecordListState<Entry>;
    // Called after every announced state with the state it replaced and the ids whose entries
    // changed (where listed entries were replaced in place, the replaced state holds only those).
    using Published = std::function<void(const State& previous, const QSet<qint64>& changedIds)>;

    // `owner` (the list) parents the preview facade; `dependencies` outlive it.
    RecordListCore(QObject* owner, const RecordListDependencies& dependencies, Published published)
        : owner_(owner),
          sync_(dependencies.caller, dependencies.clock),
          previews_(*new PreviewFacade(owner)),
          ads_(dependencies.ads),
          published_(std::move(published)) {}

    const State& state() const { return state_; }
    TransferRecordPagingController& paging() { return paging_; }
    const TransferRecordPagingController& paging() const { return paging_; }
    bool closed() const override { return closed_; }
    void close() override { closed_ = true; }
    bool hasMore() const override { return paging_.hasMore(); }
    void onPageShown(PageShown shown) override { pageShown_ = std::move(shown); }
    QString lastError() const { return lastError_; }

    // Replaces the state and announces it, unless it equals the current one (after the first).
    // Every entry that differs from the current state must be named in `changedIds`.
    void publish(State next, const QSet<qint64>& changedIds) {
        if (closed_) {
            return;
        }
        if (announced_ && sameAs(next, changedIds)) {
            return;
        }
        announced_ = true;
        const State previous = std::exchange(state_, std::move(next));
        published_(previous, changedIds);
    }
    void publishStatus(RecordListStatus status) override { publish(state_.withStatus(status), {}); }

    void fail(const QString& logPrefix, const CoreError& error) {
        const QString message = error.message.value_or(coreErrorCodeText(error.code));
        lastError_ = message;
        logger().error(logPrefix + message);
        publishStatus(RecordListStatus::error);
    }

    // Page one (no cursor) or the page after `cursor`; whether a page was published.
    QCoro::Task<bool> fetchAndUpdateRecords(std::optional<quint64> cursor) {
        QPointer<QObject> alive(owner_);
        typename Side::PageRequest request;
        if (cursor) {
            request.set_cursor(*cursor);
        }
        request.set_pagesize(TransferRecordPagingController::kPageSize);
        CoreRequests& caller = sync_.caller();
        // Both reads are sent at once (tasks run until their first wait): the device table
        // does not wait for the page to come back.
        auto pageCall = sync_.withTimeout<typename Side::PageReply>(
            [&caller, request] { return Side::pullPage(caller, request); },
            lookupText(Side::kPageTimeoutKey));
        auto devicesCall = sync_.fetchDeviceInfos();
        auto page = co_await std::move(pageCall);
        if (!alive || closed_) {
            co_return false;
        }
        auto devices = co_await std::move(devicesCall);
        if (!alive || closed_) {
            co_return false;
        }
        if (!page) {
            fail(QString::fromUtf8(Side::kPageFailedLog), page.error());
            co_return false;
        }
        if (!devices) {
            fail(QStringLiteral("加载设备信息失败: "), devices.error());
            co_return false;
        }
        const auto deviceMap = TransferRecordSyncSupport::buildDeviceInfoMap(*devices);
        QList<qint64> pageIds;
        QHash<qint64, Entry> pageEntries;
        for (const Record& record : Side::records(*page)) {
            const qint64 id = static_cast<qint64>(record.transferid());
            const auto device = deviceMap.value(QString::fromStdString(Side::peerId(record)));
            pageIds.push_back(id);
            pageEntries.insert(id, buildEntry(record, device));
        }
        bool hasMore = page->hasmore();
        const quint64 nextCursor = page->nextcursor();
        if (cursor && hasMore && nextCursor == *cursor) {
            // A reply that does not move the cursor would return the same page for ever.
            logger().warn(u"分页游标未前进, cursor: " + QString::number(*cursor));
            hasMore = false;
        }
        paging_.updateByPage(hasMore, nextCursor);
        pageIds = withoutRepeats(pageIds);
        QSet<qint64> changed(pageIds.cbegin(), pageIds.cend());
        if (!cursor) {
            State next;
            next.orderedIds = pageIds;
            next.byId = pageEntries;
            for (qint64 id : state_.orderedIds) {
                changed.insert(id);
            }
            next.status = RecordListStatus::loaded;
            publish(std::move(next), changed);
        } else {
            appendPage(pageIds, std::move(pageEntries), changed);
        }
        if (pageShown_ && !closed_) {
            pageShown_(pageIds, !cursor);
        }
        warmup(pageIds);
        co_return true;
    }

    // Page one again; the listed entries stay shown while it loads.
    QCoro::Task<bool> loadFirstPage() override {
        QPointer<QObject> alive(owner_);
        publishStatus(RecordListStatus::firstLoading);
        paging_.reset();
        try {
            co_return co_await fetchAndUpdateRecords(std::nullopt);
        } catch (const std::exception& error) {
            if (alive) {
                logger().error(QString::fromUtf8(Side::kFirstPageExceptionLog),
                               QString::fromUtf8(error.what()));
                publishStatus(RecordListStatus::error);
            }
        }
        co_return false;
    }

    // The next page, when a cursor is known, more follow and none is loading.
    QCoro::Task<bool> loadNextPage() override {
        if (closed_ || !paging_.canLoadMore() || state_.status == RecordListStatus::loadingMore) {
            co_return false;
        }
        QPointer<QObject> alive(owner_);
        const quint64 cursor = *paging_.nextCursor();
        publishStatus(RecordListStatus::loadingMore);
        try {
            co_return co_await fetchAndUpdateRecords(cursor);
        } catch (const std::exception& error) {
            if (alive) {
                logger().error(QString::fromUtf8(Side::kNextPageExceptionLog),
                               QString::fromUtf8(error.what()));
                publishStatus(RecordListStatus::error);
            }
        }
        co_return false;
    }

    // Queues preview re-checks; one drain runs at a time.
    void warmup(const QList<qint64>& ids) {
        for (qint64 id : ids) {
            if (!warmupQueued_.contains(id)) {
                warmupQueued_.insert(id);
                warmupQueue_.push_back(id);
            }
        }
        if (!warmupRunning_ && !warmupQueue_.isEmpty()) {
            drainWarmup();
        }
    }

    // Replaces the entry of `id` (putting the id first when it is not listed).
    void putEntry(qint64 id, Entry entry) {
        if (state_.byId.contains(id)) {
            replaceListed(id, std::move(entry));
            return;
        }
        State next = state_;
        if (!next.byId.contains(id)) {
            next.orderedIds.prepend(id);
        }
        next.byId.insert(id, std::move(entry));
        publish(std::move(next), {id});
    }

    // Reads the record of `transferId` again with its peer and shows it (listing it first when
    // it is not listed). The read that first finds the transfer completed runs the side's own
    // step, then tells the ad controller.
    QCoro::Task<std::optional<CoreError>> readRecord(qint64 transferId) {
        QPointer<QObject> alive(owner_);
        QElapsedTimer stopwatch;
        stopwatch.start();
        CoreRequests& caller = sync_.caller();
        const auto id = static_cast<quint64>(transferId);
        auto reply = co_await sync_.withTimeout<typename Side::RecordReply>(
            [&caller, id] { return Side::getRecord(caller, id); },
            lookupText(u"errors.fetchRecordDetailTimeout"));
        if (!alive || closed_) {
            co_return std::nullopt;
        }
        if (!reply) {
            co_return reply.error();
        }
        auto devices = co_await sync_.fetchDeviceInfos();
        if (!alive || closed_) {
            co_return std::nullopt;
        }
        const Record& record = Side::record(*reply);
        core2app_entity::DeviceInfo peer;
        if (devices) {
            for (const auto& device : devices->deviceinfos()) {
                if (device.deviceid() == Side::peerId(record)) {
                    peer = device;
                    break;
                }
            }
        }
        const Entry* current = state_.entry(transferId);
        const auto previousStatus = current != nullptr ? readEnum(current->record().status())
                                                       : core2app_entity::TRANSFER_STATUS_UNKNOWN;
        const auto status = readEnum(record.status());
        const auto live = current != nullptr
                              ? liveProgressAfterRead(current->runtimeProgress(), record)
                              : std::nullopt;
        putEntry(transferId, buildEntry(record, peer).withRuntimeProgress(live));
        warmup({transferId});
        if (status == core2app_entity::TRANSFER_STATUS_COMPLETED &&
            previousStatus != core2app_entity::TRANSFER_STATUS_COMPLETED) {
            Side::completed(transferId);
            if (ads_ != nullptr) {
                ads_->onTransferCompleted();
            }
        }
        RecordListPerfMetrics::markRecordUpdate(
            std::chrono::microseconds(stopwatch.nsecsElapsed() / 1000));
        co_return std::nullopt;
    }

    // Shows live progress of a listed transfer without reading its record; a late one that
    // would move the bar back is dropped.
    void applyLiveProgress(qint64 transferId,
                           const core2app_entity::TransferringContext& progress) {
        const Entry* entry = state_.entry(transferId);
        if (entry == nullptr || closed_) {
            return;
        }
        const auto shown = entry->effectiveProgress();
        if (!progressMovesOn(shown ? &*shown : nullptr, progress)) {
            return;
        }
        replaceListed(transferId, entry->withRuntimeProgress(progress));
    }

    // One role of the entry of `transferId`, as its row shows it.
    QVariant entryData(qint64 transferId, int role) const {
        const Entry* entry = state_.entry(transferId);
        if (entry == nullptr) {
            return {};
        }
        return role == TransferRecordListModel::StateTextRole ? QVariant(entry->toString())
                                                              : valueOf(*entry, role);
    }
    static QVariant valueOf(const Entry& entry, int role) {
        return record_roles::entryData(entry.record(), entry.remoteDeviceInfo(),
                                       entry.effectiveProgress(), *entry.previewData(), role,
                                       Side::kLocalPausedBy, Side::kPeerPausedBy);
    }

private:
    static Entry buildEntry(const Record& record, const core2app_entity::DeviceInfo& device) {
        return Entry(record, device, std::make_shared<PreviewData>(Side::preview(record)));
    }

    // Replaces the entry of a listed id where it lies, unless it equals it: a change of one card
    // copies none of the others. The state handed on as replaced holds that entry only.
    void replaceListed(qint64 id, Entry entry) {
        const Entry* current = state_.entry(id);
        if (closed_ || current == nullptr || (announced_ && *current == entry)) {
            return;
        }
        announced_ = true;
        State previous;
        previous.status = state_.status;
        previous.orderedIds = state_.orderedIds;
        previous.byId.insert(id, *current);
        state_.byId.insert(id, std::move(entry));
        published_(previous, {id});
    }

    // A later page's entries go in where they lie and its new ids after the listed ones: the
    // entries loaded before are not copied. The state handed on as replaced holds the page's
    // entries that were listed before only.
    void appendPage(const QList<qint64>& pageIds, QHash<qint64, Entry> pageEntries,
                    const QSet<qint64>& changed) {
        if (closed_) {
            return;
        }
        announced_ = true;
        State previous;
        previous.status = state_.status;
        for (qint64 id : pageIds) {
            if (const Entry* listed = state_.entry(id)) {
                previous.byId.insert(id, *listed);
            } else {
                state_.orderedIds.push_back(id);
            }
            state_.byId.insert(id, std::move(pageEntries[id]));
        }
        state_.status = RecordListStatus::loaded;
        published_(previous, changed);
    }

    bool sameAs(const State& next, const QSet<qint64>& changedIds) const {
        if (next.status != state_.status || next.byId.size() != state_.byId.size() ||
            !sameIds(next.orderedIds, state_.orderedIds)) {
            return false;
        }
        for (qint64 id : changedIds) {
            const Entry* a = next.entry(id);
            const Entry* b = state_.entry(id);
            if ((a == nullptr) != (b == nullptr) || (a != nullptr && !(*a == *b))) {
                return false;
            }
        }
        return true;
    }

    QCoro::Task<void> drainWarmup() {
        QPointer<QObject> alive(owner_);
        warmupRunning_ = true;
        try {
            while (!warmupQueue_.isEmpty() && !closed_) {
                const QList<qint64> ids = std::exchange(warmupQueue_, {});
                warmupQueued_.clear();
                QHash<qint64, std::pair<PreviewDataPtr, PreviewDataPtr>> noted;
                for (qint64 id : ids) {
                    const Entry* entry = state_.entry(id);
                    if (entry == nullptr) {
                        continue;
                    }
                    PreviewDataPtr before = entry->previewData();
                    PreviewDataPtr after = co_await previews_.rehydrateAvailability(before);
                    if (!alive) {
                        co_return;
                    }
                    if (after != before) {
                        noted.insert(id, {before, after});
                    }
                }
                if (noted.isEmpty() || closed_) {
                    continue;
                }
                // Only entries still holding the preview read before the checks take the new
                // one: a refresh meanwhile queued its own check.
                State next = state_;
                QSet<qint64> changed;
                for (auto it = noted.constBegin(); it != noted.constEnd(); ++it) {
                    const Entry* current = next.entry(it.key());
                    if (current != nullptr && current->previewData() == it.value().first) {
                        next.byId.insert(it.key(), current->withPreviewData(it.value().second));
                        changed.insert(it.key());
                    }
                }
                if (!changed.isEmpty()) {
                    publish(std::move(next), changed);
                }
            }
        } catch (const std::exception& error) {
            logger().error(QStringLiteral("预览预热异常"), QString::fromUtf8(error.what()));
        }
        if (alive) {
            warmupRunning_ = false;
        }
    }

    QPointer<QObject> owner_;
    TransferRecordSyncSupport sync_;
    PreviewFacade& previews_;
    AdController* ads_;
    Published published_;
    PageShown pageShown_;
    TransferRecordPagingController paging_;
    State state_;
    bool announced_ = false;
    bool closed_ = false;
    QString lastError_;
    QList<qint64> warmupQueue_;
    QSet<qint64> warmupQueued_;
    bool warmupRunning_ = false;
};
