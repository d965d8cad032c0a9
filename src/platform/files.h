// What the application asks of the file system beyond POSIX: one
// implementation per platform (linux/, macos/), chosen by the build.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

namespace plimo::platform {

// Renames `from` to `to` unless something is at `to`: 0, or the errno of the
// failure (EEXIST when the name is taken).
int renameNoReplace(const std::string& from, const std::string& to);

// Makes an open file's data durable (on the disk, not only in caches).
bool syncFile(int fd);

// The modification time of a file, in nanoseconds since 1970.
int64_t modifiedNanos(const struct stat& st);

}  // namespace plimo::platform
