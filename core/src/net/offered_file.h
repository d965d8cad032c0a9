// Opens the source of an offered file without following symbolic links below
// the item the user selected: each folder below it is opened from its parent's
// descriptor, so a file or folder swapped for a link after the offer is not
// read through. The descriptor of the last folder is kept for the next file
// of the same folder.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include "net/peer_types.h"

namespace plimo::net {

class OfferedFileOpener {
public:
    OfferedFileOpener() = default;
    OfferedFileOpener(const OfferedFileOpener&) = delete;
    OfferedFileOpener& operator=(const OfferedFileOpener&) = delete;
    ~OfferedFileOpener();

    // A read-only descriptor of the regular file the walk found (same device
    // and inode when they were recorded), or -1 with the reason and detail.
    // `st`, when given, gets the file's status as opened.
    int open(const ManifestFile& file, FailReason& reason, std::string& detail,
             struct stat* st = nullptr);

private:
    int openFolder(const std::string& root, const std::vector<std::string>& below,
                   FailReason& reason, std::string& detail, const std::string& sourcePath);
    void closeFolder();

    std::string folderKey_;  // the source path of the folder held open
    int folderFd_ = -1;
};

}  // namespace plimo::net
