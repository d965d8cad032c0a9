// What the core asks of the file system beyond POSIX: one implementation per
// platform (linux/, macos/), chosen by the build.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plimo::platform {

// Renames `from` to `to` unless something is at `to`: 0, else -1 with errno
// set (EEXIST when the name is taken).
int renameNoReplace(const std::string& from, const std::string& to);

// The same for two names in the folder open as `dirFd` (the names are not
// paths): no path is looked up again for each file of a batch.
int renameNoReplaceAt(int dirFd, const std::string& from, const std::string& to);

// Makes the data of the open files durable (on the disk, not only in caches),
// with their sizes. Several files at once cost about what one costs (on
// Linux, by syncing their file system). False with errno set when one of
// them fails.
bool syncFilesData(const std::vector<int>& fds);

// The same for the regular files at `paths`, holding few of them open at
// once. A symbolic link in their place fails.
bool syncFilesDataAt(const std::vector<std::string>& paths);

// Makes the entries of a folder (files created or renamed in it) durable.
bool syncDirectory(const std::string& path);

// The same for several folders; they cost about what one costs on Linux.
// False with errno set when one of them fails.
bool syncDirectories(const std::vector<std::string>& paths);

// syncFilesDataAt(files), then syncDirectories(folders) as best effort (its
// failure is not told): on Linux one sync per file system serves both.
bool syncFilesDataAndFoldersAt(const std::vector<std::string>& files,
                               const std::vector<std::string>& folders);

// syncFilesDataAndFoldersAt for files the caller made in `holders` (the
// folder of each file is among them): on Linux one sync per file system of
// those folders serves, without looking at each file.
bool syncFilesDataInFoldersAt(const std::vector<std::string>& files,
                              const std::vector<std::string>& holders,
                              const std::vector<std::string>& folders);

// Tells the system the file will be read from start to end, so that it reads
// ahead further. Best effort: where that is not supported nothing happens.
void adviseSequentialRead(int fd);

// Reserves disk space for `length` bytes from `offset` without changing the
// file's size. Best effort: where that is not supported nothing happens.
void reserveSpace(int fd, uint64_t offset, uint64_t length);

// Whether readIfCached() can read at all here; where it cannot, it always
// says EAGAIN.
bool readsIfCached();

// Reads up to `size` bytes at `offset` as far as they are in memory already,
// without waiting for the disk (the pages that are not start coming in):
// the count read (0 at the end of the file), or -1 with errno set, EAGAIN
// when the first of them are not in memory.
ssize_t readIfCached(int fd, void* out, size_t size, uint64_t offset);

// The modification time of a file, in nanoseconds since 1970.
int64_t modifiedNanos(const struct stat& st);

}  // namespace plimo::platform
