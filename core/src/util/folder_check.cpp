#include "util/folder_check.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

namespace plimo::util {

std::optional<std::string> writableFolderProblem(const std::string& path) {
    namespace fs = std::filesystem;
    if (path.empty()) {
        return "no folder given";
    }
    if (!fs::path(path).is_absolute()) {
        return "not an absolute path";
    }
    std::error_code error;
    fs::create_directories(path, error);
    if (error) {
        return "cannot create it: " + error.message();
    }
    if (!fs::is_directory(path, error)) {
        return "not a folder";
    }
    // Never follow or truncate what sits at the probe's name: a stale entry is
    // unlinked (no link target and no other name of the file is touched) and
    // the probe made afresh; when the name stays taken the probe takes its own.
    const std::string base = (fs::path(path) / ".plimo_write_test").string();
    for (int attempt = 0; attempt < 4; ++attempt) {
        std::string probe = base;
        if (attempt >= 2) {
            std::random_device random;
            probe += "-" + std::to_string((uint64_t{random()} << 32) | random());
        }
        const int fd =
            ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno != EEXIST) {
                return std::string("cannot write in it: ") + std::strerror(errno);
            }
            if (attempt == 0) {
                ::unlink(probe.c_str());
            }
            continue;
        }
        const bool written = ::write(fd, "ok", 2) == 2;
        ::close(fd);
        ::unlink(probe.c_str());
        if (!written) {
            return "cannot write in it";
        }
        return std::nullopt;
    }
    return "cannot write in it: its test file name stays taken";
}

std::string trimmed(const std::string& text) {
    const char* blanks = " \t\r\n\f\v";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

}  // namespace plimo::util
