// The steps between a send request and the receiver's stored record for a
// tree of 100,000 files of 1 KiB in 1,000 folders, inside one process and
// each on its own: the sender's walk, the offer's encoding, the receiver's
// parsing and checking of it, its record built and stored (into a store that
// keeps the earlier rounds' records, as a device keeps its history), the
// sender's restart data, and once accepted, where the receiver made the
// folders. Prints:
//   offer_steps_walk_ms_100k: X (best of 5)
//   offer_steps_receiver_ms_100k: X (parse to stored record, best of 5)
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "net/frame_codec.h"
#include "net/manifest_builder.h"
#include "net/manifest_wire.h"
#include "net/saved_transfer.h"
#include "store/open_store.h"
#include "store/record_store.h"
#include "transfer/transfer_builder.h"

namespace fs = std::filesystem;
using namespace plimo;

namespace {

// 1,000 folders of 100 files give the 100,000 files the walk's result is checked against.
constexpr int kFolders = 1000;
constexpr int kPerFolder = 100;
constexpr int kRounds = 5;

using Clock = std::chrono::steady_clock;

// Returns the milliseconds since start and moves start to now, so calls in a row time each step
// from the end of the one before, with no separate reset.
double msSince(Clock::time_point& start) {
    const auto now = Clock::now();
    const double ms = std::chrono::duration<double, std::milli>(now - start).count();
    start = now;
    return ms;
}

// Each file gets one 1,024-byte write of 'x'; a failed open or a short write throws, and main
// catches it and removes the temporary folder.
void makeTree(const fs::path& tree) {
    const std::string bytes(1024, 'x');
    for (int folder = 0; folder < kFolders; ++folder) {
        const fs::path dir = tree / ("folder" + std::to_string(folder));
        fs::create_directories(dir);
        for (int n = 0; n < kPerFolder; ++n) {
            const fs::path file = dir / ("file" + std::to_string(n) + ".dat");
            const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0 ||
                ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
                throw std::runtime_error("cannot write " + file.string());
            }
            ::close(fd);
        }
    }
}

// Every step starts at 1e9, so the first round's time always replaces it. receiver adds the four
// receiver steps, each the best of its own rounds, so the sum can be lower than any one round's
// real total.
struct Steps {
    double walk = 1e9, encode = 1e9, parse = 1e9, check = 1e9, build = 1e9, store = 1e9,
           saved = 1e9, folders = 1e9;
    double receiver() const { return parse + check + build + store; }
};

// Keeps the smallest time seen for a step, so each figure is a best of kRounds.
void keepLeast(double& best, double ms) {
    best = std::min(best, ms);
}

}  // namespace

int main() {
    // mkdtemp rewrites the trailing XXXXXX in place, which is why the string's own buffer is
    // passed and then used as the root.
    std::string folder = (fs::temp_directory_path() / "plimo-offer-steps-bench-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) {
        std::fprintf(stderr, "offer_steps_bench: mkdtemp failed\n");
        return 1;
    }
    const fs::path root = folder;
    try {
        const fs::path tree = root / "tree";
        makeTree(tree);
        auto opened = store::openStore((root / "core.db").string());
        // One store for all rounds, so each round's record joins the earlier rounds' records
        // rather than an empty store.
        store::RecordStore records(*opened.db);
        Steps best;
        for (int round = 0; round < kRounds; ++round) {
            auto at = Clock::now();
            net::SendSource source;
            source.kind = net::ItemKind::Directory;
            source.path = tree.string();
            net::Manifest manifest;
            // The walk must find exactly 100,000 files; a partial walk would otherwise post a
            // faster time.
            if (!net::buildManifest({source}, 2, 0, manifest).ok() ||
                manifest.files.size() != kFolders * kPerFolder) {
                throw std::runtime_error("the walk failed");
            }
            keepLeast(best.walk, msSince(at));

            // Each round uses its own transfer id, 100 to 104.
            const net::Bytes wire = net::encodeOfferFrame(manifest, 100 + round, 1);
            keepLeast(best.encode, msSince(at));

            net::SavedTransfer saved;
            saved.transferId = 100 + round;
            saved.peerId = "peer";
            const std::string savedBytes = net::encodeSavedTransfer(saved, manifest);
            keepLeast(best.saved, msSince(at));

            peer::Frame received;
            // The parse starts kLengthSize bytes in, past the length prefix at the front of the
            // encoded frame, and is given the remaining bytes.
            if (!net::parseMessage(wire.data() + net::kLengthSize, wire.size() - net::kLengthSize,
                                   received)) {
                throw std::runtime_error("the offer does not parse");
            }
            keepLeast(best.parse, msSince(at));

            net::Manifest offered;
            std::string reason;
            // The offer is moved out of the parsed frame; on refusal the reason text goes into the
            // thrown message.
            if (!net::offerToManifest(std::move(*received.mutable_offer()), offered, reason)) {
                throw std::runtime_error("the offer was refused: " + reason);
            }
            keepLeast(best.check, msSince(at));

            const auto built = transfer::buildTransfer(offered, 100 + round, {});
            store::RecordRow row;
            row.direction = store::Direction::Receive;
            row.transferId = 100 + round;
            row.peerDeviceId = "device-a";
            row.status = 1;
            row.recordBytes = built.record.SerializeAsString();
            // The build time covers the record's serialisation into the row as well as
            // buildTransfer.
            keepLeast(best.build, msSince(at));

            records.insert(row, built.entries, built.files);
            keepLeast(best.store, msSince(at));

            std::vector<store::RecordStore::FolderPath> made;
            // The loop starts at index 1, so the first directory entry gets no folder path; each
            // later folder is mapped to the same relative path under /downloads/.
            for (size_t i = 1; i < offered.directories.size(); ++i) {
                const std::string& folder = offered.directories[i].relativePath;
                made.push_back(
                    {static_cast<uint64_t>(100 + round), folder, "/downloads/" + folder});
            }
            records.setFolderPaths(store::Direction::Receive, made);
            keepLeast(best.folders, msSince(at));
        }
        std::printf(
            "offer_steps: walk %.0f ms, offer encoded %.0f ms, restart data %.0f ms | receiver: "
            "parsed %.0f ms, checked %.0f ms, record built %.0f ms, stored %.0f ms | accepted: "
            "folders recorded %.0f ms (%d files, best of %d)\n",
            best.walk, best.encode, best.saved, best.parse, best.check, best.build, best.store,
            best.folders, kFolders * kPerFolder, kRounds);
        std::printf("offer_steps_walk_ms_100k: %.0f\n", best.walk);
        std::printf("offer_steps_receiver_ms_100k: %.0f\n", best.receiver());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "offer_steps_bench: %s\n", e.what());
        fs::remove_all(root);
        return 1;
    }
    fs::remove_all(root);
    return 0;
}
