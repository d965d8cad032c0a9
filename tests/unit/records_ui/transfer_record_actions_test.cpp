/*
 * Drives each of the eight transfer-record commands of CoreTransferRecordActions through a bridge
 * to the fake core, using one table so every command is checked the same way. Each row pairs a
 * member-function pointer with the request kind it must produce, a getter for the transfer id in
 * that request, and a filler that shapes a matching successful reply. The fixture starts the
 * bridge and has the fake core keep its requests, so the tests can count them and read the last
 * one. The tests cover a successful reply, a scripted core error and a reply that never comes.
 */
#include "transfer_record_actions.h"

#include "../bridge/bridge_fixture.h"

namespace {

using namespace std::chrono_literals;
using core2app::FFIRequest;

// One row of the table: name feeds SCOPED_TRACE, operation is called on the fixture's actions,
// requestCase and transferId check what reached the core, and fillReply sets the reply's
// sub-message so the response kind matches the request.
struct ActionCase {
    const char* name;
    QCoro::Task<TransferActionResult> (TransferRecordActions::*operation)(qint64);
    FFIRequest::RequestCase requestCase;
    std::function<uint64_t(const FFIRequest&)> transferId;
    std::function<void(core2app::FFIResponse&)> fillReply;
};

// Built once on the first call as a function-local static and returned by reference, so both loop
// tests walk the same eight rows in the same order.
const std::vector<ActionCase>& actionCases() {
    using A = TransferRecordActions;
    static const std::vector<ActionCase> all = {
        {"acceptReceive", &A::acceptReceive, FFIRequest::kAcceptReceiveFile,
         [](const FFIRequest& r) { return r.acceptreceivefile().transferid(); },
         [](core2app::FFIResponse& r) { r.mutable_acceptreceivefile(); }},
        {"rejectReceive", &A::rejectReceive, FFIRequest::kRejectReceiveFile,
         [](const FFIRequest& r) { return r.rejectreceivefile().transferid(); },
         [](core2app::FFIResponse& r) { r.mutable_rejectreceivefile(); }},
        {"pauseReceive", &A::pauseReceive, FFIRequest::kPauseReceiveFile,
         [](const FFIRequest& r) { return r.pausereceivefile().transferid(); },
         [](core2app::FFIResponse& r) { r.mutable_pausereceivefile(); }},
        {"resumeReceive", &A::resumeReceive, FFIRequest::kResumeReceiveFile,
         [](const FFIRequest& r) { return r.resumereceivefile().transferid(); },
         [](core2app::FFIResponse& r) { r.mutable_resumereceivefile(); }},
        {"cancelReceive", &A::cancelReceive, FFIRequest::kCancelReceiveFile,
         [](const FFIRequest& r) { return r.cancelreceivefile().transferid(); },
         [](core2app::FFIResponse& r) { r.mutable_cancelreceivefile(); }},
        {"pauseSend", &A::pauseSend, FFIRequest::kPauseSendFile,
         [](const FFIRequest& r) { return r.pausesendfile().transferid(); },
         [](core2app::FFIResponse& r) { r.mutable_pausesendfile(); }},
        {"resumeSend", &A::resumeSend, FFIRequest::kResumeSendFile,
         [](const FFIRequest& r) { return r.resumesendfile().transferid(); },
         [](core2app::FFIResponse& r) { r.mutable_resumesendfile(); }},
        {"cancelSend", &A::cancelSend, FFIRequest::kCancelSendFile,
         [](const FFIRequest& r) { return r.cancelsendfile().transferid(); },
         [](core2app::FFIResponse& r) { r.mutable_cancelsendfile(); }},
    };
    return all;
}

class TransferRecordActionsTest : public FakeCoreTest {
protected:
    void SetUp() override {
        FakeCoreTest::SetUp();
        ASSERT_TRUE(stack.start());
        // Keeping requests is switched on here so lastRequest and the size checks can see what
        // each command sent.
        fake.setKeepRequests(true);
    }

    // The last request the core received.
    FFIRequest lastRequest() {
        const auto requests = fake.requests();
        // An empty history yields a default FFIRequest, whose request case is unset, so a missing
        // send fails the case check instead of reading past the end.
        return requests.empty() ? FFIRequest() : requests.back();
    }

    // actions is declared after stack, so stack.client already exists when actions is built from
    // it.
    BridgeStack stack{testEnvironment(), 100ms};
    CoreTransferRecordActions actions{stack.client};
};

TEST_F(TransferRecordActionsTest, EachCommandSendsOneRequestWithOnlyTheTransferId) {
    constexpr qint64 kId = 9007199254740993;  // above 2^53: the id must not pass through a double
    for (const ActionCase& action : actionCases()) {
        SCOPED_TRACE(action.name);
        // Counting before the call lets the check below require exactly one new request for this
        // command, even though earlier rows added their own.
        const auto before = fake.requests().size();
        // The reply starts from replyTo and fillReply adds the sub-message for this command; it is
        // scripted before the call so the fake has it ready to answer.
        core2app::FFIResponse reply = replyTo("");
        action.fillReply(reply);
        fake.scriptReply(reply);
        // The pointer-to-member call yields the coroutine that task_runner::run drives; has_value
        // is asserted before result is dereferenced.
        const auto result = task_runner::run((actions.*action.operation)(kId));
        ASSERT_TRUE(result.has_value());
        // On failure the message shows the core error text when one is present, and nothing
        // otherwise.
        EXPECT_TRUE(result->ok()) << (result->hasError() && result->error().coreError
                                          ? result->error().coreError->toString().toStdString()
                                          : "");
        ASSERT_EQ(fake.requests().size(), before + 1);
        const FFIRequest request = lastRequest();
        EXPECT_EQ(request.request_case(), action.requestCase);
        // As a double kId would round to 9007199254740992, so equality here shows the id reached
        // the request intact.
        EXPECT_EQ(action.transferId(request), uint64_t(kId));
    }
}

TEST_F(TransferRecordActionsTest, CoreFailureIsCarriedAsAppErrorNeverThrown) {
    for (const ActionCase& action : actionCases()) {
        SCOPED_TRACE(action.name);
        // Scripted inside the loop so each of the eight calls has its own error reply to receive.
        fake.scriptReply(errorReply(core2app::SYSTEM_ERROR, "disk gone"));
        const auto result = task_runner::run((actions.*action.operation)(7));
        ASSERT_TRUE(result.has_value());
        ASSERT_TRUE(result->hasError());
        ASSERT_TRUE(result->error().coreError.has_value());
        EXPECT_EQ(result->error().coreError->code, CoreErrorCode::callFailure);
        EXPECT_FALSE(result->error().thrown.has_value());
    }
}

TEST_F(TransferRecordActionsTest, UnansweredResumeSendEndsAsTimeout) {
    // Mode::none scripts a reply that is never sent, so the call can only end with the bridge
    // giving up, which must show as timeout.
    fake.scriptReply(replyTo(""), FakeCore::Mode::none);
    const auto result = task_runner::run(actions.resumeSend(3));
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(result->hasError());
    ASSERT_TRUE(result->error().coreError.has_value());
    EXPECT_EQ(result->error().coreError->code, CoreErrorCode::timeout);
}

}  // namespace
