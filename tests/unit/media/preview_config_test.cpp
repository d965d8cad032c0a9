/*
 * Checks that normalize clamps each field of the cache, quality and top-level preview configs into
 * fixed bounds, and that the provider's built-in config already lies within them.
 */
#include <gtest/gtest.h>

#include "media/thumbnails/preview_config.h"

namespace {

TEST(PreviewConfig, NormalizeClampsEveryFieldIntoItsBounds) {
    // For example, the first cache field 5 rises to 20 and 4096 falls to 2048; concurrency 0
    // becomes 1 and 9 becomes 8.
    EXPECT_EQ((PreviewCacheConfig{5, 10, 0, 1}.normalize()), (PreviewCacheConfig{20, 32, 1, 16}));
    EXPECT_EQ((PreviewCacheConfig{4096, 10000, 1000, 5000}.normalize()),
              (PreviewCacheConfig{2048, 4096, 720, 2048}));
    EXPECT_EQ((PreviewQualityConfig{0, 0}.normalize()), (PreviewQualityConfig{40, 1}));
    EXPECT_EQ((PreviewQualityConfig{5000, 150}.normalize()), (PreviewQualityConfig{1024, 100}));

    PreviewConfig config;
    config.concurrency = 0;
    EXPECT_EQ(config.normalize().concurrency, 1);
    config.concurrency = 9;
    EXPECT_EQ(config.normalize().concurrency, 8);
}

TEST(PreviewConfig, TheConstantConfigurationIsAlreadyNormal) {
    const PreviewConfig config = PreviewConfigProvider::instance().config();
    EXPECT_EQ(config.normalize(), config);
    EXPECT_EQ(config.qualityConfig, (PreviewQualityConfig{240, 80}));
    EXPECT_EQ(config.concurrency, 3);
    EXPECT_EQ(config.cacheConfig, (PreviewCacheConfig{200, 256, 72, 64}));
}

}  // namespace
