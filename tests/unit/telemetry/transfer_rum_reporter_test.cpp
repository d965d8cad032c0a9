// Transfer lifecycle events from send and receive records.
#include <gtest/gtest.h>

#include "monitoring/rum_ids.h"
#include "monitoring/transfer_rum_reporter.h"
#include "unit/telemetry/telemetry_test_support.h"

using namespace core2app_entity;

// Scenario tables leave the trailing fields of a step at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

RumFileKindTests fileKinds() {
    return mediaHelperFileKinds();
}

void addFile(TransferItemContext& items, const char* name, quint64 size) {
    auto* node = items.add_transferitemnodelist();
    node->set_transferitemnodetype(TRANSFER_ITEM_NODE_TYPE_FILE);
    node->mutable_filenode()->set_filename(name);
    node->mutable_filenode()->set_filesize(size);
}

// A directory node contributes its file count and total size rather than named files; in
// BaseDimensionsAndFlowId its 10 files and 5 MiB make up most of "files" and "bytes".
void addDir(TransferItemContext& items, quint64 files, quint64 bytes) {
    auto* node = items.add_transferitemnodelist();
    node->set_transferitemnodetype(TRANSFER_ITEM_NODE_TYPE_DIRECTORY);
    node->mutable_dirnode()->set_dirname("d");
    node->mutable_dirnode()->set_filecount(files);
    node->mutable_dirnode()->set_totalfilesize(bytes);
}

// A step of a scenario: a record (or a progress event) at a time.
struct Step {
    // Clock time in milliseconds, set on the FakeClock before the step is applied.
    qint64 at;
    TransferStatus status;
    // True builds a SendRecord, false a ReceiveRecord; ignored for progress events.
    bool send = true;
    std::optional<quint64> speed;  // a transferring context with this speed
    bool progressOnly = false;     // a runtime progress event instead of a record
    // Written into the record only for a paused status; the scenarios show an empty value reported
    // as "unknown".
    const char* pausedBy = "";
    std::optional<TransferFailedReason> fail;
    std::optional<TransferCancelledReason> cancel;
};

// Every record carries one 100-byte file a.jpg; a speed adds a transferring context of 50 of 100
// bytes, which gives actual_bytes 50 and expected_bytes 100 in the failure scenario, while steps
// without a speed leave both at 0.
template <class Record>
Record makeRecord(qint64 id, const Step& step) {
    Record record;
    record.set_transferid(static_cast<quint64>(id));
    record.set_status(step.status);
    addFile(*record.mutable_transferitemcontext(), "a.jpg", 100);
    if (step.speed) {
        auto* ctx = record.mutable_transferringcontext();
        ctx->set_transferredsize(50);
        ctx->set_totalsize(100);
        ctx->set_transferspeed(*step.speed);
    }
    if (step.status == TRANSFER_STATUS_PAUSED) {
        record.mutable_pausedcontext()->set_pausedby(step.pausedBy);
    }
    if (step.fail) {
        record.mutable_failedcontext()->set_transferfailedreason(*step.fail);
    }
    if (step.cancel) {
        record.mutable_cancelledcontext()->set_transfercancelledreason(*step.cancel);
    }
    return record;
}

// Applies each step at its time, then renders every event in the sink as its name and its fields
// minus the base dimensions, prefixed with "!" for error events, so the tables compare only
// event-specific fields.
std::vector<std::string> run(TransferRumTracker& tracker, FakeClock& clock, qint64 id,
                             const std::vector<Step>& steps, RecordingSink& sink) {
    for (const auto& step : steps) {
        clock.setNow(QDateTime::fromMSecsSinceEpoch(step.at));
        if (step.progressOnly) {
            TransferringContext progress;
            progress.set_transferredsize(70);
            progress.set_totalsize(100);
            // Progress events always report 70 of 100 bytes; that 70 becomes actual_bytes in the
            // progress scenario.
            progress.set_transferspeed(step.speed.value_or(0));
            tracker.onRuntimeProgress(id, progress);
        } else if (step.send) {
            tracker.onSendRecord(makeRecord<SendRecord>(id, step));
        } else {
            tracker.onReceiveRecord(makeRecord<ReceiveRecord>(id, step));
        }
    }
    std::vector<std::string> out;
    for (const auto& event : sink.events) {
        RumFields fields = event.fields;
        for (const char* base :
             {"side", "files", "bytes", "dirs", "img", "vid", "file", "transfer_key", "flow_id"}) {
            fields.erase(base);
        }
        std::string line = event.error ? "!" : "";
        line += event.name.toStdString();
        line += ' ';
        line += fields.dump();
        out.push_back(line);
    }
    return out;
}

}  // namespace

TEST(TransferRumReporter, LifecycleScenarios) {
    // One-letter names keep the scenario tables short.
    constexpr auto P = TRANSFER_STATUS_PENDING;
    constexpr auto T = TRANSFER_STATUS_TRANSFERRING;
    constexpr auto Z = TRANSFER_STATUS_PAUSED;
    constexpr auto C = TRANSFER_STATUS_COMPLETED;
    constexpr auto X = TRANSFER_STATUS_CANCELLED;
    constexpr auto F = TRANSFER_STATUS_FAILED;
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::vector<std::string> events;
    };
    // In "pending, transferring, completed", dur_ms 2500 runs from transferring at 1500 to 4000,
    // while wall_ms and active_ms 3000 run from first sight at 1000; in the cancel case active
    // 1000 (1000 to 2000) plus paused 500 (2000 to 2500) gives wall 1500 though the pause never
    // ended.
    const std::vector<Case> cases = {
        {"first seen at its end: nothing, also later", {{1000, C}, {2000, C}}, {}},
        {"pending, transferring, completed",
         {{1000, P}, {1500, T}, {4000, C}},
         {R"(transfer_observed {"source":"record_snapshot"})",
          R"(transfer_started {"source":"status_transition"})",
          R"(transfer_complete {"dur_ms":2500,"actual_bytes":0,"expected_bytes":0,"active_ms":3000,)"
          R"("paused_ms":0,"wall_ms":3000,"avg_speed_bps":0,"speed_sample_count":0,"resume_count":0})"}},
        {"pause and resume",
         {{1000, T},
          {2000, Z, true, std::nullopt, false, "TRANSFER_PAUSED_BY_RECEIVER"},
          {2600, T},
          {3000, Z}},
         {R"(transfer_observed {"source":"record_snapshot"})",
          R"(transfer_pause {"by":"TRANSFER_PAUSED_BY_RECEIVER","reason":"status_transition"})",
          R"(transfer_resume {"resume_count":1})",
          R"(transfer_pause {"by":"unknown","reason":"status_transition"})"}},
        {"cancelled while paused counts the open pause",
         {{1000, T},
          {2000, Z},
          {2500, X, true, std::nullopt, false, "", std::nullopt,
           TRANSFER_CANCELLED_REASON_RECEIVER_REJECTED}},
         {R"(transfer_observed {"source":"record_snapshot"})",
          R"(transfer_pause {"by":"unknown","reason":"status_transition"})",
          R"(transfer_cancel {"reason":"receiver_rejected","actual_bytes":0,"expected_bytes":0,)"
          R"("active_ms":1000,"paused_ms":500,"wall_ms":1500,"avg_speed_bps":0,)"
          R"("speed_sample_count":0,"resume_count":0})"}},
        {"speed samples of 0 are not counted; failure is error level",
         {{1000, T, true, 100},
          {1100, T, true, 0},
          {1200, T, true, 201},
          {1300, F, true, std::nullopt, false, "", TRANSFER_FAILED_REASON_WRITE_FILE_ERROR}},
         {R"(transfer_observed {"source":"record_snapshot"})",
          R"(!transfer_fail {"reason":"write_file_error","actual_bytes":50,"expected_bytes":100,)"
          R"("active_ms":300,"paused_ms":0,"wall_ms":300,"avg_speed_bps":151,)"
          R"("speed_sample_count":2,"resume_count":0})"}},
        {"progress before the first record lands in the state",
         {{900, T, false, 40, true}, {950, T, false, 60, true}, {1000, T, false}, {1400, C, false}},
         {R"(transfer_observed {"source":"record_snapshot"})",
          R"(transfer_complete {"dur_ms":400,"actual_bytes":70,"expected_bytes":100,"active_ms":400,)"
          R"("paused_ms":0,"wall_ms":400,"avg_speed_bps":50,"speed_sample_count":2,"resume_count":0})"}},
        {"a clock that jumps back gives no negative durations",
         {{5000, T}, {1000, C}},
         {R"(transfer_observed {"source":"record_snapshot"})",
          R"(transfer_complete {"dur_ms":0,"actual_bytes":0,"expected_bytes":0,"active_ms":0,)"
          R"("paused_ms":0,"wall_ms":0,"avg_speed_bps":0,"speed_sample_count":0,"resume_count":0})"}},
    };
    // The failure case keeps speeds 100 and 201 and drops 0, so avg (100+201)/2 = 150.5 is
    // reported as 151 with two samples; the progress case averages 40 and 60 to 50; the clock
    // falling from 5000 to 1000 yields 0 for every duration.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingSink sink;
        FakeClock clock(QDateTime::fromMSecsSinceEpoch(0));
        // A fresh sink, clock at 0 and tracker per case keep scenarios apart; every case uses
        // transfer id 7.
        TransferRumTracker tracker(sink, clock, fileKinds());
        EXPECT_EQ(run(tracker, clock, 7, c.steps, sink), c.events);
        // No progress stays pending after a scenario, including progress that arrived before the
        // transfer's first record.
        EXPECT_EQ(tracker.pendingCount(), 0u);
    }
}

// Checks the base dimensions built from a record's items, and that a flow id appears once the sink
// knows one.
TEST(TransferRumReporter, BaseDimensionsAndFlowId) {
    RecordingSink sink;
    FakeClock clock(QDateTime::fromMSecsSinceEpoch(0));
    TransferRumTracker tracker(sink, clock, fileKinds());
    SendRecord record;
    record.set_transferid(12);
    record.set_status(TRANSFER_STATUS_PENDING);
    auto& items = *record.mutable_transferitemcontext();
    addFile(items, "a.JPG", 1);
    addFile(items, "b.png", 2);
    addFile(items, "c.mov", 3);
    addFile(items, "notes.txt", 4);
    addDir(items, 10, 5 * 1024 * 1024);
    auto* bundle = items.add_transferitemnodelist();  // a media node without a file member
    bundle->set_transferitemnodetype(TRANSFER_ITEM_NODE_TYPE_MEDIA);
    tracker.onSendRecord(record);
    // The flow id is registered only after the first event, so only transfer_started carries
    // flow_id.
    sink.flows[12] = QStringLiteral("flow-x");
    record.set_status(TRANSFER_STATUS_TRANSFERRING);
    tracker.onSendRecord(record);
    ASSERT_EQ(sink.names().join(u','), QStringLiteral("transfer_observed,transfer_started"));
    const std::string key = rumTransferKey(12).toStdString();
    // files 15 counts the four files, the directory's ten and the media node; bytes is 1+2+3+4
    // plus 5·1024·1024 = 5242890; img counts a.JPG and b.png whatever their case, vid counts
    // c.mov.
    EXPECT_EQ(sink.events[0].fields.dump(),
              R"({"side":"send","files":15,"bytes":5242890,"dirs":1,"img":2,"vid":1,"file":2,)"
              R"("transfer_key":")" +
                  key + R"(","source":"record_snapshot"})");
    EXPECT_EQ(sink.events[1].fields.dump(),
              R"({"side":"send","files":15,"bytes":5242890,"dirs":1,"img":2,"vid":1,"file":2,)"
              R"("transfer_key":")" +
                  key + R"(","flow_id":"flow-x","source":"status_transition"})");
    // The prefix is dropped and the rest lower-cased, the same form seen as write_file_error and
    // receiver_rejected in the scenarios.
    EXPECT_EQ(
        TransferRumTracker::shortEnumName(QStringLiteral("TRANSFER_FAILED_REASON_DATA_CORRUPTED"),
                                          QStringLiteral("TRANSFER_FAILED_REASON_")),
        QStringLiteral("data_corrupted"));
}

// Checks the 500-transfer limit: which transfer is dropped when a new one arrives, and the same
// limit on progress waiting for a first record.
TEST(TransferRumReporter, AtMost500TransfersAreTracked) {
    RecordingSink sink;
    FakeClock clock(QDateTime::fromMSecsSinceEpoch(0));
    TransferRumTracker tracker(sink, clock, fileKinds());
    auto record = [](qint64 id, TransferStatus status) {
        ReceiveRecord r;
        r.set_transferid(static_cast<quint64>(id));
        r.set_status(status);
        return r;
    };
    // Transfer 3 finished; the rest are running.
    for (qint64 id = 1; id <= 500; ++id) {
        tracker.onReceiveRecord(record(id, TRANSFER_STATUS_TRANSFERRING));
    }
    // Completing transfer 3 makes it the only finished one among the 500.
    tracker.onReceiveRecord(record(3, TRANSFER_STATUS_COMPLETED));
    // The 501st transfer pushes the count over 500, forcing one transfer out.
    tracker.onReceiveRecord(record(501, TRANSFER_STATUS_TRANSFERRING));
    EXPECT_EQ(tracker.stateCount(), 500u);
    EXPECT_FALSE(tracker.isTracked(3));  // the oldest finished goes first
    EXPECT_TRUE(tracker.isTracked(1));
    tracker.onReceiveRecord(record(502, TRANSFER_STATUS_TRANSFERRING));
    EXPECT_FALSE(tracker.isTracked(1));  // none finished: the oldest
    EXPECT_EQ(tracker.stateCount(), 500u);

    TransferringContext progress;
    progress.set_transferspeed(1);
    // Progress for 501 ids that never get a record; only 500 of them are kept pending.
    for (qint64 id = 1000; id < 1000 + 501; ++id) {
        tracker.onRuntimeProgress(id, progress);
    }
    EXPECT_EQ(tracker.pendingCount(), 500u);
}
