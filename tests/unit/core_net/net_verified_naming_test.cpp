// Verified files on their way to their names, with an end of the transfer
// arriving at each stage of the way: the end is told only once the record
// (the names `naming` was given, less those taken back) and the disk agree,
// every file under its recorded name with its bytes.
#include <gtest/gtest.h>

#include <asio.hpp>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "net/saved_transfer.h"
#include "net/verified_naming.h"
#include "net_test_support.h"

namespace plimo::net {
namespace {

namespace fs = std::filesystem;

// Where the end comes, and what is held back until then.
enum class Stage {
    Waiting,    // verified, waiting for company
    Syncing,    // its data being made durable
    Recording,  // its names given, not recorded yet
    Renaming,   // recorded, the renames not started
    Named,      // all of it done
};

struct EndCase {
    const char* name;
    Stage stage;
    bool partialGone = false;  // a partial file disappears before its rename
};

class NamingEnds : public ::testing::TestWithParam<EndCase> {
protected:
    // Three threads run io_ because a checkpoint hook can block one of them while the strand goes
    // on. syncIo_ gets a work guard but no thread, so sync work posted to it waits until runSyncs.
    NamingEnds()
        : work_(asio::make_work_guard(io_)),
          strand_(asio::make_strand(io_)),
          syncWork_(asio::make_work_guard(syncIo_)) {
        // Two writers may be held at once; the strand runs meanwhile.
        for (int i = 0; i < 3; ++i) {
            threads_.emplace_back([this] { io_.run(); });
        }
        // Builds a manifest of three empty files with ids 1 to 3. Their folders are created under
        // root_, and dirs gets one folder per file, so dirs[i] is file i's folder and "a" appears
        // twice.
        auto manifest = std::make_shared<Manifest>();
        auto dirs = std::make_shared<std::vector<std::string>>();
        const std::vector<std::string> paths = {"a/one.txt", "a/two.txt", "b/three.txt"};
        for (size_t i = 0; i < paths.size(); ++i) {
            ManifestFile f;
            f.fileId = i + 1;
            f.relativePath = paths[i];
            f.size = 0;
            manifest->files.push_back(f);
            const fs::path folder = root_.path() / fs::path(paths[i]).parent_path();
            fs::create_directories(folder);
            dirs->push_back(folder.string());
        }
        manifest_ = manifest;
        dirs_ = dirs;
        auto writers = std::make_shared<ReceiveWriters>();
        for (int i = 0; i < 4; ++i) {
            writers->push_back(std::make_unique<ReceiveWriter>(io_));
        }
        VerifiedNaming::Hooks hooks;
        // Records each given name under mu_. In the Recording stage it keeps the first `recorded`
        // callback, so naming stops between giving names and recording them. Later calls find
        // recordHeld_ set and pass straight through.
        hooks.naming = [this](std::vector<VerifiedNaming::NamedFile> files,
                              std::function<void()> recorded) {
            change([&] {
                for (const auto& f : files) {
                    record_[f.fileIndex] = f.path;
                }
                if (GetParam().stage == Stage::Recording && !recordHeld_) {
                    recordHeld_ = std::move(recorded);
                }
            });
            // Called here unless it was taken above. In that case the test calls it later.
            if (recorded) {
                recorded();
            }
        };
        // Takes back names, so record_ stays equal to the names given less those taken back.
        hooks.unnamed = [this](std::vector<VerifiedNaming::NamedFile> files, const std::string&) {
            change([&] {
                for (const auto& f : files) {
                    record_.erase(f.fileIndex);
                }
            });
        };
        // Keeps the last detail, which the test expects to be set only when a partial file
        // disappeared.
        hooks.failed = [this](const std::string& detail, size_t) {
            change([&] { failure_ = detail; });
        };
        // Counts files told done. The Named stage waits until this reaches the manifest's three
        // files.
        hooks.filesDone = [this](std::vector<VerifiedNaming::DoneFile> files) {
            change([&] { told_ += files.size(); });
        };
        // Only in the Renaming stage, and only at the "renaming" point, this blocks the calling
        // io_ thread until renameGo_. It first sets renameReached_ so the test knows the renames
        // are held.
        hooks.checkpoint = [this](const char* point) {
            if (GetParam().stage != Stage::Renaming || std::string(point) != "renaming") {
                return;
            }
            std::unique_lock lock(mu_);
            renameReached_ = true;
            cv_.notify_all();
            cv_.wait(lock, [&] { return renameGo_; });
        };
        naming_ = std::make_shared<VerifiedNaming>(strand_, syncIo_, manifest_, dirs_, writers,
                                                   std::move(hooks));
    }

    // Order matters. The rename gate is opened first, and syncs are allowed to run, so no held io_
    // or sync work keeps a join waiting. runSyncs also makes sure syncThread_ exists before it is
    // joined.
    ~NamingEnds() override {
        change([&] { renameGo_ = true; });
        runSyncs();
        naming_.reset();
        syncWork_.reset();
        syncThread_.join();
        work_.reset();
        for (auto& t : threads_) {
            t.join();
        }
    }

    // The partial file sits in the file's own folder and is named from 7 and the file id.
    std::string partialOf(size_t i) const {
        return (*dirs_)[i] + "/" + partialFileName(7, manifest_->files[i].fileId);
    }
    static std::string contentOf(size_t i) { return "content " + std::to_string(i); }

    // The verified files, written to their partial files.
    void verifyAll(bool now) {
        for (size_t i = 0; i < manifest_->files.size(); ++i) {
            test::writeFile(partialOf(i), contentOf(i));
        }
        onStrand([&] {
            for (size_t i = 0; i < manifest_->files.size(); ++i) {
                naming_->add(i, partialOf(i), "digest", contentOf(i).size());
            }
            naming_->moveOn(now);
        });
    }

    // The syncs run from now on.
    void runSyncs() {
        // Starts the sync thread only once, so it is safe to call from the test, the wait and the
        // destructor.
        if (!syncThread_.joinable()) {
            syncThread_ = std::thread([this] { syncIo_.run(); });
        }
    }

    void end() {
        // Holds its own copy of naming_ so the object outlives the posted work. The end counts as
        // told when whenIdle calls back.
        asio::post(strand_, [this, naming = naming_] {
            naming->finish();
            naming->whenIdle([this] {
                // What the record lists at the moment the end is told.
                const auto disk = test::snapshot(root_.path());
                change([&] {
                    recordAtEnd_ = record_;
                    diskAtEnd_ = disk;
                    ended_ = true;
                });
            });
        });
    }

    template <typename Fn>
    void onStrand(Fn fn) {
        bool done = false;
        asio::post(strand_, [&] {
            fn();
            change([&] { done = true; });
        });
        ASSERT_TRUE(waitFor([&] { return done; }));
    }

    template <typename Pred>
    bool waitFor(Pred pred) {
        std::unique_lock lock(mu_);
        return cv_.wait_for(lock, std::chrono::seconds(10), pred);
    }

    template <typename Change>
    void change(Change fn) {
        std::lock_guard lock(mu_);
        fn();
        cv_.notify_all();
    }

    bool endedYet() {
        std::lock_guard lock(mu_);
        return ended_;
    }

    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> work_;
    asio::strand<asio::io_context::executor_type> strand_;
    asio::io_context syncIo_;  // run by the test: a sync is held until then
    asio::executor_work_guard<asio::io_context::executor_type> syncWork_;
    std::thread syncThread_;
    std::vector<std::thread> threads_;
    test::TempDir root_;
    std::shared_ptr<const Manifest> manifest_;
    std::shared_ptr<const std::vector<std::string>> dirs_;
    std::shared_ptr<VerifiedNaming> naming_;

    std::mutex mu_;
    std::condition_variable cv_;
    std::map<size_t, std::string> record_;
    std::function<void()> recordHeld_;
    bool renameReached_ = false;
    bool renameGo_ = false;
    size_t told_ = 0;
    std::string failure_;
    bool ended_ = false;
    std::map<size_t, std::string> recordAtEnd_;
    std::map<std::string, std::string> diskAtEnd_;
};

// Six cases. WhenRenameFindsNoFile is the Renaming stage with file 2's partial removed, and each
// case's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(Stages, NamingEnds,
                         ::testing::Values(EndCase{"WhileWaitingForCompany", Stage::Waiting},
                                           EndCase{"WhileSyncing", Stage::Syncing},
                                           EndCase{"WhileRecording", Stage::Recording},
                                           EndCase{"WhileRenaming", Stage::Renaming},
                                           EndCase{"WhenRenameFindsNoFile", Stage::Renaming, true},
                                           EndCase{"AfterAllIsNamed", Stage::Named}),
                         [](const ::testing::TestParamInfo<EndCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_P(NamingEnds, TheEndIsToldOnceTheRecordMatchesTheDisk) {
    const EndCase& c = GetParam();
    // In the Waiting and Syncing stages the syncs stay held until after end(). Every other stage
    // lets them run now.
    if (c.stage != Stage::Waiting && c.stage != Stage::Syncing) {
        runSyncs();
    }
    verifyAll(c.stage != Stage::Waiting);
    // Waits until the chosen stage is reached, so end() lands exactly there.
    switch (c.stage) {
        case Stage::Recording:
            ASSERT_TRUE(waitFor([&] { return recordHeld_ != nullptr; }));
            break;
        case Stage::Renaming:
            ASSERT_TRUE(waitFor([&] { return renameReached_; }));
            break;
        case Stage::Named:
            ASSERT_TRUE(waitFor([&] { return told_ == manifest_->files.size(); }));
            break;
        default:
            break;
    }
    end();
    if (c.stage != Stage::Named) {
        // Held back: the end waits for it.
        onStrand([] {});
        // By now finish has run on the strand, yet the held stage must still keep the end from
        // being told.
        EXPECT_FALSE(endedYet());
    }
    // Removes b/three.txt's partial file while the renames are held at their checkpoint.
    if (c.partialGone) {
        fs::remove(partialOf(2));
    }
    // Releases every hold in turn: syncs, the rename gate, then the kept record callback.
    runSyncs();
    change([&] { renameGo_ = true; });
    std::function<void()> recorded;
    // The callback is taken under mu_ and called outside it.
    change([&] { recorded = std::move(recordHeld_); });
    if (recorded) {
        recorded();
    }
    ASSERT_TRUE(waitFor([&] { return ended_; }));

    // Starts with the two folders as the snapshot lists them, "a/" and "b/" with empty content.
    // For example, record entry 0 at root/a/one.txt adds "a/one.txt" with the value "content 0".
    std::map<std::string, std::string> listed{{"a/", ""}, {"b/", ""}};
    for (const auto& [index, path] : recordAtEnd_) {
        listed[fs::relative(path, root_.path()).string()] = contentOf(index);
    }
    EXPECT_EQ(listed, diskAtEnd_);
    // When the partial is gone, file 2 is expected to be taken back, which leaves two names in the
    // record.
    EXPECT_EQ(recordAtEnd_.size(), c.partialGone ? 2u : 3u);
    // A failure is reported exactly when a partial file went missing.
    EXPECT_EQ(failure_.empty(), !c.partialGone) << failure_;
}

}  // namespace
}  // namespace plimo::net
