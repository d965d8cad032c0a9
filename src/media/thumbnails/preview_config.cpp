/*
 * Clamps every preview setting into a fixed range: the whole-config clamp runs the quality and
 * cache clamps as well. The provider hands out one shared instance whose config() always returns
 * the built-in defaults.
 */
#include "media/thumbnails/preview_config.h"

#include <algorithm>

PreviewQualityConfig PreviewQualityConfig::normalize() const {
    // Out-of-range values are pulled to the nearest bound. For example, a requested side of 4000
    // becomes 1024 and a quality of 0 becomes 1.
    return {std::clamp<int64_t>(maxDimension, 40, 1024), std::clamp<int64_t>(quality, 1, 100)};
}

PreviewCacheConfig PreviewCacheConfig::normalize() const {
    return {std::clamp<int64_t>(maxDiskMb, 20, 2048), std::clamp<int64_t>(maxHotEntries, 32, 4096),
            std::clamp<int64_t>(maxAgeHours, 1, 720),
            std::clamp<int64_t>(maxDeletesPerRun, 16, 2048)};
}

PreviewConfig PreviewConfig::normalize() const {
    return {qualityConfig.normalize(), std::clamp<int64_t>(concurrency, 1, 8),
            cacheConfig.normalize()};
}

const PreviewConfigProvider& PreviewConfigProvider::instance() {
    static const PreviewConfigProvider provider;
    return provider;
}
