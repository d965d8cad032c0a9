// The receive sink on its own: frames of one run in any order (as they come
// over several connections) end up as the files the sender read, and the
// partial file on disk only ever holds a prefix.
#include <gtest/gtest.h>

#include <algorithm>
#include <asio.hpp>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <tuple>

#include "net/chunked_digest.h"
#include "net/receive_sink.h"
#include "net_test_support.h"

namespace plimo::net {
namespace {

namespace fs = std::filesystem;
using test::patternBytes;
using test::readFile;

constexpr size_t kFrame = 1000;

struct Frame {
    DataHeader header;
    std::string payload;
};

// Two files cut into frames of kFrame bytes: "a.bin" (3.5 frames) and "b.bin"
// (1.5 frames), in sending order 0..5.
class SinkFixture : public ::testing::Test {
protected:
    SinkFixture() : work_(asio::make_work_guard(io_)) {
        for (int i = 0; i < 2; ++i) {
            threads_.emplace_back([this] { io_.run(); });
        }
        contents_ = {patternBytes(3 * kFrame + kFrame / 2, 1), patternBytes(kFrame + 500, 2)};
        auto manifest = std::make_shared<Manifest>();
        for (size_t i = 0; i < contents_.size(); ++i) {
            ManifestFile f;
            f.fileId = 10 + i;
            f.relativePath = i == 0 ? "a.bin" : "b.bin";
            f.size = contents_[i].size();
            manifest->files.push_back(f);
            for (size_t off = 0; off < f.size; off += kFrame) {
                Frame frame;
                frame.header.transferId = 7;
                frame.header.fileId = f.fileId;
                frame.header.offset = off;
                frame.header.run = 1;
                frame.payload = contents_[i].substr(off, kFrame);
                frame.header.last = off + kFrame >= f.size;
                if (frame.header.last) {
                    frame.header.digest =
                        ChunkedDigest::of(contents_[i].data(), contents_[i].size());
                }
                frames_.push_back(frame);
            }
        }
        ReceiveSink::Hooks hooks;
        hooks.allDone = [this] { settle([&] { allDone_ = true; }); };
        hooks.failed = [this](FailReason reason, const std::string&, const std::string&) {
            settle([&] { failed_ = reason; });
        };
        hooks.resumeReady = [this](uint32_t, uint32_t index, uint64_t offset, uint64_t) {
            settle([&] { resumedAt_ = std::make_pair(index, offset); });
        };
        sink_ = std::make_shared<ReceiveSink>(io_, manifest, 7,
                                              std::vector<std::string>(2, dir_.str()), hooks);
    }

    ~SinkFixture() override {
        sink_.reset();
        work_.reset();
        for (auto& t : threads_) {
            t.join();
        }
    }

    void start(uint32_t run) {
        sink_->prepareResume(run);
        ASSERT_TRUE(waitFor([&] { return resumedAt_.has_value(); }));
    }

    void deliver(size_t index) {
        const Frame& frame = frames_.at(index);
        auto body = std::make_shared<Bytes>(frame.payload.begin(), frame.payload.end());
        sink_->data(frame.header, body, 0, [] {});
    }

    template <typename Pred>
    bool waitFor(Pred pred) {
        std::unique_lock lock(mu_);
        return cv_.wait_for(lock, std::chrono::seconds(10), pred);
    }

    template <typename Change>
    void settle(Change change) {
        std::lock_guard lock(mu_);
        change();
        cv_.notify_all();
    }

    std::vector<std::string> partials() { return test::partialFiles(dir_.path()); }

    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> work_;
    std::vector<std::thread> threads_;
    test::TempDir dir_;
    std::vector<std::string> contents_;
    std::vector<Frame> frames_;
    std::shared_ptr<ReceiveSink> sink_;

    std::mutex mu_;
    std::condition_variable cv_;
    bool allDone_ = false;
    std::optional<FailReason> failed_;
    std::optional<std::pair<uint32_t, uint64_t>> resumedAt_;
};

class SinkOrder : public SinkFixture, public ::testing::WithParamInterface<std::vector<size_t>> {};

INSTANTIATE_TEST_SUITE_P(Orders, SinkOrder,
                         ::testing::Values(std::vector<size_t>{0, 1, 2, 3, 4, 5},
                                           std::vector<size_t>{5, 4, 3, 2, 1, 0},
                                           // the second file's frames before the first is done
                                           std::vector<size_t>{1, 4, 0, 5, 3, 2}));

TEST_P(SinkOrder, FramesInAnyOrderMakeTheSameFiles) {
    ASSERT_EQ(frames_.size(), 6u);
    start(1);
    for (size_t i : GetParam()) {
        deliver(i);
    }
    ASSERT_TRUE(waitFor([&] { return allDone_ || failed_.has_value(); }));
    ASSERT_FALSE(failed_.has_value());
    EXPECT_EQ(readFile(dir_.path() / "a.bin"), contents_[0]);
    EXPECT_EQ(readFile(dir_.path() / "b.bin"), contents_[1]);
    EXPECT_TRUE(partials().empty());
}

TEST_F(SinkFixture, FramesAheadOfAGapAreNotWrittenAndAResumeStartsAtTheGap) {
    start(1);
    deliver(0);
    deliver(2);  // frame 1 never comes: the connection that had it was lost
    deliver(3);
    ASSERT_TRUE(waitFor([&] {
        auto p = partials();
        return p.size() == 1 && fs::file_size(p.front()) == kFrame;
    }));
    resumedAt_.reset();
    start(2);
    EXPECT_EQ(*resumedAt_, std::make_pair(0u, uint64_t{kFrame}));
    // Frames of the old run are dropped; the new run continues at the gap.
    deliver(1);
    for (size_t i = 1; i < frames_.size(); ++i) {
        frames_[i].header.run = 2;
        deliver(i);
    }
    ASSERT_TRUE(waitFor([&] { return allDone_ || failed_.has_value(); }));
    ASSERT_FALSE(failed_.has_value());
    EXPECT_EQ(readFile(dir_.path() / "a.bin"), contents_[0]);
    EXPECT_EQ(readFile(dir_.path() / "b.bin"), contents_[1]);
}

TEST_F(SinkFixture, TheSameFrameTwiceFailsAsCorrupted) {
    start(1);
    deliver(2);
    deliver(2);
    ASSERT_TRUE(waitFor([&] { return failed_.has_value(); }));
    EXPECT_EQ(*failed_, FailReason::DataCorrupted);
    EXPECT_TRUE(partials().empty());
    EXPECT_FALSE(fs::exists(dir_.path() / "a.bin"));
}

// The network stops (its file threads drop their queued work) while the
// digest of a file's last frame is being computed: the sink, its hasher and
// the frames they hold are all freed.
TEST(ReceiveSinkLifetime, StoppingTheFileThreadsWithADigestPendingFreesTheSink) {
    test::TempDir dir;
    const std::string content = patternBytes(2 * kFrame, 3);
    auto manifest = std::make_shared<Manifest>();
    ManifestFile file;
    file.fileId = 1;
    file.relativePath = "a.bin";
    file.size = content.size();
    manifest->files.push_back(file);

    int released = 0;
    std::weak_ptr<ReceiveSink> weak;
    {
        // Run by hand, one step at a time, on this thread.
        asio::io_context io;
        bool ready = false;
        ReceiveSink::Hooks hooks;
        hooks.resumeReady = [&](uint32_t, uint32_t, uint64_t, uint64_t) { ready = true; };
        auto sink = std::make_shared<ReceiveSink>(io, manifest, 7,
                                                  std::vector<std::string>{dir.str()}, hooks);
        weak = sink;
        sink->prepareResume(1);
        io.poll();
        ASSERT_TRUE(ready);
        for (size_t i = 0; i < 2; ++i) {
            DataHeader header;
            header.transferId = 7;
            header.fileId = 1;
            header.offset = i * kFrame;
            header.run = 1;
            header.last = i == 1;
            header.digest = ChunkedDigest::of(content.data(), content.size());
            auto body =
                std::make_shared<Bytes>(content.begin() + static_cast<long>(i * kFrame),
                                        content.begin() + static_cast<long>((i + 1) * kFrame));
            sink->data(header, body, 0, [&released] { ++released; });
            io.restart();  // poll() stops the context when it runs out of work
            if (i == 0) {
                io.poll();  // the first frame is written and hashed
                ASSERT_EQ(released, 1);
            } else {
                // Only the sink's own step: the last frame's hashing and
                // writing stay queued, with the digest waited for.
                ASSERT_EQ(io.poll_one(), 1u);
            }
        }
        sink.reset();
        io.stop();
        EXPECT_FALSE(weak.expired()) << "the queued work holds the sink until it is dropped";
    }
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(released, 2);
}

// Small files that come in a row (whole files, one frame each) are told
// in one progress report once the frames waiting are taken, with all their
// bytes, not in one report each.
TEST(ReceiveSinkProgress, FilesFinishedInARowAreToldOnce) {
    test::TempDir dir;
    constexpr size_t kFiles = 5;
    auto manifest = std::make_shared<Manifest>();
    std::vector<std::string> contents;
    for (size_t i = 0; i < kFiles; ++i) {
        contents.push_back(patternBytes(100 + i, static_cast<int>(i)));
        ManifestFile file;
        file.fileId = i + 1;
        file.relativePath = "f" + std::to_string(i) + ".bin";
        file.size = contents.back().size();
        manifest->files.push_back(file);
    }
    // Run by hand on this thread: every frame is queued before any is taken.
    asio::io_context io;
    std::vector<uint64_t> reports;
    bool allDone = false;
    ReceiveSink::Hooks hooks;
    hooks.progress = [&](uint64_t bytes) { reports.push_back(bytes); };
    hooks.allDone = [&] { allDone = true; };
    auto sink = std::make_shared<ReceiveSink>(io, manifest, 7,
                                              std::vector<std::string>(kFiles, dir.str()), hooks);
    sink->prepareResume(1);
    for (size_t i = 0; i < kFiles; ++i) {
        DataHeader header;
        header.transferId = 7;
        header.fileId = i + 1;
        header.run = 1;
        header.last = true;
        header.digest = ChunkedDigest::of(contents[i].data(), contents[i].size());
        sink->data(header, std::make_shared<Bytes>(contents[i].begin(), contents[i].end()), 0,
                   [] {});
    }
    io.run();
    EXPECT_TRUE(allDone);
    EXPECT_EQ(reports, std::vector<uint64_t>{manifest->totalSize()});
    for (size_t i = 0; i < kFiles; ++i) {
        EXPECT_EQ(readFile(dir.path() / manifest->files[i].relativePath), contents[i]);
    }
}

// Whole small files of many folders, one frame each, on a sink run by
// several threads: the folders are written at once, yet names are recorded
// in file order and collisions number the later file.
class SinkTree : public ::testing::Test {
protected:
    SinkTree() : work_(asio::make_work_guard(io_)) {
        for (int i = 0; i < 4; ++i) {
            threads_.emplace_back([this] { io_.run(); });
        }
    }
    ~SinkTree() override {
        sink_.reset();
        work_.reset();
        for (auto& t : threads_) {
            t.join();
        }
    }

    // `names[i]` is file i's path below the download folder.
    void make(const std::vector<std::string>& names) {
        auto manifest = std::make_shared<Manifest>();
        std::vector<std::string> dirs;
        for (size_t i = 0; i < names.size(); ++i) {
            ManifestFile f;
            f.fileId = i + 1;
            f.relativePath = names[i];
            contents_.push_back(patternBytes(50 + i % 7, static_cast<uint32_t>(i)));
            f.size = contents_.back().size();
            manifest->files.push_back(f);
            const fs::path dir = (dir_.path() / names[i]).parent_path();
            fs::create_directories(dir);
            dirs.push_back(dir.string());
        }
        manifest_ = manifest;
        ReceiveSink::Hooks hooks;
        hooks.allDone = [this] { settle([&] { allDone_ = true; }); };
        hooks.failed = [this](FailReason reason, const std::string& detail,
                              const std::string& peerDetail) {
            settle([&] { failed_ = std::make_tuple(reason, detail, peerDetail); });
        };
        hooks.resumeReady = [this](uint32_t, uint32_t, uint64_t, uint64_t) {
            settle([&] { ready_ = true; });
        };
        hooks.naming = [this](std::vector<ReceiveSink::NamedFile> files,
                              std::function<void()> recorded) {
            std::function<void()> before;
            bool hold = false;
            settle([&] {
                for (const auto& f : files) {
                    named_.emplace_back(f.fileIndex, f.path);
                }
                // The first batch stays unrecorded (so not renamed) until the
                // next batch has its names.
                hold = holdFirstRecord_ && !held_ && !released_;
                if (hold) {
                    held_ = std::move(recorded);
                } else if (held_) {
                    before = std::move(held_);
                    held_ = nullptr;
                    released_ = true;
                }
            });
            if (before) {
                before();
            }
            if (!hold) {
                recorded();
            }
        };
        hooks.filesDone = [this](std::vector<ReceiveSink::DoneFile> files) {
            settle([&] {
                for (const auto& f : files) {
                    if (f.renamed) {
                        renamedTo_[f.fileIndex] = f.path;
                    }
                }
            });
        };
        sink_ = std::make_shared<ReceiveSink>(io_, manifest, 7, dirs, hooks);
        if (ownFolders_) {
            sink_->ownFolders(dirs);
        }
        sink_->prepareResume(1);
        ASSERT_TRUE(waitFor([&] { return ready_; }));
    }

    void deliverAll(size_t upTo = SIZE_MAX) {
        for (size_t i = 0; i < std::min(upTo, contents_.size()); ++i) {
            DataHeader h;
            h.transferId = 7;
            h.fileId = i + 1;
            h.run = 1;
            h.last = true;
            h.digest = ChunkedDigest::of(contents_[i].data(), contents_[i].size());
            sink_->data(h, std::make_shared<Bytes>(contents_[i].begin(), contents_[i].end()), 0,
                        [] {});
        }
    }

    template <typename Pred>
    bool waitFor(Pred pred) {
        std::unique_lock lock(mu_);
        return cv_.wait_for(lock, std::chrono::seconds(20), pred);
    }
    template <typename Change>
    void settle(Change change) {
        std::lock_guard lock(mu_);
        change();
        cv_.notify_all();
    }

    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> work_;
    std::vector<std::thread> threads_;
    test::TempDir dir_;
    std::shared_ptr<const Manifest> manifest_;
    std::vector<std::string> contents_;
    std::shared_ptr<ReceiveSink> sink_;
    std::mutex mu_;
    std::condition_variable cv_;
    bool ready_ = false;
    bool allDone_ = false;
    std::optional<std::tuple<FailReason, std::string, std::string>> failed_;
    std::vector<std::pair<size_t, std::string>> named_;
    std::map<size_t, std::string> renamedTo_;
    bool holdFirstRecord_ = false;
    bool ownFolders_ = false;
    std::function<void()> held_;
    bool released_ = false;
};

TEST_F(SinkTree, FoldersWrittenAtOnceKeepFileOrderAndCollisionNames) {
    struct Case {
        const char* what;
        int folders;
        int perFolder;
        // Taken before the transfer, below the download folder.
        std::vector<std::string> existing;
        // Extra files (a name given twice) appended after the tree.
        std::vector<std::string> extra;
        // The first batch's names are recorded only once the next batch's
        // are picked.
        bool holdFirst = false;
    };
    const Case cases[] = {
        {"one folder", 1, 300, {}, {}},
        {"many folders", 40, 60, {}, {}},
        {"names taken in some folders", 12, 30, {"d3/f0.bin", "d3/f1.bin", "d7/f29.bin"}, {}},
        {"a name twice in a folder, and a folder met again",
         8,
         20,
         {"d2/f5 (2).bin"},
         {"d2/f5.bin", "d0/late.bin", "d2/f5.bin"}},
        // Past the first batch: its names are picked while that batch may
        // still be being renamed, and must see its names taken.
        {"a name again in a later batch", 1, 4200, {}, {"d0/f5.bin", "d0/f4199.bin"}},
        {"a name again in a batch picked while the one before is recorded",
         1,
         4200,
         {},
         {"d0/f5.bin", "d0/f4199.bin"},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sink_.reset();
        fs::remove_all(dir_.path());
        fs::create_directories(dir_.path());
        contents_.clear();
        named_.clear();
        ready_ = allDone_ = false;
        failed_.reset();
        holdFirstRecord_ = c.holdFirst;
        held_ = nullptr;
        released_ = false;
        std::vector<std::string> names;
        for (int d = 0; d < c.folders; ++d) {
            for (int f = 0; f < c.perFolder; ++f) {
                names.push_back("d" + std::to_string(d) + "/f" + std::to_string(f) + ".bin");
            }
        }
        names.insert(names.end(), c.extra.begin(), c.extra.end());
        for (const auto& e : c.existing) {
            fs::create_directories((dir_.path() / e).parent_path());
            test::writeFile(dir_.path() / e, "before");
        }
        make(names);
        deliverAll();
        ASSERT_TRUE(waitFor([&] { return allDone_ || failed_.has_value(); }));
        ASSERT_FALSE(failed_.has_value()) << std::get<1>(*failed_);
        // The name each file should get: the first free one, in file order.
        std::set<std::string> taken(c.existing.begin(), c.existing.end());
        std::vector<std::string> expected;
        for (const auto& n : names) {
            std::string name = n;
            const fs::path p(n);
            for (int k = 2; taken.count(name) != 0; ++k) {
                name = (p.parent_path() / (p.stem().string() + " (" + std::to_string(k) + ")" +
                                           p.extension().string()))
                           .string();
            }
            taken.insert(name);
            expected.push_back(name);
        }
        std::lock_guard lock(mu_);
        ASSERT_EQ(named_.size(), names.size());
        for (size_t i = 0; i < names.size(); ++i) {
            EXPECT_EQ(named_[i].first, i) << "recorded out of file order";
            EXPECT_EQ(named_[i].second, (dir_.path() / expected[i]).string());
            EXPECT_EQ(readFile(dir_.path() / expected[i]), contents_[i]) << expected[i];
        }
        for (const auto& e : c.existing) {
            EXPECT_EQ(readFile(dir_.path() / e), "before");
        }
        EXPECT_TRUE(test::partialFiles(dir_.path()).empty());
    }
}

// Folders made for the transfer: names there are picked without looking at
// the disk. A name another program took there meanwhile still leaves its
// file alone: the received file gets the next free name, told as renamed.
TEST_F(SinkTree, InFoldersOfTheTransferATakenNameIsNeverOverwritten) {
    struct Case {
        const char* what;
        std::vector<std::string> taken;  // by another program, before the data
        // Files of the transfer after the tree.
        std::vector<std::string> extra = {};
    };
    const Case cases[] = {
        {"nothing in the way", {}},
        {"names taken in some folders", {"d1/f3.bin", "d1/f4.bin", "d4/f0.bin", "d5/f49.bin"}},
        {"a numbered name taken too", {"d2/f7.bin", "d2/f7 (2).bin"}},
        {"the next free name is a later file's own", {"d2/f7.bin"}, {"d2/f7 (2).bin"}},
        {"the next free names are later files' own",
         {"d3/f1.bin", "d3/f1 (3).bin"},
         {"d3/f1 (2).bin", "d3/f1 (4).bin"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sink_.reset();
        fs::remove_all(dir_.path());
        fs::create_directories(dir_.path());
        contents_.clear();
        named_.clear();
        renamedTo_.clear();
        ready_ = allDone_ = false;
        failed_.reset();
        ownFolders_ = true;
        std::vector<std::string> names;
        for (int d = 0; d < 6; ++d) {
            for (int f = 0; f < 50; ++f) {
                names.push_back("d" + std::to_string(d) + "/f" + std::to_string(f) + ".bin");
            }
        }
        names.insert(names.end(), c.extra.begin(), c.extra.end());
        make(names);
        for (const auto& t : c.taken) {
            test::writeFile(dir_.path() / t, "before");
        }
        deliverAll();
        ASSERT_TRUE(waitFor([&] { return allDone_ || failed_.has_value(); }));
        ASSERT_FALSE(failed_.has_value()) << std::get<1>(*failed_);
        std::lock_guard lock(mu_);
        ASSERT_EQ(named_.size(), names.size());
        std::set<std::string> finals;
        for (size_t i = 0; i < names.size(); ++i) {
            const auto moved = renamedTo_.find(i);
            const std::string final = moved == renamedTo_.end() ? named_[i].second : moved->second;
            EXPECT_TRUE(finals.insert(final).second) << final;
            EXPECT_EQ(readFile(final), contents_[i]) << final;
            const bool wasTaken =
                std::find(c.taken.begin(), c.taken.end(), names[i]) != c.taken.end();
            EXPECT_EQ(final == (dir_.path() / names[i]).string(), !wasTaken) << final;
        }
        for (const auto& t : c.taken) {
            EXPECT_EQ(readFile(dir_.path() / t), "before");
        }
        EXPECT_TRUE(test::partialFiles(dir_.path()).empty());
    }
    ownFolders_ = false;
}

// An end that comes while whole files are still on the writers, or once they
// are verified and wait for company to be named: it is answered only when
// the files it found verified have their names, so at that moment the names
// recorded are exactly the files on disk.
TEST_F(SinkTree, AnAbortIsAnsweredOnceTheFilesVerifiedBeforeHaveTheirNames) {
    struct Case {
        const char* what;
        bool written;  // the end waits until every delivered file is written
    };
    const Case cases[] = {{"files on the writers", false}, {"files waiting for company", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sink_.reset();
        fs::remove_all(dir_.path());
        fs::create_directories(dir_.path());
        contents_.clear();
        named_.clear();
        ready_ = allDone_ = false;
        failed_.reset();
        std::vector<std::string> names;
        for (int d = 0; d < 6; ++d) {
            for (int f = 0; f < 50; ++f) {
                names.push_back("d" + std::to_string(d) + "/f" + std::to_string(f) + ".bin");
            }
        }
        make(names);
        const size_t delivered = 200;
        deliverAll(delivered);
        if (c.written) {
            ASSERT_TRUE(waitFor([&] {
                size_t files = 0;
                for (const auto& e : fs::recursive_directory_iterator(dir_.path())) {
                    files += e.is_regular_file() ? 1 : 0;
                }
                return files == delivered;
            }));
        }
        bool answered = false;
        std::set<std::string> recorded;
        std::map<std::string, std::string> onDisk;
        sink_->abort([&](bool allDone) {
            EXPECT_FALSE(allDone);
            std::map<std::string, std::string> disk;
            for (const auto& e : fs::recursive_directory_iterator(dir_.path())) {
                if (e.is_regular_file()) {
                    disk[e.path().string()] = readFile(e.path());
                }
            }
            settle([&] {
                for (const auto& [index, path] : named_) {
                    recorded.insert(path);
                }
                onDisk = std::move(disk);
                answered = true;
            });
        });
        ASSERT_TRUE(waitFor([&] { return answered; }));
        std::lock_guard lock(mu_);
        EXPECT_EQ(recorded.size(), delivered) << "the files verified before keep their names";
        std::set<std::string> paths;
        for (const auto& [path, content] : onDisk) {
            paths.insert(path);
        }
        EXPECT_EQ(recorded, paths);
        for (size_t i = 0; i < delivered; ++i) {
            EXPECT_EQ(onDisk[(dir_.path() / names[i]).string()], contents_[i]) << names[i];
        }
        EXPECT_FALSE(failed_.has_value());
    }
}

// A folder gone before its files come: its first file fails the transfer
// with the reason and the file, files after it never get a name, and no
// partial file is left behind, also of files written at the same time.
TEST_F(SinkTree, AFileThatCannotBeCreatedFailsWithItsNameAndLeavesNoPartial) {
    std::vector<std::string> names;
    for (int d = 0; d < 10; ++d) {
        for (int f = 0; f < 40; ++f) {
            names.push_back("d" + std::to_string(d) + "/f" + std::to_string(f) + ".bin");
        }
    }
    make(names);
    fs::remove_all(dir_.path() / "d4");
    const size_t firstLost = 4 * 40;
    deliverAll();
    ASSERT_TRUE(waitFor([&] { return failed_.has_value() || allDone_; }));
    ASSERT_TRUE(failed_.has_value());
    const auto& [reason, detail, peerDetail] = *failed_;
    EXPECT_EQ(reason, FailReason::WriteFileError);
    EXPECT_NE(detail.find("cannot create"), std::string::npos) << detail;
    EXPECT_NE(peerDetail.find(names[firstLost]), std::string::npos) << peerDetail;
    EXPECT_EQ(peerDetail.find(dir_.str()), std::string::npos) << peerDetail;
    // Files written beside the failed one are removed once written.
    EXPECT_TRUE(waitFor([&] { return test::partialFiles(dir_.path()).empty(); }));
    for (size_t i = 0; i < names.size(); ++i) {
        const fs::path p = dir_.path() / names[i];
        if (i >= firstLost) {
            EXPECT_FALSE(fs::exists(p)) << names[i];
        } else if (fs::exists(p)) {
            EXPECT_EQ(readFile(p), contents_[i]) << names[i];
        }
    }
}

}  // namespace
}  // namespace plimo::net
