// Keeping a damaged file for a later look: it is renamed beside itself, not
// removed, before a fresh one takes its place.
#pragma once

#include <ctime>
#include <optional>
#include <string>

namespace plimo::net {

// The name a damaged file is kept under: "<path>.corrupt-<UTC time>", e.g.
// "plimo-core.db.corrupt-20261215T212800Z".
std::string damagedFileName(const std::string& path, std::time_t when);

// Renames `path` to damagedFileName(path, now) (with "-2", "-3"... when that
// is taken) and returns the new path; nullopt with `error` set when it
// cannot be renamed.
std::optional<std::string> keepDamagedAside(const std::string& path, std::string& error);

}  // namespace plimo::net
