// The folders an accepted transfer is received into: the download folder is
// checked (writable, room for the transfer), each top-level folder of the
// transfer is made under a free name, then every folder below it. Plain file
// system work, run on the file threads.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "net/peer_types.h"

namespace plimo::net {

struct ReceiveTargets {
    // By item: the folder made for a top-level folder, empty for other items.
    std::vector<std::string> roots;
    // Every folder of the manifest as (relative path, local path).
    std::vector<std::pair<std::string, std::string>> created;
    // The local folders made here (not there before): only the transfer's
    // files go in them.
    std::vector<std::string> made;
};

// Fails with IoError (unusable folder) or NoSpace (less than the transfer's
// size and `margin` free); the message names local paths.
Result prepareReceiveTargets(const Manifest& manifest, const std::string& downloadDir,
                             uint64_t margin, ReceiveTargets& out);

}  // namespace plimo::net
