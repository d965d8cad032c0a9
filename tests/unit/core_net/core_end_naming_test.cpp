// Two cores in two processes: a folder transfer ends mid-data, however it
// ends, while the receiver holds the renames of the files it verified before
// (the first writer that reaches them waits until the test lets it go). Once
// both records have ended, the receiver's record lists exactly the files on
// its disk, each identical to its source, and the files verified before the
// end are among them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>

#include "core_process.h"
#include "net/saved_transfer.h"

namespace plimo {
namespace {

using core2app::FFIRequest;
using core2app_entity::ReceiveRecord;
using core2app_entity::SendRecord;
using test::Core;
namespace entity = core2app_entity;
namespace fs = std::filesystem;

constexpr int kSmallFiles = 100;

enum class End {
    SenderCancels,
    SourceDeleted,
    SourceChanged,
    ReceiverCancels,
    ReceiverFails,  // cannot create the partial file of the last file
};

struct EndCase {
    const char* name;
    End end;
    entity::TransferStatus receiver;
    entity::TransferStatus sender;
};

// The receiving core marks the points it reaches in `marks` and holds its
// first rename until `go` exists; both cores see the same settings.
class EndWhileNaming : public ::testing::WithParamInterface<EndCase>,
                       public test::CoresThroughProxy {
public:
    static void SetUpTestSuite() {
        const fs::path base =
            fs::temp_directory_path() / ("plimo-end-naming-" + std::to_string(::getpid()));
        fs::create_directories(base / "marks");
        ::setenv("PLIMO_TEST_CORE_HOLD_AT", "renaming", 1);
        ::setenv("PLIMO_TEST_CORE_HOLD_UNTIL", (base / "go").c_str(), 1);
        ::setenv("PLIMO_TEST_CORE_SIGNAL_DIR", (base / "marks").c_str(), 1);
    }
    static void TearDownTestSuite() {
        fs::remove_all(fs::path(std::getenv("PLIMO_TEST_CORE_SIGNAL_DIR")).parent_path());
        ::unsetenv("PLIMO_TEST_CORE_HOLD_AT");
        ::unsetenv("PLIMO_TEST_CORE_HOLD_UNTIL");
        ::unsetenv("PLIMO_TEST_CORE_SIGNAL_DIR");
    }

    // Each case starts with no point marked and the renames held again.
    void SetUp() override {
        const fs::path marks(std::getenv("PLIMO_TEST_CORE_SIGNAL_DIR"));
        fs::remove_all(marks);
        fs::create_directories(marks);
        fs::remove(std::getenv("PLIMO_TEST_CORE_HOLD_UNTIL"));
        test::CoresThroughProxy::SetUp();
    }

protected:
    static bool marked(const char* point) {
        return fs::exists(fs::path(std::getenv("PLIMO_TEST_CORE_SIGNAL_DIR")) / point);
    }
    static void go() { std::ofstream(std::getenv("PLIMO_TEST_CORE_HOLD_UNTIL")).put('!'); }

    fs::path album() const { return home.path() / "album"; }

    // Regular files under the receiver's downloads, but for partial files.
    std::map<std::string, std::string> receivedFiles() const {
        std::map<std::string, std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(b.downloads())) {
            if (e.is_regular_file() && e.path().extension() != ".plimo-part") {
                out[e.path().string()] = net::test::readFile(e.path());
            }
        }
        return out;
    }

    // The files the receiver's record lists as received, by local path.
    std::set<std::string> listedFiles(uint64_t id) {
        FFIRequest page;
        auto* p = page.mutable_pagetransferitems();
        p->set_transferid(id);
        p->set_category(core2app::TRANSFER_CONTENT_CATEGORY_DIRECTORY_CHILD);
        p->set_parentrelativepath("album");
        p->set_pagesize(1000);
        std::set<std::string> out;
        const auto reply = b.ok(page);
        for (const auto& item : reply.pagetransferitems().items()) {
            if (item.nodetype() == entity::TRANSFER_ITEM_NODE_TYPE_FILE &&
                item.transfercompleted()) {
                EXPECT_FALSE(item.localpath().empty()) << item.relativepath();
                out.insert(item.localpath());
            }
        }
        return out;
    }
};

INSTANTIATE_TEST_SUITE_P(
    Ends, EndWhileNaming,
    ::testing::Values(EndCase{"SenderCancels", End::SenderCancels,
                              entity::TRANSFER_STATUS_CANCELLED, entity::TRANSFER_STATUS_CANCELLED},
                      EndCase{"SourceDeleted", End::SourceDeleted, entity::TRANSFER_STATUS_FAILED,
                              entity::TRANSFER_STATUS_FAILED},
                      EndCase{"SourceChanged", End::SourceChanged, entity::TRANSFER_STATUS_FAILED,
                              entity::TRANSFER_STATUS_FAILED},
                      EndCase{"ReceiverCancels", End::ReceiverCancels,
                              entity::TRANSFER_STATUS_CANCELLED, entity::TRANSFER_STATUS_CANCELLED},
                      EndCase{"ReceiverFails", End::ReceiverFails, entity::TRANSFER_STATUS_FAILED,
                              entity::TRANSFER_STATUS_FAILED}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

TEST_P(EndWhileNaming, TheRecordListsExactlyTheFilesOnDisk) {
    const EndCase& c = GetParam();
    // Small files first (named while data still flows), then a large file
    // the sender's traffic is held in, then the file the end is about.
    for (int i = 0; i < kSmallFiles; ++i) {
        net::test::writeFile(album() / ("a" + std::to_string(1000 + i) + ".txt"),
                             "small " + std::to_string(i));
    }
    net::test::writeFile(album() / "m.bin", net::test::patternBytes(24u << 20, 11));
    net::test::writeFile(album() / "z.bin", net::test::patternBytes(2u << 20, 12));

    FFIRequest send;
    auto* item = send.mutable_sendfile()->add_waitsenditems();
    item->set_itemtype(entity::WAIT_SEND_ITEM_TYPE_DIRECTORY);
    item->mutable_directory()->set_absolutedirectorypath(album().string());
    send.mutable_sendfile()->set_destdeviceid(b.deviceId);
    const uint64_t id = a.ok(send).sendfile().transferid();
    ASSERT_TRUE(b.waitOffer(id));
    proxy->holdUpstreamAfter(3u << 20);
    b.ok(test::transferCommand(id, FFIRequest::kAcceptReceiveFile));
    const fs::path received = b.downloads() / "album";
    ASSERT_TRUE(Core::poll([&] { return fs::is_directory(received); }));
    if (c.end == End::ReceiverFails) {
        // Files count from 1 in the folder's order: z.bin is the last.
        fs::create_directories(received / net::partialFileName(id, kSmallFiles + 2));
    }
    // The small files are verified and recorded; their renames wait.
    ASSERT_TRUE(Core::poll([] { return marked("renaming"); }));

    switch (c.end) {
        case End::SenderCancels:
            a.ok(test::transferCommand(id, FFIRequest::kCancelSendFile));
            break;
        case End::ReceiverCancels:
            b.ok(test::transferCommand(id, FFIRequest::kCancelReceiveFile));
            break;
        case End::SourceDeleted:
            fs::remove(album() / "z.bin");
            break;
        case End::SourceChanged:
            net::test::writeFile(album() / "z.bin", "changed");
            break;
        case End::ReceiverFails:
            break;
    }
    proxy->release();
    // The end reached the receiver's record, or waits for the renames held
    // back.
    ASSERT_TRUE(
        Core::poll([&] { return marked("ending") || b.receiveRecord(id).status() == c.receiver; }));
    go();

    b.waitStatus<ReceiveRecord>(id, c.receiver);
    a.waitStatus<SendRecord>(id, c.sender);
    if (c.end == End::ReceiverFails) {
        fs::remove(received / net::partialFileName(id, kSmallFiles + 2));
    }
    // Whatever still settles after the end has settled once no partial file is left.
    EXPECT_TRUE(Core::poll([&] { return net::test::partialFiles(b.downloads()).empty(); }));
    const auto onDisk = receivedFiles();
    std::set<std::string> paths;
    for (const auto& [path, content] : onDisk) {
        paths.insert(path);
        EXPECT_EQ(content, net::test::readFile(album() / fs::path(path).filename()))
            << path << " differs from its source";
    }
    EXPECT_EQ(listedFiles(id), paths);
    for (int i = 0; i < kSmallFiles; ++i) {
        const std::string name = "a" + std::to_string(1000 + i) + ".txt";
        EXPECT_EQ(onDisk.count((received / name).string()), 1u) << name << " was verified before";
    }
}

}  // namespace
}  // namespace plimo
