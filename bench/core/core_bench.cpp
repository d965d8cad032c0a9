// Two transfer cores in two processes on 127.0.0.1 move one 1 GiB file and
// then 10,000 files of 4 KiB; the same bytes also go through a plain TCP copy,
// a bare TLS stream and tar over a socket in the same run. Then trees of 1 KiB
// files, 100 per folder: 10,000 files and 100,000 files, the large one also
// through a local rsync -a. PLIMO_CORE_BENCH_ONLY=large: the large file only; =trees:
// the trees only; =offer: how soon trees of 10,000 and 100,000 files are
// offered; =hosts: one tree between two hosts (below). Prints:
//   ratio core_large_file_vs_raw_tcp: X
//   ratio core_large_file_vs_synced_tcp: X (the raw copy followed by an fdatasync of the
//     file and an fsync of its folder, as the core makes the file durable)
//   ratio core_cpu_per_gib_vs_tls_stream: X (CPU of both cores / the TLS stream's)
//   core_cpu_per_gib_sides: the sending and the receiving core's share of it
//   core_cpu_per_gib_rounds: each round's CPU of both (the figures take the least)
//   ratio core_small_files_vs_tar: X
//   memory core_receiver_peak_rss_mib: X
//   ratio core_100k_small_files_vs_local_rsync: X (rsync's time / the core's; between two
//     hosts, against rsync over ssh, in scripts/bench)
//   ratio core_cpu_per_file_100k_vs_10k: X (receiving core's CPU per file)
//   core_offer_100k_ms: X (send request to the receiver's new-record event)
//   memory core_rss_after_100_sends_growth_mib: X (the larger core's RSS growth over 100
//     ended sends of 2,000 files, after a few first ones; PLIMO_CORE_BENCH_ONLY=sends: only this)
// With PLIMO_CORE_BENCH_ONLY=hosts the cores run where PLIMO_CORE_BENCH_SENDER_DRIVER and
// PLIMO_CORE_BENCH_RECEIVER_DRIVER start the driver (programs that run it on each host), the
// sender reaches the receiver at PLIMO_CORE_BENCH_RECEIVER_ADDRESS, and they move the folder
// PLIMO_CORE_BENCH_TREE; prints
//   core_tree_seconds: X (best of 2, send request to the receiver's completed record)
//   core_tree_rounds: each round's CPU-seconds of the receiving core
// With PLIMO_CORE_BENCH_PAIRED_LIBRARY (another build's core library) as well, a second pair
// of cores runs that library, started by PLIMO_CORE_BENCH_PAIRED_SENDER_DRIVER and
// PLIMO_CORE_BENCH_PAIRED_RECEIVER_DRIVER (that build's driver on each host), and the two
// pairs move the tree in turn, PLIMO_CORE_BENCH_ROUNDS rounds (6); prints each transfer
//   core_tree_round: N this|paired X s, receiver C CPU-s, offered in M ms
// and the medians of each build
//   core_tree_paired: this|paired median X s, receiver C CPU-s, offered in M ms
// then core_tree_seconds with this build's least time and CPU of its rounds, as rsync's
// figures in scripts/bench are the least of as many rounds.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "baselines.h"
#include "core_driver_client.h"
#include "tls_stream.h"

namespace fs = std::filesystem;
using plimo::driver::CoreFolders;
using plimo::driver::CoreProcess;

namespace {

constexpr uint64_t kLargeSize = 1ULL << 30;
constexpr int kSmallFolders = 100;
constexpr int kSmallPerFolder = 100;
constexpr size_t kSmallSize = 4096;
constexpr int kRounds = 2;
// The rounds of two builds paired between the hosts, unless PLIMO_CORE_BENCH_ROUNDS says.
constexpr int kPairedRounds = 6;
// The large file's rounds: an even number, so the stream and the cores go
// first equally often.
constexpr int kLargeRounds = 6;

using Clock = std::chrono::steady_clock;

std::string cpuText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, " %.2f", seconds);
    return text;
}

// Writes back what is dirty and lets the machine go quiet, so a measured run
// pays for none of the write-back of the run before it, and each tool starts
// from the same idle state.
void settle() {
    ::sync();
    std::this_thread::sleep_for(std::chrono::seconds(1));
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void fillPseudoRandom(std::vector<char>& buf, uint64_t& state) {
    auto* words = reinterpret_cast<uint64_t*>(buf.data());
    for (size_t i = 0; i < buf.size() / 8; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        words[i] = state;
    }
}

void makeFile(const fs::path& path, uint64_t size, uint64_t seed) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::vector<char> buf(std::min<uint64_t>(size, 1u << 20) + 8);
    buf.resize(buf.size() / 8 * 8);
    uint64_t state = seed * 0x9E3779B97F4A7C15ULL + 1;
    for (uint64_t done = 0; done < size;) {
        fillPseudoRandom(buf, state);
        size_t n = static_cast<size_t>(std::min<uint64_t>(buf.size(), size - done));
        if (::write(fd, buf.data(), n) != static_cast<ssize_t>(n)) {
            throw std::runtime_error("cannot write " + path.string());
        }
        done += n;
    }
    ::close(fd);
}

class BenchCore {
public:
    BenchCore(const fs::path& root, const std::string& name,
              const std::string& driver = PLIMO_CORE_DRIVER,
              const std::string& library = PLIMO_CORE_LIBRARY)
        : root_(root), process_(driver, library) {
        CoreFolders folders{(root / "db").string(), (root / "logs").string(),
                            (root / "downloads").string()};
        for (const auto& d : {folders.db, folders.logs, folders.downloads}) {
            fs::create_directories(d);
        }
        process_.init(folders, name);
        process_.startNetwork();
        for (int i = 0; i < 500 && port == 0; ++i) {
            core2app::FFIRequest r;
            r.mutable_getlocalpeerinfo();
            auto reply = must(r);
            peerId = reply.getlocalpeerinfo().peerid();
            port = static_cast<uint16_t>(reply.getlocalpeerinfo().listenport());
            if (port == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        core2app::FFIRequest r;
        r.mutable_getlocaldeviceinfo();
        deviceId = must(r).getlocaldeviceinfo().deviceinfo().deviceid();
    }

    core2app::FFIResponse must(const core2app::FFIRequest& request) {
        auto reply = process_.call(request, std::chrono::minutes(5));
        if (!reply || reply->metadata().errcode() != core2app::OK) {
            throw std::runtime_error("core request failed: " + request.ShortDebugString() + ": " +
                                     (reply ? reply->metadata().errinfo() : "no reply"));
        }
        return *reply;
    }

    core2app_entity::TransferStatus receiveStatus(uint64_t id) {
        core2app::FFIRequest r;
        r.mutable_getreceiverecord()->set_transferid(id);
        return must(r).getreceiverecord().receiverecord().status();
    }

    CoreProcess& process() { return process_; }
    fs::path downloads() const { return root_ / "downloads"; }

    std::string peerId;
    std::string deviceId;
    uint16_t port = 0;

private:
    fs::path root_;
    CoreProcess process_;
};

void connect(BenchCore& from, BenchCore& to, const std::string& address = "127.0.0.1") {
    core2app::FFIRequest r;
    auto* c = r.mutable_connectpeerbylan();
    c->set_remotepeerid(to.peerId);
    c->set_port(to.port);
    c->add_iplist(address);
    c->set_host("localhost");
    from.must(r);
    for (int i = 0; i < 1000; ++i) {
        core2app::FFIRequest list;
        list.mutable_getalldeviceinfos()->set_homevisibleonly(false);
        const auto reply = from.must(list);
        for (const auto& d : reply.getalldeviceinfos().deviceinfos()) {
            if (d.deviceid() == to.deviceId &&
                d.connectionstatus() == core2app_entity::CONNECTION_STATUS_CONNECTED) {
                return;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    throw std::runtime_error("the cores did not connect");
}

// Sends `path` and waits for the receiver's new record of it; its transfer id.
uint64_t offerTo(BenchCore& sender, BenchCore& receiver, const fs::path& path, bool isFolder) {
    core2app::FFIRequest r;
    auto* s = r.mutable_sendfile();
    auto* item = s->add_waitsenditems();
    if (isFolder) {
        item->set_itemtype(core2app_entity::WAIT_SEND_ITEM_TYPE_DIRECTORY);
        item->mutable_directory()->set_absolutedirectorypath(path.string());
    } else {
        item->set_itemtype(core2app_entity::WAIT_SEND_ITEM_TYPE_FILE);
        item->mutable_file()->set_absolutefilepath(path.string());
    }
    s->set_destdeviceid(receiver.deviceId);
    s->set_protocolversion(2);
    uint64_t id = sender.must(r).sendfile().transferid();
    auto offered = receiver.process().awaitEvent(
        [id](const core2app::Event& e) {
            return e.has_newreceivedrecord() && e.newreceivedrecord().transferid() == id;
        },
        std::chrono::minutes(2));
    if (!offered) {
        throw std::runtime_error("the offer did not arrive");
    }
    return id;
}

// Seconds from the send request until the receiver's record is completed;
// `offerSeconds`, when given, gets those until the receiver showed the offer.
double coreTransferSeconds(BenchCore& sender, BenchCore& receiver, const fs::path& path,
                           bool isFolder, double* offerSeconds = nullptr) {
    auto start = Clock::now();
    const uint64_t id = offerTo(sender, receiver, path, isFolder);
    if (offerSeconds != nullptr) {
        *offerSeconds = secondsSince(start);
    }
    core2app::FFIRequest accept;
    accept.mutable_acceptreceivefile()->set_transferid(id);
    receiver.must(accept);
    // The record is read again only when its state changed: reading a record of
    // 10,000 files every few milliseconds would load the receiver.
    auto about = [id](const core2app::Event& e) {
        return e.has_receivedrecordchanged() && e.receivedrecordchanged().transferid() == id &&
               !e.receivedrecordchanged().has_runtimeprogress();  // a change of state
    };
    size_t next = 0;
    for (;;) {
        auto status = receiver.receiveStatus(id);
        if (status == core2app_entity::TRANSFER_STATUS_COMPLETED) {
            return secondsSince(start);
        }
        if (status != core2app_entity::TRANSFER_STATUS_TRANSFERRING &&
            status != core2app_entity::TRANSFER_STATUS_PENDING) {
            throw std::runtime_error("transfer ended with status " + std::to_string(status));
        }
        if (secondsSince(start) > 600) {
            throw std::runtime_error("transfer took too long");
        }
        if (auto at = receiver.process().awaitEventFrom(next, about, std::chrono::seconds(1))) {
            next = *at + 1;
        }
    }
}

// PLIMO_CORE_BENCH_ONLY: "large" or "trees" runs only that part (for quick runs).
bool only(const char* part) {
    const char* chosen = std::getenv("PLIMO_CORE_BENCH_ONLY");
    return chosen != nullptr && std::string(chosen) == part;
}

constexpr int kTreePerFolder = 100;
constexpr size_t kTreeFileSize = 1024;

void makeTree(const fs::path& tree, int files) {
    for (int n = 0; n < files; ++n) {
        const fs::path folder = tree / ("folder" + std::to_string(n / kTreePerFolder));
        if (n % kTreePerFolder == 0) {
            fs::create_directories(folder);
        }
        makeFile(folder / ("file" + std::to_string(n % kTreePerFolder) + ".dat"), kTreeFileSize,
                 static_cast<uint64_t>(n + 1));
    }
}

struct TreeRun {
    double seconds = 1e9;
    double receiverCpuSeconds = 1e9;
    double offerSeconds = 1e9;
};

// The best of kRounds of the core moving `tree`, and the least CPU the
// receiving core spent on it (each round's printed). Every round follows the
// deletion of the copy made just before it (an unmeasured one for the first),
// from a settled machine, as rsync's rounds do in scripts/bench: an ext4
// without a journal skips each inode freed within the write-back interval
// when it makes a file, so a round's cost depends on what was deleted before it.
TreeRun bestCoreTreeRun(BenchCore& sender, BenchCore& receiver, const fs::path& tree) {
    TreeRun best;
    coreTransferSeconds(sender, receiver, tree, true);
    fs::remove_all(receiver.downloads() / tree.filename());
    std::string rounds;
    for (int round = 0; round < kRounds; ++round) {
        settle();
        const double cpuBefore = receiver.process().cpuSeconds();
        double offered = 0;
        best.seconds =
            std::min(best.seconds, coreTransferSeconds(sender, receiver, tree, true, &offered));
        best.offerSeconds = std::min(best.offerSeconds, offered);
        const double cpu = receiver.process().cpuSeconds() - cpuBefore;
        best.receiverCpuSeconds = std::min(best.receiverCpuSeconds, cpu);
        rounds += cpuText(cpu);
        fs::remove_all(receiver.downloads() / tree.filename());
    }
    std::printf("core_tree_rounds: receiver CPU-s%s\n", rounds.c_str());
    return best;
}

void benchTrees(BenchCore& sender, BenchCore& receiver, const fs::path& root) {
    constexpr int kSmallTree = 10000;
    constexpr int kLargeTree = 100000;
    const fs::path smallTree = root / "source" / "tree10k";
    const fs::path largeTree = root / "source" / "tree100k";
    makeTree(smallTree, kSmallTree);
    makeTree(largeTree, kLargeTree);
    const TreeRun small = bestCoreTreeRun(sender, receiver, smallTree);
    fs::remove_all(smallTree);
    const TreeRun large = bestCoreTreeRun(sender, receiver, largeTree);
    double bestRsync = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        const fs::path rsyncOut = root / "rsync_out";
        fs::create_directories(rsyncOut);
        bestRsync = std::min(bestRsync, plimo::bench::rsyncSeconds(largeTree, rsyncOut));
        fs::remove_all(rsyncOut);
    }
    fs::remove_all(largeTree);
    const double smallCpuPerFile = small.receiverCpuSeconds / kSmallTree;
    const double largeCpuPerFile = large.receiverCpuSeconds / kLargeTree;
    std::printf(
        "core_trees: 10,000 x 1 KiB in %.1f s (receiver %.1f CPU-s), 100,000 x 1 KiB in "
        "%.1f s (receiver %.1f CPU-s), rsync -a %.1f s (best of %d)\n",
        small.seconds, small.receiverCpuSeconds, large.seconds, large.receiverCpuSeconds, bestRsync,
        kRounds);
    std::printf("ratio core_100k_small_files_vs_local_rsync: %.2f\n", bestRsync / large.seconds);
    std::printf("ratio core_cpu_per_file_100k_vs_10k: %.2f\n", largeCpuPerFile / smallCpuPerFile);
    std::printf("core_offer_10k_ms: %.0f (least of %d)\n", small.offerSeconds * 1000, kRounds);
    std::printf("core_offer_100k_ms: %.0f (least of %d)\n", large.offerSeconds * 1000, kRounds);
}

// The cores' resident memory over 100 sends of 2,000 files that each end, after a few
// first ones: what ended transfers leave behind.
void benchSends(BenchCore& sender, BenchCore& receiver, const fs::path& root) {
    constexpr int kFirst = 3;
    constexpr int kSends = 100;
    const fs::path tree = root / "source" / "sends";
    makeTree(tree, 2000);
    const auto send = [&] {
        coreTransferSeconds(sender, receiver, tree, true);
        fs::remove_all(receiver.downloads() / tree.filename());
    };
    for (int n = 0; n < kFirst; ++n) {
        send();
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const long senderBefore = sender.process().rssKb();
    const long receiverBefore = receiver.process().rssKb();
    for (int n = 0; n < kSends; ++n) {
        send();
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const long senderAfter = sender.process().rssKb();
    const long receiverAfter = receiver.process().rssKb();
    fs::remove_all(tree);
    std::printf(
        "core_rss_after_100_sends: sender %.1f -> %.1f MiB, receiver %.1f -> %.1f MiB "
        "(2,000 x 1 KiB each)\n",
        senderBefore / 1024.0, senderAfter / 1024.0, receiverBefore / 1024.0,
        receiverAfter / 1024.0);
    std::printf("memory core_rss_after_100_sends_growth_mib: %.1f\n",
                std::max(senderAfter - senderBefore, receiverAfter - receiverBefore) / 1024.0);
    std::fflush(stdout);
}

// A first transfer received in full makes the sender known, as large offers need.
void makeSenderKnown(BenchCore& sender, BenchCore& receiver, const fs::path& root) {
    const fs::path first = root / "source" / "first";
    makeTree(first, 1);
    coreTransferSeconds(sender, receiver, first, true);
    fs::remove_all(first);
    fs::remove_all(receiver.downloads() / first.filename());
}

// Only how soon trees are offered: each offer is rejected once shown.
void benchOffers(BenchCore& sender, BenchCore& receiver, const fs::path& root) {
    constexpr int kOfferRounds = 3;
    makeSenderKnown(sender, receiver, root);
    const int sizes[2] = {10000, 100000};
    double least[2] = {1e9, 1e9};
    for (int n = 0; n < 2; ++n) {
        const fs::path tree = root / "source" / ("offer" + std::to_string(sizes[n]));
        makeTree(tree, sizes[n]);
        for (int round = 0; round < kOfferRounds; ++round) {
            const auto start = Clock::now();
            const uint64_t id = offerTo(sender, receiver, tree, true);
            least[n] = std::min(least[n], secondsSince(start) * 1000);
            core2app::FFIRequest reject;
            reject.mutable_rejectreceivefile()->set_transferid(id);
            receiver.must(reject);
        }
        fs::remove_all(tree);
    }
    std::printf("core_offer_10k_ms: %.0f (least of %d)\n", least[0], kOfferRounds);
    std::printf("core_offer_100k_ms: %.0f (least of %d)\n", least[1], kOfferRounds);
}

std::string requiredEnv(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        throw std::runtime_error(std::string(name) + " is not set");
    }
    return value;
}

struct CorePair {
    BenchCore* sender;
    BenchCore* receiver;
};

double least(const std::vector<double>& values) {
    return *std::min_element(values.begin(), values.end());
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The tree moved by two pairs of cores (two builds) in turn, one going first in even rounds,
// the other in odd ones, each transfer from a settled machine: both see the same load.
void benchHostsPaired(CorePair first, CorePair second, const fs::path& tree) {
    const char* roundsText = std::getenv("PLIMO_CORE_BENCH_ROUNDS");
    const int rounds = roundsText != nullptr ? std::max(1, std::atoi(roundsText)) : kPairedRounds;
    std::vector<double> seconds[2], cpu[2], offer[2];
    // Like every transfer after it, the first follows the deletion of a copy (bestCoreTreeRun).
    coreTransferSeconds(*second.sender, *second.receiver, tree, true);
    fs::remove_all(second.receiver->downloads() / tree.filename());
    for (int round = 0; round < rounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            const int side = (round % 2 == 0) == (turn == 0) ? 0 : 1;
            const CorePair pair = side == 0 ? first : second;
            settle();
            const double cpuBefore = pair.receiver->process().cpuSeconds();
            double offered = 0;
            seconds[side].push_back(
                coreTransferSeconds(*pair.sender, *pair.receiver, tree, true, &offered));
            cpu[side].push_back(pair.receiver->process().cpuSeconds() - cpuBefore);
            offer[side].push_back(offered * 1000);
            std::printf("core_tree_round: %d %s %.3f s, receiver %.2f CPU-s, offered in %.0f ms\n",
                        round, side == 0 ? "this" : "paired", seconds[side].back(),
                        cpu[side].back(), offer[side].back());
            std::fflush(stdout);
            fs::remove_all(pair.receiver->downloads() / tree.filename());
        }
    }
    for (int side = 0; side < 2; ++side) {
        std::printf("core_tree_paired: %s median %.3f s, receiver %.2f CPU-s, offered in %.0f ms\n",
                    side == 0 ? "this" : "paired", median(seconds[side]), median(cpu[side]),
                    median(offer[side]));
    }
    std::printf(
        "core_tree_seconds: %.3f (best of %d, receiver %.2f CPU-s, offered in %.0f ms; the "
        "paired build %.3f s)\n",
        least(seconds[0]), rounds, least(cpu[0]), least(offer[0]), least(seconds[1]));
}

// One tree between two hosts, the cores started on each by the given programs.
void benchHosts(const fs::path& root) {
    const fs::path tree = requiredEnv("PLIMO_CORE_BENCH_TREE");
    BenchCore sender(root / "sender", "Bench sender",
                     requiredEnv("PLIMO_CORE_BENCH_SENDER_DRIVER"));
    BenchCore receiver(root / "receiver", "Bench receiver",
                       requiredEnv("PLIMO_CORE_BENCH_RECEIVER_DRIVER"));
    connect(sender, receiver, requiredEnv("PLIMO_CORE_BENCH_RECEIVER_ADDRESS"));
    makeSenderKnown(sender, receiver, root);
    const char* pairedLibrary = std::getenv("PLIMO_CORE_BENCH_PAIRED_LIBRARY");
    if (pairedLibrary != nullptr && *pairedLibrary != '\0') {
        BenchCore otherSender(root / "paired-sender", "Bench paired sender",
                              requiredEnv("PLIMO_CORE_BENCH_PAIRED_SENDER_DRIVER"), pairedLibrary);
        BenchCore otherReceiver(root / "paired-receiver", "Bench paired receiver",
                                requiredEnv("PLIMO_CORE_BENCH_PAIRED_RECEIVER_DRIVER"),
                                pairedLibrary);
        connect(otherSender, otherReceiver, requiredEnv("PLIMO_CORE_BENCH_RECEIVER_ADDRESS"));
        makeSenderKnown(otherSender, otherReceiver, root);
        benchHostsPaired({&sender, &receiver}, {&otherSender, &otherReceiver}, tree);
        return;
    }
    const TreeRun run = bestCoreTreeRun(sender, receiver, tree);
    std::printf("core_tree_seconds: %.3f (best of %d, receiver %.2f CPU-s, offered in %.0f ms)\n",
                run.seconds, kRounds, run.receiverCpuSeconds, run.offerSeconds * 1000);
}

}  // namespace

int main() {
    try {
        std::string tmpl = (fs::temp_directory_path() / "plimo-core-bench-XXXXXX").string();
        if (::mkdtemp(tmpl.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        const fs::path root = tmpl;
        const fs::path source = root / "source";
        fs::create_directories(source);
        if (only("hosts")) {
            benchHosts(root);
            fs::remove_all(root);
            return 0;
        }

        BenchCore sender(root / "sender", "Bench sender");
        BenchCore receiver(root / "receiver", "Bench receiver");
        connect(sender, receiver);
        if (only("offer")) {
            benchOffers(sender, receiver, root);
            fs::remove_all(root);
            return 0;
        }
        if (only("trees")) {
            benchTrees(sender, receiver, root);
            fs::remove_all(root);
            return 0;
        }
        if (only("sends")) {
            benchSends(sender, receiver, root);
            fs::remove_all(root);
            return 0;
        }

        // One large file.
        const fs::path large = source / "large.bin";
        makeFile(large, kLargeSize, 1);
        double bestRaw = 1e9;
        double bestSynced = 1e9;
        double bestCore = 1e9;
        double leastTlsCpu = 1e9;
        double leastCoreCpu = 1e9;
        double senderCpu = 0;  // of the run with the least CPU
        double receiverCpu = 0;
        double tlsSenderCpu = 0;  // of the stream's run with the least CPU
        double tlsReceiverCpu = 0;
        std::string coreRounds;  // each round's CPU, for seeing how steady they are
        std::string streamRounds;
        for (int round = 0; round < kLargeRounds; ++round) {
            const fs::path rawOut = root / "raw.bin";
            bestRaw = std::min(bestRaw, plimo::bench::rawTcpCopySeconds(large, rawOut));
            fs::remove(rawOut);
            bestSynced = std::min(bestSynced, plimo::bench::rawTcpCopySeconds(large, rawOut, true));
            fs::remove(rawOut);
            // The stream and the cores take turns going first, each from a
            // settled machine.
            const auto stream = [&] {
                settle();
                const plimo::bench::TlsStreamRun tls = plimo::bench::tlsStreamCopy(large, rawOut);
                streamRounds += cpuText(tls.cpuSeconds);
                if (tls.cpuSeconds < leastTlsCpu) {
                    leastTlsCpu = tls.cpuSeconds;
                    tlsSenderCpu = tls.senderCpuSeconds;
                    tlsReceiverCpu = tls.receiverCpuSeconds;
                }
                fs::remove(rawOut);
            };
            const auto cores = [&] {
                settle();
                const double senderBefore = sender.process().cpuSeconds();
                const double receiverBefore = receiver.process().cpuSeconds();
                bestCore = std::min(bestCore, coreTransferSeconds(sender, receiver, large, false));
                const double senderRun = sender.process().cpuSeconds() - senderBefore;
                const double receiverRun = receiver.process().cpuSeconds() - receiverBefore;
                coreRounds += cpuText(senderRun + receiverRun);
                if (senderRun + receiverRun < leastCoreCpu) {
                    leastCoreCpu = senderRun + receiverRun;
                    senderCpu = senderRun;
                    receiverCpu = receiverRun;
                }
                if (fs::file_size(receiver.downloads() / "large.bin") != kLargeSize) {
                    throw std::runtime_error("received file has the wrong size");
                }
                fs::remove(receiver.downloads() / "large.bin");
            };
            if (round % 2 == 0) {
                stream();
                cores();
            } else {
                cores();
                stream();
            }
        }
        long rssKb = receiver.process().peakRssKb();
        const double mib = static_cast<double>(kLargeSize) / (1 << 20);
        std::printf("core_large_file: core %.0f MiB/s, raw tcp %.0f MiB/s (1 GiB, best of %d)\n",
                    mib / bestCore, mib / bestRaw, kLargeRounds);
        std::printf("ratio core_large_file_vs_raw_tcp: %.2f\n", bestRaw / bestCore);
        std::printf("core_large_file_synced_tcp: %.0f MiB/s\n", mib / bestSynced);
        std::printf("ratio core_large_file_vs_synced_tcp: %.2f\n", bestSynced / bestCore);
        std::printf(
            "core_cpu_per_gib: cores %.2f CPU-s, bare TLS stream %.2f CPU-s (least of %d)\n",
            leastCoreCpu, leastTlsCpu, kLargeRounds);
        std::printf(
            "core_cpu_per_gib_sides: sender %.2f CPU-s, receiver %.2f CPU-s (TLS stream %.2f, "
            "%.2f)\n",
            senderCpu, receiverCpu, tlsSenderCpu, tlsReceiverCpu);
        std::printf("core_cpu_per_gib_rounds: cores%s, TLS stream%s\n", coreRounds.c_str(),
                    streamRounds.c_str());
        std::printf("ratio core_cpu_per_gib_vs_tls_stream: %.2f\n", leastCoreCpu / leastTlsCpu);
        std::printf("memory core_receiver_peak_rss_mib: %.1f\n", rssKb / 1024.0);
        std::fflush(stdout);
        fs::remove(large);
        if (only("large")) {
            fs::remove_all(root);
            return 0;
        }

        // Many small files.
        const fs::path tree = source / "small";
        for (int d = 0; d < kSmallFolders; ++d) {
            fs::path folder = tree / ("folder" + std::to_string(d));
            fs::create_directories(folder);
            for (int f = 0; f < kSmallPerFolder; ++f) {
                makeFile(folder / ("file" + std::to_string(f) + ".dat"), kSmallSize,
                         static_cast<uint64_t>(d * kSmallPerFolder + f + 2));
            }
        }
        const int files = kSmallFolders * kSmallPerFolder;
        double bestTar = 1e9;
        double bestCoreSmall = 1e9;
        for (int round = 0; round < kRounds; ++round) {
            const fs::path tarOut = root / "tar_out";
            fs::create_directories(tarOut);
            bestTar = std::min(bestTar, plimo::bench::tarThroughSocketSeconds(tree, tarOut));
            fs::remove_all(tarOut);
            bestCoreSmall =
                std::min(bestCoreSmall, coreTransferSeconds(sender, receiver, tree, true));
            fs::remove_all(receiver.downloads() / "small");
        }
        std::printf(
            "core_small_files: core %.0f files/s, tar %.0f files/s (%d x 4 KiB, best of %d)\n",
            files / bestCoreSmall, files / bestTar, files, kRounds);
        std::printf("ratio core_small_files_vs_tar: %.2f\n", bestTar / bestCoreSmall);
        std::fflush(stdout);
        fs::remove_all(tree);
        benchTrees(sender, receiver, root);
        benchSends(sender, receiver, root);
        fs::remove_all(root);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "core_bench: %s\n", e.what());
        return 1;
    }
}
