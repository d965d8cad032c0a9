// Turns the items a user selected into a Manifest: walks folders (without
// following symbolic links), gives every file an id and records its size and
// modification time.
#pragma once

#include <string>
#include <vector>

#include "net/peer_network.h"

namespace plimo::net {

struct SendSource {
    ItemKind kind = ItemKind::File;
    std::string path;  // File and Directory: absolute path
    // Media
    std::string displayName;
    int32_t mediaKind = 0;
    int64_t presentationTimestampUs = 0;
    struct Resource {
        std::string path;
        int32_t role = 0;
        std::string mimeType;
    };
    std::vector<Resource> resources;
    std::string coverBytes;
};

// File ids and media ids start at 1 in item order. InvalidArgument when a
// path is missing, not absolute or of the wrong kind; IoError when a folder
// cannot be read.
Result buildManifest(const std::vector<SendSource>& sources, uint32_t protocolVersion,
                     int32_t dynamicPhotoDeliveryProfile, Manifest& out);

}  // namespace plimo::net
