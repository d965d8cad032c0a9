/*
 * Turns send and receive record snapshots and runtime progress into transfer telemetry events.
 * Each transfer gets a State, kept in insertion order in states_ and found through index_.
 * Progress that arrives before the first snapshot waits in pending_ and is merged when the State
 * is created. run compares each snapshot's status with the previous one and reports observed,
 * started, pause, resume, cancel, fail or complete events, using dimensions taken at first sight
 * plus quality measures.
 */
#include "monitoring/transfer_rum_tracker.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

#include "bridge/proto_enum.h"
#include "monitoring/monitoring_log.h"
#include "monitoring/rum_ids.h"

using namespace core2app_entity;
using ombrel::toStd;

namespace {

bool isEndStatus(TransferStatus status) {
    return status == TRANSFER_STATUS_COMPLETED || status == TRANSFER_STATUS_CANCELLED ||
           status == TRANSFER_STATUS_FAILED;
}

template <class Record>
TransferRumSnapshot snapshotOf(const Record& record) {
    TransferRumSnapshot snapshot;
    snapshot.transferId = static_cast<qint64>(record.transferid());
    snapshot.status = readEnum(record.status());
    // This pointer points into record and is valid only while the record lives; run reads it
    // through baseDimensions before onSnapshot returns.
    snapshot.items = &record.transferitemcontext();
    if (record.has_transferringcontext()) {
        snapshot.transferring = record.transferringcontext();
    }
    if (record.has_pausedcontext()) {
        snapshot.pausedBy = QString::fromStdString(record.pausedcontext().pausedby());
    }
    if (record.has_cancelledcontext()) {
        snapshot.cancelReason = TransferRumTracker::shortEnumName(
            QString::fromUtf8(enumName(record.cancelledcontext().transfercancelledreason()).data()),
            QStringLiteral("TRANSFER_CANCELLED_REASON_"));
    }
    if (record.has_failedcontext()) {
        snapshot.failReason = TransferRumTracker::shortEnumName(
            QString::fromUtf8(enumName(record.failedcontext().transferfailedreason()).data()),
            QStringLiteral("TRANSFER_FAILED_REASON_"));
    }
    return snapshot;
}

qint64 toBytes(std::uint64_t value) {
    // Clamps unsigned sizes and speeds to INT64_MAX so they fit the signed fields instead of
    // wrapping to negative values.
    return static_cast<qint64>(std::min<std::uint64_t>(value, std::uint64_t(INT64_MAX)));
}

}  // namespace

TransferRumTracker::TransferRumTracker(RumEventSink& sink, Clock& clock, RumFileKindTests kinds)
    : sink_(sink), clock_(clock), kinds_(std::move(kinds)) {}

// Example: "ABC_DEF" with the prefix "ABC_" gives "def"; a name without the prefix is only
// lowercased.
QString TransferRumTracker::shortEnumName(const QString& name, const QString& prefix) {
    return (name.startsWith(prefix) ? name.mid(prefix.size()) : name).toLower();
}

void TransferRumTracker::onSendRecord(const SendRecord& record) {
    onSnapshot(snapshotOf(record), QStringLiteral("send"));
}

void TransferRumTracker::onReceiveRecord(const ReceiveRecord& record) {
    onSnapshot(snapshotOf(record), QStringLiteral("recv"));
}

void TransferRumTracker::onSnapshot(const TransferRumSnapshot& snapshot, const QString& side) {
    // A std::exception from run is logged at debug level and dropped, so it does not propagate to
    // the caller of onSendRecord or onReceiveRecord.
    try {
        run(snapshot, side);
    } catch (const std::exception& error) {
        qCDebug(lcRumMonitor) << "[TransferRumReporter] 上报异常（已吞掉）: " << error.what();
    }
}

void TransferRumTracker::onRuntimeProgress(qint64 transferId, const TransferringContext& progress) {
    const qint64 speed = toBytes(progress.transferspeed());
    // For a known transfer, the sizes and last speed are replaced by the newest values. Only
    // positive speeds are added to the samples behind the average.
    if (const auto found = index_.find(transferId); found != index_.end()) {
        State& state = *found->second;
        state.actualBytes = toBytes(progress.transferredsize());
        state.lastSpeed = speed;
        state.expectedBytes = toBytes(progress.totalsize());
        if (speed > 0) {
            state.speedSum += speed;
            ++state.speedSampleCount;
        }
        return;
    }
    // Progress for a transfer that no snapshot has shown yet is parked here, capped at kLimit with
    // the oldest dropped. run merges it into the State when the State is created.
    auto entry = std::find_if(pending_.begin(), pending_.end(),
                              [&](const auto& item) { return item.first == transferId; });
    if (entry == pending_.end()) {
        pending_.emplace_back(transferId, Summary{});
        entry = std::prev(pending_.end());
        while (pending_.size() > kLimit) {
            pending_.pop_front();
        }
    }
    Summary& summary = entry->second;
    summary.actualBytes = toBytes(progress.transferredsize());
    summary.expectedBytes = toBytes(progress.totalsize());
    if (speed > 0) {
        summary.speedSum += speed;
        ++summary.speedSampleCount;
    }
}

RumFields TransferRumTracker::baseDimensions(const TransferRumSnapshot& snapshot,
                                             const QString& side) const {
    qint64 files = 0;
    qint64 bytes = 0;
    qint64 dirs = 0;
    qint64 img = 0;
    qint64 vid = 0;
    qint64 other = 0;
    // Only top-level nodes are counted. A directory adds its file count and total size, but its
    // files are not classified. Example: a folder of 3 files totalling 300 bytes plus a 50-byte
    // image gives files 4, bytes 350, dirs 1, img 1.
    if (snapshot.items) {
        for (const auto& node : snapshot.items->transferitemnodelist()) {
            if (readEnum(node.transferitemnodetype()) == TRANSFER_ITEM_NODE_TYPE_DIRECTORY) {
                ++dirs;
                files += toBytes(node.dirnode().filecount());
                bytes += toBytes(node.dirnode().totalfilesize());
                continue;
            }
            ++files;
            bytes += toBytes(node.filenode().filesize());
            const QString name = QString::fromStdString(node.filenode().filename());
            if (kinds_.isImage && kinds_.isImage(name)) {
                ++img;
            } else if (kinds_.isVideo && kinds_.isVideo(name)) {
                ++vid;
            } else {
                ++other;
            }
        }
    }
    RumFields dims = RumFields::object();
    dims["side"] = toStd(side);
    dims["files"] = files;
    dims["bytes"] = bytes;
    dims["dirs"] = dirs;
    dims["img"] = img;
    dims["vid"] = vid;
    dims["file"] = other;
    dims["transfer_key"] = toStd(rumTransferKey(snapshot.transferId));
    // flow_id is added only when the sink knows one; run copies it again on every later snapshot.
    if (const auto flow = sink_.flowIdForTransfer(snapshot.transferId)) {
        dims["flow_id"] = toStd(*flow);
    }
    return dims;
}

RumFields TransferRumTracker::quality(const State& state, qint64 now, qint64 wall) const {
    // A pause that is still open counts up to now. Example: wall 10000 ms, 2000 ms of closed
    // pauses and a pause opened 1000 ms ago give active_ms 7000 and paused_ms 3000.
    const qint64 openPause = state.pausedAtMs ? std::max<qint64>(0, now - *state.pausedAtMs) : 0;
    RumFields fields = RumFields::object();
    fields["actual_bytes"] = state.actualBytes;
    fields["expected_bytes"] = state.expectedBytes;
    fields["active_ms"] = std::max<qint64>(0, wall - state.pausedTotalMs - openPause);
    fields["paused_ms"] = state.pausedTotalMs + openPause;
    fields["wall_ms"] = std::max<qint64>(0, wall);
    // The mean of the positive speed samples, rounded to nearest: samples of 1000 and 1001 give
    // 1001.
    fields["avg_speed_bps"] =
        state.speedSampleCount > 0
            ? static_cast<qint64>(std::llround(static_cast<long double>(state.speedSum) /
                                               static_cast<long double>(state.speedSampleCount)))
            : 0;
    fields["speed_sample_count"] = state.speedSampleCount;
    fields["resume_count"] = state.resumeCount;
    return fields;
}

RumFields TransferRumTracker::withDimensions(const State& state) const {
    return state.dimensions;
}

void TransferRumTracker::run(const TransferRumSnapshot& snapshot, const QString& side) {
    const qint64 now = clock_.nowMs();
    const TransferStatus status = snapshot.status;
    auto found = index_.find(snapshot.transferId);
    if (found == index_.end()) {
        State fresh;
        fresh.transferId = snapshot.transferId;
        fresh.startMs = now;
        fresh.dimensions = baseDimensions(snapshot, side);
        states_.push_back(std::move(fresh));
        auto it = std::prev(states_.end());
        index_[snapshot.transferId] = it;
        const auto summary = std::find_if(pending_.begin(), pending_.end(), [&](const auto& item) {
            return item.first == snapshot.transferId;
        });
        if (summary != pending_.end()) {
            it->actualBytes = summary->second.actualBytes;
            it->expectedBytes = summary->second.expectedBytes;
            it->speedSum += summary->second.speedSum;
            it->speedSampleCount += summary->second.speedSampleCount;
            pending_.erase(summary);
        }
        evict();
        // The index is looked up again after evict, so a state that evict removed is never
        // touched.
        found = index_.find(snapshot.transferId);
        if (found == index_.end()) {
            return;
        }
        State& state = *found->second;
        // A transfer first seen already ended reports nothing: its status is recorded and it is
        // marked finished.
        if (isEndStatus(status)) {
            state.lastStatus = status;
            state.finished = true;
            return;
        }
        // After transfer_observed, control falls through, so this same snapshot's status is
        // handled as a first transition.
        RumFields fields = withDimensions(state);
        fields["source"] = "record_snapshot";
        sink_.reportLog(QStringLiteral("transfer_observed"), std::move(fields));
    }
    State& state = *found->second;
    if (const auto flow = sink_.flowIdForTransfer(snapshot.transferId)) {
        state.dimensions["flow_id"] = toStd(*flow);
    }
    if (snapshot.transferring) {
        onRuntimeProgress(snapshot.transferId, *snapshot.transferring);
    }
    if (state.lastStatus == status) {
        return;
    }
    const auto previous = state.lastStatus;
    state.lastStatus = status;
    if (!previous && isEndStatus(status)) {
        state.finished = true;
        return;
    }
    switch (status) {
        case TRANSFER_STATUS_TRANSFERRING:
            // Leaving a pause closes it: its length is added to pausedTotalMs, resumeCount grows,
            // and transfer_resume is reported.
            if (previous == TRANSFER_STATUS_PAUSED) {
                if (state.pausedAtMs) {
                    state.pausedTotalMs += std::max<qint64>(0, now - *state.pausedAtMs);
                }
                state.pausedAtMs.reset();
                ++state.resumeCount;
                RumFields fields = withDimensions(state);
                fields["resume_count"] = state.resumeCount;
                sink_.reportLog(QStringLiteral("transfer_resume"), std::move(fields));
            } else {
                // activeStartMs keeps the first time the transfer entered transferring, so dur_ms
                // in transfer_complete is measured from there and not from a later resume.
                if (!state.activeStartMs) {
                    state.activeStartMs = now;
                }
                // transfer_started is reported only when an earlier status exists; on the first
                // snapshot, transfer_observed has already been sent.
                if (previous) {
                    RumFields fields = withDimensions(state);
                    fields["source"] = "status_transition";
                    sink_.reportLog(QStringLiteral("transfer_started"), std::move(fields));
                }
            }
            break;
        case TRANSFER_STATUS_PAUSED: {
            // Only the first pause since the last resume sets pausedAtMs, so a pause interrupted
            // by another status that is not transferring is still measured from its start.
            if (!state.pausedAtMs) {
                state.pausedAtMs = now;
            }
            RumFields fields = withDimensions(state);
            fields["by"] =
                toStd(snapshot.pausedBy.isEmpty() ? QStringLiteral("unknown") : snapshot.pausedBy);
            fields["reason"] = "status_transition";
            sink_.reportLog(QStringLiteral("transfer_pause"), std::move(fields));
            break;
        }
        case TRANSFER_STATUS_CANCELLED: {
            RumFields fields = withDimensions(state);
            fields["reason"] = toStd(snapshot.cancelReason);
            // The quality fields are merged in, with wall time counted from first sight; update
            // overwrites any dimension key that has the same name.
            fields.update(quality(state, now, now - state.startMs));
            sink_.reportLog(QStringLiteral("transfer_cancel"), std::move(fields));
            state.finished = true;
            break;
        }
        case TRANSFER_STATUS_FAILED: {
            RumFields fields = withDimensions(state);
            fields["reason"] = toStd(snapshot.failReason);
            fields.update(quality(state, now, now - state.startMs));
            sink_.reportErrorLog(QStringLiteral("transfer_fail"), std::move(fields));
            state.finished = true;
            break;
        }
        case TRANSFER_STATUS_COMPLETED: {
            RumFields fields = withDimensions(state);
            // Active duration runs from the first transferring status, or from first sight when
            // there was none; a negative difference is clamped to zero.
            fields["dur_ms"] =
                std::max<qint64>(0, now - state.activeStartMs.value_or(state.startMs));
            fields.update(quality(state, now, now - state.startMs));
            sink_.reportLog(QStringLiteral("transfer_complete"), std::move(fields));
            state.finished = true;
            break;
        }
        default:
            break;
    }
}

void TransferRumTracker::evict() {
    // The first pass removes finished states, oldest first, until the list fits kLimit. The second
    // pass then drops the oldest remaining states, finished or not.
    for (auto it = states_.begin(); states_.size() > kLimit && it != states_.end();) {
        if (it->finished) {
            index_.erase(it->transferId);
            it = states_.erase(it);
        } else {
            ++it;
        }
    }
    while (states_.size() > kLimit) {
        index_.erase(states_.front().transferId);
        states_.pop_front();
    }
}
