// Record paging, batch reads, deletes, the device table, and records that
// outlive the process that wrote them.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "scripted_fixture.h"

namespace plimo::tests {
namespace {

namespace fs = std::filesystem;
namespace entity = core2app_entity;
using core2app::FFIRequest;

class RecordsTest : public ScriptedCoreTest {};

TEST_F(RecordsTest, ReceivedRecordsPageNewestFirstByCursor) {
    connectPeer();
    const std::string file = writeFile("f.txt", 2);
    // ASSERT_EQ stops the test if any offer call returns other than 1, since the page counts below
    // assume all 25 records exist.
    for (uint64_t id = 1; id <= 25; ++id) {
        ASSERT_EQ(net_.incomingOffer(kPeer, id, file.c_str(), ""), 1);
    }
    // Cursor 0 asks for the first page, which holds 20 records ordered newest first: ids 25 down
    // to 6, with hasMore set.
    const auto first = ok(req::pageReceived(0)).pagepullreceiverecords();
    ASSERT_EQ(first.receiverecords_size(), 20);
    EXPECT_TRUE(first.hasmore());
    EXPECT_EQ(first.receiverecords(0).transferid(), 25u);
    EXPECT_EQ(first.receiverecords(19).transferid(), 6u);

    // Feeding back nextCursor continues after id 6 and gives the 5 remaining records, 5 down to 1,
    // with hasMore now false.
    const auto second = ok(req::pageReceived(first.nextcursor())).pagepullreceiverecords();
    ASSERT_EQ(second.receiverecords_size(), 5);
    EXPECT_FALSE(second.hasmore());
    EXPECT_EQ(second.receiverecords(0).transferid(), 5u);
    EXPECT_EQ(second.receiverecords(4).transferid(), 1u);

    // A batch read returns a map keyed by transfer id. Id 999 was never offered and is left out
    // rather than failing the call, so asking for 3, 999 and 7 gives a map of size 2.
    FFIRequest batch;
    for (uint64_t id : {3u, 999u, 7u}) {
        batch.mutable_batchgetreceiverecords()->add_transferids(id);
    }
    const auto found = ok(batch).batchgetreceiverecords().receiverecords();
    EXPECT_EQ(found.size(), 2u);
    EXPECT_EQ(found.at(3).transferid(), 3u);
    EXPECT_EQ(found.at(7).senderdeviceid(), kDevice);
    // Records are looked up per direction: receive record 3 does not make send record 3 exist, so
    // the send batch comes back empty.
    FFIRequest sendBatch;
    sendBatch.mutable_batchgetsendrecords()->add_transferids(3);
    EXPECT_TRUE(ok(sendBatch).batchgetsendrecords().sendrecords().empty());
}

TEST_F(RecordsTest, OnlyFinishedRecordsCanBeDeleted) {
    connectPeer();
    const std::string file = writeFile("f.txt", 2);
    // The last argument is non-empty here, unlike the other offers. The final check expects the
    // previews folder under the database directory to be empty once this record is deleted.
    ASSERT_EQ(net_.incomingOffer(kPeer, 10, file.c_str(), "\x89PNG"), 1);
    FFIRequest remove;
    remove.mutable_deletereceiverecord()->set_transferid(10);
    // While the transfer is still pending, deletion is refused with PARAM_ERROR and a hint to
    // cancel first.
    const auto active = core_.call(remove);
    EXPECT_EQ(active.metadata().errcode(), core2app::PARAM_ERROR);
    EXPECT_NE(errInfo(active).find("cancel it first"), std::string::npos);

    // Moving the transfer to CANCELLED ends it, after which the same delete request succeeds.
    net_.state(10, kReceive, entity::TRANSFER_STATUS_CANCELLED, 0,
               entity::TRANSFER_CANCELLED_REASON_CANCEL_BY_SENDER, 0, 0);
    ok(remove);
    // After deletion the record is gone, so reading it and deleting it a second time both fail
    // with PARAM_ERROR.
    EXPECT_EQ(core_.call(req::getReceive(10)).metadata().errcode(), core2app::PARAM_ERROR);
    EXPECT_EQ(core_.call(remove).metadata().errcode(), core2app::PARAM_ERROR);
    EXPECT_TRUE(fs::is_empty(fs::path(dirs_.db) / "previews"));
}

TEST_F(RecordsTest, OfflineDevicesLeaveTheHomeListButStayKnown) {
    connectPeer();
    FFIRequest remove;
    remove.mutable_deletedevice()->set_deviceid(kDevice);
    // A connected device cannot be deleted; the refusal names the connection as the reason.
    const auto online = core_.call(remove);
    EXPECT_EQ(online.metadata().errcode(), core2app::PARAM_ERROR);
    EXPECT_NE(errInfo(online).find("is connected"), std::string::npos);

    net_.peerDisconnected(kPeer);
    // With false, the listing includes disconnected devices, so the peer still shows up once,
    // marked disconnected.
    const auto offline = ok(req::devices(false)).getalldeviceinfos();
    ASSERT_EQ(offline.deviceinfos_size(), 1);
    EXPECT_EQ(offline.deviceinfos(0).connectionstatus(), entity::CONNECTION_STATUS_DISCONNECTED);

    // Deleting an offline device only hides it: the true listing drops it, yet the false listing
    // still has it.
    ok(remove);
    EXPECT_EQ(ok(req::devices(true)).getalldeviceinfos().deviceinfos_size(), 0);
    EXPECT_EQ(ok(req::devices(false)).getalldeviceinfos().deviceinfos_size(), 1);

    connectPeer();  // it comes back: visible again
    EXPECT_EQ(ok(req::devices(true)).getalldeviceinfos().deviceinfos_size(), 1);
    // Counts ConnectedDeviceChanged events over the whole test. The delete adds none, so three
    // remain.
    size_t deviceEvents = 0;
    for (const auto& event : core_.ports().events()) {
        deviceEvents += event.has_connecteddevicechanged() ? 1 : 0;
    }
    EXPECT_EQ(deviceEvents, 3u);  // connected, disconnected, connected
}

// Identities cost a peer nothing: of the devices that came and went without a
// transfer, a run keeps the latest few; a device with a record stays.
TEST_F(RecordsTest, DevicesThatCameAndWentWithoutATransferAreBoundedInARun) {
    // Device-p gets a record through offer 11 before leaving, and kDevice stays connected, so both
    // are listed on top of the strangers at every step.
    const std::string file = writeFile("f.txt", 2);
    net_.peerConnected("peer-p", "device-p", "Offers", entity::PLATFORM_LINUX);
    ASSERT_EQ(net_.incomingOffer("peer-p", 11, file.c_str(), ""), 1);
    net_.peerDisconnected("peer-p");
    connectPeer();  // stays connected throughout
    struct Step {
        int strangers;  // in all so far
        int devices;
        const char* keptFirst;  // the oldest stranger still listed
    };
    // Worked numbers: 10 strangers plus the two devices give 12. At 32 strangers the list is full
    // at 34. The 33rd pushes out device-x0, so device-x1 is the oldest. After 200, the strangers
    // kept are x168 to x199, since 200 minus 32 is 168.
    const Step steps[] = {{10, 12, "device-x0"},
                          {32, 34, "device-x0"},
                          {33, 34, "device-x1"},
                          {200, 34, "device-x168"}};
    int made = 0;
    for (const auto& step : steps) {
        // made is not reset between steps, so each step adds only the strangers beyond the
        // previous total.
        for (; made < step.strangers; ++made) {
            const std::string id = std::to_string(made);
            net_.peerConnected(("peer-x" + id).c_str(), ("device-x" + id).c_str(), "Stranger",
                               entity::PLATFORM_LINUX);
            net_.peerDisconnected(("peer-x" + id).c_str());
        }
        std::set<std::string> listed;
        const auto reply = ok(req::devices(false));
        for (const auto& device : reply.getalldeviceinfos().deviceinfos()) {
            listed.insert(device.deviceid());
        }
        EXPECT_EQ(static_cast<int>(listed.size()), step.devices) << step.strangers;
        EXPECT_TRUE(listed.count("device-p") && listed.count(kDevice)) << step.strangers;
        EXPECT_TRUE(listed.count(step.keptFirst)) << step.strangers;
        // The newest stranger, device-x(made - 1), is kept at every step.
        EXPECT_TRUE(listed.count("device-x" + std::to_string(made - 1))) << step.strangers;
    }
}

TEST_F(RecordsTest, DeviceNameThatIsNotUtf8NeverBreaksAReply) {
    // The device name ends partway through a multi-byte sequence; the listing call must still
    // produce a valid reply.
    connectPeer(kPeer, kDevice, "Lap\xe2\x82");  // cut inside a character
    const auto devices = ok(req::devices(false)).getalldeviceinfos();
    ASSERT_EQ(devices.deviceinfos_size(), 1);
    // The reply keeps the readable prefix and replaces the broken tail instead of dropping the
    // device or failing.
    EXPECT_EQ(devices.deviceinfos(0).devicename(), "Lap\xef\xbf\xbd\xef\xbf\xbd");
}

TEST_F(RecordsTest, ConnectPeerByLanHandsThePeerToTheNetwork) {
    FFIRequest connect;
    auto* payload = connect.mutable_connectpeerbylan();
    payload->set_remotepeerid("peer-x");
    payload->set_port(4567);
    // The surrounding spaces and the empty entry check that addresses are trimmed and blanks
    // dropped, as the expected command line below shows.
    payload->add_iplist(" 192.0.2.7 ");
    payload->add_iplist("");
    payload->set_host("laptop.local");
    ok(connect);
    // The scripted network records commands as text. The request must have become one connect line
    // with the peer, port, cleaned address and host.
    EXPECT_NE(net_.commands().find("connect peer-x 4567 192.0.2.7 laptop.local"),
              std::string::npos);

    // Fetches this core's own peer id so the next request can try to connect to itself.
    const auto self = ok(req::empty(FFIRequest::kGetLocalPeerInfo)).getlocalpeerinfo();
    EXPECT_EQ(self.listenport(), 45123u);
    // Only the peer id changes in the reused request, so the refusal comes from connecting to self
    // alone.
    payload->set_remotepeerid(self.peerid());
    EXPECT_EQ(core_.call(connect).metadata().errcode(), core2app::PARAM_ERROR);
}

// Writes records in a child process that then ends, and reads them back here.
TEST_F(RecordsTest, PeerInfoIsRefusedWhenTheCoreCouldNotListen) {
    // The core and its network are started by hand here so a failure can be scripted between the
    // two steps.
    core_.start(dirs_);
    // Armed before startNetwork so that the listen attempt made there is the call that fails.
    net_.failNext(6);  // IoError
    core_.startNetwork();
    // With no listener, the core answers with SYSTEM_ERROR, carries the network's failure text,
    // and marks the refusal as port unavailable.
    const auto reply = core_.call(req::empty(FFIRequest::kGetLocalPeerInfo));
    EXPECT_EQ(reply.metadata().errcode(), core2app::SYSTEM_ERROR);
    EXPECT_NE(errInfo(reply).find("not listening: scripted failure"), std::string::npos)
        << errInfo(reply);
    EXPECT_EQ(reply.metadata().refusal().reason(), core2app::REFUSAL_REASON_PORT_UNAVAILABLE);
}

// Set only in the environment of a spawned child; its presence lets a WriterRole test run instead
// of skipping.
constexpr const char* kRestartRootVariable = "PLIMO_CORE_RESTART_ROOT";

// Runs one test of this program (a writer role) in a process of its own,
// with the core's folders under `root`, and waits for it to pass.
void runRoleInChild(const std::string& testName, const std::string& root) {
    // Built as NAME=value and appended after a copy of this process's environ, so the child
    // inherits everything plus the root.
    const std::string variable = std::string(kRestartRootVariable) + "=" + root;
    std::vector<char*> environment;
    for (char** entry = environ; *entry; ++entry) {
        environment.push_back(*entry);
    }
    // variable and environment must stay alive until posix_spawn returns, which they do as locals
    // of this function.
    environment.push_back(const_cast<char*>(variable.c_str()));
    environment.push_back(nullptr);
    // On Linux this path names the running executable, so the child is this same test binary.
    std::string self = "/proc/self/exe";
    // The filter selects exactly one test in the child.
    std::string filter = "--gtest_filter=" + testName;
    char* arguments[] = {self.data(), filter.data(), nullptr};
    pid_t child = 0;
    // Spawns with no file actions or attributes; a nonzero return means the child never started.
    ASSERT_EQ(::posix_spawn(&child, self.c_str(), nullptr, nullptr, arguments, environment.data()),
              0);
    int status = 0;
    // Waits for that child alone. ASSERTs here only return from this void helper, so callers wrap
    // it in ASSERT_NO_FATAL_FAILURE to stop their own test.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A pass needs a normal exit with status 0; a crash or a failed test in the child fails the
    // parent.
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
}

// The first life of the core, run in a fresh process by the test below.
TEST(RecordsRestartTest, WriterRole) {
    // Without the variable this is an ordinary run of the binary, so the role skips instead of
    // running on its own.
    const char* root = std::getenv(kRestartRootVariable);
    if (!root) {
        GTEST_SKIP() << "runs only as the child of RecordsSurviveARestartOfTheProcess";
    }
    // coreDirsAt reuses the parent's root, so the folders written here are the ones the reader
    // opens afterwards.
    const CoreDirs dirs = coreDirsAt(root);
    const std::string file = dirs.root + "/keep.txt";
    CoreHarness writer(PLIMO_SCRIPTED_CORE_LIBRARY);
    ScriptedNet net(writer.library());
    writer.start(dirs);
    net.peerConnected("peer-a", "device-a", "Laptop", entity::PLATFORM_WINDOWS);
    // Offer 501 is left pending. Offer 502 is accepted, its file 1 completed, and marked COMPLETED
    // with 8 of 8 bytes.
    ASSERT_EQ(net.incomingOffer("peer-a", 501, file.c_str(), ""), 1);
    ASSERT_EQ(net.incomingOffer("peer-a", 502, file.c_str(), ""), 1);
    ASSERT_EQ(writer.call(req::accept(502)).metadata().errcode(), core2app::OK);
    net.fileCompleted(502, kReceive, 1, "/downloads/keep.txt");
    net.state(502, kReceive, entity::TRANSFER_STATUS_COMPLETED, 0, 0, 8, 8);
    // The send to device-a creates the single send record the reader later finds, with keep.txt as
    // its local path.
    ASSERT_NE(writer.call(req::sendItems("device-a", {file})).sendfile().transferid(), 0u);
    ASSERT_EQ(writer.call(req::getReceive(502)).getreceiverecord().receiverecord().status(),
              entity::TRANSFER_STATUS_COMPLETED);
}

TEST(RecordsRestartTest, RecordsSurviveARestartOfTheProcess) {
    const CoreDirs dirs = makeCoreDirs("restart");
    const std::string file = dirs.root + "/keep.txt";
    // Eight bytes, matching the 8s the writers report in their state updates. The file is written
    // before the child runs, so both processes use it.
    std::ofstream(file) << "12345678";

    // The writer is this test program again, in a process of its own.
    ASSERT_NO_FATAL_FAILURE(runRoleInChild("RecordsRestartTest.WriterRole", dirs.root));

    CoreHarness reader(PLIMO_SCRIPTED_CORE_LIBRARY);
    reader.start(dirs);
    // A local helper because this test has no fixture: it expects OK but still returns the reply,
    // so later checks can run.
    auto ok = [&](FFIRequest request) {
        auto reply = reader.call(std::move(request));
        EXPECT_EQ(reply.metadata().errcode(), core2app::OK) << errInfo(reply);
        return reply;
    };
    // Pages are newest first, so 502 comes before 501.
    const auto received = ok(req::pageReceived(0)).pagepullreceiverecords();
    ASSERT_EQ(received.receiverecords_size(), 2);
    const auto& completed = received.receiverecords(0);
    EXPECT_EQ(completed.transferid(), 502u);
    EXPECT_EQ(completed.status(), entity::TRANSFER_STATUS_COMPLETED);
    EXPECT_EQ(completed.receiverfilecontext().fileinfomap().at(1).localfilepath(),
              "/downloads/keep.txt");
    // Still pending when the process ended: it cannot go on.
    EXPECT_EQ(received.receiverecords(1).status(), entity::TRANSFER_STATUS_FAILED);

    FFIRequest sentPage;
    sentPage.mutable_pagepullsentrecords()->set_pagesize(20);
    const auto sent = ok(sentPage).pagepullsentrecords();
    ASSERT_EQ(sent.sendrecords_size(), 1);
    // The sent record holds one file, so the first map entry is that file.
    EXPECT_EQ(sent.sendrecords(0).senderfilecontext().fileinfomap().begin()->second.localfilepath(),
              file);
    // device-a is kept with its name and, having no live connection after the restart, shows as
    // disconnected.
    const auto devices = ok(req::devices(true)).getalldeviceinfos();
    ASSERT_EQ(devices.deviceinfos_size(), 1);
    EXPECT_EQ(devices.deviceinfos(0).devicename(), "Laptop");
    EXPECT_EQ(devices.deviceinfos(0).connectionstatus(), entity::CONNECTION_STATUS_DISCONNECTED);
    fs::remove_all(dirs.root);
}

// The first life of a core that strangers connected to: throw-away
// identities, one with an offer nobody answered, beside two real devices.
TEST(DevicesRestartTest, WriterRole) {
    // Skips unless spawned by StrangersAreForgottenAtARestart with the root variable set.
    const char* root = std::getenv(kRestartRootVariable);
    if (!root) {
        GTEST_SKIP() << "runs only as the child of StrangersAreForgottenAtARestart";
    }
    const CoreDirs dirs = coreDirsAt(root);
    const std::string file = dirs.root + "/keep.txt";
    CoreHarness writer(PLIMO_SCRIPTED_CORE_LIBRARY);
    ScriptedNet net(writer.library());
    writer.start(dirs);
    writer.startNetwork();
    // 200 strangers connect and leave without a transfer; within this run only the latest 32 of
    // them stay listed.
    for (int i = 0; i < 200; ++i) {
        const std::string id = std::to_string(i);
        net.peerConnected(("peer-x" + id).c_str(), ("device-x" + id).c_str(), "Stranger",
                          entity::PLATFORM_LINUX);
        net.peerDisconnected(("peer-x" + id).c_str());
    }
    net.peerConnected("peer-p", "device-p", "Offers", entity::PLATFORM_LINUX);
    // Offer 601 is never answered, so device-p has only a pending record.
    ASSERT_EQ(net.incomingOffer("peer-p", 601, file.c_str(), ""), 1);
    // A real device: one transfer completed, then it left.
    net.peerConnected("peer-a", "device-a", "Laptop", entity::PLATFORM_WINDOWS);
    ASSERT_EQ(net.incomingOffer("peer-a", 602, file.c_str(), ""), 1);
    ASSERT_EQ(writer.call(req::accept(602)).metadata().errcode(), core2app::OK);
    net.fileCompleted(602, kReceive, 1, "/downloads/keep.txt");
    net.state(602, kReceive, entity::TRANSFER_STATUS_COMPLETED, 0, 0, 8, 8);
    // Another, whose accepted transfer was under way when the process ended.
    net.peerConnected("peer-t", "device-t", "Phone", entity::PLATFORM_ANDROID);
    ASSERT_EQ(net.incomingOffer("peer-t", 603, file.c_str(), ""), 1);
    ASSERT_EQ(writer.call(req::accept(603)).metadata().errcode(), core2app::OK);
    // The latest 32 strangers, the device with the offer and the two real ones.
    ASSERT_EQ(writer.call(req::devices(false)).getalldeviceinfos().deviceinfos_size(), 35);
}

TEST(DevicesRestartTest, StrangersAreForgottenAtARestart) {
    const CoreDirs dirs = makeCoreDirs("strangers");
    std::ofstream(dirs.root + "/keep.txt") << "12345678";
    ASSERT_NO_FATAL_FAILURE(runRoleInChild("DevicesRestartTest.WriterRole", dirs.root));

    CoreHarness reader(PLIMO_SCRIPTED_CORE_LIBRARY);
    ScriptedNet net(reader.library());
    reader.start(dirs);
    reader.startNetwork();
    auto ok = [&](FFIRequest request) {
        auto reply = reader.call(std::move(request));
        EXPECT_EQ(reply.metadata().errcode(), core2app::OK) << errInfo(reply);
        return reply;
    };
    std::set<std::string> kept;
    const auto devices = ok(req::devices(false));
    for (const auto& device : devices.getalldeviceinfos().deviceinfos()) {
        kept.insert(device.deviceid() + " " + device.devicename());
    }
    // After the restart only the two devices whose offers were accepted remain. Every stranger and
    // device-p, whose offer was never answered, are gone.
    EXPECT_EQ(kept, (std::set<std::string>{"device-a Laptop", "device-t Phone"}));
    // Their records stay; the real device comes back and sends again.
    EXPECT_EQ(ok(req::getReceive(602)).getreceiverecord().receiverecord().status(),
              entity::TRANSFER_STATUS_COMPLETED);
    // device-a reconnects with the same ids, and a fresh offer 604 goes through accept to
    // COMPLETED.
    net.peerConnected("peer-a", "device-a", "Laptop", entity::PLATFORM_WINDOWS);
    const std::string file = dirs.root + "/keep.txt";
    ASSERT_EQ(net.incomingOffer("peer-a", 604, file.c_str(), ""), 1);
    ASSERT_EQ(reader.call(req::accept(604)).metadata().errcode(), core2app::OK);
    net.state(604, kReceive, entity::TRANSFER_STATUS_COMPLETED, 0, 0, 8, 8);
    EXPECT_EQ(ok(req::getReceive(604)).getreceiverecord().receiverecord().status(),
              entity::TRANSFER_STATUS_COMPLETED);
    fs::remove_all(dirs.root);
}

// Peer ids of the real network's shape, and the device ids that belong to them.
constexpr const char* kRealPeer = "723cwwyxwuo5hm6skpr2vy5c2uj4v6plml7t3aa4nfuj3maowvkq";
constexpr const char* kRealDevice = "feb62b5b-17b5-1dd3-b3d2-53e3aae3a2d5";
// Used only to ask about transfer 701, which this peer had no part in.
constexpr const char* kOtherRealPeer = "so236h6dxnsukhknywqtea33tkaday5ec3ax6qiyaonsm3nxzfpa";

// The first life of a core whose only transfer with a device was cancelled.
TEST(EndedTransfersRestartTest, WriterRole) {
    const char* root = std::getenv(kRestartRootVariable);
    if (!root) {
        GTEST_SKIP() << "runs only as the child of AForgottenDeviceStillLearnsHowItsTransferEnded";
    }
    const CoreDirs dirs = coreDirsAt(root);
    const std::string file = dirs.root + "/keep.txt";
    CoreHarness writer(PLIMO_SCRIPTED_CORE_LIBRARY);
    ScriptedNet net(writer.library());
    writer.start(dirs);
    writer.startNetwork();
    // Connected with the real-shaped ids, so the ended-transfer lookup in the reader is matched by
    // this peer id.
    net.peerConnected(kRealPeer, kRealDevice, "Laptop", entity::PLATFORM_WINDOWS);
    ASSERT_EQ(net.incomingOffer(kRealPeer, 701, file.c_str(), ""), 1);
    ASSERT_EQ(writer.call(req::accept(701)).metadata().errcode(), core2app::OK);
    // The peer leaves before the cancel arrives, so CANCELLED, by the receiver, with 4 of 8 bytes,
    // is recorded for a device that is already offline.
    net.peerDisconnected(kRealPeer);
    net.state(701, kReceive, entity::TRANSFER_STATUS_CANCELLED, 0,
              entity::TRANSFER_CANCELLED_REASON_CANCEL_BY_RECEIVER, 4, 8);
    ASSERT_EQ(writer.call(req::getReceive(701)).getreceiverecord().receiverecord().status(),
              entity::TRANSFER_STATUS_CANCELLED);
}

// The device is forgotten at the restart and stored again only once the
// worker handles its connection; the peer's question about the transfer can
// come first, and is answered from the record alone.
TEST(EndedTransfersRestartTest, AForgottenDeviceStillLearnsHowItsTransferEnded) {
    const CoreDirs dirs = makeCoreDirs("ended");
    std::ofstream(dirs.root + "/keep.txt") << "12345678";
    ASSERT_NO_FATAL_FAILURE(runRoleInChild("EndedTransfersRestartTest.WriterRole", dirs.root));

    CoreHarness reader(PLIMO_SCRIPTED_CORE_LIBRARY);
    ScriptedNet net(reader.library());
    reader.start(dirs);
    reader.startNetwork();
    // After the restart the device is no longer listed, even though record 701 remains.
    ASSERT_EQ(reader.call(req::devices(false)).getalldeviceinfos().deviceinfos_size(), 0);

    int32_t state = 0;
    int32_t reason = 0;
    // endedTransfer returns 1 and fills in state and reason when peer, transfer id and direction
    // all match the stored record.
    ASSERT_EQ(net.endedTransfer(kRealPeer, 701, kReceive, &state, &reason), 1);
    EXPECT_EQ(state, entity::TRANSFER_STATUS_CANCELLED);
    EXPECT_EQ(reason, entity::TRANSFER_CANCELLED_REASON_CANCEL_BY_RECEIVER);
    // Only that device learns it, and only of the side it had.
    EXPECT_EQ(net.endedTransfer(kOtherRealPeer, 701, kReceive, &state, &reason), 0);
    // The right peer asking about the send side of 701 also gets 0, because only a receive record
    // exists.
    EXPECT_EQ(net.endedTransfer(kRealPeer, 701, kSend, &state, &reason), 0);
    fs::remove_all(dirs.root);
}

}  // namespace
}  // namespace plimo::tests
