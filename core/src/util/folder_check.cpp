#include "util/folder_check.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <filesystem>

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
    const std::string probe = (fs::path(path) / ".plimo_write_test").string();
    const int fd =
        ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return std::string("cannot write in it: ") + std::strerror(errno);
    }
    const bool written = ::write(fd, "ok", 2) == 2;
    ::close(fd);
    ::unlink(probe.c_str());
    if (!written) {
        return "cannot write in it";
    }
    return std::nullopt;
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
