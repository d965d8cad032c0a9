#pragma once

#include <QString>

#include <functional>
#include <optional>

#include "common/error/result.h"

// Chooses the download folder handed to the core at start.
class DefaultDownloadPathHelper {
public:
    struct Sources {
        std::function<std::optional<QString>()> documentsDir;
        // The user's Downloads folder; nothing or "" when the system does not know one.
        std::function<std::optional<QString>()> downloadsDir;
    };

    // The chosen folder, or an error text when neither folder can be used.
    using Resolved = Result<QString, QString>;

    // The Downloads folder when it passes the write test, else <documents>/downloads (created).
    static Resolved resolveDefaultDownloadPath();
    static Resolved resolveDefaultDownloadPath(const Sources& sources);

    // Creates the folder, writes and removes a small test file. A file or link already at the
    // test file's name is removed, never followed or truncated. False on any failure.
    static bool isWritableDirectory(const QString& path);

    static constexpr const char16_t* kWriteTestFileName = u".plimo_write_test";
};
