// What a received transfer does with its files on a restart, a cancel and a
// preview reads the rows of the files it acts on: the files still to come,
// the few received ones whose partial files are left, the previewed one. The
// store's work stays the same whether the transfer holds hundreds or tens of
// thousands of files received already.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core2app/entity/record.pb.h"
#include "events/core_log.h"
#include "events/event_publisher.h"
#include "net/saved_transfer.h"
#include "runtime/core_context.h"
#include "runtime/network.h"
#include "store/migrations.h"
#include "store/sqlite_db.h"
#include "transfer/network_reports.h"
#include "transfer/restart_recovery.h"
#include "transfer/transfer_builder.h"

namespace plimo::tests {
namespace {

namespace fs = std::filesystem;
namespace entity = core2app_entity;
using store::Direction;

constexpr uint64_t kTransferId = 9;
constexpr uint32_t kToCome = 40;    // files not received yet
constexpr uint32_t kInFlight = 2;   // the first of them, with partial files
constexpr uint32_t kUnrenamed = 3;  // received, recorded, their partial files not yet renamed

// Takes every transfer up again, remembering what it was told.
class TakingNetwork final : public runtime::Network {
public:
    std::optional<net::RestoredState> restored;

    net::Result loadIdentity() override { return {}; }
    net::LocalIdentity localIdentity() const override { return {}; }
    net::Result start(uint16_t, net::PeerNetwork::Listening&) override { return {}; }
    void stop() override {}
    void setLocalDevice(const net::LocalDevice&) override {}
    void setDownloadDir(const std::string&) override {}
    void connectPeer(const std::string&, const std::vector<std::string>&, uint16_t) override {}
    bool isConnected(const std::string&) const override { return false; }
    net::Result sendOffer(uint64_t, const std::string&,
                          std::shared_ptr<const net::Manifest>) override {
        return {};
    }
    net::Result sendClipboardText(const std::string&, const std::string&) override { return {}; }
    net::Result sendPreview(uint64_t, uint64_t, const std::string&) override { return {}; }
    net::Result acceptOffer(uint64_t) override { return {}; }
    net::Result rejectOffer(uint64_t) override { return {}; }
    net::Result pause(uint64_t) override { return {}; }
    net::Result resume(uint64_t) override { return {}; }
    net::Result cancel(uint64_t) override { return {}; }
    net::Result restoreTransfer(const std::string&, const net::RestoredState& state) override {
        restored = state;
        return {};
    }
};

void touch(const fs::path& path) {
    std::ofstream(path) << "bytes";
}

// A running receive of `files` files of the folder "tree" into
// <dir>/downloads/tree, all received but the last kToCome; the last
// kUnrenamed received ones were recorded under their names and are still
// partial files, the name of the last of them taken meanwhile.
class ReceivedTransfer {
public:
    explicit ReceivedTransfer(uint32_t files)
        : dir_(fs::temp_directory_path() / ("plimo-received-reads-" + std::to_string(::getpid()) +
                                            "-" + std::to_string(files))),
          files_(files) {
        fs::remove_all(dir_);
        fs::create_directories(tree());
        db_ = std::make_unique<store::Database>((dir_ / "store.db").string());
        store::migrate(*db_);
        context_ = std::make_unique<runtime::CoreContext>(*db_, publisher_, log_,
                                                          [] { return int64_t{0}; });
        context_->network = &network;
        context_->previewDir = (dir_ / "previews").string();
        fill();
    }
    ~ReceivedTransfer() {
        context_.reset();
        db_.reset();
        fs::remove_all(dir_);
    }

    runtime::CoreContext& context() { return *context_; }
    uint64_t work() const { return db_->work(); }
    uint32_t received() const { return files_ - kToCome; }
    fs::path tree() const { return dir_ / "downloads" / "tree"; }
    fs::path named(uint64_t fileId) const { return tree() / ("f" + std::to_string(fileId)); }
    fs::path partial(uint64_t fileId) const {
        return tree() / net::partialFileName(kTransferId, fileId);
    }
    std::string recordedPath(uint64_t fileId) {
        const auto row = context_->records.file(Direction::Receive, kTransferId, fileId);
        return row ? row->localPath : std::string();
    }

    TakingNetwork network;

private:
    void fill() {
        net::Manifest manifest;
        manifest.items.push_back({net::ItemKind::Directory, "tree", 0, 0, 0, {}});
        manifest.directories.push_back({0, "tree"});
        for (uint64_t id = 1; id <= files_; ++id) {
            net::ManifestFile file;
            file.fileId = id;
            file.relativePath = "tree/f" + std::to_string(id);
            file.size = 5;
            manifest.files.push_back(file);
        }
        const auto built = transfer::buildTransfer(manifest, kTransferId, {});
        auto record = built.record;
        record.set_status(entity::TRANSFER_STATUS_TRANSFERRING);
        record.mutable_transferringcontext()->set_totalsize(5 * files_);
        store::RecordRow row;
        row.direction = Direction::Receive;
        row.transferId = kTransferId;
        row.peerDeviceId = "device-b";
        row.status = entity::TRANSFER_STATUS_TRANSFERRING;
        row.recordBytes = record.SerializeAsString();
        context_->records.insert(row, built.entries, built.files);

        net::SavedTransfer saved;
        saved.transferId = kTransferId;
        saved.peerId = "peer-b";
        saved.direction = net::Direction::Receive;
        saved.manifest = manifest;
        saved.accepted = true;
        saved.downloadDir = (dir_ / "downloads").string();
        saved.itemRoots = {tree().string()};
        context_->saved.save(Direction::Receive, kTransferId, net::encodeSavedTransfer(saved));

        std::vector<store::RecordStore::Completion> done;
        for (uint64_t id = 1; id <= received(); ++id) {
            done.push_back({kTransferId, id, named(id).string()});
        }
        context_->records.completeFiles(Direction::Receive, done);
        for (uint64_t id = received() - kUnrenamed + 1; id <= received(); ++id) {
            touch(partial(id));
        }
        touch(named(received()));
        for (uint64_t id = received() + 1; id <= received() + kInFlight; ++id) {
            touch(partial(id));
        }
    }

    fs::path dir_;
    uint32_t files_;
    events::EventPublisher publisher_{[](const std::string&) {}};
    events::CoreLog log_;
    std::unique_ptr<store::Database> db_;
    std::unique_ptr<runtime::CoreContext> context_;
};

struct Case {
    const char* name;
    std::function<void(ReceivedTransfer&)> act;
    std::function<void(ReceivedTransfer&)> check;
};

void restart(ReceivedTransfer& t) {
    transfer::resumeInterruptedTransfers(t.context());
}

void cancel(ReceivedTransfer& t) {
    net::StateChange change;
    change.transferId = kTransferId;
    change.peerId = "peer-b";
    change.direction = net::Direction::Receive;
    change.state = net::TransferState::Cancelled;
    change.cancelReason = net::CancelReason::ByReceiver;
    transfer::onStateChanged(t.context(), change);
}

void preview(ReceivedTransfer& t) {
    transfer::onPreviewReceived(t.context(), kTransferId, t.received() + 5, "\x89PNG image");
}

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"restart", restart,
         [](ReceivedTransfer& t) {
             ASSERT_TRUE(t.network.restored.has_value());
             EXPECT_EQ(t.network.restored->filesDone, t.received());
             // The recorded names are given; a name taken meanwhile gives
             // the next free one, recorded in its place.
             for (uint64_t id = t.received() - kUnrenamed + 1; id <= t.received(); ++id) {
                 EXPECT_FALSE(fs::exists(t.partial(id))) << id;
                 EXPECT_TRUE(fs::exists(t.recordedPath(id))) << id;
             }
             EXPECT_EQ(t.recordedPath(t.received() - 1), t.named(t.received() - 1).string());
             EXPECT_NE(t.recordedPath(t.received()), t.named(t.received()).string());
             // Files still to come keep their bytes for the transfer going on.
             for (uint64_t id = t.received() + 1; id <= t.received() + kInFlight; ++id) {
                 EXPECT_TRUE(fs::exists(t.partial(id))) << id;
             }
         }},
        {"cancel", cancel,
         [](ReceivedTransfer& t) {
             for (uint64_t id = t.received() + 1; id <= t.received() + kInFlight; ++id) {
                 EXPECT_FALSE(fs::exists(t.partial(id))) << id;
             }
             // A received file keeps its bytes: its partial file is the one
             // about to get its recorded name.
             for (uint64_t id = t.received() - kUnrenamed + 1; id <= t.received(); ++id) {
                 EXPECT_TRUE(fs::exists(t.partial(id))) << id;
             }
         }},
        {"preview", preview,
         [](ReceivedTransfer& t) {
             const auto row =
                 t.context().records.file(Direction::Receive, kTransferId, t.received() + 5);
             ASSERT_TRUE(row.has_value());
             EXPECT_FALSE(row->previewPath.empty());
             EXPECT_TRUE(fs::exists(row->previewPath));
         }},
    };
    return all;
}

// The store's work for each case on a transfer of `files` files.
std::vector<uint64_t> workOf(uint32_t files) {
    std::vector<uint64_t> work;
    for (const auto& c : cases()) {
        ReceivedTransfer transfer(files);
        const uint64_t before = transfer.work();
        c.act(transfer);
        work.push_back(transfer.work() - before);
        SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(files) + " files");
        c.check(transfer);
    }
    return work;
}

TEST(ReceivedFileReads, RestartCancelAndPreviewReadTheirOwnRowsWhateverTheTransfersSize) {
    const uint32_t sizes[] = {300, 3000, 30000};
    const auto small = workOf(sizes[0]);
    for (uint32_t files : sizes) {
        const auto work = workOf(files);
        for (size_t n = 0; n < cases().size(); ++n) {
            EXPECT_LE(work[n], small[n] * 5 / 4)
                << cases()[n].name << ": " << files << " files took " << work[n]
                << " steps against " << small[n] << " for " << sizes[0];
        }
    }
}

}  // namespace
}  // namespace plimo::tests
