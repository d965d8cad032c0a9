// The steps that make received and written files durable (a file's data
// synced, a file renamed, a folder's entries synced), told to a watcher as
// they succeed, so that tests can check their order. Without a watcher each
// costs one atomic load.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace plimo::platform {

enum class DiskStep { DataSynced, Renamed, FolderSynced };

struct DiskStepSeen {
    DiskStep step;
    // The file synced or renamed (under its new name), or the folder synced.
    uint64_t device = 0;
    uint64_t inode = 0;
};

// `watcher` hears of every step from now on, on the thread that took it;
// an empty one stops that.
void watchDiskSteps(std::function<void(const DiskStepSeen&)> watcher);

// Renames `from` to `to`, replacing what is there: 0, else -1 with errno set.
int renameReplacing(const std::string& from, const std::string& to);

// For the platforms' implementations.
namespace steps {
void dataSynced(const std::vector<int>& fds);
void dataSyncedAt(const std::vector<std::string>& paths);
void renamedAt(int dirFd, const std::string& to);
void folderSynced(const std::vector<std::string>& paths);
}  // namespace steps

}  // namespace plimo::platform
