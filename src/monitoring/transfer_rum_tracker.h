/*
 * Declares a tracker that is fed send and receive records, runtime progress and snapshots, and
 * reports transfer lifecycle events to a RumEventSink using times from a Clock. Each transfer's
 * State lives in states_, and index_ maps the transfer id to that State's position in the list.
 * pending_ separately holds (transfer id, Summary) pairs. The sink and the clock are held by
 * reference, so both must outlive the tracker, while the file-kind tests are copied in.
 */
#pragma once

#include <QString>

#include <functional>
#include <list>
#include <optional>
#include <unordered_map>

#include "common/time/clock.h"
#include "core2app/entity/record.pb.h"
#include "monitoring/rum_event_sink.h"

// Extension tests of a file name (the media helper's image and video tests).
struct RumFileKindTests {
    std::function<bool(const QString&)> isImage;
    std::function<bool(const QString&)> isVideo;
};

// What the tracker reads of one send or receive record.
struct TransferRumSnapshot {
    qint64 transferId = 0;
    core2app_entity::TransferStatus status = core2app_entity::TRANSFER_STATUS_UNKNOWN;
    // A non-owning pointer into a record's item context, so that record must outlive any use of
    // the snapshot; it defaults to null.
    const core2app_entity::TransferItemContext* items = nullptr;
    std::optional<core2app_entity::TransferringContext> transferring;
    QString pausedBy;
    QString cancelReason;
    QString failReason;
};

// Follows every transfer through its records and reports its lifecycle:
// first sight, start, pause, resume and its end with quality measures.
class TransferRumTracker {
public:
    static constexpr std::size_t kLimit = 500;

    TransferRumTracker(RumEventSink& sink, Clock& clock, RumFileKindTests kinds);

    void onSendRecord(const core2app_entity::SendRecord& record);
    void onReceiveRecord(const core2app_entity::ReceiveRecord& record);
    void onRuntimeProgress(qint64 transferId, const core2app_entity::TransferringContext& progress);
    void onSnapshot(const TransferRumSnapshot& snapshot, const QString& side);

    std::size_t stateCount() const { return states_.size(); }
    std::size_t pendingCount() const { return pending_.size(); }
    // Answers from index_, not from states_, so it depends on the two being kept in step.
    bool isTracked(qint64 transferId) const { return index_.count(transferId) > 0; }

    // A name without its prefix, lower-cased.
    static QString shortEnumName(const QString& name, const QString& prefix);

private:
    // The optional members keep "not yet set" apart from a stored zero.
    struct State {
        qint64 transferId = 0;
        qint64 startMs = 0;
        RumFields dimensions;
        std::optional<core2app_entity::TransferStatus> lastStatus;
        std::optional<qint64> activeStartMs;
        std::optional<qint64> pausedAtMs;
        qint64 pausedTotalMs = 0;
        qint64 resumeCount = 0;
        qint64 actualBytes = 0;
        qint64 expectedBytes = 0;
        qint64 lastSpeed = 0;
        qint64 speedSum = 0;
        qint64 speedSampleCount = 0;
        bool finished = false;
    };
    struct Summary {
        qint64 actualBytes = 0;
        qint64 expectedBytes = 0;
        qint64 speedSum = 0;
        qint64 speedSampleCount = 0;
    };
    using StateList = std::list<State>;

    void run(const TransferRumSnapshot& snapshot, const QString& side);
    RumFields baseDimensions(const TransferRumSnapshot& snapshot, const QString& side) const;
    RumFields quality(const State& state, qint64 now, qint64 wall) const;
    RumFields withDimensions(const State& state) const;
    void evict();

    RumEventSink& sink_;
    Clock& clock_;
    RumFileKindTests kinds_;
    StateList states_;
    // std::list iterators stay valid when other elements are inserted or erased, which lets this
    // map hold them while states_ changes. An entry whose own State is erased must be removed with
    // it.
    std::unordered_map<qint64, StateList::iterator> index_;
    std::list<std::pair<qint64, Summary>> pending_;
};
