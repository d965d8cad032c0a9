// Core B sends to core A, each core in its own process; each side's application logic (record
// lists, prompts) talks to its core only through the gateway interface and the event stream.
#include <QAbstractItemModelTester>
#include <QTest>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

#include "bridge/core_events.h"
#include "bridge/core_requests.h"
#include "monitoring/rum_event_sink.h"
#include "net_test_support.h"
#include "prompts/desktop_incoming_prompt_controller.h"
#include "records/model/record_list_models.h"
#include "support/quiet_rum_sink.h"
#include "support/silent_toasts.h"
#include "support/task_runner.h"
#include "support/test_core_process.h"

namespace {

namespace fs = std::filesystem;
using core2app::FFIRequest;
using core2app::FFIResponse;
using namespace core2app_entity;
using plimo::net::test::patternBytes;
using plimo::net::test::readFile;
using plimo::net::test::TempDir;
using plimo::net::test::writeFile;

// The gateway over a core in another process: each request is one blocking call of the driver,
// run off the UI thread.
class DriverGateway : public CoreRequests {
public:
    // The process is held by reference, so the CoreProcess must outlive the gateway and every call
    // still running on the thread pool.
    explicit DriverGateway(plimo::driver::CoreProcess& process) : process_(process) {}

// Each PLIMO_OP becomes one override that puts the payload into the `member` field of an
// FFIRequest and awaits call(). A reply without metadata, or with an errcode other than OK,
// becomes a callFailure CoreError carrying errinfo; otherwise the reply's `member` field is
// returned. A call that got no answer yields an empty reply and so lands in the no-metadata branch
// with an empty message.
#define PLIMO_OP(Reply, name, Request, member)                                           \
    CoreTask<core2app::Reply> name(core2app::Request payload) override {                 \
        FFIRequest request;                                                              \
        *request.mutable_##member() = std::move(payload);                                \
        const FFIResponse response = co_await call(request);                             \
        if (!response.has_metadata() || response.metadata().errcode() != core2app::OK) { \
            co_return CoreError(CoreErrorCode::callFailure,                              \
                                QString::fromStdString(response.metadata().errinfo()));  \
        }                                                                                \
        co_return response.member();                                                     \
    }
    // These thirteen operations reach the core. Setup, connecting and sending are done by the
    // fixture through process.call directly.
    PLIMO_OP(Response_GetAllDeviceInfos, getAllDeviceInfos, Request_GetAllDeviceInfos,
             getalldeviceinfos)
    PLIMO_OP(EmptyResponse, acceptReceiveFile, Request_AcceptReceiveFile, acceptreceivefile)
    PLIMO_OP(EmptyResponse, rejectReceiveFile, Request_RejectReceiveFile, rejectreceivefile)
    PLIMO_OP(EmptyResponse, cancelSendFile, Request_CancelSendFile, cancelsendfile)
    PLIMO_OP(EmptyResponse, cancelReceiveFile, Request_CancelReceiveFile, cancelreceivefile)
    PLIMO_OP(EmptyResponse, pauseSendFile, Request_PauseSendFile, pausesendfile)
    PLIMO_OP(EmptyResponse, pauseReceiveFile, Request_PauseReceiveFile, pausereceivefile)
    PLIMO_OP(EmptyResponse, resumeSendFile, Request_ResumeSendFile, resumesendfile)
    PLIMO_OP(EmptyResponse, resumeReceiveFile, Request_ResumeReceiveFile, resumereceivefile)
    PLIMO_OP(Response_PagePullReceiveRecords, pagePullReceiveRecords,
             Request_PagePullReceiveRecords, pagepullreceiverecords)
    PLIMO_OP(Response_PagePullSentRecords, pagePullSentRecords, Request_PagePullSentRecords,
             pagepullsentrecords)
    PLIMO_OP(Response_GetReceiveRecord, getReceiveRecord, Request_GetReceiveRecord,
             getreceiverecord)
    PLIMO_OP(Response_GetSendRecord, getSendRecord, Request_GetSendRecord, getsendrecord)
#undef PLIMO_OP

    // Not used by the record views.
    CoreTask<core2app::Response_GetLocalDeviceInfo> getLocalDeviceInfo() override {
        co_return unused<core2app::Response_GetLocalDeviceInfo>();
    }
    CoreTask<core2app::Response_GetAppSetting> getAppSetting() override {
        co_return unused<core2app::Response_GetAppSetting>();
    }
    CoreTask<core2app::EmptyResponse> updateDeviceInfo(
        core2app::Request_UpdateDeviceInfo) override {
        co_return unused<core2app::EmptyResponse>();
    }
    CoreTask<core2app::EmptyResponse> updateAppSetting(
        core2app::Request_UpdateAppSetting) override {
        co_return unused<core2app::EmptyResponse>();
    }
    CoreTask<core2app::Response_GetLocalPeerInfo> getLocalPeerInfo() override {
        co_return unused<core2app::Response_GetLocalPeerInfo>();
    }
    CoreTask<core2app::EmptyResponse> connectPeerByLan(
        core2app::Request_ConnectPeerByLan) override {
        co_return unused<core2app::EmptyResponse>();
    }
    CoreTask<core2app::EmptyResponse> deleteDevice(core2app::Request_DeleteDevice) override {
        co_return unused<core2app::EmptyResponse>();
    }
    // Sending goes through the fixture's send(), which calls the sender's process directly, so
    // this override is never needed.
    CoreTask<core2app::Response_SendFile> sendFile(core2app::Request_SendFile) override {
        co_return unused<core2app::Response_SendFile>();
    }
    CoreTask<core2app::EmptyResponse> bindTransferPreview(
        core2app::Request_BindTransferPreview) override {
        co_return unused<core2app::EmptyResponse>();
    }
    CoreTask<core2app::Response_PageTransferItems> pageTransferItems(
        core2app::Request_PageTransferItems) override {
        co_return unused<core2app::Response_PageTransferItems>();
    }
    CoreTask<core2app::EmptyResponse> sendClipboardText(
        core2app::Request_SendClipboardText) override {
        co_return unused<core2app::EmptyResponse>();
    }

private:
    // Every operation not routed to the core fails at once with invalidRequest.
    template <class Reply>
    static CoreResult<Reply> unused() {
        return CoreError(CoreErrorCode::invalidRequest);
    }

    // Runs one blocking process call on the global thread pool and resumes the coroutine with its
    // reply, so the Qt loop keeps pumping events while the core works.
    QCoro::Task<FFIResponse> call(FFIRequest request) {
        plimo::driver::CoreProcess* process = &process_;
        // The request crosses to the worker as bytes and is parsed again there. The worker thus
        // owns its own copy; only the process pointer is shared.
        const std::string bytes = request.SerializeAsString();
        QFuture<std::string> reply = QtConcurrent::run([process, bytes]() -> std::string {
            FFIRequest copy;
            copy.ParseFromString(bytes);
            // Each call gets up to 10 seconds; a missing answer becomes an empty string.
            const auto answer = process->call(copy, std::chrono::seconds(10));
            return answer ? answer->SerializeAsString() : std::string();
        });
        const std::string answer = co_await reply;
        FFIResponse response;
        // An empty string parses to a default FFIResponse without metadata, which the PLIMO_OP
        // check reports as callFailure.
        response.ParseFromString(answer);
        co_return response;
    }

    plimo::driver::CoreProcess& process_;
};

// One core in its own process with the application side over it.
class Side {
public:
    // Members are built in declaration order: root, then process, then the gateway bound to that
    // process. The temp folders therefore exist before init, and the gateway refers to an already
    // constructed process.
    explicit Side(const std::string& name) : gateway(process) {
        plimo::driver::CoreFolders folders{(root.path() / "db").string(),
                                           (root.path() / "logs").string(),
                                           (root.path() / "downloads").string()};
        // Each side gets its database, log and download folders under its own temp root, and they
        // are created before init.
        for (const auto& dir : {folders.db, folders.logs, folders.downloads}) {
            fs::create_directories(dir);
        }
        process.init(folders, name);
        process.startNetwork();
        // Listening starts on the core's worker after StartNetwork returns.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                // Polls GetLocalPeerInfo for up to 30 s until the core reports a nonzero listen
                // port. peerId and port keep the last reply's values; if no port ever appears,
                // port stays 0, which SetUp asserts against.
                FFIRequest r;
                r.mutable_getlocalpeerinfo();
                const auto reply = process.call(r).value_or(FFIResponse());
                peerId = reply.getlocalpeerinfo().peerid();
                port = static_cast<uint16_t>(reply.getlocalpeerinfo().listenport());
                return port != 0;
            },
            30'000));
        FFIRequest r;
        r.mutable_getlocaldeviceinfo();
        // The device id, not the peer id, is what device lists match and what SendFile names as
        // its destination.
        deviceId =
            process.call(r).value_or(FFIResponse()).getlocaldeviceinfo().deviceinfo().deviceid();
        events.start();
        // The core's events reach the application on its loop, in order.
        QObject::connect(&pump, &QTimer::timeout, [this] {
            // process.events() is read as a list that only grows. `delivered` counts the events
            // already passed on, so each tick forwards only the new tail, once and in order. With
            // 3 delivered and 5 present, indices 3 and 4 go out and delivered becomes 5.
            const auto all = process.events();
            for (; delivered < all.size(); ++delivered) {
                events.deliver(all[delivered]);
            }
        });
        // The timer fires every 5 ms on the Qt event loop, so events only reach the application
        // while a test spins that loop.
        pump.start(5);
    }

    // The dependencies hold the gateway by reference and the events by pointer, so the Side must
    // outlive any model built from them.
    RecordListDependencies deps() { return {.caller = gateway, .events = &events}; }

    // The core's log (its last 256 KiB), for a test that failed.
    void printLog(const char* name) const {
        // 256u << 10 = 262144 bytes.
        constexpr size_t kShown = 256u << 10;
        std::string text = readFile(root.path() / "logs" / "plimo-core.log");
        // Only the tail is kept: a 300000-byte log loses its first 37856 bytes, and a shorter log
        // prints whole.
        if (text.size() > kShown) {
            text.erase(0, text.size() - kShown);
        }
        std::cout << "---- log of the " << name << "'s core ----\n" << text << std::flush;
    }

    TempDir root;
    plimo::test::TestCoreProcess process;
    DriverGateway gateway;
    CoreEvents events;
    QTimer pump;
    // Number of events from process.events() already handed to `events`.
    size_t delivered = 0;
    std::string peerId;
    std::string deviceId;
    // Stays 0 until the core reports its listen port.
    uint16_t port = 0;
};

// What a list model showed of one transfer over time.
struct RowTrace {
    // The distinct statuses in the order seen, with consecutive repeats collapsed. Pending,
    // pending, transferring, completed is stored as [pending, transferring, completed].
    std::vector<int> statuses;
    // The highest transferred byte count seen while the row showed progress.
    qint64 lastBytes = 0;
    // Set as soon as the byte count drops below that highest value, and never cleared.
    bool wentBack = false;

    void watch(TransferRecordListModel& model, qint64 id) {
        // Reads the row of `id` after any data change, row insert or reset. When the model has no
        // such row yet, the signal is ignored.
        auto look = [this, &model, id] {
            const int row = model.rowOf(id);
            if (row < 0) {
                return;
            }
            const auto at = model.index(row);
            const int status = model.data(at, TransferRecordListModel::StatusRole).toInt();
            if (statuses.empty() || statuses.back() != status) {
                statuses.push_back(status);
            }
            const qint64 bytes =
                model.data(at, TransferRecordListModel::TransferredBytesRole).toLongLong();
            // Bytes count only while the row reports progress, so a row without progress showing 0
            // bytes does not count as going back.
            if (model.data(at, TransferRecordListModel::HasProgressRole).toBool()) {
                wentBack = wentBack || bytes < lastBytes;
                lastBytes = std::max(lastBytes, bytes);
            }
        };
        QObject::connect(&model, &QAbstractItemModel::dataChanged, look);
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, look);
        QObject::connect(&model, &QAbstractItemModel::modelReset, look);
    }
    bool saw(int status) const {
        return std::find(statuses.begin(), statuses.end(), status) != statuses.end();
    }
};

// sender and receiver are members, so both cores are already running when SetUp starts.
class RecordsTwoCores : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(receiver.port, 0);
        // The sender reaches the receiver through a TcpProxy in front of the receiver's port,
        // which gives the tests holdUpstreamAfter and release over the traffic between the two
        // cores.
        proxy = std::make_unique<plimo::net::test::TcpProxy>(receiver.port);
        FFIRequest r;
        auto* c = r.mutable_connectpeerbylan();
        c->set_remotepeerid(receiver.peerId);
        c->set_port(proxy->port());
        c->add_iplist("127.0.0.1");
        c->set_host("localhost");
        // The connect uses the sender's process directly, then waits up to 30 s for the sender to
        // list the receiver as connected.
        ASSERT_EQ(sender.process.call(r)->metadata().errcode(), core2app::OK);
        ASSERT_TRUE(task_runner::runUntil([&] { return connected(sender, receiver.deviceId); },
                                          std::chrono::seconds(30)));

        // The receive list runs on the receiver's side and the send list on the sender's, each
        // through its own gateway and event stream.
        received = std::make_unique<ReceiveRecordListModel>(receiver.deps());
        sent = std::make_unique<SendRecordListModel>(sender.deps());
        // The testers check each model's signals and indexes for consistency throughout the test.
        receivedTester = std::make_unique<QAbstractItemModelTester>(received.get());
        sentTester = std::make_unique<QAbstractItemModelTester>(sent.get());
        // The prompt controller runs on the receiver. Its scheduler defers each callback to a
        // later loop turn with a zero-time single shot.
        prompts = std::make_unique<DesktopIncomingPromptController>(
            receiver.gateway, &receiver.events,
            [](std::function<void()> callback) { QTimer::singleShot(0, callback); }, telemetry,
            silentToasts);
        // Each list gets 20 s to load its first state; SetUp fails if either does not finish.
        ASSERT_TRUE(task_runner::run(received->initAsync(), std::chrono::seconds(20)));
        ASSERT_TRUE(task_runner::run(sent->initAsync(), std::chrono::seconds(20)));
    }

    void TearDown() override {
        // The cores' logs print only for failed tests, sender first.
        if (HasFailure()) {
            sender.printLog("sender");
            receiver.printLog("receiver");
        }
    }

    static bool connected(Side& side, const std::string& other) {
        FFIRequest r;
        // Set to false so no device is filtered out by home visibility.
        r.mutable_getalldeviceinfos()->set_homevisibleonly(false);
        // A call that gets no reply counts as not connected.
        const auto reply = side.process.call(r).value_or(FFIResponse());
        for (const auto& d : reply.getalldeviceinfos().deviceinfos()) {
            if (d.deviceid() == other && d.connectionstatus() == CONNECTION_STATUS_CONNECTED) {
                return true;
            }
        }
        return false;
    }

    // Asks the sender's core to send one file or folder to the receiver and returns the transfer
    // id from its reply.
    qint64 send(const fs::path& path) {
        FFIRequest r;
        auto* s = r.mutable_sendfile();
        auto* item = s->add_waitsenditems();
        // A directory goes as one directory item with its absolute path; anything else goes as a
        // file item.
        if (fs::is_directory(path)) {
            item->set_itemtype(WAIT_SEND_ITEM_TYPE_DIRECTORY);
            item->mutable_directory()->set_absolutedirectorypath(path.string());
        } else {
            item->set_itemtype(WAIT_SEND_ITEM_TYPE_FILE);
            item->mutable_file()->set_absolutefilepath(path.string());
        }
        s->set_destdeviceid(receiver.deviceId);
        s->set_protocolversion(2);
        const auto reply = sender.process.call(r);
        EXPECT_EQ(reply->metadata().errcode(), core2app::OK) << reply->metadata().errinfo();
        return static_cast<qint64>(reply->sendfile().transferid());
    }

    // Gives -1 when the model has no row for the id, e.g. before an event or page has listed it.
    int statusIn(TransferRecordListModel& model, qint64 id) {
        const int row = model.rowOf(id);
        return row < 0 ? -1
                       : model.data(model.index(row), TransferRecordListModel::StatusRole).toInt();
    }
    // Both lists show the transfer at `status`.
    bool bothAt(qint64 id, int status) {
        return statusIn(*received, id) == status && statusIn(*sent, id) == status;
    }
    // The sender's list shows the transfer paused by the receiver.
    bool sentPausedByPeer(qint64 id) {
        const int row = sent->rowOf(id);
        return row >= 0 && statusIn(*sent, id) == TRANSFER_STATUS_PAUSED &&
               sent->data(sent->index(row), TransferRecordListModel::PauseOriginRole).toInt() ==
                   TransferRecordListModel::PausedByPeer;
    }
    // Spins the event loop until `done` holds, for at most 60 s; returns false on timeout.
    bool until(const std::function<bool()>& done) {
        return task_runner::runUntil(done, std::chrono::seconds(60));
    }

    // The prompt of `id` on screen, accepted.
    void acceptByPrompt(qint64 id) {
        // Waits until the controller shows this transfer, accepts it, then waits until no prompt
        // is active.
        ASSERT_TRUE(until([&] { return prompts->activeTransferId() == id; }));
        prompts->accept();
        ASSERT_TRUE(until([&] { return !prompts->hasActivePrompt(); }));
    }

    Side sender{"Sender"};
    Side receiver{"Receiver"};
    TempDir home;
    std::unique_ptr<plimo::net::test::TcpProxy> proxy;
    QuietRumSink telemetry;
    SilentToasts silentToasts;
    std::unique_ptr<ReceiveRecordListModel> received;
    std::unique_ptr<SendRecordListModel> sent;
    std::unique_ptr<QAbstractItemModelTester> receivedTester;
    std::unique_ptr<QAbstractItemModelTester> sentTester;
    std::unique_ptr<DesktopIncomingPromptController> prompts;
};

TEST_F(RecordsTwoCores, AFolderIsPromptedAcceptedAndBothListsFollowItToCompleted) {
    const fs::path folder = home.path() / "album";
    writeFile(folder / "cover.txt", "cover");
    // 24u << 20 = 25165824 bytes, far more than the 3 MiB passed before the hold, so the transfer
    // stops mid-way.
    writeFile(folder / "disc" / "track.bin", patternBytes(24u << 20, 1));
    // The send comes before the traces are connected, so they record only from the model state
    // seen after it.
    const qint64 id = send(folder);
    // 3u << 20 = 3145728 bytes pass before the proxy holds.
    proxy->holdUpstreamAfter(3u << 20);
    RowTrace receivedTrace;
    RowTrace sentTrace;
    receivedTrace.watch(*received, id);
    sentTrace.watch(*sent, id);

    // The receive list must show the transfer pending before its prompt is accepted.
    ASSERT_TRUE(until([&] { return statusIn(*received, id) == TRANSFER_STATUS_PENDING; }));
    acceptByPrompt(id);
    // Held mid-way: both lists show it transferring.
    ASSERT_TRUE(until([&] {
        // lastBytes > 0 proves the receive row showed progress before the hold is released.
        return statusIn(*received, id) == TRANSFER_STATUS_TRANSFERRING &&
               statusIn(*sent, id) == TRANSFER_STATUS_TRANSFERRING && receivedTrace.lastBytes > 0;
    })) << statusIn(*received, id)
        << " " << statusIn(*sent, id);
    proxy->release();
    ASSERT_TRUE(until([&] { return bothAt(id, TRANSFER_STATUS_COMPLETED); }))
        << statusIn(*received, id) << " " << statusIn(*sent, id);
    // On neither list did progress ever go backwards during the transfer.
    EXPECT_FALSE(receivedTrace.wentBack);
    EXPECT_FALSE(sentTrace.wentBack);
    // A folder shows as one row on each side, not one row per file.
    EXPECT_EQ(received->rowCount(), 1);
    EXPECT_EQ(sent->rowCount(), 1);
    // The receive row names the sending device by the name its core was started with.
    EXPECT_EQ(
        received->data(received->index(0), TransferRecordListModel::DeviceNameRole).toString(),
        u"Sender");
    EXPECT_TRUE(receivedTrace.saw(TRANSFER_STATUS_PENDING));
    // Nothing after completed: no row stuck in an older state.
    EXPECT_EQ(receivedTrace.statuses.back(), TRANSFER_STATUS_COMPLETED);
    EXPECT_EQ(sentTrace.statuses.back(), TRANSFER_STATUS_COMPLETED);
}

TEST_F(RecordsTwoCores, APauseByTheReceiverShowsOnTheSenderAndACancelEndsBothAlike) {
    writeFile(home.path() / "big.bin", patternBytes(24u << 20, 3));
    const qint64 id = send(home.path() / "big.bin");
    // The hold keeps the transfer unfinished, so the pause lands while data is still owed.
    proxy->holdUpstreamAfter(3u << 20);
    acceptByPrompt(id);
    ASSERT_TRUE(until([&] { return statusIn(*received, id) == TRANSFER_STATUS_TRANSFERRING; }));

    FFIRequest pause;
    // The pause goes straight to the receiver's core, so the lists learn of it only through the
    // event stream.
    pause.mutable_pausereceivefile()->set_transferid(static_cast<uint64_t>(id));
    ASSERT_EQ(receiver.process.call(pause)->metadata().errcode(), core2app::OK);
    proxy->release();
    // The sender must see the pause as coming from its peer, while the receiver shows it as its
    // own.
    ASSERT_TRUE(until([&] { return sentPausedByPeer(id); })) << statusIn(*sent, id);
    ASSERT_TRUE(until([&] { return statusIn(*received, id) == TRANSFER_STATUS_PAUSED; }));
    EXPECT_EQ(
        received
            ->data(received->index(received->rowOf(id)), TransferRecordListModel::PauseOriginRole)
            .toInt(),
        TransferRecordListModel::PausedByMe);

    FFIRequest cancel;
    cancel.mutable_cancelsendfile()->set_transferid(static_cast<uint64_t>(id));
    // The cancel comes from the sender, the side opposite the pause.
    ASSERT_EQ(sender.process.call(cancel)->metadata().errcode(), core2app::OK);
    ASSERT_TRUE(until([&] { return bothAt(id, TRANSFER_STATUS_CANCELLED); }))
        << statusIn(*received, id) << " " << statusIn(*sent, id);
    // Both rows exist by now, since both lists already show the transfer as cancelled.
    const auto reason = [](TransferRecordListModel& model, qint64 id) {
        return model
            .data(model.index(model.rowOf(id)), TransferRecordListModel::CancelledReasonRole)
            .toInt();
    };
    // Both lists must show the same cancel reason.
    EXPECT_EQ(reason(*received, id), reason(*sent, id));
}

// Cores whose receiving side, before it works out where the first run of a transfer starts,
// waits until the test lets it go on: a pause then comes before the receiver asked the sender
// for any data.
class HeldFirstRun {
protected:
    // HeldFirstRun is the first base, so this runs before RecordsTwoCores builds its Side members.
    // Both cores therefore start with the hold variables set. The overwrite flag 1 replaces any
    // value already in the environment.
    HeldFirstRun() {
        ::setenv("PLIMO_TEST_CORE_HOLD_AT", "resuming", 1);
        ::setenv("PLIMO_TEST_CORE_HOLD_UNTIL", go().c_str(), 1);
    }
    // Creating the go file is the release the held cores wait for.
    void letGo() { writeFile(go(), "go"); }

private:
    // The go file sits in a temp folder owned by this object, so each test has its own.
    fs::path go() const { return held_.path() / "go"; }
    TempDir held_;
};

// The base order is needed: HeldFirstRun must come before RecordsTwoCores for its environment to
// be in place when the cores start.
class RecordsTwoCoresHeldRun : public HeldFirstRun, public RecordsTwoCores {
protected:
    // The cores started with the hold; nothing started later has it.
    RecordsTwoCoresHeldRun() {
        ::unsetenv("PLIMO_TEST_CORE_HOLD_AT");
        ::unsetenv("PLIMO_TEST_CORE_HOLD_UNTIL");
    }
};

TEST_F(RecordsTwoCoresHeldRun, APauseBeforeTheReceiverAskedForDataShowsOnTheSender) {
    // 4u << 20 = 4194304 bytes, compared byte for byte once the transfer completes.
    const std::string content = patternBytes(4u << 20, 5);
    writeFile(home.path() / "early.bin", content);
    const qint64 id = send(home.path() / "early.bin");
    acceptByPrompt(id);
    ASSERT_TRUE(until([&] { return statusIn(*received, id) == TRANSFER_STATUS_TRANSFERRING; }));

    FFIRequest pause;
    pause.mutable_pausereceivefile()->set_transferid(static_cast<uint64_t>(id));
    // The pause is issued while the receiver's core is still held, so it precedes any request for
    // data.
    ASSERT_EQ(receiver.process.call(pause)->metadata().errcode(), core2app::OK);
    letGo();
    ASSERT_TRUE(until([&] { return sentPausedByPeer(id); })) << statusIn(*sent, id);
    ASSERT_TRUE(until([&] { return statusIn(*received, id) == TRANSFER_STATUS_PAUSED; }));

    // The receiver's resume asks for the data: both end completed, the file whole.
    FFIRequest resume;
    resume.mutable_resumereceivefile()->set_transferid(static_cast<uint64_t>(id));
    // The resume goes straight to the receiver's core, like the pause.
    ASSERT_EQ(receiver.process.call(resume)->metadata().errcode(), core2app::OK);
    ASSERT_TRUE(until([&] { return bothAt(id, TRANSFER_STATUS_COMPLETED); }))
        << statusIn(*received, id) << " " << statusIn(*sent, id);
    // The downloaded file must match the written content exactly.
    EXPECT_TRUE(readFile(receiver.root.path() / "downloads" / "early.bin") == content);
}

}  // namespace
