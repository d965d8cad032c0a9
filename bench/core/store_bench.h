// Helpers of the benchmarks that read a store of their own: a stopwatch, a
// fixed clock for the core's context, a fresh folder, a core context over a
// store, and a sent folder "tree" of 1 KiB files.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "events/core_log.h"
#include "events/event_publisher.h"
#include "net/peer_types.h"
#include "runtime/core_context.h"
#include "store/open_store.h"

namespace plimo::bench {

using Clock = std::chrono::steady_clock;

inline double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

inline int64_t fixedClock() {
    return 0;
}

// A new folder under the temporary folder, its name starting with `prefix`; nothing (and a
// line on stderr) when it cannot be made.
inline std::optional<std::filesystem::path> freshFolder(const char* prefix) {
    std::string folder =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (::mkdtemp(folder.data()) == nullptr) {
        std::fprintf(stderr, "%s: mkdtemp failed\n", prefix);
        return std::nullopt;
    }
    return std::filesystem::path(folder);
}

// The core's context over a store of its own at `databasePath`, on the fixed clock, its
// events going nowhere.
struct StoreContext {
    explicit StoreContext(const std::string& databasePath)
        : opened(store::openStore(databasePath)), context(*opened.db, publisher, log, fixedClock) {}

    store::OpenedStore opened;
    events::EventPublisher publisher{[](const std::string&) {}};
    events::CoreLog log;
    runtime::CoreContext context;
};

// A manifest of the folder "tree", with no files yet.
inline net::Manifest treeManifest() {
    net::Manifest manifest;
    manifest.items.push_back({net::ItemKind::Directory, "tree", 0, 0, 0, {}});
    manifest.directories.push_back({0, "tree"});
    return manifest;
}

// Adds a 1 KiB file at `relativePath`, picked from "/picked".
inline void addFile(net::Manifest& manifest, uint64_t fileId, std::string relativePath) {
    net::ManifestFile file;
    file.fileId = fileId;
    file.relativePath = std::move(relativePath);
    file.size = 1024;
    file.sourcePath = "/picked/" + file.relativePath;
    manifest.files.push_back(std::move(file));
}

}  // namespace plimo::bench
