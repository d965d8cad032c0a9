// Helpers of the benchmarks that read a store of their own: a stopwatch, a
// fixed clock for the core's context, and a sent folder "tree" of 1 KiB files.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>

#include "net/peer_types.h"

namespace plimo::bench {

using Clock = std::chrono::steady_clock;

inline double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

inline int64_t fixedClock() {
    return 0;
}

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
