#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>

#include "media/thumbnails/preview_config.h"

struct ThumbnailCleanupReport {
    int deleted = 0;
    int64_t remainingBytes = 0;
};

// One clean-up run over the cache root: removes plain files older than the age
// limit, then the oldest files while the total is above the disk budget; at most
// `maxDeletesPerRun` deletions in all. Folders and symlinks are never deleted or
// followed, and nothing outside the root is touched.
ThumbnailCleanupReport enforceThumbnailDiskBudget(const QString& root,
                                                  const PreviewCacheConfig& config,
                                                  const QDateTime& now);
