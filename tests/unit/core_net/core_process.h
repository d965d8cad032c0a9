// One transfer core in a process of its own, loaded by the core driver and
// spoken to only with the core messages; it can be killed and started again
// on the same folders.
#pragma once

#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net_test_support.h"
#include "support/test_core_process.h"

namespace plimo::test {

namespace fs = std::filesystem;
using core2app::FFIRequest;
using core2app::FFIResponse;
using core2app_entity::ReceiveRecord;
using core2app_entity::SendRecord;

// Drives one core in a child process kept under its own temporary root, so the database, logs and
// downloads folders survive kill and restart. The constructor starts the process at once, and
// start fills peerId, deviceId and port from the core's replies.
class Core {
public:
    // Members are built in declaration order, so name_ and root_ exist before start() reads them.
    explicit Core(const std::string& name) : name_(name) { start(); }

    // kill -9 of the core's process, then a new process on the same folders.
    void kill() { process_->kill(); }
    // The process leaves as the program does when its window closes.
    bool quit() { return process_->quit(); }
    // The old process object is dropped before the new one is made on the same folders; port reads
    // 0 until start reads the new listen port.
    void restart() {
        process_.reset();
        port = 0;
        start();
    }

    // A missing reply is a non-fatal failure, and an empty response comes back, so every field the
    // caller reads then has its default value, such as 0 or "".
    FFIResponse call(const FFIRequest& request) {
        auto reply = process_->call(request);
        EXPECT_TRUE(reply.has_value()) << "no reply to " << request.ShortDebugString();
        return reply.value_or(FFIResponse{});
    }

    // Calls and expects OK.
    FFIResponse ok(const FFIRequest& request) {
        // A non-OK errcode is recorded with the core's errinfo, but the reply is still returned to
        // the caller.
        FFIResponse reply = call(request);
        EXPECT_EQ(reply.metadata().errcode(), core2app::OK)
            << request.ShortDebugString() << ": " << reply.metadata().errinfo();
        return reply;
    }

    // Dials on loopback only; remotePort may be a proxy's port rather than the peer's own.
    void connect(const std::string& remotePeerId, uint16_t remotePort) {
        FFIRequest r;
        auto* c = r.mutable_connectpeerbylan();
        c->set_remotepeerid(remotePeerId);
        c->set_port(remotePort);
        c->add_iplist("127.0.0.1");
        c->set_host("localhost");
        ok(r);
    }

    // Asks for every device, not only the home-visible ones, and copies the repeated field into a
    // vector.
    std::vector<core2app_entity::DeviceInfo> devices() {
        FFIRequest r;
        r.mutable_getalldeviceinfos()->set_homevisibleonly(false);
        auto reply = ok(r);
        return {reply.getalldeviceinfos().deviceinfos().begin(),
                reply.getalldeviceinfos().deviceinfos().end()};
    }

    bool waitConnectedTo(const std::string& otherDeviceId) {
        return poll([&] { return connectedTo(otherDeviceId); });
    }

    bool waitDisconnectedFrom(const std::string& otherDeviceId) {
        return poll([&] { return !connectedTo(otherDeviceId); });
    }

    // A device that is listed but whose status is not CONNECTED counts as not connected.
    bool connectedTo(const std::string& otherDeviceId) {
        for (const auto& d : devices()) {
            if (d.deviceid() == otherDeviceId &&
                d.connectionstatus() == core2app_entity::CONNECTION_STATUS_CONNECTED) {
                return true;
            }
        }
        return false;
    }

    // Uses call, not ok, so an unknown id gives a default record (transferid 0) instead of a
    // failed check.
    ReceiveRecord receiveRecord(uint64_t id) {
        FFIRequest r;
        r.mutable_getreceiverecord()->set_transferid(id);
        return call(r).getreceiverecord().receiverecord();
    }

    SendRecord sendRecord(uint64_t id) {
        FFIRequest r;
        r.mutable_getsendrecord()->set_transferid(id);
        return call(r).getsendrecord().sendrecord();
    }

    // Picks the getter at compile time and polls for up to 30 s. On timeout the last record read
    // is reported and still returned.
    template <typename Record>
    Record waitStatus(uint64_t id, core2app_entity::TransferStatus status) {
        Record record;
        poll([&] {
            if constexpr (std::is_same_v<Record, SendRecord>) {
                record = sendRecord(id);
            } else {
                record = receiveRecord(id);
            }
            return record.status() == status;
        });
        EXPECT_EQ(record.status(), status) << record.ShortDebugString();
        return record;
    }

    // Waits for the new-record event from the process rather than polling records, so it sees the
    // offer when it arrives.
    bool waitOffer(uint64_t id) {
        return process_
            ->awaitEvent([id](const core2app::Event& e) {
                return e.has_newreceivedrecord() && e.newreceivedrecord().transferid() == id;
            })
            .has_value();
    }

    // Uses >= because more bytes may already be on disk by the time the record is read.
    bool waitReceived(uint64_t id, uint64_t bytes) {
        return poll(
            [&] { return receiveRecord(id).transferringcontext().transferredsize() >= bytes; });
    }

    // QTest::qWaitFor keeps processing events between checks and returns false once 30000 ms pass
    // without done() being true.
    static bool poll(const std::function<bool()>& done) { return QTest::qWaitFor(done, 30'000); }

    driver::CoreProcess& process() { return *process_; }
    fs::path downloads() const { return root_.path() / "downloads"; }
    const fs::path& root() const { return root_.path(); }

    std::string peerId;
    std::string deviceId;
    uint16_t port = 0;

private:
    // Creates the three folders before init. Then, because listening starts after StartNetwork
    // returns, it polls the local peer info until the listen port is nonzero.
    void start() {
        process_ = std::make_unique<TestCoreProcess>();
        driver::CoreFolders folders{(root_.path() / "db").string(),
                                    (root_.path() / "logs").string(),
                                    (root_.path() / "downloads").string()};
        for (const auto& dir : {folders.db, folders.logs, folders.downloads}) {
            fs::create_directories(dir);
        }
        process_->init(folders, name_);
        process_->startNetwork();
        // Listening starts on the core's worker after StartNetwork returns.
        EXPECT_TRUE(poll([&] {
            FFIRequest r;
            r.mutable_getlocalpeerinfo();
            auto reply = call(r);
            peerId = reply.getlocalpeerinfo().peerid();
            port = static_cast<uint16_t>(reply.getlocalpeerinfo().listenport());
            return port != 0;
        }));
        FFIRequest r;
        r.mutable_getlocaldeviceinfo();
        deviceId = call(r).getlocaldeviceinfo().deviceinfo().deviceid();
    }

    std::string name_;
    // Lives as long as the Core, so every restart reuses the same folders.
    net::test::TempDir root_;
    std::unique_ptr<TestCoreProcess> process_;
};

// A sending core `a` connected to a receiving core `b` through a proxy that
// can hold back or cut the sender's traffic.
class CoresThroughProxy : public ::testing::Test {
public:
    // a reaches b only through the proxy in front of b's listen port, so the proxy sees all of a's
    // traffic. Both sides must report the link before a test starts, since each one learns of it
    // on its own.
    void SetUp() override {
        ASSERT_NE(b.port, 0);
        proxy = std::make_unique<net::test::TcpProxy>(b.port);
        a.connect(b.peerId, proxy->port());
        ASSERT_TRUE(a.waitConnectedTo(b.deviceId));
        ASSERT_TRUE(b.waitConnectedTo(a.deviceId));
    }

    // Built before SetUp runs, so both processes are already listening when the proxy is made.
    Core a{"Sender"};
    Core b{"Receiver"};
    net::test::TempDir home;
    std::unique_ptr<net::test::TcpProxy> proxy;
};

// A command on one transfer (accept, reject, cancel, pause or resume).
inline FFIRequest transferCommand(uint64_t id, core2app::FFIRequest::RequestCase which) {
    // A RequestCase not listed here gives an empty request with no command set.
    FFIRequest r;
    switch (which) {
        case FFIRequest::kAcceptReceiveFile:
            r.mutable_acceptreceivefile()->set_transferid(id);
            break;
        case FFIRequest::kRejectReceiveFile:
            r.mutable_rejectreceivefile()->set_transferid(id);
            break;
        case FFIRequest::kCancelSendFile:
            r.mutable_cancelsendfile()->set_transferid(id);
            break;
        case FFIRequest::kCancelReceiveFile:
            r.mutable_cancelreceivefile()->set_transferid(id);
            break;
        case FFIRequest::kPauseSendFile:
            r.mutable_pausesendfile()->set_transferid(id);
            break;
        case FFIRequest::kPauseReceiveFile:
            r.mutable_pausereceivefile()->set_transferid(id);
            break;
        case FFIRequest::kResumeSendFile:
            r.mutable_resumesendfile()->set_transferid(id);
            break;
        case FFIRequest::kResumeReceiveFile:
            r.mutable_resumereceivefile()->set_transferid(id);
            break;
        default:
            break;
    }
    return r;
}

// A peer that is not a core: the network layer of this test process, used to
// say what a real core never says.
class ForeignPeer {
public:
    // Port 0 lets the system choose the port, which is then read back from Listening. The identity
    // and downloads folders share one temporary directory.
    ForeignPeer() {
        net::Options o;
        o.identityDir = dir_.str();
        o.downloadDir = dir_.str();
        o.device.deviceName = "Foreign";
        o.reconnectDelay = std::chrono::milliseconds(50);
        o.idleTimeout = net::test::kTestIdleTimeout;  // as the cores'
        net::Observer obs = rec_.observer();
        net_ = std::make_unique<net::PeerNetwork>(o, obs);
        net::PeerNetwork::Listening l;
        EXPECT_TRUE(net_->start(0, l, "127.0.0.1").ok());
        port = l.port;
        id = net_->localIdentity().peerId;
        deviceId = net_->localIdentity().deviceId;
    }
    net::PeerNetwork& net() { return *net_; }
    net::test::Recorder& rec() { return rec_; }
    std::string id;
    std::string deviceId;
    uint16_t port = 0;

private:
    net::test::TempDir dir_;
    net::test::Recorder rec_;
    std::unique_ptr<net::PeerNetwork> net_;
};

// Sums only regular files, at any depth. This throws if dir does not exist.
inline uint64_t folderBytes(const fs::path& dir) {
    uint64_t total = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        total += entry.is_regular_file() ? entry.file_size() : 0;
    }
    return total;
}

}  // namespace plimo::test
