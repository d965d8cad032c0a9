#pragma once

#include <cstdint>

// Size and encoding of thumbnails.
struct PreviewQualityConfig {
    // Longer side of an image thumbnail; width and height asked of a video frame.
    int64_t maxDimension = 240;
    // JPEG quality of video-frame thumbnails.
    int64_t quality = 80;

    PreviewQualityConfig normalize() const;
    bool operator==(const PreviewQualityConfig&) const = default;
};

// Budgets of the thumbnail disk cache.
struct PreviewCacheConfig {
    int64_t maxDiskMb = 200;
    int64_t maxHotEntries = 256;
    int64_t maxAgeHours = 72;
    int64_t maxDeletesPerRun = 64;

    PreviewCacheConfig normalize() const;
    bool operator==(const PreviewCacheConfig&) const = default;
};

struct PreviewConfig {
    PreviewQualityConfig qualityConfig;
    // Parallel thumbnail decodes (worker threads of a thumbnail service).
    int64_t concurrency = 3;
    PreviewCacheConfig cacheConfig;

    PreviewConfig normalize() const;
    bool operator==(const PreviewConfig&) const = default;
};

// The one constant configuration of every run.
class PreviewConfigProvider {
public:
    static const PreviewConfigProvider& instance();
    PreviewConfig config() const { return PreviewConfig{}; }

private:
    PreviewConfigProvider() = default;
};
