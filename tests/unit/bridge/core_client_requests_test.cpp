/*
 * Checks the client's gateway operations against the fake core. A table of every operation drives
 * one parameterised test: it scripts a reply, runs the call through task_runner, then inspects the
 * request the fake received and the two log lines written for it. Further tests pin the request
 * and response summaries logged for particular kinds, the mapping of a core error reply, the limit
 * on ResumeSendFile and the routing of replies by request id when calls overlap. The fixture
 * starts the bridge stack in SetUp and then clears the log, so each test sees only the lines its
 * own calls wrote.
 */
#include <QRegularExpression>

#include "bridge_fixture.h"

namespace {

using namespace std::chrono_literals;
using core2app::FFIRequest;
using core2app::FFIResponse;

// What one gateway operation is checked with: how to call it, which request
// member it must fill, and how to build a reply carrying its reply member.
struct Operation {
    // Printable kind, used in the expected log prefixes and as the test name suffix.
    const char* kind;
    // Runs the operation and yields its error, empty on success; hadReply is set to whether a
    // typed reply came back, so a test can tell a success from a failure that carried no message.
    std::function<QCoro::Task<std::optional<CoreError>>(CoreClient&, bool& hadReply)> invoke;
    // Compared with request_case() of the last request the fake saw, so each operation must fill
    // its own member of the request.
    FFIRequest::RequestCase requestCase;
    // Only creates the reply member on the response; touching the mutable_ accessor is enough to
    // mark it present, so the client's member check passes with every field left at its default.
    std::function<void(FFIResponse&)> fillReply;
};

// Reduces a typed call to its error so that operations with different reply types share one
// std::function signature; hadReply is true only when the reply was ok.
template <class Reply>
QCoro::Task<std::optional<CoreError>> settle(CoreTask<Reply> task, bool& hadReply) {
    auto reply = co_await std::move(task);
    hadReply = reply.ok();
    co_return errorOf(reply);
}

// One table entry: #Kind makes the kind string, the extra arguments go to the method, and field
// names the reply member to create. For example, OP(SendFile, sendFile, kSendFile, sendfile, {})
// calls caller.sendFile({}) and fills mutable_sendfile(), while entries with no extra argument
// call the method with none.
#define OP(Kind, method, Case, field, ...)                                           \
    Operation {                                                                      \
#Kind,                                                                             \
            [](CoreClient& caller, bool& hadReply) {                                        \
                return settle(caller.method(__VA_ARGS__), hadReply);                        \
            },                                                                             \
            FFIRequest::Case, [](FFIResponse& response) { response.mutable_##field(); } \
    }

// A function-local static, so the table is built once on first call, whenever the parameterisation
// reads it.
const std::vector<Operation>& operations() {
    static const std::vector<Operation> all = {
        OP(GetLocalDeviceInfo, getLocalDeviceInfo, kGetLocalDeviceInfo, getlocaldeviceinfo),
        OP(GetAppSetting, getAppSetting, kGetAppSetting, getappsetting),
        OP(UpdateDeviceInfo, updateDeviceInfo, kUpdateDeviceInfo, updatedeviceinfo, {}),
        OP(UpdateAppSetting, updateAppSetting, kUpdateAppSetting, updateappsetting, {}),
        OP(GetLocalPeerInfo, getLocalPeerInfo, kGetLocalPeerInfo, getlocalpeerinfo),
        OP(GetAllDeviceInfos, getAllDeviceInfos, kGetAllDeviceInfos, getalldeviceinfos, {}),
        OP(ConnectPeerByLan, connectPeerByLan, kConnectPeerByLan, connectpeerbylan, {}),
        OP(DeleteDevice, deleteDevice, kDeleteDevice, deletedevice, {}),
        OP(SendFile, sendFile, kSendFile, sendfile, {}),
        OP(AcceptReceiveFile, acceptReceiveFile, kAcceptReceiveFile, acceptreceivefile, {}),
        OP(RejectReceiveFile, rejectReceiveFile, kRejectReceiveFile, rejectreceivefile, {}),
        OP(CancelSendFile, cancelSendFile, kCancelSendFile, cancelsendfile, {}),
        OP(CancelReceiveFile, cancelReceiveFile, kCancelReceiveFile, cancelreceivefile, {}),
        OP(PauseSendFile, pauseSendFile, kPauseSendFile, pausesendfile, {}),
        OP(PauseReceiveFile, pauseReceiveFile, kPauseReceiveFile, pausereceivefile, {}),
        OP(ResumeSendFile, resumeSendFile, kResumeSendFile, resumesendfile, {}),
        OP(ResumeReceiveFile, resumeReceiveFile, kResumeReceiveFile, resumereceivefile, {}),
        OP(PagePullReceiveRecords, pagePullReceiveRecords, kPagePullReceiveRecords,
           pagepullreceiverecords, {}),
        OP(PagePullSentRecords, pagePullSentRecords, kPagePullSentRecords, pagepullsentrecords, {}),
        OP(GetReceiveRecord, getReceiveRecord, kGetReceiveRecord, getreceiverecord, {}),
        OP(GetSendRecord, getSendRecord, kGetSendRecord, getsendrecord, {}),
        OP(BindTransferPreview, bindTransferPreview, kBindTransferPreview, bindtransferpreview, {}),
        OP(PageTransferItems, pageTransferItems, kPageTransferItems, pagetransferitems, {}),
        OP(SendClipboardText, sendClipboardText, kSendClipboardText, sendclipboardtext, {}),
    };
    return all;
}

#undef OP

// Starts the stack before each test and clears the log, so the start's own lines never reach a
// test's assertions; a failed start aborts the test in SetUp.
class CoreClientRequestsTest : public FakeCoreTest {
protected:
    void SetUp() override {
        FakeCoreTest::SetUp();
        ASSERT_TRUE(stack.start());
        stack.log.clear();
    }

    // Message of the newest log line; the log must hold at least one line, as back() on an empty
    // list is undefined.
    QString lastLine() const { return stack.log.appLog().back().message; }

    // ResumeSendFile's limit is cut to 30ms, so the timeout test ends quickly.
    BridgeStack stack{testEnvironment(), 30ms};
};

class GatewayOperationTest : public CoreClientRequestsTest,
                             public ::testing::WithParamInterface<Operation> {};

TEST_P(GatewayOperationTest, SendsItsMemberAndAcceptsOnlyItsOwnReplyMember) {
    const Operation& op = GetParam();
    FFIResponse good;
    op.fillReply(good);
    fake.scriptReply(good);
    bool hadReply = false;
    // run gives none only if the call did not finish within its five-second default; otherwise *ok
    // is the call's error, which must be empty here.
    const auto ok = task_runner::run(op.invoke(stack.client, hadReply));
    ASSERT_TRUE(ok);
    EXPECT_FALSE(*ok) << op.kind;
    EXPECT_TRUE(hadReply);

    // The newest request the fake received is the one this call just sent.
    const auto request = fake.requests().back();
    EXPECT_EQ(request.request_case(), op.requestCase);
    EXPECT_TRUE(request.has_metadata());
    // Request ids must be lowercase version-4 UUIDs: version digit 4 and variant digit 8, 9, a or
    // b.
    static const QRegularExpression uuidV4(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    EXPECT_TRUE(uuidV4.match(QString::fromStdString(request.requestid())).hasMatch());
    const auto lines = stack.log.appLog();
    // Exactly one request line and one response line per call, because SetUp cleared the log.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].message.startsWith(QStringLiteral("[FFI] ➡️ Request [") +
                                            QLatin1String(op.kind) + QStringLiteral("] ")));
    EXPECT_TRUE(lines[1].message.startsWith(
        QStringLiteral("[FFI] ⬅️ Response [") + QLatin1String(op.kind) +
        QStringLiteral("] requestId=") + QString::fromStdString(request.requestid()) +
        QStringLiteral(" success (")));

    // OK without this member: logged as a success, answered as a failed call.
    fake.scriptReply(FFIResponse());
    stack.log.clear();
    // An empty response has no member and, having no metadata, no error code either, so it is
    // logged as a success yet fails the call.
    const auto wrong = task_runner::run(op.invoke(stack.client, hadReply));
    // The call finished and returned an error; its message is empty, and hadReply turned false.
    ASSERT_TRUE(wrong && *wrong);
    EXPECT_EQ((*wrong)->code, CoreErrorCode::callFailure);
    EXPECT_FALSE((*wrong)->message);
    EXPECT_FALSE(hadReply);
    EXPECT_TRUE(lastLine().contains(u" success ("));
}

// Each instance is named after its kind, so a failure names the operation.
INSTANTIATE_TEST_SUITE_P(All, GatewayOperationTest, ::testing::ValuesIn(operations()),
                         [](const auto& info) { return std::string(info.param.kind); });

TEST_F(CoreClientRequestsTest, GetLocalDeviceInfoNeedsReplyMember101) {
    // A reply carrying number 100 (the request's number) is unknown to the reply and ignored.
    QByteArray bytes = QByteArray::fromStdString(FFIResponse().SerializeAsString());
    bytes.append("\xa2\x06\x00", 3);  // field 100, length-delimited, empty
    FFIResponse parsed;
    // Parsing succeeds despite the field the response does not know, so the client receives a
    // response without the member it expects.
    ASSERT_TRUE(parsed.ParseFromArray(bytes.constData(), static_cast<int>(bytes.size())));
    fake.scriptReply(parsed);
    const auto result = task_runner::run(stack.client.getLocalDeviceInfo());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->error().code, CoreErrorCode::callFailure);
}

// The request summary counts the items by type. The loop adds 2 files, 1 directory and 3 media
// items, giving items=6, media=3, files=2, dirs=1.
TEST_F(CoreClientRequestsTest, SendFileLogsItsItemCountsAndTheNewTransferId) {
    core2app::Request_SendFile send;
    send.set_destdeviceid("peer-1");
    send.set_protocolversion(2);
    for (auto type :
         {core2app_entity::WAIT_SEND_ITEM_TYPE_FILE, core2app_entity::WAIT_SEND_ITEM_TYPE_FILE,
          core2app_entity::WAIT_SEND_ITEM_TYPE_DIRECTORY,
          core2app_entity::WAIT_SEND_ITEM_TYPE_MEDIA, core2app_entity::WAIT_SEND_ITEM_TYPE_MEDIA,
          core2app_entity::WAIT_SEND_ITEM_TYPE_MEDIA}) {
        send.add_waitsenditems()->set_itemtype(type);
    }
    FFIResponse reply;
    // The largest uint64 value, to show the transfer id is logged and returned without narrowing
    // or a sign change.
    reply.mutable_sendfile()->set_transferid(18446744073709551615ull);
    fake.scriptReply(reply);

    const auto result = task_runner::run(stack.client.sendFile(send));
    ASSERT_TRUE(result && result->ok());
    EXPECT_EQ(result->value().transferid(), 18446744073709551615ull);
    const auto id = QString::fromStdString(fake.requests().back().requestid());
    const auto& lines = stack.log.appLog();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].level, LogLevel::info);
    EXPECT_EQ(lines[0].message, QStringLiteral("[FFI] ➡️ Request [SendFile] requestId=") + id +
                                    QStringLiteral(", destDeviceId=peer-1, protocol=2, items=6, "
                                                   "media=3, files=2, dirs=1"));
    // The duration varies from run to run, so it is matched with \d+, while the request id is put
    // into the pattern by arg.
    static const QRegularExpression response(
        QStringLiteral("^\\[FFI\\] ⬅️ Response \\[SendFile\\] requestId=%1 success "
                       "\\(\\d+ms, transferId=18446744073709551615\\)$")
            .arg(id));
    EXPECT_TRUE(response.match(lines[1].message).hasMatch()) << lines[1].message.toStdString();
}

// Each request kind logs its own fields after the request id; only the ends of the request lines
// are checked, so the replies' outcome does not matter.
TEST_F(CoreClientRequestsTest, RequestSummariesOfThePeerPreviewAndPageKinds) {
    FFIResponse ok;
    ok.mutable_connectpeerbylan();
    fake.scriptReply(ok);
    core2app::Request_ConnectPeerByLan peer;
    peer.set_remotepeerid("p1");
    peer.set_host("host.local");
    peer.add_iplist("10.0.0.2");
    peer.add_iplist("fe80::1");
    peer.set_port(4242);
    task_runner::run(stack.client.connectPeerByLan(peer));
    EXPECT_TRUE(stack.log.appLog().front().message.endsWith(
        u", remotePeerId=p1, host=host.local, ips=[10.0.0.2, fe80::1], port=4242"));

    stack.log.clear();
    // An empty default reply answers the next calls; it fails them, but their request lines are
    // written before any reply.
    fake.setDefaultReply(FFIResponse());
    core2app::Request_BindTransferPreview bind;
    bind.set_transferid(7);
    bind.set_fileid(9);
    task_runner::run(stack.client.bindTransferPreview(bind));
    EXPECT_TRUE(
        stack.log.appLog().front().message.endsWith(u", transferId=7, fileId=9, hasPath=false"));

    stack.log.clear();
    core2app::Request_PageTransferItems page;
    page.set_transferid(7);
    page.set_offset(40);
    page.set_pagesize(20);
    task_runner::run(stack.client.pageTransferItems(page));
    EXPECT_TRUE(
        stack.log.appLog().front().message.endsWith(u", transferId=7, offset=40, pageSize=20"));
}

// itemCount counts the top-level nodes and previewNodeCount counts those with a preview path. Here
// two nodes, only the file node having p.png, give itemCount=2 and previewNodeCount=1; the
// bundle's resource file node has none.
TEST_F(CoreClientRequestsTest, GetReceiveRecordSummaryCountsNodesWithPreviews) {
    FFIResponse reply;
    auto* record = reply.mutable_getreceiverecord()->mutable_receiverecord();
    record->set_transferid(5);
    record->set_status(core2app_entity::TRANSFER_STATUS_PENDING);
    auto* nodes = record->mutable_transferitemcontext();
    nodes->add_transferitemnodelist()->mutable_filenode()->set_previewpath("p.png");
    nodes->add_transferitemnodelist()->mutable_mediabundle()->add_resources()->mutable_filenode();
    fake.scriptReply(reply);
    task_runner::run(stack.client.getReceiveRecord({}));
    EXPECT_TRUE(lastLine().endsWith(
        u"ms, transferId=5, status=TRANSFER_STATUS_PENDING, itemCount=2, previewNodeCount=1)"))
        << lastLine().toStdString();

    FFIResponse page;
    page.mutable_pagepullreceiverecords()->add_receiverecords();
    page.mutable_pagepullreceiverecords()->set_hasmore(true);
    fake.scriptReply(page);
    task_runner::run(stack.client.pagePullReceiveRecords({}));
    EXPECT_TRUE(lastLine().endsWith(u"ms, count=1, hasMore=true)")) << lastLine().toStdString();
}

// A core error reply gives one error-level response line, and its text becomes the call's message.
TEST_F(CoreClientRequestsTest, CoreErrorIsLoggedOnceAndPassedOn) {
    fake.scriptReply(errorReply(core2app::SYSTEM_ERROR, "busy"));
    core2app::Request_AcceptReceiveFile accept;
    accept.set_transferid(3);
    const auto result = task_runner::run(stack.client.acceptReceiveFile(accept));
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->ok());
    EXPECT_EQ(result->error().code, CoreErrorCode::callFailure);
    EXPECT_EQ(result->error().message, QStringLiteral("FFI error: SYSTEM_ERROR, busy"));
    const auto errors = stack.log.startingWith(QStringLiteral("[FFI] ⬅️ Response"));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].level, LogLevel::error);
    EXPECT_TRUE(errors[0].message.contains(u" error=FFI error: SYSTEM_ERROR, busy ("));
    // The accept request reaches the core with an empty download directory, as the caller left it.
    EXPECT_TRUE(fake.requests().back().acceptreceivefile().downloaddir().empty());
}

// ResumeSendFile ends at its limit with a timeout naming its request id, and stays unanswered at
// the core. The reply arriving afterwards matches no call, and the client fails the call still
// waiting with that id.
TEST_F(CoreClientRequestsTest,
       ResumeSendFileGivesUpAfterItsLimitAndTheLateReplyFailsTheCallsThenWaiting) {
    EXPECT_EQ(CoreClient::kDefaultResumeSendFileLimit, 6000ms);
    EXPECT_EQ(BridgeStack().client.resumeSendFileLimit(), 6000ms);

    const auto result = task_runner::run(stack.client.resumeSendFile({}));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->error().code, CoreErrorCode::timeout);
    const std::string id = fake.requests().back().requestid();
    EXPECT_EQ(result->error().message,
              QStringLiteral("Request timed out: ") + QString::fromStdString(id));
    EXPECT_TRUE(lastLine().contains(u" error=Request timed out: "));

    // Other kinds wait without limit: this one is still waiting when the late reply comes.
    auto waiting = task_runner::start(stack.client.getAppSetting());
    task_runner::drainEvents();
    // Nothing is scripted for getAppSetting, so it is still pending after the queued events are
    // handled.
    ASSERT_FALSE(waiting->value);
    // replyTo builds a reply bearing the timed-out request's id; postReply delivers it as the core
    // would.
    ASSERT_TRUE(fake.postReply(replyTo(id)));
    ASSERT_TRUE(task_runner::runUntil([&] { return waiting->value.has_value(); }));
    EXPECT_EQ(waiting->value->error().code, CoreErrorCode::callFailure);
    EXPECT_EQ(
        waiting->value->error().message,
        QStringLiteral("Received uncorrelatable native response: ") + QString::fromStdString(id));
}

// Two calls in flight at once. The replies are posted from other threads in the reverse of the
// request order, device first, and each call must still get the reply bearing its own request id.
TEST_F(CoreClientRequestsTest, OperationsInFlightTogetherGetTheirOwnReplies) {
    auto setting = task_runner::start(stack.client.getAppSetting());
    auto device = task_runner::start(stack.client.getLocalDeviceInfo());
    const auto requests = fake.requests();
    ASSERT_EQ(requests.size(), 2u);
    auto deviceReply = replyTo(requests[1].requestid());
    deviceReply.mutable_getlocaldeviceinfo()->mutable_deviceinfo()->set_deviceid("d-9000");
    auto settingReply = replyTo(requests[0].requestid());
    settingReply.mutable_getappsetting()->mutable_appsetting()->set_downloadpath("d");
    fake.postReplyFromThread(deviceReply, 1);
    fake.postReplyFromThread(settingReply, 3);
    ASSERT_TRUE(task_runner::runUntil([&] { return setting->value && device->value; }));
    EXPECT_EQ(device->value->value().deviceinfo().deviceid(), "d-9000");
    EXPECT_EQ(setting->value->value().appsetting().downloadpath(), "d");
}

// Unscripted, the fake core answers the local peer info request as the core does: what waits on
// it (the start, discovery) goes on. Its address and port come once its network was started.
TEST_F(FakeCoreTest, TheFakeAnswersTheLocalPeerInfoAsTheCoreDoes) {
    // Runs once with the network started and once with it deferred.
    for (const bool deferNetwork : {false, true}) {
        SCOPED_TRACE(deferNetwork ? "network deferred" : "network started");
        // Each round resets the fake and builds a fresh stack, so the second round is a first
        // start as well.
        fake.reset();
        BridgeStack stack;
        ASSERT_TRUE(stack.start(deferNetwork));
        const auto peer = task_runner::run(stack.client.getLocalPeerInfo());
        ASSERT_TRUE(peer);
        ASSERT_TRUE(peer->ok()) << peer->error().describe().toStdString();
        EXPECT_FALSE(peer->value().peerid().empty());
        // With the network deferred, the reply still has a peer id but no address, and its port is
        // zero.
        EXPECT_EQ(peer->value().addrs_size(), deferNetwork ? 0 : 1);
        EXPECT_EQ(peer->value().listenport() != 0, !deferNetwork);
    }
}

}  // namespace
