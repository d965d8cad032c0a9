// What is made durable before what: a received file's data is synced before
// it gets its final name, and its folder after it, whatever way it came
// (one large file, a batch of small ones, a file mended chunk by chunk); the
// device's identity files are written the same way.
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

#include "net/identity.h"
#include "net_test_support.h"
#include "platform/disk_steps.h"

namespace plimo::net {
namespace {

namespace fs = std::filesystem;
using platform::DiskStep;
using platform::DiskStepSeen;

// Every step the platform layer took while it lives.
class DiskSteps {
public:
    DiskSteps() {
        // Steps are reported from whatever thread takes them, so each is appended under `mu_`.
        platform::watchDiskSteps([this](const DiskStepSeen& s) {
            std::lock_guard lock(mu_);
            seen_.push_back(s);
        });
    }
    // Passing an empty function stops the watching; the callback captures `this` and must not
    // outlive the object.
    ~DiskSteps() { platform::watchDiskSteps({}); }

    // Reads the recorded steps under the lock. Every test here expects an empty answer for a file
    // written in the right order.
    std::string durableOrder(const fs::path& file) const {
        std::lock_guard lock(mu_);
        return test::durableOrder(seen_, file);
    }

private:
    // Mutable so that the const `durableOrder` can still lock it.
    mutable std::mutex mu_;
    std::vector<DiskStepSeen> seen_;
};

TEST(Durability, IdentityFilesAreSyncedNamedAndTheirFolderSynced) {
    test::TempDir dir;
    // Created before the identity is made, so every disk step of creating the key and certificate
    // is recorded.
    DiskSteps steps;
    Identity identity;
    std::string error;
    ASSERT_TRUE(loadOrCreateIdentity(dir.str(), identity, error)) << error;
    for (const char* name : {"peer_key.pem", "peer_cert.pem"}) {
        EXPECT_EQ(steps.durableOrder(dir.path() / name), "") << name;
    }
}

// Public: the cases below act on it.
class ReceivedDurably : public ::testing::Test {
public:
    void SetUp() override {
        // All of A's traffic to B passes through a proxy in front of B, so a case can hold back
        // data mid-transfer.
        proxy = std::make_unique<test::TcpProxy>(b.port());
        a.connectTo(b, proxy->port());
    }

    uint64_t offer(const std::vector<SendSource>& sources) {
        // Ids start at 4001 and grow with each offer, so transfers within one test never share an
        // id.
        const uint64_t id = nextId++;
        const Result r = a.net().sendOffer(id, b.id(), test::manifestOf(sources));
        EXPECT_TRUE(r.ok()) << r.message;
        // Returns only once B has recorded the offer; accepting earlier could race its arrival.
        EXPECT_TRUE(b.rec().waitUntil([&] {
            for (const auto& o : b.rec().offers) {
                if (o.transferId == id) {
                    return true;
                }
            }
            return false;
        }));
        return id;
    }

    // Offered, accepted and completed; the files as received.
    std::vector<fs::path> receive(const std::vector<SendSource>& sources) {
        const uint64_t id = offer(sources);
        EXPECT_TRUE(b.net().acceptOffer(id).ok());
        EXPECT_TRUE(b.rec().waitState(id, TransferState::Completed));
        return receivedFiles();
    }

    std::vector<fs::path> receivedFiles() const {
        std::vector<fs::path> files;
        for (const auto& [path, content] : test::snapshot(b.downloads())) {
            // Snapshot entries ending in '/' are folders; only files are returned.
            if (path.back() != '/') {
                files.push_back(b.downloads() / path);
            }
        }
        return files;
    }

    test::TestPeer a{"Sender"};
    test::TestPeer b{"Receiver"};
    std::unique_ptr<test::TcpProxy> proxy;
    uint64_t nextId = 4001;
};

TEST_F(ReceivedDurably, EachFileIsSyncedBeforeItsNameAndItsFolderAfter) {
    struct Case {
        const char* what;
        std::function<std::vector<fs::path>(ReceivedDurably&)> receive;
    };
    const Case cases[] = {
        {"one large file",
         [](ReceivedDurably& t) {
             test::writeFile(t.a.home() / "large.bin", test::patternBytes(3u << 20, 1));
             return t.receive({test::fileSource(t.a.home() / "large.bin")});
         }},
        {"a batch of small files",
         [](ReceivedDurably& t) {
             for (int f = 0; f < 40; ++f) {
                 test::writeFile(t.a.home() / "tree" / ("d" + std::to_string(f % 3)) /
                                     ("f" + std::to_string(f)),
                                 test::patternBytes(1000, static_cast<uint32_t>(f)));
             }
             return t.receive({test::folderSource(t.a.home() / "tree")});
         }},
        {"a file mended after a pause",
         [](ReceivedDurably& t) {
             const std::string content = test::patternBytes(3u << 20, 2);
             test::writeFile(t.a.home() / "mended.bin", content);
             const uint64_t id = t.offer({test::fileSource(t.a.home() / "mended.bin")});
             // Data past the first MiB is held in the proxy, so the transfer stalls partway with a
             // partial file on B.
             t.proxy->holdUpstreamAfter(1u << 20);
             EXPECT_TRUE(t.b.net().acceptOffer(id).ok());
             EXPECT_TRUE(t.b.rec().waitUntil([&] {
                 const auto partials = test::partialFiles(t.b.downloads());
                 // Waits for at least 256 KiB on disk before pausing, so the partial file has
                 // content to check on resume.
                 return !partials.empty() && fs::file_size(partials[0]) >= (256u << 10);
             }));
             EXPECT_TRUE(t.b.net().pause(id).ok());
             EXPECT_TRUE(t.a.rec().waitState(id, TransferState::Paused));
             t.proxy->release();
             const auto partials = test::partialFiles(t.b.downloads());
             EXPECT_EQ(partials.size(), 1u);
             if (!partials.empty()) {
                 // One bit is flipped at offset 100 of the partial file. On resume the first chunk
                 // must be found to differ and be sent again; the final comparison with `content`
                 // checks that it was.
                 std::fstream f(partials[0], std::ios::in | std::ios::out | std::ios::binary);
                 char c = 0;
                 f.seekg(100);
                 f.read(&c, 1);
                 c = static_cast<char>(c ^ 0x01);
                 f.seekp(100);
                 f.write(&c, 1);
             }
             EXPECT_TRUE(t.b.net().resume(id).ok());
             EXPECT_TRUE(t.b.rec().waitState(id, TransferState::Completed));
             EXPECT_TRUE(test::readFile(t.b.downloads() / "mended.bin") == content);
             return t.receivedFiles();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Downloads are emptied before each case, so `receivedFiles` lists only this case's files.
        for (const auto& e : fs::directory_iterator(b.downloads())) {
            fs::remove_all(e.path());
        }
        // A fresh recorder per case holds only this case's steps.
        DiskSteps steps;
        const std::vector<fs::path> files = c.receive(*this);
        ASSERT_FALSE(files.empty());
        for (const auto& file : files) {
            // The last folder sync may follow the end by a moment.
            b.rec().waitUntil([&] { return steps.durableOrder(file).empty(); },
                              std::chrono::seconds(5));
            EXPECT_EQ(steps.durableOrder(file), "") << file.filename();
        }
    }
}

}  // namespace
}  // namespace plimo::net
