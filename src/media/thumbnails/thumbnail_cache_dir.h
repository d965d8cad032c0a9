#pragma once

#include <QString>

#include "common/error/result.h"

// Folders of the thumbnail cache. Every folder is owned by this user, mode 0700,
// and a symlink in its place is refused, never followed.
namespace thumbnail_cache_dir {

// <per-user cache folder>/plimo_transfer_preview_cache
QString defaultRoot();

// A session id names one folder directly under the root: no separators, not "." or "..".
bool isValidSessionId(const QString& sessionId);

// Creates the folder (and its missing parents) when needed and checks it is a
// private directory of this user; else why not.
Result<void, QString> ensurePrivateDirectory(const QString& path);

// Whether the path is a real directory (not a symlink) owned by this user.
bool isOwnDirectory(const QString& path);

}  // namespace thumbnail_cache_dir
