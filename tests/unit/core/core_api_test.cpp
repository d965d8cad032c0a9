// The shipped core library, driven through its five functions only.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core_harness.h"
#include "requests.h"

namespace plimo::tests {
namespace {

namespace fs = std::filesystem;
using core2app::FFIRequest;
using core2app::FFIResponse;

// Each test gets fresh folders from makeCoreDirs and a core started on them in SetUp. TearDown
// removes the whole root.
class CoreApiTest : public ::testing::Test {
protected:
    void SetUp() override {
        dirs_ = makeCoreDirs("api");
        core_.start(dirs_);
    }
    void TearDown() override { fs::remove_all(dirs_.root); }

    CoreDirs dirs_;
    // Declared after dirs_, so SetUp can hand it folders that already exist.
    CoreHarness core_{PLIMO_CORE_LIBRARY};
};

// `member` is checked for every case and is RESPONSE_NOT_SET for refusals. `infoPart` is only
// looked for when the code is not OK.
struct RequestCase {
    const char* name;
    std::function<FFIRequest()> build;
    core2app::FFIErrorCode code;
    FFIResponse::ResponseCase member;  // expected with OK
    const char* infoPart;              // expected in errInfo otherwise
};

// Fills a default request through `fill` and returns it, so each case sets only its own member.
FFIRequest withTransferId(const std::function<void(FFIRequest&)>& fill) {
    FFIRequest request;
    fill(request);
    return request;
}

TEST_F(CoreApiTest, EveryRequestKindIsAnswered) {
    using R = FFIResponse;
    // No transfer has this id in a fresh core, so each lookup by it is refused, and the reason
    // quotes "4242".
    constexpr uint64_t kUnknown = 4242;
    const std::vector<RequestCase> cases = {
        {"getLocalDeviceInfo", [] { return req::empty(FFIRequest::kGetLocalDeviceInfo); },
         core2app::OK, R::kGetLocalDeviceInfo, ""},
        {"getLocalAppSetting", [] { return req::empty(FFIRequest::kGetLocalAppSetting); },
         core2app::OK, R::RESPONSE_NOT_SET, ""},
        {"getAppSetting", [] { return req::empty(FFIRequest::kGetAppSetting); }, core2app::OK,
         R::kGetAppSetting, ""},
        {"updateDeviceInfo",
         [] {
             FFIRequest r;
             r.mutable_updatedeviceinfo()->set_devicename("Renamed");
             return r;
         },
         core2app::OK, R::kUpdateDeviceInfo, ""},
        {"updateAppSetting",
         [this] {
             FFIRequest r;
             // The new path stays below the test root, so TearDown removes it too.
             r.mutable_updateappsetting()->set_downloadpath(dirs_.root + "/elsewhere");
             return r;
         },
         core2app::OK, R::kUpdateAppSetting, ""},
        {"getLocalPeerInfo", [] { return req::empty(FFIRequest::kGetLocalPeerInfo); }, core2app::OK,
         R::kGetLocalPeerInfo, ""},
        {"getAllDeviceInfos", [] { return req::devices(true); }, core2app::OK,
         R::kGetAllDeviceInfos, ""},
        {"connectPeerByLan",
         [] {
             FFIRequest r;
             // An empty remote peer id is refused, naming the field.
             r.mutable_connectpeerbylan()->set_remotepeerid("");
             return r;
         },
         core2app::PARAM_ERROR, R::RESPONSE_NOT_SET, "remotePeerId"},
        {"deleteDevice",
         [] {
             FFIRequest r;
             r.mutable_deletedevice()->set_deviceid("nobody");
             return r;
         },
         core2app::PARAM_ERROR, R::RESPONSE_NOT_SET, "unknown device nobody"},
        {"sendFile", [] { return req::sendItems("nobody", {"/tmp"}); }, core2app::PARAM_ERROR,
         R::RESPONSE_NOT_SET, "unknown device nobody"},
        {"acceptReceiveFile", [] { return req::accept(kUnknown); }, core2app::PARAM_ERROR,
         R::RESPONSE_NOT_SET, "unknown receive transfer 4242"},
        {"rejectReceiveFile",
         [] {
             return withTransferId(
                 [](FFIRequest& r) { r.mutable_rejectreceivefile()->set_transferid(kUnknown); });
         },
         core2app::PARAM_ERROR, R::RESPONSE_NOT_SET, "unknown receive transfer 4242"},
        {"cancelSendFile",
         [] {
             return withTransferId(
                 [](FFIRequest& r) { r.mutable_cancelsendfile()->set_transferid(kUnknown); });
         },
         core2app::PARAM_ERROR, R::RESPONSE_NOT_SET, "unknown send transfer 4242"},
        {"cancelReceiveFile",
         [] {
             return withTransferId(
                 [](FFIRequest& r) { r.mutable_cancelreceivefile()->set_transferid(kUnknown); });
         },
         core2app::PARAM_ERROR, R::RESPONSE_NOT_SET, "unknown receive transfer 4242"},
        {"pauseSendFile",
         [] {
             return withTransferId(
                 [](FFIRequest& r) { r.mutable_pausesendfile()->set_transferid(kUnknown); });
         },
         core2app::PARAM_ERROR, R::RESPONSE_NOT_SET, "unknown send transfer"},
        {"pauseReceiveFile",
         [] {
             return withTransferId(
                 [](FFIRequest& r) { r.mutable_pausereceivefile()->set_transferid(kUnknown); });
         },
         core2app::PARAM_ERROR, R::RESPONSE_NOT_SET, "unknown receive transfer"},
        {"resumeSendFile",
         [] {
             return withTransferId(
                 [](FFIRequest& r) { r.mutable_resumesendfile()->set_transferid(kUnknown); });
         },
         core2app::PARAM_ERROR, R::RESPONSE_NOT_SET, "unknown send transfer"},
        {"resumeReceiveFile",
         [] {
             return withTransferId(
                 [](FFIRequest& r) { r.mutable_resumereceivefile()->set_transferid(kUnknown); });
         },
         core2app::PARAM_ERROR, R::RESPONSE_NOT_SET, "unknown receive transfer"},
        {"deleteSendRecord",
         [] {
             return withTransferId(
                 [](FFIRequest& r) { r.mutable_deletesendrecord()->set_transferid(kUnknown); });
         },
         core2app::PARAM_ERROR, R::RESPONSE_NOT_SET, "unknown send transfer"},
        {"deleteReceiveRecord",
         [] {
             return withTransferId(
                 [](FFIRequest& r) { r.mutable_deletereceiverecord()->set_transferid(kUnknown); });
         },
         core2app::PARAM_ERROR, R::RESPONSE_NOT_SET, "unknown receive transfer"},
        {"pagePullReceiveRecords", [] { return req::pageReceived(0); }, core2app::OK,
         R::kPagePullReceiveRecords, ""},
        {"pagePullSentRecords",
         [] {
             FFIRequest r;
             r.mutable_pagepullsentrecords()->set_pagesize(20);
             return r;
         },
         core2app::OK, R::kPagePullSentRecords, ""},
        {"batchGetReceiveRecords",
         [] {
             FFIRequest r;
             r.mutable_batchgetreceiverecords()->add_transferids(kUnknown);
             return r;
         },
         core2app::OK, R::kBatchGetReceiveRecords, ""},
        {"batchGetSendRecords",
         [] {
             FFIRequest r;
             r.mutable_batchgetsendrecords()->add_transferids(kUnknown);
             return r;
         },
         core2app::OK, R::kBatchGetSendRecords, ""},
        {"getReceiveRecord", [] { return req::getReceive(kUnknown); }, core2app::PARAM_ERROR,
         R::RESPONSE_NOT_SET, "unknown receive transfer 4242"},
        {"getSendRecord", [] { return req::getSend(kUnknown); }, core2app::PARAM_ERROR,
         R::RESPONSE_NOT_SET, "unknown send transfer 4242"},
        {"bindTransferPreview",
         [] {
             FFIRequest r;
             auto* bind = r.mutable_bindtransferpreview();
             bind->set_transferid(kUnknown);
             bind->set_fileid(1);
             bind->set_previewpath("/tmp/x.png");
             return r;
         },
         core2app::PARAM_ERROR, R::RESPONSE_NOT_SET, "unknown send transfer"},
        {"pageTransferItems",
         [] { return req::items(kUnknown, core2app::TRANSFER_CONTENT_CATEGORY_MEDIA); },
         core2app::PARAM_ERROR, R::RESPONSE_NOT_SET, "unknown transfer 4242"},
        {"sendClipboardText",
         [] {
             FFIRequest r;
             r.mutable_sendclipboardtext()->set_destdeviceid("nobody");
             r.mutable_sendclipboardtext()->set_text("hi");
             return r;
         },
         core2app::PARAM_ERROR, R::RESPONSE_NOT_SET, "unknown device nobody"},
    };
    // Checked so that a request kind cannot silently fall out of the table.
    ASSERT_EQ(cases.size(), 29u);
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const FFIResponse reply = core_.call(each.build());
        // errInfo is printed on a mismatch to show the core's reason.
        EXPECT_EQ(reply.metadata().errcode(), each.code) << errInfo(reply);
        EXPECT_EQ(reply.response_case(), each.member);
        if (each.code != core2app::OK) {
            // A substring match, so the rest of the reason text may change.
            EXPECT_NE(errInfo(reply).find(each.infoPart), std::string::npos) << errInfo(reply);
        }
    }
}

TEST_F(CoreApiTest, BadRequestsAreRefusedWithAReason) {
    const std::string readOnly = dirs_.root + "/read-only";
    fs::create_directories(readOnly);
    ::chmod(readOnly.c_str(), 0500);
    // W_OK still succeeds when running as root, and then the unwritable-folder case is left out.
    const bool canStillWrite = ::access(readOnly.c_str(), W_OK) == 0;  // running as root

    struct Bad {
        const char* name;
        FFIRequest request;
        core2app::FFIErrorCode code;
        const char* infoPart;
    };
    std::vector<Bad> cases;
    {
        FFIRequest r;
        // Blank after trimming counts as no name.
        r.mutable_updatedeviceinfo()->set_devicename("   ");
        cases.push_back({"blank device name", r, core2app::PARAM_ERROR, "deviceName is required"});
    }
    {
        FFIRequest r;
        // The member is set, but with no download path in it.
        r.mutable_updateappsetting();
        cases.push_back({"no download path", r, core2app::PARAM_ERROR, "downloadPath is required"});
    }
    {
        FFIRequest r;
        r.mutable_updateappsetting()->set_downloadpath("relative/dir");
        cases.push_back(
            {"relative download path", r, core2app::PARAM_ERROR, "not an absolute path"});
    }
    if (!canStillWrite) {
        FFIRequest r;
        r.mutable_updateappsetting()->set_downloadpath(readOnly);
        cases.push_back({"unwritable download folder", r, core2app::PARAM_ERROR, "cannot write"});
    }
    {
        FFIRequest r;
        r.mutable_connectpeerbylan()->set_remotepeerid("peer");
        // A port without any address.
        r.mutable_connectpeerbylan()->set_port(4000);
        cases.push_back({"no address", r, core2app::PARAM_ERROR, "ipList or host is required"});
    }
    {
        FFIRequest r;
        r.mutable_connectpeerbylan()->set_remotepeerid("peer");
        r.mutable_connectpeerbylan()->add_iplist("127.0.0.1");
        // Only an address; the port stays at the protobuf default 0, which is refused.
        cases.push_back({"no port", r, core2app::PARAM_ERROR, "not a valid port"});
    }
    cases.push_back(
        {"transfer id 0", req::getSend(0), core2app::PARAM_ERROR, "transferId is required"});
    // A request with no member set at all.
    cases.push_back({"no member", FFIRequest(), core2app::PARAM_ERROR, "no request member"});
    {
        FFIRequest r;
        // An item to send, but no destination device.
        r.mutable_sendfile()->add_waitsenditems();
        cases.push_back({"no destination", r, core2app::PARAM_ERROR, "destDeviceId is required"});
    }

    for (auto& each : cases) {
        SCOPED_TRACE(each.name);
        const FFIResponse reply = core_.call(each.request);
        EXPECT_EQ(reply.metadata().errcode(), each.code);
        EXPECT_NE(errInfo(reply).find(each.infoPart), std::string::npos) << errInfo(reply);
    }
    ::chmod(readOnly.c_str(), 0700);
}

// The write test of a download folder never writes through an entry already
// at its name: a hard link or a symbolic link there leaves its file as it was.
TEST_F(CoreApiTest, FolderWriteTestLeavesWhatSitsAtItsNameAlone) {
    struct Case {
        const char* name;
        bool hardLink;
    };
    for (const Case& each : {Case{"hard link", true}, Case{"symbolic link", false}}) {
        SCOPED_TRACE(each.name);
        // Separate names per case, so the second case does not meet the first one's files.
        const std::string folder = dirs_.root + "/probe-" + (each.hardLink ? "hard" : "soft");
        const std::string precious = dirs_.root + "/precious-" + (each.hardLink ? "hard" : "soft");
        fs::create_directories(folder);
        std::ofstream(precious) << "keep me";
        const std::string probe = folder + "/.plimo_write_test";
        // Each case puts its kind of link at the probe name before the folder is chosen.
        ASSERT_EQ(each.hardLink ? ::link(precious.c_str(), probe.c_str())
                                : ::symlink(precious.c_str(), probe.c_str()),
                  0);

        FFIRequest move;
        move.mutable_updateappsetting()->set_downloadpath(folder);
        // The folder is accepted, so the probe did run in it.
        EXPECT_EQ(core_.call(move).metadata().errcode(), core2app::OK);
        std::ifstream in(precious);
        const std::string content((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
        EXPECT_EQ(content, "keep me");
        // symlink_status sees a dangling link too, so this shows the entry itself was removed.
        EXPECT_FALSE(fs::exists(fs::symlink_status(probe)));
    }
}

TEST_F(CoreApiTest, RequestThatDoesNotParseIsRefusedUnderItsId) {
    // Field 1 (request id) followed by a truncated member.
    const std::string bytes = std::string(
                                  "\x0a\x03"
                                  "abc",
                                  5) +
                              std::string("\xea\x12\x05\x08", 4);
    core_.sendRaw(bytes);
    // Waits up to 5 s for a reply carrying the id the core could still read.
    const auto reply = core_.ports().awaitReply("abc", std::chrono::seconds(5));
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->metadata().errcode(), core2app::PARAM_ERROR);
    // The core still answers afterwards.
    EXPECT_EQ(core_.call(req::empty(FFIRequest::kGetAppSetting)).metadata().errcode(),
              core2app::OK);
}

TEST_F(CoreApiTest, RequestIdThatIsNotUtf8IsEchoedEscaped) {
    // Such an id makes the request unparsable; echoed raw, it would break the reply too.
    const std::string bytes = std::string(
        "\x0a\x03"
        "a\xff"
        "b",
        5);
    core_.sendRaw(bytes);
    // The id comes back with the invalid byte written as a backslash escape.
    const auto reply = core_.ports().awaitReply("a\\xFFb", std::chrono::seconds(5));
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->metadata().errcode(), core2app::PARAM_ERROR);
}

TEST_F(CoreApiTest, TextsInLogLinesCannotStartALineOfTheirOwn) {
    // Restarted so that log lines also arrive as events.
    core_.start(dirs_, /*pushLogs=*/true);
    // The id holds a newline followed by text shaped like the start of a log line.
    const std::string forged = "x\n2026-01-01T00:00:00.000Z ERROR forged";
    // A request that does not parse is logged with its id.
    const std::string bytes = "\x0a" + std::string(1, static_cast<char>(forged.size())) + forged +
                              std::string("\xea\x12\x05\x08", 4);
    core_.sendRaw(bytes);
    // The refusal must come back under the id exactly as sent.
    ASSERT_TRUE(core_.ports().awaitReply(forged, std::chrono::seconds(5)).has_value());

    const auto pushed = core_.ports().awaitEvent(
        [](const core2app::Event& e) {
            return e.logmessage().message().find("forged") != std::string::npos;
        },
        std::chrono::seconds(5));
    ASSERT_TRUE(pushed.has_value());
    // In the pushed line, the newline shows as a backslash escape.
    EXPECT_NE(pushed->logmessage().message().find("x\\n2026"), std::string::npos)
        << pushed->logmessage().message();
    std::ifstream log(fs::path(dirs_.logs) / "plimo-core.log");
    for (std::string line; std::getline(log, line);) {
        // No line of the log file starts with the forged prefix, so the id never began a line of
        // its own.
        EXPECT_NE(line.rfind("2026-01-01T00:00:00.000Z", 0), 0u) << line;
    }
}

TEST_F(CoreApiTest, IdentityAndSettingsSurviveARestart) {
    // Started so that the peer has a listen port above 0.
    core_.startNetwork();
    const FFIResponse peer = core_.call(req::empty(FFIRequest::kGetLocalPeerInfo));
    ASSERT_EQ(peer.metadata().errcode(), core2app::OK) << errInfo(peer);
    EXPECT_FALSE(peer.getlocalpeerinfo().peerid().empty());
    EXPECT_GT(peer.getlocalpeerinfo().listenport(), 0u);

    const FFIResponse device = core_.call(req::empty(FFIRequest::kGetLocalDeviceInfo));
    // The device name given when the harness starts the core.
    EXPECT_EQ(device.getlocaldeviceinfo().deviceinfo().devicename(), "Desk");
    EXPECT_EQ(device.getlocaldeviceinfo().deviceinfo().deviceplatform(),
              core2app_entity::PLATFORM_LINUX);
    const std::string deviceId = device.getlocaldeviceinfo().deviceinfo().deviceid();
    EXPECT_FALSE(deviceId.empty());

    FFIRequest rename;
    // Padded on purpose; after the restart it reads back trimmed as "Studio".
    rename.mutable_updatedeviceinfo()->set_devicename("  Studio  ");
    ASSERT_EQ(core_.call(rename).metadata().errcode(), core2app::OK);
    FFIRequest move;
    const std::string downloads = dirs_.root + "/new-downloads";
    move.mutable_updateappsetting()->set_downloadpath(downloads);
    ASSERT_EQ(core_.call(move).metadata().errcode(), core2app::OK);
    // Updating the setting creates the folder.
    EXPECT_TRUE(fs::is_directory(downloads));

    // A second start on the same folders: the start parameters do not undo the user's choices.
    core_.start(dirs_, false, "Desk");
    // The restart passed "Desk" again, yet the stored name, device id, path and peer id all stay.
    const FFIResponse again = core_.call(req::empty(FFIRequest::kGetLocalDeviceInfo));
    EXPECT_EQ(again.getlocaldeviceinfo().deviceinfo().devicename(), "Studio");
    EXPECT_EQ(again.getlocaldeviceinfo().deviceinfo().deviceid(), deviceId);
    EXPECT_EQ(core_.call(req::empty(FFIRequest::kGetAppSetting))
                  .getappsetting()
                  .appsetting()
                  .downloadpath(),
              downloads);
    EXPECT_EQ(core_.call(req::empty(FFIRequest::kGetLocalPeerInfo)).getlocalpeerinfo().peerid(),
              peer.getlocalpeerinfo().peerid());
}

// A core that could not start answers every request with the cause, and tells the
// application which part failed so that it can say what to do.
TEST_F(CoreApiTest, AStartThatFailedAnswersEveryRequestWithWhatFailed) {
    struct Case {
        const char* what;
        std::string db;       // the database folder, below the test's root
        std::string blocker;  // a plain file put where the core needs a folder or its store
        core2app::RefusalReason refusal;
    };
    // The database path is a file in the first case. In the second, the store's own path is a
    // folder, because the blocker sits below it. In the third, the identity path is a file.
    const Case cases[] = {
        {"database folder that is a file", "/a-file", "",
         core2app::REFUSAL_REASON_STORE_UNAVAILABLE},
        {"store that cannot be opened", "/db-store", "/plimo-core.db/x",
         core2app::REFUSAL_REASON_STORE_UNAVAILABLE},
        {"identity that cannot be made", "/db-identity", "/identity",
         core2app::REFUSAL_REASON_IDENTITY_UNAVAILABLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A copy, so only the database folder differs from the fixture's folders.
        CoreDirs broken = dirs_;
        broken.db = dirs_.root + c.db;
        if (c.blocker.empty()) {
            std::ofstream(broken.db) << "x";
        } else {
            fs::create_directories(fs::path(broken.db + c.blocker).parent_path());
            std::ofstream(broken.db + c.blocker) << "x";
        }
        // Restarts on the broken folders; every request is then refused with SYSTEM_ERROR.
        core_.start(broken);
        const FFIResponse reply = core_.call(req::empty(FFIRequest::kGetAppSetting));
        EXPECT_EQ(reply.metadata().errcode(), core2app::SYSTEM_ERROR);
        EXPECT_NE(errInfo(reply).find("core failed to start"), std::string::npos) << errInfo(reply);
        // The refusal reason names which part failed.
        EXPECT_EQ(reply.metadata().refusal().reason(), c.refusal) << errInfo(reply);
    }
}

// Damaged state of an earlier run: the core keeps the damaged files beside
// themselves untouched, starts afresh and says so in its log and to the application.
struct DamageCase {
    const char* name;
    const char* file;  // below the database folder
    long from;         // garbage written over the file from here on; -1: the file is only garbage
    const char* logged;
    bool newIdentity;
    const char* noticeCaller;  // of the logMessage event the application shows
};

// gtest prints the parameter by its name in failure messages.
void PrintTo(const DamageCase& c, std::ostream* os) {
    *os << c.name;
}

// Inherits the fixture's started core, so its database and identity files exist before any damage.
class DamagedStateTest : public CoreApiTest, public ::testing::WithParamInterface<DamageCase> {
protected:
    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

// The database is replaced whole or overwritten from byte 4096 on. Only the identity cases expect
// a new peer id.
const DamageCase kDamageCases[] = {
    {"DatabaseThatIsNotOne", "plimo-core.db", -1, "the database was damaged", false,
     "local-state.database"},
    {"DatabaseWithCorruptPages", "plimo-core.db", 4096, "the database was damaged", false,
     "local-state.database"},
    {"IdentityKeyThatDoesNotParse", "identity/peer_key.pem", -1, "the identity files were damaged",
     true, "local-state.identity"},
    {"IdentityCertificateThatDoesNotParse", "identity/peer_cert.pem", -1,
     "the identity files were damaged", true, "local-state.identity"},
};

INSTANTIATE_TEST_SUITE_P(Cases, DamagedStateTest, ::testing::ValuesIn(kDamageCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(DamagedStateTest, IsKeptAsideAndTheCoreStartsAfresh) {
    const DamageCase& c = GetParam();
    // Read before the damage, to tell whether the identity was made anew.
    const std::string peerBefore =
        core_.call(req::empty(FFIRequest::kGetLocalPeerInfo)).getlocalpeerinfo().peerid();
    core_.library().initCore(nullptr, 0);  // stops the running core
    const fs::path damaged = fs::path(dirs_.db) / c.file;
    ASSERT_TRUE(fs::exists(damaged));
    // A negative `from` replaces the file's content with one line of text.
    if (c.from < 0) {
        std::ofstream(damaged, std::ios::binary | std::ios::trunc) << "not what it should be\n";
    } else {
        std::fstream file(damaged, std::ios::binary | std::ios::in | std::ios::out);
        file.seekp(c.from);
        // Overwrites from `from` to the end with a fixed byte, keeping the size. For example, an
        // 8192-byte file with `from` 4096 gets 4096 bytes.
        file << std::string(static_cast<size_t>(fs::file_size(damaged)) - c.from, '\x5a');
    }
    // The damaged bytes, to compare with the copy the core keeps aside.
    const std::string garbage = read(damaged);

    core_.start(dirs_);
    const FFIResponse reply = core_.call(req::empty(FFIRequest::kGetLocalPeerInfo));
    ASSERT_EQ(reply.metadata().errcode(), core2app::OK) << errInfo(reply);
    // The peer id changes exactly for the identity cases.
    EXPECT_EQ(reply.getlocalpeerinfo().peerid() != peerBefore, c.newIdentity);

    std::vector<fs::path> kept;
    // Looks for siblings named after the damaged file with ".corrupt-" added; there must be
    // exactly one.
    for (const auto& entry : fs::directory_iterator(damaged.parent_path())) {
        if (entry.path().filename().string().rfind(damaged.filename().string() + ".corrupt-", 0) ==
            0) {
            kept.push_back(entry.path());
        }
    }
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(read(kept.front()), garbage);
    EXPECT_TRUE(fs::exists(damaged)) << "a fresh one takes its place";
    // The log says which part was damaged.
    EXPECT_NE(read(fs::path(dirs_.logs) / "plimo-core.log").find(c.logged), std::string::npos);

    // Told to the application even though it did not ask for log lines: the kept name only.
    const auto notice = core_.ports().awaitEvent(
        [&c](const core2app::Event& e) { return e.logmessage().caller() == c.noticeCaller; },
        std::chrono::seconds(5));
    ASSERT_TRUE(notice.has_value());
    EXPECT_EQ(notice->logmessage().level(), core2app::LOG_LEVEL_WARN);
    const std::string& keptAs = notice->logmessage().message();
    EXPECT_NE(keptAs.find(kept.front().filename().string()), std::string::npos) << keptAs;
    // Contains no '/', so the notice gives the kept file's name and no path.
    EXPECT_EQ(keptAs.find('/'), std::string::npos) << keptAs;
}

TEST_F(CoreApiTest, StartParametersThatDoNotParseAnswerEveryRequestWithTheCause) {
    core2app::InitCoreParams params;
    // The ports are set, so even a failed start can answer on them.
    params.set_asynccallport(kReplyPort);
    params.set_eventport(kEventPort);
    // The ports, then a device name (field 101) cut short.
    const std::string bytes = params.SerializeAsString() + std::string(
                                                               "\xaa\x06\x05"
                                                               "ab",
                                                               5);
    // Checks that these bytes really fail to parse.
    ASSERT_FALSE(core2app::InitCoreParams().ParseFromString(bytes));
    core_.library().initCore(reinterpret_cast<const unsigned char*>(bytes.data()),
                             static_cast<uint32_t>(bytes.size()));
    // Starting the network after a failed start changes nothing; requests are still refused.
    core_.startNetwork();
    for (const auto which : {FFIRequest::kGetAppSetting, FFIRequest::kGetLocalPeerInfo}) {
        const FFIResponse reply = core_.call(req::empty(which));
        EXPECT_EQ(reply.metadata().errcode(), core2app::SYSTEM_ERROR);
        EXPECT_NE(errInfo(reply).find("core failed to start: the start parameters do not parse"),
                  std::string::npos)
            << errInfo(reply);
    }
    // A good start afterwards replaces it.
    core_.start(dirs_);
    // A start with good parameters clears the failed state.
    EXPECT_EQ(core_.call(req::empty(FFIRequest::kGetAppSetting)).metadata().errcode(),
              core2app::OK);
}

TEST_F(CoreApiTest, WritesItsOwnLogAndPushesLinesOnlyWhenAsked) {
    // Any call will do; the log file exists without being asked for.
    core_.call(req::empty(FFIRequest::kGetAppSetting));
    EXPECT_TRUE(fs::exists(fs::path(dirs_.logs) / "plimo-core.log"));
    auto isLog = [](const core2app::Event& event) { return event.has_logmessage(); };
    // Waiting 0 ms only sees events already delivered, and none are log lines without pushLogs.
    EXPECT_FALSE(core_.ports().awaitEvent(isLog, std::chrono::milliseconds(0)).has_value());

    core_.start(dirs_, /*pushLogs=*/true);
    const auto line = core_.ports().awaitEvent(isLog, std::chrono::seconds(5));
    ASSERT_TRUE(line.has_value());
    EXPECT_FALSE(line->logmessage().message().empty());
    // Every block posted to the ports has been freed.
    EXPECT_EQ(core_.ports().blocksPosted(), core_.ports().blocksFreed());
}

// The threads of this process that a core's network started.
std::vector<std::string> networkThreads() {
    // Reads each thread's name under /proc/self/task and keeps those starting with the core's
    // thread prefix.
    std::vector<std::string> names;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (std::getline(comm, name) && name.rfind("plimo-", 0) == 0) {
            names.push_back(name);
        }
    }
    return names;
}

// Set inside the child process, so the exit handler can remove that run's folders.
fs::path exitingCoreRoot;

// Exit handlers run in the reverse order of their registration: registered before the core
// library is loaded, this one runs after the library's own exit work, static objects included.
void failIfTheCoreStillRuns() {
    // Any network thread still running at this point fails the child with code 3, skipping all
    // further exit work.
    const auto left = networkThreads();
    if (!left.empty()) {
        std::fprintf(stderr, "%zu network threads (%s, ...) still run at exit\n", left.size(),
                     left.front().c_str());
        std::_Exit(3);
    }
    fs::remove_all(exitingCoreRoot);
}

// A process that ends while its core runs: the core stops before the library's static objects
// are destroyed under its threads.
TEST(CoreExitTest, ARunningCoreStopsBeforeTheLibraryIsTornDown) {
    // The threadsafe style runs the death-test body in a freshly started copy of the test binary.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child registers the handler before the harness exists and never deletes the harness.
    // Only the library's own exit work can then stop the core, and std::exit(0) runs the handler.
    EXPECT_EXIT(
        {
            std::atexit(failIfTheCoreStillRuns);
            static CoreHarness* const core = new CoreHarness(PLIMO_CORE_LIBRARY);
            const CoreDirs dirs = makeCoreDirs("exit");
            exitingCoreRoot = dirs.root;
            core->start(dirs);
            core->startNetwork();
            const FFIResponse peer = core->call(req::empty(FFIRequest::kGetLocalPeerInfo));
            if (peer.getlocalpeerinfo().listenport() == 0 || networkThreads().empty()) {
                std::fprintf(stderr, "the network did not start\n");
                // Code 4 tells a network that never started apart from the handler's code 3.
                std::_Exit(4);
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace plimo::tests
