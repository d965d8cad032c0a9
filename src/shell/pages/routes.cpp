/*
 * Builds and reads transfer-detail locations. The id goes into the path, and the content category
 * goes into an optional "category" query. categoryQueryValue writes the query text and
 * categoryFromQueryValue reads it back; ids are parsed by the shared TransferIdText parser.
 */
#include "shell/pages/routes.h"

#include "core2app/ffi.pb.h"
#include "ui/transfer_id_text.h"

QString DesktopRoutes::transferDetailLocation(
    qint64 transferId, std::optional<core2app::TransferContentCategory> category) {
    QString location = QStringLiteral("/transfer/detail/") + QString::number(transferId);
    // Example: id 42 with the media category gives "/transfer/detail/42?category=media"; a
    // category with no query text leaves "/transfer/detail/42".
    if (category) {
        const QString value = categoryQueryValue(*category);
        if (!value.isEmpty()) {
            location += QStringLiteral("?category=") + value;
        }
    }
    return location;
}

QString DesktopRoutes::categoryQueryValue(core2app::TransferContentCategory category) {
    switch (category) {
        case core2app::TRANSFER_CONTENT_CATEGORY_MEDIA:
            return QStringLiteral("media");
        case core2app::TRANSFER_CONTENT_CATEGORY_FILE:
            return QStringLiteral("file");
        case core2app::TRANSFER_CONTENT_CATEGORY_DIRECTORY:
            return QStringLiteral("directory");
        // Any other category yields an empty string, which makes transferDetailLocation leave the
        // query off.
        default:
            return {};
    }
}

core2app::TransferContentCategory DesktopRoutes::categoryFromQueryValue(const QString& value) {
    if (value == QLatin1String("media")) {
        return core2app::TRANSFER_CONTENT_CATEGORY_MEDIA;
    }
    if (value == QLatin1String("file")) {
        return core2app::TRANSFER_CONTENT_CATEGORY_FILE;
    }
    if (value == QLatin1String("directory")) {
        return core2app::TRANSFER_CONTENT_CATEGORY_DIRECTORY;
    }
    // Empty or unmatched text falls back to unknown rather than failing.
    return core2app::TRANSFER_CONTENT_CATEGORY_UNKNOWN;
}

std::optional<qint64> DesktopRoutes::parseSignedDecimal(const QString& text) {
    return TransferIdText::parse(text);
}
