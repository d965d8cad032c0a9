/*
 * Tests the desktop prompt that asks whether to accept an incoming transfer, driven by the record
 * fixture's scripted server and event stream. A new-received or changed event makes the controller
 * read the receive record (and the device table for the sender); only a pending transfer is
 * prompted, one at a time, with the rest queued. Accept and reject send requests and close the
 * prompt when their reply arrives; the next queued prompt appears only after the frame callback
 * the controller was handed has run. Decisions are reported to a recording telemetry sink and told
 * through the fixture's own toast sink.
 */
#include "bootstrap/app_services.h"
#include "monitoring/rum_monitor.h"
#include "prompts/desktop_incoming_prompt_controller.h"
#include "record_server.h"
#include "support/log_free_parts.h"
#include "ui/toast/toast_controller.h"
#include "ui/toast/toast_sink.h"

#include <stdexcept>
#include <type_traits>

namespace {

using Case = core2app::FFIRequest::RequestCase;
using namespace core2app_entity;

// Telemetry events as the prompts report them.
class RecordingSink : public RumEventSink {
public:
    // One reported event: its name and its fields, kept in the order they arrived.
    struct Entry {
        QString name;
        RumFields fields;
    };
    std::vector<Entry> entries;

    // Normal logs and error logs are recorded alike, so tests see both in one sequence.
    void reportLog(const QString& name, RumFields fields) override {
        entries.push_back({name, std::move(fields)});
    }
    void reportErrorLog(const QString& name, RumFields fields) override {
        entries.push_back({name, std::move(fields)});
    }
    // No session and a fixed flow id, so the recorded fields stay the same on every run.
    std::optional<QString> sessionId() const override { return std::nullopt; }
    std::optional<QString> flowIdForTransfer(qint64) const override { return std::nullopt; }
    QString newFlowId() override { return QStringLiteral("flow"); }
    void updateNetworkType(const QString&) override {}
    QString currentNetworkType() const override { return {}; }

    // Turns the receive_decision entries into "act:transfer_key" strings in report order, e.g.
    // "shown:" then "accept:" for the same key.
    std::vector<std::string> decisions() const {
        std::vector<std::string> acts;
        for (const auto& entry : entries) {
            if (entry.name == u"receive_decision") {
                acts.push_back(entry.fields["act"].get<std::string>() + ":" +
                               entry.fields["transfer_key"].get<std::string>());
            }
        }
        return acts;
    }
};

// The fixture is the prompts' toasts.
class PromptTest : public RecordFixture, public ToastSink {
protected:
    // The frame callback only stores the work, so the test decides when a frame is drawn by
    // calling frame().
    void SetUp() override {
        RecordFixture::SetUp();
        prompts = std::make_unique<DesktopIncomingPromptController>(
            stack.client, &stack.events,
            [this](std::function<void()> callback) { frames.push_back(std::move(callback)); }, sink,
            *this);
    }
    // Records each toast as "kind:message" for direct comparison.
    void toast(AppToastKind kind, const QString& message) override {
        toasts.append(toastKindName(kind) + u':' + message);
    }
    void TearDown() override {
        // The controller is destroyed before the base fixture tears down the client and event
        // stream it was given.
        prompts.reset();
        RecordFixture::TearDown();
    }
    // Stores a pending record with 3 media, 2 files and 1 directory, which the prompt shows as 6
    // items.
    void pending(qint64 id, const std::string& sender = "peer-1") {
        auto record = receiveRecord(id, TRANSFER_STATUS_PENDING, sender);
        record.set_mediacount(3);
        record.set_filecount(2);
        record.set_directorycount(1);
        server.received[id] = record;
    }
    // Draws a frame: runs what waited for it.
    void frame() {
        // Takes the due callbacks first, so anything scheduled while they run waits for the next
        // frame.
        auto due = std::exchange(frames, {});
        for (auto& callback : due) {
            callback();
        }
        // Lets the server answer any requests those callbacks sent.
        server.settle();
    }

    RecordingSink sink;
    QStringList toasts;
    std::vector<std::function<void()>> frames;
    std::unique_ptr<DesktopIncomingPromptController> prompts;
};

TEST_F(PromptTest, EachPendingTransferIsPromptedOnceAndTheRestWait) {
    pending(1);
    pending(2);
    pending(3, "nobody");
    newReceived(1);
    // A second event for the same transfer adds no read: three transfers take three reads in all.
    newReceived(1);
    server.settle();
    newReceived(2);
    newReceived(3);
    server.settle();
    ASSERT_TRUE(prompts->hasActivePrompt());
    EXPECT_EQ(prompts->activeTransferId(), 1);
    EXPECT_EQ(prompts->activeSenderName(), u"Pixel");
    EXPECT_EQ(prompts->activeItemCount(), 6);
    EXPECT_EQ(prompts->activeSizeText(), u"1000 B");
    // Three transfers are waiting, one is shown, so two are counted as pending.
    EXPECT_EQ(prompts->pendingCount(), 2);
    EXPECT_EQ(server.count(Case::kGetReceiveRecord), 3);

    prompts->accept();
    server.settle();
    // The accept reply closes the prompt, but the next one waits for a frame.
    EXPECT_FALSE(prompts->hasActivePrompt());
    frame();
    EXPECT_EQ(prompts->activeTransferId(), 2);
    EXPECT_EQ(prompts->pendingCount(), 1);
    prompts->reject();
    server.settle();
    frame();
    EXPECT_EQ(prompts->activeTransferId(), 3);
    EXPECT_EQ(prompts->pendingCount(), 0);
    // A sender missing from the device table shows as unknown (the view's text).
    EXPECT_EQ(prompts->activeSenderName(), QString());
    prompts->dismiss();
    frame();
    EXPECT_FALSE(prompts->hasActivePrompt());
    // Closing with the cross reports "dismiss"; accept and reject do not.
    const auto key = [](qint64 id) { return RumMonitor::transferKey(id).toStdString(); };
    EXPECT_EQ(sink.decisions(), (std::vector<std::string>{"shown:" + key(1), "accept:" + key(1),
                                                          "shown:" + key(2), "reject:" + key(2),
                                                          "shown:" + key(3), "dismiss:" + key(3)}));
    // Only transfer 1 was accepted, with no download directory given.
    ASSERT_EQ(server.requestsOf(Case::kAcceptReceiveFile).size(), 1u);
    EXPECT_EQ(server.requestsOf(Case::kAcceptReceiveFile)[0].acceptreceivefile().transferid(), 1u);
    EXPECT_TRUE(
        server.requestsOf(Case::kAcceptReceiveFile)[0].acceptreceivefile().downloaddir().empty());
    // Dismissed transfers are not prompted again.
    newReceived(3);
    server.settle();
    EXPECT_FALSE(prompts->hasActivePrompt());
}

// A record that is not pending is not remembered, so every later event for it reads it again.
TEST_F(PromptTest, ATransferThatIsNotPendingIsReadAgainOnItsNextEvent) {
    server.received[4] = receiveRecord(4, TRANSFER_STATUS_TRANSFERRING);
    newReceived(4);
    server.settle();
    EXPECT_FALSE(prompts->hasActivePrompt());
    // A failed read also prompts nothing and leaves the transfer open to its next event.
    server.script(Case::kGetReceiveRecord, RecordServer::Action::fail);
    newReceived(4);
    server.settle();
    pending(4);
    newReceived(4);
    server.settle();
    EXPECT_EQ(prompts->activeTransferId(), 4);
    // The three events gave three reads: transferring, failed, then pending.
    EXPECT_EQ(server.count(Case::kGetReceiveRecord), 3);
    // A failed device read still prompts, with an unknown sender.
    server.script(Case::kGetAllDeviceInfos, RecordServer::Action::fail);
    pending(5);
    newReceived(5);
    server.settle();
    // Transfer 4 is active, so 5 is the one waiting, queued with an empty name and platform 0.
    EXPECT_EQ(prompts->pendingCount(), 1);
    EXPECT_TRUE(prompts->queue().front().senderName.isEmpty());
    EXPECT_EQ(prompts->queue().front().senderPlatform, 0);
}

// Accept A, close A before the reply: B shows; A's reply must leave B open.
TEST_F(PromptTest, AReplyClosesOnlyThePromptOfTheTransferItAnswered) {
    pending(1);
    pending(2);
    newReceived(1);
    server.settle();
    newReceived(2);
    server.settle();
    ASSERT_EQ(prompts->activeTransferId(), 1);
    // Holds the accept reply, so prompt 1 is still open when it is dismissed.
    server.script(Case::kAcceptReceiveFile, RecordServer::Action::hold);
    prompts->accept();
    server.serveUntil([&] { return server.held.size() == 1; });
    prompts->dismiss();
    frame();
    ASSERT_EQ(prompts->activeTransferId(), 2);
    // The late reply for 1 arrives while 2 is shown and must leave it open.
    server.release();
    server.settle();
    frame();
    EXPECT_TRUE(prompts->hasActivePrompt());
    EXPECT_EQ(prompts->activeTransferId(), 2);

    // A double press on B: the second reply finds no prompt of B and closes nothing else.
    pending(3);
    newReceived(3);
    server.settle();
    prompts->accept();
    // Both presses reach the server before either reply, so each sends an accept for 2.
    prompts->accept();
    server.settle();
    frame();
    EXPECT_EQ(prompts->activeTransferId(), 3);
    // One accept for 1 and two for 2.
    EXPECT_EQ(server.count(Case::kAcceptReceiveFile), 3);
}

// Answered on its card or cancelled by its sender: the prompt, shown or waiting, goes.
TEST_F(PromptTest, APromptGoesOnceItsTransferNoLongerWaits) {
    pending(1);
    pending(2);
    pending(3);
    for (qint64 id : {1, 2, 3}) {
        newReceived(id);
        server.settle();
    }
    ASSERT_EQ(prompts->activeTransferId(), 1);
    ASSERT_EQ(prompts->pendingCount(), 2);
    // A change that leaves it pending keeps it.
    receivedChanged(1);
    server.settle();
    EXPECT_EQ(prompts->activeTransferId(), 1);

    // Leaving the pending state closes the active prompt.
    server.received[1].set_status(TRANSFER_STATUS_TRANSFERRING);
    receivedChanged(1);
    server.settle();
    EXPECT_FALSE(prompts->hasActivePrompt());
    // A waiting prompt goes from the queue without being shown.
    server.received[3].set_status(TRANSFER_STATUS_CANCELLED);
    receivedChanged(3);
    server.settle();
    EXPECT_EQ(prompts->pendingCount(), 1);
    frame();
    EXPECT_EQ(prompts->activeTransferId(), 2);
    EXPECT_EQ(prompts->pendingCount(), 0);
    server.received[2].set_status(TRANSFER_STATUS_CANCELLED);
    receivedChanged(2);
    server.settle();
    frame();
    EXPECT_FALSE(prompts->hasActivePrompt());
    EXPECT_EQ(server.count(Case::kAcceptReceiveFile), 0);
    // Changes of transfers without a prompt read nothing.
    const int reads = server.count(Case::kGetReceiveRecord);
    receivedChanged(7);
    server.settle();
    EXPECT_EQ(server.count(Case::kGetReceiveRecord), reads);
}

// A sender's name with line breaks and a direction override shows as one plain line.
TEST_F(PromptTest, TheSenderNameIsOneLineInItsOwnOrder) {
    // Two line breaks, a direction override and nine more line breaks in the device name.
    server.devices.push_back(
        device("peer-3", "Evil\nphoto\xE2\x80\xAEgpj.exe\n\n\n\n\n\n\n\n\nmore"));
    pending(1, "peer-3");
    newReceived(1);
    server.settle();
    // Each line break becomes one space and the override character is dropped, so the nine breaks
    // give nine spaces.
    EXPECT_EQ(prompts->activeSenderName(),
              QStringLiteral("Evil photogpj.exe") + QString(9, u' ') + QStringLiteral("more"));
}

// Decisions are told through the toasts the prompts are handed, never the process's.
TEST_F(PromptTest, AFailedDecisionReportsTheReasonAndKeepsThePrompt) {
    // The process's services, whose toasts must stay untouched.
    AppServices app{logFreeParts()};
    // Snapshot of the process toasts, compared at the end to prove none were added.
    const int processToasts = app.toasts().generation();
    pending(1);
    newReceived(1);
    server.settle();
    server.script(Case::kRejectReceiveFile, RecordServer::Action::fail);
    prompts->reject();
    server.settle();
    // A failed reject leaves the prompt open so the user can decide again.
    EXPECT_EQ(prompts->activeTransferId(), 1);
    EXPECT_EQ(toasts, QStringList{QStringLiteral("error:Failed to reject transfer")});
    const auto& last = sink.entries.back();
    EXPECT_EQ(last.name, u"transfer_request_result");
    // The failed result carries the side, the action and the reason.
    EXPECT_EQ(
        last.fields.dump(),
        R"({"transfer_key":")" + RumMonitor::transferKey(1).toStdString() +
            R"(","side":"recv","result":"failed","action":"reject","reason":"FFI_CALL_ERROR"})");
    // The accept on the same prompt succeeds: its report has no reason and the prompt closes.
    prompts->accept();
    server.settle();
    EXPECT_EQ(sink.entries.back().fields["result"], "accepted");
    EXPECT_EQ(toasts, (QStringList{QStringLiteral("error:Failed to reject transfer"),
                                   QStringLiteral("info:Transfer accepted")}));
    EXPECT_FALSE(sink.entries.back().fields.contains("reason"));
    EXPECT_FALSE(prompts->hasActivePrompt());
    EXPECT_EQ(app.toasts().generation(), processToasts);
}

// The toasts are a reference handed in when the prompts are made: they cannot be left out.
static_assert(!std::is_constructible_v<DesktopIncomingPromptController, CoreRequests&, CoreEvents*,
                                       DesktopIncomingPromptController::NextFrame, RumEventSink&,
                                       std::nullptr_t>);

}  // namespace
