/*
 * Keeps preview images on disk in one folder per transfer, named "<direction>-<transferId>" under
 * the given directory, each file named by its file id plus an extension picked from its leading
 * bytes. writePreview bounds the size and passes the bytes to store, which writes a ".part" file
 * and renames it onto the final name, so that name never holds a half-written preview.
 * readPreviewSource checks a file the application supplies and says why it refuses one;
 * readPreview returns stored bytes or nothing. removePreviews drops the transfer's folder and any
 * loose top-level files carrying the transfer's prefix.
 */
#include "util/preview_files.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace plimo::util {

namespace fs = std::filesystem;

namespace {

// Example: direction 1 and transfer 42 give "1-42-". The trailing dash keeps transfer 4 from
// matching the files of transfer 42.
std::string prefixOf(int32_t direction, uint64_t transferId) {
    return std::to_string(direction) + "-" + std::to_string(transferId) + "-";
}

// A transfer's previews share a folder, so that they go in one step.
fs::path folderOf(const std::string& dir, int32_t direction, uint64_t transferId) {
    return fs::path(dir) / (std::to_string(direction) + "-" + std::to_string(transferId));
}

// Only the opening bytes decide: a PNG or JPEG signature picks its extension, and anything else is
// stored as ".img".
const char* extensionFor(const std::string& bytes) {
    if (bytes.rfind("\x89PNG", 0) == 0) {
        return ".png";
    }
    if (bytes.rfind("\xff\xd8", 0) == 0) {
        return ".jpg";
    }
    return ".img";
}

std::optional<std::string> store(const std::string& dir, int32_t direction, uint64_t transferId,
                                 uint64_t fileId, const std::string& bytes) {
    std::error_code error;
    const fs::path folder = folderOf(dir, direction, transferId);
    fs::create_directories(folder, error);
    const std::string base = std::to_string(fileId);
    // Old copies under every extension go first, so a preview that changes type (7.png, then a
    // JPEG) leaves no stale 7.png beside the new 7.jpg. Errors here and from create_directories
    // are ignored; a missing folder shows up as the failed write below.
    for (const char* old : {".png", ".jpg", ".img"}) {
        fs::remove(folder / (base + old), error);
    }
    const fs::path path = folder / (base + extensionFor(bytes));
    const fs::path partial = folder / (base + ".part");
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            fs::remove(partial, error);
            return std::nullopt;
        }
    }
    fs::rename(partial, path, error);
    if (error) {
        fs::remove(partial, error);
        return std::nullopt;
    }
    return path.string();
}

}  // namespace

std::optional<std::string> writePreview(const std::string& dir, int32_t direction,
                                        uint64_t transferId, uint64_t fileId,
                                        const std::string& bytes) {
    // Empty input, or input over kMaxPreviewBytes (8 << 20, 8388608 bytes), is refused before
    // anything touches the disk.
    if (bytes.empty() || bytes.size() > kMaxPreviewBytes) {
        return std::nullopt;
    }
    return store(dir, direction, transferId, fileId, bytes);
}

std::optional<std::string> readPreviewSource(const std::string& sourcePath, std::string& problem) {
    std::error_code error;
    const auto status = fs::status(sourcePath, error);
    if (error || !fs::is_regular_file(status)) {
        problem = "preview file " + sourcePath + " does not exist or is not a file";
        return std::nullopt;
    }
    const auto size = fs::file_size(sourcePath, error);
    if (error || size == 0 || size > kMaxPreviewBytes) {
        problem = "preview file " + sourcePath + " is empty or larger than " +
                  std::to_string(kMaxPreviewBytes) + " bytes";
        return std::nullopt;
    }
    std::ifstream in(sourcePath, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    if (!in && !in.eof()) {
        problem = "cannot read preview file " + sourcePath;
        return std::nullopt;
    }
    return content.str();
}

std::optional<std::string> readPreview(const std::string& path, uint64_t maxBytes) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    if (error || size == 0 || size > maxBytes) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    // Exactly the measured size is read. A file that shrank in the meantime leaves the stream
    // failed, which gives nullopt.
    std::string bytes(size, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    if (!in) {
        return std::nullopt;
    }
    return bytes;
}

void removePreviews(const std::string& dir, int32_t direction, uint64_t transferId) {
    std::error_code error;
    fs::remove_all(folderOf(dir, direction, transferId), error);
    // Stores of older versions kept every preview at the top.
    const std::string prefix = prefixOf(direction, transferId);
    // Errors are ignored. An unreadable directory ends the scan at once, and a file that cannot be
    // removed is skipped.
    for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(prefix, 0) == 0) {
            std::error_code ignored;
            fs::remove(it->path(), ignored);
        }
    }
}

bool looksLikeImageOrVideo(const std::string& fileName) {
    // The 19 in the type must equal the number of names. A larger size would leave null entries
    // that the comparison below would read.
    static const std::array<const char*, 19> kExtensions = {
        "jpg", "jpeg", "png", "gif", "webp", "bmp", "svg",  "heic", "heif", "avif",
        "mp4", "mov",  "avi", "mkv", "wmv",  "flv", "webm", "m4v",  "3gp"};
    const auto dot = fileName.rfind('.');
    if (dot == std::string::npos) {
        return false;
    }
    // This takes the text after the last dot and lowercases it. "clip.MP4" gives "mp4" and
    // matches; "notes.tar.gz" gives "gz" and does not; "photo." gives an empty extension that
    // matches nothing.
    std::string extension = fileName.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::any_of(kExtensions.begin(), kExtensions.end(),
                       [&](const char* known) { return extension == known; });
}

}  // namespace plimo::util
