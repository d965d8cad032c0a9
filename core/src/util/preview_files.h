// Preview images kept in the core's own storage, named only by numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace plimo::util {

inline constexpr uint64_t kMaxPreviewBytes = 8u << 20;

// Writes `bytes` as the preview of one file; returns its path, or nullopt.
std::optional<std::string> writePreview(const std::string& dir, int32_t direction,
                                        uint64_t transferId, uint64_t fileId,
                                        const std::string& bytes);
// The bytes of a preview file made by the application; on failure `problem` says why.
std::optional<std::string> readPreviewSource(const std::string& sourcePath, std::string& problem);
// The bytes of a stored preview, or nullopt when unreadable or over `maxBytes`.
std::optional<std::string> readPreview(const std::string& path, uint64_t maxBytes);
void removePreviews(const std::string& dir, int32_t direction, uint64_t transferId);

// By file name, as the application's file-type helpers see it.
bool looksLikeImageOrVideo(const std::string& fileName);

}  // namespace plimo::util
