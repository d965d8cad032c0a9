// What a hostile peer can make this device read, hold and log beyond what a
// frame costs: the chunk digests of its files, the connection places kept for
// known devices, the log, and a known device's offers over time. Each peer
// here is scripted by hand against a real PeerNetwork.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/chunk_repair.h"
#include "net/manifest_wire.h"
#include "raw_peer.h"

namespace plimo::net {
namespace {

using test::RawPeer;
using test::TestPeer;

bool logged(TestPeer& peer, const std::string& text) {
    return peer.rec().waitUntil([&] {
        return std::any_of(
            peer.rec().logs.begin(), peer.rec().logs.end(),
            [&](const std::string& line) { return line.find(text) != std::string::npos; });
    });
}

void helloAndWait(RawPeer& raw, TestPeer& victim, const std::string& from = {}) {
    ASSERT_TRUE(raw.connect(victim.port(), from));
    raw.sendHello(raw.id());
    ASSERT_TRUE(victim.rec().waitUntil([&] {
        return std::any_of(victim.rec().connected.begin(), victim.rec().connected.end(),
                           [&](const PeerInfo& p) { return p.peerId == raw.id(); });
    }));
}

// The chunk digest answers the raw peer reads before the clipboard text `until`.
std::vector<std::string> digestAnswersBefore(RawPeer& raw, const std::string& until) {
    std::vector<std::string> answers;
    for (;;) {
        auto body = raw.readFrame();
        if (!body) {
            ADD_FAILURE() << "no \"" << until << "\"";
            return answers;
        }
        peer::Frame f;
        if ((*body)[0] != static_cast<uint8_t>(FrameKind::Message) ||
            !parseMessage(body->data(), body->size(), f)) {
            continue;  // the file's data
        }
        if (f.has_chunkdigests()) {
            answers.push_back(f.chunkdigests().digests());
        } else if (f.has_clipboard() && f.clipboard().text() == until) {
            return answers;
        }
    }
}

TEST(PeerCosts, ChunkDigestsAreReadOnlyForAFileTakenUpFromAPartialFileOncePerRun) {
    TestPeer victim("Victim");
    RawPeer raw;
    helloAndWait(raw, victim);
    constexpr uint64_t kSize = 4u << 20;
    constexpr uint64_t kId = 5;
    test::writeFile(victim.home() / "big.bin", test::patternBytes(kSize, 5));
    ASSERT_TRUE(victim.net()
                    .sendOffer(kId, raw.id(),
                               test::manifestOf({test::fileSource(victim.home() / "big.bin")}))
                    .ok());
    size_t asked = 0;
    auto asks = [&](uint32_t run, int count) {
        for (int i = 0; i < count; ++i) {
            peer::Frame f;
            f.mutable_chunkdigestsasked()->set_transferid(kId);
            f.mutable_chunkdigestsasked()->set_fileindex(0);
            f.mutable_chunkdigestsasked()->set_run(run);
            raw.sendFrame(f);
        }
        // Frames of one connection are taken in order: this one comes after them.
        peer::Frame text;
        text.mutable_clipboard()->set_text("asked");
        raw.sendFrame(text);
        ++asked;
        ASSERT_TRUE(victim.rec().waitUntil([&] { return victim.rec().clipboard.size() == asked; }));
    };

    // Offered, never accepted: every ask, for any run, is refused unread.
    asks(0, 100);
    asks(1, 100);
    EXPECT_TRUE(logged(victim, "chunk digests of transferId=5 not sent to " + raw.id()));
    ASSERT_TRUE(victim.net().sendClipboardText(raw.id(), "offered").ok());
    EXPECT_EQ(digestAnswersBefore(raw, "offered").size(), 0u);

    // Accepted and taken up from 1 MiB into the file: the asks of that run get one answer.
    peer::Frame resume;
    resume.mutable_resumefrom()->set_transferid(kId);
    resume.mutable_resumefrom()->set_run(1);
    resume.mutable_resumefrom()->set_offset(1u << 20);
    raw.sendFrame(resume);
    ASSERT_TRUE(victim.rec().waitState(kId, TransferState::Transferring));
    asks(1, 1);
    // The source is read on a file thread: the answer comes after as many round trips as that
    // read takes, which a loaded machine makes many.
    std::vector<std::string> answers;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (answers.empty()) {
        ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "the asked digests never came";
        ASSERT_TRUE(victim.net().sendClipboardText(raw.id(), "resumed").ok());
        auto more = digestAnswersBefore(raw, "resumed");
        answers.insert(answers.end(), more.begin(), more.end());
        if (::testing::Test::HasFailure()) {
            return;
        }
    }
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].size(), chunkCountOf(kSize) * sizeof(FileDigest));
    asks(1, 100);
    ASSERT_TRUE(victim.net().sendClipboardText(raw.id(), "again").ok());
    EXPECT_EQ(digestAnswersBefore(raw, "again").size(), 0u);
}

// A plain TCP connection from `from` to the victim that says nothing; -1 when refused.
int plainConnection(const std::string& from, uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(port);
    remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        return -1;
    }
    return fd;
}

// Sum of the counts in the lines holding `marker`, read as "<marker><count> ...".
uint64_t countedIn(const std::vector<std::string>& lines, const std::string& marker) {
    uint64_t sum = 0;
    for (const auto& line : lines) {
        const auto at = line.find(marker);
        if (at != std::string::npos) {
            sum += std::stoull(line.substr(at + marker.size()));
        }
    }
    return sum;
}

TEST(PeerCosts, ConnectionChurnFromManyAddressesTakesAFewLogLines) {
    test::TestPeerOptions o;
    o.maxIncomingConnections = 100'000;  // every connection gets in and is closed by its peer
    o.maxIncomingPerAddress = 100'000;
    o.refusalLogInterval = std::chrono::milliseconds(1000);
    TestPeer victim("Victim", o);
    constexpr int kAddresses = 40;
    constexpr int kEach = 25;
    const auto started = std::chrono::steady_clock::now();
    for (int round = 0; round < kEach; ++round) {
        for (int host = 2; host < 2 + kAddresses; ++host) {
            const int fd = plainConnection("127.0.0." + std::to_string(host), victim.port());
            ASSERT_GE(fd, 0);
            ::close(fd);
        }
    }
    // Every close is logged in full or counted, the counts once their interval is over.
    auto closes = [&](bool full) {
        std::vector<std::string> lines;
        for (const auto& line : victim.rec().logs) {
            const bool fromChurn = line.find("[PeerConnection #") == 0 &&
                                   line.find(" 127.0.0.1]") == std::string::npos;
            if (full ? fromChurn && line.find("] closed: ") != std::string::npos
                     : line.find(" more connections closed from ") != std::string::npos) {
                lines.push_back(line);
            }
        }
        return lines;
    };
    ASSERT_TRUE(victim.rec().waitUntil(
        [&] {
            return closes(true).size() + countedIn(closes(false), "left out ") ==
                   size_t{kAddresses} * kEach;
        },
        std::chrono::seconds(60)));
    const auto intervals =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started)
            .count() +
        2;
    std::lock_guard lock(victim.rec().mu);
    // At most 20 addresses' first lines per interval, and one count for each of those and the rest.
    EXPECT_LE(closes(true).size(), static_cast<size_t>(20 * intervals));
    EXPECT_LE(victim.rec().logs.size(), static_cast<size_t>(45 * intervals) + 10);
}

// Plain TCP connections that say nothing, from `addresses` × `each`; each is
// opened again as soon as the victim closes it.
class SilentConnections {
public:
    SilentConnections(uint16_t port, int addresses, int each)
        : thread_([this, port, addresses, each] {
              std::vector<std::pair<std::string, int>> held;
              for (int host = 2; host < 2 + addresses; ++host) {
                  for (int i = 0; i < each; ++i) {
                      held.emplace_back("127.0.0." + std::to_string(host), -1);
                  }
              }
              while (!stop_) {
                  std::vector<pollfd> fds;
                  for (auto& [from, fd] : held) {
                      if (fd < 0) {
                          fd = plainConnection(from, port);
                          ++opened_;
                      }
                      fds.push_back({fd, POLLIN, 0});
                  }
                  ::poll(fds.data(), fds.size(), 10);
                  for (size_t i = 0; i < fds.size(); ++i) {
                      char byte;
                      if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) &&
                          ::recv(fds[i].fd, &byte, 1, MSG_DONTWAIT) <= 0) {
                          ::close(fds[i].fd);
                          held[i].second = -1;
                      }
                  }
              }
              for (auto& [from, fd] : held) {
                  if (fd >= 0) {
                      ::close(fd);
                  }
              }
          }) {}
    ~SilentConnections() {
        stop_ = true;
        thread_.join();
    }
    uint64_t opened() const { return opened_; }

private:
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> opened_{0};
    std::thread thread_;
};

TEST(PeerCosts, AKnownDeviceGetsInBesideConnectionsThatNeverSayWhoTheyAre) {
    const Options product;
    TestPeer own("Own");
    test::TestPeerOptions o;
    o.knownPeers = {own.id()};
    o.handshakeTimeout = std::chrono::minutes(2);
    TestPeer victim("Victim", o);
    // Five addresses, eight each: every place, the known devices' room too.
    const int each = static_cast<int>(product.maxIncomingPerAddress);
    const int addresses = static_cast<int>(
        (product.maxIncomingConnections + product.knownConnectionRoom + each - 1) / each);
    SilentConnections silent(victim.port(), addresses, each);
    ASSERT_TRUE(
        victim.rec().waitUntil([&] { return silent.opened() >= uint64_t(addresses * each); }));

    // The own device dials five times (again when refused) and gets in each time.
    for (int dial = 0; dial < 5; ++dial) {
        SCOPED_TRACE(dial);
        auto in = [&] { return victim.net().isConnected(own.id()); };
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!in()) {
            ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "refused every time";
            size_t failures = 0;
            {
                std::lock_guard lock(own.rec().mu);
                failures = own.rec().connectFailures.size();
            }
            own.net().connectPeer(victim.id(), {"127.0.0.1"}, victim.port());
            own.rec().waitUntil(
                [&] { return in() || own.rec().connectFailures.size() > failures; });
        }
        ASSERT_TRUE(own.rec().waitUntil([&] { return own.net().isConnected(victim.id()); }));
        own.net().disconnectPeer(victim.id());
        ASSERT_TRUE(victim.rec().waitUntil([&] { return !victim.net().isConnected(own.id()); }));
    }
}

TEST(PeerCosts, AKnownDevicesOffersThatEndAtOnceAreBoundedInEntriesOverADay) {
    const Options product;
    struct Case {
        const char* name;
        uint64_t perWindow;  // entries
        uint64_t perDay;
        uint64_t offerEntries;
        bool wholeDay;  // else the first window only
    };
    const Case cases[] = {
        {"the product's allowance, the largest offers", product.knownOfferEntriesPerWindow,
         product.knownOfferEntriesPerLongWindow, product.maxKnownOfferEntries, false},
        {"a day of windows, allowances cut down", 4'000, 10'000, 2'000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ManualLinkClock time;
        time.advance(std::chrono::hours(1));
        RawPeer raw;  // known through a transfer of an earlier run
        test::TestPeerOptions o;
        o.clock = time.clock();
        o.idleTimeout = std::chrono::hours(100);  // the clock jumps: only the offers count
        o.frameDeadline = std::chrono::hours(100);
        o.knownPeers = {raw.id()};
        o.knownOfferEntriesPerWindow = c.perWindow;
        o.knownOfferEntriesPerLongWindow = c.perDay;
        TestPeer victim("Victim", o);
        helloAndWait(raw, victim);

        // Offers each cancelled at once by their sender.
        const Manifest folder = test::folderManifest(c.offerEntries - 2);
        uint64_t nextId = 1;
        size_t texts = 0;
        auto offered = [&](size_t count) {
            const uint64_t first = nextId;
            for (size_t i = 0; i < count; ++i) {
                peer::Frame offer;
                manifestToOffer(folder, nextId, 1, *offer.mutable_offer());
                raw.sendFrame(offer);
                peer::Frame end;
                end.mutable_control()->set_transferid(nextId++);
                end.mutable_control()->set_action(peer::Control::CANCEL);
                end.mutable_control()->set_cancelreason(
                    static_cast<int32_t>(CancelReason::BySender));
                raw.sendFrame(end);
            }
            peer::Frame text;
            text.mutable_clipboard()->set_text("done");
            raw.sendFrame(text);
            ++texts;
            EXPECT_TRUE(victim.rec().waitUntil(
                [&] { return victim.rec().clipboard.size() == texts; }, std::chrono::seconds(60)));
            std::lock_guard lock(victim.rec().mu);
            return static_cast<size_t>(
                std::count_if(victim.rec().offers.begin(), victim.rec().offers.end(),
                              [&](const test::Offer& each) { return each.transferId >= first; }));
        };
        const size_t perWindow = c.perWindow / c.offerEntries;
        struct Step {
            const char* what;
            std::chrono::minutes after;
            size_t sent;
            size_t taken;
        };
        std::vector<Step> steps = {
            {"a first window", std::chrono::minutes(0), perWindow + 1, perWindow}};
        for (size_t left = c.perDay / c.offerEntries - perWindow; c.wholeDay && left > 0;) {
            const size_t taken = std::min(left, perWindow);
            steps.push_back({"a later window of the day",
                             std::chrono::duration_cast<std::chrono::minutes>(product.offerWindow),
                             perWindow + 1, taken});
            left -= taken;
        }
        if (c.wholeDay) {
            steps.push_back({"the day's entries are spent", std::chrono::minutes(11), 1, 0});
            steps.push_back({"the next day", std::chrono::hours(24), 1, 1});
        }
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            time.advance(step.after);
            EXPECT_EQ(offered(step.sent), step.taken);
        }
        EXPECT_TRUE(logged(victim, "too many offers for now, refused one from " + raw.id()));
    }
}

// Each text taken is shown on the other side: a flood of them would queue
// there without end. A device update ends each peer's texts: it is told in
// the order the frames came.
TEST(PeerCosts, ClipboardTextsArePacedPerPeerAndBoundedInSize) {
    const Options product;
    struct Case {
        const char* name;
        bool known;
        int peers;
        uint32_t textsPerPeer;
        size_t bytes;  // of each text
        size_t taken;  // in all
    };
    const Case cases[] = {
        {"a stranger's short texts", false, 1, product.strangerClipboardTexts + 5, 8,
         product.strangerClipboardTexts},
        {"a stranger's long texts", false, 1, 3, product.maxClipboardBytes,
         product.strangerClipboardBytes / product.maxClipboardBytes},
        {"a text longer than this side sends", false, 1, 1, product.maxClipboardBytes + 1, 0},
        {"strangers together", false, 3, product.strangerClipboardTexts - 5, 8,
         product.strangersClipboardTexts},
        {"a known device", true, 1, product.strangerClipboardTexts + 5, 8,
         product.strangerClipboardTexts + 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ManualLinkClock time;
        time.advance(std::chrono::hours(1));
        std::vector<std::unique_ptr<RawPeer>> raws;
        for (int i = 0; i < c.peers; ++i) {
            raws.push_back(std::make_unique<RawPeer>());
        }
        test::TestPeerOptions o;
        o.clock = time.clock();
        o.idleTimeout = std::chrono::hours(100);
        if (c.known) {
            o.knownPeers = {raws.front()->id()};
        }
        TestPeer victim("Victim", o);
        for (auto& raw : raws) {
            helloAndWait(*raw, victim);
        }
        auto sendTexts = [&](RawPeer& raw, uint32_t count, const std::string& end) {
            for (uint32_t i = 0; i < count; ++i) {
                peer::Frame text;
                text.mutable_clipboard()->set_text(std::string(c.bytes, 'x'));
                raw.sendFrame(text);
            }
            peer::Frame update;
            update.mutable_deviceupdate()->set_devicename(end);
            raw.sendFrame(update);
            ASSERT_TRUE(victim.rec().waitUntil([&] {
                return std::any_of(victim.rec().infoChanged.begin(), victim.rec().infoChanged.end(),
                                   [&](const PeerInfo& info) { return info.deviceName == end; });
            }));
        };
        for (size_t i = 0; i < raws.size(); ++i) {
            sendTexts(*raws[i], c.textsPerPeer, "end " + std::to_string(i));
        }
        {
            std::lock_guard lock(victim.rec().mu);
            EXPECT_EQ(victim.rec().clipboard.size(), c.taken);
        }
        // The next window takes texts again.
        time.advance(
            std::chrono::duration_cast<std::chrono::milliseconds>(product.clipboardWindow));
        const size_t before = c.taken;
        sendTexts(*raws.front(), 1, "next window");
        std::lock_guard lock(victim.rec().mu);
        EXPECT_EQ(victim.rec().clipboard.size(), before + (c.bytes <= product.maxClipboardBytes));
    }
}

// Each change of a peer's name is a write and a read of the device table for
// the store: a peer that keeps renaming itself is told once per interval,
// with the latest name.
TEST(PeerCosts, APeerThatKeepsRenamingItselfIsToldOncePerInterval) {
    const auto interval = Options{}.deviceUpdateInterval;
    test::ManualLinkClock time;
    time.advance(std::chrono::hours(1));
    RawPeer raw;
    test::TestPeerOptions o;
    o.clock = time.clock();
    o.idleTimeout = std::chrono::hours(100);
    TestPeer victim("Victim", o);
    helloAndWait(raw, victim);
    struct Step {
        const char* what;
        std::chrono::milliseconds after;
        int renames;
        size_t told;             // in all
        const char* toldLatest;  // the name told last
    };
    const Step steps[] = {
        {"a first rename is told at once", std::chrono::milliseconds(0), 1, 1, "name 1"},
        {"renames within the interval wait", std::chrono::milliseconds(0), 500, 1, "name 1"},
        {"the latest of them once the interval is over", interval, 0, 2, "name 501"},
        {"a rename after a quiet interval", interval, 1, 3, "name 502"},
    };
    int renamed = 0;
    size_t texts = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        time.advance(step.after);
        if (step.renames > 0) {
            for (int i = 0; i < step.renames; ++i) {
                peer::Frame update;
                update.mutable_deviceupdate()->set_devicename("name " + std::to_string(++renamed));
                raw.sendFrame(update);
            }
            // Taken in order: once the text is here, every rename before it is too.
            peer::Frame text;
            text.mutable_clipboard()->set_text("after");
            raw.sendFrame(text);
            ++texts;
            ASSERT_TRUE(
                victim.rec().waitUntil([&] { return victim.rec().clipboard.size() == texts; }));
        }
        ASSERT_TRUE(victim.rec().waitUntil([&] {
            return !victim.rec().infoChanged.empty() &&
                   victim.rec().infoChanged.back().deviceName == step.toldLatest;
        }));
        std::lock_guard lock(victim.rec().mu);
        EXPECT_EQ(victim.rec().infoChanged.size(), step.told);
    }
}

}  // namespace
}  // namespace plimo::net
