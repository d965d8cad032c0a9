/*
 * Builds a name of the form "<path>.corrupt-<UTC stamp>" for a damaged file and renames the file
 * to it, adding a number when that name is taken.
 */
#include "net/damaged_file.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace plimo::net {

// gmtime_r gives UTC regardless of the local zone; the fixed-width year-month-day, "T",
// hour-minute-second, "Z" stamp fits easily in the 32-byte buffer and sorts in time order.
std::string damagedFileName(const std::string& path, std::time_t when) {
    std::tm utc{};
    gmtime_r(&when, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    return path + ".corrupt-" + stamp;
}

std::optional<std::string> keepDamagedAside(const std::string& path, std::string& error) {
    const std::string base = damagedFileName(path, std::time(nullptr));
    std::string target = base;
    std::error_code ec;
    // The first clash tries base + "-2", then "-3" and so on, while a name exists and n stays
    // below 100.
    for (int n = 2; std::filesystem::exists(target, ec) && n < 100; ++n) {
        target = base + "-" + std::to_string(n);
    }
    if (std::rename(path.c_str(), target.c_str()) != 0) {
        error = "cannot rename " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    return target;
}

}  // namespace plimo::net
